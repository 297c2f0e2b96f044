"""The step progression through the headless harness: the Next button's appearances and its
press, each of the 29 rows of the task table (analytics event, framing, props, the armed step,
the check-point layouts, the dress-up category), the out-of-range tags, the backdrop rule, the
massage wait after row 3, the eye-shadow brush restart and the layouts' parking."""
import time

import harness
import play_area_common as pa

W, H = pa.window()
SX = W / 768


def C(dx, dy):
    return (W / 2 + dx, H / 2 + dy)


ENTRY = (W - 175, H / 2 - 244)
PARK = (115000, 115000)
LAYOUT_FIRST = {  # (size, first point, last point) of each layout, x in design units
    'A': (19, (413, 87), (408, 105)), 'B': (19, (127, 111), (262, 135)),
    'C': (19, (415, 74), (549, 81)), 'D': (19, (298, 77), (172, 77)),
    'E': (12, (406, 150), (560, 176)), 'F': (12, (286, 150), (134, 175)),
    'G': (40, (430, -123), (377, -127)),
}

# Row N: final framing (scale, x, y), props where they end, the armed step, the check-point
# layout (or None: the count stays what it was), the dress-up category opened (or None), the
# layers that became visible.
ROWS = {
    1: ((1.05, 0, -20), {'Cream_Tube': ENTRY}, 2, None, None, ['Face_Mask']),
    2: ((1.4, 30, 0), {'Foundation_Tube': ENTRY}, 3, None, None, ['Pimple_Hint[1]', 'Pimple_Hint[2]', 'Pimple_Hint[3]']),
    3: ((1.08, 10, 0), {}, 100, None, None, ['Hand_1', 'Hand_2', 'Foundation_Applier']),
    4: ((1.15, 10, 0), {'Powder_Brush_Head': C(-138, -150), 'Powder_Brush_Handle': C(-116, -307),
                        'Powder_Compact_Base': (-500, H / 2 - 154), 'Powder_Compact_Lid': (-500, H / 2 - 154)},
        4, None, None, ['Powder_Mask_1']),
    5: ((1.15, 10, 0), {'Second_Powder_Brush_Head': C(-138, -150), 'Second_Powder_Brush_Handle': C(-116, -307),
                        'Blush_Compact_Base': (-500, H / 2 - 154), 'Blush_Compact_Lid': (-500, H / 2 - 154)},
        5, None, None, ['Powder_Mask_2']),
    6: ((1.3, 20, 10), {'Nose_Spot_Brush_Head': C(201, -104), 'Nose_Spot_Brush_Handle': C(203, -264)},
        6, None, None, ['Nose_Hint']),
    7: ((1.3, 10, 30), {'Blush_Brush_Head': C(-138, -104), 'Blush_Brush_Handle': C(-116, -264),
                        'Blusher_Box': (-500, H / 2 - 100), 'Nose_Hint': C(-175, -102)},
        7, None, None, ['Nose_Hint']),
    8: ((1, 0, 0), {}, 100, None, 1, []),
    9: ((1.4, 35, 50), {'Lens_Box': C(-160, -140), 'Right_Lens': C(-227, -142), 'Left_Lens': C(127, -75),
                        'Right_Lens_Lid': C(-227, -142), 'Left_Lens_Lid': C(-91, -128)},
        8, None, None, []),
    10: ((1.4, -100, 30), {'Eye_Shadow_Brush_Head': C(160, -104), 'Eye_Shadow_Brush_Handle': C(203, -264)},
         10, 'A', None, ['EyeShadow_Left']),
    11: ((1.4, 100, 30), {'Eye_Shadow_Brush_Head': C(160, -104), 'Eye_Shadow_Brush_Handle': C(203, -264)},
         11, 'B', None, ['EyeShadow_Right']),
    12: ((1, 0, 0), {}, 100, None, 3, []),
    13: ((1.4, -100, 0), {'Eyeliner': C(134, -114)}, 12, 'C', None, ['EyeLiner_Left']),
    14: ((1.4, 100, 0), {'Eyeliner': C(134, -114)}, 13, 'D', None, ['EyeLiner_Right']),
    15: ((1, 0, 0), {}, 100, None, 4, []),
    16: ((1.4, -100, 30), {'Lash_Tool': C(137, -200)}, 14, None, None, []),
    17: ((1.4, 100, 30), {'Lash_Tool': C(137, -200)}, 15, None, None, []),
    18: ((1, 0, 0), {}, 100, None, 5, []),
    19: ((1.4, -100, 30), {'Brow_Pencil': C(134, -114)}, 16, 'E', None, ['EyeBrow_Left']),
    20: ((1.4, 100, 30), {'Brow_Pencil': C(134, -114)}, 17, 'F', None, ['EyeBrow_Right']),
    21: ((1, 0, 0), {}, 100, None, 6, []),
    22: ((1.2, 0, 30), {'Lipstick_Top': C(-276, -151), 'Lipstick_Bottom': C(-246, -306)}, 18, 'G', None,
         ['Use_Item_Default']),
    23: ((1.2, 0, 30), {}, 100, None, 7, []),
    24: ((1, 0, 0), {}, 100, None, 8, []),
    25: ((1, 0, 100), {}, 100, None, 9, []),
    26: ((1, 0, -20), {}, 100, None, 10, []),
    27: ((1, 0, 0), {}, 100, None, 11, []),
    28: ((1, 0, 100), {}, 100, None, 12, []),
    29: ((1, 0, 0), {}, 100, None, None, []),
}
PARKS_PANEL = {9, 10, 11, 13, 16, 19, 22, 29}


