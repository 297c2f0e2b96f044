"""The spot and placement tools through the harness: step 3's dots with the pause and re-arming
(also all three in one event), steps 6 and 7 building opacity by 5 per meeting event, the lens
hand-over of steps 8 and 9, and the lash drop and curl of steps 14 and 15. Steps are armed with
`test task N` / `test step S`; the strokes are real touch events."""
import os

import harness
from touch_common import Play, W, H, assets_with

RUBBING = 'Glimmora_Rubbing.mp3'
JINGLE = 'Glimmora_Tool_Complete.mp3'
EXIT = 'Glimmora_Tool_Exit.mp3'
SPRAY = 'Glimmora_Spray.mp3'


def finger_for_probe(char, centre, offset):
    """The window point that puts the probe's centre at `centre` (Char_Layer numbers)."""
    return Play.window_of(char, (centre[0] - offset[0], centre[1] - offset[1]))


class FoundationDots(harness.GameTest):
    OFFSET = (-70, 50)

    def test_dots_one_by_one_with_the_pause(self):
        g = Play(self).enter()
        g.task(3)
        g.expect_step(3)
        n = g.nodes()
        char = n['Char_Layer']
        dots = [n['Foundation_Dot[%d]' % k]['pos'] for k in (1, 2, 3)]
        g.down(700, 60)
        ev = g.move(*finger_for_probe(char, dots[0], self.OFFSET))
        self.assertEqual(Play.sounds(ev), [SPRAY])
        g.expect_step(100)
        n = g.nodes()
        self.assertEqual(n['Foundation_Dot[1]']['tag'], 2)
        self.assertFalse(n['Pimple_Hint[1]']['visible'])
        self.assertEqual(n['Foundation_Tube']['pos'], [dots[0][0] + 100, dots[0][1] - 50])
        self.assertEqual(n['Spare_Pimple']['scale'], [5, 5])
        snapped = n['Foundation_Tube']['pos']
        # The tube's five frames, 0.1 s each: the second one shows 0.1 s in.
        g.wait(0.1)
        self.assertEqual(g.node('Foundation_Tube')['texture'], 'Glimmora_Fondation_Tube_Tool_2.png')

        # For 0.5 s strokes are ignored, the tube stays by the dot.
        ev = g.move(*finger_for_probe(char, dots[1], self.OFFSET))
        self.assertEqual(Play.sounds(ev), [])
        self.assertEqual(g.node('Foundation_Tube')['pos'], snapped)
        g.wait(0.4)
        g.expect_step(3)
        ev = g.move(*finger_for_probe(char, dots[1], self.OFFSET))
        self.assertEqual(Play.sounds(ev), [SPRAY])
        g.wait(0.5)
        ev = g.move(*finger_for_probe(char, dots[2], self.OFFSET))
        self.assertEqual(Play.sounds(ev), [SPRAY, JINGLE])
        g.expect_step(100)
        g.wait(0.6)
        g.expect_step(100)  # no re-arming after the third dot
        n = g.nodes()
        for k in (1, 2, 3):
            self.assertGreaterEqual(n['Foundation_Dot[%d]' % k]['actions'], 1)
        self.assertGreaterEqual(n['Foundation_Dust']['actions'], 1)
        ev = g.wait(0.45)
        self.assertEqual(Play.sounds(ev), [EXIT])
        g.wait(0.6)
        n = g.nodes()
        self.assertEqual(n['Next_Item']['tag'], 3)
        self.assertEqual(n['Next_Menu']['pos'][0], W - 40)
        self.assertFalse(n['Black_Bg']['visible'], 'no dimmed backdrop with this entry')
        self.assertEqual(n['Foundation_Tube']['pos'][0], W + 300)
        for k in (1, 2, 3):
            self.assertEqual(n['Foundation_Dot[%d]' % k]['opacity'], 0)

    def test_a_probe_over_all_three_dots_sprays_them_in_one_event(self):
        # A probe image big enough to cover the three dots at once.
        assets = assets_with(os.path.join(self.tmp, 'assets'), {'Glimmora_pimple_2.png': (120, 120)})
        g = Play(self, assets=assets).enter()
        g.task(3)
        n = g.nodes()
        char = n['Char_Layer']
        xs = [n['Foundation_Dot[%d]' % k]['pos'][0] for k in (1, 2, 3)]
        ys = [n['Foundation_Dot[%d]' % k]['pos'][1] for k in (1, 2, 3)]
        centre = ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)
        g.down(700, 60)
        ev = g.move(*finger_for_probe(char, centre, self.OFFSET))
        self.assertEqual(Play.sounds(ev), [SPRAY, SPRAY, SPRAY, JINGLE])
        g.wait(0.6)
        g.expect_step(100)
        n = g.nodes()
        for k in (1, 2, 3):
            self.assertEqual(n['Foundation_Dot[%d]' % k]['tag'], 2)


