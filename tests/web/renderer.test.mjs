// The page's renderer choice (?renderer=cpu|webgl) and the WebGL context's loss and restore:
// the game pauses nothing and draws the same picture again once the browser gives it back.
import test from 'node:test';
import assert from 'node:assert/strict';
import { serve, browser, openGame, waitForNode, node, geometry, toPage, viewHeight, sleep, setHidden, framePng, pngDifference, GPU_OUTLIER_SHARE } from './support.mjs';

const CHOICES = [
  { search: '', drawnBy: 'webgl' },
  { search: '&renderer=webgl', drawnBy: 'webgl' },
  { search: '&renderer=cpu', drawnBy: 'cpu' },
  { search: '&renderer=vulkan', drawnBy: 'webgl', warning: /unknown renderer "vulkan"/ },
];
for (const c of CHOICES) {
  test(`renderer ${c.search || '(default)'} draws with ${c.drawnBy}`, async () => {
    const srv = await serve();
    const b = await browser();
    try {
      await openGame(b.page, srv.url, '?test&ad=0' + c.search);
      assert.equal(await b.page.evaluate(() => window.glimmora.renderer), c.drawnBy);
      if (c.warning) assert.ok(b.consoleLines.some((l) => c.warning.test(l.text)));
      assert.ok(!b.consoleLines.some((l) => /cannot start/.test(l.text)), 'no fallback');
    } finally {
      await b.close();
      await srv.close();
    }
  });
}

for (const renderer of ['webgl', 'cpu']) {
  test(`a lost WebGL context comes back with the same picture (${renderer})`, async () => {
    const srv = await serve();
    const b = await browser();
    try {
      await openGame(b.page, srv.url, '?test&ad=0&renderer=' + renderer);
      await waitForNode(b.page, 'Play_Item');
      await sleep(500);
      await setHidden(b.page, true);  // the game holds still, so both pictures show one moment
      const before = await framePng(b.page);
      await b.page.evaluate(() => {
        window.loseExt = document.getElementById('canvas').getContext('webgl').getExtension('WEBGL_lose_context');
        window.loseExt.loseContext();
      });
      await sleep(200);
      assert.equal(await b.page.evaluate(() => window.glimmora.framePng()), null, 'nothing is drawn on a lost context');
      await b.page.evaluate(() => new Promise((resolve) => {
        document.getElementById('canvas').addEventListener('webglcontextrestored', () => setTimeout(resolve, 0), { once: true });
        window.loseExt.restoreContext();
      }));
      const after = await framePng(b.page);
      const d = await pngDifference(b.page, before, after);
      assert.ok(d.over <= GPU_OUTLIER_SHARE * d.pixels, `${d.over} pixels off (largest ${d.largest})`);
      assert.equal(b.consoleLines.filter((l) => /WebGL context was lost/.test(l.text)).length, 1);
      await setHidden(b.page, false);
      await b.page.evaluate(() => window.glimmora.frameStats(true));
      await sleep(500);
      assert.ok((await b.page.evaluate(() => window.glimmora.frameStats(false).frames)) > 10, 'frames go on');
    } finally {
      await b.close();
      await srv.close();
    }
  });
}

// A WebGL context lost without warning (no hiding first) gives back the paint canvas as it was
// at the end of a recent frame; lost after the page went hidden, as it was at the hiding.
test('the paint canvas survives a WebGL context lost without warning', async () => {
  const srv = await serve();
  const b = await browser();
  try {
    const page = b.page;
    await openGame(page, srv.url, '?test&ad=0&renderer=webgl');
    await waitForNode(page, 'Play_Item');
    await sleep(300);
    const g = await geometry(page);
    const h = await viewHeight(page);
    const play = await node(page, 'Play_Item');
    const p = toPage(g, play.box[0] + play.box[2] / 2, play.box[1] + play.box[3] / 2, h);
    await page.touchscreen.tap(p.x, p.y);
    await page.waitForFunction(() => {
      const r = window.glimmora.node('Char_Layer');
      return r.scene === 'RodiRir' && !r.transition;
    }, null, { timeout: 30000 });
    await sleep(3200);
    assert.equal(await page.evaluate(() => window.glimmora.hook('task 2')), '');
    await waitForNode(page, 'Cream_Tube');
    await sleep(1500);  // the step's snapshot is in the canvas

    // The canvas's PNG kept in the page under `slot`; what differs from `other`.
    const keep = (slot) => page.evaluate((s) => {
      window.canvases = window.canvases || {};
      window.canvases[s] = window.glimmora.canvasPng('Erase_Canvas');
      return window.canvases[s] ? window.canvases[s].length : 0;
    }, slot);
    const same = (a, c) => page.evaluate(([x, y]) => {
      const u = window.canvases[x], v = window.canvases[y];
      return u.length === v.length && u.every((byte, i) => byte === v[i]);
    }, [a, c]);
    const rub = async (to) => {
      const tube = await node(page, 'Cream_Tube');
      const from = toPage(g, tube.box[0] + tube.box[2] / 2, tube.box[1] + tube.box[3] / 2, h);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      for (const [x, y] of to) {
        const q = toPage(g, x, y, h);
        await page.mouse.move(q.x, q.y, { steps: 15 });
      }
      await page.mouse.up();
    };
    const loseAndRestore = () => page.evaluate(() => new Promise((resolve) => {
      const canvas = document.getElementById('canvas');
      const ext = canvas.getContext('webgl').getExtension('WEBGL_lose_context');
      canvas.addEventListener('webglcontextrestored', () => setTimeout(resolve, 0), { once: true });
      canvas.addEventListener('webglcontextlost', () => setTimeout(() => ext.restoreContext(), 100), { once: true });
      ext.loseContext();
    }));

    assert.ok(await keep('armed') > 0, 'the paint canvas can be read');
    await rub([[384, 560], [300, 640]]);
    await page.evaluate(() => window.glimmora.frameStats(true));
    await page.waitForFunction(() => window.glimmora.frameStats(false).frames >= 40, null, { timeout: 20000 });
    await keep('rubbed');
    assert.equal(await same('armed', 'rubbed'), false, 'the stroke painted');
    await loseAndRestore();
    await keep('lost');
    assert.ok(await same('rubbed', 'lost'), 'the canvas as it was a few frames before the loss');

    await rub([[450, 600], [420, 700]]);
    await keep('rubbed again');
    await setHidden(page, true);
    await loseAndRestore();
    await keep('lost hidden');
    await setHidden(page, false);
    assert.equal(await same('rubbed', 'rubbed again'), false, 'the second stroke painted');
    assert.ok(await same('rubbed again', 'lost hidden'), 'the canvas as it was when the page went hidden');
  } finally {
    await b.close();
    await srv.close();
  }
});
