"""Resource limits: a full disk under the store, a store folder that cannot be written, an empty
asset folder and an image of enormous claimed size each give one clear error line and a game
that keeps running; unlocks stay in memory and are written at the next flush that can."""
import os
import resource
import signal
import struct
import subprocess
import zlib

import harness

UNLOCK = 'Item_lock[3][8]'


def no_file_growth():
    # A file size limit of one byte makes every store write fail with EFBIG, as on a full disk.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (1, resource.RLIM_INFINITY))


def error_lines(text):
    return [l for l in text.splitlines() if l.strip()]


class StoreLimits(harness.GameTest):
    def test_full_disk_keeps_unlocks_in_memory_and_retries(self):
        proc = subprocess.Popen(harness.command('-', store=self.store), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                preexec_fn=no_file_growth)
        proc.stdin.write('wait 0.5\nset %s bool true\nset %s bool true\nget %s\necho full\n'
                         % (UNLOCK, 'Item_lock[4][9]', UNLOCK))
        proc.stdin.flush()
        lines = []
        while True:
            line = proc.stdout.readline()
            if not line:  # (standard error is read only then: it blocks until the game ends)
                self.fail('the game ended on a full disk: %s' % proc.stderr.read())
            lines.append(line)
            if '"echo"' in line and '"full"' in line:
                break
        events = harness.parse_trace(''.join(lines))
        self.assertEqual(harness.select(events, 'value', key=UNLOCK)[-1]['value'], True)
        # Room again: the next flush writes everything kept in memory.
        resource.prlimit(proc.pid, resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        out, err = proc.communicate('set Item_lock[5][10] bool true\nquit\n', timeout=120)
        self.assertEqual(proc.returncode, 0)
        errors = error_lines(err)
        self.assertEqual(len([l for l in errors if 'could not be written' in l]), 1, err)
        run = self.run_script('get %s\nget Item_lock[4][9]\nget Item_lock[5][10]\n' % UNLOCK)
        self.assertEqual([e['value'] for e in run.select('value')], [True, True, True])

    def test_the_games_own_failed_write_is_written_at_quit(self):
        # The rating's write fails on the full disk; nothing writes after the room comes back
        # but the shutdown, which must still find the value unsaved.
        proc = subprocess.Popen(harness.command('-', store=self.store), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                preexec_fn=no_file_growth)
        proc.stdin.write('wait 0.5\ncallback AppRated\nwait 0.2\necho full\n')
        proc.stdin.flush()
        for line in proc.stdout:
            if '"echo"' in line and '"full"' in line:
                break
        else:
            self.fail('the game ended on a full disk: %s' % proc.stderr.read())
        resource.prlimit(proc.pid, resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        out, err = proc.communicate('quit\n', timeout=120)
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(len([l for l in error_lines(err) if 'could not be written' in l]), 1, err)
        run = self.run_script('get Rate_Once\n')
        self.assertEqual([e['value'] for e in run.select('value')], [True])

    def test_unwritable_store_folder_gives_one_line_and_a_running_game(self):
        # A folder that exists but refuses new files: a read-only one, or for root (whom file
        # modes do not stop) a process folder of /proc.
        if os.geteuid() == 0:
            folder = '/proc/self'
        else:
            folder = os.path.join(self.tmp, 'read-only')
            os.mkdir(folder, 0o555)
        store = os.path.join(folder, 'store.txt')
        run = self.run_script('wait 1\nset %s bool true\nset Sound bool true\nget %s\nwait 1\ndump\n'
                              % (UNLOCK, UNLOCK), store=store)
        self.assertEqual(run.last('value', key=UNLOCK)['value'], True)
        self.assertEqual(run.last('scene')['scene'], 'Mainscreen')
        self.assertEqual(len(error_lines(run.stderr)), 1, run.stderr)
        self.assertIn('store', run.stderr)


class AssetLimits(harness.GameTest):
    def test_empty_asset_folder_gives_one_line_and_a_running_game(self):
        empty = os.path.join(self.tmp, 'assets')
        os.mkdir(empty)
        run = self.run_script('wait 3\ndump\n', args=('--assets', empty))
        self.assertEqual(run.last('scene')['scene'], 'Mainscreen')
        lines = error_lines(run.stderr)
        self.assertEqual(len(lines), 1, run.stderr[:2000])
        self.assertIn(empty, lines[0])

    def linked_pack(self):
        """A folder linking every file of the built pack."""
        pack = os.path.join(self.tmp, 'assets')
        os.mkdir(pack)
        for name in os.listdir(harness.ASSETS):
            os.symlink(os.path.join(harness.ASSETS, name), os.path.join(pack, name))
        return pack

    def test_one_missing_image_is_named_in_its_own_line(self):
        # The folder-wide line is only for a missing or empty folder, not for a pack with a gap.
        pack = self.linked_pack()
        victim = 'Glimmora_MainScreen_Char.png'  # shown by the first screen
        os.unlink(os.path.join(pack, victim))
        run = self.run_script('wait 2\ndump\n', args=('--assets', pack))
        self.assertEqual(run.last('scene')['scene'], 'Mainscreen')
        lines = error_lines(run.stderr)
        self.assertEqual(len(lines), 1, run.stderr[:2000])
        self.assertIn(victim, lines[0])

    def test_enormous_image_is_refused_without_allocating_it(self):
        # A copy of the pack whose character image claims 100000 x 100000 pixels.
        pack = self.linked_pack()
        victim = 'Glimmora_MainScreen_Char.png'  # shown by the first screen
        os.unlink(os.path.join(pack, victim))

        def chunk(kind, body):
            return (struct.pack('>I', len(body)) + kind + body
                    + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
        with open(os.path.join(pack, victim), 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 100000, 100000, 8, 6, 0, 0, 0))
                    + chunk(b'IDAT', zlib.compress(b'\0' * 64)) + chunk(b'IEND', b''))
        # 40 GB claimed: refused from the header alone, and the rest of the screen comes up.
        run = self.run_script('wait 2\ndump\n', args=('--assets', pack))
        self.assertEqual(run.last('scene')['scene'], 'Mainscreen')
        lines = error_lines(run.stderr)
        self.assertEqual(len(lines), 1, run.stderr[:2000])
        self.assertIn(victim, lines[0])
        self.assertIn('too large', lines[0])
        self.assertTrue(any(n.get('texture') == victim for n in run.last_dump()),
                        'the placeholder does not stand in for the refused image')


if __name__ == '__main__':
    harness.main()
