"""The dress-up strip in the play area: its build, showing a category, item taps, the item locks
and the reward-video unlock, through the headless binary."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from dressup_common import enter_play_area  # noqa: E402
from harness import centre, find_nodes  # noqa: E402

# The task that a fresh `test task N` arms for each open category (the pick's own task number).
CATEGORY_TASK = {1: 9, 2: 10, 3: 13, 4: 16, 5: 19, 6: 22, 7: 24, 8: 25, 9: 26, 10: 27, 11: 28, 12: 29}
CATEGORIES = range(1, 13)
ITEMS = range(1, 11)
LOCKED = range(7, 11)
LOCK_AWAY = [150000, 15000]
LOCK_GONE = [1312000000, 13213]
CLICK = 'Glimmora_SidePanelClick.mp3'
VIDEO = 'callRewardedVideo'


def lock(c, n):
    return 'Lock_Icon[%d][%d]' % (c, n)


def button(n):
    return 'Item_Button[%d]' % n


def lock_place(btn):
    """Where a category's lock sits on its button: (width / 2, height / 2 - 30)."""
    w, h = btn['size']
    return [w / 2.0, h / 2.0 - 30]


def close(a, b, tol=0.01):
    return all(abs(x - y) <= tol for x, y in zip(a, b)) and len(a) == len(b)


class Strip:
    """A play area driven through a pipe, with helpers for the dress-up strip."""

    def __init__(self, test, args=(), before=()):
        self.t = test
        self.s, self.W, self.H = enter_play_area(test, args, before)

    def nodes(self):
        return self.s.dump()

    def node(self, name):
        return self.s.node(name)

    def open(self, category, settle=True):
        """Arms the category's pick task; with `settle`, waits until the strip has glided back."""
        self.s.send('test task %d' % CATEGORY_TASK[category])
        if settle:
            self.s.send('wait 1.2')
        return self.s.sync()

    def visible_button(self, n):
        """Item button n, dragging the list first while it lies outside the window."""
        for _ in range(4):
            btn = self.node(button(n))
            x, _ = centre(btn)
            if btn['world'][0] >= 0 and btn['world'][2] <= self.W:
                return btn
            x0, y0, x1, y1 = self.node('SubTool_List')['world']
            y = (y0 + y1) / 2.0
            shift = max(-600.0, min(600.0, self.W / 2.0 - x))
            self.s.send(harness.drag_line(self.W / 2.0 - shift / 2, y, self.W / 2.0 + shift / 2, y, 12))
            self.s.send('wait 0.5')
        self.t.fail('could not scroll %s into view: %r' % (button(n), btn['world']))

    def tap(self, node, after='frames 1'):
        self.s.sync()
        self.s.tap(node)
        self.s.send(after)
        return self.s.sync()

    def get(self, key):
        self.s.sync()
        self.s.send('get ' + key)
        return [e for e in self.s.sync() if e.get('ev') == 'value'][0]['value']


def sounds(events, file):
    return [e for e in events if e.get('ev') == 'sound' and e.get('file') == file]


def bridge(events, method):
    return [e for e in events if e.get('ev') == 'bridge' and e.get('method') == method]


