"""The completion view after the last dress-up pick, and the play area's More and Rate buttons,
through the headless binary."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from dressup_common import enter_play_area  # noqa: E402
from harness import find_nodes  # noqa: E402

BALLOONS = [  # name, file, colour, design x
    ('Balloon_Red', 'ballon_Red.plist', [255, 0, 0], 100),
    ('Balloon_Green', 'ballon_Green.plist', [0, 255, 0], 200),
    ('Balloon_Purple', 'ballon_Purple.plist', [255, 0, 255], 300),
    ('Balloon_Blue', 'ballon_Blue.plist', [0, 0, 255], 400),
]
CLICK = 'Glimmora_Click.mp3'
RUBBING = 'Glimmora_Rubbing.mp3'


def kinds(events, ev, key):
    return [e[key] for e in events if e.get('ev') == ev]


class PlayArea:
    """A play area through a pipe, brought to the last pick (category 12) on request."""

    def __init__(self, test, args=(), before=()):
        self.t = test
        self.s, self.W, self.H = enter_play_area(test, args, before)

    def node(self, name, path=None):
        if path is None:
            return self.s.node(name)
        found = find_nodes(self.s.dump(name), path=path)
        self.t.assertEqual(len(found), 1, path)
        return found[0]

    def tap(self, name, after='wait 1', path=None):
        self.s.sync()
        self.s.tap(self.node(name, path))
        self.s.send(after)
        return self.s.sync()

    def last_pick(self):
        """Task 29 armed and item 1 of category 12 picked: the Next button waits with tag 29."""
        self.s.send('test task 29', 'wait 1.2')
        self.tap('Item_Button[1]')
        self.t.assertEqual(self.node('Next_Item')['tag'], 29)

    def complete(self):
        self.last_pick()
        return self.tap('Next_Item', after='frames 1')

    def fan(self):
        """The settings panel's fan: gear rotation and the button menus' places."""
        nodes = self.s.dump()
        gear = find_nodes(nodes, 'Setting_Item', path='Setting_Playarea/Panel_Menus[0]/Setting_Item')[0]
        menus = [n['pos'] for n in nodes if n['path'].startswith('Scene/RodiRir/Setting_Playarea/Panel_Menus[')
                 and n['type'] == 'Menu']
        return gear['rot'] % 360, menus


class Completion(harness.GameTest):
    def check_view(self, p, rated):
        ev = p.complete()
        order = [(e['ev'], e.get('method') or e.get('file')) for e in ev if e['ev'] in ('bridge', 'sound')]
        ad = order.index(('bridge', 'showFullAd'))
        cheer = order.index(('sound', 'cheering.mp3'))
        self.assertLess(ad, cheer)
        ratings = [i for i, o in enumerate(order) if o == ('bridge', 'showRatingBarDialog')]
        if rated:
            self.assertEqual(ratings, [])
        else:
            self.assertEqual(len(ratings), 1)
            self.assertGreater(ratings[0], cheer)
        self.assertEqual([e for e in ev if e['ev'] == 'store'], [])

        nodes = p.s.dump()
        sx, sy = p.W / 768.0, p.H / 1024.0
        layer = find_nodes(nodes, 'Complete_Layer')[0]
        self.assertEqual(layer['path'], 'Scene/RodiRir/Complete_Layer')
        self.assertEqual((layer['type'], layer['z'], layer['pos'], layer['size'], layer['opacity'], layer['color']),
                         ('LayerColor', 999, [0, 0], [p.W, p.H], 0, [0, 0, 0]))
        emitters = [n for n in nodes if n['type'] == 'ParticleSystem']
        self.assertEqual([n['name'] for n in emitters], [b[0] for b in BALLOONS])
        for n, (name, file, colour, x) in zip(emitters, BALLOONS):
            self.assertEqual(n['path'], 'Scene/RodiRir/Complete_Layer/' + name)
            self.assertEqual((n['file'], n['color'], n['z']), (file, colour, 100))
            self.assertAlmostEqual(n['pos'][0], sx * x, places=3)
            self.assertEqual(n['pos'][1], 0)
            self.assertAlmostEqual(n['scale'][0], sx, places=3)
            self.assertAlmostEqual(n['scale'][1], sy, places=3)
        menu = find_nodes(nodes, 'BlackBG_Menu')[0]
        item = find_nodes(nodes, 'BlackBG_Item')[0]
        self.assertEqual((menu['path'], menu['type'], menu['z'], menu['pos']),
                         ('Scene/RodiRir/BlackBG_Menu', 'Menu', 99, [0, 0]))
        self.assertEqual((item['path'], item['texture'], item['opacity']),
                         ('Scene/RodiRir/BlackBG_Menu/BlackBG_Item', 'black_bg.png', 150))
        self.assertAlmostEqual(item['scale'][0], sx + sy, places=3)
        self.assertAlmostEqual(item['scale'][1], sx + sy, places=3)
        # The strip is parked and Next stays out.
        self.assertEqual(find_nodes(nodes, 'SubTool_Panel')[0]['pos'], [p.W + 1000, 200])
        p.s.send('wait 2')
        self.assertGreaterEqual(p.node('Next_Menu')['world'][0], p.W)
        return nodes

    def test_view_asks_for_rating_while_not_rated(self):
        self.check_view(PlayArea(self), rated=False)

    def test_view_does_not_ask_a_player_who_rated(self):
        p = PlayArea(self, before=['set Rate_Once bool true'])
        self.check_view(p, rated=True)
        # The Rate button still opens the dialog.
        ev = p.tap('RateUs_Item')
        self.assertEqual(kinds(ev, 'sound', 'file'), [CLICK])
        self.assertEqual(kinds(ev, 'bridge', 'method'), ['showRatingBarDialog'])

    def test_emitters_on_a_tall_window(self):
        p = PlayArea(self, args=('--screen', '1080x1920'))
        self.assertGreater(p.H, 1024)
        nodes = self.check_view(p, rated=False)
        xs = [n['pos'][0] for n in nodes if n['type'] == 'ParticleSystem']
        self.assertEqual(xs, [100, 200, 300, 400])

    def test_view_fans_the_settings_out_and_folds_an_open_fan(self):
        for unfolded_before in (False, True):
            with self.subTest(unfolded_before=unfolded_before):
                p = PlayArea(self)
                folded = p.fan()
                p.last_pick()
                if unfolded_before:
                    p.tap('Setting_Item', after='wait 1.5')
                    self.assertNotEqual(p.fan(), folded)
                opened = p.fan()
                p.tap('Next_Item', after='wait 1.5')
                after = p.fan()
                if unfolded_before:
                    self.assertEqual(after, folded)
                else:
                    self.assertEqual(after[0], 180)
                    self.assertNotEqual(after[1], opened[1])
                p.s.close()


class AfterCompletion(harness.GameTest):
    def test_black_button_swallows_taps_on_the_play_area(self):
        for completed in (False, True):
            with self.subTest(completed=completed):
                p = PlayArea(self)
                if completed:
                    p.complete()
                    p.s.send('wait 1')
                # A paint step armed under the black button: strokes would rub.
                p.s.send('test step 2', 'wait 0.5')
                x, y = p.W / 2.0, p.H / 2.0
                if completed:
                    black = p.node('BlackBG_Item')['world']
                    self.assertTrue(black[0] <= x - 100 and x + 100 <= black[2] and black[1] <= y <= black[3], black)
                p.s.sync()
                p.s.send(harness.drag_line(x - 100, y, x + 100, y, 20), 'wait 0.5')
                ev = p.s.sync()
                rub = [f for f in kinds(ev, 'sound', 'file') if f == RUBBING]
                self.assertEqual(bool(rub), not completed)
                p.s.close()

    def test_black_button_tap_does_nothing(self):
        p = PlayArea(self)
        p.complete()
        p.s.send('wait 2')
        before = p.node('Char_Layer')
        p.s.sync()
        p.s.send('tap %d %d' % (p.W // 2, p.H // 2), 'wait 1')
        ev = p.s.sync()
        self.assertEqual([e['ev'] for e in ev if e['ev'] in ('sound', 'bridge', 'store', 'replace')], [])
        self.assertEqual(p.node('Char_Layer'), dict(before, t=p.node('Char_Layer')['t']))

    def test_more_rate_and_settings_still_work(self):
        p = PlayArea(self)
        p.complete()
        p.s.send('wait 2')
        ev = p.tap('More_Item', path='RodiRir/More_Menu/More_Item')
        self.assertEqual(kinds(ev, 'sound', 'file'), [CLICK])
        self.assertEqual(kinds(ev, 'bridge', 'method'), ['moreGames'])
        ev = p.tap('RateUs_Item')
        self.assertEqual(kinds(ev, 'sound', 'file'), [CLICK])
        self.assertEqual(kinds(ev, 'bridge', 'method'), ['showRatingBarDialog'])
        # The fanned-out home button leads back to the main screen.
        p.tap('Home_Item', after='wait 12')
        replaced = [e for e in p.s.events if e.get('ev') == 'replace']
        self.assertEqual((replaced[-1]['scene'], replaced[-1]['transition']), ('Mainscreen', 'radial'))


if __name__ == '__main__':
    harness.main()
