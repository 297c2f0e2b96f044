// The page's renderer choice (?renderer=cpu|webgl) and the WebGL context's loss and restore:
// the game pauses nothing and draws the same picture again once the browser gives it back.
import test from 'node:test';
import assert from 'node:assert/strict';
import { serve, browser, openGame, waitForNode, sleep, setHidden, framePng, pngDifference, GPU_OUTLIER_SHARE } from './support.mjs';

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
