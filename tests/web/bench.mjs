// Figures of the web build (a benchmark, never a test): download sizes raw and gzipped, time to
// the first frame and to an interactive main screen in headless Chromium, the page autoplay
// against the native headless autoplay run in the same session, and the frame time in the page.
// The start on a slow line (1.5 Mbit/s, 40 ms, Chromium's network emulation): from a plain
// static server and from a compressing one, and against an older site (--baseline DIR) in the
// same run.
//   node tests/web/bench.mjs [--runs N] [--baseline SITE_DIR] [--line-only]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { SITE, serve, browser, openGame, waitForTitle, sleep, nativeBinary } from './support.mjs';

const runs = Number((process.argv.indexOf('--runs') >= 0 && process.argv[process.argv.indexOf('--runs') + 1]) || 3);
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const kb = (n) => (n / 1024).toFixed(0) + ' KiB';

const arg = (name) => (process.argv.indexOf(name) >= 0 ? process.argv[process.argv.indexOf(name) + 1] : null);
const baseline = arg('--baseline');

// Main screen up (the Play button shown, no transition) on the slow line, from navigation start.
async function slowLine(root, gzip) {
  const srv = await serve(root, { gzip });
  const b = await browser();
  try {
    const client = await b.page.context().newCDPSession(b.page);
    await client.send('Network.enable');
    await client.send('Network.emulateNetworkConditions', {
      offline: false, latency: 40, downloadThroughput: 1.5e6 / 8, uploadThroughput: 1.5e6 / 8 });
    await b.page.goto(srv.url + 'index.html?test', { waitUntil: 'commit' });
    const up = await b.page.waitForFunction(() => {
      const g = window.glimmora;
      const r = g && g.timings.firstFrame > 0 && g.node('Play_Item');
      return r && r.found && r.visible && !r.transition ? performance.now() : 0;
    }, null, { polling: 100, timeout: 120000 });
    const main = await up.jsonValue();
    // The rest of the pack (a site without one has it all by then).
    const whole = await (await b.page.waitForFunction(() => {
      const t = window.glimmora.timings;
      return t.rest === undefined && Module.assetsPending && Module.assetsPending() ? 0 : performance.now();
    }, null, { polling: 100, timeout: 180000 })).jsonValue();
    return { main, whole };
  } finally {
    await b.close();
    await srv.close();
  }
}

if (process.argv.includes('--line') || process.argv.includes('--line-only')) {
  console.log(`== slow line: 1.5 Mbit/s, 40 ms latency; median of ${runs}, seconds from navigation start`);
  const sites = [['this site', SITE], ...(baseline ? [['baseline', baseline]] : [])];
  for (const gzip of [false, true]) {
    for (const [label, root] of sites) {
      const main = [], whole = [];
      for (let i = 0; i < runs; ++i) {
        const r = await slowLine(root, gzip);
        main.push(r.main / 1000);
        whole.push(r.whole / 1000);
      }
      console.log(`${(gzip ? 'compressing host' : 'plain host').padEnd(17)} ${label.padEnd(10)} ` +
                  `main screen up ${median(main).toFixed(1)} s, whole pack in ${median(whole).toFixed(1)} s`);
    }
  }
  if (process.argv.includes('--line-only')) process.exit(0);
}

console.log('== download sizes');
let raw = 0, gz = 0;
const downloads = JSON.parse(fs.readFileSync(path.join(SITE, 'files.json'), 'utf8'));
for (const f of [...Object.keys(downloads), 'page.js', 'index.html', 'page.css']) {
  const b = fs.readFileSync(path.join(SITE, f));
  const z = zlib.gzipSync(b, { level: 9 }).length;
  raw += b.length;
  gz += z;
  console.log(`${f.padEnd(14)} ${kb(b.length).padStart(10)} raw ${kb(z).padStart(10)} gzipped (${(z / b.length * 100).toFixed(0)}%)`);
}
console.log(`${'total'.padEnd(14)} ${kb(raw).padStart(10)} raw ${kb(gz).padStart(10)} gzipped`);

const srv = await serve();

// Start-up and frame time for one renderer, median of `runs` fresh browsers.
async function startUp(renderer) {
  const first = [], ready = [], frames = [];
  for (let i = 0; i < runs; ++i) {
    const b = await browser();
    try {
      await openGame(b.page, srv.url, '?test&renderer=' + renderer);
      // Interactive: the Play button shown, no transition, the main screen taking touches.
      await b.page.waitForFunction(() => {
        const r = window.glimmora.node('Play_Item');
        if (r.found && r.visible && !r.transition && window.glimmora.timings.ready === undefined) {
          window.glimmora.timings.ready = performance.now();
        }
        return window.glimmora.timings.ready !== undefined;
      }, null, { polling: 'raf', timeout: 30000 });
      const t = await b.page.evaluate(() => window.glimmora.timings);
      first.push(t.firstFrame);
      ready.push(t.ready);
      await b.page.evaluate(() => window.glimmora.frameStats(true));
      await sleep(5000);
      frames.push(await b.page.evaluate(() => window.glimmora.frameStats(false)));
    } finally {
      await b.close();
    }
  }
  const f = frames[frames.length - 1];
  console.log(`${renderer.padEnd(6)} first frame ${median(first).toFixed(0)} ms, interactive main screen ${median(ready).toFixed(0)} ms; ` +
              `frame (engine steps + drawing + upload, CPU side) mean ${f.mean_ms} ms, p50 ${f.p50_ms}, p95 ${f.p95_ms}, ` +
              `max ${f.max_ms} over ${f.frames} frames in 5 s`);
}

console.log(`\n== start-up in headless Chromium (SwiftShader), median of ${runs}, from the page's first script`);
for (const r of ['webgl', 'cpu']) await startUp(r);

console.log('\n== autoplay: page against native, alternating in this session');
const bin = nativeBinary();
const native = [], page = { cpu: [], webgl: [] };
for (let i = 0; i < runs; ++i) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmora-bench-'));
  const t0 = process.hrtime.bigint();
  execFileSync(bin, ['--autoplay', path.join(dir, 's'), '--store', path.join(dir, 'store.txt')], { stdio: 'ignore' });
  native.push(Number(process.hrtime.bigint() - t0) / 1e6);
  fs.rmSync(dir, { recursive: true, force: true });
  for (const r of ['cpu', 'webgl']) {
    const b = await browser();
    try {
      await b.page.goto(srv.url + 'index.html?autoplay&renderer=' + r);
      await waitForTitle(b.page, 'glimmora: ', 180000);
      const t = await b.page.evaluate(() => window.glimmora.timings);
      page[r].push(t.autoplayDone - t.downloaded);
    } finally {
      await b.close();
    }
  }
}
console.log(`native ${path.basename(path.dirname(bin))}/glimmora (CPU renderer): median ${median(native).toFixed(0)} ms (whole process)`);
for (const r of ['cpu', 'webgl']) {
  console.log(`page, ${r}: median ${median(page[r]).toFixed(0)} ms (module start to the last screenshot); ` +
              `page / native ${(median(page[r]) / median(native)).toFixed(2)}`);
}
await srv.close();
