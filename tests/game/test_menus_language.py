"""The language popup through the headless harness: its entrance in the tall and the wide layout,
the buttons' delays, a choice that stores the language and rebuilds the main screen, and the
close button that moves the popup away."""
import harness
import menus_support as ms

PARKED = [564654592, 56456456]
TALL_GRID = [(-204, 207), (-4, 207), (196, 207), (-204, 42), (-4, 42), (196, 42),
             (-204, -112), (-4, -112), (196, -112), (-204, -277), (-4, -277)]
WIDE_GRID = [(310, 620), (510, 620), (710, 620), (310, 450), (510, 450), (710, 450),
             (310, 280), (510, 280), (710, 280), (310, 120), (510, 120)]
OPEN = ms.SETTLED + 'tap 668 300\n'  # the language button


def popup_layout(W, H):
    """Expected places for the window W x H: (close image, tag, scale, close from, close to,
    close z, item scale, item pulse low, item menu positions)."""
    if W <= H:
        sx, sy = W / 768.0, H / 1024.0
        return ('PopUp_Close.png', 420, (sx + sy) / 2, [-670, H / 2 + 348], [W / 2 + 286, H / 2 + 348],
                100, 0.7, 0.6, [[W / 2 + dx, H / 2 + dy] for dx, dy in TALL_GRID])
    kx, ky = W / 1024.0, H / 768.0
    return ('Nightbloom_Wardrobe_PopUp_Close.png', 1001, 1, [-815 * kx, 725 * ky], [815 * kx, 725 * ky],
            0, 0.6, 0.5, [[x * kx, y * ky] for x, y in WIDE_GRID])


class Entrance(harness.GameTest):
    def check_entrance(self, screen, W, H):
        image, tag, close_scale, close_from, close_to, close_z, item_scale, low, places = popup_layout(W, H)
        run = self.run_script(OPEN + 'dump\necho opened\nwait 1.1\ndump\necho one\nwait 1\ndump\n',
                              args=['--screen', screen])
        opened, one, two = run.dumps()
        node = lambda nodes, name: harness.find_nodes(nodes, name=name)[0]
        self.assertEqual(len(ms.sounds(ms.after_echo(run, 'opened'))), 0)
        popup = node(opened, 'LanguageSelection')
        self.assertEqual((popup['z'], popup['path']), (5000, 'Scene/Mainscreen/LanguageSelection'))
        bg = node(opened, 'Lang_Bg_Item')
        self.assertEqual((bg['texture'], bg['tag'], bg['scale']), ('black_bg.png', 1000, [1, 1]))
        self.assertEqual(node(opened, 'Lang_Bg_Menu')['pos'], [W / 2, H / 2])
        w, h = bg['size']
        board = node(opened, 'Lang_Board')
        self.assertEqual(board['texture'], 'popup.png')
        self.assertAlmostEqual(board['pos'][0], w / 2 - 500, delta=500 / 60.0 + 0.01)
        self.assertEqual(node(one, 'Lang_Board')['pos'], [w / 2, h / 2])

        close_item = node(opened, 'Lang_Close_Item')
        self.assertEqual((close_item['texture'], close_item['tag']), (image, tag))
        self.assertAlmostEqual(close_item['scale'][0], close_scale, places=3)
        if tag == 420:
            self.assertEqual(close_item['anchor'], [0.5, 1])
        close_menu = node(opened, 'Lang_Close_Menu')
        self.assertEqual((close_menu['visible'], close_menu['z']), (False, close_z))
        self.assertAlmostEqual(close_menu['pos'][1], close_from[1], places=3)
        self.assertLess(abs(close_menu['pos'][0] - close_from[0]), abs(close_to[0] - close_from[0]) / 30)
        for nodes, shown in ((one, False), (two, True)):
            m = node(nodes, 'Lang_Close_Menu')
            self.assertEqual(m['visible'], shown)
            for a, b in zip(m['pos'], close_to):
                self.assertAlmostEqual(a, b, places=3)

        for i in range(11):
            with self.subTest(button=i):
                item = node(opened, 'Lang_Items[%d]' % i)
                self.assertEqual((item['texture'], item['tag'], item['visible']),
                                 ('Language_%d.png' % (i + 1), i, False))
                self.assertAlmostEqual(item['scale'][0], item_scale, places=2)
                menu = node(opened, 'Lang_Menus[%d]' % i)
                self.assertEqual(menu['z'], 0)
                for a, b in zip(menu['pos'], places[i]):
                    self.assertAlmostEqual(a, b, places=3)
                self.assertTrue(node(one, 'Lang_Items[%d]' % i)['shown'])
                # Pulsing between the layout's two scales.
                self.assertTrue(low - 1e-4 <= node(two, 'Lang_Items[%d]' % i)['scale'][0] <= item_scale + 1e-4)
        # 1.1 s in: the pulse holds the scale for its first second, then shrinks towards `low`.
        self.assertAlmostEqual(node(one, 'Lang_Items[0]')['scale'][0], item_scale - (item_scale - low) * 0.1,
                               delta=0.004)

    def test_tall_window(self):
        self.check_entrance('1080x1920', 768, 1366)

    def test_wide_window(self):
        self.check_entrance('1024x768', 768, 576)