def press_next(session):
    """Waits for the Next button to slide in, then taps it; returns the press's time."""
    session.send('wait 0.6')
    session.tap(session.node('Next_Item'))
    return session.sync()


class ProgressionTest(harness.GameTest):
    def assertXY(self, got, want, msg=None, places=2):
        for g, w in zip(got, want):
            self.assertAlmostEqual(g, w, places=places, msg='%s: %r != %r' % (msg, got, want))

    def armed(self, task, next_tag=None, extra=''):
        """A session in the play area with task `task` armed and the Next button given
        `next_tag` (default: the task itself) as the code ending the task does."""
        s = self.session()
        s.send(pa.enter_prefix(self) + 'wait 3.2\ntest task %d\n%stest next %d'
               % (task, extra, task if next_tag is None else next_tag))
        s.sync()
        return s

    def expect(self, session, what, value):
        session.send('test expect %s %d' % (what, value))
        session.sync()
        self.assertIsNone(session.proc.poll(), session.stderr()[-300:])


class Rows(ProgressionTest):
    def test_every_row_of_the_task_table(self):
        for n, (frame, props, step, layout, category, shown) in ROWS.items():
            with self.subTest(row=n):
                s = self.armed(n)
                press = press_next(s)
                bridge = [(e['method'], e['args']) for e in press if e['ev'] == 'bridge']
                self.assertEqual(bridge[0], ('hide_RectAngle_BannerAd', []))
                self.assertEqual(bridge[1], ('SET_GAME_ANALITICS_METHOD', ['Glimmora_tool_%d_Complete' % n]))
                self.assertEqual(bridge[-1], ('hide_RectAngle_BannerAd', []))
                self.assertIn('Glimmora_Next_Click.mp3', [e['file'] for e in press if e['ev'] == 'sound'])
                s.send('wait 7')
                nodes = pa.by_name(s.dump())
                scale, x, y = frame
                self.assertXY(nodes['Char_Layer']['scale'], (scale, scale), 'framing')
                self.assertXY(nodes['Char_Layer']['pos'], (x, y), 'framing')
                for name, pos in props.items():
                    self.assertXY(nodes[name]['pos'], pos, name)
                for name in shown:
                    self.assertTrue(nodes[name]['visible'], name)
                self.assertXY(nodes['Next_Menu']['pos'], (W + 500, H / 2 - 181), 'Next out')
                self.assertFalse(nodes['Black_Bg']['visible'])
                self.expect(s, 'step', step)
                if layout is not None:
                    size, first, last = LAYOUT_FIRST[layout]
                    self.expect(s, 'points', size)
                    self.assertXY(nodes['Check_Point[0]']['pos'], (first[0] * SX, H / 2 + first[1]), 'first')
                    self.assertXY(nodes['Check_Point[%d]' % (size - 1)]['pos'], (last[0] * SX, H / 2 + last[1]), 'last')
                if category is not None:
                    self.assertEqual(nodes['Item_Button[1]']['texture'], 'Glimmora_Panel_Item_%d_1.png' % category)
                    self.assertLess(nodes['SubTool_Panel']['pos'][0], W, 'panel in the window')
                elif n in PARKS_PANEL:
                    self.assertXY(nodes['SubTool_Panel']['pos'], (W + 1000, 200), 'panel parked')
                    self.assertXY(nodes['SubTool_List']['pos'], (W + 1000, H / 2 + 40), 'list parked')
                if n == 29:
                    self.assertIn('Balloon_Red', nodes, 'the completion view is up')
                s.close()

    def test_follow_ups_arm_their_step_at_their_time(self):
        # Row, seconds from the press at which the follow-up arms, the step it arms.
        cases = [(1, 2.0, 2), (2, 1.0, 3), (4, 6.3, 4), (5, 6.3, 5), (6, 1.3, 6), (7, 2.6, 7), (9, 2.1, 8),
                 (10, 1.3, 10), (13, 1.3, 12), (16, 1.3, 14), (22, 1.3, 18)]
        for row, at, step in cases:
            with self.subTest(row=row):
                # The press is the tap's last frame; the checks fall 3 frames before and 2 after.
                pa.in_play_area(self, 'wait 3.2\ntest task %d\ntest next %d\nwait 0.6\ntap %s %s\n'
                                      'wait %s\ntest expect step 100\nwait 0.07\ntest expect step %d\n'
                                % (row, row, harness.fmt(W - 40), harness.fmt(H / 2 - 181),
                                   harness.fmt(at - 0.05), step))

    def test_stage_p_runs_the_powder_brush_animation(self):
        s = self.armed(4)
        press_next(s)
        s.send('wait 4.5')
        head = s.node('Powder_Brush_Head')
        self.assertEqual(head['actions'], 1)
        s.send('wait 0.35')
        later = s.node('Powder_Brush_Head')
        self.assertNotEqual(head['texture'], later['texture'])
        self.assertRegex(later['texture'], r'^Glimmora_Powder_tool_Brush_Anim_([1-9]|1\d|2[0-7])\.png$')
        lid = s.node('Powder_Compact_Lid')
        self.assertAlmostEqual(lid['rot'] % 360, 300, places=3)


