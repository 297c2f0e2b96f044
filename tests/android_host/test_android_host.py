"""The Android platform's code on the desktop JVM, driven the way Android drives it: the Java twin
of the GL view owns a GL thread that makes an EGL context on itself, touches and the back key go
through a thread standing in for the UI thread, and pause and resume lose and remake the context.

Run as  python3 test_android_host.py --build BUILD [--sanitize address]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'game'))
from test_gles_renderer import difference, CHANNEL, OUTLIER_SHARE  # noqa: E402  (the GPU tolerance)

BUILD = None
SANITIZE = ''
HERE = os.path.dirname(os.path.abspath(__file__))


def host_env(tmp):
    env = dict(os.environ)
    # The player's own save is never in reach: a home of the test's own.
    env['HOME'] = os.path.join(tmp, 'home')
    env['XDG_DATA_HOME'] = os.path.join(tmp, 'home', 'data')
    os.makedirs(env['XDG_DATA_HOME'], exist_ok=True)
    if SANITIZE == 'address':
        asan = subprocess.run(['gcc', '-print-file-name=libasan.so'], capture_output=True, text=True).stdout.strip()
        env['LD_PRELOAD'] = asan
        # The VM takes SIGSEGV for itself (null checks, safepoints): ASan must leave it alone.
        env['ASAN_OPTIONS'] = 'handle_segv=0:detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0'
        # The VM's thread-local areas hold pages LeakSanitizer cannot read; leaving them out of
        # the roots can only report more, never hide a leak.
        env['LSAN_OPTIONS'] = 'use_tls=0:suppressions=' + os.path.join(HERE, 'lsan_jvm.supp')
        env['UBSAN_OPTIONS'] = 'print_stacktrace=1:halt_on_error=1'
    return env


class AndroidHost(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='glimmora-android-host-')
        self.files = os.path.join(self.tmp, 'files')
        os.makedirs(self.files)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def host(self, *args, files=None, timeout=800):
        argv = ['java', '-cp', os.path.join(BUILD, 'java-host-classes') + ':' + os.path.join(BUILD, 'java-classes'),
                'org.glimmora.app.AndroidHost', '--library', os.path.join(BUILD, 'libglimmora_android_host.so'),
                '--assets', os.path.join(BUILD, 'assets'), '--files', files or self.files] + list(args)
        p = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, env=host_env(self.tmp))
        # Clean under the sanitizers for our code: any report ends the VM with an error.
        for marker in ('ERROR: AddressSanitizer', 'ERROR: LeakSanitizer', 'runtime error:'):
            self.assertNotIn(marker, p.stderr, p.stderr[-4000:])
        self.assertEqual(p.returncode, 0, p.stderr[-3000:])
        return p

    def facts(self, p):
        out = {}
        for line in p.stdout.splitlines():
            if ': ' in line:
                k, v = line.split(': ', 1)
                out[k] = v
        return out

    def test_autoplay_through_the_java_side_matches_the_headless_gles_run(self):
        # A quarter of the pixels for the surface keeps the run short; the milestones are drawn
        # one pixel a point whatever the surface, as every platform's are.
        out = os.path.join(self.tmp, 'host')
        around = os.path.join(self.tmp, 'around-the-pause')
        p = self.host('--autoplay', out, '--pause-mid-stroke', '--pause-shots', around, '--screen', '384x512')
        self.assertIn('the completion view was reached after 29 tasks', p.stderr)
        self.assertIn('background and foreground half-way through a stroke in task', p.stderr)
        # The half-rubbed canvas survives the pause that took the context with it: the window
        # just after the resume is the window just before the pause.
        largest, over, pixels = difference(os.path.join(around, 'before_pause.png'),
                                           os.path.join(around, 'after_resume.png'))
        self.assertEqual(over, 0, 'the resumed window differs: %d pixels beyond %d (largest %d)'
                         % (over, CHANNEL, largest))
        ref = os.path.join(self.tmp, 'headless')
        h = subprocess.run([os.path.join(BUILD, 'glimmora'), '--autoplay', ref, '--renderer', 'gles',
                            '--assets', os.path.join(BUILD, 'assets')],
                           capture_output=True, text=True, timeout=800, env=host_env(self.tmp))
        self.assertEqual(h.returncode, 0, h.stderr[-2000:])
        shots = sorted(n for n in os.listdir(ref) if n.endswith('.png'))
        self.assertEqual(len(shots), 33)  # 32 milestones and the contact sheet
        self.assertEqual(shots, sorted(n for n in os.listdir(out) if n.endswith('.png')))
        for name in shots:
            largest, over, pixels = difference(os.path.join(ref, name), os.path.join(out, name))
            self.assertLessEqual(over, OUTLIER_SHARE * pixels,
                                 '%s: %d pixels beyond %d (largest %d)' % (name, over, CHANNEL, largest))

    def test_the_save_lands_in_the_files_folder_and_a_restarted_host_reads_it(self):
        self.host('--session', 'rate')
        store = os.path.join(self.files, 'store.txt')
        self.assertTrue(os.path.isfile(store), os.listdir(self.files))
        with open(store) as f:
            self.assertIn('Rate_Once', f.read())
        self.assertEqual(os.listdir(os.path.join(self.tmp, 'home', 'data')), [])
        again = self.facts(self.host('--session', 'store'))
        self.assertIn('Rate_Once', again['Rate_Once'])
        # A fresh files folder holds no such answer.
        other = os.path.join(self.tmp, 'other')
        os.makedirs(other)
        self.assertEqual(self.facts(self.host('--session', 'store', files=other))['Rate_Once'], '')

    def test_the_back_key_on_the_main_screen_reaches_the_exit_request(self):
        f = self.facts(self.host('--session', 'back'))
        self.assertNotIn('extiDialog', f['before'])
        self.assertIn('extiDialog', f['after'].split(','))

    def test_touches_from_the_ui_thread_arrive_in_order_and_only_the_first_finger(self):
        p = self.host('--session', 'touches')
        lines = [l.split() for l in p.stdout.splitlines() if l.strip()]
        # Pixels top-down on a 768 x 1024 screen: window points bottom-up, one a pixel.
        self.assertEqual(lines[0], ['began', '10', '524'])
        moves = [l for l in lines if l[0] == 'moved']
        self.assertEqual([float(l[1]) for l in moves], [float(10 + i) for i in range(1, 201)])
        self.assertTrue(all(l[2] == '524' for l in moves))
        self.assertEqual(lines[-1], ['ended', '210', '524'])
        self.assertEqual(len(lines), 202)

    def test_pause_holds_the_sound_and_resume_brings_it_back(self):
        f = self.facts(self.host('--session', 'pause'))
        calls = f['audio'].split(',')
        self.assertIn('pauseAll', calls)
        self.assertIn('resumeAll', calls)
        self.assertLess(calls.index('pauseAll'), calls.index('resumeAll'))


def main():
    global BUILD, SANITIZE
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('--sanitize', default='')
    args, rest = ap.parse_known_args()
    BUILD = os.path.abspath(args.build)
    SANITIZE = args.sanitize
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == '__main__':
    main()
