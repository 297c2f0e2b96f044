// The bridge to a hosting page's own object (window.glimmoraBridge): the game's calls reach it
// with their arguments, a method the object lacks is a silent no-op for the game, and the
// page's stand-ins answer the rating dialog with the AppRated callback.
import test from 'node:test';
import assert from 'node:assert/strict';
import { serve, browser, openGame, waitForNode, centreOf, sleep } from './support.mjs';

test("a hosting page's bridge object gets the game's calls; one it lacks changes nothing", async () => {
  const srv = await serve();
  const b = await browser();
  try {
    // The host implements the analytics call only.
    await b.page.addInitScript(() => {
      window.hostCalls = [];
      window.glimmoraBridge = { SET_GAME_ANALITICS_METHOD: (name) => window.hostCalls.push(name) };
    });
    await openGame(b.page, srv.url);
    await waitForNode(b.page, 'Play_Item');
    await sleep(300);
    const p = await centreOf(b.page, 'Play_Item');
    await b.page.touchscreen.tap(p.x, p.y);
    await b.page.waitForFunction(() => window.hostCalls.length > 0, null, { timeout: 15000 });
    assert.deepEqual(await b.page.evaluate(() => window.hostCalls), ['Glimmora_RodiRir_Enter']);
    // The banner calls found no method: nothing shown, nothing recorded, no error.
    const calls = await b.page.evaluate(() => window.glimmora.calls().map((c) => c.method));
    assert.deepEqual(calls, ['SET_GAME_ANALITICS_METHOD']);
    assert.equal(await b.page.evaluate(() => document.getElementById('banner').hidden), true);
    assert.deepEqual(b.consoleLines.filter((l) => l.type === 'error' || l.type === 'pageerror'), []);
  } finally {
    await b.close();
    await srv.close();
  }
});

test('the stand-in rating dialog answers a star with AppRated', async () => {
  const srv = await serve();
  const b = await browser();
  try {
    await openGame(b.page, srv.url);
    await waitForNode(b.page, 'Play_Item');
    // The page's bridge object is what the game calls: call it as the game would.
    await b.page.evaluate(() => Module.bridge.showRatingBarDialog());
    assert.equal(await b.page.evaluate(() => document.getElementById('panel').dataset.kind), 'rating');
    assert.equal((await b.page.evaluate(() => window.glimmora.store())).Rate_Once, undefined);
    await b.page.click('#panel-stars button:nth-child(4)');
    await b.page.waitForFunction(() => window.glimmora.store().Rate_Once === true, null, { timeout: 5000 });
    assert.equal(await b.page.evaluate(() => document.getElementById('panel').hidden), true);
  } finally {
    await b.close();
    await srv.close();
  }
});

// The stand-in reward video answers (callCppMethod) only when it ran to its end.
const VIDEOS = [
  { name: 'watched to its end', closeEarly: false, answers: 1 },
  { name: 'closed early', closeEarly: true, answers: 0 },
];
for (const v of VIDEOS) {
  test(`a stand-in reward video ${v.name} answers ${v.answers} time(s)`, async () => {
    const srv = await serve();
    const b = await browser();
    try {
      await openGame(b.page, srv.url, '?test&ad=2');
      await waitForNode(b.page, 'Play_Item');
      await b.page.evaluate(() => {
        window.answers = [];
        const ccall = Module.ccall;
        Module.ccall = function(name, ret, types, args) {
          if (name === 'glimmora_callback') window.answers.push(args[0]);
          return ccall.apply(this, arguments);
        };
        Module.bridge.callRewardedVideo();
      });
      assert.equal(await b.page.evaluate(() => document.getElementById('panel').dataset.kind), 'reward');
      if (v.closeEarly) await b.page.click('#panel-buttons button');
      await sleep(3000);
      assert.deepEqual(await b.page.evaluate(() => window.answers), Array(v.answers).fill('callCppMethod'));
      if (!v.closeEarly) await b.page.click('#panel-buttons button');
      assert.equal(await b.page.evaluate(() => document.getElementById('panel').hidden), true);
    } finally {
      await b.close();
      await srv.close();
    }
  });
}
