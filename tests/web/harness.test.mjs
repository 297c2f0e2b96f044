// glimmora-web, the headless binary's command line played inside headless Chromium, against the
// native binary: the same script in two folders of the same shape gives the same exit status,
// the same standard output and error, the same trace file, screenshots and store file, byte for
// byte with the CPU renderer. --jvm puts the stand-in activity on the page as the bridge object,
// --renderer gles draws on the page's WebGL.
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { SITE, nativeBinary, GPU_CHANNEL, GPU_OUTLIER_SHARE } from './support.mjs';

const WEB = path.join(SITE, 'glimmora-web');

// Runs `binary` in a fresh folder holding `files` ({name: text}); returns what it did and left.
function play(binary, args, { files = {}, stdin = '' } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmora-harness-'));
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), text);
  }
  const p = spawnSync(binary, args, { cwd: dir, input: stdin, timeout: 300000, maxBuffer: 64 << 20,
                                      env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
  const left = {};
  (function walk(rel) {
    for (const name of fs.readdirSync(path.join(dir, rel)).sort()) {
      const r = rel ? rel + '/' + name : name;
      if (fs.statSync(path.join(dir, r)).isDirectory()) walk(r);
      else if (!(r in files)) left[r] = fs.readFileSync(path.join(dir, r));
    }
  })('');
  fs.rmSync(dir, { recursive: true, force: true });
  return { status: p.status, stdout: p.stdout.toString(), stderr: p.stderr.toString(), left };
}

function native() {
  const bin = nativeBinary();
  if (!bin) throw new Error('no native build to compare with: set GLIMMORA_NATIVE to a glimmora binary');
  return bin;
}

function assertSameRun(web, nat, what) {
  assert.equal(web.status, nat.status, what + ': exit status (stderr ' + JSON.stringify(web.stderr) + ')');
  assert.equal(web.stderr, nat.stderr, what + ': standard error');
  assert.equal(web.stdout, nat.stdout, what + ': standard output');
  assert.deepEqual(Object.keys(web.left), Object.keys(nat.left), what + ': files written');
  const differing = Object.keys(nat.left).filter((f) => !web.left[f].equals(nat.left[f]));
  assert.deepEqual(differing, [], what + ': files that differ');
}

// Before the first frame the store is prepared; then touches of every kind, both callback
// paths, the lifecycle, dumps, shots into a subfolder, and the store read back.
const SCRIPT = [
  'set Item_selected int 2', 'wait 1', 'shot shots/main.png', 'dump', 'get Item_selected',
  'tap 384 300', 'wait 2.5', 'drag 200 400 500 600 8', 'down 300 300', 'move 320 320', 'up 320 320',
  'callback AppRated', 'callback-thread callCppMethod', 'frames 2', 'key back', 'wait 0.5',
  'background', 'foreground', 'frames 3', 'shot shots/later.png', 'dump Next_Menu', 'get temp',
  'echo done',
].join('\n') + '\n';

test('a script through glimmora-web leaves the native trace, screenshots and store file, byte for byte', () => {
  const args = ['--script', 'script.txt', '--trace', 'trace.jsonl', '--store', 'store.txt', '--seed', '7'];
  const files = { 'script.txt': SCRIPT, 'shots/.keep': '' };
  const web = play(WEB, args, { files });
  const nat = play(native(), args, { files });
  assertSameRun(web, nat, 'script');
  assert.equal(nat.status, 0);
  assert.ok(['trace.jsonl', 'shots/main.png', 'shots/later.png', 'store.txt'].every((f) => f in nat.left));
  assert.match(web.left['trace.jsonl'].toString(), /"ev":"echo","text":"done"/);
});

test('standard input played as a pipe gives the native trace on standard output', () => {
  const args = ['--script', '-', '--trace', '-', '--screen', '1080x1920', '--language', 'de'];
  const stdin = 'wait 1\ndump\nget x\nset x bool true\nget x\ntap 384 300\nwait 1\necho end\nquit\nwait 9\n';
  const web = play(WEB, args, { stdin });
  assertSameRun(web, play(native(), args, { stdin }), 'pipe');
  assert.match(web.stdout, /"language":"de"/);
  assert.doesNotMatch(web.stdout, /"t":1[0-9]\./, 'nothing ran after quit');
});

// Each case: [what, arguments, files, standard input]. The exit status and the error line are the
// native binary's, and nothing is left behind that the native run does not leave.
const ERRORS = [
  ['an unknown option', ['--headless', '--no-such-option'], {}],
  ['a bad number in an option', ['--headless', '--seed', 'soon'], {}],
  ['a missing script', ['--script', 'none.txt'], {}],
  ['a bad script line, named by its number', ['--script', 's.txt', '--trace', 't.txt'],
   { 's.txt': 'wait 0.1\n\n# a comment\nwait soon\n' }],
  ['a shot outside the given folders', ['--script', 's.txt'], { 's.txt': 'wait 0.1\nshot /tmp/x.png\n' }],
  ['a store folder that does not exist', ['--script', 's.txt', '--store', 'no/store.txt'], { 's.txt': 'wait 0.1\n' }],
  ['an asset folder that does not exist', ['--script', 's.txt', '--assets', 'nothing'], { 's.txt': 'wait 0.1\n' }],
  ['a trace that cannot be written', ['--script', 's.txt', '--trace', 'no/t.txt'], { 's.txt': 'wait 0.1\n' }],
  ['a callback before the application exists', ['--script', 's.txt'], { 's.txt': 'callback AppRated\n' }],
  ['a bad line through the pipe, after the lines before it', ['--script', '-', '--trace', '-'], {},
   'wait 0.2\necho before\nfly away\necho after\n'],
  ['the usage text', ['--help'], {}],
];

test('errors exit with the native status and the native line', () => {
  for (const [what, args, files, stdin] of ERRORS) {
    const web = play(WEB, args, { files, stdin });
    assertSameRun(web, play(native(), args, { files, stdin }), what);
    assert.ok(what === 'the usage text' ? web.status === 0 : web.status === 2, what + ': status ' + web.status);
  }
});

test('--jvm puts the stand-in activity on the page: the bridge calls are delivered and recorded as natively', () => {
  // Play, and the play area's banner: calls that the activity records and does not answer, so
  // that no wall-clock pause enters the trace.
  const script = 'wait 1.5\ntap 384 300\nwait 4\necho done\n';
  for (const jvm of ['--jvm', '--no-jvm']) {
    const args = ['--script', 's.txt', '--trace', '-', jvm];
    const files = { 's.txt': script };
    const web = play(WEB, args, { files });
    assertSameRun(web, play(native(), args, { files }), jvm);
    const bridge = web.stdout.split('\n').filter((l) => l.includes('"ev":"bridge"'));
    assert.ok(bridge.length > 0, jvm + ': no bridge call in the trace');
    assert.ok(bridge.every((l) => l.includes('"delivered":' + (jvm === '--jvm'))), jvm + ': delivered');
  }
});

// A PNG of 8-bit RGBA without interlacing (as the game writes them) as {w, h, pixels}.
function decodePng(buf) {
  let at = 8, w = 0, h = 0;
  const data = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at), type = buf.toString('latin1', at + 4, at + 8);
    if (type === 'IHDR') {
      w = buf.readUInt32BE(at + 8);
      h = buf.readUInt32BE(at + 12);
      assert.deepEqual([buf[at + 16], buf[at + 17], buf[at + 20]], [8, 6, 0], 'RGBA, 8 bits, not interlaced');
    } else if (type === 'IDAT') {
      data.push(buf.subarray(at + 8, at + 8 + len));
    }
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const px = Buffer.alloc(w * h * 4), stride = w * 4;
  for (let y = 0; y < h; ++y) {
    const f = raw[y * (stride + 1)], row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= 4 ? px[y * stride + x - 4] : 0, b = y ? px[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y ? px[(y - 1) * stride + x - 4] : 0;
      const paeth = () => {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      };
      const pred = [0, a, b, (a + b) >> 1, paeth()][f];
      px[y * stride + x] = (row[x] + pred) & 255;
    }
  }
  return { w, h, px };
}

