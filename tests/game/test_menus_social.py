"""The social-media popup through the headless harness: its layout, the four links with their
addresses and analytics events, close, the main screen beneath it, the back key and the wobble."""
import os

import harness
import menus_support as ms

PARKED = [564654592, 56456456]
OPEN = ms.SETTLED + 'tap 668 500\n'  # the social icon
LINKS = [  # tag: (menu position, build setting, event)
    (1, [-100, 0], 'GLIMMORA_YOUTUBE_URL', 'Glimmora_YOUTUBE_CLICKED'),
    (2, [100, 100], 'GLIMMORA_WHATSAPP_URL', 'Glimmora_Whatsapp_CLICKED'),
    (3, [100, 0], 'GLIMMORA_FACEBOOK_URL', 'Glimmora_Facebook_CLICKED'),
    (4, [100, -100], 'GLIMMORA_INSTAGRAM_URL', 'Glimmora_Instagram_CLICKED'),
]


def build_setting(name):
    """A social address as the binary was configured (its build folder's CMake cache)."""
    cache = os.path.join(harness.build_folder(), 'CMakeCache.txt')
    with open(cache) as f:
        for line in f:
            if line.startswith(name + ':'):
                return line.split('=', 1)[1].rstrip('\n')
    raise AssertionError('%s is not in %s' % (name, cache))


def link_tap(W, H, pos):
    return 'tap %s %s\n' % (harness.fmt(W / 2 + pos[0]), harness.fmt(H / 2 + 10 + pos[1]))


class Layout(harness.GameTest):
    def test_container_menus_images_and_places(self):
        run = self.run_script(OPEN + 'frames 1\ndump\n', args=['--screen', '1080x1920'])
        W, H = 768, 1366
        popup = run.node('SocialMedia')
        self.assertEqual((popup['path'], popup['z'], popup['pos']),
                         ('Scene/Mainscreen/SocialMedia', 10000, [0, 0]))
        box = run.node('Social_Container')
        self.assertEqual((box['type'], box['z'], box['pos'], box['size'], box['color'], box['opacity']),
                         ('LayerColor', 10000, [W / 2, H / 2 + 10], [W, H], [0, 0, 0], 0))
        want = [('Social_Bg_Item', 'black_bg.png', 5, [0, 0], -1),
                ('Social_Board_Item', 'Social_Media_Button_PopUp.png', 1, [0, 20], -1)]
        want += [('Social_Link_Items[%d]' % tag, 'Social_Media_Button_%d.png' % tag, 1, pos, tag)
                 for tag, pos, _, _ in LINKS]
        want += [('Social_Close_Item', 'PopUp_Close.png', 0.5, [200, 180], -1)]
        inside = 'Scene/Mainscreen/SocialMedia/Social_Container/'
        menus = [n for n in run.last_dump() if n['path'].startswith(inside) and n['type'] == 'Menu']
        self.assertEqual([m['z'] for m in menus], [500] * 7)
        got = []
        for menu in menus:
            item = [n for n in run.last_dump() if n['path'].startswith(menu['path'] + '/')][0]
            got.append((item['name'], item['texture'], item['scale'][0], menu['pos'], item['tag']))
        self.assertEqual(got, want)
        self.assertEqual(len(ms.sounds(run.events)), 2)  # the panel's at opening, the icon's


class Links(harness.GameTest):
    def test_each_link_opens_its_address_sends_its_event_and_keeps_the_popup(self):
        for tag, pos, setting, event in LINKS:
            with self.subTest(tag=tag):
                url = build_setting(setting)
                self.assertTrue(url.startswith('https://'), url)
                tap = link_tap(768, 1024, pos)
                run = self.run_script(OPEN + 'echo link\n' + tap + 'echo again\n' + tap + 'echo end\n'
                                      'dump SocialMedia\n', store=self.store + str(tag))
                for part in (ms.between(run, 'link', 'again'), ms.between(run, 'again', 'end')):
                    self.assertEqual([(e['ev'], e.get('file') or e.get('url') or e.get('args'))
                                      for e in part if e['ev'] in ('sound', 'url', 'bridge')],
                                     [('sound', ms.TAP), ('url', url), ('bridge', [event])])
                    self.assertEqual([e['method'] for e in part if e['ev'] == 'bridge'],
                                     ['SET_GAME_ANALITICS_METHOD'])
                self.assertEqual(run.node('SocialMedia')['pos'], [0, 0])

    def test_backdrop_and_board_do_nothing(self):
        run = self.run_script(OPEN + 'echo poke\ntap 384 532\ntap 40 40\ntap 700 1000\necho end\n')
        self.assertEqual([e for e in ms.between(run, 'poke', 'end')
                          if e['ev'] in ('sound', 'url', 'bridge')], [])


