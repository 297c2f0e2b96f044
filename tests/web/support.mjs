// Shared pieces of the browser tests: a static server for the built site on 127.0.0.1, Debian's
// Chromium (headless, SwiftShader WebGL) through playwright-core, and helpers that turn the
// game's window points into page coordinates.
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const SITE = process.env.GLIMMORA_SITE || path.resolve(fileURLToPath(new URL('.', import.meta.url)), '../../build/web');
export const CHROMIUM = process.env.GLIMMORA_CHROMIUM || '/usr/bin/chromium';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.json': 'application/json', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.pack': 'application/octet-stream', '.gz': 'application/gzip',
  '.png': 'image/png',
};

// Serves `root` on 127.0.0.1 at a free port. `hide(urlPath)` may refuse a file (404);
// `hold(urlPath)` may return a promise the answer waits for; `gzip` compresses every answer on
// the way (Content-Encoding), as a compressing host does.
export async function serve(root = SITE, { hide = () => false, hold = () => null, gzip = false } = {}) {
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let rel = decodeURIComponent(url.pathname);
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, path.normalize(rel));
    if (!file.startsWith(root) || hide(rel) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    await hold(rel);
    let body = fs.readFileSync(file);
    const head = { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (gzip) {
      body = zlib.gzipSync(body, { level: 6 });
      head['Content-Encoding'] = 'gzip';
    }
    head['Content-Length'] = body.length;
    res.writeHead(200, head);
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }) };
}

export const CHROMIUM_ARGS = [
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required',
  ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
];

// A browser with a persistent profile folder (`profile`), or a throwaway one. `mobile` lays the
// page out as a phone does (its viewport meta tag, touch-only pointer media); `gesture` keeps
// the web's autoplay rule (audio starts only in a user activation) instead of waiving it.
export async function browser({ profile = null, viewport = { width: 384, height: 512 }, touch = true,
                                dpr = 1, args = [], mobile = false, gesture = false } = {}) {
  const dir = profile || fs.mkdtempSync(path.join(os.tmpdir(), 'glimmora-profile-'));
  const base = gesture ? CHROMIUM_ARGS.map((a) => (a.startsWith('--autoplay-policy=')
    ? '--autoplay-policy=document-user-activation-required' : a)) : CHROMIUM_ARGS;
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: CHROMIUM, headless: true, args: [...base, ...args],
    viewport, hasTouch: touch, isMobile: mobile, deviceScaleFactor: dpr,
  });
  const page = context.pages()[0] || await context.newPage();
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => consoleLines.push({ type: 'pageerror', text: String(e) }));
  return {
    context, page, consoleLines, profile: dir,
    close: async () => {
      await context.close();
      if (!profile) fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The phone of the tests: 390 x 844 CSS pixels at 3 device pixels each, touch only.
export const PHONE = { viewport: { width: 390, height: 844 }, dpr: 3, mobile: true, touch: true };

// Evaluates `expression` in the page as a script of its own would, not as a user gesture
// (the driver's evaluate counts as one, and would start audio by itself).
export async function quietly(page, expression) {
  const client = await page.context().newCDPSession(page);
  try {
    const r = await client.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true, userGesture: false });
    if (r.exceptionDetails) throw new Error(expression + ': ' + r.exceptionDetails.text);
    return r.result.value;
  } finally {
    await client.detach();
  }
}

// Opens the game page and waits for its first frame.
export async function openGame(page, base, search = '?test&ad=0') {
  await page.goto(base + 'index.html' + search);
  await page.waitForFunction(() => window.glimmora && window.glimmora.timings.firstFrame > 0, null,
                             { timeout: 60000 });
}

// The game's window size in points and the canvas's place on the page.
export async function geometry(page) {
  return page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    const play = window.glimmora.node('__none__');
    return { left: r.left, top: r.top, width: r.width, height: r.height, scene: play.scene };
  });
}

// Window point (origin bottom-left, y up) -> page coordinates, for a 768-point-wide window.
export function toPage(g, x, y, viewH) {
  const s = g.width / 768;
  return { x: g.left + x * s, y: g.top + (viewH - y) * s };
}

export async function node(page, name) {
  return page.evaluate((n) => window.glimmora.node(n), name);
}

// Waits until `name` is shown (visible, in the running scene, no transition running).
export async function waitForNode(page, name, timeout = 30000) {
  await page.waitForFunction((n) => {
    const r = window.glimmora.node(n);
    return r && r.found && r.visible && !r.transition;
  }, name, { timeout });
  return node(page, name);
}

