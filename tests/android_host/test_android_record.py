"""A session of the Android platform recorded on the desktop host (--record FILE): the autoplay
played through the Java twins of the view (touches from the UI thread, frames on the GL thread,
a pause half-way through a stroke, the reward video answered by the activity's callback), then
replayed headless on the GLES renderer: every mark is the host's own picture of that frame,
byte for byte, and the save ends the same.

Run as  python3 test_android_record.py --build BUILD [--sanitize address]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import test_android_host as host


def read(path):
    with open(path, 'rb') as f:
        return f.read()


class AndroidRecord(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='glimmora-android-record-')
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def test_a_recorded_host_session_replays_frame_for_frame(self):
        files, out, rec, shots = (os.path.join(self.tmp, n) for n in ('files', 'out', 'rec', 'shots'))
        for d in (files, rec, shots):
            os.makedirs(d)
        recording = os.path.join(rec, 'session.txt')
        argv = ['java', '-cp', os.path.join(host.BUILD, 'java-host-classes') + ':' +
                os.path.join(host.BUILD, 'java-classes'), 'org.glimmora.app.AndroidHost',
                '--library', os.path.join(host.BUILD, 'libglimmora_android_host.so'),
                '--assets', os.path.join(host.BUILD, 'assets'), '--files', files,
                '--autoplay', out, '--pause-mid-stroke', '--screen', '384x512', '--record', recording]
        p = subprocess.run(argv, capture_output=True, text=True, timeout=800, env=host.host_env(self.tmp))
        for marker in ('ERROR: AddressSanitizer', 'ERROR: LeakSanitizer', 'runtime error:'):
            self.assertNotIn(marker, p.stderr, p.stderr[-4000:])
        self.assertEqual(p.returncode, 0, p.stderr[-3000:])

        with open(recording) as f:
            lines = f.read().splitlines()
        self.assertTrue(lines[0].startswith('# glimmora recording 1, made by glimmora '), lines[0])
        self.assertIn('in the Android platform', lines[0])
        self.assertIn('# options: --screen 384x512 --language en --seed 1 --stand-ins off', lines)
        self.assertTrue(lines[-1].startswith('# end of recording after '), lines[-1])
        # The pause half-way through a stroke: the finger's cancel, then the app leaving.
        at = lines.index('background')
        self.assertTrue(lines[at - 1].startswith('cancel '), lines[at - 3:at + 2])
        self.assertEqual(lines[at + 1], 'foreground')
        self.assertIn('callback callCppMethod', lines)  # the reward video's answer
        marks = sorted(l.split()[1] for l in lines if l.startswith('shot '))
        self.assertEqual(len(marks), 32)  # the 30 milestones and the two around the pause

        r = subprocess.run([os.path.join(host.BUILD, 'glimmora'), '--replay', recording, '--shots', shots,
                            '--renderer', 'gles', '--store', os.path.join(self.tmp, 'replay-store.txt'),
                            '--assets', os.path.join(host.BUILD, 'assets')],
                           capture_output=True, text=True, timeout=800, env=host.host_env(self.tmp))
        self.assertEqual(r.returncode, 0, r.stderr[-3000:])
        self.assertEqual(sorted(os.listdir(shots)), marks)
        differing = [m for m in marks if read(os.path.join(shots, m)) != read(os.path.join(rec, 'session-' + m))]
        self.assertEqual(differing, [])
        self.assertEqual(read(os.path.join(self.tmp, 'replay-store.txt')), read(os.path.join(files, 'store.txt')))


if __name__ == '__main__':
    # The host tests' own options, into their module (its helpers read them there).
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('--sanitize', default='')
    args, rest = ap.parse_known_args()
    host.BUILD = os.path.abspath(args.build)
    host.SANITIZE = args.sanitize
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