class WholeChain(ProgressionTest):
    PICKS = {9, 10, 13, 16, 19, 22, 24, 25, 26, 27, 28, 29}

    def test_the_29_presses_run_in_order_to_the_completion_view(self):
        """One visit: every touch task ended as its code ends it (`test next N`), every dress-up
        task by a real tap on an item; the lenses' own hand-over to category 2 is armed."""
        s = self.session()
        s.send(pa.enter_prefix(self) + 'wait 3.2')
        s.sync()
        analytics = []
        for n in range(1, 30):
            if n == 10:
                s.send('test task 10')
            if n in self.PICKS:
                s.send('wait 1.2')
                s.tap(s.node('Item_Button[1]'))
                s.send('frames 2')
                self.assertEqual(s.node('Next_Item')['tag'], n, 'the pick gives tag %d' % n)
            else:
                s.send('test next %d' % n)
            press = press_next(s)
            analytics += [e['args'][0] for e in press
                          if e['ev'] == 'bridge' and e['method'] == 'SET_GAME_ANALITICS_METHOD']
            s.send('wait 7')
        self.assertEqual(analytics, ['Glimmora_tool_%d_Complete' % n for n in range(1, 30)])
        nodes = pa.by_name(s.dump())
        for balloon in ('Balloon_Red', 'Balloon_Green', 'Balloon_Purple', 'Balloon_Blue'):
            self.assertIn(balloon, nodes)
        self.assertXY(nodes['Next_Menu']['pos'], (W + 500, H / 2 - 181), 'Next stays out')
        self.assertXY(nodes['SubTool_Panel']['pos'], (W + 1000, 200), 'panel parked')
        # Progress is never stored: a new visit starts again at step 1.
        entered = [e['t'] for e in s.events if e['ev'] == 'replace' and e['scene'] == 'RodiRir'][0]
        self.assertEqual([e for e in s.events if e['ev'] in ('store', 'flush') and e['t'] >= entered], [])