export async function viewHeight(page) {
  const g = await geometry(page);
  return Math.round(768 * g.height / g.width);
}

// Centre of a node's box in page coordinates.
export async function centreOf(page, name) {
  const n = await node(page, name);
  const g = await geometry(page);
  const h = await viewHeight(page);
  const [x, y, w, hh] = n.box;
  return toPage(g, x + w / 2, y + hh / 2, h);
}

// Waits for the page's autoplay verdict in document.title.
export async function waitForTitle(page, prefix, timeout = 120000) {
  await page.waitForFunction((p) => document.title.startsWith(p), prefix, { timeout });
  return page.title();
}

export function sleep(ms) { return new Promise((r) => setTimeout(r, ms)); }

// The native build the page is compared with: GLIMMORA_NATIVE, else a Release or sanitizer build.
export function nativeBinary() {
  const root = path.resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
  const candidates = [process.env.GLIMMORA_NATIVE, path.join(root, 'build/release/glimmora'),
                      path.join(root, 'build/asan/glimmora')].filter(Boolean);
  return candidates.find((c) => fs.existsSync(c));
}

// The native autoplay into a fresh folder, with a store of its own.
export function nativeShots() {
  const bin = nativeBinary();
  if (!bin) throw new Error('no native build to compare with: set GLIMMORA_NATIVE to a glimmora binary');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmora-native-'));
  execFileSync(bin, ['--autoplay', path.join(dir, 'shots'), '--store', path.join(dir, 'store.txt')],
               { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
  const shots = {};
  for (const f of fs.readdirSync(path.join(dir, 'shots')).filter((n) => n.endsWith('.png')).sort()) {
    shots[f] = fs.readFileSync(path.join(dir, 'shots', f));
  }
  fs.rmSync(dir, { recursive: true, force: true });
  return shots;
}

// The GPU renderer's tolerance against the CPU reference (the engine's comparison tests use the
// same): every channel within 8 levels, except at most 1 pixel in 2000.
export const GPU_CHANNEL = 8;
export const GPU_OUTLIER_SHARE = 0.0005;

// {largest, over, pixels} of two PNGs (Buffers), decoded by the page's browser.
export async function pngDifference(page, a, b) {
  return page.evaluate(async ([x, y, channel]) => {
    const decode = async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const img = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                          { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, d: g.getImageData(0, 0, img.width, img.height).data };
    };
    const [p, q] = [await decode(x), await decode(y)];
    if (p.w !== q.w || p.h !== q.h) return { largest: 256, over: p.w * p.h, pixels: p.w * p.h };
    let largest = 0, over = 0;
    for (let i = 0; i < p.d.length; i += 4) {
      let worst = 0;
      for (let k = 0; k < 4; ++k) worst = Math.max(worst, Math.abs(p.d[i + k] - q.d[i + k]));
      largest = Math.max(largest, worst);
      if (worst > channel) ++over;
    }
    return { largest, over, pixels: p.w * p.h };
  }, [a.toString('base64'), b.toString('base64'), GPU_CHANNEL]);
}

// PNG bytes from the page as [{name, png: Buffer}]: the autoplay's screenshots, or the current
// frame (base64 on the way: large arrays cross the driver's pipe slowly).
async function pngsFromPage(page, what) {
  const list = await page.evaluate((w) => {
    const pngs = w === 'frame' ? [{ name: 'frame', png: window.glimmora.framePng() }] : window.glimmora.shots();
    return pngs.map((s) => {
      if (!s.png) return { name: s.name, png: null };
      let text = '';
      for (let i = 0; i < s.png.length; i += 0x8000) text += String.fromCharCode.apply(null, s.png.subarray(i, i + 0x8000));
      return { name: s.name, png: btoa(text) };
    });
  }, what);
  return list.map((s) => ({ name: s.name, png: s.png === null ? null : Buffer.from(s.png, 'base64') }));
}
export const pageShots = (page) => pngsFromPage(page, 'shots');
// The current frame (test pages only); null while nothing can be drawn.
export const framePng = async (page) => (await pngsFromPage(page, 'frame'))[0].png;

// Headless Chromium keeps every page visible (minimising or covering a tab changes nothing), so
// the page's visibility is set as the browser sets it when the tab goes to the background, and
// the browser's own event is fired.
export async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}
