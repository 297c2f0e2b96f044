"""The main screen through the headless harness: the language title on it and on both loading
layers, what opening it plays and shows, its layout and animations, Play into the play area,
and the back key."""
import os

import harness
import menus_support as ms


class Titles(harness.GameTest):
    def titles(self, stored, device):
        setup = '' if stored is None else 'set set_language int %d\n' % stored
        run = self.run_script(
            setup + ms.SETTLED + 'dump Title_Image\necho main\n'
            'tap 384 300\nframes 1\ndump Loading_Title\necho enter\n'
            'test exit-loading\nframes 1\ndump Loading_Title\n',
            store=self.store + '.%s.%s' % (stored, device), args=['--language', device])
        groups = run.dumps()
        main = groups[0][0]['texture'] if groups[0] else None
        enter = groups[1][0]['texture']
        exits = [n['texture'] for n in groups[2] if 'PlayArea_Exit_Loading' in n['path']]
        return main, enter, exits[0]

    def test_the_title_follows_the_stored_choice_else_the_device_language(self):
        device_titles = {'fr': 4, 'it': 3, 'pt': 3, 'ja': 8}
        cases = [(stored, dev, n) for stored in (None, 0, 12, -1) for dev, n in device_titles.items()]
        cases += [(stored, dev, stored) for stored in (6, 7) for dev in ('fr', 'ja', 'en')]
        cases += [(5, 'de', 5), (1, 'es', 1), (11, 'ar', 11)]
        for stored, device, want in cases:
            with self.subTest(stored=stored, device=device):
                self.assertEqual(self.titles(stored, device), (ms.title_file(want),) * 3)

    def test_the_device_table(self):
        for device, want in [('ar', 1), ('zh', 2), ('en', 3), ('de', 5), ('ko', 9), ('ru', 10),
                             ('es', 11)]:
            with self.subTest(device=device):
                run = self.run_script('frames 1\ndump Title_Image\n', store=self.store + device,
                                      args=['--language', device])
                self.assertEqual(run.node('Title_Image')['texture'], ms.title_file(want))


    def test_a_missing_title_image_leaves_the_screen_without_a_title(self):
        assets = os.path.join(self.tmp, 'assets')
        os.mkdir(assets)
        for name in os.listdir(harness.ASSETS):
            if name != ms.title_file(4):
                os.symlink(os.path.join(harness.ASSETS, name), os.path.join(assets, name))
        run = self.run_script('frames 1\ndump\n', args=['--language', 'fr', '--assets', assets])
        self.assertEqual(run.nodes('Title_Image'), [])
        self.assertEqual(len(run.nodes('Play_Item')), 1)
        self.assertEqual(run.last('scene')['scene'], 'Mainscreen')


class SocialIconHitTest(harness.GameTest):
    def test_only_a_touch_inside_the_icon_box_opens_the_popup(self):
        box = ms.main_screen_nodes(self)
        x0, y0, x1, y1 = harness.find_nodes(box, name='Social_Icon')[0]['world']
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        cases = [((cx, cy), True), ((x0 + 1, y0 + 1), True), ((x1 - 1, y1 - 1), True),
                 ((x0 - 2, cy), False), ((cx, y1 + 2), False), ((x1 + 2, y0 - 2), False)]
        for (x, y), opens in cases:
            with self.subTest(x=x, y=y):
                run = self.run_script(ms.SETTLED + 'echo touch\n' + 'down %s %s\nframes 1\n' % (
                    harness.fmt(x), harness.fmt(y)) + 'dump SocialMedia\nup %s %s\nframes 1\n' % (
                    harness.fmt(x), harness.fmt(y)), store=self.store + '%s_%s' % (x, y))
                popups = run.select('node', name='SocialMedia')
                self.assertEqual(len(popups), 1 if opens else 0)
                self.assertEqual(len(ms.sounds(ms.after_echo(run, 'touch'))), 1 if opens else 0)


