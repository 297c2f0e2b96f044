#!/usr/bin/env python3
"""Figures of the Android platform's desktop host (a benchmark for the notes, not a test).

In one run, on the same build: a frame of the platform's loop called through JNI by the Java
twin's GL thread against the same frames called from C++ on that thread (the cost of the Java
side), on the main screen and in the play area; the headless driver's frames for the same
count (the engine's steps alone, nothing drawn) for scale; what a pause (canvases read back,
context destroyed) and a resume (new context, objects made again, textures uploaded as the
first frame draws) cost on this machine's GL (llvmpipe here); and the size of the host library.

    python3 bench/bench_android_host.py [--build build/android-host]

(./scripts/android-host.sh builds the host there; `cmake --build build/android-host --target
glimmora` the headless peer.)
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

FRAMES = 300
RUNS = 5


def headless_frames(build, count):
    """Seconds of `count` headless frames on the GLES renderer, less the run's start and end."""
    def run(n):
        with tempfile.NamedTemporaryFile('w', suffix='.txt', delete=False) as f:
            f.write('frames 120\nframes %d\nquit\n' % n)
            script = f.name
        t0 = time.monotonic()
        subprocess.run([os.path.join(build, 'glimmora'), '--script', script, '--renderer', 'gles',
                        '--assets', os.path.join(build, 'assets')], check=True, capture_output=True)
        os.unlink(script)
        return time.monotonic() - t0
    return min(run(count) for _ in range(3)) - min(run(1) for _ in range(3))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default=os.path.join(os.path.dirname(__file__), '..', 'build', 'android-host'))
    build = os.path.abspath(ap.parse_args().build)
    lib = os.path.join(build, 'libglimmora_android_host.so')
    runs = []
    for _ in range(RUNS):
        with tempfile.TemporaryDirectory() as files:
            p = subprocess.run(['java', '-cp', os.path.join(build, 'java-host-classes') + ':' +
                                os.path.join(build, 'java-classes'), 'org.glimmora.app.AndroidHost',
                                '--library', lib, '--assets', os.path.join(build, 'assets'), '--files', files,
                                '--session', 'bench'], check=True, capture_output=True, text=True)
        runs.append(dict(line.split(': ', 1) for line in p.stdout.splitlines() if ': ' in line))
    # The median of the runs, each figure on its own (a loaded machine stalls one now and then).
    figures = {k: statistics.median(float(r[k]) for r in runs) for k in runs[0]}
    print('median of %d runs' % RUNS)
    for where in ('main', 'play'):
        jni = float(figures[where + ' frame ms jni'])
        native = float(figures[where + ' frame ms native'])
        print('%-5s frame through JNI %.3f ms, from C++ %.3f ms: ratio %.3f' % (where, jni, native, jni / native))
        background = float(figures[where + ' background ms'])
        pause = float(figures[where + ' pause ms'])
        resume = float(figures[where + ' resume and first frame ms'])
        print('%-5s background %.1f ms, context let go %.1f ms, resume and first frame %.1f ms '
              '(%.1f, %.1f and %.1f frames)' % (where, background, pause, resume, background / jni,
                                                pause / jni, resume / jni))
    steps = headless_frames(build, FRAMES) / FRAMES * 1000
    print('headless driver, main screen, steps only: %.3f ms a frame' % steps)
    size = os.path.getsize(lib)
    stripped = os.path.join(tempfile.gettempdir(), 'glimmora-host-stripped.so')
    subprocess.run(['strip', '-o', stripped, lib], check=True)
    print('host library %.2f MB (%.2f MB stripped); the desktop binary %.2f MB' % (
        size / 1e6, os.path.getsize(stripped) / 1e6, os.path.getsize(os.path.join(build, 'glimmora')) / 1e6))
    os.unlink(stripped)


if __name__ == '__main__':
    main()
