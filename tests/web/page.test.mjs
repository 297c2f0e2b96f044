// The page itself in headless Chromium: it loads and fits the canvas to the viewport (fixed
// width, pixel ratio, portrait column, re-fit on resize), and says so clearly where the browser
// has no WebGL or no WebAssembly.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { SITE, serve, browser, openGame } from './support.mjs';

test('the page loads, draws a first frame and reports no error', async () => {
  const srv = await serve();
  const b = await browser();
  try {
    await openGame(b.page, srv.url);
    const state = await b.page.evaluate(() => ({
      loaderGone: getComputedStyle(document.getElementById('loader')).display === 'none',
      message: document.getElementById('message').hidden,
      scene: window.glimmora.node('Play_Item').scene,
      bar: document.getElementById('loader').getAttribute('aria-valuenow'),
    }));
    assert.deepEqual(state, { loaderGone: true, message: true, scene: 'Mainscreen', bar: '100' });
    // The sizes the bar counted against are the files served.
    const sizes = JSON.parse(fs.readFileSync(path.join(SITE, 'files.json'), 'utf8'));
    for (const f of Object.keys(sizes)) assert.equal(sizes[f], fs.statSync(path.join(SITE, f)).size, f);
    const bad = b.consoleLines.filter((l) => l.type === 'error' || l.type === 'pageerror');
    assert.deepEqual(bad, []);
  } finally {
    await b.close();
    await srv.close();
  }
});

test('the loading bar follows the bytes received', async () => {
  const srv = await serve();
  const b = await browser();
  try {
    // A slow line, so that the download takes a few seconds.
    const client = await b.page.context().newCDPSession(b.page);
    await client.send('Network.enable');
    await client.send('Network.emulateNetworkConditions', {
      offline: false, latency: 20, downloadThroughput: 3 * 1024 * 1024, uploadThroughput: 1024 * 1024 });
    await b.page.addInitScript(() => {
      window.barSeen = [];
      new MutationObserver(() => {
        const v = Number(document.getElementById('loader').getAttribute('aria-valuenow'));
        if (window.barSeen[window.barSeen.length - 1] !== v) window.barSeen.push(v);
      }).observe(document, { attributes: true, subtree: true, attributeFilter: ['aria-valuenow'] });
    });
    await openGame(b.page, srv.url);
    const seen = await b.page.evaluate(() => window.barSeen);
    assert.ok(seen.filter((v) => v > 0 && v < 100).length >= 5, 'steps between empty and full: ' + seen);
    assert.deepEqual([...seen].sort((x, y) => x - y), seen, 'it only grows');
    assert.equal(seen[seen.length - 1], 100);
  } finally {
    await b.close();
    await srv.close();
  }
});

// viewport (CSS px), pixel ratio -> canvas CSS box and backing store; window 768 x H points.
const FITS = [
  { name: '3:4 page', vp: [384, 512], dpr: 1, css: [384, 512], viewH: 1024 },
  { name: 'phone at 2x', vp: [360, 780], dpr: 2, css: [360, 780], viewH: 1664 },
  // A wide desktop window (mouse, no touch screen): a portrait column, never the request to turn.
  { name: 'landscape desktop window: portrait column', vp: [900, 450], dpr: 1, css: [338, 450], viewH: 1024, touch: false },
  { name: 'very tall page: 9:20 at most', vp: [300, 900], dpr: 1, css: [300, 667], viewH: 1707 },
];
for (const f of FITS) {
  test(`canvas fit: ${f.name}`, async () => {
    const srv = await serve();
    const b = await browser({ viewport: { width: f.vp[0], height: f.vp[1] }, dpr: f.dpr, touch: f.touch !== false });
    const page = b.page;
    try {
      await openGame(page, srv.url);
      const got = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        const r = c.getBoundingClientRect();
        return { css: [Math.round(r.width), Math.round(r.height)], store: [c.width, c.height],
                 centred: Math.abs(r.left - (innerWidth - r.right)) <= 1 && Math.abs(r.top - (innerHeight - r.bottom)) <= 1 };
      });
      assert.deepEqual(got.css, f.css);
      assert.deepEqual(got.store, [Math.round(f.css[0] * f.dpr), Math.round(f.css[1] * f.dpr)]);
      assert.ok(got.centred, 'centred in the page');
      assert.equal(await page.evaluate(() => document.getElementById('turn').hidden), true);
      // The window the game got: its height in points, from the canvas aspect.
      assert.ok(Math.abs(768 * got.css[1] / got.css[0] - f.viewH) < 768 / got.css[0] + 1,
                `window ${768 * got.css[1] / got.css[0]} points high, expected ${f.viewH}`);
      // Rotation or a resized window: the canvas follows, aspect kept.
      await page.setViewportSize({ width: f.vp[1], height: f.vp[0] });
      await page.waitForFunction((w) => Math.round(document.getElementById('canvas').getBoundingClientRect().width) !== w,
                                 got.css[0], { timeout: 5000 });
      const after = await page.evaluate(() => {
        const c = document.getElementById('canvas').getBoundingClientRect();
        return { w: c.width, h: c.height, fits: c.width <= innerWidth + 0.5 && c.height <= innerHeight + 0.5 };
      });
      assert.ok(after.fits, 'inside the rotated page');
      assert.ok(Math.abs(after.w / after.h - got.css[0] / got.css[1]) < 0.01, 'aspect kept');
    } finally {
      await b.close();
      await srv.close();
    }
  });
}

// What the browser lacks -> the page's message instead of a dead page.
const MISSING = [
  { name: 'WebGL', args: ['--disable-webgl', '--disable-3d-apis'], title: 'glimmora: this browser cannot show the game' },
  // V8 without its compilers has no WebAssembly (as in hardened browser set-ups).
  { name: 'WebAssembly', args: ['--js-flags=--jitless'], title: 'glimmora: this browser cannot run the game' },
];
for (const m of MISSING) {
  test(`a browser without ${m.name} gets a clear message`, async () => {
    const srv = await serve();
    const b = await browser({ args: m.args });
    try {
      await b.page.goto(srv.url + 'index.html');
      await b.page.waitForFunction(() => !document.getElementById('message').hidden, null, { timeout: 20000 });
      assert.equal(await b.page.title(), m.title);
      const text = await b.page.textContent('#message-text');
      assert.match(text, new RegExp(m.name));
    } finally {
      await b.close();
      await srv.close();
    }
  });
}
