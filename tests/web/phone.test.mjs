// The game on a phone (390 x 844 CSS pixels, 3 device pixels each, touch only): the first tap is
// heard under the web's autoplay rule, the canvas fills the page edge to edge, and held
// sideways the game pauses under a picture asking for the phone upright.
import test from 'node:test';
import assert from 'node:assert/strict';
import { serve, browser, openGame, node, viewHeight, sleep, quietly, PHONE } from './support.mjs';

async function until(page, expression, timeout = 60000) {
  const end = Date.now() + timeout;
  while (!(await quietly(page, expression))) {
    if (Date.now() > end) throw new Error('timed out waiting for ' + expression);
    await sleep(100);
  }
}

// One gesture each; every one of them is a user activation to Chromium.
const GESTURES = {
  'a tap': async (page) => page.touchscreen.tap(30, 420),
  'a key': async (page) => page.keyboard.press('Enter'),
};
for (const [name, gesture] of Object.entries(GESTURES)) {
  test(`on a phone, ${name} starts the sound at once`, async () => {
    const srv = await serve();
    const b = await browser({ ...PHONE, gesture: true });
    try {
      await b.page.goto(srv.url + 'index.html?test&ad=0');
      await until(b.page, `!!(window.glimmora && window.glimmora.timings.firstFrame > 0 &&
                               window.glimmora.node('Play_Item').visible)`);
      // The rule is in force: nothing has been touched yet, and the sound waits.
      assert.deepEqual(await quietly(b.page, '[navigator.userActivation.hasBeenActive, Module.audioState().state]'),
                       [false, 'suspended']);
      await gesture(b.page);
      await until(b.page, "Module.audioState().state === 'running'", 3000);
      assert.equal(await quietly(b.page, "window.glimmora.node('Play_Item').scene"), 'Mainscreen', 'the gesture did nothing else');
    } finally {
      await b.close();
      await srv.close();
    }
  });
}

async function canvasBox(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { box: [r.left, r.top, r.width, r.height], store: [c.width, c.height] };
  });
}
const turnShown = (page) => page.evaluate(() => !document.getElementById('turn').hidden);

// Frames the game stepped and drew in half a second.
async function framesIn(page) {
  await page.evaluate(() => window.glimmora.frameStats(true));
  await sleep(500);
  return page.evaluate(() => window.glimmora.frameStats(false).frames);
}

const UPRIGHT = { width: 390, height: 844 };
const SIDEWAYS = { width: 844, height: 390 };
const FILLED = { box: [0, 0, 390, 844], store: [1170, 2532] };

test('on a phone the canvas fills the page; sideways the game pauses, upright it fills it again', async () => {
  const srv = await serve();
  const b = await browser(PHONE);
  const page = b.page;
  try {
    await openGame(page, srv.url);
    await page.waitForFunction(() => window.glimmora.node('Play_Item').animating, null, { timeout: 20000 });
    assert.deepEqual(await canvasBox(page), FILLED, 'edge to edge, no strip');
    assert.equal(await turnShown(page), false);

    await page.setViewportSize(SIDEWAYS);
    await page.waitForFunction(() => !document.getElementById('turn').hidden, null, { timeout: 5000 });
    await sleep(200);
    assert.equal((await node(page, 'Play_Item')).animating, false, 'paused');
    assert.equal(await framesIn(page), 0, 'no frame stepped or drawn');
    assert.equal(await page.evaluate(() => Module.audioState().state), 'suspended');
    // The picture covers the page and takes the touches.
    assert.equal(await page.evaluate(() => document.elementFromPoint(422, 195).closest('#turn') !== null), true);

    await page.setViewportSize(UPRIGHT);
    await page.waitForFunction(() => document.getElementById('turn').hidden, null, { timeout: 5000 });
    assert.deepEqual(await canvasBox(page), FILLED);
    await page.waitForFunction(() => window.glimmora.node('Play_Item').animating, null, { timeout: 5000 });
    // The game goes on (a loaded machine may draw slowly: a few frames, however long they take).
    await page.evaluate(() => window.glimmora.frameStats(true));
    await page.waitForFunction(() => window.glimmora.frameStats(false).frames >= 3, null, { timeout: 10000 });
  } finally {
    await b.close();
    await srv.close();
  }
});

test('a page loaded sideways on a phone starts once turned upright, at the upright size', async () => {
  const srv = await serve();
  const b = await browser({ ...PHONE, viewport: SIDEWAYS });
  const page = b.page;
  try {
    await page.goto(srv.url + 'index.html?test&ad=0');
    await page.waitForFunction(() => !document.getElementById('turn').hidden, null, { timeout: 5000 });
    // Everything is downloaded meanwhile, but the game waits for the phone upright.
    await page.waitForFunction(() => window.glimmora.timings.downloaded > 0, null, { timeout: 60000 });
    await sleep(1500);
    assert.equal(await page.evaluate(() => window.glimmora.timings.firstFrame), undefined);

    await page.setViewportSize(UPRIGHT);
    await page.waitForFunction(() => window.glimmora.timings.firstFrame > 0, null, { timeout: 30000 });
    assert.equal(await turnShown(page), false);
    assert.deepEqual(await canvasBox(page), FILLED);
    assert.equal(await viewHeight(page), Math.round(768 * 844 / 390), 'the game window has the upright shape');
  } finally {
    await b.close();
    await srv.close();
  }
});
