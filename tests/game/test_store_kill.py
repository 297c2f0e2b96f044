"""The store under real kills: a game process that keeps writing unlocks is killed with SIGKILL
at random moments; the file must always load and keep every write that was confirmed flushed.

The game's own writes (the rating, a reward unlock) are killed the moment their `flush` line is
read: that line means the file holds them.

GLIMMORA_KILLS sets the number of kills (default 100; the long run uses 1000),
GLIMMORA_KILL_SEED the seed (printed, random when unset) and GLIMMORA_GAME_KILLS the kills of
each of the game's own writes (default 6; the long run uses 50)."""
import glob
import os
import random
import signal
import subprocess
import time

import harness

KILLS = int(os.environ.get('GLIMMORA_KILLS', '100'))
GAME_KILLS = int(os.environ.get('GLIMMORA_GAME_KILLS', '6'))


def lock_key(n):
    return 'Item_lock[%d][%d]' % (n // 10 % 12 + 1, n % 10 + 1)


class KilledWriter(harness.GameTest):
    def read_back(self, keys):
        script = ''.join('get %s\n' % k for k in keys) + 'get Kill_Counter\n'
        run = self.run_script(script)
        values = {e['key']: e['value'] for e in run.select('value')}
        return run, values

    def test_every_flushed_write_survives_a_kill(self):
        seed = int(os.environ.get('GLIMMORA_KILL_SEED', random.randrange(1 << 30)))
        print('kill seed', seed)
        rng = random.Random(seed)
        confirmed = {}          # key -> value seen flushed before a kill
        counter_confirmed = 0   # last counter value confirmed
        counter_sent = 0
        for kill in range(KILLS):
            proc = subprocess.Popen(harness.command('-', store=self.store), stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                    bufsize=1)
            batch = rng.randint(1, 60)
            writes = []
            for i in range(batch):
                n = rng.randrange(120)
                counter_sent += 1
                writes.append((lock_key(n), counter_sent))
                proc.stdin.write('set %s bool true\nset Kill_Counter int %d\necho w%d\n'
                                 % (lock_key(n), counter_sent, i))
            proc.stdin.flush()
            # Kill while the game is still writing: after a random number of confirmations and
            # a random fraction of a write's time more.
            kill_after = rng.randrange(batch)
            seen = 0
            while seen < kill_after:
                line = proc.stdout.readline()
                if not line:
                    break
                if '"ev":"echo"' in line.replace(' ', ''):
                    confirmed[writes[seen][0]] = True
                    counter_confirmed = writes[seen][1]
                    seen += 1
            time.sleep(rng.uniform(0.0, 0.004))
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            proc.stdout.close()
            proc.stdin.close()
            proc.stderr.close()
            self.assertEqual(glob.glob(self.store + '.corrupt*'), [],
                             'kill %d (seed %d) left a store that did not load' % (kill, seed))
        print("kills %d, confirmed writes %d, last counter %d of %d sent" % (KILLS, len(confirmed), counter_confirmed, counter_sent))
        run, values = self.read_back(sorted(confirmed))
        self.assertNotIn('corrupt', run.stderr)
        for key in confirmed:
            self.assertIs(values.get(key), True, '%s was flushed before a kill but is lost' % key)
        counter = values.get('Kill_Counter')
        self.assertIsNotNone(counter)
        self.assertGreaterEqual(counter, counter_confirmed)
        self.assertLessEqual(counter, counter_sent)
        # A kill inside a write may leave the one temporary file; never a pile of them.
        self.assertLessEqual(len(glob.glob(self.store + '.tmp*')), 1)

    def scout_locked_item(self):
        """The script up to a dress-up strip with a locked item in view, that item's tap (which
        asks for the reward video), and the item's key."""
        head = 'wait 1\ntap 384 300\nwait 8\ntest task 16\nwait 1.2\ndrag 684 225 84 225 12\nwait 0.5\n'
        nodes = self.run_script(head + 'dump\n', store=os.path.join(self.tmp, 'scout.txt'),
                                name='scout').last_dump()
        for n in (7, 8, 9, 10):
            b = harness.find_nodes(nodes, 'Item_Button[%d]' % n)[0]
            if b['world'][0] >= 0 and b['world'][2] <= 768:
                return head + harness.tap_node(b), 'Item_lock[4][%d]' % n
        self.fail('no locked item in view after the drag')

    def test_the_games_own_writes_survive_a_kill_right_after_their_flush(self):
        prelude, reward_key = self.scout_locked_item()
        cases = [('rating', 'wait 0.2\ncallback AppRated\n', 'Rate_Once'),
                 ('reward', prelude + 'callback callCppMethod\n', reward_key)]
        for name, script, key in cases:
            for kill in range(GAME_KILLS):
                for leftover in glob.glob(self.store + '*'):
                    os.unlink(leftover)
                proc = subprocess.Popen(harness.command('-', store=self.store),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)
                # More after it, so that the game is still running when the line is read.
                proc.stdin.write(script + 'wait 30\n')
                proc.stdin.flush()
                called = flushed = False
                for line in proc.stdout:
                    compact = line.replace(' ', '')
                    if '"ev":"callback"' in compact:
                        called = True
                    elif called and '"ev":"flush"' in compact:
                        proc.send_signal(signal.SIGKILL)
                        flushed = True
                        break
                proc.kill()
                proc.wait()
                proc.stdout.close()
                proc.stdin.close()
                self.assertTrue(flushed, '%s: no flush line after the callback' % name)
                run, values = self.read_back([key])
                self.assertIs(values.get(key), True,
                              '%s, kill %d: %s was lost though its flush was traced' % (name, kill, key))
                self.assertNotIn('corrupt', run.stderr)


if __name__ == '__main__':
    harness.main()