class RubToOpacity(harness.GameTest):
    # step: (task, target, probe offset, events before completion, final event plays jingle,
    #        Next tag, brush head)
    CASES = {
        6: (7, 'Nose_Spot', 'Nose_Hint', (-27, 160), 49, True, 7, 'Nose_Spot_Brush_Head'),
        7: (8, 'Use_Item[1]', 'Use_Item[1]', (-24, 160), 50, False, 8, 'Blush_Brush_Head'),
    }

    def test_opacity_builds_by_5_and_completes_on_the_last_event(self):
        for step, (task, layer, target, offset, before, jingle, tag, head) in sorted(self.CASES.items()):
            with self.subTest(step=step):
                g = Play(self).enter()
                g.task(task)
                g.expect_step(step)
                n = g.nodes()
                char = n['Char_Layer']
                aim = n[target]['pos']
                w = finger_for_probe(char, aim, offset)
                g.down(*w)
                # Lift half way: the layer keeps its opacity and the next stroke goes on.
                first = before // 2
                moves = ['move %s %s\nframes 1' % (harness.fmt(w[0] + (i % 2)), harness.fmt(w[1]))
                         for i in range(first)]
                ev = g.send(*moves)
                self.assertEqual([e['file'] for e in ev if e.get('ev') == 'sound'], [RUBBING])
                self.assertFalse(g.node('Nose_Hint')['visible'])
                ev = g.up(*w)
                self.assertEqual(len([e for e in ev if e.get('ev') == 'stop']), 1)
                self.assertEqual(g.node(layer)['opacity'], 5 * first)
                g.down(*w)
                moves = ['move %s %s\nframes 1' % (harness.fmt(w[0] + (i % 2)), harness.fmt(w[1]))
                         for i in range(before - first)]
                ev = g.send(*moves)
                self.assertEqual(Play.sounds(ev), [RUBBING], 'the rubbing sound starts again')
                self.assertEqual(g.node(layer)['opacity'], 5 * before)
                g.expect_step(step)
                ev = g.move(w[0] + 2, w[1])
                self.assertEqual(g.node(layer)['opacity'], 255)
                g.expect_step(100)
                self.assertEqual(JINGLE in Play.sounds(ev), jingle)
                self.assertTrue([e for e in ev if e.get('ev') == 'stop'], 'the rubbing sound stops')
                ev += g.wait(1.6)
                self.assertEqual(Play.sounds(ev).count(EXIT), 1)
                self.assertNotIn(RUBBING, Play.sounds(ev))
                self.assertEqual(g.node('Next_Item')['tag'], tag)
                g.wait(1.0)
                want = W / 2 + (1001 if step == 6 else 662)
                self.assertEqual(g.node(head)['pos'][0], want)


