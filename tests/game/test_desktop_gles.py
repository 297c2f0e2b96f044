"""The desktop window under a virtual X server: drawn with OpenGL ES 2 through SDL by default,
with the CPU renderer when asked, the two showing the same main screen."""
import json
import os
import shutil
import subprocess
import time
import unittest

from PIL import Image, ImageChops, ImageGrab, ImageStat

import harness


class VirtualDisplay:
    """Xvfb on a free display number, for the length of a test."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1024x1300x24',
                                      '-nolisten', 'tcp'], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.name = ':' + f.readline().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


@unittest.skipUnless(shutil.which('Xvfb'), 'Xvfb is not installed (scripts/install-deps.sh installs it)')
class DesktopGles(harness.GameTest):
    @harness.native_only('a desktop window')
    def setUp(self):
        super().setUp()
        self.display = VirtualDisplay()
        self.addCleanup(self.display.close)

    def window(self, name, *args):
        """Runs the window for a few seconds; returns (trace events, stderr, capture)."""
        trace = os.path.join(self.tmp, name + '.jsonl')
        argv = [harness.BINARY, '--store', os.path.join(self.tmp, name + '.txt'), '--no-jvm',
                '--stand-ins', 'off', '--trace', trace] + list(args)
        if harness.ASSETS:
            argv += ['--assets', harness.ASSETS]
        env = dict(os.environ, DISPLAY=self.display.name, SDL_AUDIODRIVER='dummy')
        # SDL's X11 window loads the GL driver and unloads it when the window closes, which
        # leaves the driver's own allocations without a name to suppress them by: no leak check
        # in the window's process. The same renderer code runs leak-checked headless.
        env['ASAN_OPTIONS'] = env.get('ASAN_OPTIONS', '') + ':detect_leaks=0'

        proc = subprocess.Popen(argv, env=env, stderr=subprocess.PIPE, text=True)
        try:
            capture = self.settled_capture()
        finally:
            proc.terminate()  # SDL turns it into a quit: the window closes as by its button
            _, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 0, err[-3000:])
        with open(trace) as f:
            events = [json.loads(line) for line in f if line.strip()]
        return events, err, capture

    def settled_capture(self):
        """The screen once the loading cover has given way to a main screen that holds still
        (two captures a second apart alike), within a minute."""
        time.sleep(4)
        last = None
        for _ in range(60):
            shot = ImageGrab.grab(xdisplay=self.display.name).convert('RGB')
            if (last is not None and max(ImageStat.Stat(shot).stddev) > 20
                    and max(ImageStat.Stat(ImageChops.difference(shot, last)).mean) < 0.5):
                return shot
            last = shot
            time.sleep(1)
        return last

    def test_window_draws_with_gles_and_matches_the_cpu(self):
        events, err, gpu = self.window('gles')
        self.assertNotIn('cannot start', err)
        windows = harness.select(events, 'window')
        self.assertEqual(len(windows), 1, err)
        self.assertEqual(windows[0]['renderer'], 'gles')

        events, err, cpu = self.window('cpu', '--renderer', 'cpu')
        self.assertEqual(harness.select(events, 'window')[0]['renderer'], 'cpu')

        # The CPU frame is scaled to the window by SDL, the GPU draws at the window's pixels, and
        # the main screen twinkles: the same picture at an eighth of the size, within a few
        # levels (natively 0.1; a wrong way up, a missing layer or a black window is tens).
        small = (cpu.size[0] // 8, cpu.size[1] // 8)
        mean = ImageStat.Stat(ImageChops.difference(cpu.resize(small, Image.BOX),
                                                    gpu.resize(small, Image.BOX))).mean
        self.assertLess(max(mean), 4.0, mean)
        self.assertGreater(max(ImageStat.Stat(gpu).stddev), 20)  # not a black or blank window


if __name__ == '__main__':
    harness.main()
