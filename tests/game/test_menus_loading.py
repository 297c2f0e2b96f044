"""The two loading layers through the headless harness: their cover, the pacing of the bar and its
label, the banner and advertisement calls, and the finish into the next scene. The exit-loading
layer is put on the main screen by the `exit-loading` test hook, as the play area's home button
would add it to its screen."""
import os

import harness
import menus_support as ms

ENTER = ms.SETTLED + 'echo start\ntap 384 300\n'
EXIT = ms.SETTLED + 'echo start\ntest exit-loading\n'


class Cover(harness.GameTest):
    def test_both_layers_build_the_same_cover_in_design_units(self):
        H = 1366
        sy = H / 1024.0
        for name, start, container_z in (('Play_Area_Enter_Loading', ENTER, 50000),
                                         ('PlayArea_Exit_Loading', EXIT, 100000)):
            with self.subTest(name):
                run = self.run_script(start + 'dump\necho a\nwait 0.5\ndump Loading_Title\n'
                                      'echo b\nwait 0.5\ndump Loading_Title\n', args=['--screen', '1080x1920'])
                nodes = [n for n in run.dumps()[0] if n['path'].startswith('Scene/Mainscreen/' + name)]
                node = lambda n: harness.find_nodes(nodes, name=n)[0]
                self.assertEqual((node(name)['z'], node('Loading_Container')['z']), (100000, container_z))
                bg = node('Loading_Bg_Item')
                self.assertEqual((bg['texture'], bg['scale']),
                                 ('Glimmora_MainScreen_Bg.jpg', [1, round(sy, 4)]))
                self.assertEqual(node('Loading_Bg_Menu')['pos'], [384, H / 2])
                title = node('Loading_Title')
                self.assertEqual((title['pos'], title['scale']), ([384, H / 2], [0.8, 0.8]))
                for part, texture in (('Loading_Bar_Back', 'Level_Change_Loading_Bar_Back.png'),
                                      ('Loading_Bar', 'Level_Change_Loadnig_line_inside.png')):
                    n = node(part)
                    self.assertEqual((n['texture'], n['anchor'], n['scale']), (texture, [0, 0.5], [1, 1]))
                    self.assertEqual(n['pos'][0], 140)
                    self.assertAlmostEqual(n['pos'][1], 284 * sy, places=3)
                self.assertEqual(node('Loading_Bar')['percent'], 0)
                label = node('Loading_Label')
                self.assertEqual((label['text'], label['z'], label['pos'][0]), ('0%', 100, 638))
                self.assertAlmostEqual(label['pos'][1], 284 * sy, places=3)
                # The bar draws over its frame.
                order = [n['name'] for n in nodes]
                self.assertLess(order.index('Loading_Bar_Back'), order.index('Loading_Bar'))
                # Rocking: to -3 degrees over 0.5 s, then to +3 over 0.5 s.
                rocks = [[n for n in g if name in n['path']][0]['rot'] for g in run.dumps()[1:]]
                self.assertEqual(rocks, [-3, 3])

    def test_the_exit_layer_is_stretched_once_more_about_the_window_centre(self):
        for screen, H in (('768x1024', 1024), ('1080x1920', 1366)):
            with self.subTest(screen):
                run = self.run_script(EXIT + 'frames 1\ndump PlayArea_Exit_Loading\n',
                                      args=['--screen', screen])
                layer = run.node('PlayArea_Exit_Loading')
                self.assertEqual(layer['scale'], [1, round(H / 1024.0, 4)])
                self.assertEqual(layer['anchor'], [0.5, 0.5])
                y0, y1 = layer['world'][1], layer['world'][3]
                self.assertAlmostEqual((y0 + y1) / 2, H / 2, places=2)
                self.assertAlmostEqual(y1 - y0, H * H / 1024.0, places=2)


