"""The two settings panels through the headless harness: the fan and its directions, the one-second
lock, the sound switch, share, rate, more games, and home through the exit-loading layer. The
play area's panel is put on the main screen by the `play-panel` test hook, where the play area
would place it."""
import harness
import menus_support as ms

MAIN_GEAR = 'tap 70 170\n'    # the main-screen gear: the panel at (-630, 20) + origin (700, 150)
PLAY_GEAR = 'tap 90 960\n'    # the play-area gear: the panel at (30, 0) + origin (60, 960)
PLAY_PANEL = 'test play-panel\nframes 1\n'


def centres(nodes, prefix='Baby_setting_panel'):
    return [harness.centre(harness.find_nodes(nodes, path='%s/Panel_Menus[%d]' % (prefix, i))[0])
            for i in range(5)]


def item_centres(nodes, prefix):
    out = []
    for i in range(5):
        menu = harness.find_nodes(nodes, path='%s/Panel_Menus[%d]' % (prefix, i))[0]
        item = [n for n in nodes if n['path'].startswith(menu['path'] + '/')][0]
        out.append(tuple(round(v, 2) for v in harness.centre(item)))
    return out


class MainPanelFan(harness.GameTest):
    def test_a_gear_tap_folds_and_a_second_within_one_second_does_nothing(self):
        run = self.run_script(ms.SETTLED + 'echo fold\n' + MAIN_GEAR + 'wait 0.4\ndump Panel_Menus[1]\n'
                              'echo again\n' + MAIN_GEAR + 'echo waited\nwait 1.2\ndump\necho open\n' +
                              MAIN_GEAR + 'wait 1.5\ndump\n')
        locked, folded, opened = run.dumps()
        self.assertEqual(locked[0]['enabled'], False)
        self.assertEqual(len(ms.sounds(ms.between(run, 'fold', 'again'))), 1)
        self.assertEqual(ms.sounds(ms.between(run, 'again', 'waited')), [])
        self.assertEqual(item_centres(folded, 'Baby_setting_panel'), [(70, 170)] * 5)
        self.assertTrue(all(n['enabled'] for n in folded if n['type'] == 'Menu'
                            and 'Baby_setting_panel' in n['path']))
        self.assertEqual(len(ms.sounds(ms.after_echo(run, 'open'))), 1)
        self.assertEqual(item_centres(opened, 'Baby_setting_panel'),
                         [(70, 170), (70, 290), (70, 410), (70, 530), (70, 650)])

    def test_menu_i_moves_for_half_a_second_plus_a_fifth_per_step(self):
        script = ms.SETTLED + MAIN_GEAR + ''.join('wait %s\ndump\necho %d\n' % (0.5 if k == 0 else 0.2, k)
                                                  for k in range(5))
        run = self.run_script(script)
        for k, nodes in enumerate(run.dumps()):
            moving = [harness.find_nodes(nodes, path='Baby_setting_panel/Panel_Menus[%d]' % i)[0]['actions'] > 0
                      for i in range(5)]
            self.assertEqual(moving, [i > k for i in range(5)], 'after %.1f s' % (0.5 + 0.2 * k))
        # Back-out easing: the last button overshoots its folded place on the way.
        run = self.run_script(ms.SETTLED + MAIN_GEAR + 'wait 0.9\ndump\n')
        self.assertLess(item_centres(run.last_dump(), 'Baby_setting_panel')[4][1], 170)


class PlayPanelFan(harness.GameTest):
    def test_fan_directions(self):
        cases = {1: (0, -1), 2: (0, 1), 3: (1, 0), 4: (-1, 0), 0: (0, 0), 7: (0, 0)}
        for mode, (dx, dy) in cases.items():
            with self.subTest(mode=mode):
                run = self.run_script('frames 1\ntest play-panel %d\nframes 1\ndump\necho tap\n' % mode +
                                      PLAY_GEAR + 'wait 1.5\ndump\n')
                folded, opened = run.dumps()
                self.assertEqual(item_centres(folded, 'Setting_Playarea'), [(90, 960)] * 5)
                self.assertEqual(item_centres(opened, 'Setting_Playarea'),
                                 [(90 + 120 * i * dx, 960 + 120 * i * dy) for i in range(5)])
                self.assertEqual(len(ms.sounds(ms.after_echo(run, 'tap'))), 1)

    def test_the_gear_turns_half_round_each_way(self):
        run = self.run_script('frames 1\n' + PLAY_PANEL + PLAY_GEAR +
                              'wait 0.25\ndump Setting_Item\necho a\n'     # opening: on its way
                              'wait 1\ndump Setting_Item\necho b\n' + PLAY_GEAR +  # opened
                              'wait 1\ndump Setting_Item\necho c\n'        # closed again
                              'dump Setting_Playarea\n')
        rot = [[n for n in g if 'Setting_Playarea' in n['path']][0]['rot'] for g in run.dumps()[:3]]
        self.assertTrue(0 < rot[0] < 180, rot)
        self.assertEqual(rot[1:], [180, 0])
        panel = run.node('Setting_Playarea')
        self.assertEqual((panel['pos'], panel['z']), ([30, 0], 1000))


