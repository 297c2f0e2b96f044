// ?record: a browser session driven by real pointer and key events (a tap, a drag, a long press,
// the back key, a reward video watched to its end through the page's stand-in, the page hidden
// and shown) is written down
// as a harness script; the native build replays it headless: its screenshot at the mark is the
// page's own picture of that frame, byte for byte (CPU renderer), and the stores end alike.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { serve, browser, openGame, waitForNode, node, centreOf, geometry, toPage, viewHeight, sleep,
         nativeBinary, setHidden } from './support.mjs';

// The marks' pictures from the page as [{name, png: Buffer}] (base64 across the driver's pipe).
async function pageMarks(page) {
  const list = await page.evaluate(() => window.glimmora.marks().map((m) => {
    let text = '';
    for (let i = 0; i < m.png.length; i += 0x8000) text += String.fromCharCode.apply(null, m.png.subarray(i, i + 0x8000));
    return { name: m.name, png: btoa(text) };
  }));
  return list.map((m) => ({ name: m.name, png: Buffer.from(m.png, 'base64') }));
}

// The native store file ("b LEN KEY 1", "i LEN KEY N" lines) as {key: value}.
function storeFile(file) {
  const values = {};
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = /^([bi]) \d+ (.+) (-?\d+)$/.exec(line);
    if (m) values[m[2]] = m[1] === 'b' ? m[3] === '1' : Number(m[3]);
  }
  return values;
}

test('a recorded browser session replays natively frame for frame', async () => {
  const bin = nativeBinary();
  assert.ok(bin, 'no native build to replay with: set GLIMMORA_NATIVE to a glimmora binary');
  const srv = await serve();
  const b = await browser({ touch: false });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmora-record-'));
  try {
    const { page } = b;
    await openGame(page, srv.url, '?test&record&renderer=cpu&ad=1&seed=3&lang=en');
    const viewH = await viewHeight(page);
    const g = await geometry(page);
    const at = (x, y) => toPage(g, x, y, viewH);

    await waitForNode(page, 'Play_Item');
    await sleep(300);
    const play = await centreOf(page, 'Play_Item');
    await page.mouse.click(play.x, play.y);
    await page.waitForFunction(() => {
      const r = window.glimmora.node('Pimple_Rash[1]');
      return r.scene === 'RodiRir' && !r.transition;
    }, null, { timeout: 30000 });
    await sleep(500);
    // Straight to a dress-up strip (a test hook, recorded as the `test` line it is).
    assert.notEqual(await page.evaluate(() => window.glimmora.hook('task 99')), '');  // refused: not recorded
    assert.equal(await page.evaluate(() => window.glimmora.hook('task 16')), '');
    await sleep(1200);
    // A drag along the strip to its locked items.
    let p = at(684, 225);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    for (let x = 634; x >= 84; x -= 50) {
      p = at(x, 225);
      await page.mouse.move(p.x, p.y);
      await sleep(16);
    }
    await page.mouse.up();
    await sleep(800);
    let item = 0;
    for (const n of [7, 8, 9, 10]) {
      const r = await node(page, `Item_Button[${n}]`);
      if (r.found && r.box[0] >= 0 && r.box[0] + r.box[2] <= 768) { item = n; break; }
    }
    assert.ok(item, 'no locked item in view after the drag');
    const key = `Item_lock[4][${item}]`;
    // A tap on it: the page's reward video, watched to its end, unlocks it.
    const button = await centreOf(page, `Item_Button[${item}]`);
    await page.mouse.click(button.x, button.y);
    await page.waitForFunction((k) => window.glimmora.store()[k] === true, key, { timeout: 30000 });
    // The page's panel stays up, thanking, until it is closed.
    await page.getByRole('button', { name: 'Close' }).click();
    await sleep(300);
    // A long press on the face, the back key, then a mark.
    p = at(384, 640);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await sleep(2500);  // a loaded machine runs fewer frames in it: checked below
    await page.mouse.up();
    await page.keyboard.press('Escape');
    await sleep(300);
    // The page hidden a moment and shown again: the game's background and foreground.
    await setHidden(page, true);
    await sleep(300);
    await setHidden(page, false);
    await sleep(500);
    await page.keyboard.press('F12');
    await sleep(300);
    await page.click('#mark-recording');  // the page's own control for the same
    await sleep(300);
    // Saved through the page's link, as a player would send it.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-recording')]);
    const saved = path.join(dir, 'saved.txt');
    await download.saveAs(saved);
    const text = fs.readFileSync(saved, 'utf8');
    const marks = await pageMarks(page);
    const pageStore = await page.evaluate(() => window.glimmora.store());
    const lines = text.split('\n').filter(Boolean);
    assert.match(lines[0], /^# glimmora recording 1, made by glimmora .* in the browser/);
    assert.match(text, /# options: --screen \d+x\d+ --language en --seed 3 --stand-ins off/);
    assert.match(lines.at(-1), /^# end of recording after \d+ frames$/);
    for (const word of ['down', 'move', 'up', 'key', 'test', 'callback', 'shot', 'background', 'foreground']) {
      assert.ok(lines.some((l) => l.startsWith(word + ' ')) || lines.includes(word), `no '${word}' line`);
    }
    assert.ok(lines.includes('callback callCppMethod'), 'the reward video answer is not recorded');
    assert.deepEqual(lines.filter((l) => l.startsWith('test ')), ['test task 16']);
    // The long press: a down, half a second or more of frames, its up at the same point.
    assert.ok(lines.some((l, i) => /^down /.test(l) && /^frames (\d+)$/.test(lines[i + 1]) &&
                         Number(lines[i + 1].split(' ')[1]) >= 30 && lines[i + 2] === 'up' + l.slice(4)),
              'no long press in the recording');
    assert.deepEqual(marks.map((m) => m.name), ['mark-001.png', 'mark-002.png']);

    fs.mkdirSync(path.join(dir, 'shots'));
    execFileSync(bin, ['--replay', saved, '--shots', path.join(dir, 'shots'), '--store', path.join(dir, 'store.txt')],
                 { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
    assert.deepEqual(fs.readdirSync(path.join(dir, 'shots')).sort(), ['mark-001.png', 'mark-002.png']);
    const replayed = fs.readFileSync(path.join(dir, 'shots', 'mark-001.png'));
    if (process.env.GLIMMORA_KEEP_RECORDING) {  // for a look at a failure
      fs.cpSync(dir, process.env.GLIMMORA_KEEP_RECORDING, { recursive: true });
      fs.writeFileSync(path.join(process.env.GLIMMORA_KEEP_RECORDING, 'page-mark-001.png'), marks[0].png);
      fs.writeFileSync(path.join(process.env.GLIMMORA_KEEP_RECORDING, 'page-store.json'), JSON.stringify(pageStore));
    }
    assert.ok(replayed.equals(marks[0].png), 'the replay\'s mark differs from the page\'s picture');
    assert.ok(fs.readFileSync(path.join(dir, 'shots', 'mark-002.png')).equals(marks[1].png),
              'the replay\'s second mark differs from the page\'s picture');
    assert.equal(pageStore[key], true);
    assert.deepEqual(storeFile(path.join(dir, 'store.txt')), pageStore);
  } finally {
    await b.close();
    await srv.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
