// Staged loading: the game starts on the first part of the asset pack, and everything on the
// main screen and its popups is there without the rest; Play waits for the rest with the bar
// counting it, then goes on. A compressing host and a browser that cannot unpack gzip load too.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { SITE, serve, browser, openGame, waitForNode, centreOf, framePng, sleep } from './support.mjs';

const MIB = 1048576;
const sizes = () => JSON.parse(fs.readFileSync(path.join(SITE, 'files.json'), 'utf8'));

// Console lines about an asset file: a file the game read before it was there.
const assetLines = (b) => b.consoleLines.filter((l) => /\.(png|jpe?g|mp3|ttf|plist)\b/i.test(l.text));

// Pure magenta pixels (the placeholder of a missing image) in a PNG of the frame.
async function magenta(page) {
  const png = await framePng(page);
  return page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const img = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 240 && d[i + 1] < 16 && d[i + 2] > 240) ++n;
    return n;
  }, png.toString('base64'));
}

const frames = async (page) => {
  await page.evaluate(() => window.glimmora.frameStats(true));
  await sleep(500);
  return page.evaluate(() => window.glimmora.frameStats(false).frames);
};

test('the main screen and its popups need only the first part; Play waits for the rest, counted in MiB', async () => {
  let release;
  const rest = new Promise((r) => { release = r; });
  const srv = await serve(SITE, { hold: (rel) => (rel === '/assets-rest.pack' ? rest : null) });
  const b = await browser();
  const page = b.page;
  try {
    await openGame(page, srv.url);
    await waitForNode(page, 'Play_Item');
    await sleep(1500);
    assert.equal(await page.evaluate(() => window.glimmora.timings.rest), undefined, 'the rest is held back');
    // Every popup of the main screen: the social links, the language choice (another language
    // picked: the main screen comes again with its title), the settings panel and its sound
    // switch.
    const taps = ['Social_Icon', 'Social_Close_Item', 'Multi_Item', 'Lang_Items[1]',
                  'Setting_Item', 'Sound_Item', 'Sound_Item', 'Setting_Item'];
    for (const name of taps) {
      const p = await centreOf(page, name);
      await page.touchscreen.tap(p.x, p.y);
      await sleep(1300);
      await waitForNode(page, 'Play_Item');
      assert.equal(await magenta(page), 0, 'no placeholder after tapping ' + name);
    }
    assert.notEqual((await page.evaluate(() => window.glimmora.store())).set_language, undefined, 'a language was picked');
    assert.deepEqual(assetLines(b), []);

    // Play: the loading cover comes, and the game waits there for the rest, the bar showing it.
    const play = await centreOf(page, 'Play_Item');
    await page.touchscreen.tap(play.x, play.y);
    await page.waitForFunction(() => !document.getElementById('loader').classList.contains('done'), null, { timeout: 5000 });
    assert.equal((await page.evaluate(() => window.glimmora.node('Play_Area_Enter_Loading'))).found, true);
    assert.equal(await frames(page), 0, 'the game is held');
    const note = await page.textContent('#loader-note');
    assert.equal(note, `Loading… 0.0 of ${(sizes()['assets-rest.pack'] / MIB).toFixed(1)} MiB`);

    release();
    await page.waitForFunction(() => document.getElementById('loader').classList.contains('done'), null, { timeout: 30000 });
    await page.waitForFunction(() => {
      const r = window.glimmora.node('Pimple_Rash[1]');
      return r.scene === 'RodiRir' && !r.transition;
    }, null, { timeout: 30000 });
    assert.equal(await magenta(page), 0);
    assert.deepEqual(assetLines(b), []);
  } finally {
    await b.close();
    await srv.close();
  }
});

// How the game's files come: gzipped and unpacked by the page, unpacked by the browser from a
// compressing host, or plain where the browser has no DecompressionStream.
const HOSTS = [
  { name: 'a compressing host', gzip: true, init: null },
  { name: 'a browser without DecompressionStream', gzip: false, init: () => { delete window.DecompressionStream; } },
];
for (const h of HOSTS) {
  test(`the game loads from ${h.name}`, async () => {
    const fetched = [];
    const srv = await serve(SITE, { gzip: h.gzip, hold: (rel) => { fetched.push(rel); return null; } });
    const b = await browser();
    try {
      if (h.init) await b.page.addInitScript(h.init);
      await openGame(b.page, srv.url);
      await waitForNode(b.page, 'Play_Item');
      const plain = !h.gzip && h.init !== null;
      assert.equal(fetched.includes('/glimmora.wasm'), plain, fetched.join(' '));
      assert.equal(fetched.includes('/glimmora.wasm.gz'), !plain, fetched.join(' '));
      assert.equal(await magenta(b.page), 0);
      assert.deepEqual(b.consoleLines.filter((l) => l.type === 'error' || l.type === 'pageerror'), []);
    } finally {
      await b.close();
      await srv.close();
    }
  });
}
