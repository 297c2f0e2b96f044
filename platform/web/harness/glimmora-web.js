#!/usr/bin/env node
// glimmora-web: the headless binary's command line, played inside headless Chromium.
//
//   glimmora-web --script FILE|- [--trace FILE|-] [--store FILE] [--screen WxH] [--language xx]
//                [--seed N] [--renderer cpu|gles] [--assets DIR] [--autoplay DIR]
//                [--stand-ins on|off] [--jvm|--no-jvm] ...
//
// Starts Debian's Chromium (never a downloaded one) on a page of its own (harness/harness.html)
// that runs the game's wasm build of the headless driver, and serves that page's file
// operations on this machine: the script, the trace, the screenshots and the store file are
// read and written where the native binary would put them, standard input (a live pipe too) and
// output are this process's own, and the exit status is the game's. Every request carries a
// token that only this run's page knows; the server listens on 127.0.0.1 only.
'use strict';

const fs = require('fs');
const path = require('path');
const http = require('http');
const os = require('os');
const crypto = require('crypto');
const {spawn, spawnSync} = require('child_process');

const HERE = __dirname;
const PAGE_DIR = path.join(HERE, 'harness');
const CHROMIUM = process.env.GLIMMORA_CHROMIUM || '/usr/bin/chromium';
const FLOCK = '/usr/bin/flock';  // util-linux
// How long the browser may take to open the page and ask for the run.
const START_TIMEOUT_MS = 60000;

function fail(text, status) {
  writeAll(2, Buffer.from('glimmora-web: ' + text + '\n'));
  process.exit(status === undefined ? 1 : status);
}

// Synchronous writes to our own descriptors: the game's output is passed on in order, and a
// full pipe waits (a non-blocking descriptor says EAGAIN, which is waited out here).
const pause = new Int32Array(new SharedArrayBuffer(4));
function writeAll(fd, buf, position) {
  let done = 0;
  while (done < buf.length) {
    try {
      done += fs.writeSync(fd, buf, done, buf.length - done, position == null ? null : position + done);
    } catch (e) {
      if (e.code !== 'EAGAIN') throw e;
      Atomics.wait(pause, 0, 0, 2);
    }
  }
  return done;
}

// ---- The run: the game's arguments, and the asset pack sent to the page whole ----

const args = process.argv.slice(2);

// The value of the last `--name V` or `--name=V` (the parser takes the last too).
function optionValue(name) {
  let value = null;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === name && i + 1 < args.length) value = args[++i];
    else if (args[i].startsWith(name + '=')) value = args[i].slice(name.length + 1);
  }
  return value;
}

function builtAssets() {
  try {
    const config = JSON.parse(fs.readFileSync(path.join(HERE, 'glimmora-web.json'), 'utf8'));
    return config.assets ? path.resolve(HERE, config.assets) : '';
  } catch (e) {
    return '';
  }
}

function isFolder(p) {
  try {
    return fs.statSync(p).isDirectory();
  } catch (e) {
    return false;
  }
}

// The pack's folders and files (links followed, each real folder once) and their bytes.
function readPack(root) {
  const dirs = [], files = [], chunks = [];
  let offset = 0;
  const seen = new Set();
  (function walk(dir, rel) {
    const real = fs.realpathSync(dir);
    if (seen.has(real)) return;
    seen.add(real);
    for (const name of fs.readdirSync(dir).sort()) {
      const full = path.join(dir, name), r = rel ? rel + '/' + name : name;
      let st;
      try {
        st = fs.statSync(full);
      } catch (e) {
        continue;  // a dangling link reads as missing, as it would natively
      }
      if (st.isDirectory()) {
        dirs.push(r);
        walk(full, r);
      } else if (st.isFile()) {
        const bytes = fs.readFileSync(full);
        files.push({name: r, offset, size: bytes.length});
        chunks.push(bytes);
        offset += bytes.length;
      }
    }
  })(root, '');
  return {dirs, files, bytes: Buffer.concat(chunks)};
}

