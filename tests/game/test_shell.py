"""The application shell through the headless harness: start-up, first-launch preparation of the
store, window sizes from physical screens, background and foreground, the sound switch at every
launch, the native callbacks and the bridge with and without the embedded Java VM."""
import math

import harness


def before_main_screen(run):
    """The events traced before the first scene was run."""
    out = []
    for e in run.events:
        if e['ev'] == 'replace':
            return out
        out.append(e)
    raise AssertionError('the main screen was never run')


class FirstLaunch(harness.GameTest):
    def test_the_store_is_prepared_unless_temp_is_one(self):
        cases = [
            ('no store', '', True),
            ('temp 1', 'set temp int 1\n', False),
            ('temp 2', 'set temp int 2\n', True),
            ('temp -1', 'set temp int -1\n', True),
        ]
        for label, setup, prepares in cases:
            with self.subTest(label):
                store = self.store + '.' + label.replace(' ', '_')
                run = self.run_script(setup + 'frames 2\nget temp\nget Item_selected\n', store=store)
                writes = [(e['ev'], e.get('key'), e.get('value')) for e in before_main_screen(run)
                          if e['ev'] in ('store', 'flush')]
                want = [('store', 'temp', 1), ('flush', None, None),
                        ('store', 'Item_selected', 0), ('flush', None, None)] if prepares else []
                self.assertEqual(writes, want)
                self.assertEqual(run.last('value', key='temp')['value'], 1)
                if prepares:
                    self.assertEqual(run.last('value', key='Item_selected')['value'], 0)
                else:
                    self.assertIsNone(run.last('value', key='Item_selected')['value'])

    def test_a_second_launch_leaves_the_store_alone(self):
        self.run_script('frames 1\n')
        run = self.run_script('frames 1\nget temp\n')
        self.assertEqual(run.select('store'), [])
        self.assertEqual(run.last('value', key='temp')['value'], 1)


class StartUp(harness.GameTest):
    def test_start_up_order_music_volumes_and_the_one_log_line(self):
        run = self.run_script('frames 1\n')
        events = before_main_screen(run)
        kinds = [e['ev'] for e in events if e['ev'] in ('launch', 'music', 'volume', 'store')]
        # Music, its volumes, the first-launch preparation, then the main screen (whose panel sets
        # the volumes once more).
        self.assertEqual(kinds[:6], ['launch', 'music', 'volume', 'volume', 'store', 'store'])
        self.assertEqual(run.select('music')[0], dict(run.select('music')[0],
                                                       file='Glimmora_BG_Sound.mp3', loop=True))
        vols = [e for e in events if e['ev'] == 'volume'][:2]
        self.assertEqual([vols[0].get('music'), vols[1].get('effects')], [0.3, 1])
        debug = run.select('log', tag='main')
        self.assertEqual(len(debug), 1)
        self.assertEqual(debug[0]['priority'], 3)
        self.assertEqual(run.last('replace'), dict(run.last('replace'), scene='Mainscreen',
                                                   transition='none'))

    def test_window_sizes_from_physical_screens(self):
        cases = [((768, 1024), 1024), ((1080, 1920), 1366), ((1536, 2048), 1024), ((1024, 768), 576)]
        for (w, h), want_h in cases:
            with self.subTest(screen='%dx%d' % (w, h)):
                self.assertEqual(want_h, math.ceil(768 * h / w))
                run = self.run_script('wait 2\ndump\n', args=['--screen', '%dx%d' % (w, h)])
                self.assertEqual(run.last('launch')['window'], [768, want_h])
                self.assertEqual(run.last('launch')['screen'], [w, h])
                sy = want_h / 1024.0
                bg = run.node('Main_Bg')
                self.assertEqual(bg['pos'], [384, want_h / 2])
                self.assertAlmostEqual(bg['scale'][0], 1, places=4)
                self.assertAlmostEqual(bg['scale'][1], sy, places=4)
                # Offsets from the window edges are exact points.
                self.assertEqual(run.node('Play_Menu')['pos'], [384, 300])
                self.assertEqual(run.node('Multi_Menu')['pos'], [668, 300])
                self.assertEqual(run.node('Title_Image')['pos'], [384, want_h - 350])
                # Design positions: X exact, Y stretched by H / 1024.
                panel = run.node('Baby_setting_panel')
                self.assertAlmostEqual(panel['pos'][0], -630, places=3)
                self.assertAlmostEqual(panel['pos'][1], 20 * sy, places=3)
                fanned = run.node('Panel_Menus[1]')
                self.assertAlmostEqual(fanned['pos'][0], 700, places=3)
                self.assertAlmostEqual(fanned['pos'][1], (150 + 120) * sy, places=2)