class Sound(harness.GameTest):
    def switch(self, panel_setup, gear, item_path):
        """Turns the sound off, then on again; returns the run."""
        nodes = self.run_script(panel_setup + gear + 'wait 1.5\ndump\n',
                                store=self.store + '.layout').last_dump()
        tap = harness.tap_node(harness.find_nodes(nodes, path=item_path)[0])
        return self.run_script(panel_setup + gear + 'wait 1.5\necho off\n' + tap + 'frames 1\ndump Sound_Item\n'
                               'echo on\nwait 1.1\n' + tap + 'frames 1\ndump Sound_Item\necho end\n')

    def check(self, run, path):
        off, on = ms.between(run, 'off', 'on'), ms.between(run, 'on', 'end')
        def audio(events):
            return [(e['ev'], e.get('effects', e.get('music')) if e['ev'] == 'volume' else e.get('file'))
                    for e in events if e['ev'] in ('sound', 'volume')]
        self.assertEqual(audio(off), [('sound', ms.TAP), ('volume', 0), ('volume', 0)])
        self.assertEqual([('effects' in e, 'music' in e) for e in off if e['ev'] == 'volume'],
                         [(True, False), (False, True)])
        self.assertEqual(audio(on), [('sound', ms.TAP), ('volume', 1), ('volume', 0.3), ('sound', ms.TAP)])
        textures = [n['texture'] for g in run.dumps() for n in g if n['path'].endswith(path)]
        self.assertEqual(textures, ['Sound-Off.png', 'Sound-On.png'])

    def test_main_panel(self):
        run = self.switch(ms.SETTLED, '', 'Baby_setting_panel/Panel_Menus[2]/Sound_Item')
        self.check(run, 'Baby_setting_panel/Panel_Menus[2]/Sound_Item')

    def test_play_panel(self):
        run = self.switch('frames 1\n' + PLAY_PANEL, PLAY_GEAR, 'Setting_Playarea/Panel_Menus[2]/Sound_Item')
        self.check(run, 'Setting_Playarea/Panel_Menus[2]/Sound_Item')

    def test_a_panel_created_later_shows_and_applies_the_switch(self):
        nodes = ms.main_screen_nodes(self)
        run = self.run_script(ms.SETTLED + ms.tap(nodes, 'Sound_Item') + 'wait 1\necho later\n' +
                              PLAY_PANEL + 'dump Sound_Item\n')
        later = ms.after_echo(run, 'later')
        vols = [(k, e[k]) for e in later if e['ev'] == 'volume' for k in ('effects', 'music') if k in e]
        self.assertEqual(vols, [('effects', 0), ('music', 0)])
        self.assertEqual([e for e in later if e['ev'] == 'music_resume'], [])
        self.assertEqual({n['texture'] for n in run.nodes('Sound_Item')}, {'Sound-Off.png'})


class Buttons(harness.GameTest):
    def press(self, setup, item_path, dumps='wait 0.3\ndump\n'):
        nodes = self.run_script(setup + 'dump\n', store=self.store + '.layout').last_dump()
        node = harness.find_nodes(nodes, path=item_path)[0]
        return self.run_script(setup + 'echo press\n' + harness.tap_node(node) + dumps + 'echo end\n'), node

    def test_main_panel_rate_share_and_more(self):
        # (item, fan index, bridge method, tap sounds, seconds to the half-size point of its press)
        cases = [('Rate_Item', 1, 'showRatingBarDialog', 1, 0.3), ('Share_Item', 3, 'shareApp', 2, 0.2),
                 ('More_Item', 4, 'moreGames', 1, 0.3)]
        for name, index, method, taps, shrink in cases:
            with self.subTest(name):
                run, _ = self.press(ms.SETTLED, 'Baby_setting_panel/Panel_Menus[%d]/%s' % (index, name),
                                    dumps='wait %s\ndump %s\n' % (shrink, name))
                events = ms.between(run, 'press', 'end')
                self.assertEqual(len(ms.sounds(events)), taps)
                self.assertEqual(ms.bridge_methods(events), [method])
                self.assertEqual(run.select('bridge', method=method)[0]['delivered'], False)
                self.assertAlmostEqual(run.nodes(name)[0]['scale'][0], 0.5, delta=0.02)

    def test_play_panel_share_more_and_home(self):
        setup = 'frames 1\n' + PLAY_PANEL + PLAY_GEAR + 'wait 1.5\n'
        run, _ = self.press(setup, 'Setting_Playarea/Panel_Menus[3]/Share_Item', 'wait 0.2\ndump Share_Item\n')
        events = ms.between(run, 'press', 'end')
        self.assertEqual((len(ms.sounds(events)), ms.bridge_methods(events)), (1, ['shareApp']))
        share = [n for n in run.nodes('Share_Item') if 'Setting_Playarea' in n['path']][0]
        self.assertAlmostEqual(share['scale'][0], 0.5, delta=0.02)

        run, _ = self.press(setup, 'Setting_Playarea/Panel_Menus[4]/More_Item', 'wait 0.3\ndump More_Item\n')
        events = ms.between(run, 'press', 'end')
        self.assertEqual((len(ms.sounds(events)), ms.bridge_methods(events)), (1, ['moreGames']))

        run, _ = self.press(setup, 'Setting_Playarea/Panel_Menus[1]/Home_Item',
                            'wait 0.2\ndump Home_Item\necho half\nframes 10\ndump\necho at\nframes 20\ndump\n')
        home = run.dumps()[0][0]
        self.assertAlmostEqual(home['scale'][0], 0.9, delta=0.01)
        self.assertEqual(harness.find_nodes(run.dumps()[1], name='PlayArea_Exit_Loading'), [])
        loading = harness.find_nodes(run.dumps()[2], name='PlayArea_Exit_Loading')
        self.assertEqual(len(loading), 1)
        self.assertEqual((loading[0]['path'], loading[0]['z']),
                         ('Scene/Mainscreen/PlayArea_Exit_Loading', 100000))
        # The panel itself stays fanned out.
        self.assertEqual(item_centres(run.dumps()[2], 'Setting_Playarea')[4], (90, 480))


