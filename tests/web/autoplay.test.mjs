// The page's autoplay (index.html?autoplay) plays the whole treatment in Chromium and says so in
// the title. With the CPU renderer its milestone screenshots are byte for byte those of the
// native autoplay; with WebGL (the GLES backend on SwiftShader) they are within the GPU
// renderer's tolerance of them, and not the CPU's pictures under another name.
import test from 'node:test';
import assert from 'node:assert/strict';
import { serve, browser, waitForTitle, nativeShots, pageShots, pngDifference, GPU_OUTLIER_SHARE } from './support.mjs';

let native = null;
const nativeOnce = () => (native = native || nativeShots());

async function pageAutoplay(renderer) {
  const srv = await serve();
  const b = await browser();
  try {
    await b.page.goto(srv.url + 'index.html?autoplay&renderer=' + renderer);
    assert.equal(await waitForTitle(b.page, 'glimmora: ', 180000), 'glimmora: complete');
    const shots = await pageShots(b.page);
    // The autoplay plays with a store of its own: the player's save is not created.
    const saveMade = await b.page.evaluate(() => { try { Module.FS.stat('/save/store.txt'); return true; } catch (e) { return false; } });
    assert.equal(saveMade, false);
    const fellBack = b.consoleLines.filter((l) => /cannot start/.test(l.text));
    return { shots, page: b.page, fellBack, close: async () => { await b.close(); await srv.close(); } };
  } catch (e) {
    await b.close();
    await srv.close();
    throw e;
  }
}

test('the page autoplay on the CPU renderer gives the native screenshots, byte for byte', async () => {
  const reference = nativeOnce();
  const run = await pageAutoplay('cpu');
  try {
    assert.deepEqual(run.shots.map((s) => s.name), Object.keys(reference));
    assert.ok(run.shots.some((s) => s.name === '99_completion.png'));
    const differing = run.shots.filter((s) => !s.png.equals(reference[s.name])).map((s) => s.name);
    assert.deepEqual(differing, [], 'screenshots that differ from the native run');
  } finally {
    await run.close();
  }
});

test('the page autoplay on WebGL stays within the GPU tolerance of the native screenshots', async () => {
  const reference = nativeOnce();
  const run = await pageAutoplay('webgl');
  try {
    assert.deepEqual(run.fellBack, [], 'the GLES backend started on WebGL');
    assert.deepEqual(run.shots.map((s) => s.name), Object.keys(reference));
    let drawnDifferently = 0;
    for (const s of run.shots) {
      const d = await pngDifference(run.page, reference[s.name], s.png);
      assert.ok(d.over <= GPU_OUTLIER_SHARE * d.pixels, `${s.name}: ${d.over} pixels beyond the tolerance (largest ${d.largest})`);
      if (d.largest > 0) ++drawnDifferently;
    }
    // Not the CPU's pictures under another name: the GPU rounds differently somewhere.
    assert.ok(drawnDifferently > 0);
  } finally {
    await run.close();
  }
});
