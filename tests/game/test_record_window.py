"""A window session under a virtual X server, driven by real X events (xdotool), recorded with
--record and played again headless with --replay from a fresh store: the replay's screenshot at
the mark is the window's own picture of that frame, byte for byte (CPU renderer), and the stores
end alike. Once with the stand-ins (the reward video watched to its end), once with the Java
side answering from its own thread and the starting store copied in (--record-store)."""
import json
import os
import shutil
import subprocess
import time
import unittest

import harness
from test_desktop_gles import VirtualDisplay

# Into a dress-up strip with a locked item in view, on the window's own clock (the treatment
# before it is minutes long): Play, the play area, the strip armed, dragged to its locked items.
START = ('wait 1\ntap 384 300\nwait 8\ntest task 16\nwait 1.2\ndrag 684 225 84 225 12\nwait 0.5\n'
         'echo started\n')
VIEW_W, VIEW_H = 768, 1024


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def store_content(path):
    """The store file's lines (the order the store writes them in), or [] when absent."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return sorted(line for line in f.read().splitlines() if line.strip())


@unittest.skipUnless(shutil.which('Xvfb') and shutil.which('xdotool'),
                     'Xvfb and xdotool are needed (scripts/install-deps.sh installs them)')
class RecordWindow(harness.GameTest):
    @harness.native_only('a desktop window')
    def setUp(self):
        super().setUp()
        self.display = VirtualDisplay()
        self.addCleanup(self.display.close)
        self.env = dict(os.environ, DISPLAY=self.display.name, SDL_AUDIODRIVER='dummy')
        # As in the window test: the GL driver SDL loads leaves allocations without a name.
        self.env['ASAN_OPTIONS'] = self.env.get('ASAN_OPTIONS', '') + ':detect_leaks=0'

    def xdo(self, *args):
        return subprocess.run(['xdotool'] + [str(a) for a in args], env=self.env, check=True,
                              capture_output=True, text=True, timeout=60).stdout

    def trace_events(self, path):
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [json.loads(line) for line in f if line.endswith('\n') and line.strip()]

    def wait_for(self, path, what, timeout=120):
        """Polls the window's trace (flushed each second) until `what(events)` is true."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            events = self.trace_events(path)
            if what(events):
                return events
            time.sleep(0.2)
        self.fail('the window never got there: %s' % what.__doc__)

    def scout_locked_item(self):
        """A locked item in view after the start script, found headless (the same frames)."""
        run = self.run_script(START + 'dump\n', name='scout.txt', store=os.path.join(self.tmp, 'scout'),
                              args=('--stand-ins', 'on'))
        for n in (7, 8, 9, 10):
            b = harness.find_nodes(run.last_dump(), 'Item_Button[%d]' % n)[0]
            if b['world'][0] >= 0 and b['world'][2] <= VIEW_W:
                x0, y0, x1, y1 = b['world']
                return n, ((x0 + x1) / 2, (y0 + y1) / 2)
        self.fail('no locked item in view after the start script')

    def record(self, args, play, store_lines=()):
        """A window session with the start script and `args`, recorded; `play(move, xdo, trace)`
        drives it with X events and returns. Returns (recording text, folder, store file)."""
        start = os.path.join(self.tmp, 'start.txt')
        with open(start, 'w') as f:
            f.write(START)
        out = os.path.join(self.tmp, 'rec')
        os.mkdir(out)
        recording = os.path.join(out, 'session.txt')
        store = os.path.join(self.tmp, 'window-store.txt')
        if store_lines:  # the store as an earlier session left it
            self.run_script(''.join(line + '\n' for line in store_lines), store=store, name='fill.txt')
        trace = os.path.join(self.tmp, 'window.jsonl')
        argv = [harness.BINARY, '--store', store, '--renderer', 'cpu', '--seed', '7',
                '--screen', '%dx%d' % (VIEW_W, VIEW_H), '--start-script', start,
                '--record', recording, '--trace', trace] + list(args)
        if harness.ASSETS:
            argv += ['--assets', harness.ASSETS]
        proc = subprocess.Popen(argv, env=self.env, stderr=subprocess.PIPE, text=True)
        try:
            wid = self.xdo('search', '--sync', '--onlyvisible', '--pid', proc.pid).split()[0]
            geometry = dict(line.split('=') for line in self.xdo('getwindowgeometry', '--shell', wid).split())
            ww, wh = int(geometry['WIDTH']), int(geometry['HEIGHT'])
            scale = min(ww / VIEW_W, wh / VIEW_H)
            ox, oy = (ww - VIEW_W * scale) / 2, (wh - VIEW_H * scale) / 2

            def move(x, y):  # window points (y up) to the window's pixels
                self.xdo('mousemove', '--window', wid, int(round(ox + x * scale)),
                         int(round(oy + (VIEW_H - y) * scale)))

            def xdo(*a):
                self.xdo(a[0], '--window', wid, *a[1:])

            self.wait_for(trace, lambda ev: any(e['ev'] == 'echo' for e in ev))
            play(move, xdo, trace)
            xdo('key', 'F12')
            time.sleep(0.5)
        finally:
            proc.terminate()  # SDL turns it into a quit: the window closes as by its button
            _, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 0, err[-3000:])
        with open(recording) as f:
            return f.read(), out, store

    def replay_matches(self, text, out, store, args=()):
        """Replays the recording headless from a fresh store: its mark is the window's picture,
        its store the window's."""
        recording = os.path.join(out, 'session.txt')
        shots = os.path.join(self.tmp, 'shots')
        os.mkdir(shots)
        replay_store = os.path.join(self.tmp, 'replay-store.txt')
        argv = [harness.BINARY, '--replay', recording, '--shots', shots, '--store', replay_store,
                '--trace', os.path.join(self.tmp, 'replay.jsonl')] + list(args)
        if harness.ASSETS:
            argv += ['--assets', harness.ASSETS]
        run = subprocess.run(argv, capture_output=True, text=True, timeout=600)
        self.assertEqual(run.returncode, 0, run.stderr[-3000:])
        self.assertEqual(sorted(os.listdir(shots)), ['mark-001.png'])
        self.assertEqual(read(os.path.join(shots, 'mark-001.png')),
                         read(os.path.join(out, 'session-mark-001.png')))
        self.assertEqual(store_content(replay_store), store_content(store))
        if os.environ.get('GLIMMORA_KEEP_RECORDING'):  # for a look at a failure
            shutil.copy(recording, os.environ['GLIMMORA_KEEP_RECORDING'])

    def test_window_session_replays_frame_for_frame(self):
        item, (ix, iy) = self.scout_locked_item()
        key = 'Item_lock[4][%d]' % item

        def play(move, xdo, trace):
            def video_ended(events):
                """the reward video ran to its end"""
                return any(e['ev'] == 'standin' and e.get('name') == 'reward_video'
                           and e.get('state') == 'ended' for e in events)
            # A tap on the locked item: the reward video, watched to its end.
            move(ix, iy)
            xdo('click', 1)
            self.wait_for(trace, video_ended)
            # A drag along the strip, a long press on the face, the back key.
            move(600, 225)
            xdo('mousedown', 1)
            for x in range(560, 200, -60):
                move(x, 230)
                time.sleep(0.05)
            xdo('mouseup', 1)
            move(384, 640)
            xdo('mousedown', 1)
            time.sleep(3.0)  # a loaded machine runs fewer frames in it: checked below
            xdo('mouseup', 1)
            xdo('key', 'Escape')
            time.sleep(1.0)

        text, out, store = self.record(['--no-jvm', '--stand-ins', 'on'], play)
        lines = text.splitlines()
        self.assertTrue(lines[0].startswith('# glimmora recording 1, made by glimmora '), lines[0])
        self.assertIn('# options: --screen 768x1024 --language', text)
        self.assertIn('--seed 7 --stand-ins on', text)
        self.assertIn('left out (0 keys', text)
        words = [l.split()[0] for l in lines if l and not l.startswith('#')]
        for word in ('test', 'down', 'move', 'up', 'key', 'shot', 'frames'):
            self.assertIn(word, words)
        self.assertIn('# the stand-ins answer with callCppMethod (replayed by them)', lines)
        self.assertTrue(lines[-1].startswith('# end of recording after '), lines[-1])
        # The long press: a down, half a second or more of frames, its up at the same point.
        self.assertTrue(any(a.startswith('down ') and b.startswith('frames ') and int(b.split()[1]) >= 30
                            and c == 'up' + a[4:] for a, b, c in zip(lines, lines[1:], lines[2:])), text)
        self.assertTrue(os.path.exists(os.path.join(out, 'session-mark-001.png')))
        # The unlock the video brought, in both stores alike.
        self.assertTrue(any(' %s ' % key in line for line in store_content(store)), store_content(store))
        self.replay_matches(text, out, store)

    def test_the_java_side_answers_and_the_store_is_copied(self):
        item, (ix, iy) = self.scout_locked_item()
        key = 'Item_lock[4][%d]' % item
        # Without the stand-ins the desktop activity answers the video by itself, from a Java
        # thread after a short pause: a callback from outside, recorded at the frame it ran.
        def play(move, xdo, trace):
            move(ix, iy)
            xdo('click', 1)
            self.wait_for(trace, lambda ev: any(e['ev'] == 'callback' for e in ev))
            time.sleep(0.5)

        text, out, store = self.record(['--java', 'on', '--stand-ins', 'off', '--record-store'], play,
                                       store_lines=('set Rate_Once bool true', 'set Item_lock[5][9] bool true'))
        lines = text.splitlines()
        if 'callback callCppMethod' not in lines and 'delivered":true' not in read(
                os.path.join(self.tmp, 'window.jsonl')).decode():
            self.skipTest('no Java VM available')
        self.assertIn('callback callCppMethod', lines)
        self.assertIn('--stand-ins off', text)
        # The starting store, copied before the first frame; the player's unlock is not in it.
        sets = [l for l in lines if l.startswith('set ')]
        self.assertEqual(sets, ['set Item_lock[5][9] bool true', 'set Rate_Once bool true'])
        self.assertLess(lines.index(sets[-1]), min(i for i, l in enumerate(lines) if l.startswith('frames')))
        self.assertTrue(any(' %s ' % key in line for line in store_content(store)), store_content(store))
        self.replay_matches(text, out, store)

if __name__ == '__main__':
    harness.main()