class PressAnimations(harness.GameTest):
    # On a tall screen the button scale s = (sx + sy) / 2 is not 1: every scale below is a factor
    # of s. Samples are (frames since the tap, scale / s).
    SCREEN = ['--screen', '1080x1920']
    S = (1 + 1366 / 1024.0) / 2
    PRESS = {
        'A': [(18, 0.5), (27, 0.85), (36, 1.2), (42, 1.1), (48, 1), (60, 1)],
        'B': [(6, 0.75), (12, 0.5), (24, 1), (36, 1)],
        'C': [(12, 0.9), (18, 0.95), (24, 1)],
        'D': [(12, 2 / 3.0), (18, 0.5), (36, 1), (42, 1), (48, 1)],
        'none': [(18, 1), (36, 1)],
    }

    def panel_setup(self, panel):
        if panel == 'Baby_setting_panel':
            return ms.SETTLED
        nodes = self.run_script('frames 1\n' + PLAY_PANEL + 'dump\n', store=self.store + '.gear',
                                args=self.SCREEN).last_dump()
        gear = harness.find_nodes(nodes, path='Setting_Playarea/Panel_Menus[0]/Setting_Item')[0]
        return 'frames 1\n' + PLAY_PANEL + harness.tap_node(gear) + 'wait 1.5\n'

    def test_each_button_runs_its_press_around_the_button_scale(self):
        cases = [('Baby_setting_panel', 'Rate_Item', 1, 'A'), ('Baby_setting_panel', 'Sound_Item', 2, 'A'),
                 ('Baby_setting_panel', 'Share_Item', 3, 'B'), ('Baby_setting_panel', 'More_Item', 4, 'A'),
                 ('Setting_Playarea', 'Home_Item', 1, 'C'), ('Setting_Playarea', 'Sound_Item', 2, 'none'),
                 ('Setting_Playarea', 'Share_Item', 3, 'B'), ('Setting_Playarea', 'More_Item', 4, 'D')]
        for panel, name, index, press in cases:
            with self.subTest(panel=panel, item=name):
                setup = self.panel_setup(panel)
                layout = self.run_script(setup + 'dump\n', store=self.store + '.layout.' + panel,
                                         args=self.SCREEN).last_dump()
                item = lambda nodes, n, i: harness.find_nodes(nodes, path='%s/Panel_Menus[%d]/%s' % (panel, i, n))[0]
                self.assertAlmostEqual(item(layout, 'Setting_Item', 0)['scale'][0], 1.2 * self.S, places=3)
                self.assertAlmostEqual(item(layout, name, index)['scale'][0], self.S, places=3)
                script, done = setup + harness.tap_node(item(layout, name, index)), 0
                for k, (frame, _) in enumerate(self.PRESS[press]):
                    script += 'frames %d\ndump %s\necho %d\n' % (frame - done, name, k)
                    done = frame
                run = self.run_script(script, args=self.SCREEN)
                seen = [[n for n in g if panel in n['path']][0]['scale'] for g in run.dumps()]
                for (frame, factor), scale in zip(self.PRESS[press], seen):
                    self.assertAlmostEqual(scale[0], factor * self.S, delta=0.003, msg='frame %d' % frame)
                    self.assertEqual(scale[0], scale[1])


if __name__ == '__main__':
    harness.main()
