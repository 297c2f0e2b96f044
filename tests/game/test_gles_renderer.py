"""The GLES renderer end to end: the autoplay on the GPU within the GPU tolerance of the CPU
reference (also with the context lost and made again half-way through a paint stroke), a
renderer that cannot start falling back to the CPU in one line, bad renderer names, and the
play area left mid-stroke (no GL error, the CPU's picture)."""
import os
import subprocess
from unittest import mock

from PIL import Image, ImageChops

import harness
import play_area_common as pa

# The same tolerance as the engine's comparison tests (tests/engine/gles_test_support.h): every
# channel within 8 levels, except at most 1 pixel in 2000 (edge ties between rasterisers).
CHANNEL = 8
OUTLIER_SHARE = 0.0005


def difference(a_path, b_path):
    """(largest channel difference, pixels beyond CHANNEL, pixels) of two PNG files."""
    a = Image.open(a_path).convert('RGBA')
    b = Image.open(b_path).convert('RGBA')
    if a.size != b.size:
        return 256, a.size[0] * a.size[1], a.size[0] * a.size[1]
    bands = ImageChops.difference(a, b).split()
    worst = bands[0]
    for band in bands[1:]:
        worst = ImageChops.lighter(worst, band)
    hist = worst.histogram()
    largest = max(v for v in range(256) if hist[v])
    return largest, sum(hist[CHANNEL + 1:]), a.size[0] * a.size[1]