class Build(harness.GameTest):
    def test_strip_is_built_parked_with_every_lock(self):
        p = Strip(self)
        nodes = p.nodes()
        panel = find_nodes(nodes, 'SubTool_Panel')[0]
        lst = find_nodes(nodes, 'SubTool_List')[0]
        self.assertEqual((panel['type'], panel['z'], panel['texture']),
                         ('Sprite', 6000, 'Glimmora_DressUp_Panel.png'))
        self.assertEqual((lst['type'], lst['z'], lst['size']), ('ListView', 6000, [p.W, 150]))
        self.assertEqual(panel['pos'], [p.W + 1000, 200])
        self.assertEqual(lst['pos'], [p.W + 1000, p.H / 2 + 40])

        buttons = [find_nodes(nodes, button(n)) for n in ITEMS]
        self.assertTrue(all(len(b) == 1 for b in buttons), 'want one node per item button')
        buttons = [b[0] for b in buttons]
        for n, b in zip(ITEMS, buttons):
            self.assertEqual((b['type'], b['tag'], b['texture']),
                             ('Button', n, 'Glimmora_Panel_Item_1_%d.png' % n))
            self.assertTrue(b['path'].startswith('Scene/RodiRir/SubTool_List/'), b['path'])
        # One row, 60 points apart.
        for a, b in zip(buttons, buttons[1:]):
            self.assertAlmostEqual(b['box'][0] - a['box'][2], 60, places=2)
            self.assertAlmostEqual(b['pos'][1], a['pos'][1], places=3)

        # Twelve locks (one per category) on each of buttons 7 to 10, none anywhere else.
        locks = [n for n in nodes if n['name'].startswith('Lock_Icon[')]
        self.assertEqual(len(locks), 48)
        for c in CATEGORIES:
            for n in ITEMS:
                found = find_nodes(nodes, lock(c, n))
                if n < 7:
                    self.assertEqual(found, [], lock(c, n))
                    continue
                self.assertEqual(len(found), 1, lock(c, n))
                lk = found[0]
                self.assertTrue(lk['path'].endswith('/%s/%s' % (button(n), lock(c, n))), lk['path'])
                self.assertEqual((lk['texture'], lk['z'], lk['scale'], lk['visible']),
                                 ('Glimmora_lock.png', 1, [0.8, 0.8], True))
                self.assertTrue(close(lk['pos'], lock_place(buttons[n - 1])), lk['pos'])

    def test_showing_a_category_places_only_its_locks_and_glides_back(self):
        p = Strip(self)
        for c in CATEGORIES:
            p.open(c, settle=False)
            p.s.send('frames 1')
            first = p.nodes()
            panel = find_nodes(first, 'SubTool_Panel')[0]
            lst = find_nodes(first, 'SubTool_List')[0]
            self.assertEqual(panel['pos'], [p.W / 2, 200], 'category %d' % c)
            self.assertTrue(close(lst['pos'], [0, panel['size'][1] * panel['scale'][1] / 2 + 60]), lst['pos'])
            right_end = lst['inner'][0]
            last = find_nodes(first, button(10))[0]
            # Jumped to the right end: the last item's right edge meets the list's right edge.
            self.assertAlmostEqual(last['world'][2], p.W, delta=0.5, msg='category %d' % c)
            for n in ITEMS:
                b = find_nodes(first, button(n))[0]
                self.assertEqual(b['texture'], 'Glimmora_Panel_Item_%d_%d.png' % (c, n))
                for other in CATEGORIES:
                    lk = find_nodes(first, lock(other, n))
                    if n < 7:
                        self.assertEqual(lk, [])
                    elif other == c:
                        self.assertTrue(close(lk[0]['pos'], lock_place(b)), (c, n, lk[0]['pos']))
                        self.assertTrue(lk[0]['visible'])
                    else:
                        self.assertEqual(lk[0]['pos'], LOCK_AWAY, (c, other, n))
            if c != 1:
                continue
            # Still at the right end just before the 0.5 s delay ends, moving after it, home at 1 s.
            p.s.send('frames 28')
            self.assertEqual(p.node('SubTool_List')['inner'][0], right_end)
            p.s.send('frames 15')
            mid = p.node('SubTool_List')['inner'][0]
            self.assertTrue(right_end < mid < 0, (right_end, mid))
            p.s.send('frames 20')
            self.assertEqual(p.node('SubTool_List')['inner'], [0, 0])

    def test_list_bounces_past_its_left_end(self):
        p = Strip(self)
        p.open(1)
        self.assertEqual(p.node('SubTool_List')['inner'], [0, 0])
        x0, y0, x1, y1 = p.node('SubTool_List')['world']
        y = (y0 + y1) / 2.0
        p.s.send('down 200 %s' % y)
        for x in range(220, 400, 20):
            p.s.send('move %d %s' % (x, y), 'frames 1')
        self.assertGreater(p.node('SubTool_List')['inner'][0], 50, 'no overscroll while dragging')
        p.s.send('up 380 %s' % y, 'wait 1')
        self.assertEqual(p.node('SubTool_List')['inner'], [0, 0])

    def test_next_from_a_pick_switches_to_the_next_category(self):
        p = Strip(self)
        p.open(7)
        ev = p.tap(p.visible_button(1), after='wait 1')
        self.assertEqual(len(sounds(ev, CLICK)), 1)
        nxt = p.node('Next_Item')
        self.assertEqual(nxt['tag'], 24)
        p.tap(nxt, after='frames 2')
        nodes = p.nodes()
        for n in LOCKED:
            b = find_nodes(nodes, button(n))[0]
            self.assertEqual(b['texture'], 'Glimmora_Panel_Item_8_%d.png' % n)
            self.assertEqual(find_nodes(nodes, lock(7, n))[0]['pos'], LOCK_AWAY)
            self.assertTrue(close(find_nodes(nodes, lock(8, n))[0]['pos'], lock_place(b)))
        self.assertEqual(find_nodes(nodes, 'SubTool_Panel')[0]['pos'], [p.W / 2, 200])


