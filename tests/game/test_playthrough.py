"""Two whole play-throughs in one process, played by the autoplay with touches only: every task in
order, the celebration, the home button back to a new main screen, and the second one from
there. Under the sanitizer build (the CTest build) the run must also end leak-free."""
import os
import struct
import subprocess

import harness

TOOL_EVENTS = ['Glimmora_tool_%d_Complete' % n for n in range(1, 30)]
MILESTONES = (['01_main_screen.png', '02_play_area.png', '99_completion.png', 'contact_sheet.png']
              + ['task_%02d.png' % n for n in range(1, 30)])


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    assert head[:8] == b'\x89PNG\r\n\x1a\n', path
    return struct.unpack('>II', head[16:24])


def segments(events):
    """The trace cut into play-area visits: from each replacement by the play area to the next
    replacement."""
    out, current = [], None
    for e in events:
        if e['ev'] == 'replace':
            current = [] if e['scene'] == 'RodiRir' else None
            if current is not None:
                out.append(current)
            continue
        if current is not None:
            current.append(e)
    return out


class Playthrough(harness.GameTest):
    @classmethod
    def setUpClass(cls):
        import tempfile
        cls.dir = tempfile.mkdtemp(prefix='glimmora-playthrough-')
        cls.shots = os.path.join(cls.dir, 'shots')
        argv = [harness.BINARY, '--autoplay', cls.shots, '--autoplay-runs', '2',
                '--trace', '-', '--store', os.path.join(cls.dir, 'store.txt'), '--java', 'off']
        if harness.ASSETS:
            argv += ['--assets', harness.ASSETS]
        env = dict(os.environ)
        # Leaks are reported at exit and turn the status non-zero.
        env['ASAN_OPTIONS'] = 'detect_leaks=1:' + env.get('ASAN_OPTIONS', '')
        cls.proc = subprocess.run(argv, capture_output=True, text=True, timeout=850, env=env)
        cls.events = harness.parse_trace(cls.proc.stdout)
        cls.visits = segments(cls.events)

    @classmethod
    def tearDownClass(cls):
        import shutil
        shutil.rmtree(cls.dir, True)

    def test_both_play_throughs_reach_the_completion_cleanly(self):
        err = self.proc.stderr
        self.assertEqual(self.proc.returncode, 0, err[-3000:])
        for marker in ('LeakSanitizer', 'AddressSanitizer', 'runtime error'):
            self.assertNotIn(marker, err)
        lines = [l for l in err.splitlines() if l.strip()]
        self.assertEqual(len([l for l in lines if 'the completion view was reached after 29 tasks'
                              in l]), 2, err)
        self.assertTrue(all(l.startswith('glimmora: autoplay: ') for l in lines), err)
        self.assertEqual([e for e in self.events if e['ev'] == 'log' and e['priority'] >= 5], [])

    def test_each_visit_reports_entry_then_the_29_tasks_in_order(self):
        self.assertEqual(len(self.visits), 2)
        for visit in self.visits:
            analytics = [e['args'][0] for e in visit
                         if e['ev'] == 'bridge' and e['method'] == 'SET_GAME_ANALITICS_METHOD']
            self.assertEqual(analytics, ['Glimmora_RodiRir_Enter'] + TOOL_EVENTS)

    def test_the_completion_asks_for_the_full_screen_ad_and_the_rating(self):
        for visit in self.visits:
            methods = [e['method'] for e in visit if e['ev'] == 'bridge']
            last = max(i for i, e in enumerate(visit) if e['ev'] == 'bridge'
                       and e['args'] == ['Glimmora_tool_29_Complete'])
            after = [e['method'] for e in visit[last + 1:] if e['ev'] == 'bridge']
            self.assertEqual([m for m in after if m != 'hide_RectAngle_BannerAd'][:2],
                             ['showFullAd', 'showRatingBarDialog'], methods[-6:])

    def test_the_locked_pick_goes_through_the_reward_path_once(self):
        first, second = self.visits
        self.assertEqual(len(harness.select(first, 'bridge', method='callRewardedVideo')), 1)
        self.assertEqual(harness.select(first, 'callback', name='callCppMethod')[0]['name'],
                         'callCppMethod')
        self.assertEqual([(e['key'], e['value']) for e in harness.select(first, 'store')
                          if e['key'].startswith('Item_lock')], [('Item_lock[6][7]', True)])
        # Unlocked for good: the second visit picks it without asking again.
        self.assertEqual(harness.select(second, 'bridge', method='callRewardedVideo'), [])

    def test_no_effect_loop_is_left_running(self):
        stopped = {e['id'] for e in harness.select(self.events, 'stop')}
        loops = [e for e in harness.select(self.events, 'sound') if e['loop']]
        self.assertTrue(loops)  # the massage and the rubbing tools loop their sound
        self.assertEqual([e for e in loops if e['id'] not in stopped], [])

    def test_milestone_screenshots_and_contact_sheets(self):
        for folder in (self.shots, os.path.join(self.shots, 'run_2')):
            names = sorted(n for n in os.listdir(folder) if n.endswith('.png'))
            self.assertEqual(names, sorted(MILESTONES), folder)
            for n in MILESTONES:
                w, h = png_size(os.path.join(folder, n))
                if n == 'contact_sheet.png':
                    # 32 quarter-size thumbnails, 8 a row, 4 points apart
                    self.assertEqual((w, h), (8 * 196 + 4, 4 * 260 + 4), folder)
                else:
                    self.assertEqual((w, h), (768, 1024), n)


class Stuck(harness.GameTest):
    def test_a_window_too_flat_for_the_tools_ends_with_status_1_naming_the_task(self):
        # 768 x 384 points: the first tool's working place (H/2 - 244) lies below the window.
        shots = os.path.join(self.tmp, 'shots')
        argv = [harness.BINARY, '--autoplay', shots, '--store', self.store, '--screen', '2000x1000',
                '--java', 'off']
        if harness.ASSETS:
            argv += ['--assets', harness.ASSETS]
        p = subprocess.run(argv, capture_output=True, text=True, timeout=300)
        self.assertEqual(p.returncode, 1, p.stderr[-2000:])
        self.assertEqual(p.stderr.strip().splitlines(),
                         ['glimmora: autoplay: stuck in task 1: for 30 s nothing on screen can be '
                          'played'])
        self.assertEqual(sorted(os.listdir(shots)), ['01_main_screen.png', '02_play_area.png'])


class RunsOption(harness.GameTest):
    def test_a_bad_number_of_runs_stops_before_the_game_starts(self):
        for value in ('0', '101', 'two', '-1'):
            shots = os.path.join(self.tmp, 'shots-' + value)
            p = subprocess.run([harness.BINARY, '--autoplay', shots, '--autoplay-runs', value,
                                '--store', self.store], capture_output=True, text=True, timeout=60)
            self.assertEqual(p.returncode, 2, value)
            self.assertEqual(len(p.stderr.strip().splitlines()), 1, p.stderr)
            self.assertIn('--autoplay-runs', p.stderr)
            self.assertFalse(os.path.exists(shots), value)


if __name__ == '__main__':
    harness.main()
