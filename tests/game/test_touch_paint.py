"""The paint reveal through the harness: placements of every paint step, ceil(d) stamps at one
place, completion on the (count - 5)th distinct check point with the scan ending there, the
reset after completion, the reveal and finishing routines, and strokes during a finishing delay.
Steps are armed with `test task N`; the strokes are real touch events."""
import math
import os
import shutil

import harness
from touch_common import Play, W, H, box_of, meets, play_step_1, read_png

RUBBING = 'Glimmora_Rubbing.mp3'
JINGLE = 'Glimmora_Tool_Complete.mp3'
EXIT = 'Glimmora_Tool_Exit.mp3'

# step: (task that arms it, hint, tools at finger + offset, probe scale, probe offset, stamp scale,
#        check points in use)
STEPS = {
    2: (2, 2, {'Cream_Tube': (0, 0)}, 8, (-69, 110), 5, 119),
    4: (5, 4, {'Powder_Brush_Head': (-24, 165), 'Powder_Brush_Handle': (0, 0)}, 8, (-70, 185), 5, 119),
    5: (6, 5, {'Second_Powder_Brush_Head': (-24, 165), 'Second_Powder_Brush_Handle': (0, 0)}, 8, (-70, 185), 5, 119),
    10: (11, 9, {'Eye_Shadow_Brush_Head': (-68, 160), 'Eye_Shadow_Brush_Handle': (-25, 0)}, 2, (-27, 160), 5, 19),
    11: (12, 9, {'Eye_Shadow_Brush_Head': (-68, 160), 'Eye_Shadow_Brush_Handle': (-25, 0)}, 2, (-27, 160), 5, 19),
    12: (14, 10, {'Eyeliner': (0, 0)}, 2, (-80, 115), 1, 19),
    13: (15, 10, {'Eyeliner': (0, 0)}, 2, (-80, 115), 1, 19),
    16: (20, 12, {'Brow_Pencil': (0, 0)}, 2, (-120, 190), 3, 12),
    17: (21, 12, {'Brow_Pencil': (0, 0)}, 2, (-120, 190), 3, 12),
    18: (23, 13, {'Lipstick_Top': (-30, 155), 'Lipstick_Bottom': (0, 0)}, 3, (-60, 230), 3, 40),
}
JITTER = (0.31, 0.17)  # keeps probe edges off check-point edges


def close(test, got, want, msg=None):
    test.assertAlmostEqual(got[0], want[0], places=2, msg=msg)
    test.assertAlmostEqual(got[1], want[1], places=2, msg=msg)


class Stroke:
    """Rubs check points of the armed paint step with probe centres placed on the points, and
    keeps the set of points rubbed so far, as a model of the scan."""

    def __init__(self, test, game, step):
        self.test, self.g, self.step = test, game, step
        _, _, _, self.scale, self.offset, _, self.count = STEPS[step]
        n = game.nodes()
        self.char = n['Char_Layer']
        self.probe = n['Spare_Pimple']
        self.points = [n['Check_Point[%d]' % i]['box'] for i in range(self.count)]
        self.rubbed = set()
        self.events = 0        # move events so far
        self.covered_sum = 0   # points covered, counting repeats

    def need(self):
        return self.count - 5

    def covered(self, centre):
        box = box_of(centre, self.probe['size'], (self.scale, self.scale))
        for b in self.points:
            for k in range(4):
                for j in range(4):
                    if k % 2 == j % 2 and abs(box[k] - b[j]) < 0.01:
                        raise AssertionError('probe edge on a check-point edge; change JITTER')
        return {i for i, b in enumerate(self.points) if meets(box, b)}

    def centre_on(self, i):
        b = self.points[i]
        return ((b[0] + b[2]) / 2.0 + JITTER[0], (b[1] + b[3]) / 2.0 + JITTER[1])

    def window_for(self, centre):
        p = (centre[0] - self.offset[0], centre[1] - self.offset[1])
        return Play.window_of(self.char, p)

    def rub(self, centre):
        cov = self.covered(centre)
        self.covered_sum += len(cov)
        new = cov - self.rubbed
        self.rubbed |= cov
        self.events += 1
        return new, self.g.move(*self.window_for(centre))

    def to_last_before_completion(self, exact=False):
        """Walks the points in order while the walk stays short of completion. Returns the
        centre of a completing event: one that brings the rubbed set to exactly the number
        needed (exact), or the one that covers the most points still unrubbed."""
        for i in range(self.count):
            centre = self.centre_on(i)
            if len(self.rubbed | self.covered(centre)) >= self.need():
                break
            new, ev = self.rub(centre)
            self.test.assertNotIn(JINGLE, Play.sounds(ev), 'completed before %d points' % self.need())
        candidates = [self.centre_on(i) for i in range(self.count)]
        xs = [b[0] for b in self.points] + [b[2] for b in self.points]
        ys = [b[1] for b in self.points] + [b[3] for b in self.points]
        for gy in range(int(min(ys)) - 20, int(max(ys)) + 20, 3):
            for gx in range(int(min(xs)) - 20, int(max(xs)) + 20, 3):
                candidates.append((gx + JITTER[0], gy + JITTER[1]))
        if not exact:
            return max(candidates, key=lambda c: len(self.covered(c) - self.rubbed))
        for c in candidates:
            if len(self.rubbed | self.covered(c)) == self.need():
                return c
        raise AssertionError('no probe place completes with exactly %d points' % self.need())