function inside(p, root) {
  return p === root || p.startsWith(root + '/');
}

// The asset pack the page gets whole: none when the folder is missing, or when the run writes
// into it.
function assetPacks(defaultAssets) {
  const given = optionValue('--assets');
  const folder = given !== null ? path.resolve(given) : defaultAssets && path.resolve(defaultAssets);
  if (!folder || !isFolder(folder)) return [];
  const roots = [...new Set([folder, fs.realpathSync(folder)])];
  // A file the run writes inside the pack must reach the disk: the pack then stays on the host.
  for (const name of ['--script', '--trace', '--store', '--autoplay', '--shots']) {
    const v = optionValue(name);
    if (v && v !== '-' && roots.some((r) => inside(path.resolve(v), r))) return [];
  }
  const pack = readPack(folder);
  return [{roots, dirs: pack.dirs, files: pack.files, offset: 0, length: pack.bytes.length, bytes: pack.bytes}];
}

// ---- The page's file operations, made here ----

const FLAG_NAMES = ['O_RDONLY', 'O_WRONLY', 'O_RDWR', 'O_CREAT', 'O_EXCL', 'O_TRUNC', 'O_APPEND',
                    'O_NOFOLLOW', 'O_DIRECTORY', 'O_NOCTTY', 'O_DSYNC'];
// Files opened only for reading travel whole with the answer, up to this size.
const WHOLE_FILE_LIMIT = 64 << 20;

function statRecord(s) {
  return {dev: s.dev, ino: s.ino, mode: s.mode, nlink: s.nlink, uid: s.uid, gid: s.gid, rdev: s.rdev,
          size: s.size, blksize: s.blksize, blocks: s.blocks,
          atimeMs: s.atimeMs, mtimeMs: s.mtimeMs, ctimeMs: s.ctimeMs};
}

// Standard input, read only once the game asks for it (a script file leaves it alone).
const stdin = {started: false, chunks: [], ended: false, waiting: []};
function startStdin() {
  if (stdin.started) return;
  stdin.started = true;
  process.stdin.on('data', (d) => { stdin.chunks.push(d); serveStdin(); });
  process.stdin.on('end', () => { stdin.ended = true; serveStdin(); });
  process.stdin.on('error', () => { stdin.ended = true; serveStdin(); });
}
function serveStdin() {
  while (stdin.waiting.length && (stdin.chunks.length || stdin.ended)) {
    const {length, answer} = stdin.waiting.shift();
    if (!stdin.chunks.length) {
      answer({r: 0}, null);
      continue;
    }
    let first = stdin.chunks[0];
    if (first.length > length) {
      stdin.chunks[0] = first.subarray(length);
      first = first.subarray(0, length);
    } else {
      stdin.chunks.shift();
    }
    answer({r: first.length}, first);
  }
}

const openFds = new Set();