class GlesRenderer(harness.GameTest):
    def autoplay(self, name, *extra):
        out = os.path.join(self.tmp, name)
        argv = [harness.BINARY, '--autoplay', out, '--store', os.path.join(self.tmp, name + '.txt')]
        if harness.ASSETS:
            argv += ['--assets', harness.ASSETS]
        p = subprocess.run(argv + list(extra), capture_output=True, text=True, timeout=850)
        self.assertEqual(p.returncode, 0, p.stderr[-2000:])
        self.assertNotIn('cannot start', p.stderr)
        return out, p.stderr

    def assert_within_tolerance(self, cpu, gpu):
        shots = sorted(n for n in os.listdir(cpu) if n != 'contact_sheet.png')
        self.assertEqual(len(shots), 32)
        self.assertEqual(shots, sorted(n for n in os.listdir(gpu) if n != 'contact_sheet.png'))
        for name in shots:
            largest, over, pixels = difference(os.path.join(cpu, name), os.path.join(gpu, name))
            self.assertLessEqual(over, OUTLIER_SHARE * pixels,
                                 '%s: %d pixels beyond %d (largest %d)' % (name, over, CHANNEL, largest))

    def test_autoplay_on_the_gpu_matches_the_cpu(self):
        cpu, _ = self.autoplay('cpu', '--renderer', 'cpu')
        gpu, _ = self.autoplay('gpu', '--renderer', 'gles')
        self.assert_within_tolerance(cpu, gpu)
        # Not the CPU picture under another name: llvmpipe rounds differently somewhere.
        self.assertTrue(any(difference(os.path.join(cpu, n), os.path.join(gpu, n))[0] > 0
                            for n in os.listdir(cpu)))

        # The context lost in the background half-way through a paint stroke and made again in
        # the foreground: every texture and the half-rubbed canvas come back.
        lost, err = self.autoplay('lost', '--renderer', 'gles', '--lose-context')
        self.assertIn('background and foreground half-way through a stroke in task', err)
        self.assert_within_tolerance(cpu, lost)

    @harness.native_only('it breaks the EGL library the native binary loads; the page has WebGL')
    def test_a_renderer_that_cannot_start_falls_back_to_the_cpu(self):
        shot = os.path.join(self.tmp, 'frame.png')
        env = dict(os.environ, __EGL_VENDOR_LIBRARY_FILENAMES='/nonexistent/vendor.json')
        script = os.path.join(self.tmp, 'script.txt')
        with open(script, 'w') as f:
            f.write('wait 1\nshot %s\n' % shot)
        argv = harness.command(script, trace=os.path.join(self.tmp, 'trace.jsonl'), store=self.store,
                               args=['--renderer', 'gles'])
        p = subprocess.run(argv, capture_output=True, text=True, timeout=120, env=env)
        self.assertEqual(p.returncode, 0, p.stderr)
        lines = [l for l in p.stderr.splitlines() if 'GLES' in l]
        self.assertEqual(len(lines), 1, p.stderr)
        self.assertIn('drawing with the CPU renderer', lines[0])
        # The CPU drew the frame: the same bytes as a run that asked for it.
        cpu_shot = os.path.join(self.tmp, 'cpu.png')
        with open(script, 'w') as f:
            f.write('wait 1\nshot %s\n' % cpu_shot)
        subprocess.run(harness.command(script, trace=os.path.join(self.tmp, 'trace2.jsonl'),
                                       store=self.store + '2', args=['--renderer', 'cpu']),
                       check=True, capture_output=True, timeout=120)
        with open(shot, 'rb') as a, open(cpu_shot, 'rb') as b:
            self.assertEqual(a.read(), b.read())

    def test_bad_renderer_options_are_one_line_errors(self):
        script = os.path.join(self.tmp, 'script.txt')
        with open(script, 'w') as f:
            f.write('wait 0.1\n')
        for args, fragment in ((['--renderer', 'vulkan'], "--renderer: expected 'cpu' or 'gles'"),
                               (['--renderer'], '--renderer needs a value'),
                               (['--lose-context=yes'], '--lose-context takes no value')):
            p = subprocess.run(harness.command(script, store=self.store, args=args),
                               capture_output=True, text=True, timeout=60)
            self.assertEqual(p.returncode, 2, args)
            self.assertEqual(len(p.stderr.strip().splitlines()), 1, p.stderr)
            self.assertIn(fragment, p.stderr)

    def test_leaving_the_play_area_with_stamps_waiting(self):
        # The cream rubbed over the face, then Settings and Home: the paint canvas goes with the
        # play area while its last stamps still wait in the batch. The shot on the main screen
        # must work and show what the CPU shows.
        probe = pa.in_play_area(self, 'wait 3.2\ntest task 2\nwait 2.2\ndump Cream_Tube\n')
        tube = harness.centre(probe.nodes('Cream_Tube')[0])
        shots = {}
        for renderer in ('cpu', 'gles'):
            shots[renderer] = os.path.join(self.tmp, 'home-%s.png' % renderer)
            # Mesa reports every GL error it raises on standard error.
            with mock.patch.dict(os.environ, {'MESA_DEBUG': '1'}):
                run = self.run_script(
                    pa.enter_prefix(self) + 'wait 3.2\ntest task 2\nwait 2.2\n' +
                    harness.drag_line(tube[0], tube[1], 384, 560, 20) + harness.drag_line(384, 560, 300, 640, 10) +
                    'tap 90 960\nwait 1.5\ntap 90 840\nwait 12\ndump Play_Item\nshot %s\n' % shots[renderer],
                    store=self.store + renderer, args=['--renderer', renderer])
            self.assertEqual(len(run.nodes('Play_Item')), 1, 'back on the main screen')
            self.assertNotIn('Mesa: User error', run.stderr)
        largest, over, pixels = difference(shots['cpu'], shots['gles'])
        self.assertLessEqual(over, OUTLIER_SHARE * pixels, '%d pixels beyond %d (largest %d)' % (over, CHANNEL, largest))

    def test_gpu_shots_are_deterministic(self):
        shots = []
        for k in range(2):
            shot = os.path.join(self.tmp, 'shot%d.png' % k)
            self.run_script('wait 2\ntap 384 300\nwait 1.5\nshot %s\n' % shot, store=self.store + str(k),
                            args=['--renderer', 'gles'])
            with open(shot, 'rb') as f:
                shots.append(f.read())
        self.assertEqual(shots[0], shots[1])


if __name__ == '__main__':
    harness.main()