class PaintPlacement(harness.GameTest):
    def test_tools_probe_and_stamps_of_every_paint_step(self):
        g = Play(self).enter()
        for step, (task, hint, tools, scale, offset, stamp, count) in sorted(STEPS.items()):
            with self.subTest(step=step):
                g.task(task)
                g.expect_step(step)
                n = g.nodes()
                char = n['Char_Layer']
                draws = n['Erase_Canvas']['draws']
                # The touch starts far from the tool; its first move drives the tool anyway.
                g.down(40, 60)
                w = (300.0, 420.0)
                g.move(*w)
                n = g.nodes()
                p = Play.finger_of(char, w)
                for name, off in tools.items():
                    close(self, n[name]['pos'], (p[0] + off[0], p[1] + off[1]), name)
                close(self, n['Spare_Pimple']['pos'], (p[0] + offset[0], p[1] + offset[1]))
                self.assertEqual(n['Spare_Pimple']['scale'], [scale, scale])
                self.assertEqual(n['Tool_Hint_Badge']['texture'], 'Glimmora_Tool_Hint_%d.png' % hint)
                # 40,60 -> 300,420 is 443.9 points: 444 stamps, all at the probe's place.
                d = math.hypot(w[0] - 40, w[1] - 60)
                self.assertEqual(n['Erase_Canvas']['draws'] - draws, math.ceil(d))
                self.assertEqual(n['Brush_Sprite']['pos'], n['Spare_Pimple']['pos'])
                self.assertEqual(n['Brush_Sprite']['scale'], [stamp, stamp])
                g.up(*w)

    def test_stamps_are_ceil_of_the_distance_and_zero_for_no_distance(self):
        g = Play(self).enter()
        g.task(2)
        g.down(300, 300)
        diagonal = math.ceil(math.hypot(W, H))
        cases = [((300.5, 300), 1), ((303.7, 300), 4), ((303.7, 300), 0), ((303.7, 301), 1),
                 # Corner to corner, the longest move a finger can make, keeps its full count;
                 # a point far outside the window stamps no more than that.
                 ((0, 0), 428), ((W, H), diagonal), ((W + 100000, H), diagonal),
                 ((-3e7, -3e7), diagonal)]
        for w, stamps in cases:
            before = g.node('Erase_Canvas')['draws']
            g.move(*w)
            n = g.nodes()
            self.assertEqual(n['Erase_Canvas']['draws'] - before, stamps, 'move to %r' % (w,))
            self.assertEqual(n['Brush_Sprite']['pos'], n['Spare_Pimple']['pos'])

    def test_repeated_stamps_stop_showing_so_a_far_point_looks_like_a_long_move(self):
        """Stamps at one place deepen the same erasure only up to a point: a move of 300 points
        and one from 100000 points away (stamped no more often than a window's diagonal) leave
        the same pixels; a move of 10 points leaves more of the snapshot."""
        end = (384.0, 600.0)

        def shot_after(start):
            g = Play(self).enter()
            g.task(2)
            g.down(*start)
            g.move(*end)
            path = os.path.join(self.tmp, 'from_%d.png' % int(end[0] - start[0]))
            g.send('shot ' + path)
            brush = g.node('Brush_Sprite')['world']
            g.s.close()
            return read_png(path)[2], brush

        long_move, brush = shot_after((end[0] - 300, end[1]))
        far_move, _ = shot_after((end[0] - 100000, end[1]))
        short_move, _ = shot_after((end[0] - 10, end[1]))
        area = [(x, H - 1 - y) for y in range(max(0, int(brush[1])), min(H, int(brush[3])))
                for x in range(max(0, int(brush[0])), min(W, int(brush[2])))]
        self.assertGreater(len(area), 100)
        self.assertEqual([p for p in area if long_move[p[1]][p[0]] != far_move[p[1]][p[0]]], [])
        self.assertGreater(sum(1 for x, y in area if long_move[y][x] != short_move[y][x]), 20)

    def test_a_tap_without_a_move_changes_nothing(self):
        g = Play(self).enter()
        g.task(2)
        before = g.nodes()
        ev = g.send('tap 384 512')
        after = g.nodes()
        for name in ('Cream_Tube', 'Spare_Pimple', 'Brush_Sprite'):
            self.assertEqual(after[name]['pos'], before[name]['pos'], name)
        self.assertEqual(after['Erase_Canvas']['draws'], before['Erase_Canvas']['draws'])
        self.assertEqual(Play.sounds(ev), [])
        g.expect_step(2)