class MainScreenBeneath(harness.GameTest):
    def test_the_main_screen_does_not_react_under_the_popup_and_does_after_close(self):
        nodes = ms.main_screen_nodes(self)
        pokes = ''.join(ms.tap(nodes, n) for n in ('Play_Item', 'Multi_Item', 'Social_Icon', 'Setting_Item'))
        close = link_tap(768, 1024, [200, 180])
        run = self.run_script(OPEN + 'echo under\n' + pokes + 'echo close\n' + close + 'frames 1\n'
                              'dump SocialMedia\necho closed\n' + ms.tap(nodes, 'Social_Icon') +
                              'frames 1\ndump SocialMedia\n')
        self.assertEqual([e for e in ms.between(run, 'under', 'close')
                          if e['ev'] in ('sound', 'bridge', 'url')], [])
        self.assertEqual([e for e in ms.between(run, 'close', 'closed') if e['ev'] == 'sound'], [])
        self.assertEqual(run.dumps()[0][0]['pos'], PARKED)
        self.assertEqual(len(ms.sounds(ms.after_echo(run, 'closed'))), 1)
        self.assertEqual(sorted(p['pos'] == PARKED for p in run.nodes('SocialMedia')), [False, True])


class BackKey(harness.GameTest):
    def test_once_for_the_main_screen_and_once_per_popup_created_closed_or_not(self):
        close = link_tap(768, 1024, [200, 180])
        cases = [('no popup', '', 1), ('one open', 'tap 668 500\n', 2),
                 ('one closed', 'tap 668 500\n' + close, 2),
                 ('two, first closed', 'tap 668 500\n' + close + 'tap 668 500\n', 3)]
        for label, setup, want in cases:
            with self.subTest(label):
                run = self.run_script(ms.SETTLED + setup + 'frames 1\necho back\nkey back\nframes 1\n'
                                      'echo again\nkey back\nframes 1\necho end\n', store=self.store + label)
                for part in (ms.between(run, 'back', 'again'), ms.between(run, 'again', 'end')):
                    self.assertEqual(ms.bridge_methods(part), ['extiDialog'] * want)


class Wobble(harness.GameTest):
    def test_at_most_one_start_per_tick_and_every_cycle_ends_at_rest(self):
        seconds = 12
        frames = seconds * 60
        script = OPEN + 'echo opened\n' + ''.join(
            'frames 1\n' + ''.join('dump Social_Link_Items[%d]\necho s\n' % k for k in range(1, 5))
            for _ in range(frames))
        run = self.run_script(script)
        groups = run.dumps()
        self.assertEqual(len(groups), frames * 4)
        samples = [[groups[f * 4 + k][0] for k in range(4)] for f in range(frames)]

        def at_rest(n):
            return n['scale'] == [1, 1] and n['rot'] == 0

        started = [None] * 4
        for f, nodes in enumerate(samples):
            for k, n in enumerate(nodes):
                self.assertTrue(-45 <= n['rot'] <= 0 and 0.5 <= n['scale'][0] <= 1,
                                (f, k, n['rot'], n['scale']))
                if n['actions'] and started[k] is None:
                    started[k] = f
        # Ticks every 2 s: a start lands on a tick frame, at most one per tick.
        starts = sorted(f for f in started if f is not None)
        self.assertGreaterEqual(len(starts), 2)
        ticks = [(f + 1) // 120 for f in starts]
        self.assertEqual(len(set(ticks)), len(ticks), starts)
        self.assertTrue(all((f + 1) % 120 in (0, 119, 1) for f in starts), starts)
        # A wobbling button leaves rest and comes back to it exactly before moving again: each run
        # of motion is followed by a rest of a whole pause (at least 1 s).
        for k in range(4):
            if started[k] is None:
                continue
            states = [at_rest(samples[f][k]) for f in range(started[k], frames)]
            runs, current, length = [], states[0], 0
            for s in states:
                if s == current:
                    length += 1
                else:
                    runs.append((current, length))
                    current, length = s, 1
            moving = [r for r in runs if not r[0]]
            self.assertTrue(moving, 'button %d never moved' % (k + 1))
            for i, (rest, length) in enumerate(runs):
                if not rest:
                    # 1.4 s of motion: 84 frames, of which the last is already back at rest.
                    self.assertIn(length, (83, 84), 'button %d' % (k + 1))
                elif 0 < i:
                    self.assertGreaterEqual(length, 59, 'button %d: a pause is at least 1 s' % (k + 1))


if __name__ == '__main__':
    harness.main()
