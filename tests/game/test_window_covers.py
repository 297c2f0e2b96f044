"""Layers meant to cover the window (the language popup's backdrop, the celebration's black
button) cover it on every portrait shape from 3:4 to 9:20: evenly dimmed, with no band or edge
left bright, and taking every tap, through the headless binary."""
import os

import harness
import menus_support as ms
from dressup_common import enter_play_area

# Physical screens: 3:4, 9:16, a 390 x 844 phone, 9:20.
SCREENS = ['768x1024', '1080x1920', '390x844', '1080x2400']
# black_bg.png is black at alpha 190 over the whole image.
KEPT = 65 / 255.0
POPUP_PARTS = ('Lang_Bg_Item', 'Lang_Cover[')


def window_points(screen):
    w, h = (int(v) for v in screen.split('x'))
    return 768, -(-768 * h // w)


class LanguagePopup(harness.GameTest):
    def shots(self, screen):
        """(popup shot, the same moment without the popup, the popup's node records)."""
        args = ['--screen', screen]
        nodes = ms.main_screen_nodes(self, args)
        # A tap takes two frames: the plain run spends them without opening anything.
        opened = self.run_script(ms.SETTLED + ms.tap(nodes, 'Multi_Item') + 'wait 2.5\nshot %s\n' % os.path.join(self.tmp, 'popup.png') +
                                 'dump\n', args=args, name='popup.txt')
        self.run_script(ms.SETTLED + 'frames 2\nwait 2.5\nshot %s\n' % os.path.join(self.tmp, 'plain.png'), args=args, name='plain.txt')
        read = lambda f: ms.read_png(os.path.join(self.tmp, f))
        return read('popup.png'), read('plain.png'), opened.last_dump()

    def test_the_whole_window_is_dimmed_evenly(self):
        for screen in SCREENS:
            with self.subTest(screen=screen):
                (w, h, popup), (_, _, plain), nodes = self.shots(screen)
                W, H = window_points(screen)
                self.assertEqual((w, h), (W, H))  # shots are a pixel a point
                f = 1.0
                # Rows that show the popup's own board, buttons and close control are left out;
                # every other row, above, below and across the backdrop's edges, must be the
                # screen below it dimmed by the backdrop's alpha.
                masked = set()
                for n in nodes:
                    if '/LanguageSelection/' not in n['path'] or n['type'] == 'Menu' or not n['shown']:
                        continue
                    if n['name'].startswith(POPUP_PARTS):
                        continue
                    x0, y0, x1, y1 = n['world']
                    masked.update(range(max(0, int((H - y1) * f) - 1), min(h, int((H - y0) * f) + 2)))
                checked, worst = 0, (0, None)
                for y in range(h):
                    if y in masked:
                        continue
                    checked += 1
                    for x in range(0, w, 3):
                        for c in range(3):
                            d = abs(popup[y][x][c] - plain[y][x][c] * KEPT)
                            if d > worst[0]:
                                worst = (d, (x, y, c))
                self.assertGreater(checked, h // 5)
                self.assertLessEqual(worst[0], 2.0, 'pixel %s is not dimmed as the backdrop dims' % (worst[1],))

    def test_taps_anywhere_outside_the_board_reach_nothing_below(self):
        for screen in SCREENS:
            with self.subTest(screen=screen):
                args = ['--screen', screen]
                W, H = window_points(screen)
                nodes = ms.main_screen_nodes(self, args)
                # The main screen's buttons, then the very top and bottom rows of the window.
                pokes = ''.join(ms.tap(nodes, n) for n in ('Play_Item', 'Social_Icon', 'Setting_Item'))
                pokes += 'tap 384 1\ntap 384 %d\n' % (H - 1)
                run = self.run_script(ms.SETTLED + ms.tap(nodes, 'Multi_Item') + 'wait 2.5\necho under\n' +
                                      pokes + 'wait 0.5\ndump\n', args=args)
                under = ms.after_echo(run, 'under')
                self.assertEqual([e for e in under if e['ev'] in ('sound', 'bridge', 'store', 'replace')], [])
                last = run.last_dump()
                for name in ('Play_Area_Enter_Loading', 'SocialMedia'):
                    self.assertEqual(harness.find_nodes(last, name=name), [])


class Celebration(harness.GameTest):
    def complete(self, screen):
        s, W, H = enter_play_area(self, ['--screen', screen])
        s.send('test task 29', 'wait 1.2')
        s.tap(s.node('Item_Button[1]'))
        s.send('wait 1')
        s.sync()
        s.tap(s.node('Next_Item'))
        s.send('wait 2')
        s.sync()
        return s, W, H

    def test_the_black_button_and_its_bands_cover_the_window_at_one_opacity(self):
        for screen in SCREENS:
            with self.subTest(screen=screen):
                s, W, H = self.complete(screen)
                parts = [n for n in s.dump() if n['name'] == 'BlackBG_Item' or n['name'].startswith('BlackBG_Cover[')]
                for n in parts:
                    self.assertTrue(n['shown'], n['path'])
                    self.assertEqual(n['texture'], 'black_bg.png')
                    # Bands are children of the black button: its opacity is theirs.
                    if n['name'] != 'BlackBG_Item':
                        self.assertIn('/BlackBG_Item/', n['path'])
                        self.assertEqual(n['opacity'], 255)
                # Every row of the window lies in one of the boxes, across its whole width.
                for y in [0.5] + [k * 16 + 0.5 for k in range(int(H) // 16)] + [H - 0.5]:
                    spans = sorted((n['world'][0], n['world'][2]) for n in parts
                                   if n['world'][1] <= y <= n['world'][3])
                    self.assertTrue(spans and spans[0][0] <= 0 and max(e for _, e in spans) >= W, (screen, y))
                s.close()

    def test_strokes_in_the_top_band_rub_nothing(self):
        # The face moved into the band above the black button's own box, a paint step armed: a
        # stroke over it would rub if the band let touches through.
        screen = '1080x2400'
        s, W, H = self.complete(screen)
        black = s.node('BlackBG_Item')['world']
        self.assertLess(black[3], H - 200)
        s.send('test step 2', 'wait 0.5')
        layer = s.node('Char_Layer')
        points = [n for n in s.dump() if n['name'].startswith('Check_Point') and n['tag'] == 1]
        ys = sorted((n['world'][1] + n['world'][3]) / 2.0 for n in points)
        mid = ys[len(ys) // 2]
        x0, y0 = layer['pos']
        target = (black[3] + H) / 2.0
        s.send('test frame %s %d %d' % (harness.fmt(layer['scale'][0]), round(x0), round(y0 + target - mid)),
               'frames 1')
        s.sync()
        s.send(harness.drag_line(W / 2.0 - 150, target, W / 2.0 + 150, target, 30), 'wait 0.5')
        ev = s.sync()
        self.assertEqual([e for e in ev if e['ev'] == 'sound' and e['file'] == 'Glimmora_Rubbing.mp3'], [])
        s.close()


if __name__ == '__main__':
    harness.main()