// Each operation returns [result, bytes] or throws the host's error.
const OPS = {
  stat: (p) => [statRecord(fs.statSync(p))],
  lstat: (p) => [statRecord(fs.lstatSync(p))],
  fstat: (fd) => [statRecord(fs.fstatSync(fd))],
  mkdir: (p, mode) => [fs.mkdirSync(p, mode) || 0],
  mknod: (p, mode) => { fs.closeSync(fs.openSync(p, 'wx', mode)); return [0]; },
  symlink: (target, p) => [fs.symlinkSync(target, p) || 0],
  rename: (a, b) => [fs.renameSync(a, b) || 0],
  rmdir: (p) => [fs.rmdirSync(p) || 0],
  unlink: (p) => [fs.unlinkSync(p) || 0],
  readdir: (p) => [fs.readdirSync(p)],
  readlink: (p) => [fs.readlinkSync(p)],
  chmod: (p, mode) => [fs.chmodSync(p, mode) || 0],
  truncate: (p, len) => [fs.truncateSync(p, len) || 0],
  ftruncate: (fd, len) => [fs.ftruncateSync(fd, len) || 0],
  utime: (p, a, m) => [fs.utimesSync(p, a / 1000, m / 1000) || 0],
  fsync: (fd) => [fs.fsyncSync(fd) || 0],
  // Node has no flock(): util-linux's flock(1) takes the lock on this process's own descriptor,
  // handed to it as its descriptor 3 (a lock belongs to the open file, so it stays held here
  // until the descriptor closes, or this process ends).
  flock: (fd, names) => {
    if (!openFds.has(fd)) throw Object.assign(new Error('flock'), {code: 'EBADF'});
    const args = names.includes('unlock') ? ['-u'] : [names.includes('shared') ? '-s' : '-x'];
    if (names.includes('nonblock')) args.push('-n');
    const p = spawnSync(FLOCK, [...args, '-E', '11', '3'], {stdio: ['ignore', 'ignore', 'ignore', fd]});
    if (p.status === 0) return [0];
    throw Object.assign(new Error('flock'), {code: p.status === 11 ? 'EWOULDBLOCK' : 'ENOLCK'});
  },
  open: (p, names, mode) => {
    let flags = 0;
    for (const n of names) {
      if (!FLAG_NAMES.includes(n)) throw Object.assign(new Error(n), {code: 'EINVAL'});
      flags |= fs.constants[n] || 0;
    }
    const fd = fs.openSync(p, flags, mode);
    let st;
    try {
      st = fs.fstatSync(fd);
    } catch (e) {
      fs.closeSync(fd);
      throw e;
    }
    if (names.length === 1 && names[0] === 'O_RDONLY' && st.isFile() && st.size <= WHOLE_FILE_LIMIT) {
      try {
        return [{stat: statRecord(st), whole: true}, fs.readFileSync(fd)];
      } finally {
        fs.closeSync(fd);
      }
    }
    openFds.add(fd);
    return [{nfd: fd, stat: statRecord(st)}];
  },
  close: (fd) => {
    if (!openFds.delete(fd)) throw Object.assign(new Error('close'), {code: 'EBADF'});
    fs.closeSync(fd);
    return [0];
  },
  read: (fd, length, position) => {
    const buf = Buffer.alloc(Math.min(length, 16 << 20));
    const n = fs.readSync(fd, buf, 0, buf.length, position);
    return [n, buf.subarray(0, n)];
  },
  write: (fd, position, body) => {
    if (fd !== 1 && fd !== 2 && !openFds.has(fd)) throw Object.assign(new Error('write'), {code: 'EBADF'});
    return [writeAll(fd, body, position)];
  },
};

function answerWith(res, head, bytes) {
  const json = Buffer.from(JSON.stringify(head) + '\n');
  res.writeHead(200, {'content-type': 'application/octet-stream', 'cache-control': 'no-store'});
  res.end(bytes && bytes.length ? Buffer.concat([json, bytes]) : json);
}

function fileOp(op, argv, body, res) {
  const answer = (head, bytes) => answerWith(res, head, bytes);
  if (op === 'read' && argv[0] === 0) {
    startStdin();
    stdin.waiting.push({length: argv[1], answer});
    serveStdin();
    return;
  }
  const fn = OPS[op];
  if (!fn) return answer({e: 'ENOSYS'});
  try {
    const [r, bytes] = op === 'write' ? fn(argv[0], argv[1], body) : fn(...argv);
    answer({r}, bytes);
  } catch (e) {
    // A failure of the launcher's own is the game's I/O error, said once here.
    if (!e.code) writeAll(2, Buffer.from('glimmora-web: ' + op + ': ' + e.message + '\n'));
    answer({e: e.code || 'EIO'});
  }
}

// ---- The page's server and the browser ----

const token = crypto.randomBytes(24).toString('hex');
const STATIC = {
  '/harness.html': 'text/html; charset=utf-8',
  '/harness.js': 'text/javascript; charset=utf-8',
  '/glimmora-harness.js': 'text/javascript; charset=utf-8',
  '/glimmora-harness.wasm': 'application/wasm',
};