class PaintCompletion(harness.GameTest):
    def test_step_12_completes_on_the_14th_distinct_point(self):
        g = Play(self).enter()
        g.task(14)
        g.expect_step(12)
        stroke = Stroke(self, g, 12)
        self.assertEqual(stroke.need(), 14)
        g.down(*stroke.window_for(stroke.centre_on(0)))
        last = stroke.to_last_before_completion()
        # Points covered again were not counted again: with repeats the walk passed 14 long ago.
        self.assertGreater(stroke.covered_sum, 14)
        self.assertLess(len(stroke.rubbed), 14)
        g.expect_step(12)
        before = g.nodes()
        self.assertEqual(sum(1 for i in range(19) if before['Check_Point[%d]' % i]['tag'] == 2),
                         len(stroke.rubbed))

        shot_a = os.path.join(self.tmp, 'a.png')
        shot_b = os.path.join(self.tmp, 'b.png')
        g.send('shot ' + shot_a)
        new, ev = stroke.rub(last)
        g.send('shot ' + shot_b)
        # The event needs fewer new points than it covers: the scan stops at the 14th.
        self.assertGreater(len(stroke.rubbed), 14)
        sounds = Play.sounds(ev)
        self.assertIn(JINGLE, sounds)
        stops = [i for i, e in enumerate(ev) if e.get('ev') == 'stop']
        self.assertGreaterEqual(len(stops), 2)
        self.assertFalse([e for e in ev[stops[0]:] if e.get('ev') == 'sound' and e['file'] == RUBBING],
                         'no rubbing starts again after the completion')
        g.expect_step(100)
        n = g.nodes()
        for i in range(19):
            self.assertEqual(n['Check_Point[%d]' % i]['tag'], 1)
        self.assertTrue(n['EyeLiner_Left']['visible'])
        self.assert_canvas_cleared(before, n, shot_a, shot_b)

        # During the 0.3 s delay strokes move nothing.
        liner = n['Eyeliner']['pos']
        g.move(200, 200)
        self.assertEqual(g.node('Eyeliner')['pos'], liner)
        ev = g.wait(0.35)
        self.assertEqual(Play.sounds(ev), [EXIT])
        n = g.nodes()
        self.assertEqual(n['Eyeliner']['pos'][0], W / 2 + 934)
        self.assertEqual(n['Next_Item']['tag'], 14)
        g.up(200, 200)

        # The rubbed count went back to 0: step 13 again needs 14 distinct points.
        g.task(15)
        g.expect_step(13)
        again = Stroke(self, g, 13)
        g.down(*again.window_for(again.centre_on(0)))
        last = again.to_last_before_completion(exact=True)
        g.expect_step(13)
        new, ev = again.rub(last)
        self.assertEqual(len(again.rubbed), 14)
        self.assertIn(JINGLE, Play.sounds(ev))
        self.assertEqual(g.node('Next_Item')['tag'], 14)

    def test_points_rubbed_before_a_layout_do_not_block_a_later_step(self):
        """Step 10 is armed a second before its layout is laid, so strokes then rub points of
        the face layout that later layouts reuse (step 18 uses points 0 to 39); its completion
        must leave them rubbable."""
        g = Play(self).enter()
        g.task(10)
        g.hook('next', 10)
        g.wait(0.6)
        g.send(harness.tap_node(g.node('Next_Item')))
        g.wait(1.9)  # the stage arms step 10 at 1.3 s, zooms over 0.5 s, lays layout A at 2.3 s
        g.expect_step(10)
        g.send('test expect points 119')
        n = g.nodes()
        char = n['Char_Layer']
        offset = STEPS[10][4]
        g.down(40, 60)
        for i in range(19, 27):
            b = n['Check_Point[%d]' % i]['box']
            c = ((b[0] + b[2]) / 2.0 - offset[0], (b[1] + b[3]) / 2.0 - offset[1])
            g.move(*Play.window_of(char, c))
        n = g.nodes()
        early = [i for i in range(19, 40) if n['Check_Point[%d]' % i]['tag'] == 2]
        self.assertGreaterEqual(len(early), 6, 'the strokes before the layout rubbed no points')
        g.wait(0.5)
        g.send('test expect points 19')

        def rub_until_done(step, count):
            n = g.nodes()
            char, offset = n['Char_Layer'], STEPS[step][4]
            for i in range(count):
                b = n['Check_Point[%d]' % i]['box']
                c = ((b[0] + b[2]) / 2.0 - offset[0], (b[1] + b[3]) / 2.0 - offset[1])
                if JINGLE in Play.sounds(g.move(*Play.window_of(char, c))):
                    return True
            return False

        self.assertTrue(rub_until_done(10, 19), 'step 10 never completed')
        g.up(40, 60)
        g.task(23)
        g.expect_step(18)
        g.down(40, 60)
        self.assertTrue(rub_until_done(18, 40), 'step 18 cannot complete: points stayed rubbed')
        g.up(40, 60)

    def assert_canvas_cleared(self, before, n, shot_a, shot_b):
        """Inside the shown eyeliner layer, away from the tool and the pulsing hints, the screen
        changed at the completion: the snapshot over it is gone."""
        _, _, a = read_png(shot_a)
        _, _, b = read_png(shot_b)
        x0, y0, x1, y1 = n['EyeLiner_Left']['world']
        # The tool where it was and where it went, and the completing event's own stamps.
        moved = (before['Eyeliner']['world'], n['Eyeliner']['world'], n['Brush_Sprite']['world'])
        skip = [[b[0] - 4, b[1] - 4, b[2] + 4, b[3] + 4] for b in moved]
        for k in n:
            if k.startswith('Pimple_Hint') and n[k]['shown']:
                # The hints turn and pulse: leave out the circle they sweep.
                h = n[k]['world']
                cx, cy, r = (h[0] + h[2]) / 2, (h[1] + h[3]) / 2, max(h[2] - h[0], h[3] - h[1])
                skip.append([cx - r, cy - r, cx + r, cy + r])

        def skipped(x, y):
            return any(s[0] <= x <= s[2] and s[1] <= y <= s[3] for s in skip)

        changed = 0
        for y in range(max(0, int(y0)), min(H, int(y1))):
            row = H - 1 - y
            for x in range(max(0, int(x0)), min(W, int(x1))):
                if not skipped(x, y) and a[row][x] != b[row][x]:
                    changed += 1
        self.assertGreater(changed, 20, 'the eyeliner layer under the snapshot never showed')

    def test_step_16_has_no_jingle_and_step_17_has(self):
        g = Play(self).enter()
        for step, task, jingle in ((16, 20, False), (17, 21, True)):
            with self.subTest(step=step):
                g.task(task)
                g.expect_step(step)
                stroke = Stroke(self, g, step)
                g.down(*stroke.window_for(stroke.centre_on(0)))
                last = stroke.to_last_before_completion(exact=True)
                new, ev = stroke.rub(last)
                self.assertEqual(len(stroke.rubbed), stroke.need())
                g.expect_step(100)
                self.assertEqual(JINGLE in Play.sounds(ev), jingle)
                ev = g.wait(0.35)
                self.assertEqual(Play.sounds(ev), [EXIT])
                n = g.nodes()
                self.assertEqual(n['Brow_Pencil']['pos'][0], W / 2 + 934)
                self.assertEqual(n['Next_Item']['tag'], 20 if step == 16 else 21)
                self.assertTrue(n['EyeBrow_Left' if step == 16 else 'EyeBrow_Right']['visible'])
                g.up(0, 0)

    # step: (delay, tools and where the finish leaves their x (W/2 + dx), slides or jumps,
    #        reveal layer, its opacity at the end, Next tag)
    FINISHES = {
        4: (1.5, {'Powder_Brush_Head': 662, 'Powder_Brush_Handle': 684}, True, 'Powder_Mask_1', 0, 5),
        5: (1.5, {'Second_Powder_Brush_Head': 662, 'Second_Powder_Brush_Handle': 684}, True,
            'Powder_Mask_2', 0, 6),
        10: (0.3, {'Eye_Shadow_Brush_Head': 662, 'Eye_Shadow_Brush_Handle': 684}, False,
             'EyeShadow_Left', 255, 11),
        11: (0.3, {'Eye_Shadow_Brush_Head': 662, 'Eye_Shadow_Brush_Handle': 684}, False,
             'EyeShadow_Right', 255, 12),
        13: (0.3, {'Eyeliner': 934}, False, 'EyeLiner_Right', 255, 15),
        18: (0.3, {'Lipstick_Top': 934, 'Lipstick_Bottom': 934}, False, 'Use_Item_Default', 255, 23),
    }

    def test_finishing_routines_of_the_other_paint_steps(self):
        g = Play(self).enter()
        for step, (delay, tools, slides, reveal, opacity, tag) in sorted(self.FINISHES.items()):
            with self.subTest(step=step):
                g.task(STEPS[step][0])
                g.expect_step(step)
                stroke = Stroke(self, g, step)
                g.down(*stroke.window_for(stroke.centre_on(0)))
                last = stroke.to_last_before_completion(exact=True)
                new, ev = stroke.rub(last)
                self.assertEqual(len(stroke.rubbed), stroke.need())
                self.assertIn(JINGLE, Play.sounds(ev))
                g.up(0, 0)
                ys = {name: y for name, (x, y) in ((k, g.node(k)['pos']) for k in tools)}
                ev = g.wait(delay - 0.05)
                self.assertNotIn(EXIT, Play.sounds(ev))
                ev = g.wait(0.1)
                self.assertEqual(Play.sounds(ev), [EXIT])
                if slides:
                    g.wait(1.05)
                n = g.nodes()
                for name, dx in tools.items():
                    want_y = ys[name] if not slides else (H / 2 - 150 if 'Head' in name else H / 2 - 307)
                    self.assertEqual(n[name]['pos'], [W / 2 + dx, want_y], name)
                if slides:
                    head = [k for k in tools if 'Head' in k][0]
                    self.assertEqual(n[head]['actions'], 0, 'the brush animation was stopped')
                self.assertTrue(n[reveal]['visible'])
                self.assertEqual(n[reveal]['opacity'], opacity)
                self.assertEqual(n['Next_Item']['tag'], tag)

    def test_step_2_played_from_the_start(self):
        g = Play(self).enter()
        play_step_1(g)
        n = g.nodes()
        self.assertEqual(n['Next_Item']['tag'], 1)
        g.send(harness.tap_node(n['Next_Item']))
        g.wait(2.2)  # zoom + 0.5: the cream tube comes; zoom + 0.5 more: step 2 and its snapshot
        g.expect_step(2)
        stroke = Stroke(self, g, 2)
        g.down(*stroke.window_for(stroke.centre_on(0)))
        last = stroke.to_last_before_completion(exact=True)
        new, ev = stroke.rub(last)
        self.assertEqual(len(stroke.rubbed), 114)
        self.assertIn(JINGLE, Play.sounds(ev))
        g.up(0, 0)
        g.wait(2.1)
        n = g.nodes()
        self.assertEqual(n['Next_Item']['tag'], 2)
        self.assertEqual(n['Next_Menu']['pos'][0], W - 40)

    def test_step_2_reveal_delay_and_finish(self):
        g = Play(self).enter()
        g.task(2)
        g.expect_step(2)
        stroke = Stroke(self, g, 2)
        self.assertEqual(stroke.need(), 114)
        g.down(*stroke.window_for(stroke.centre_on(0)))
        rub_sounds = []
        half_shot = None
        for i in range(stroke.count):
            centre = stroke.centre_on(i)
            if len(stroke.rubbed | stroke.covered(centre)) >= stroke.need():
                break
            new, ev = stroke.rub(centre)
            rub_sounds += [e for e in ev if e.get('ev') == 'sound']
            if half_shot is None and len(stroke.rubbed) >= 57:
                half_shot = os.path.join(self.tmp, 'half.png')
                g.send('shot ' + half_shot)
        # One looping rubbing sound for the whole stroke.
        self.assertEqual([(e['file'], e['loop']) for e in rub_sounds], [(RUBBING, True)])
        if os.environ.get('GLIMMORA_DOCS_SHOT') and half_shot:
            shutil.copyfile(half_shot, os.environ['GLIMMORA_DOCS_SHOT'])

        last = max((stroke.centre_on(i) for i in range(stroke.count)),
                   key=lambda c: len(stroke.covered(c) - stroke.rubbed))
        new, ev = stroke.rub(last)
        self.assertEqual(Play.sounds(ev), [JINGLE])
        loop_id = rub_sounds[0]['id']
        self.assertEqual([e['id'] for e in ev if e.get('ev') == 'stop'], [loop_id, loop_id])
        g.expect_step(100)
        n = g.nodes()
        for k in (1, 2, 3):
            for name in ('Pimple_1[%d]', 'Pimple_2[%d]'):
                self.assertGreaterEqual(n[name % k]['actions'], 1, name % k)
        self.assertGreaterEqual(n['Face_Mask']['actions'], 1)
        self.assertGreaterEqual(n['Dust_Mask']['actions'], 1)

        # 0.6 s into the 1.5 s delay the badge is still; a stroke moves nothing, shows no hint.
        ev = g.wait(0.6)
        n = g.nodes()
        self.assertEqual(n['Tool_Hint_Badge']['actions'], 0)
        tube, probe = n['Cream_Tube']['pos'], n['Spare_Pimple']['pos']
        ev = g.move(100, 100)
        n = g.nodes()
        self.assertEqual(n['Cream_Tube']['pos'], tube)
        self.assertEqual(n['Spare_Pimple']['pos'], probe)
        self.assertEqual(n['Tool_Hint_Badge']['actions'], 0)
        self.assertEqual(Play.sounds(ev), [])

        ev = g.wait(1.0)
        self.assertEqual(Play.sounds(ev), [EXIT])
        n = g.nodes()
        for k in (1, 2, 3):
            self.assertEqual(n['Pimple_1[%d]' % k]['opacity'], 0)
            self.assertEqual(n['Pimple_2[%d]' % k]['opacity'], 0)
            self.assertFalse(n['Pimple_Hint[%d]' % k]['visible'])
        self.assertEqual(n['Face_Mask']['opacity'], 0)
        self.assertEqual(n['Dust_Mask']['opacity'], 0)
        self.assertEqual(n['Next_Item']['tag'], 2)
        for i in range(119):
            self.assertEqual(n['Check_Point[%d]' % i]['tag'], 1)
        # Lifting the finger stops the (already stopped) loop once more.
        ev = g.up(100, 100)
        self.assertEqual([e['id'] for e in ev if e.get('ev') == 'stop'], [loop_id])


if __name__ == '__main__':
    harness.main()