class Lenses(harness.GameTest):
    def test_left_lens_hands_over_to_the_right_lens(self):
        g = Play(self).enter()
        g.hook('step', 8)
        g.expect_step(8)
        n = g.nodes()
        char = n['Char_Layer']
        g.down(60, 60)
        # The right eye does not take the left lens.
        g.move(*finger_for_probe(char, n['EyeBall_Right']['pos'], (0, 0)))
        self.assertEqual(g.node('EyeBall_Right')['tag'], 1)
        w = finger_for_probe(char, n['EyeBall_Left']['pos'], (0, 0))
        ev = g.move(*w)
        g.expect_step(100)
        n = g.nodes()
        self.assertEqual(n['EyeBall_Left']['tag'], 2)
        self.assertEqual(n['EyeBall_Left']['texture'], 'Glimmora_EyeBall_Char_Left.png')
        self.assertEqual(n['Left_Lens']['pos'], [150000, 150000])
        box = n['Lens_Box']['pos']
        ev = g.wait(0.85)  # 0.3 s, then the lid turns open over 0.5 s
        self.assertEqual(g.node('Right_Lens_Lid')['rot'] % 360, 260)  # turned the short way
        ev += g.wait(0.3)  # 0.8 s after the lid began, the right lens comes
        self.assertEqual(Play.sounds(ev), [EXIT])
        g.expect_step(9)
        g.wait(1.0)
        n = g.nodes()
        self.assertEqual(n['Right_Lens']['pos'], [W / 2 + 127, H / 2 - 75])
        self.assertEqual(n['Lens_Box']['pos'], [box[0] - 800, box[1]])
        self.assertEqual(n['Next_Menu']['actions'], 0)

        ev = g.move(*finger_for_probe(char, n['EyeBall_Right']['pos'], (0, 0)))
        self.assertEqual(Play.sounds(ev), [JINGLE])
        g.expect_step(100)
        n = g.nodes()
        self.assertEqual(n['EyeBall_Right']['tag'], 2)
        self.assertEqual(n['Right_Lens']['pos'], [150000, 150000])
        self.assertEqual(n['Next_Menu']['actions'], 0, 'no Next button: the dress-up panel takes over')
        # The strip opens at once on the lens category.
        self.assertEqual(n['SubTool_Panel']['pos'], [W / 2, 200])
        self.assertEqual(n['Item_Button[1]']['texture'], 'Glimmora_Panel_Item_2_1.png')


class Lashes(harness.GameTest):
    # step: (lashes layer, landing offset from the layer, jingle at the finish, Next tag)
    CASES = {14: ('EyeLash_Left', (-50, -100), False, 17), 15: ('EyeLash_Right', (0, -100), True, 18)}

    def test_drop_curl_and_finish(self):
        for step, (lashes, land, jingle, tag) in sorted(self.CASES.items()):
            with self.subTest(step=step):
                g = Play(self).enter()
                g.hook('step', step)
                g.expect_step(step)
                n = g.nodes()
                char = n['Char_Layer']
                target = n[lashes]
                self.assertFalse(target['visible'], 'hidden lashes are hit-tested all the same')
                g.down(60, 60)
                w = finger_for_probe(char, target['pos'], (0, 100))
                g.move(*w)
                g.expect_step(100)
                n = g.nodes()
                self.assertEqual(n['Spare_Pimple']['scale'], [3, 3])
                g.wait(0.5)
                self.assertEqual(g.node('Lash_Tool')['pos'],
                                 [target['pos'][0] + land[0], target['pos'][1] + land[1]])
                g.wait(0.35)  # the curl started at 0.5 s: 0.3 s on frame 1, then frame 2
                self.assertEqual(g.node('Lash_Tool')['texture'], 'Glimmora_EyeLash_Tool_2.png')
                ev = g.wait(1.7)
                self.assertEqual(Play.sounds(ev), ([JINGLE] if jingle else []) + [EXIT])
                self.assertTrue(g.node(lashes)['visible'])
                g.wait(1.9)
                self.assertNotEqual(g.node('Next_Item')['tag'], tag)
                g.wait(0.2)
                self.assertEqual(g.node('Next_Item')['tag'], tag)


if __name__ == '__main__':
    harness.main()