class Taps(harness.GameTest):
    def test_free_item_dresses_the_character_and_brings_next(self):
        p = Strip(self)
        p.open(3)
        before = p.node('Next_Menu')
        ev = p.tap(p.visible_button(4), after='frames 1')
        self.assertEqual(len(sounds(ev, CLICK)), 1)
        self.assertEqual(bridge(ev, VIDEO), [])
        p.s.send('wait 1')
        nodes = p.nodes()
        item = find_nodes(nodes, 'Use_Item[3]')[0]
        self.assertEqual((item['visible'], item['texture']), (True, 'Glimmora_Use_Item_3_4.png'))
        for name in ('EyeShadow_Left', 'EyeShadow_Right'):
            self.assertFalse(find_nodes(nodes, name)[0]['visible'], name)
        nxt = find_nodes(nodes, 'Next_Menu')[0]
        self.assertEqual(find_nodes(nodes, 'Next_Item')[0]['tag'], 13)
        self.assertLess(nxt['pos'][0], before['pos'][0])

    def test_locked_tap_pulses_and_asks_for_the_video_only(self):
        p = Strip(self)
        p.open(3)
        btn = p.visible_button(8)
        item_before = p.node('Use_Item[3]')
        next_before = p.node('Next_Menu')
        for attempt in (1, 2):
            ev = p.tap(btn, after='frames 6')
            self.assertEqual(len(sounds(ev, CLICK)), 1, 'tap %d' % attempt)
            self.assertEqual(len(bridge(ev, VIDEO)), 1, 'tap %d' % attempt)
            self.assertEqual([e for e in ev if e.get('ev') == 'store'], [])
            pulsing = p.node(button(8))
            self.assertEqual(pulsing['actions'], 1)
            self.assertTrue(0.8 <= pulsing['scale'][0] < 1, pulsing['scale'])
            p.s.send('wait 1')
            self.assertEqual(p.node(button(8))['scale'], [1, 1])
        item = p.node('Use_Item[3]')
        nxt = p.node('Next_Menu')
        self.assertEqual((item['visible'], item['texture']), (item_before['visible'], item_before['texture']))
        self.assertEqual((nxt['pos'], nxt['actions']), (next_before['pos'], 0))
        self.assertEqual(p.node(lock(3, 8))['visible'], True)

    def test_press_taken_over_by_scrolling_picks_nothing(self):
        p = Strip(self)
        p.open(1)
        btn = p.visible_button(2)
        inner = p.node('SubTool_List')['inner']
        item_before = p.node('Use_Item[1]')
        x, y = centre(btn)
        p.s.sync()
        p.s.send(harness.drag_line(x, y, x - 80, y, 8))
        p.s.send('wait 1')
        ev = p.s.sync()
        self.assertEqual(sounds(ev, CLICK), [])
        self.assertNotEqual(p.node('SubTool_List')['inner'], inner, 'the list did not take the drag')
        item = p.node('Use_Item[1]')
        self.assertEqual((item['texture'], item['visible']), (item_before['texture'], item_before['visible']))
        self.assertEqual(p.node('Next_Menu')['actions'], 0)