test('--renderer gles draws on the page\'s WebGL, within the GPU tolerance of the CPU picture', () => {
  const files = { 's.txt': 'wait 1\ntap 384 300\nwait 1\nshot gles.png\necho done\n' };
  const gles = play(WEB, ['--script', 's.txt', '--trace', '-', '--renderer', 'gles'], { files });
  const cpu = play(WEB, ['--script', 's.txt', '--trace', '-'], { files });
  assert.equal(gles.status, 0, gles.stderr);
  assert.doesNotMatch(gles.stderr, /cannot start/, 'the GLES renderer fell back to the CPU');
  assert.equal(gles.stdout, cpu.stdout, 'the renderer changes no trace event');
  const [g, c] = [decodePng(gles.left['gles.png']), decodePng(cpu.left['gles.png'])];
  assert.deepEqual([g.w, g.h], [c.w, c.h]);
  let over = 0;
  for (let i = 0; i < g.px.length; i += 4) {
    let worst = 0;
    for (let k = 0; k < 4; ++k) worst = Math.max(worst, Math.abs(g.px[i + k] - c.px[i + k]));
    if (worst > GPU_CHANNEL) ++over;
  }
  assert.ok(over <= GPU_OUTLIER_SHARE * g.w * g.h, over + ' pixels beyond the tolerance');
});

// A second copy of the game on a store another copy holds leaves it alone, as natively: the lock
// is the host's, not the page's.
test('a second run on a store that a first run holds leaves it alone, as natively', async () => {
  for (const binary of [WEB, native()]) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmora-harness-'));
    const store = path.join(dir, 'store.txt');
    const first = spawn(binary, ['--script', '-', '--trace', '-', '--store', store],
                        { stdio: ['pipe', 'pipe', 'ignore'], env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
    let out = '';
    await new Promise((resolve, reject) => {
      first.stdout.on('data', (d) => { out += d; if (out.includes('"text":"ready"')) resolve(); });
      first.on('exit', () => reject(new Error(binary + ': the first run ended early')));
      first.stdin.write('set Item_lock[3][8] bool true\nwait 0.2\necho ready\n');
    });
    fs.writeFileSync(path.join(dir, 's.txt'), 'wait 0.2\nget Item_lock[3][8]\nset Item_lock[5][2] bool true\n');
    const second = spawnSync(binary, ['--script', path.join(dir, 's.txt'), '--trace', '-', '--store', store],
                             { env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
    first.stdin.end('quit\n');
    await new Promise((resolve) => first.on('close', resolve));
    const lines = second.stderr.toString().split('\n').filter((l) => l.trim());
    assert.equal(second.status, 0, binary);
    assert.equal(lines.length, 1, binary + ': ' + lines.join(' | '));
    assert.match(lines[0], /in use by another copy of the game/, binary);
    assert.doesNotMatch(second.stdout.toString(), /"ev":"flush"/, binary + ': the second run wrote the store');
    assert.doesNotMatch(fs.readFileSync(store, 'utf8'), /Item_lock\[5\]\[2\]/, binary);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
