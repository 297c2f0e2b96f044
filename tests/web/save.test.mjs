// The save in IndexedDB: an item unlocked through the reward video survives a reload and a new
// browser on the same profile, and the game then lets it be picked without a video; a fresh
// profile starts clean. A callback from the page for an unknown name changes nothing.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { serve, browser, openGame, waitForNode, node, geometry, toPage, viewHeight, sleep } from './support.mjs';

const CATEGORY_6_TASK = 22;
const LOCKED_ITEM = 7;
const KEY = 'Item_lock[6][7]';

// From the main screen into the play area with a real tap, then the dress-up strip of category
// 6 armed through the test hook, and item 7 brought into view with a real swipe.
async function openStrip(page) {
  await waitForNode(page, 'Play_Item');
  await sleep(300);
  const g = await geometry(page);
  const h = await viewHeight(page);
  const play = await node(page, 'Play_Item');
  const tap = async (x, y) => { const p = toPage(g, x, y, h); await page.touchscreen.tap(p.x, p.y); };
  await tap(play.box[0] + play.box[2] / 2, play.box[1] + play.box[3] / 2);
  await page.waitForFunction(() => {
    const r = window.glimmora.node('Char_Layer');
    return r.scene === 'RodiRir' && !r.transition;
  }, null, { timeout: 30000 });
  await sleep(3200);
  assert.equal(await page.evaluate((n) => window.glimmora.hook('task ' + n), CATEGORY_6_TASK), '');
  const item = `Item_Button[${LOCKED_ITEM}]`;
  await page.waitForFunction((n) => window.glimmora.node(n).found, item, { timeout: 10000 });
  await sleep(1500);
  for (let i = 0; i < 3; ++i) {
    const b = await node(page, item);
    const cx = b.box[0] + b.box[2] / 2;
    if (cx > 40 && cx < 728) break;
    const y = b.box[1] + b.box[3] / 2;
    const from = toPage(g, 768 * 0.75, y, h), to = toPage(g, 768 * 0.25, y, h);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 20 });
    await page.mouse.up();
    await sleep(1500);
  }
  const b = await node(page, item);
  return () => tap(b.box[0] + b.box[2] / 2, b.box[1] + b.box[3] / 2);
}

async function rewardCalls(page) {
  return page.evaluate(() => window.glimmora.calls().filter((c) => c.method === 'callRewardedVideo').length);
}

test('an item unlocked through the reward video stays unlocked across reloads and browsers', async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmora-profile-'));
  const srv = await serve();
  try {
    let b = await browser({ profile });
    try {
      await openGame(b.page, srv.url);
      assert.equal((await b.page.evaluate(() => window.glimmora.store()))[KEY], undefined);
      const pick = await openStrip(b.page);
      const saves = await b.page.evaluate(() => window.glimmora.saves);
      await pick();
      // The page's reward panel runs its (zero-second) video and calls callCppMethod back.
      await b.page.waitForFunction(() => window.glimmora.store()['Item_lock[6][7]'] === true, null, { timeout: 10000 });
      assert.equal(await rewardCalls(b.page), 1);
      await b.page.waitForFunction((n) => window.glimmora.saves > n, saves, { timeout: 10000 });

      await b.page.reload();
      await openGame(b.page, srv.url);
      assert.equal((await b.page.evaluate(() => window.glimmora.store()))[KEY], true, 'after a reload');
    } finally {
      await b.close();
    }

    b = await browser({ profile });
    try {
      await openGame(b.page, srv.url);
      assert.equal((await b.page.evaluate(() => window.glimmora.store()))[KEY], true, 'in a new browser');
      // The game itself sees the unlock: picking the item asks for no video.
      const pick = await openStrip(b.page);
      await pick();
      // The pick went through (the task ends: Next gets its number; it was parked with the
      // previous task's) without a video.
      await b.page.waitForFunction((t) => window.glimmora.node('Next_Item').tag === t, CATEGORY_6_TASK,
                                   { timeout: 10000 });
      assert.equal(await rewardCalls(b.page), 0);
    } finally {
      await b.close();
    }

    b = await browser();  // a fresh profile
    try {
      await openGame(b.page, srv.url);
      const values = await b.page.evaluate(() => window.glimmora.store());
      assert.equal(values[KEY], undefined, 'a fresh profile starts clean');
    } finally {
      await b.close();
    }
  } finally {
    await srv.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

test('the rating callback is saved; an unknown callback name is refused and changes nothing', async () => {
  const srv = await serve();
  const b = await browser();
  try {
    await openGame(b.page, srv.url);
    const before = await b.page.evaluate(() => window.glimmora.store());
    assert.equal(await b.page.evaluate(() => window.glimmora.callback('NoSuchCallback')), false);
    assert.deepEqual(await b.page.evaluate(() => window.glimmora.store()), before);
    assert.ok(b.consoleLines.some((l) => /unknown native callback 'NoSuchCallback'/.test(l.text)));
    // Called from the page between frames, the write lands at once and is saved.
    const saves = await b.page.evaluate(() => window.glimmora.saves);
    assert.equal(await b.page.evaluate(() => window.glimmora.AppRated()), true);
    assert.equal((await b.page.evaluate(() => window.glimmora.store())).Rate_Once, true);
    await b.page.waitForFunction((n) => window.glimmora.saves > n, saves, { timeout: 10000 });
    const onDisk = await b.page.evaluate(() => new TextDecoder().decode(Module.FS.readFile('/save/store.txt')));
    assert.match(onDisk, /Rate_Once/);
  } finally {
    await b.close();
    await srv.close();
  }
});
