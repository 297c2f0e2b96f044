"""End-to-end checks of the headless command line, script language and trace."""
import glob
import os
import shutil
import struct
import subprocess
import tempfile

import harness

NODE_TYPES = {'Scene', 'Layer', 'LayerColor', 'Sprite', 'Menu', 'MenuItem', 'Button', 'ListView',
              'LoadingBar', 'Label', 'RenderTexture', 'ParticleSystem', 'Node'}


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    assert head[:8] == b'\x89PNG\r\n\x1a\n' and head[12:16] == b'IHDR', 'not a PNG: %r' % head
    return struct.unpack('>II', head[16:24])


def nonblank(text):
    return [l for l in text.splitlines() if l.strip()]


class Errors(harness.GameTest):
    def raw(self, args, stdin=None):
        return subprocess.run([harness.BINARY] + args, input=stdin, capture_output=True, text=True,
                              timeout=120)

    def test_option_errors_exit_2_with_one_line_and_no_trace(self):
        cases = [
            ['--no-such-option'],
            ['--screen', '0x1024'],
            ['--screen', '768by1024'],
            ['--seed', '-1'],
            ['--seed', '4294967296'],
            ['--language', 'english'],
            ['--script'],
            ['--script', os.path.join(self.tmp, 'missing.txt')],
            ['--assets', os.path.join(self.tmp, 'no-folder')],
            ['--store', self.tmp],
            ['--store', os.path.join(self.tmp, 'no-folder', 'store.txt')],
            ['--java', 'maybe'],
        ]
        for args in cases:
            with self.subTest(args=args):
                p = self.raw(['--headless', '--trace', '-'] + args)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertEqual(len(nonblank(p.stderr)), 1, p.stderr)
                self.assertEqual(p.stdout, '')

    def test_script_errors_name_file_and_line_before_the_game_starts(self):
        outside = tempfile.mkdtemp(prefix='glimmora-outside-')
        self.addCleanup(os.rmdir, outside)
        bad_lines = [
            'wait soon', 'wait -1', 'frames 1.5', 'tap 1', 'tap 1 2 3', 'down x 2', 'dance',
            'key home', 'callback NoSuchCallback', 'set k float 1', 'set k int 99999999999',
            'set k bool yes', 'drag 0 0 1 1 0', 'get', 'shot ' + os.path.join(outside, 'a.png'),
        ]
        trace = os.path.join(self.tmp, 'trace.jsonl')
        script = os.path.join(self.tmp, 'bad.txt')
        for bad in bad_lines:
            with self.subTest(line=bad):
                with open(script, 'w') as f:
                    f.write('echo before\n# comment\n\nwait 0.1\n%s\necho after\n' % bad)
                p = self.raw(['--script', script, '--trace', trace, '--store', self.store])
                self.assertEqual(p.returncode, 2)
                lines = nonblank(p.stderr)
                self.assertEqual(len(lines), 1, p.stderr)
                self.assertTrue(lines[0].startswith(script + ':5: '), lines[0])
                self.assertFalse(os.path.exists(trace), 'the trace was started')
                self.assertFalse(os.path.exists(self.store), 'the store was written')
        self.assertEqual(os.listdir(outside), [])

    def test_a_bad_line_through_the_pipe_stops_after_the_lines_before_it(self):
        p = self.raw(['--script', '-', '--trace', '-', '--store', self.store],
                     stdin='echo one\nwait 0.1\nwait soon\necho two\n')
        self.assertEqual(p.returncode, 2)
        # The game has run by then, so its own log lines may precede the error.
        lines = nonblank(p.stderr)
        self.assertEqual(len([l for l in lines if ':3: ' in l]), 1, p.stderr)
        self.assertIn(':3: ', lines[-1])
        echoes = [e['text'] for e in harness.select(harness.parse_trace(p.stdout), 'echo')]
        self.assertEqual(echoes, ['one'])


