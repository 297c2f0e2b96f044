// The page's autoplay (index.html?autoplay) plays the whole treatment in Chromium, says so in
// the title, and its milestone screenshots are byte for byte those of the native autoplay.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { serve, browser, waitForTitle } from './support.mjs';

export function nativeBinary() {
  const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
  const candidates = [process.env.GLIMMORA_NATIVE, path.join(root, 'build/release/glimmora'),
                      path.join(root, 'build/asan/glimmora')].filter(Boolean);
  return candidates.find((c) => fs.existsSync(c));
}

// The native autoplay into a fresh folder, with a store of its own.
export function nativeShots() {
  const bin = nativeBinary();
  assert.ok(bin, 'no native build to compare with: set GLIMMORA_NATIVE to a glimmora binary');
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

test('the page autoplay reaches the celebration with the native screenshots, byte for byte', async () => {
  const native = nativeShots();
  const srv = await serve();
  const b = await browser();
  try {
    await b.page.goto(srv.url + 'index.html?autoplay');
    assert.equal(await waitForTitle(b.page, 'glimmora: ', 180000), 'glimmora: complete');
    const shots = await b.page.evaluate(() => window.glimmora.shots().map((s) => ({ name: s.name, png: Array.from(s.png) })));
    assert.deepEqual(shots.map((s) => s.name), Object.keys(native));
    assert.ok(shots.some((s) => s.name === '99_completion.png'));
    const differing = shots.filter((s) => !Buffer.from(s.png).equals(native[s.name])).map((s) => s.name);
    assert.deepEqual(differing, [], 'screenshots that differ from the native run');
    // The autoplay plays with a store of its own: the player's save is not created.
    const saveRead = await b.page.evaluate(() => { try { Module.FS.stat('/save/store.txt'); return true; } catch (e) { return false; } });
    assert.equal(saveRead, false);
  } finally {
    await b.close();
    await srv.close();
  }
});
