"""Headless runs leave the player's save alone: without --store an autoplay or a script starts
from a fresh store of its own, whatever the save in the per-user data folder holds. A second copy
of the game on a save that one is playing from reads it and never writes it."""
import hashlib
import os
import subprocess

import harness

# What a player who has played a while leaves behind: a chosen language, an unlocked reward
# item, the rating given.
PLAYED = ('set temp int 1\nset Item_selected int 0\nset set_language int 6\n'
          'set Item_lock[3][8] bool true\nset Rate_Once bool true\n')


class PlayerSave(harness.GameTest):
    def setUp(self):
        super().setUp()
        self.homes = os.path.join(self.tmp, 'homes')

    def home(self, name, save):
        """An environment whose per-user data folder holds `save`: None (no file yet), bytes
        (written as they are) or a script of `set` lines run into the file."""
        root = os.path.join(self.homes, name)
        data = os.path.join(root, 'xdg', 'glimmora')
        os.makedirs(data)
        os.makedirs(os.path.join(root, 'home'))
        path = os.path.join(data, 'store.txt')
        if isinstance(save, bytes):
            with open(path, 'wb') as f:
                f.write(save)
        elif save is not None:
            harness.run_script(save + 'frames 1\n', self.tmp, store=path, name=name + '.txt')
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(root, 'xdg'),
                   HOME=os.path.join(root, 'home'))
        return env, root

    @staticmethod
    def snapshot(root):
        """Every file under `root` with the digest of its bytes and its modification time."""
        out = {}
        for folder, _, files in os.walk(root):
            for name in files:
                p = os.path.join(folder, name)
                with open(p, 'rb') as f:
                    out[os.path.relpath(p, root)] = (hashlib.sha256(f.read()).hexdigest(),
                                                     os.stat(p).st_mtime_ns)
        return out

    def autoplay(self, env, out):
        argv = [harness.BINARY, '--autoplay', out, '--trace', '-']
        if harness.ASSETS:
            argv += ['--assets', harness.ASSETS]
        p = subprocess.run(argv, capture_output=True, text=True, timeout=850, env=env,
                           cwd=self.tmp)
        self.assertEqual(p.returncode, 0, p.stderr[-2000:])
        return harness.parse_trace(p.stdout)

    def test_autoplays_from_any_save_leave_it_and_draw_the_same(self):
        saves = [('played', PLAYED), ('first_launch', None),
                 ('corrupt', b'\x00\x01 not a store \xff\n' * 3)]
        shots = {}
        for name, save in saves:
            with self.subTest(save=name):
                env, root = self.home(name, save)
                before = self.snapshot(root)
                out = os.path.join(self.tmp, 'shots_' + name)
                events = self.autoplay(env, out)
                shots[name] = {f: open(os.path.join(out, f), 'rb').read()
                               for f in sorted(os.listdir(out))}
                # Untouched: same bytes, not rewritten, nothing added beside it (no temporary
                # file, no corrupt save kept aside).
                self.assertEqual(self.snapshot(root), before)
                # A first launch of its own: the store starts empty whatever the save holds.
                first = [e for e in events if e['ev'] == 'store'][:2]
                self.assertEqual([(e['key'], e['value']) for e in first],
                                 [('temp', 1), ('Item_selected', 0)])
        base = shots['played']
        self.assertEqual(len(base), 33)
        for name, got in shots.items():
            self.assertEqual(sorted(got), sorted(base), name)
            differ = [f for f in base if got[f] != base[f]]
            self.assertEqual(differ, [], 'screenshots that differ from the played save: %s' % name)

    def test_a_script_without_store_sees_and_changes_nothing_of_the_save(self):
        env, root = self.home('played', PLAYED)
        before = self.snapshot(root)
        script = os.path.join(self.tmp, 's.txt')
        with open(script, 'w') as f:
            f.write('get set_language\nget Item_lock[3][8]\nset set_language int 2\nwait 0.5\n'
                    'get set_language\nget Rate_Once\n')
        argv = harness.command(script)
        p = subprocess.run(argv, capture_output=True, text=True, timeout=300, env=env)
        self.assertEqual(p.returncode, 0, p.stderr[-2000:])
        values = [(e['key'], e['value']) for e in harness.parse_trace(p.stdout)
                  if e['ev'] == 'value']
        self.assertEqual(values, [('set_language', None), ('Item_lock[3][8]', None),
                                  ('set_language', 2), ('Rate_Once', None)])
        self.assertEqual(self.snapshot(root), before)

    def test_store_naming_the_save_still_plays_from_it(self):
        env, root = self.home('played', PLAYED)
        save = os.path.join(root, 'xdg', 'glimmora', 'store.txt')
        script = os.path.join(self.tmp, 's.txt')
        with open(script, 'w') as f:
            f.write('wait 0.5\nget set_language\nget Item_lock[3][8]\n')
        p = subprocess.run(harness.command(script, store=save), capture_output=True, text=True,
                           timeout=300, env=env)
        self.assertEqual(p.returncode, 0, p.stderr[-2000:])
        values = [(e['key'], e['value']) for e in harness.parse_trace(p.stdout)
                  if e['ev'] == 'value']
        self.assertEqual(values, [('set_language', 6), ('Item_lock[3][8]', True)])

    def test_a_second_copy_on_the_same_save_plays_from_it_and_leaves_it_alone(self):
        first = self.session()
        first.send('set Item_lock[3][8] bool true')
        first.sync()
        second = self.run_script('wait 0.2\nget Item_lock[3][8]\ncallback AppRated\n'
                                 'set Item_lock[5][2] bool true\n', name='second.txt')
        self.assertEqual([e['value'] for e in second.select('value')], [True])
        self.assertEqual(second.select('flush'), [])  # nothing of its own reached the file
        lines = [l for l in second.stderr.splitlines() if l.strip()]
        self.assertEqual(len(lines), 1, second.stderr)
        self.assertIn('in use by another copy of the game', lines[0])
        first.send('set Item_lock[4][9] bool true')
        first.sync()
        first.close()
        self.assertEqual(first.stderr(), '')
        after = self.run_script('get Item_lock[3][8]\nget Item_lock[4][9]\nget Item_lock[5][2]\n'
                                'get Rate_Once\n', name='after.txt')
        self.assertEqual([e['value'] for e in after.select('value')], [True, True, None, None])
        self.assertEqual(after.stderr, '')


if __name__ == '__main__':
    harness.main()
