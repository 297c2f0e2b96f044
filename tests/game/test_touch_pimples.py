"""Step 1, the pimple remover, played from the start with real touches: the first pass pops
each rash once (a scale-0 rash is a single point, an edge counts), the reversal 1.0 s after the
third pop, the second pass that reacts only to tag-3 rashes, and the finish."""
import harness
from touch_common import Play, W, H, mid

FIRST_PROBE = (-7, 190)
FIRST_TOOL = (10, 0)
SECOND_PROBE = (-15, 160)
SECOND_TOOL = (-15, 0)
POP = 'Glimmora_Pimple_Pop.mp3'
OUCH = 'Glimmora_Ouch.mp3'
JINGLE = 'Glimmora_Tool_Complete.mp3'
EXIT = 'Glimmora_Tool_Exit.mp3'


class PimpleRemover(harness.GameTest):
    def test_two_passes_on_one_step(self):
        g = Play(self).enter()
        n = g.nodes()
        self.assertEqual(n['Char_Layer']['scale'], [1, 1])
        self.assertEqual(n['Char_Layer']['pos'], [0, 0])
        half = n['Spare_Pimple']['size'][0] * 2 / 2.0  # probe scale 2
        rash = [n['Pimple_Rash[%d]' % i] for i in (1, 2, 3)]
        for r in rash:
            self.assertEqual(r['tag'], 1)
            x, y = r['pos']
            self.assertEqual(r['box'], [x, y, x, y], 'a scale-0 rash is a single point')

        def first_finger(probe_centre):
            # Char_Layer sits at home, so the finger point is the window point.
            return (probe_centre[0] - FIRST_PROBE[0], probe_centre[1] - FIRST_PROBE[1])

        # The touch starts far from the remover; the first move still brings it to the finger.
        g.down(700, 80)
        rx, ry = rash[0]['pos']
        miss = first_finger((rx + half + 1, ry))
        ev = g.move(*miss)
        n = g.nodes()
        self.assertEqual(n['Pimple_Remover']['pos'], [miss[0] + FIRST_TOOL[0], miss[1] + FIRST_TOOL[1]])
        self.assertEqual(n['Spare_Pimple']['pos'], [rx + half + 1, ry])
        self.assertEqual(n['Spare_Pimple']['scale'], [2, 2])
        self.assertNotIn(POP, g.sounds(ev), 'the box ends 1 point short of the rash')
        self.assertEqual(n['Pimple_Rash[1]']['tag'], 1)

        # The probe's left edge exactly on the rash point: that counts.
        ev = g.move(*first_finger((rx + half, ry)))
        self.assertEqual(g.sounds(ev), [POP])
        n = g.nodes()
        self.assertEqual(n['Pimple_Rash[1]']['tag'], 2)
        self.assertFalse(n['Pimple_Hint[1]']['visible'])
        self.assertEqual(n['Pimple_Rash[1]']['actions'], 1, 'the rash grows')

        # A popped rash (tag 2) is ignored in the first pass.
        ev = g.move(*first_finger((rx + half, ry + 1)))
        self.assertNotIn(POP, g.sounds(ev))

        ev2 = g.move(*first_finger(rash[1]['pos']))
        ev3 = g.move(*first_finger(rash[2]['pos']))
        self.assertEqual(g.sounds(ev2), [POP])
        self.assertEqual(g.sounds(ev3), [POP])
        n = g.nodes()
        remover_after = n['Pimple_Remover']['pos']
        # Between the passes the step is 100: a move changes nothing.
        g.move(200, 300)
        n = g.nodes()
        self.assertEqual(n['Pimple_Remover']['pos'], remover_after)
        self.assertEqual(n['Spare_Pimple']['pos'], list(rash[2]['pos']))

        g.wait(1.1)
        n = g.nodes()
        self.assertEqual(n['Pimple_Remover']['tag'], 2)
        self.assertEqual(n['Pimple_Remover']['rot'], 180)
        self.assertEqual(n['Pimple_Remover']['pos'], [W - 175, H / 2 - 244])
        for i in (1, 2, 3):
            self.assertEqual(n['Pimple_Rash[%d]' % i]['tag'], 3)
            self.assertTrue(n['Pimple_Hint[%d]' % i]['visible'])
            self.assertEqual(n['Pimple_Rash[%d]' % i]['scale'], [1, 1])

        # Second pass: the other end, the grown rashes, each once.
        grown = [mid(n['Pimple_Rash[%d]' % i]['box']) for i in (1, 2, 3)]

        def second_finger(c):
            return (c[0] - SECOND_PROBE[0], c[1] - SECOND_PROBE[1])

        f = second_finger(grown[0])
        ev = g.move(*f)
        self.assertEqual(g.sounds(ev), [OUCH])
        n = g.nodes()
        self.assertEqual(n['Pimple_Remover']['pos'], [f[0] + SECOND_TOOL[0], f[1] + SECOND_TOOL[1]])
        self.assertEqual(n['Pimple_Rash[1]']['tag'], 4)
        self.assertFalse(n['Pimple_Hint[1]']['visible'])
        self.assertEqual(n['Pimple_1[1]']['texture'], 'Glimmora_pimple_2.png')
        self.assertEqual(n['Pimple_1[2]']['texture'], 'Glimmora_pimple_1.png')

        ev = g.move(f[0] + 1, f[1])
        self.assertNotIn(OUCH, g.sounds(ev), 'a cleared rash reacts once')
        ev = g.move(*second_finger(grown[1]))
        self.assertEqual(g.sounds(ev), [OUCH])
        ev = g.move(*second_finger(grown[2]))
        self.assertEqual(g.sounds(ev), [OUCH, JINGLE])

        ev = g.wait(1.1)
        self.assertEqual(g.sounds(ev), [EXIT])
        ev = g.wait(0.6)
        n = g.nodes()
        self.assertEqual(n['Next_Item']['tag'], 1)
        self.assertEqual(n['Next_Menu']['pos'][0], W - 40)
        self.assertEqual(n['Pimple_Remover']['pos'][0], W + 300)


if __name__ == '__main__':
    harness.main()
