"""The stand-ins for the phone's own screens (--stand-ins on) through the headless binary: each
one shows when the game asks, answers with the same callbacks the activity would, and leaves
the game's own trace as it is without them."""
import os
import struct

import harness
from harness import find_nodes, tap_node

IGNORED = ('standin',)


def game_events(events, drop=()):
    """The game's own trace: everything but the stand-ins' events (and `drop`'s kinds)."""
    return [e for e in events if e['ev'] not in IGNORED + tuple(drop)]


def read(path):
    with open(path, 'rb') as f:
        return f.read()


# The grown-up check's button held through (its box is in the check's trace line).
HOLD = 'down 384 472\nwait 3.1\nup 384 472\nwait 0.5\n'


def without_hold(script):
    """The script with the hold's touches left out and its time kept."""
    return script.replace(HOLD, 'wait 3.1\nwait 0.5\n')


def standins(events, name=None):
    return [(e['name'], e['state']) for e in events
            if e['ev'] == 'standin' and (name is None or e['name'] == name)]


class StandIns(harness.GameTest):
    def both(self, script, name):
        """The script without and with the stand-ins."""
        off = self.run_script(script, name=name + '_off.txt')
        on = self.run_script(script, args=('--stand-ins', 'on'), name=name + '_on.txt')
        return off.events, on.events

    def run_script(self, text, args=(), name='script.txt'):
        return harness.run_script(text, self.tmp, store=os.path.join(self.tmp, name + '.store'),
                                  args=args, name=name)

    def test_main_screen_share_more_games_rating_and_exit(self):
        # The settings panel opens fanned out: Rate, Share and More at the left edge. Share and
        # More games wait behind the grown-up check, passed by holding its button (the hold's
        # touches are left out of the run without the stand-ins, which has no check).
        script = ('wait 2\n'
                  'tap 70 530\nwait 1\n'       # Share: the check
                  + HOLD +
                  'tap 70 650\nwait 1\n'       # More games: the check
                  + HOLD +
                  'tap 70 290\nwait 0.5\n'     # Rate: the dialog
                  'tap 524 424\nwait 0.5\n'    # its "Not now"
                  'key back\nwait 0.5\n'       # the exit dialog
                  'tap 384 800\nwait 0.2\n'    # beside its buttons: nothing
                  'tap 524 424\nwait 0.5\n'    # "Stay"
                  'dump\n')
        off = self.run_script(without_hold(script), name='main_off.txt').events
        on = self.run_script(script, args=('--stand-ins', 'on'), name='main_on.txt').events
        self.assertEqual(standins(on), [('parental_gate', 'shown'), ('parental_gate', 'passed'),
                                        ('share', 'copied'),
                                        ('parental_gate', 'shown'), ('parental_gate', 'passed'),
                                        ('more_games', 'opened'),
                                        ('rating', 'shown'), ('rating', 'later'),
                                        ('exit', 'shown'), ('exit', 'stay')])
        self.assertEqual(standins(off), [])
        gates = [e for e in on if e['ev'] == 'standin' and e['name'] == 'parental_gate' and e['state'] == 'shown']
        self.assertEqual([g['for'] for g in gates], ['share', 'more_games'])
        share = [e for e in on if e['ev'] == 'standin' and e['name'] == 'share'][0]
        self.assertTrue(share['text'].startswith('Glimmora'), share)
        more = [e for e in on if e['ev'] == 'standin' and e['name'] == 'more_games'][0]
        self.assertTrue(more['url'].startswith('https://'), more)
        # No answer the player did not give, and the game itself saw the same.
        self.assertEqual([e for e in on if e['ev'] == 'callback'], [])
        self.assertEqual(game_events(on), game_events(off))

    def test_a_social_link_opens_only_past_the_grown_up_check(self):
        # The social popup's first link, tapped; the check's button then tapped, held too
        # briefly, closed, and at last held through. The link tapped again while the check is
        # up lands on the check's button (a brief tap of it), not on the popup.
        first_link = 'tap 284 522\n'
        script = ('wait 1.5\ntap 668 500\nwait 1\n' + first_link + 'wait 0.5\n'
                  'tap 384 472\nwait 0.5\n'
                  'down 384 472\nwait 2\nup 384 472\nwait 0.5\n'
                  + first_link + 'wait 0.5\n'
                  'tap 634 672\nwait 0.5\n'
                  + first_link + 'wait 0.5\n' + HOLD + 'dump\n')
        events = self.run_script(script, args=('--stand-ins', 'on'), name='link').events
        urls = [e['url'] for e in events if e['ev'] == 'url']
        self.assertEqual(len(urls), 2, 'the game asked twice: once before the check was closed, once after')
        self.assertEqual(standins(events), [('parental_gate', 'shown'), ('parental_gate', 'let_go'),
                                            ('parental_gate', 'let_go'), ('parental_gate', 'let_go'),
                                            ('parental_gate', 'closed'),
                                            ('parental_gate', 'shown'), ('parental_gate', 'passed'),
                                            ('link', 'opened')])
        shown = [e for e in events if e['ev'] == 'standin' and e['state'] == 'shown']
        self.assertEqual([(g['for'], g['url']) for g in shown], [('link', urls[0])] * 2)
        # The boxes a script passes it by: the button held, the close control.
        self.assertEqual((shown[0]['hold'], shown[0]['close'], shown[0]['seconds']),
                         ([184, 412, 584, 532], [600, 638, 668, 706], 3))
        let_go = [e['held'] for e in events if e['ev'] == 'standin' and e['state'] == 'let_go']
        self.assertLess(max(let_go[0], let_go[2]), 0.1)
        self.assertAlmostEqual(let_go[1], 2.0, delta=0.05)
        opened = [e for e in events if e['ev'] == 'standin' and e['name'] == 'link'][0]
        self.assertEqual(opened['url'], urls[0])

    def test_rating_and_leave_answer_as_the_activity_would(self):
        run = self.run_script('wait 2\ntap 70 290\nwait 0.5\ntap 244 424\nwait 0.5\nget Rate_Once\n'
                              'key back\nwait 0.5\ntap 244 424\nwait 5\necho never\n',
                              args=('--stand-ins', 'on'), name='answers')
        self.assertEqual(standins(run.events), [('rating', 'shown'), ('rating', 'rated'),
                                                ('exit', 'shown'), ('exit', 'leave')])
        self.assertEqual([e['name'] for e in run.select('callback')], ['AppRated'])
        self.assertEqual(run.last('value', key='Rate_Once')['value'], True)
        # "Leave" ends the run at once, with status 0, as `quit` does.
        self.assertEqual(run.select('echo'), [])
        leave = [e for e in run.events if e['ev'] == 'standin' and e['state'] == 'leave'][0]
        self.assertEqual(run.events[-1], leave)

    def scout_locked_item(self):
        """The script up to a dress-up strip with a locked item in view, and that item's tap."""
        head = 'wait 1\ntap 384 300\nwait 8\ntest task 16\nwait 1.2\ndrag 684 225 84 225 12\nwait 0.5\n'
        nodes = self.run_script(head + 'dump\n', name='scout').last_dump()
        for n in (7, 8, 9, 10):
            b = find_nodes(nodes, 'Item_Button[%d]' % n)[0]
            if b['world'][0] >= 0 and b['world'][2] <= 768:
                return head, tap_node(b), 'Item_lock[4][%d]' % n
        self.fail('no locked item in view after the drag')

    def test_banner_reward_video_closed_early_and_full_screen_ad(self):
        head, tap_locked, key = self.scout_locked_item()
        middle = (head + tap_locked + 'wait 2\n'
                  # Closed halfway through with the back key (a tap on its close control would
                  # be the panel's, where without it the game sees a touch).
                  'key back\nwait 1\n'
                  'get %s\n' % key +
                  'tap 90 960\nwait 1.5\n')      # the settings gear: its buttons fan out
        home = self.run_script(middle + 'dump Home_Item\n', name='scout_home').last_dump()
        script = middle + tap_node(home[0]) + 'wait 16\ndump\n'  # home: the full-screen ad
        off, on = self.both(script, 'video_early')
        self.assertEqual(standins(on), [('banner', 'shown'), ('banner', 'hidden'),
                                        ('reward_video', 'shown'), ('reward_video', 'closed'),
                                        ('banner', 'shown'), ('banner', 'hidden'),
                                        ('full_ad', 'shown'), ('full_ad', 'ended')])
        banner = [e for e in on if e['ev'] == 'standin' and e['name'] == 'banner'][0]
        self.assertEqual((banner['position'], banner['box']), (1, [0, 0, 768, 96]))
        # Closed early: no reward.
        self.assertEqual([e for e in on if e['ev'] == 'callback'], [])
        self.assertEqual([e['value'] for e in on if e['ev'] == 'value'], [None])
        self.assertEqual(game_events(on), game_events(off))

    def test_reward_video_run_to_its_end_unlocks_the_item(self):
        head, tap_locked, key = self.scout_locked_item()
        script = head + tap_locked + 'wait 5.9\nget %s\nwait 0.2\nget %s\n' % (key, key)
        off, on = self.both(script, 'video_end')
        self.assertEqual(standins(on, 'reward_video'), [('reward_video', 'shown'),
                                                        ('reward_video', 'ended')])
        self.assertEqual([e['value'] for e in on if e['ev'] == 'value'], [None, True])
        self.assertEqual([e['value'] for e in off if e['ev'] == 'value'], [None, None])
        # The reward came through the activity's callback and its store write, nothing else.
        extra = [e for e in game_events(on, ('value',)) if e not in game_events(off, ('value',))]
        self.assertEqual([(e['ev'], e.get('name') or e.get('key')) for e in extra],
                         [('callback', 'callCppMethod'), ('store', key), ('flush', None)])
        self.assertEqual([e for e in game_events(on, ('value',)) if e not in extra],
                         game_events(off, ('value',)))

    def test_the_java_side_leaves_the_video_to_the_player(self):
        head, tap_locked, key = self.scout_locked_item()
        # The desktop activity answers a video by itself after a short pause, unless the host
        # shows it: then only the video's end unlocks.
        run = self.run_script(head + tap_locked + 'wait 2\nget %s\nwait 4.5\nget %s\n' % (key, key),
                              args=('--stand-ins', 'on', '--java', 'on'), name='java')
        video = run.select('bridge', method='callRewardedVideo')
        self.assertEqual(len(video), 1)
        if not video[0]['delivered']:
            self.skipTest('no Java VM available: ' + run.stderr[-300:])
        self.assertEqual([e['value'] for e in run.select('value')], [None, True])
        self.assertEqual([e['name'] for e in run.select('callback')], ['callCppMethod'])

    def test_shots_show_the_stand_ins_above_the_game(self):
        shots = os.path.join(self.tmp, 'with_stand_ins')
        os.makedirs(shots)
        script = ('wait 2\nshot %s/plain.png\nkey back\nwait 0.2\nshot %s/exit.png\n'
                  'key back\nwait 0.2\nshot %s/after.png\n' % (shots, shots, shots))
        self.run_script(script, args=('--stand-ins', 'on', '--shots', shots), name='shots')
        plain, exit_, after = [read(os.path.join(shots, f)) for f in ('plain.png', 'exit.png', 'after.png')]
        self.assertNotEqual(plain, exit_)
        # Closed again: the frame is the game's alone (the main screen animates, so compare
        # with a run without stand-ins at the same moment).
        ref = os.path.join(self.tmp, 'without')
        os.makedirs(ref)
        self.run_script('wait 2\nkey back\nwait 0.2\nkey back\nwait 0.2\nshot %s/after.png\n' % ref,
                        args=('--shots', ref), name='ref')
        self.assertEqual(after, read(os.path.join(ref, 'after.png')))
        self.assertEqual(struct.unpack('>II', exit_[16:24]), (768, 1024))


if __name__ == '__main__':
    harness.main()
