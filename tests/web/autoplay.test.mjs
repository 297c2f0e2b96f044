// The page's autoplay (index.html?autoplay) plays the whole treatment in Chromium, says so in
// the title, and its milestone screenshots are byte for byte those of the native autoplay.
import test from 'node:test';
import assert from 'node:assert/strict';
import { serve, browser, waitForTitle, nativeShots } from './support.mjs';

test('the page autoplay reaches the celebration with the native screenshots, byte for byte', async () => {
  const native = nativeShots();
  const srv = await serve();
  const b = await browser();
  try {
    await b.page.goto(srv.url + 'index.html?autoplay');
    assert.equal(await waitForTitle(b.page, 'glimmora: ', 180000), 'glimmora: complete');
    const shots = await b.page.evaluate(() => window.glimmora.shots().map((s) => ({ name: s.name, png: Array.from(s.png) })));
    assert.deepEqual(shots.map((s) => s.name), Object.keys(native));
    assert.ok(shots.some((s) => s.name === '99_completion.png'));
    const differing = shots.filter((s) => !Buffer.from(s.png).equals(native[s.name])).map((s) => s.name);
    assert.deepEqual(differing, [], 'screenshots that differ from the native run');
    // The autoplay plays with a store of its own: the player's save is not created.
    const saveRead = await b.page.evaluate(() => { try { Module.FS.stat('/save/store.txt'); return true; } catch (e) { return false; } });
    assert.equal(saveRead, false);
  } finally {
    await b.close();
    await srv.close();
  }
});
