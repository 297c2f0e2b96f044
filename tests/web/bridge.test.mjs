// The bridge to a hosting page's own object (window.glimmoraBridge): the game's calls reach it
// with their arguments, a method the object lacks is a silent no-op for the game, and the
// page's stand-ins answer the rating dialog with the AppRated callback.
import test from 'node:test';
import assert from 'node:assert/strict';
import { serve, browser, openGame, waitForNode, centreOf, sleep, geometry, toPage, viewHeight } from './support.mjs';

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

// Nothing leaves the game before a grown-up holds the check's button for three seconds: the
// stand-ins' More games and Share, and the game's social links. Window.open and the share sheet
// are the page's ways out: here they only note what they were given.
function noteWaysOut() {
  window.sent = [];
  window.open = (url) => { window.sent.push(url); return null; };
  Object.defineProperty(Navigator.prototype, 'share', {
    configurable: true, value: (data) => { window.sent.push('share ' + data.url); return Promise.resolve(); } });
}

async function touchHold(page, ms) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('gate-hold').getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
  });
  const client = await page.context().newCDPSession(page);
  await client.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...r, id: 1 }] });
  await sleep(ms);
  await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await client.detach();
}

async function tapFirstSocialLink(page) {
  const g = await geometry(page);
  const h = await viewHeight(page);
  for (const [x, y] of [[668, 500], [284, 522]]) {  // the social icon, then its first link
    const p = toPage(g, x, y, h);
    await page.touchscreen.tap(p.x, p.y);
    await sleep(1000);
  }
}

const WAYS_OUT = [
  { name: 'More games', for: 'more_games', ask: (page) => page.evaluate(() => Module.bridge.moreGames()), sent: /more-games/ },
  { name: 'Share', for: 'share', ask: (page) => page.evaluate(() => Module.bridge.shareApp()), sent: /^share http/ },
  { name: 'a social link', for: 'link', ask: tapFirstSocialLink, sent: /^https:\/\// },
];

test('More games, Share and the social links wait for a grown-up to hold the button for three seconds', async () => {
  const srv = await serve();
  const b = await browser();
  const page = b.page;
  try {
    await page.addInitScript(noteWaysOut);
    await openGame(page, srv.url);
    await waitForNode(page, 'Play_Item');
    await sleep(1500);
    const gateFor = () => page.evaluate(() => {
      const p = document.getElementById('panel');
      return p.hidden ? null : p.dataset.kind + ' ' + p.dataset.for;
    });
    const sent = () => page.evaluate(() => window.sent.slice());
    for (const w of WAYS_OUT) {
      await w.ask(page);
      await page.waitForFunction(() => !document.getElementById('panel').hidden, null, { timeout: 5000 });
      assert.equal(await gateFor(), 'gate ' + w.for, w.name);
      // Tapped, tapped again, held too briefly: the check stays and nothing goes.
      await page.click('#gate-hold');
      await page.tap('#gate-hold');
      await touchHold(page, 1500);
      await sleep(2000);
      assert.equal(await gateFor(), 'gate ' + w.for, w.name);
      assert.deepEqual(await sent(), [], w.name);
      // Closed: nothing goes either.
      await page.click('#panel-buttons button.secondary');
      assert.equal(await gateFor(), null);
      await w.ask(page);
      await page.waitForFunction(() => !document.getElementById('panel').hidden, null, { timeout: 5000 });
      await touchHold(page, 3400);
      const out = await sent();
      assert.equal(out.length, 1, w.name + ': ' + out);
      assert.match(out[0], w.sent);
      assert.equal(await gateFor(), null);
      await page.evaluate(() => { window.sent.length = 0; });
    }
    assert.deepEqual(b.consoleLines.filter((l) => l.type === 'error' || l.type === 'pageerror'), []);
  } finally {
    await b.close();
    await srv.close();
  }
});

test("a hosting page's parentalGate replaces the page's check", async () => {
  const srv = await serve();
  const b = await browser();
  try {
    await b.page.addInitScript(noteWaysOut);
    await b.page.addInitScript(() => {
      window.asked = [];
      window.hostCalls = [];
      const answers = [false, true, false, true];
      window.glimmoraBridge = {
        parentalGate: (what, answer) => { window.asked.push(what); answer(answers.shift()); },
        moreGames: () => window.hostCalls.push('moreGames'),
      };
    });
    await openGame(b.page, srv.url);
    await waitForNode(b.page, 'Play_Item');
    await b.page.evaluate(() => { Module.bridge.moreGames(); Module.bridge.moreGames(); });
    await b.page.evaluate(() => { Module.openUrl('https://example.org/a'); Module.openUrl('https://example.org/b'); });
    const got = await b.page.evaluate(() => ({ asked: window.asked, host: window.hostCalls, sent: window.sent,
                                               panel: document.getElementById('panel').hidden }));
    assert.deepEqual(got, { asked: ['more_games', 'more_games', 'link', 'link'], host: ['moreGames'],
                            sent: ['https://example.org/b'], panel: true });
  } finally {
    await b.close();
    await srv.close();
  }
});