let packs = [];
let chrome = null;
let profile = null;
let started = false;
let exiting = false;
let chromeLog = '';

// The game's environment: the language settings and the project's own switches, and where the
// asset pack built beside this launcher is.
function gameEnv() {
  const env = {};
  for (const [k, v] of Object.entries(process.env)) {
    if (k === 'LANG' || k.startsWith('LC_') || k.startsWith('GLIMMORA_')) env[k] = v;
  }
  const assets = builtAssets();
  if (assets) env.GLIMMORA_WEB_ASSETS = assets;
  return env;
}

function finish(status) {
  if (exiting) return;
  exiting = true;
  const done = () => {
    if (profile) fs.rmSync(profile, {recursive: true, force: true});
    process.exit(status);
  };
  if (!chrome || chrome.exitCode !== null || chrome.signalCode !== null) return done();
  const killer = setTimeout(() => chrome.kill('SIGKILL'), 3000);
  chrome.once('exit', () => { clearTimeout(killer); done(); });
  chrome.kill('SIGTERM');
}

function readBody(req, then) {
  const chunks = [];
  req.on('data', (d) => chunks.push(d));
  req.on('end', () => then(Buffer.concat(chunks)));
}

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (req.method === 'GET' && STATIC[url.pathname]) {
    // The page itself carries no secret; everything it does needs the token.
    fs.readFile(path.join(PAGE_DIR, url.pathname.slice(1)), (err, data) => {
      if (err) {
        res.writeHead(404);
        return res.end();
      }
      res.writeHead(200, {'content-type': STATIC[url.pathname], 'cache-control': 'no-store'});
      res.end(data);
    });
    return;
  }
  if (req.headers['x-glimmora-token'] !== token) {
    res.writeHead(403);
    return res.end();
  }
  if (url.pathname === '/run') {
    started = true;
    res.writeHead(200, {'content-type': 'application/json'});
    res.end(JSON.stringify({args, cwd: process.cwd(), env: gameEnv(),
                            assets: packs.map((p) => ({roots: p.roots, dirs: p.dirs, files: p.files,
                                                       offset: p.offset, length: p.length}))}));
    return;
  }
  if (url.pathname === '/assets') {
    res.writeHead(200, {'content-type': 'application/octet-stream'});
    res.end(packs.length ? packs[0].bytes : Buffer.alloc(0));
    return;
  }
  const op = /^\/fs\/(\w+)$/.exec(url.pathname);
  if (op && req.method === 'POST') {
    let argv;
    try {
      argv = JSON.parse(decodeURIComponent(req.headers['x-glimmora-args'] || '%5B%5D'));
    } catch (e) {
      res.writeHead(400);
      return res.end();
    }
    readBody(req, (body) => fileOp(op[1], argv, body, res));
    return;
  }
  if (url.pathname === '/problem' && req.method === 'POST') {
    readBody(req, (body) => {
      writeAll(2, Buffer.concat([Buffer.from('glimmora-web: '), body, Buffer.from('\n')]));
      res.end();
    });
    return;
  }
  if (url.pathname === '/exit' && req.method === 'POST') {
    readBody(req, (body) => {
      res.end();
      const status = parseInt(body.toString(), 10);
      finish(Number.isFinite(status) ? status & 255 : 1);
    });
    return;
  }
  res.writeHead(404);
  res.end();
});
// The page keeps one connection; a read of standard input may wait for as long as the program
// that feeds it takes.
server.keepAliveTimeout = 0;
server.requestTimeout = 0;

// The browser's home is its profile folder: what it keeps of its own (crash reports, settings
// caches) goes there and away with it, never into the user's home.
function browserEnv() {
  const env = {...process.env, HOME: profile};
  for (const k of ['XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME', 'XDG_STATE_HOME']) delete env[k];
  return env;
}