class BackgroundAndForeground(harness.GameTest):
    def test_background_stops_the_frame_loop_and_foreground_restarts_it(self):
        s = self.session()
        s.send('wait 1')
        s.tap(s.node('Play_Item'))
        s.send('wait 1')
        before = s.node('Loading_Label')['text']
        events = []
        s.send('background', 'wait 2')
        events += s.sync()
        frozen = s.node('Loading_Label')['text']
        s.send('foreground', 'wait 1')
        events += s.sync()
        after = s.node('Loading_Label')['text']
        self.assertEqual(frozen, before)
        self.assertGreater(int(after), int(before))
        # Only the loop stops: no music or effect is paused, stopped or resumed by it.
        self.assertEqual([e for e in events if e['ev'] in ('music', 'music_resume', 'stop', 'volume')], [])


class SoundAtEveryLaunch(harness.GameTest):
    def test_sound_is_on_again_at_the_next_launch(self):
        run = self.run_script('wait 1.5\ndump Sound_Item\n')
        off = self.run_script('wait 1.5\n' + harness.tap_node(run.node('Sound_Item')) +
                              'wait 1\ndump Sound_Item\n')
        self.assertEqual(off.node('Sound_Item')['texture'], 'Sound-Off.png')
        self.assertEqual(off.select('volume')[-2:], [dict(off.select('volume')[-2], effects=0),
                                                     dict(off.select('volume')[-1], music=0)])
        again = self.run_script('wait 1.5\ndump Sound_Item\n')
        self.assertEqual(again.node('Sound_Item')['texture'], 'Sound-On.png')
        vols = [{k: v for k, v in e.items() if k in ('music', 'effects')} for e in again.select('volume')]
        self.assertEqual(vols, [{'music': 0.3}, {'effects': 1}, {'music': 0.3}, {'effects': 1}])


class NativeCallbacks(harness.GameTest):
    def test_app_rated_twice_leaves_rate_once_true(self):
        run = self.run_script('frames 1\ncallback AppRated\ncallback-thread AppRated\nframes 1\n'
                              'get Rate_Once\n')
        self.assertEqual([e['name'] for e in run.select('callback')], ['AppRated', 'AppRated'])
        self.assertEqual(len(run.select('store', key='Rate_Once', value=True)), 2)
        self.assertEqual(run.last('value', key='Rate_Once')['value'], True)

    def test_call_cpp_method_with_no_item_waiting_unlocks_nothing_at_the_next_frame(self):
        run = self.run_script('frames 1\necho start\ncallback-thread callCppMethod\necho handed\n'
                              'frames 1\necho written\n')
        handed = run.echo_events('handed')
        self.assertEqual([e['ev'] for e in handed], ['callback'])
        # No locked item asked for a video in this run: the answer writes nothing and says so.
        written = run.echo_events('written')
        self.assertEqual([e for e in written if e['ev'] in ('store', 'flush')], [])
        logs = [e['text'] for e in written if e['ev'] == 'log']
        self.assertEqual(logs, ['reward video answered with no item waiting for it; nothing unlocked'])
        self.assertEqual(run.stderr.strip(), '')

    def test_the_four_other_callbacks_have_no_effect(self):
        names = ['TimerStart', 'KeybackCalled', 'LevelScreenCalled', 'NextLevelCalled']
        run = self.run_script('frames 1\n' + ''.join('callback %s\ncallback-thread %s\n' % (n, n)
                                                     for n in names) + 'frames 1\n')
        self.assertEqual([e['name'] for e in run.select('callback')], [n for n in names for _ in (0, 1)])
        after_start = run.events[run.events.index(run.select('callback')[0]):]
        self.assertEqual([e for e in after_start if e['ev'] in ('store', 'bridge', 'replace')], [])


class Bridge(harness.GameTest):
    def back_key_bridge(self, args):
        run = self.run_script('wait 1\nkey back\nframes 1\n', args=args)
        return run, run.select('bridge', method='extiDialog')

    def test_without_the_vm_calls_are_undelivered(self):
        for args in ([], ['--no-jvm'], ['--java', 'off']):
            with self.subTest(args=args):
                run, calls = self.back_key_bridge(args)
                self.assertEqual(len(calls), 1)
                self.assertEqual(calls[0]['signature'], '()V')
                self.assertEqual(calls[0]['args'], [])
                self.assertIs(calls[0]['delivered'], False)
                self.assertEqual(run.select('log', tag='AppActivity'), [])

    def test_with_the_vm_the_java_method_is_reached(self):
        for args in (['--jvm'], ['--java', 'on']):
            with self.subTest(args=args):
                run, calls = self.back_key_bridge(args)
                self.assertEqual(len(calls), 1, run.stderr)
                self.assertIs(calls[0]['delivered'], True, run.stderr)
                # The desktop activity reports the call, then asks to quit (headless: not acted on).
                self.assertEqual([e['text'] for e in run.select('log', tag='AppActivity')][:1], ['extiDialog'])


if __name__ == '__main__':
    harness.main()