class Clock(harness.GameTest):
    def test_commands_advance_the_virtual_clock_by_whole_frames(self):
        run = self.run_script(
            'echo start\nwait 0.1\necho wait\nframes 7\necho frames\ntap 10 10\necho tap\n'
            'drag 10 10 20 20 4\necho drag\nwait 0\nmove 5 5\necho nothing\nwait 1.001\n'
            'echo rounded-up\nquit\necho never\n')
        got = {e['text']: e['t'] for e in run.select('echo')}
        # Frames: 6, +7, +2, +5 (one after each move and one after the up), +0, +61.
        self.assertEqual(got, {'start': 0, 'wait': 0.1, 'frames': 0.217, 'tap': 0.25,
                               'drag': 0.333, 'nothing': 0.333, 'rounded-up': 1.35})
        self.assertEqual(run.last('launch')['t'], 0)
        for line in run.stdout.splitlines():
            self.assertRegex(line, r'^\{"t":\d+\.\d{3},"ev":"[a-z_]+"')

    def test_a_trace_file_holds_what_standard_output_would(self):
        script = 'wait 0.2\ntap 384 300\nget x\necho end\n'
        piped = self.run_script(script, store=os.path.join(self.tmp, 'a.txt'))
        trace = os.path.join(self.tmp, 'trace.jsonl')
        p = subprocess.run(harness.command(os.path.join(self.tmp, 'script.txt'), trace=trace,
                                           store=os.path.join(self.tmp, 'b.txt')),
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, '')
        with open(trace) as f:
            self.assertEqual(f.read(), piped.stdout)

    def test_echo_keeps_the_rest_of_the_line(self):
        run = self.run_script('echo  a # not a comment  \necho\n')
        self.assertEqual([e['text'] for e in run.select('echo')], ['a # not a comment', ''])


class Launch(harness.GameTest):
    def test_launch_reports_screen_window_and_language(self):
        cases = [
            ([], {'LANG': 'de_DE.UTF-8'}, [768, 1024], [768, 1024], 'de'),
            (['--screen', '1080x1920', '--language', 'FR'], {}, [1080, 1920], [768, 1366], 'fr'),
            (['--screen', '1536x2048'], {'LANG': ''}, [1536, 2048], [768, 1024], 'en'),
            (['--screen', '720x1280'], {'LANG': 'C'}, [720, 1280], [768, 1366], 'en'),
        ]
        for args, env, screen, window, language in cases:
            with self.subTest(args=args, env=env):
                saved = {k: os.environ.get(k) for k in env}
                os.environ.update(env)
                try:
                    run = self.run_script('wait 0.1\nshot %s\n' % os.path.join(self.tmp, 's.png'),
                                          args=args)
                finally:
                    for k, v in saved.items():
                        if v is None:
                            os.environ.pop(k, None)
                        else:
                            os.environ[k] = v
                launch = run.select('launch')
                self.assertEqual(len(launch), 1)
                self.assertEqual((launch[0]['screen'], launch[0]['window'], launch[0]['language']),
                                 (screen, window, language))
                self.assertEqual(list(png_size(os.path.join(self.tmp, 's.png'))), window)


class ByHand(harness.GameTest):
    def test_a_clean_run_exits_0_without_the_tests_leak_suppressions(self):
        # As someone runs the binary from a shell: no LSAN_OPTIONS, leak checking on. The
        # system's own leaks (the GL driver's and the VM's library loading) are suppressed by
        # name inside a sanitizer build itself.
        env = {k: v for k, v in os.environ.items() if not k.startswith(('LSAN_', 'ASAN_'))}
        env['ASAN_OPTIONS'] = 'detect_leaks=1'
        script = os.path.join(self.tmp, 'quit.txt')
        with open(script, 'w') as f:
            f.write('wait 0.5\nquit\n')
        for renderer in ('gles', 'cpu'):
            p = subprocess.run(harness.command(script, trace=os.devnull,
                                               args=('--jvm', '--renderer', renderer)),
                               capture_output=True, text=True, timeout=300, env=env)
            self.assertEqual(p.returncode, 0, '%s: %s' % (renderer, p.stderr[-3000:]))
            self.assertNotIn('LeakSanitizer', p.stderr)


class Determinism(harness.GameTest):
    def test_same_script_and_seed_give_the_same_trace_and_shots(self):
        script = ('wait 0.5\ntap 384 300\nwait 0.5\ndrag 100 500 600 500 12\nkey back\n'
                  'wait 1\ndump\nshot {dir}/a.png\nwait 0.25\nshot {dir}/b.png\n')
        outputs = []
        for name in ('one', 'two'):
            folder = os.path.join(self.tmp, name)
            os.mkdir(folder)
            run = harness.run_script(script.format(dir=folder), folder,
                                     store=os.path.join(folder, 'store.txt'), args=['--seed', '9'])
            shots = []
            for shot in ('a.png', 'b.png'):
                with open(os.path.join(folder, shot), 'rb') as f:
                    shots.append(f.read())
            outputs.append((run.stdout.replace(folder, 'DIR'), shots))
        self.assertTrue(outputs[0][0])
        self.assertEqual(outputs[0][0], outputs[1][0])
        self.assertEqual(outputs[0][1], outputs[1][1])