class Choice(harness.GameTest):
    def choose(self, button, setup='', when='wait 1.2\n'):
        nodes = self.run_script(OPEN + 'wait 2.1\ndump\n', store=self.store + '.layout').last_dump()
        return self.run_script(setup + OPEN + when + 'echo choose\n' +
                               ms.tap(nodes, 'Lang_Items[%d]' % button) + 'frames 2\ndump\nget set_language\n')

    def test_a_choice_stores_the_language_and_rebuilds_the_main_screen(self):
        for button, setup in ((0, ''), (10, ''), (3, 'set set_language int 4\n')):
            with self.subTest(button=button, setup=setup):
                run = self.choose(button, setup)
                after = ms.after_echo(run, 'choose')
                writes = [(e['ev'], e.get('key'), e.get('value')) for e in after
                          if e['ev'] in ('store', 'flush')]
                self.assertEqual(writes, [('store', 'set_language', button + 1), ('flush', None, None)])
                replace = [e for e in after if e['ev'] == 'replace']
                self.assertEqual([(e['scene'], e['transition']) for e in replace], [('Mainscreen', 'none')])
                # The new screen: its title follows the choice, no popup on it. The only sound is
                # the new panel's tap.
                self.assertEqual(run.node('Title_Image')['texture'], ms.title_file(button + 1))
                self.assertEqual(run.nodes('LanguageSelection'), [])
                self.assertEqual(len(ms.sounds(after)), 1)
                self.assertEqual(ms.sounds(after, ms.CLICK), [])
                self.assertEqual(run.last('value', key='set_language')['value'], button + 1)

    def test_language_buttons_do_nothing_during_the_first_second(self):
        run = self.choose(4, when='wait 0.5\n')
        after = ms.after_echo(run, 'choose')
        self.assertEqual([e for e in after if e['ev'] in ('store', 'replace', 'sound')], [])
        self.assertIsNone(run.last('value', key='set_language')['value'])


class Close(harness.GameTest):
    def test_close_works_only_after_two_seconds_and_parks_the_popup(self):
        nodes = self.run_script(OPEN + 'wait 2.1\ndump\n', store=self.store + '.layout').last_dump()
        close = ms.tap(nodes, 'Lang_Close_Item')
        run = self.run_script(OPEN + 'wait 1.5\necho early\n' + close + 'frames 1\ndump LanguageSelection\n'
                              'echo late\nwait 0.5\n' + close + 'frames 1\ndump LanguageSelection\n')
        early, late = run.dumps()
        self.assertEqual(early[0]['pos'], [0, 0])
        self.assertEqual(late[0]['pos'], PARKED)
        self.assertEqual(len(ms.sounds(ms.after_echo(run, 'late'), ms.CLICK)), 1)
        self.assertEqual(ms.sounds(run.events, ms.CLICK), ms.sounds(ms.after_echo(run, 'late'), ms.CLICK))

    def test_the_wide_close_button_also_closes(self):
        args = ['--screen', '1024x768']
        nodes = self.run_script(OPEN + 'wait 2.1\ndump\n', store=self.store + '.layout', args=args).last_dump()
        run = self.run_script(OPEN + 'wait 2.1\n' + ms.tap(nodes, 'Lang_Close_Item') +
                              'frames 1\ndump LanguageSelection\n', args=args)
        self.assertEqual(run.node('LanguageSelection')['pos'], PARKED)

    def test_the_main_screen_does_not_react_under_the_popup_and_does_after_close(self):
        screen = ms.main_screen_nodes(self)
        pokes = ''.join(ms.tap(screen, n) for n in ('Play_Item', 'Multi_Item', 'Social_Icon'))
        nodes = self.run_script(OPEN + 'wait 2.1\ndump\n', store=self.store + '.layout').last_dump()
        run = self.run_script(OPEN + 'wait 2.1\necho under\n' + pokes + 'frames 1\ndump\necho close\n' +
                              ms.tap(nodes, 'Lang_Close_Item') + 'echo closed\n' +
                              ms.tap(screen, 'Multi_Item') + 'frames 1\ndump\n')
        under = ms.between(run, 'under', 'close')
        self.assertEqual([e for e in under if e['ev'] in ('sound', 'bridge')], [])
        first = run.dumps()[0]
        for name in ('Play_Area_Enter_Loading', 'SocialMedia'):
            self.assertEqual(harness.find_nodes(first, name=name), [])
        self.assertEqual(len(harness.find_nodes(first, name='LanguageSelection')), 1)
        # After close the language button opens a new popup with the same entrance.
        self.assertEqual(len(ms.sounds(ms.after_echo(run, 'closed'))), 1)
        popups = run.nodes('LanguageSelection')
        self.assertEqual(sorted(p['pos'] == PARKED for p in popups), [False, True])
        fresh = [n for n in run.nodes('Lang_Items[0]') if not n['visible']]
        self.assertEqual(len(fresh), 1)


if __name__ == '__main__':
    harness.main()