class LabelColour(harness.GameTest):
    def test_black_on_the_way_in_white_on_the_way_out(self):
        shots = {}
        for name, start in (('enter', ENTER), ('exit', EXIT)):
            shot = os.path.join(self.tmp, name + '.png')
            run = self.run_script(start + 'frames 1\ndump Loading_Label\nshot %s\n' % shot,
                                  args=['--shots', self.tmp], store=self.store + name)
            shots[name] = (ms.read_png(os.path.join(self.tmp, name + '.png')),
                           [n for n in run.last_dump() if 'Loading' in n['path']][0]['world'])
        (w, h, enter), box = shots['enter']
        exit_rows = shots['exit'][0][2]
        self.assertEqual(box, shots['exit'][1])
        x0, y0, x1, y1 = [int(round(v)) for v in box]
        lum = lambda p: p[0] + p[1] + p[2]
        glyph = [(enter[h - 1 - y][x], exit_rows[h - 1 - y][x]) for x in range(x0, x1) for y in range(y0, y1)
                 if abs(lum(enter[h - 1 - y][x]) - lum(exit_rows[h - 1 - y][x])) > 300]
        self.assertGreater(len(glyph), 20)
        self.assertTrue(all(lum(a) < lum(b) for a, b in glyph))
        self.assertLessEqual(min(lum(a) for a, _ in glyph), 30)
        self.assertGreaterEqual(max(lum(b) for _, b in glyph), 735)


class Pacing(harness.GameTest):
    def label_texts(self, run):
        texts = []
        for group in run.dumps():
            if group and group[0]['name'] == 'Loading_Label' and (not texts or texts[-1] != group[0]['text']):
                texts.append(group[0]['text'])
        return texts

    def test_exit_loading_paces_then_advertises_and_returns_to_a_new_main_screen(self):
        run = self.run_script(EXIT + ''.join('frames 1\ndump Loading_Label\necho f\n' for _ in range(480)) +
                              'wait 1.2\ndump\n')
        self.assertEqual(self.label_texts(run), ['0%'] + [str(n) for n in range(2, 101, 2)])
        start = run.last('echo', text='start')['t']
        after = ms.after_echo(run, 'start')
        banner = [e for e in after if e['ev'] == 'bridge' and e['method'] == 'show_RectAngle_BannerAd']
        self.assertEqual([e['args'] for e in banner], [[1]])
        self.assertAlmostEqual(banner[0]['t'] - start, 0.3, delta=0.02)
        replace = run.last('replace')
        self.assertEqual((replace['scene'], replace['transition'], replace['duration']),
                         ('Mainscreen', 'radial', 1))
        self.assertAlmostEqual(replace['t'] - start, 7.65, delta=0.05)
        finish = [(e['ev'], e.get('method')) for e in after
                  if e['t'] == replace['t'] and e['ev'] in ('bridge', 'replace')]
        self.assertEqual(finish, [('bridge', 'hide_RectAngle_BannerAd'), ('bridge', 'showFullAd'),
                                  ('replace', None)])
        self.assertAlmostEqual(run.last('scene')['t'] - replace['t'], 1.0, delta=0.02)
        self.assertEqual(run.last('scene')['scene'], 'Mainscreen')
        # A new main screen, built at the finish: its panel fans out again with the tap sound.
        self.assertEqual(run.nodes('PlayArea_Exit_Loading'), [])
        self.assertEqual(len([e for e in after if e['ev'] == 'sound' and e['t'] == replace['t']]), 1)

    def test_ticks_every_tenth_of_a_second_into_the_play_area(self):
        run = self.run_script(ENTER + 'echo tapped\n' +
                              ''.join('wait 0.1\ndump Loading_Bar\necho f\n' for _ in range(49)))
        percents = [g[0]['percent'] for g in run.dumps()]
        self.assertEqual(percents, [2 * (k + 1) for k in range(49)])

    def test_touches_on_the_exit_layer_reach_nothing_underneath(self):
        nodes = ms.main_screen_nodes(self)
        pokes = ''.join(ms.tap(nodes, n) for n in ('Play_Item', 'Multi_Item', 'Social_Icon', 'Setting_Item'))
        run = self.run_script(EXIT + 'wait 1\necho poke\n' + pokes + 'echo done\n')
        self.assertEqual([e for e in ms.between(run, 'poke', 'done')
                          if e['ev'] in ('sound', 'bridge', 'replace')], [])


if __name__ == '__main__':
    harness.main()