class CommonPart(ProgressionTest):
    def test_tags_outside_the_table_run_only_the_common_part(self):
        for tag in (0, 30, -1):
            with self.subTest(tag=tag):
                s = self.armed(2, next_tag=tag)
                s.send('wait 0.6')
                before = s.dump()
                s.tap(harness.find_nodes(before, 'Next_Item')[0])
                s.send('wait 3')
                press = s.sync()
                bridge = [e['method'] for e in press if e['ev'] == 'bridge']
                self.assertEqual(bridge, ['hide_RectAngle_BannerAd', 'hide_RectAngle_BannerAd'])
                self.assertEqual([e['file'] for e in press if e['ev'] == 'sound'], ['Glimmora_Next_Click.mp3'])
                after = s.dump()
                moved = lambda ns: {n['path']: (n['pos'], n['scale'], n['visible']) for n in ns
                                    if 'Hint' not in n['name'] and n['name'] not in ('Next_Menu', 'Black_Bg')}
                self.assertEqual(moved(before), moved(after))
                nodes = pa.by_name(after)
                self.assertFalse(nodes['Black_Bg']['visible'])
                self.assertXY(nodes['Next_Menu']['pos'], (W + 500, H / 2 - 181))
                self.expect(s, 'step', 100)
                s.close()

    def test_next_backs_off_before_sliding_in_and_overshoots_going_out(self):
        # Back-in easing draws the button back first; back-out carries it past its end.
        s = self.armed(2, next_tag=0)
        s.send('wait 0.25')
        self.assertGreater(s.node('Next_Menu')['pos'][0], W / 2 + 500)
        s.send('wait 0.35')
        self.assertAlmostEqual(s.node('Next_Menu')['pos'][0], W - 40, places=3)
        s.tap(s.node('Next_Item'))
        s.send('wait 0.25')
        self.assertGreater(s.node('Next_Menu')['pos'][0], W + 500)

    def test_backdrop_comes_with_the_first_seven_appearances_only(self):
        s = self.armed(2, next_tag=0)
        seen = []
        for i in range(9):
            if i:
                s.send('test next 0')
            seen.append(s.node('Black_Bg')['visible'])
            press_next(s)
        self.assertEqual(seen, [True] * 7 + [False] * 2)

    def test_a_pick_counts_two_appearances(self):
        # Three picks are six appearances; the seventh still brings the backdrop, the eighth not.
        s = self.session()
        s.send(pa.enter_prefix(self) + 'wait 3.2\ntest task 27\nwait 1.5')
        for _ in range(3):
            s.tap(s.node('Item_Button[2]'))
            s.send('wait 0.5')
        s.sync()
        s.send('test next 0')
        self.assertTrue(s.node('Black_Bg')['visible'])
        press_next(s)
        s.send('test next 0')
        self.assertFalse(s.node('Black_Bg')['visible'])


