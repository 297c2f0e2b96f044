// Real pointer and touch input on the canvas: Play opens the loading and then the play area,
// a finger dragged over the pimples pops them, a second finger is ignored, and Escape or the
// browser's back button is the back key.
import test from 'node:test';
import assert from 'node:assert/strict';
import { serve, browser, openGame, waitForNode, node, centreOf, geometry, toPage, viewHeight, sleep } from './support.mjs';

async function withGame(fn, search = '?test&ad=0') {
  const srv = await serve();
  const b = await browser();
  try {
    await openGame(b.page, srv.url, search);
    await fn(b);
  } finally {
    await b.close();
    await srv.close();
  }
}

// The touch (CDP touch events: real touchstart/touchend in the page) and the mouse.
const PRESSES = {
  mouse: async (page, p) => page.mouse.click(p.x, p.y),
  touch: async (page, p) => page.touchscreen.tap(p.x, p.y),
};

async function enterPlayArea(page, press) {
  await waitForNode(page, 'Play_Item');
  await sleep(300);  // the button's entrance settles
  await PRESSES[press](page, await centreOf(page, 'Play_Item'));
  await page.waitForFunction(() => window.glimmora.node('Play_Area_Enter_Loading').found, null, { timeout: 10000 });
  await page.waitForFunction(() => {
    const r = window.glimmora.node('Pimple_Rash[1]');
    return r.scene === 'RodiRir' && !r.transition;
  }, null, { timeout: 30000 });
}

for (const [press, renderer] of [['mouse', 'webgl'], ['touch', 'webgl'], ['mouse', 'cpu'], ['touch', 'cpu']]) {
  test(`a ${press} press on Play opens the loading, then the play area (${renderer})`, async () => {
    await withGame(async ({ page }) => {
      await enterPlayArea(page, press);
      // Entering the play area reports the visit through the page's bridge object.
      const calls = await page.evaluate(() => window.glimmora.calls());
      assert.deepEqual(calls.filter((c) => c.method === 'SET_GAME_ANALITICS_METHOD').map((c) => c.args),
                       [['Glimmora_RodiRir_Enter']]);
    }, '?test&ad=0&renderer=' + renderer);
  });
}

// One real touch drag: the finger goes down away from the rashes and moves over each, with the
// probe's offset from the finger (the probe sits 190 points above and 7 to the left of it).
// The tool glides after the finger over a few frames; on a loaded machine that takes longer than
// any fixed pause, so read its box once two reads 150 ms apart agree.
async function settledBox(page, name) {
  let last = (await node(page, name)).box;
  for (let i = 0; i < 40; ++i) {
    await sleep(150);
    const now = (await node(page, name)).box;
    if (JSON.stringify(now) === JSON.stringify(last)) return now;
    last = now;
  }
  return last;
}

async function dragOverRashes(page, touches) {
  const g = await geometry(page);
  const h = await viewHeight(page);
  const rashes = [];
  for (const i of [1, 2, 3]) rashes.push(await node(page, `Pimple_Rash[${i}]`));
  const points = [[700, 80]];
  for (const r of rashes) {
    const [x, y, w, hh] = r.box;
    const cx = x + w / 2, cy = y + hh / 2;
    // Approach in short glides so each move stays near the last.
    const [px, py] = points[points.length - 1];
    for (let k = 1; k <= 12; ++k) points.push([px + (cx + 7 - px) * k / 12, py + (cy - 190 - py) * k / 12]);
  }
  const client = await page.context().newCDPSession(page);
  const at = ([x, y]) => { const p = toPage(g, x, y, h); return { x: p.x, y: p.y, id: 1 }; };
  await client.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at(points[0])] });
  for (const p of points.slice(1)) {
    const extra = touches > 1 ? [{ ...at([100, 100]), id: 2 }] : [];
    await client.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [at(p), ...extra] });
    await sleep(20);
  }
  await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await client.detach();
}

test('a finger dragged over the pimples pops each of them', async () => {
  await withGame(async ({ page }) => {
    await enterPlayArea(page, 'touch');
    await waitForNode(page, 'Pimple_Remover');
    await sleep(3200);  // the opening ends and the remover comes in
    const before = await Promise.all([1, 2, 3].map((i) => node(page, `Pimple_Rash[${i}]`)));
    assert.deepEqual(before.map((r) => r.tag), [1, 1, 1]);
    await dragOverRashes(page, 1);
    await sleep(300);
    const after = await Promise.all([1, 2, 3].map((i) => node(page, `Pimple_Rash[${i}]`)));
    assert.deepEqual(after.map((r) => r.tag), [2, 2, 2], 'every rash popped once');
  });
});

test('a second finger on the glass does not move the tool', async () => {
  await withGame(async ({ page }) => {
    await enterPlayArea(page, 'touch');
    await sleep(3200);
    const client = await page.context().newCDPSession(page);
    const g = await geometry(page);
    const h = await viewHeight(page);
    const p1 = toPage(g, 400, 200, h), p2 = toPage(g, 100, 700, h);
    await client.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...p1, id: 1 }] });
    await client.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: p1.x + 2, y: p1.y, id: 1 }] });
    const first = await settledBox(page, 'Pimple_Remover');
    // The second finger lands and moves; the first stays still.
    await client.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: p1.x + 2, y: p1.y, id: 1 }, { ...p2, id: 2 }] });
    await client.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: p1.x + 2, y: p1.y, id: 1 }, { x: p2.x + 40, y: p2.y - 40, id: 2 }] });
    assert.deepEqual(await settledBox(page, 'Pimple_Remover'), first);
    await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await client.detach();
  });
});

const BACKS = {
  Escape: async (page) => page.keyboard.press('Escape'),
  'the browser back button': async (page) => page.goBack({ waitUntil: 'commit' }).catch(() => {}),
};
for (const [name, press] of Object.entries(BACKS)) {
  test(`${name} on the main screen asks the page for the exit dialog`, async () => {
    await withGame(async ({ page }) => {
      await waitForNode(page, 'Play_Item');
      await press(page);
      await page.waitForFunction(() => !document.getElementById('panel').hidden, null, { timeout: 5000 });
      assert.equal(await page.evaluate(() => document.getElementById('panel').dataset.kind), 'exit');
      const calls = await page.evaluate(() => window.glimmora.calls().map((c) => c.method));
      assert.deepEqual(calls.filter((c) => c === 'extiDialog'), ['extiDialog']);
      assert.ok(page.url().endsWith('index.html?test&ad=0'), 'still on the game page: ' + page.url());
    });
  });
}
