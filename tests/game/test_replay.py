"""--replay: a recording played headless with its recorded options and its marks written as
screenshots; a damaged or truncated recording refused at its first bad line, before anything
runs; --record's own refusals (a file that is not its own to write)."""
import json
import os
import struct

import harness

HEADER = ('# glimmora recording 1, made by glimmora 0.1.0 in the window on 2027-01-01 10:00:00 UTC\n'
          '# options: --screen 1080x1920 --language de --seed 5 --stand-ins on\n'
          '# the store\'s starting content is left out (0 keys; --record-store copies it)\n')
BODY = ('frames 60\n'
        'down 384 300\n'
        'frames 1\n'
        'up 384 300\n'
        'frames 59\n'
        'shot mark-001.png\n'
        'frames 30\n'
        '# end of recording after 150 frames\n')
RECORDING = HEADER + BODY


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    return struct.unpack('>II', head[16:24])


def read(path):
    with open(path, 'rb') as f:
        return f.read()


class Replay(harness.GameTest):
    def replay(self, text, *args, expect_status=0, data=None):
        path = os.path.join(self.tmp, 'session.txt')
        with open(path, 'wb') as f:
            f.write(data if data is not None else text.encode())
        self.shots = os.path.join(self.tmp, 'shots')
        os.makedirs(self.shots, exist_ok=True)
        self.trace = os.path.join(self.tmp, 'trace.jsonl')
        argv = [harness.BINARY, '--replay', path, '--shots', self.shots, '--trace', self.trace]
        if harness.ASSETS:
            argv += ['--assets', harness.ASSETS]
        run = harness.subprocess.run(argv + list(args), capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, expect_status, run.stderr[-3000:])
        return path, run

    def events(self):
        with open(self.trace) as f:
            return [json.loads(line) for line in f if line.strip()]

    def test_marks_and_timed_shots_with_the_recorded_options(self):
        self.replay(RECORDING, '--shot-every', '1')
        self.assertEqual(sorted(os.listdir(self.shots)),
                         ['frame-000060.png', 'frame-000120.png', 'mark-001.png'])
        # The mark and the timed shot of the same frame are the same picture.
        self.assertEqual(read(os.path.join(self.shots, 'mark-001.png')),
                         read(os.path.join(self.shots, 'frame-000120.png')))
        self.assertNotEqual(read(os.path.join(self.shots, 'frame-000060.png')),
                            read(os.path.join(self.shots, 'frame-000120.png')))
        # The recorded screen and language, the stand-ins on (their banner traced).
        self.assertEqual(png_size(os.path.join(self.shots, 'mark-001.png')), (768, 1366))
        launch = harness.select(self.events(), 'launch')[0]
        self.assertEqual((launch['screen'], launch['language']), ([1080, 1920], 'de'))
        self.assertTrue(harness.select(self.events(), 'standin'))

    def test_a_recording_is_a_plain_script(self):
        path, _ = self.replay(RECORDING)
        replayed = self.events()
        argv = harness.command(path, trace=self.trace, args=('--screen', '1080x1920', '--language', 'de',
                                                              '--seed', '5', '--stand-ins', 'on'))
        run = harness.subprocess.run(argv, capture_output=True, text=True, timeout=300, cwd=self.tmp)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.events(), replayed)
        self.assertEqual(read(os.path.join(self.tmp, 'mark-001.png')),
                         read(os.path.join(self.shots, 'mark-001.png')))

    def test_the_command_line_overrides_the_recording(self):
        self.replay(RECORDING, '--language', 'fr', '--stand-ins', 'off')
        self.assertEqual(harness.select(self.events(), 'launch')[0]['language'], 'fr')
        self.assertEqual(harness.select(self.events(), 'standin'), [])

    def test_without_shots_the_marks_are_passed_over(self):
        path = os.path.join(self.tmp, 'plain.txt')
        with open(path, 'w') as f:
            f.write(RECORDING)
        argv = [harness.BINARY, '--replay', path, '--trace', '-']
        if harness.ASSETS:
            argv += ['--assets', harness.ASSETS]
        run = harness.subprocess.run(argv, capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sorted(os.listdir(self.tmp)), ['plain.txt'])

    def test_damaged_recordings_are_refused_at_their_first_bad_line(self):
        last = len(RECORDING.splitlines())
        cases = [
            # name, recording bytes, line, what the error says
            ('cut in the middle of a line', RECORDING[:-9], last, 'cut short'),
            ('cut at a line end', RECORDING[:RECORDING.rindex('# end')], last - 1,
             'without its closing line'),
            ('a line lost', RECORDING.replace('frames 59\n', ''), last - 1,
             'run 91 frames but the recording says 150'),
            ('a number garbled', RECORDING.replace('up 384 300', 'up 384 3O0'), 7, "bad number '3O0'"),
            ('garbage first', 'PK\x03\x04 not text\n' + BODY, 1, 'not a glimmora recording'),
            ('empty', '', 1, 'empty'),
            ('a control byte', RECORDING.replace('frames 1\n', 'frames\x001\n'), 6, 'control character'),
            ('options that choose a file', RECORDING.replace('--seed 5', '--store /tmp/x --seed 5'), 2,
             "'--store' cannot come from a recording"),
            ('a mark outside the folder', RECORDING.replace('shot mark-001.png', 'shot ../mark.png'), 9,
             'plain file names'),
            ('a command after the end', RECORDING + 'tap 1 1\n', last + 1, 'after the closing line'),
            ('a callback before the application', RECORDING.replace('frames 60\n', 'callback AppRated\nframes 60\n', 1),
             4, 'does not exist yet'),
            ('an unknown callback', RECORDING.replace('frames 30\n', 'callback Nope\nframes 30\n'), 10,
             "unknown callback 'Nope'"),
        ]
        for name, text, line, says in cases:
            with self.subTest(name):
                path, run = self.replay(None, expect_status=2, data=text.encode('latin-1'))
                errors = run.stderr.splitlines()
                self.assertEqual(len(errors), 1, run.stderr)
                self.assertTrue(errors[0].startswith('%s:%d: ' % (path, line)), errors[0])
                self.assertIn(says, errors[0])
                # Refused before anything ran: no trace, no shot.
                self.assertFalse(os.path.exists(self.trace), name)
                self.assertEqual(os.listdir(self.shots), [], name)

    @harness.native_only('the options of a window session (--record, --start-script)')
    def test_record_refuses_a_file_that_is_not_its_own(self):
        victim = os.path.join(self.tmp, 'victim.txt')
        with open(victim, 'w') as f:
            f.write('keep me\n')
        link = os.path.join(self.tmp, 'link.txt')
        os.symlink(victim, link)
        store = os.path.join(self.tmp, 'store.txt')
        starts = {}
        for name, text in (('shot', 'wait 1\nshot x.png\n'), ('early', 'set a int 1\ntest task 3\nwait 1\n')):
            starts[name] = os.path.join(self.tmp, name + '.txt')
            with open(starts[name], 'w') as f:
                f.write(text)
        # A display named but no video driver: the window cannot open; the checks come first.
        env = dict(os.environ, DISPLAY=':65000', SDL_VIDEODRIVER='glimmora-no-such-driver', SDL_AUDIODRIVER='dummy')
        cases = [
            (['--record', store, '--store', store], "store's file"),
            (['--record', os.path.join(self.tmp, 'no', 'such.txt'), '--store', store], 'does not exist'),
            (['--record', os.path.join(self.tmp, 'r.txt'), '--script', link], 'records a window session'),
            (['--record-store', '--store', store], 'belongs to --record'),
            (['--replay', link, '--record', os.path.join(self.tmp, 'r.txt')], 'records a window session'),
            (['--start-script', starts['shot'], '--store', store], "shot.txt:2: shot: not in a window's start script"),
            (['--start-script', starts['early'], '--store', store], 'early.txt:2: the application does not exist yet'),
        ]
        for args, says in cases:
            with self.subTest(' '.join(args)):
                run = harness.subprocess.run([harness.BINARY] + args, capture_output=True, text=True,
                                             timeout=60, env=env)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                self.assertIn(says, run.stderr)
        self.assertFalse(os.path.exists(store))
        # A symbolic link at the recording's name is replaced, not followed (the window cannot
        # open here, after the recording's file was made).
        run = harness.subprocess.run([harness.BINARY, '--record', link, '--store', store], capture_output=True,
                                     text=True, timeout=60, env=env)
        self.assertNotEqual(run.returncode, 0, run.stderr)
        self.assertFalse(os.path.islink(link))
        self.assertEqual(read(victim), b'keep me\n')


if __name__ == '__main__':
    harness.main()
