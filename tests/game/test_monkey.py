"""A monkey plays the game: a seeded stream of random touches (taps, drags, flings, touches that
start on one control and end on another), back keys, background and foreground, and platform
callbacks from the engine thread and from other threads, over every scene and popup.

It fails on a crash or sanitizer report (non-zero exit), a warning or error line, an effect loop
still running once the finger is up, or a store that no longer loads.

GLIMMORA_MONKEY_EVENTS sets the number of events (default 20000, a few minutes under the
sanitizers on a small machine; the long run uses 100000), GLIMMORA_MONKEY_SEED the seed (default 1
so that CI is repeatable; 'random' picks one and prints it). GLIMMORA_MONKEY_PROGRESS=N prints a
line every N events, for long runs."""
import glob
import os
import random
import time

import harness

EVENTS = int(os.environ.get('GLIMMORA_MONKEY_EVENTS', '20000'))
SEED_TEXT = os.environ.get('GLIMMORA_MONKEY_SEED', '1')
PROGRESS = int(os.environ.get('GLIMMORA_MONKEY_PROGRESS', '0'))
TASKS = 29  # play-area tasks the `test task N` hook can arm
BATCH = 50
W = 768
H = 1024
CALLBACKS = ('AppRated', 'callCppMethod', 'TimerStart', 'KeybackCalled', 'LevelScreenCalled',
             'NextLevelCalled')
CONTROL_TYPES = ('Menu', 'MenuItem', 'Button', 'ListView')


class Monkey:
    def __init__(self, rng, session):
        self.rng = rng
        self.s = session
        self.controls = []
        self.loops = set()      # ids of looping effects started and not yet stopped
        self.scenes = set()
        self.layers = set()     # layer classes (screens and popups) seen shown
        self.problems = []

    def point(self):
        """A point on a shown control most of the time, else anywhere on the screen."""
        if self.controls and self.rng.random() < 0.7:
            x0, y0, x1, y1 = self.rng.choice(self.controls)['world']
            return (self.rng.uniform(x0, x1), self.rng.uniform(y0, y1))
        return (self.rng.uniform(-20, W + 20), self.rng.uniform(-20, H + 20))

    def event(self):
        r = self.rng.random()
        f = harness.fmt
        if r < 0.40:
            x, y = self.point()
            return 'tap %s %s' % (f(x), f(y))
        if r < 0.62:
            (x1, y1), (x2, y2) = self.point(), self.point()
            return 'drag %s %s %s %s %d' % (f(x1), f(y1), f(x2), f(y2), self.rng.randint(1, 24))
        if r < 0.70:  # a fling: far in very few moves
            x, y = self.point()
            return 'drag %s %s %s %s %d' % (f(x), f(y), f(x + self.rng.uniform(-600, 600)),
                                             f(y + self.rng.uniform(-300, 300)), self.rng.randint(1, 3))
        if r < 0.78:  # starts on one control, wanders, ends on another
            pts = [self.point() for _ in range(self.rng.randint(2, 5))]
            lines = ['down %s %s' % (f(pts[0][0]), f(pts[0][1])), 'frames 1']
            for p in pts[1:]:
                lines += ['move %s %s' % (f(p[0]), f(p[1])), 'frames %d' % self.rng.randint(1, 4)]
            lines += ['up %s %s' % (f(pts[-1][0]), f(pts[-1][1])), 'frames 1']
            return '\n'.join(lines)
        if r < 0.83:
            return 'key back\nframes 1'
        if r < 0.85:
            return 'background\nframes %d\nforeground\nframes 1' % self.rng.randint(0, 5)
        if r < 0.89:
            return 'callback %s\nframes 1' % self.rng.choice(CALLBACKS)
        if r < 0.91:
            return 'callback-thread %s\nframes 1' % self.rng.choice(CALLBACKS)
        return 'wait %s' % f(self.rng.choice((0.1, 0.3, 0.6, 1.0, 2.0, 4.0)))

    def check(self, events, where):
        for e in events:
            ev = e.get('ev')
            if ev == 'sound' and e.get('loop'):
                self.loops.add(e['id'])
            elif ev == 'stop':
                self.loops.discard(e.get('id'))
            elif ev == 'log' and e.get('priority', 0) >= 5:
                self.problems.append('%s: %s line: %s' % (where, 'warning' if e['priority'] == 5 else 'error', e.get('text')))
            elif ev == 'scene':
                self.scenes.add(e.get('scene'))
        # Every batch ends with the finger up: no loop may be left running.
        if self.loops:
            self.problems.append('%s: effect loop(s) %s still running with no finger down'
                                 % (where, sorted(self.loops)))
            self.loops.clear()

    def play(self, count):
        done = 0
        self.s.send('wait 1')
        while done < count:
            nodes = self.s.dump()
            self.controls = [n for n in nodes if n.get('type') in CONTROL_TYPES and n.get('shown')
                             and n['world'][2] > n['world'][0] and n['world'][3] > n['world'][1]]
            layers = {n['name'] for n in nodes if n.get('type') in ('Layer', 'LayerColor')
                      and n.get('shown') and n.get('name')}
            self.layers |= layers
            # Now and then the play area jumps to a task as the progression would leave it, so
            # that random fingers meet every step's tools, not only the first few. Only first in
            # a batch: the dump just shown is then still the state the hook meets.
            in_play_area = any(n.get('name') == 'RodiRir' and n.get('path', '').count('/') == 1
                               for n in nodes)
            batch = []
            if in_play_area and self.rng.random() < 0.2:
                batch.append('test task %d\nframes 1' % self.rng.randint(1, TASKS))
            n = min(BATCH, count - done)
            self.s.send(*(batch + [self.event() for _ in range(n - len(batch))]))
            done += n
            self.check(self.s.sync(), 'events %d-%d' % (done - n + 1, done))
            if PROGRESS and done % PROGRESS < BATCH:
                print('monkey: %d events, %d problems' % (done, len(self.problems)), flush=True)
            if len(self.problems) > 20:
                break
        return done


class MonkeyPlays(harness.GameTest):
    def test_random_play_leaves_the_game_sound(self):
        seed = random.randrange(1 << 30) if SEED_TEXT == 'random' else int(SEED_TEXT)
        print('monkey seed', seed, 'events', EVENTS)
        rng = random.Random(seed)
        start = time.monotonic()
        s = self.session()
        monkey = Monkey(rng, s)
        done = monkey.play(EVENTS)
        status = s.close()
        elapsed = time.monotonic() - start
        print('monkey: %d events in %.1f s (%.0f events/s), scenes seen %s, layers shown %s'
              % (done, elapsed, done / max(elapsed, 1e-9), sorted(monkey.scenes),
                 sorted(monkey.layers)))
        self.assertEqual(status, 0, 'exit status %r, stderr:\n%s' % (status, s.stderr()[-4000:]))
        self.assertEqual(monkey.problems, [])
        self.assertEqual(s.stderr().strip(), '', 'the game printed warnings or errors')
        # The store the game left must load as it is.
        run = self.run_script('get Sound\n')
        self.assertEqual(run.stderr.strip(), '')
        self.assertEqual(glob.glob(self.store + '.corrupt*'), [])
        self.assertIn('RodiRir', monkey.scenes, 'the monkey never reached the play area')


if __name__ == '__main__':
    harness.main()