class Store(harness.GameTest):
    def test_set_then_get_across_runs(self):
        run = self.run_script('set Lock_Icon[3][7] int 42\nset neg int -2147483648\n'
                              'set done bool true\nget Lock_Icon[3][7]\nget neg\nget done\n'
                              'get absent\nwait 0.1\n')
        values = [(e['key'], e['value']) for e in run.select('value')]
        self.assertEqual(values, [('Lock_Icon[3][7]', 42), ('neg', -2147483648), ('done', True),
                                  ('absent', None)])
        self.assertEqual([e for e in run.select('store')
                          if e['key'] in ('Lock_Icon[3][7]', 'neg', 'done')], [])
        again = self.run_script('get Lock_Icon[3][7]\nset done bool false\nget done\nget neg\n')
        self.assertEqual([(e['key'], e['value']) for e in again.select('value')],
                         [('Lock_Icon[3][7]', 42), ('done', False), ('neg', -2147483648)])

    def test_a_corrupt_store_is_kept_aside_and_the_game_starts_on_defaults(self):
        with open(self.store, 'wb') as f:
            f.write(b'\x00garbage that is no store\n')
        run = self.run_script('get k\nwait 0.1\necho up\n')
        self.assertEqual(run.last('value', key='k')['value'], None)
        run.last('echo', text='up')
        kept = glob.glob(self.store + '.corrupt*')
        self.assertEqual(len(kept), 1, os.listdir(self.tmp))
        with open(kept[0], 'rb') as f:
            self.assertEqual(f.read(), b'\x00garbage that is no store\n')


class Writes(harness.GameTest):
    def test_shots_outside_the_command_line_paths_are_refused(self):
        outside = tempfile.mkdtemp(prefix='glimmora-outside-')
        self.addCleanup(shutil.rmtree, outside, True)
        os.symlink(outside, os.path.join(self.tmp, 'link'))
        with open(self.store, 'w'):
            pass
        targets = [
            os.path.join(outside, 'x.png'),
            os.path.join(self.tmp, 'link', 'x.png'),
            os.path.join(self.tmp, '..', os.path.basename(outside), 'x.png'),
            os.path.join(self.tmp, 'no-folder', 'x.png'),
            os.path.join(self.tmp, 'script.txt'),
            self.store,
            self.tmp,
        ]
        for target in targets:
            with self.subTest(target=target):
                run = self.run_script('wait 0.1\nshot %s\n' % target, expect_status=2)
                lines = nonblank(run.stderr)
                self.assertEqual(len(lines), 1, run.stderr)
                self.assertIn(':2: ', lines[0])
                self.assertEqual(os.listdir(outside), [])
                self.assertEqual(os.path.getsize(self.store), 0)
        ok = os.path.join(self.tmp, 'inside.png')
        self.run_script('wait 0.1\nshot %s\n' % ok)
        self.assertEqual(png_size(ok), (768, 1024))


