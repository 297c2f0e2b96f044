"""Touch began and touch ended: the massage on the foundation applier (full run, early release,
a second massage), the hidden applier, and what every touch end does (the looping sound stopped,
the hint badge shrunk). The massage is armed with `test task 4`; touches are real."""
import harness
from touch_common import Play, W, H, mid

RUBBING = 'Glimmora_Rubbing.mp3'
HOME_1 = [132, H / 2 - 226]
HOME_2 = [W - 164, H / 2 - 226]


def rubbing(ev):
    return [e for e in ev if e.get('ev') == 'sound' and e['file'] == RUBBING]


def stops(ev):
    return [e['id'] for e in ev if e.get('ev') == 'stop']


class Massage(harness.GameTest):
    def armed(self):
        g = Play(self).enter()
        g.task(4)
        g.expect_step(100)
        n = g.nodes()
        self.assertTrue(n['Foundation_Applier']['visible'])
        # The window point is compared with the applier's box as Char_Layer reports it.
        return g, mid(n['Foundation_Applier']['box']), n['Next_Item']['tag']

    def test_a_full_massage_completes_after_8_s(self):
        g, tap, _ = self.armed()
        ev = g.down(*tap)
        loop = rubbing(ev)
        self.assertEqual([(e['file'], e['loop']) for e in loop], [(RUBBING, True)])
        n = g.nodes()
        self.assertEqual(n['Hand_1']['actions'], 1)
        self.assertEqual(n['Hand_2']['actions'], 1)
        ev = g.wait(7.9)
        self.assertTrue(g.node('Hand_1')['visible'])
        ev = g.wait(0.2)
        self.assertIn(loop[0]['id'], stops(ev))
        n = g.nodes()
        for name in ('Hand_1', 'Hand_2', 'Foundation_Applier'):
            self.assertFalse(n[name]['visible'], name)
        self.assertEqual(n['Next_Item']['tag'], 4)
        self.assertGreaterEqual(n['Next_Menu']['actions'], 1, 'the Next button comes in')
        g.expect_step(100)

    def test_release_at_3_s_aborts_and_the_timer_finds_the_flag_clear(self):
        g, tap, tag = self.armed()
        loop = rubbing(g.down(*tap))
        g.wait(3.0)
        moving = g.node('Hand_1')['pos']
        self.assertNotEqual(moving, HOME_1)
        ev = g.up(*tap)
        self.assertEqual(stops(ev), [loop[0]['id']])
        n = g.nodes()
        self.assertEqual((n['Hand_1']['pos'], n['Hand_1']['actions']), (HOME_1, 0))
        self.assertEqual((n['Hand_2']['pos'], n['Hand_2']['actions']), (HOME_2, 0))
        g.wait(5.5)
        n = g.nodes()
        self.assertTrue(n['Hand_1']['visible'])
        self.assertTrue(n['Foundation_Applier']['visible'])
        self.assertEqual(n['Next_Item']['tag'], tag)
        self.assertEqual(n['Next_Menu']['actions'], 0)

    def test_a_second_massage_is_completed_by_the_first_timer(self):
        g, tap, _ = self.armed()
        first = rubbing(g.down(*tap))
        g.wait(3.0)
        g.up(*tap)
        g.wait(1.0)
        second = rubbing(g.down(*tap))
        self.assertEqual(len(second), 1)
        self.assertNotEqual(second[0]['id'], first[0]['id'])
        self.assertEqual(g.node('Hand_1')['actions'], 1)
        # The first timer fires 8 s after the first touch, 4 s into the second massage.
        ev = g.wait(4.0)
        self.assertIn(second[0]['id'], stops(ev))
        n = g.nodes()
        self.assertFalse(n['Hand_1']['visible'])
        self.assertEqual(n['Next_Item']['tag'], 4)
        # Held on past the second touch's own 8 s: that timer completes nothing a second time.
        ev = g.wait(4.1)
        self.assertEqual(stops(ev), [])
        self.assertEqual(g.node('Next_Menu')['actions'], 0, 'the Next button came in twice')
        g.expect_step(100)

    def test_the_hidden_applier_does_nothing(self):
        g = Play(self).enter()  # step 1: the applier is hidden
        n = g.nodes()
        self.assertFalse(n['Foundation_Applier']['visible'])
        ev = g.down(*mid(n['Foundation_Applier']['box']))
        self.assertEqual(rubbing(ev), [])
        self.assertEqual(g.node('Hand_1')['actions'], 0)


class TouchEnded(harness.GameTest):
    def test_every_touch_end_stops_the_loop_and_shrinks_the_badge(self):
        g = Play(self).enter()
        g.down(600, 100)
        g.move(600, 120)
        g.wait(0.6)
        self.assertEqual(g.node('Tool_Hint_Badge')['scale'], [1, 1])
        ev = g.up(600, 120)
        self.assertEqual(len(stops(ev)), 1)
        g.wait(0.6)
        self.assertEqual(g.node('Tool_Hint_Badge')['scale'], [0, 0])
        # The remover stays where the finger left it, also when a new touch begins elsewhere.
        self.assertEqual(g.node('Pimple_Remover')['pos'], [610, 120])
        g.down(100, 900)
        self.assertEqual(g.node('Pimple_Remover')['pos'], [610, 120])
        g.up(100, 900)
        # Also with no tool step armed and nothing playing.
        g.task(4)
        ev = g.send('tap 20 20')
        self.assertEqual(len(stops(ev)), 1)
        self.assertEqual(rubbing(ev), [])


if __name__ == '__main__':
    harness.main()