function chromiumFlags(url) {
  const flags = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                 '--user-data-dir=' + profile, '--no-first-run', '--no-default-browser-check',
                 '--disable-extensions', '--disable-component-update', '--disable-sync',
                 '--disable-background-networking', '--mute-audio', '--noerrdialogs',
                 '--remote-debugging-pipe',
                 // The page's file requests are synchronous: the network service in the browser
                 // process answers them sooner.
                 '--enable-features=NetworkServiceInProcess2',
                 '--disable-renderer-backgrounding', '--disable-background-timer-throttling'];
  // Chromium refuses to run as root with its sandbox.
  if (typeof process.getuid === 'function' && process.getuid() === 0) flags.push('--no-sandbox');
  return flags.concat([url]);
}

// Browser profiles are made per run and removed at its end; a launcher that was killed leaves
// its own behind, which a later run removes (the name carries the launcher's process id).
const PROFILE_PREFIX = 'glimmora-web-';
function removeLeftProfiles() {
  let names = [];
  try {
    names = fs.readdirSync(os.tmpdir());
  } catch (e) {
    return;
  }
  for (const name of names) {
    const m = new RegExp('^' + PROFILE_PREFIX + '(\\d+)-').exec(name);
    if (!m) continue;
    try {
      process.kill(+m[1], 0);
      continue;  // its launcher still runs
    } catch (e) {
      if (e.code !== 'ESRCH') continue;
    }
    const dir = path.join(os.tmpdir(), name);
    try {
      if (fs.lstatSync(dir).isDirectory() && fs.lstatSync(dir).uid === process.getuid()) {
        fs.rmSync(dir, {recursive: true, force: true});
      }
    } catch (e) {
      // another run removed it first
    }
  }
}

function main() {
  for (const f of Object.keys(STATIC)) {
    if (!fs.existsSync(path.join(PAGE_DIR, f.slice(1)))) {
      fail('the harness page is missing (' + path.join(PAGE_DIR, f.slice(1)) + '): build it with ./scripts/web.sh');
    }
  }
  if (!fs.existsSync(CHROMIUM)) fail('no Chromium at ' + CHROMIUM + ' (install Debian\'s chromium)');
  server.listen(0, '127.0.0.1', () => {
    removeLeftProfiles();
    profile = fs.mkdtempSync(path.join(os.tmpdir(), PROFILE_PREFIX + process.pid + '-'));
    const url = 'http://127.0.0.1:' + server.address().port + '/harness.html#' + token;
    // The DevTools pipe (descriptors 3 and 4) is not spoken on: it is there so that the
    // browser closes when this process ends in any way, a kill included (its end of the pipe
    // then reads end of file).
    // Limits put on this process are the game's (a file size limit stands for a full disk, and
    // the game's writes are made here): the browser's own files are not held to them.
    chrome = spawn('/bin/sh', ['-c', 'ulimit -f unlimited 2>/dev/null; exec "$0" "$@"', CHROMIUM,
                               ...chromiumFlags(url)],
                   {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], env: browserEnv()});
    chrome.stderr.on('data', (d) => { chromeLog = (chromeLog + d.toString()).slice(-4000); });
    chrome.on('error', (e) => fail('Chromium could not be started: ' + e.message));
    // Read while the browser starts.
    try {
      packs = assetPacks(builtAssets());
    } catch (e) {
      packs = [];  // unreadable: the game reads it from the host and says what is wrong
    }
    chrome.on('exit', (code, signal) => {
      if (exiting) return;
      chrome = null;
      fail('Chromium ended before the game did (' + (signal || 'status ' + code) + ')' +
           (chromeLog ? ':\n' + chromeLog.trim() : ''));
    });
    setTimeout(() => {
      if (!started) fail('Chromium did not open the harness page within ' + START_TIMEOUT_MS / 1000 + ' s');
    }, START_TIMEOUT_MS).unref();
  });
  // A write past a file size limit fails with EFBIG, which the game reports, instead of ending
  // this process (node resets the dispositions it was started with).
  process.on('SIGXFSZ', () => {});
  for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(sig, () => finish(128 + os.constants.signals[sig]));
  }
}

main();