class Dumps(harness.GameTest):
    def test_node_records_carry_every_field_and_follow_the_tree(self):
        run = self.run_script('wait 1\ndump\necho all\n')
        nodes = run.echo_nodes('all')
        self.assertTrue(nodes)
        self.assertEqual(nodes[0]['type'], 'Scene')
        by_path = {}
        for n in nodes:
            with self.subTest(path=n.get('path')):
                self.assertEqual(n['ev'], 'node')
                self.assertEqual([f for f in harness.NODE_FIELDS if f not in n], [])
                self.assertIn(n['type'], NODE_TYPES)
                self.assertNotIn(n['path'], by_path, 'two nodes with one path')
                parent, _, step = n['path'].rpartition('/')
                self.assertEqual(step, n['name'] or n['type'])
                if parent:
                    self.assertIn(parent, by_path, 'a child before its parent')
                    self.assertEqual(n['shown'], n['visible'] and by_path[parent]['shown'])
                if n['type'] in ('Sprite', 'MenuItem', 'Button'):
                    self.assertIsInstance(n['texture'], str)
                if n['type'] in ('Menu', 'MenuItem'):
                    self.assertIsInstance(n['enabled'], bool)
                x0, y0, x1, y1 = n['world']
                self.assertLessEqual((x0, y0), (x1, y1))
                by_path[n['path']] = n

    def test_each_type_adds_its_own_fields(self):
        # The loading layer and the play area hold the types the main screen lacks.
        s = self.session()
        s.send('wait 0.5')
        seen = s.dump()
        s.tap(harness.find_nodes(seen, 'Play_Item')[0])
        s.send('wait 1')
        seen += s.dump()
        for _ in range(40):
            s.send('wait 0.5')
            if harness.select(s.sync(), 'scene', scene='RodiRir'):
                break
        seen += s.dump()
        extra = {'Sprite': ('texture', str), 'MenuItem': ('texture', str),
                 'Button': ('texture', str), 'Menu': ('enabled', bool),
                 'Label': ('text', str), 'LoadingBar': ('percent', (int, float)),
                 'ListView': ('inner', list)}
        for kind in ('Sprite', 'MenuItem', 'Menu', 'Label', 'LoadingBar', 'ListView'):
            self.assertTrue(harness.find_nodes(seen, type=kind), 'no %s was dumped' % kind)
        for n in seen:
            if n['type'] in extra:
                field, kind = extra[n['type']]
                with self.subTest(path=n['path']):
                    self.assertIsInstance(n.get(field), kind)
                    if n['type'] == 'MenuItem':
                        self.assertIsInstance(n.get('enabled'), bool)
                    if n['type'] == 'ListView':
                        self.assertEqual(len(n['inner']), 2)

    def test_dump_name_gives_exactly_the_nodes_of_that_name(self):
        run = self.run_script('wait 1\ndump\necho all\n')
        named = [n for n in run.echo_nodes('all') if n['name']]
        self.assertTrue(named, 'the running scene has no named node')
        name = named[-1]['name']
        again = self.run_script('wait 1\ndump\necho all\ndump %s\necho one\ndump NoSuchNode\n'
                                'echo none\n' % name)
        self.assertEqual(again.echo_nodes('one'),
                         [n for n in again.echo_nodes('all') if n['name'] == name])
        self.assertEqual(again.echo_nodes('none'), [])


class Pipe(harness.GameTest):
    def test_each_command_is_answered_before_the_next_arrives(self):
        s = self.session()
        s.send('wait 0.5')
        first = s.sync()
        self.assertEqual(len(harness.select(first, 'launch')), 1)
        self.assertEqual(s.events[-1]['t'], 0.5)
        nodes = s.dump()
        self.assertTrue(nodes)
        self.assertEqual(s.events[-1]['t'], 0.5, 'dump ran frames')
        s.send('set k int 5', 'get k')
        self.assertEqual(harness.select(s.sync(), 'value'), [
            {'t': 0.5, 'ev': 'value', 'key': 'k', 'value': 5, 'type': 'int'}])
        self.assertEqual(s.close(), 0)

    def test_end_of_input_ends_the_run(self):
        p = subprocess.run(harness.command('-', store=self.store), input='wait 0.1\necho x',
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(harness.parse_trace(p.stdout)[-1]['ev'], 'echo')


class Lifecycle(harness.GameTest):
    def test_callbacks_from_either_thread_are_traced(self):
        run = self.run_script('wait 0.5\ncallback KeybackCalled\ncallback-thread TimerStart\n'
                              'wait 0.1\necho done\n')
        self.assertEqual([e['name'] for e in run.select('callback')],
                         ['KeybackCalled', 'TimerStart'])

    def test_the_background_stops_the_frame_loop_and_the_foreground_restarts_it(self):
        run = self.run_script('wait 0.5\ndump\necho before\nbackground\nwait 1\ndump\n'
                              'echo away\nforeground\nwait 1\ndump\necho back\n')

        def records(text):
            nodes = run.echo_nodes(text)
            self.assertTrue(nodes)
            return [{k: v for k, v in n.items() if k != 't'} for n in nodes]
        self.assertEqual(records('away'), records('before'))
        # The main screen animates (its actions count), so a second of running changes it.
        self.assertNotEqual(records('back'), records('away'))
        self.assertEqual(run.last('echo', text='away')['t'], 1.5)

    def test_the_activity_cannot_call_before_the_application_exists(self):
        for first in ('background', 'foreground', 'callback AppRated',
                      'callback-thread NextLevelCalled'):
            with self.subTest(command=first):
                run = self.run_script('echo x\n%s\nwait 0.1\n' % first, expect_status=2)
                self.assertTrue(nonblank(run.stderr)[-1].endswith(
                    ':2: %s: the application does not exist yet (it is created at the first '
                    'frame)' % first.split()[0]), run.stderr)
                self.assertEqual(run.stdout, '')


if __name__ == '__main__':
    harness.main()