class Interplay(ProgressionTest):
    def test_after_row_3_no_tool_reacts_until_the_massage_ends(self):
        s = self.armed(3)
        press_next(s)
        s.send('wait 1')
        s.send(harness.drag_line(200, 400, 500, 600, 10))
        nodes = pa.by_name(s.dump())
        self.assertEqual(nodes['Tool_Hint_Badge']['scale'], [0, 0])
        self.expect(s, 'step', 100)
        applier = nodes['Foundation_Applier']
        self.assertTrue(applier['shown'])
        # The massage tests the window point against the applier's box in its parent's space.
        x0, y0, x1, y1 = applier['box']
        s.send('down %s %s' % (harness.fmt((x0 + x1) / 2), harness.fmt((y0 + y1) / 2)))
        s.send('wait 8.7')
        nodes = pa.by_name(s.dump())
        self.assertEqual(nodes['Next_Item']['tag'], 4)
        self.assertAlmostEqual(nodes['Next_Menu']['pos'][0], W - 40, places=2)

    def test_row_11_restarts_the_brush_and_row_10_stops_nothing(self):
        # Armed for task 11, the eye-shadow brush is animating when each row's press comes.
        # Row 11 stops it before the move (1 action: the move); row 10 leaves it running beside
        # the move (2), and its stage S then starts a second animation.
        for row, during_move, after_stage in ((11, 1, 1), (10, 2, 2)):
            with self.subTest(row=row):
                s = self.armed(11, next_tag=row)
                press_next(s)
                s.send('wait 0.5')
                self.assertEqual(s.node('Eye_Shadow_Brush_Head')['actions'], during_move)
                s.send('wait 1.2')
                self.assertEqual(s.node('Eye_Shadow_Brush_Head')['actions'], after_stage)
                s.close()

    def test_a_zoom_to_the_same_framing_still_re_tints(self):
        # Task 25 is played at (1, 0, 0); row 24 zooms to exactly that.
        s = self.armed(25, next_tag=24)
        before = s.node('Bg_Sprite')['color']
        press_next(s)
        s.send('wait 1')
        nodes = pa.by_name(s.dump())
        self.assertEqual((nodes['Char_Layer']['scale'], nodes['Char_Layer']['pos']), ([1, 1], [0, 0]))
        self.assertNotEqual(nodes['Bg_Sprite']['color'], before)
        self.assertTrue(all(100 <= c <= 200 for c in nodes['Bg_Sprite']['color']))

    def test_rows_24_to_28_switch_the_open_panel_without_parking_it(self):
        s = self.armed(24)
        s.send('wait 1.5')
        panel = s.node('SubTool_Panel')
        for n in range(24, 29):
            s.send('test next %d' % n)
            press_next(s)
            s.send('frames 1')
            now = pa.by_name(s.dump())
            self.assertEqual(now['SubTool_Panel']['pos'], panel['pos'], 'row %d parks nothing' % n)
            self.assertEqual(now['Item_Button[1]']['texture'], 'Glimmora_Panel_Item_%d_1.png' % (n - 16))
            s.send('wait 1.5')

    def test_layouts_park_the_previous_points(self):
        s = self.armed(10)
        sizes = []
        for row, layout in ((10, 'A'), (11, 'B'), (13, 'C'), (14, 'D'), (19, 'E'), (20, 'F'), (22, 'G')):
            s.send('test next %d' % row)
            press_next(s)
            s.send('wait 3')
            points = pa.by_name(s.dump())
            size = LAYOUT_FIRST[layout][0]
            sizes.append(size)
            self.expect(s, 'points', size)
            for i in range(size, 119):
                self.assertXY(points['Check_Point[%d]' % i]['pos'], PARK, 'Check_Point[%d] after %s' % (i, layout))
            self.assertNotEqual(points['Check_Point[%d]' % (size - 1)]['pos'], list(PARK))
            if layout == 'A':
                self.assertXY(points['Check_Point[9]']['pos'], (W - 191, H / 2 + 117), 'A point 10')
            if layout == 'C':
                self.assertXY(points['Check_Point[14]']['pos'], (W - 188, H / 2 + 117), 'C point 15')
        self.assertEqual(sizes, [19, 19, 19, 19, 12, 12, 40])

    def test_leaving_right_after_a_press_takes_the_follow_ups_with_the_layer(self):
        s = self.armed(4)
        press_next(s)
        s.tap(s.node('Setting_Item'))
        s.send('wait 1')
        s.tap(s.node('Home_Item'))
        s.send('wait 12')
        events = s.sync()
        self.assertEqual([e['scene'] for e in events if e['ev'] == 'scene'], ['Mainscreen'])
        s.send('wait 5')
        later = s.sync()
        self.assertEqual([e for e in later if e['ev'] in ('sound', 'bridge')], [])
        # The play area went with its scene, and with it every action it ran.
        s.send('test expect step 100')
        self.assertEqual(s.proc.wait(timeout=60), 2)
        for _ in range(200):  # the reader thread drains standard error after the exit
            if 'no play area is running' in s.stderr():
                break
            time.sleep(0.01)
        self.assertIn('no play area is running', s.stderr())

if __name__ == '__main__':
    harness.main()