class Unlock(harness.GameTest):
    def unlock_by(self, how):
        p = Strip(self)
        p.open(5)
        btn = p.visible_button(9)
        ev = p.tap(btn, after='wait 1')
        self.assertEqual(len(bridge(ev, VIDEO)), 1)
        p.s.send('%s callCppMethod' % how)
        p.s.send('frames 1')
        ev = p.s.sync()
        stores = [e for e in ev if e.get('ev') == 'store']
        self.assertEqual([(e['key'], e['value']) for e in stores], [('Item_lock[5][9]', True)])
        self.assertEqual(len([e for e in ev if e.get('ev') == 'flush']), 1)
        nodes = p.nodes()
        gone = find_nodes(nodes, lock(5, 9))[0]
        self.assertEqual((gone['visible'], gone['pos']), (False, LOCK_GONE), how)
        for other in (lock(5, 7), lock(5, 8), lock(5, 10)):
            self.assertTrue(find_nodes(nodes, other)[0]['visible'], other)
        for c in CATEGORIES:
            if c != 5:
                self.assertTrue(find_nodes(nodes, lock(c, 9))[0]['visible'], lock(c, 9))
        # The unlock applies nothing; the next tap does.
        self.assertFalse(find_nodes(nodes, 'Use_Item[5]')[0]['visible'])
        ev = p.tap(btn, after='wait 1')
        self.assertEqual(bridge(ev, VIDEO), [])
        item = p.node('Use_Item[5]')
        self.assertEqual((item['visible'], item['texture']), (True, 'Glimmora_Use_Item_5_9.png'))
        self.assertEqual(p.node('Next_Item')['tag'], 19)

    def test_callback_on_the_engine_thread_unlocks_that_item(self):
        self.unlock_by('callback')

    def test_callback_from_another_thread_unlocks_that_item(self):
        self.unlock_by('callback-thread')

    def test_the_answer_unlocks_the_item_that_asked_not_the_one_tapped_last(self):
        # Locked item 9 asks; before the answer the player taps free item 2 (dressed) and then
        # locked item 10 is not tapped: the answer is item 9's.
        p = Strip(self)
        p.open(5)
        ev = p.tap(p.visible_button(9), after='wait 1')
        self.assertEqual(len(bridge(ev, VIDEO)), 1)
        p.tap(p.visible_button(2), after='wait 1')
        self.assertEqual(p.node('Use_Item[5]')['texture'], 'Glimmora_Use_Item_5_2.png')
        for how in ('callback', 'callback-thread'):
            p.s.send('%s callCppMethod' % how)
            p.s.send('frames 1')
            ev = p.s.sync()
            stores = [(e['key'], e['value']) for e in ev if e.get('ev') == 'store']
            if how == 'callback':
                self.assertEqual(stores, [('Item_lock[5][9]', True)])
            else:
                # Already answered: a second answer finds nothing waiting and says so.
                self.assertEqual(stores, [])
                self.assertEqual([e['text'] for e in ev if e.get('ev') == 'log'],
                                 ['reward video answered with no item waiting for it; nothing unlocked'])
        nodes = p.nodes()
        self.assertFalse(find_nodes(nodes, lock(5, 9))[0]['visible'])
        self.assertTrue(find_nodes(nodes, lock(5, 10))[0]['visible'])
        self.assertNotEqual(p.get('Item_lock[5][2]'), True)

    def test_a_later_request_replaces_an_earlier_one(self):
        p = Strip(self)
        p.open(3)
        p.tap(p.visible_button(8), after='wait 1')
        p.tap(p.visible_button(10), after='wait 1')
        p.s.send('callback callCppMethod')
        p.s.send('frames 1')
        ev = p.s.sync()
        self.assertEqual([(e['key'], e['value']) for e in ev if e.get('ev') == 'store'],
                         [('Item_lock[3][10]', True)])
        self.assertTrue(p.node(lock(3, 8))['visible'])

    def test_lock_vanishes_at_the_frame_after_the_write(self):
        p = Strip(self)
        p.open(2)
        p.tap(p.visible_button(7), after='wait 1')
        # The open category's item through the callback, and a closed category's item written
        # straight into the store.
        for write, name in (('callback callCppMethod', lock(2, 7)), ('set Item_lock[9][8] bool true', lock(9, 8))):
            p.s.send(write)
            self.assertTrue(p.node(name)['visible'], 'hidden before the poll ran: ' + name)
            p.s.send('frames 1')
            gone = p.node(name)
            self.assertEqual((gone['visible'], gone['pos']), (False, LOCK_GONE), name)

    def test_unlock_in_one_category_leaves_the_same_item_locked_elsewhere(self):
        p = Strip(self, before=['set Item_lock[1][7] bool true'])
        p.open(2)
        nodes = p.nodes()
        self.assertEqual(find_nodes(nodes, lock(1, 7))[0]['pos'], LOCK_GONE)
        self.assertFalse(find_nodes(nodes, lock(1, 7))[0]['visible'])
        shown = find_nodes(nodes, lock(2, 7))[0]
        self.assertTrue(shown['visible'] and shown['shown'])
        ev = p.tap(p.visible_button(7), after='wait 1')
        self.assertEqual(len(bridge(ev, VIDEO)), 1)
        self.assertFalse(p.node('Use_Item[2]')['visible'])

        # Showing its category again never brings a hidden lock back.
        p.open(1)
        self.assertFalse(p.node(lock(1, 7))['visible'])
        ev = p.tap(p.visible_button(7), after='wait 1')
        self.assertEqual(bridge(ev, VIDEO), [])
        self.assertEqual(p.node('Use_Item[1]')['texture'], 'Glimmora_Use_Item_1_7.png')

    def test_unlock_survives_a_new_play_area_and_a_new_launch(self):
        def only_unlocked(nodes):
            return [n['name'] for n in nodes if n['name'].startswith('Lock_Icon[') and not n['visible']]

        p = Strip(self)
        p.open(12)
        p.tap(p.visible_button(10), after='wait 1')
        p.s.send('callback callCppMethod')
        p.s.sync()
        # Home through the settings panel, then a new play area in the same process.
        p.tap(p.node('Setting_Item'), after='wait 1.5')
        p.tap(p.node('Home_Item'), after='wait 12')
        self.assertEqual([e['scene'] for e in p.s.events if e.get('ev') == 'scene'][-1], 'Mainscreen')
        p.tap(p.node('Play_Item'), after='wait 8')
        self.assertEqual([e['scene'] for e in p.s.events if e.get('ev') == 'scene'][-1], 'RodiRir')
        self.assertEqual(only_unlocked(p.nodes()), [lock(12, 10)])
        self.assertEqual(p.s.close(), 0)

        again = Strip(self)
        self.assertEqual(again.get('Item_lock[12][10]'), True)
        self.assertEqual(only_unlocked(again.nodes()), [lock(12, 10)])

    def test_reward_video_through_the_embedded_java_side(self):
        p = Strip(self, args=('--java', 'on'))
        p.open(4)
        ev = p.tap(p.visible_button(8), after='frames 1')
        calls = bridge(ev, VIDEO)
        self.assertEqual(len(calls), 1)
        if not calls[0]['delivered']:
            self.skipTest('no Java VM available: ' + p.s.stderr()[-300:])
        # The activity answers from its own thread after a pause of its own choosing.
        deadline = time.time() + 30
        while time.time() < deadline:
            p.s.send('frames 1')
            if any(e.get('ev') == 'store' for e in p.s.sync()):
                break
            time.sleep(0.02)
        else:
            self.fail('the reward video never called back')
        answer = [(e['ev'], e.get('name') or e.get('key')) for e in p.s.events
                  if e.get('ev') == 'callback' or (e.get('ev') == 'store' and e['key'].startswith('Item_lock'))]
        self.assertEqual(answer, [('callback', 'callCppMethod'), ('store', 'Item_lock[4][8]')])
        self.assertFalse(p.node(lock(4, 8))['visible'])
        ev = p.tap(p.visible_button(8), after='wait 1')
        self.assertEqual(bridge(ev, VIDEO), [])
        self.assertEqual(p.node('Use_Item[4]')['texture'], 'Glimmora_Use_Item_4_8.png')


if __name__ == '__main__':
    harness.main()