class Opening(harness.GameTest):
    def test_one_tap_sound_the_panel_fanned_upward_and_the_start_up_audio(self):
        run = self.run_script(ms.SETTLED + 'dump\n')
        self.assertEqual(len(ms.sounds(run.events)), 1)
        self.assertEqual([e for e in run.events if e['ev'] == 'sound'][0]['loop'], False)
        panel = run.node('Baby_setting_panel')
        self.assertEqual((panel['pos'], panel['z']), ([-630, 20], 100))
        fan = [run.node('Panel_Menus[%d]' % i)['world'] for i in range(5)]
        self.assertEqual([w[0] for w in fan], [70] * 5)
        self.assertEqual([w[1] for w in fan], [170, 290, 410, 530, 650])
        self.assertTrue(all(run.node('Panel_Menus[%d]' % i)['actions'] == 0 for i in range(5)))
        self.assertEqual([(e['file'], e['loop']) for e in run.select('music')],
                         [('Glimmora_BG_Sound.mp3', True)])
        vols = [{k: e[k] for k in ('music', 'effects') if k in e} for e in run.select('volume')]
        self.assertEqual(vols[:2], [{'music': 0.3}, {'effects': 1}])

    def test_layout_z_orders_and_images(self):
        run = self.run_script('frames 1\ndump\n', args=['--screen', '1080x1920'])
        H = 1366
        sy = H / 1024.0
        want = {
            # name: (texture, z, pos)
            'Main_Bg': ('Glimmora_MainScreen_Bg.jpg', 0, [384, H / 2]),
            'Title_Image': (ms.title_file(3), 10, [384, H - 350]),
            'DressUp_Floor': ('Glimmora_DressUp_Panel.png', 5000, [384, 0]),
            'Play_Item': ('Play_Button.png', 0, [0, 0]),
            'Multi_Item': ('Multi_Button.png', 0, [0, 0]),
            'Social_Icon': ('Social_Media_1.png', 500, [668, 500]),
        }
        for name, (texture, z, pos) in want.items():
            with self.subTest(name):
                n = run.node(name)
                self.assertEqual((n['texture'], n['z'], n['pos']), (texture, z, pos))
        for name in ('Main_Bg', 'DressUp_Floor', 'Social_Icon'):
            self.assertEqual(run.node(name)['scale'], [1, round(sy, 4)])
        self.assertEqual(run.node('Title_Image')['anchor'], [0.5, 0])
        floor_h = run.node('DressUp_Floor')['size'][1]
        char = run.node('Main_Char')
        self.assertEqual((char['pos'], char['anchor'], char['z']), ([384, floor_h - 90], [0.5, 0], 0))
        self.assertEqual([run.node(m)['pos'] + [run.node(m)['z']] for m in ('Play_Menu', 'Multi_Menu')],
                         [[384, 300, 500], [668, 300, 500]])
        # The floor draws above everything else the screen builds.
        names = [n['name'] for n in run.last_dump() if n['path'].count('/') == 2]
        self.assertEqual(names[-1], 'DressUp_Floor')

    def test_title_and_play_animations(self):
        # One cycle is 5 s: rest 2 s, shrink to 0.9, hop twice, grow back (title 1.0, Play 0.95).
        # 3.25 s in: shrunk, at the top of the first hop.
        run = self.run_script('frames 1\necho start\nwait 3.25\ndump Title_Image\ndump Play_Item\n'
                              'echo mid\nwait 1.75\ndump Title_Image\ndump Play_Item\n')
        mid, end = run.dumps()[0], run.dumps()[1]
        by = lambda nodes, name: harness.find_nodes(nodes, name=name)[0]
        for name, rest_y in (('Title_Image', 674), ('Play_Item', 0)):
            self.assertEqual(by(mid, name)['scale'], [0.9, 0.9])
            self.assertAlmostEqual(by(mid, name)['pos'][1], rest_y + 20, delta=0.5)
        self.assertEqual(by(end, 'Title_Image')['scale'], [1, 1])
        self.assertEqual(by(end, 'Play_Item')['scale'], [0.95, 0.95])
        self.assertEqual(by(end, 'Play_Item')['pos'], [0, 0])

    def test_the_social_icon_runs_its_52_frame_cycle(self):
        order = list(range(1, 17)) + [16] * 7 + list(range(15, 6, -1)) + \
            [1, 2, 3, 4, 5, 6, 5, 4, 3, 2] * 2
        self.assertEqual(len(order), 52)
        # The animation starts with the screen; sample each frame's middle, over one cycle and
        # into the next.
        script = 'frames 1\n' + ''.join('wait 0.15\ndump Social_Icon\necho %d\n' % i for i in range(56))
        run = self.run_script(script)
        seen = [g[0]['texture'] for g in run.dumps()]
        want = ['Social_Media_%d.png' % order[(i + 1) % 52] for i in range(56)]
        self.assertEqual(seen, want)


