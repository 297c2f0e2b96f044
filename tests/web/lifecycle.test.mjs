// The page's life: hiding it pauses the game and its music and showing it resumes both; a
// missing asset file shows the placeholder with one console line and the game goes on.
import test from 'node:test';
import assert from 'node:assert/strict';
import { serve, browser, openGame, waitForNode, node, centreOf, sleep, setHidden } from './support.mjs';

async function sample(page) {
  return page.evaluate(() => ({ play: window.glimmora.node('Play_Item'), audio: Module.audioState() }));
}

// The Play button bounces in a 5 s cycle (2 s still): boxes seen over one whole cycle.
async function boxesOverACycle(page) {
  const boxes = new Set();
  for (let i = 0; i < 22; ++i) {
    boxes.add(JSON.stringify((await sample(page)).play.box));
    await sleep(250);
  }
  return boxes.size;
}

test('hiding the page pauses the game and its music; showing it resumes both', async () => {
  const srv = await serve();
  const b = await browser();
  try {
    await openGame(b.page, srv.url);
    await waitForNode(b.page, 'Play_Item');
    await b.page.waitForFunction(() => Module.audioState().music !== null && Module.audioState().state === 'running',
                                 null, { timeout: 10000 });
    const a = await sample(b.page);
    assert.ok(await boxesOverACycle(b.page) > 3, 'the Play button bounces');
    const a2 = await sample(b.page);
    assert.ok(a2.audio.time > a.audio.time, 'the music clock runs');

    await setHidden(b.page, true);
    await sleep(100);
    const h1 = await sample(b.page);
    assert.equal(await boxesOverACycle(b.page), 1, 'nothing moves');
    const h2 = await sample(b.page);
    assert.equal(h2.audio.state, 'suspended');
    assert.equal(h2.audio.time, h1.audio.time, 'the music clock stands still');
    assert.equal(h2.play.animating, false);

    await setHidden(b.page, false);
    await b.page.waitForFunction(() => Module.audioState().state === 'running', null, { timeout: 5000 });
    const v1 = await sample(b.page);
    assert.ok(await boxesOverACycle(b.page) > 3, 'the game goes on');
    const v2 = await sample(b.page);
    assert.equal(v2.play.animating, true);
    assert.ok(v2.audio.time > v1.audio.time, 'the music goes on');
    assert.equal(v2.audio.music, a.audio.music);
  } finally {
    await b.close();
    await srv.close();
  }
});

// Pure magenta pixels (the placeholder's colour) inside the Play button's box of the frame.
async function magentaInPlay(page) {
  const play = await node(page, 'Play_Item');
  return page.evaluate(async (box) => {
    const png = window.glimmora.framePng();
    const img = await createImageBitmap(new Blob([png], { type: 'image/png' }));
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const [x, y, w, h] = box;
    const d = g.getImageData(Math.round(x), Math.round(img.height - y - h), Math.round(w), Math.round(h)).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 240 && d[i + 1] < 16 && d[i + 2] > 240) ++n;
    return n;
  }, play.box);
}

test('a missing asset file shows the placeholder with one console line, and the game goes on', async () => {
  const srv = await serve();
  const intact = await browser();
  const broken = await browser();
  try {
    await openGame(intact.page, srv.url);
    await waitForNode(intact.page, 'Play_Item');
    // As a site deployed without the file: it is gone before the game starts.
    await broken.page.addInitScript(() => {
      window.Module = { onRuntimeInitialized: () => Module.FS.unlink('/assets/Play_Button.png') };
    });
    await openGame(broken.page, srv.url);
    await waitForNode(broken.page, 'Play_Item');
    const lines = broken.consoleLines.filter((l) => /Play_Button\.png/.test(l.text));
    assert.equal(lines.length, 1, JSON.stringify(broken.consoleLines));
    assert.equal(await magentaInPlay(intact.page), 0);
    assert.ok(await magentaInPlay(broken.page) > 100, 'the placeholder shows where the button is');
    // The button still works.
    const p = await centreOf(broken.page, 'Play_Item');
    await broken.page.touchscreen.tap(p.x, p.y);
    await broken.page.waitForFunction(() => window.glimmora.node('Play_Area_Enter_Loading').found, null, { timeout: 10000 });
  } finally {
    await intact.close();
    await broken.close();
    await srv.close();
  }
});
