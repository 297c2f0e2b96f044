"""The store under real kills: a game process that keeps writing unlocks is killed with SIGKILL
at random moments; the file must always load and keep every write that was confirmed flushed.

GLIMMORA_KILLS sets the number of kills (default 100; the long run uses 1000) and
GLIMMORA_KILL_SEED the seed (printed, random when unset)."""
import glob
import os
import random
import signal
import subprocess
import time

import harness

KILLS = int(os.environ.get('GLIMMORA_KILLS', '100'))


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


if __name__ == '__main__':
    harness.main()