class Play(harness.GameTest):
    def test_play_counts_up_then_fades_into_the_play_area(self):
        script = ms.SETTLED + 'echo tap\ntap 384 300\ndump Loading_Label\necho f\n' + \
            ''.join('frames 1\ndump Loading_Label\necho f\n' for _ in range(320)) + 'wait 0.5\n'
        run = self.run_script(script)
        after = ms.after_echo(run, 'tap')
        replace = run.last('replace')
        # The tap sound, and nothing else from the main screen until the play area is built.
        self.assertEqual(len(ms.sounds([e for e in after if e['t'] < replace['t']])), 1)
        texts = []
        for group in run.dumps():
            if group and (not texts or texts[-1] != group[0]['text']):
                texts.append(group[0]['text'])
        self.assertEqual(texts, ['0%'] + [str(n) for n in range(2, 101, 2)])
        tapped = ms.sounds(after)[0]['t']
        self.assertEqual((replace['scene'], replace['transition'], replace['duration']),
                         ('RodiRir', 'fade', 0.3))
        self.assertAlmostEqual(replace['t'] - tapped, 5.1, delta=0.05)
        self.assertEqual(len(run.select('replace')), 2)  # the first scene, then this one
        finish = [e for e in after if e['t'] == replace['t'] and e['ev'] in ('bridge', 'replace')]
        self.assertEqual([(e['ev'], e.get('method'), e.get('args')) for e in finish],
                         [('bridge', 'hide_RectAngle_BannerAd', []), ('replace', None, None),
                          ('bridge', 'SET_GAME_ANALITICS_METHOD', ['Glimmora_RodiRir_Enter'])])
        self.assertAlmostEqual(run.last('scene')['t'] - replace['t'], 0.3, delta=0.02)
        self.assertEqual(run.last('scene')['scene'], 'RodiRir')

    def test_the_loading_layer_covers_the_screen(self):
        run = self.run_script(ms.SETTLED + 'tap 384 300\nframes 1\ndump\n')
        layer = run.node('Play_Area_Enter_Loading')
        self.assertEqual(layer['z'], 100000)
        self.assertEqual(layer['path'], 'Scene/Mainscreen/Play_Area_Enter_Loading')
        self.assertEqual(run.node('Loading_Container')['z'], 50000)
        label = run.node('Loading_Label')
        self.assertEqual((label['text'], label['pos'], label['z']), ('0%', [638, 284], 100))

    def test_touches_and_the_back_key_during_the_loading_change_nothing(self):
        nodes = ms.main_screen_nodes(self)
        pokes = ''.join(ms.tap(nodes, n) for n in ('Multi_Item', 'Social_Icon', 'Setting_Item',
                                                  'Sound_Item', 'Play_Item', 'Rate_Item'))
        quiet = self.run_script(ms.SETTLED + 'tap 384 300\necho in\nwait 6\n',
                                store=self.store + '.quiet')
        busy = self.run_script(ms.SETTLED + 'tap 384 300\necho in\nwait 1\n' + pokes +
                               'drag 100 100 600 900 5\nkey back\nwait 6\n')
        def strip(run):
            return [(e['ev'], e.get('method'), e.get('scene'), e.get('file'), e.get('key'))
                    for e in ms.after_echo(run, 'in')
                    if e['ev'] in ('sound', 'bridge', 'replace', 'scene', 'store', 'volume')]
        got = [e for e in strip(busy) if e[1] != 'extiDialog']
        self.assertEqual(got, strip(quiet))
        self.assertEqual(busy.last('replace')['t'], quiet.last('replace')['t'])

    def test_the_banner_shows_on_about_half_of_the_entries(self):
        shown = 0
        for seed in range(1, 21):
            run = self.run_script(ms.SETTLED + 'tap 384 300\nframes 1\n',
                                  store=self.store + '.%d' % seed, args=['--seed', str(seed)])
            calls = run.select('bridge', method='show_RectAngle_BannerAd')
            self.assertLessEqual(len(calls), 1)
            for c in calls:
                self.assertEqual((c['signature'], c['args']), ('(I)V', [1]))
            shown += len(calls)
        self.assertTrue(4 <= shown <= 16, shown)


class BackKey(harness.GameTest):
    def test_back_calls_the_exit_dialog_once_per_release(self):
        run = self.run_script(ms.SETTLED + 'key back\nframes 1\nkey back\nframes 1\n')
        self.assertEqual(ms.bridge_methods(run.events), ['extiDialog', 'extiDialog'])


if __name__ == '__main__':
    harness.main()
