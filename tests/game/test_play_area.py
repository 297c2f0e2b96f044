"""The play-area scene through the headless harness: what its creation builds (every part, tool
and button with its place, scale, mirroring, opacity, z-order and tag, on a 768 x 1024 and on a
tall screen), the opening sequence up to arming the first step, the input that must change
nothing, the snapshot of the erase canvas, the dress-up layer swap, and the way home."""

import harness
import play_area_common as pa

SCREENS = ('768x1024', '1080x1920')

# Character parts: name, image, offset from the centre of Char_Layer, z, tag, visible, opacity.
FACE = [
    ('Eye_White', 'Glimmora_Eye_white.png', (-27, 91), 0, -1, True, 255),
    ('EyeBall_Left', 'Character_EyeBall_Dummy.png', (111, 93), 8, 1, True, 255),
    ('EyeBall_Right', 'Character_EyeBall_Dummy.png', (-165, 95), 8, 1, True, 255),
    ('Char_Body', 'Glimmora_Char.png', (0, -359), 10, -1, True, 255),
    ('EyeShadow_Left', 'Glimmora_Character_EyeShadow_Left.png', (93, 102), 10, 1, False, 255),
    ('EyeShadow_Right', 'Glimmora_Character_EyeShadow_Right.png', (-157, 104), 10, 1, False, 255),
    ('EyeLiner_Left', 'Glimmora_Character_EyeLiner_Left.png', (123, 108), 11, 1, False, 255),
    ('EyeLiner_Right', 'Glimmora_Character_EyeLiner_Right.png', (-180, 108), 11, 1, False, 255),
    ('EyeLash_Left', 'Glimmora_Character_EyeLash_Left.png', (117, 103), 11, 1, False, 255),
    ('EyeLash_Right', 'Glimmora_Character_EyeLash_Right.png', (-181, 109), 11, 1, False, 255),
    ('EyeBrow_Left', 'Glimmora_Character_EyeBrow_Left.png', (101, 168), 11, 1, False, 255),
    ('EyeBrow_Right', 'Glimmora_Character_EyeBrow_Right.png', (-177, 168), 11, 1, False, 255),
    ('Use_Item_Default', 'Glimmora_Use_Item_7_8.png', (-32, -141), 11, 1, False, 255),
    ('Char_Hair', 'Glimmora_Char_Hair.png', (-33, 73), 100, -1, True, 255),
    ('Dust_Mask', 'Glimmora_Dast_Mask.png', (-20, 58), 11, -1, True, 255),
    ('Foundation_Dust', 'Glimmora_Foundation_Dust.png', (-16, 35), 11, -1, True, 255),
    ('Face_Mask', 'Glimmora_Mask.png', (-21, 60), 12, -1, False, 255),
    ('Powder_Mask_1', 'Glimmora_Powder_Mask.png', (-21, 60), 12, -1, False, 255),
    ('Powder_Mask_2', 'Glimmora_Powder_Mask.png', (-21, 60), 12, -1, False, 255),
    ('Nose_Spot', 'Glimmora_Char_Nose_Spot.png', (-28, 8), 111, -1, True, 0),
    ('Nose_Hint', 'Glimmora_HINT.png', (-28, 8), 111, -1, False, 255),
    ('Foundation_Applier', 'Glimmora_FoundationApplier.png', (0, -300), 111, -1, False, 255),
]
PIMPLES = {1: (-197, -2), 2: (48, 0), 3: (153, -23)}
DOTS = {1: (-172, -83), 2: (116, -83), 3: (-26, 141)}
# Use_Item[c]: offset, z, anchor y, visible (category 1 is visible but transparent).
USE_ITEMS = {1: ((-27, -105), 12, 0.5, True), 2: ((-26, 95), 8, 0.5, False),
             3: ((-32, 100), 10, 0.5, False), 4: ((-31, 131), 12, 0.5, False),
             5: ((-32, 116), 12, 0.5, False), 6: ((-27, 153), 12, 0.5, False),
             7: ((-31, -143), 12, 0.5, False), 8: ((-35, 42), 13, 0.5, False),
             9: ((-9, -325), 12, 0.9, False), 10: ((-28, 193), 12, 0.5, False),
             11: ((-30, -137), 14, 0.5, False), 12: ((-22, -420), 12, 0.5, False)}
CHECK_POINTS = [(-182, 176), (-160, 193), (-137, 208), (-113, 224), (-85, 230), (-56, 229),
                (-27, 224), (0, 216), (24, 205), (48, 192), (71, 182), (95, 170), None, None,
                (186, 36), (180, 12), (174, -15), (166, -42), (157, -68), (144, -94),
                (132, -121), (113, -143), (94, -167), (70, -184), (50, -203), (23, -218),
                (-5, -226), (-34, -228), (-62, -223), (-88, -209), (-113, -189), (-138, -168),
                (-160, -148), (-179, -124), (-193, -101), (-207, -77), (-219, -49), (-228, -16),
                (-237, 11), (-240, 38), (-245, 70), (-212, 37), (-181, 34), (-153, 31),
                (-123, 35), (-97, 40), (-76, 56), (-61, 79), (-40, 95), (-15, 105), (14, 103),
                (19, 71), (34, 49), (61, 44), (89, 42), (117, 43), (145, 51), (169, 67),
                (-178, -67), (-147, -51), (-112, -41), (-84, -25), (-51, -18), (-27, -11),
                (24, -7), (55, -6), (80, -7), (102, -13), (121, -18), (141, -28), (-150, -120),
                (-117, -115), (-85, -110), (-54, -106), (-15, -103), (18, -105), (49, -110),
                (81, -111), (114, -110), (-92, -171), (-60, -169), (-30, -171), (-1, -169),
                (28, -167), (63, -161), (-123, 163), (-93, 170), (-64, 172), (-33, 172),
                (-5, 172), (20, 164), (58, 148), (-179, -19), (-113, 0), (-47, 24), (-14, 66),
                (-13, 63), (21, 27), (86, 19), (135, 15), (114, -56), (76, -45), (34, -35),
                (-29, -45), (-92, -68), (-135, -82), (34, -74), (72, -73), (-146, 252),
                (-121, 280), (-94, 286), (-56, 267), (-116, 259), (-17, 285), (18, 259),
                (85, 229), (-1, -26), (-10, 26), (-143, -7)]


def tools(W, H):
    """The tool panel: name, image, scale, anchor, start position."""
    c = lambda dx, dy: (W / 2 + dx, H / 2 + dy)
    right, left = (W + 428, H / 2 - 154), (-500, H / 2 - 154)
    head, handle, far = c(662, -150), c(684, -307), c(934, -114)
    return [
        ('Tool_Hint_Badge', 'Glimmora_Tool_Hint_1.png', (0, 0), (1, 1), (W, H)),
        ('Pimple_Remover', 'Glimmora_pimple_ remover_tool.png', (1, 0.6), (0.5, 0.5), right),
        ('Cream_Tube', 'Glimmora_Tube_2.png', (1, 1), (0.5, 0.5), right),
        ('Foundation_Tube', 'Glimmora_Fondation_Tube_Tool_1.png', (1, 1), (0.5, 0.5), right),
        ('Powder_Compact_Base', 'Glimmora_powder_Dubby_Bottom.png', (1, 1), (0.5, 0.5), left),
        ('Powder_Compact_Lid', 'Glimmora_powder_Dubby_Top.png', (1, 1), (0.5, 0.5), left),
        ('Blush_Compact_Base', 'Glimmora_Blush_Dubby_Bottom.png', (1, 1), (0.5, 0.5), left),
        ('Blush_Compact_Lid', 'Glimmora_Blush_Dubby_Top.png', (1, 1), (0.5, 0.5), left),
        ('Powder_Brush_Head', 'Glimmora_Powder_tool_Brush_Anim_1.png', (1, 1), (0.8, 0.5), head),
        ('Powder_Brush_Handle', 'Glimmora_Powder_tool_back.png', (1, 1), (0.25, 0.7), handle),
        ('Second_Powder_Brush_Head', 'Glimmora_Powder_tool_Brush_Anim_1.png', (1, 1), (0.8, 0.5), head),
        ('Second_Powder_Brush_Handle', 'Glimmora_Powder_tool_back.png', (1, 1), (0.25, 0.7), handle),
        ('Nose_Spot_Brush_Head', 'Glimmora_Nose_Spot_tool_Brush_Anim_1.png', (1, 1), (0.8, 0.5), head),
        ('Nose_Spot_Brush_Handle', 'Glimmora_Nose_Spot_tool_back.png', (1, 1), (0.25, 0.7), handle),
        ('Blusher_Box', 'Glimmora_Blusher_Box.png', (1, 1), (0.5, 0.5), left),
        ('Blush_Brush_Head', 'Glimmora_Blush_Tool_Brush_Anim_1.png', (1, 1), (0.8, 0.5), head),
        ('Blush_Brush_Handle', 'Glimmora_Blush_Back.png', (1, 1), (0.25, 0.7), handle),
        ('Lens_Box', 'Glimmora_EyeBall_Box.png', (1, 1), (0.5, 0.5), c(-960, -140)),
        ('Left_Lens', 'Glimmora_EyeBall_Char_Left.png', (1, 1), (0.5, 0.5), c(-891, -128)),
        ('Right_Lens', 'Glimmora_EyeBall_Char_Left.png', (1, 1), (0.5, 0.5), c(-1027, -142)),
        ('Left_Lens_Lid', 'Glimmora_EyeBall_Box_Top_Left.png', (1, 1), (0.5, 0.5), c(-891, -128)),
        ('Right_Lens_Lid', 'Glimmora_EyeBall_Box_Top_Right.png', (1, 1), (0.5, 0.5), c(-1027, -142)),
        ('Eye_Shadow_Brush_Head', 'Glimmora_Nose_Spot_tool_Brush_Anim_1.png', (1, 1), (0.5, 0.5), head),
        ('Eye_Shadow_Brush_Handle', 'Glimmora_Nose_Spot_tool_back.png', (1, 1), (0.25, 0.7), handle),
        ('Eyeliner', 'Glimmora_EyeLiner_Tool.png', (1, 1), (0.25, 0.7), far),
        ('Lash_Tool', 'Glimmora_EyeLash_Tool_1.png', (1, 1), (0.5, 0.5), far),
        ('Brow_Pencil', 'Glimmora_EyeBro_Tool.png', (1, 1), (0.5, 0.5), far),
        ('Lipstick_Top', 'Glimmora_LipsStick_Tool_Top.png', (1, 1), (0.5, 0.5), far),
        ('Lipstick_Bottom', 'Glimmora_LipsStick_Tool_Bottom.png', (1, 1), (0.5, 0.5), far),
    ]


class PlayAreaTest(harness.GameTest):
    def assertXY(self, got, want, msg=None, places=3):
        self.assertEqual(len(got), 2, msg)
        for g, w in zip(got, want):
            self.assertAlmostEqual(g, w, places=places, msg='%s: %r != %r' % (msg, got, want))


class Creation(PlayAreaTest):
    """Everything init builds, dumped once the character has slid in (0.6 s), before the
    opening has moved any tool."""

    def built(self, screen):
        run = pa.in_play_area(self, 'wait 0.6\ndump\necho built\n', screen=screen)
        return pa.window(screen), run.echo_nodes('built')

    def test_layer_background_strip_dim_and_buttons(self):
        for screen in SCREENS:
            with self.subTest(screen=screen):
                (W, H), dump = self.built(screen)
                sx, sy = W / 768, H / 1024
                nodes = pa.by_name(dump)
                self.assertEqual(nodes['RodiRir']['anchor'], [0.5, 1])
                rows = [
                    # name, type, parent, z, pos, scale, opacity, visible, texture
                    ('Setting_Playarea', 'Layer', 'RodiRir', 1000, (30 * sx, 0), (1, 1), 255, True, None),
                    ('Bg_Sprite', 'Sprite', 'RodiRir', 0, (W / 2, H / 2), (sx, sy), 255, True, 'Glimmora_Bg.jpg'),
                    ('DressUp_Panel_Bg', 'Sprite', 'RodiRir', 5000, (W / 2, 0), (sx, -sy), 255, True, 'Glimmora_DressUp_Panel.png'),
                    ('Black_Bg', 'Sprite', 'RodiRir', 100, (W / 2, H / 2), (sx, -sy), 180, False, 'black_bg.png'),
                    ('Next_Menu', 'Menu', 'RodiRir', 100, (W / 2 + 500, H / 2 - 181), (1, 1), 255, True, None),
                    ('Next_Item', 'MenuItem', 'Next_Menu', 0, (0, 0), (1, 1), 255, True, 'Glimmora_Next.png'),
                    ('More_Menu', 'Menu', 'RodiRir', 100, (W / 2 - 324, 250), (1, 1), 255, True, None),
                    ('More_Item', 'MenuItem', 'More_Menu', 0, (0, 0), (1, 1), 255, True, 'Glimmora_More.png'),
                    ('RateUs_Menu', 'Menu', 'RodiRir', 100, (W / 2 - 204, 250), (1, 1), 255, True, None),
                    ('RateUs_Item', 'MenuItem', 'RateUs_Menu', 0, (0, 0), (1, 1), 255, True, 'Glimmora_Rate-Us.png'),
                    ('Erase_Canvas', 'RenderTexture', 'RodiRir', 3, (W / 2, H / 2), (1, 1), 255, True, None),
                    ('Brush_Sprite', 'Sprite', 'RodiRir', -1, (12000, 12000), (5, 5), 255, True, 'Glimmora_fire.png'),
                    ('Spare_Pimple', 'Sprite', 'RodiRir', 5000, (W / 2 + 5000, H / 2 + 58), (1, 1), 255, False, 'Glimmora_pimple_2.png'),
                    ('Char_Layer', 'LayerColor', 'RodiRir', 1, (0, 0), (0.8, 0.8), 0, True, None),
                ]
                for name, typ, parent, z, pos, scale, opacity, visible, texture in rows:
                    # The settings panel has a More_Item of its own: find each by its parent.
                    found = harness.find_nodes(dump, path='%s/%s' % (parent, name))
                    self.assertEqual(len(found), 1, name)
                    n = found[0]
                    self.assertEqual(n['type'], typ, name)
                    self.assertEqual(n['z'], z, name)
                    self.assertXY(n['pos'], pos, name)
                    self.assertXY(n['scale'], scale, name)
                    self.assertEqual(n['opacity'], opacity, name)
                    self.assertEqual(n['visible'], visible, name)
                    self.assertEqual(n.get('texture'), texture, name)
                self.assertEqual(nodes['Next_Item']['tag'], 1)
                self.assertGreater(nodes['Next_Menu']['world'][0], W - 100, 'Next starts off the right edge')
                self.assertEqual(nodes['Char_Layer']['size'], [W, H])
                self.assertEqual(nodes['Char_Layer']['color'], [0, 0, 0])
                self.assertEqual(nodes['Erase_Canvas']['size'], [int(W), int(H)])
                # Black_Bg is added before Next_Menu at the same z, so the button draws above it.
                order = [n['name'] for n in dump]
                self.assertLess(order.index('Black_Bg'), order.index('Next_Menu'))

    def test_character_parts_sit_at_their_offsets_from_the_layer_centre(self):
        for screen in SCREENS:
            with self.subTest(screen=screen):
                (W, H), dump = self.built(screen)
                nodes = pa.by_name(dump)
                cx, cy = W / 2, H / 2
                for name, image, (dx, dy), z, tag, visible, opacity in FACE:
                    n = nodes[name]
                    self.assertTrue(n['path'].endswith('Char_Layer/' + name), n['path'])
                    self.assertEqual((n['texture'], n['z'], n['tag'], n['visible'], n['opacity']),
                                     (image, z, tag, visible, opacity), name)
                    self.assertXY(n['pos'], (cx + dx, cy + dy), name)
                for g, (dx, dy) in PIMPLES.items():
                    for field, image in (('Pimple_1', 'Glimmora_pimple_1.png'), ('Pimple_2', 'Glimmora_pimple_2.png'),
                                         ('Pimple_Hint', 'Glimmora_HINT.png')):
                        n = nodes['%s[%d]' % (field, g)]
                        self.assertEqual((n['texture'], n['z']), (image, 11), n['name'])
                        self.assertXY(n['pos'], (cx + dx, cy + dy), n['name'])
                    self.assertFalse(nodes['Pimple_Hint[%d]' % g]['visible'])
                    rash = nodes['Pimple_Rash[%d]' % g]
                    self.assertXY(rash['pos'], (cx + dx - 5, cy + dy), rash['name'])
                    self.assertEqual((rash['scale'], rash['anchor'], rash['tag'], rash['z']), ([0, 0], [0.5, 0], 1, 11))
                    dot = nodes['Foundation_Dot[%d]' % g]
                    self.assertXY(dot['pos'], (cx + DOTS[g][0], cy + DOTS[g][1]), dot['name'])
                    self.assertEqual((dot['tag'], dot['opacity'], dot['visible'], dot['texture']),
                                     (1, 0, True, 'Glimmora_Foundation_Dust_Tube_Use.png'))
                for hand, pos, rot in (('Hand_1', (132, H / 2 - 226), 25), ('Hand_2', (W - 164, H / 2 - 226), -25)):
                    n = nodes[hand]
                    self.assertXY(n['pos'], pos, hand)
                    self.assertEqual((n['scale'], n['rot'], n['visible'], n['z']), ([1.3, 1.3], rot, False, 101))
                self.assertEqual(nodes['Foundation_Applier']['scale'], [0.7, 0.7])
                for c, ((dx, dy), z, ay, visible) in USE_ITEMS.items():
                    n = nodes['Use_Item[%d]' % c]
                    self.assertEqual((n['texture'], n['z'], n['anchor'], n['visible']),
                                     ('Glimmora_Use_Item_%d_5.png' % c, z, [0.5, ay], visible), n['name'])
                    self.assertXY(n['pos'], (cx + dx, cy + dy), n['name'])
                    self.assertEqual(n['opacity'], 0 if c == 1 else 255, n['name'])

    def test_parts_of_equal_z_draw_in_creation_order(self):
        # Creation order of Char_Layer's children: the face table, the pimple groups one group
        # at a time, hands, applier, nose, dress-up layers, then the check points.
        created = [row[0] for row in FACE[:-3]]
        for g in (1, 2, 3):
            created += ['%s[%d]' % (f, g) for f in ('Pimple_1', 'Pimple_2', 'Pimple_Rash', 'Pimple_Hint', 'Foundation_Dot')]
        created += ['Hand_1', 'Hand_2', 'Foundation_Applier', 'Nose_Spot', 'Nose_Hint']
        created += ['Use_Item[%d]' % c for c in range(1, 13)]
        created += ['Check_Point[%d]' % i for i in range(119)]
        _, dump = self.built('768x1024')
        children = [n for n in dump if n['path'].endswith('RodiRir/Char_Layer/' + n['name'])]
        self.assertEqual(sorted(n['name'] for n in children), sorted(created))
        drawn = [n['name'] for n in children]
        z = {n['name']: n['z'] for n in children}
        self.assertEqual(drawn, sorted(created, key=lambda name: (z[name], created.index(name))))

    def test_hints_pulse_and_turn_forever(self):
        run = pa.in_play_area(self, 'wait 0.6\ndump Nose_Hint\necho a\nwait 0.3\ndump Nose_Hint\necho b\n'
                                    'wait 0.3\ndump Nose_Hint\necho c\n')
        a, b, c = (run.echo_nodes(k)[0] for k in 'abc')
        for n in (a, b, c):
            self.assertEqual(n['actions'], 1)
        # 0.3 s turns by 45 degrees while dipping to 0.9, the next 0.3 s scales back to 1.
        self.assertAlmostEqual((b['rot'] - a['rot']) % 360, 45, places=2)
        self.assertAlmostEqual(c['rot'] - b['rot'], 0, places=2)
        self.assertNotEqual(a['scale'], b['scale'])

    def test_check_points(self):
        for screen in SCREENS:
            with self.subTest(screen=screen):
                (W, H), dump = self.built(screen)
                sx, sy = W / 768, H / 1024
                points = [n for n in dump if n['name'].startswith('Check_Point[')]
                self.assertEqual(len(points), 119)
                nodes = pa.by_name(points)
                for i, off in enumerate(CHECK_POINTS):
                    n = nodes['Check_Point[%d]' % i]
                    if i == 12:
                        want = (W - 182, H / 2 + 91)
                    elif i == 13:
                        want = (W - 189, H / 2 + 63)
                    else:
                        want = (W / 2 + off[0], H / 2 + off[1])
                    self.assertXY(n['pos'], want, n['name'])
                    self.assertTrue(n['path'].endswith('Char_Layer/' + n['name']))
                    self.assertEqual((n['z'], n['tag'], n['opacity'], n['texture']), (20000, 1, 0, 'Glimmora_fire.png'))
                    self.assertXY(n['scale'], (sx, sy), n['name'])

    def test_tool_panel(self):
        for screen in SCREENS:
            with self.subTest(screen=screen):
                (W, H), dump = self.built(screen)
                nodes = pa.by_name(dump)
                order = [n['name'] for n in dump]
                table = tools(W, H)
                for name, image, scale, anchor, start in table:
                    n = nodes[name]
                    self.assertTrue(n['path'].endswith('RodiRir/' + name), n['path'])
                    self.assertEqual(n['texture'], image, name)
                    self.assertXY(n['scale'], scale, name)
                    self.assertEqual(n['anchor'], list(anchor), name)
                    self.assertXY(n['pos'], start, name)
                    self.assertEqual(n['z'], 50000 if name == 'Tool_Hint_Badge' else 100, name)
                    if name != 'Tool_Hint_Badge':
                        x0, y0, x1, y1 = n['world']
                        self.assertTrue(x1 < 0 or x0 > W, '%s starts outside the window' % name)
                self.assertEqual(nodes['Pimple_Remover']['tag'], 1)
                tool_order = [order.index(name) for name, *_ in table[1:]]
                self.assertEqual(tool_order, sorted(tool_order), 'tools draw in creation order')


class Opening(PlayAreaTest):
    def test_slide_zooms_tint_sound_remover_and_hints(self):
        run = pa.in_play_area(self, ''.join(
            'wait %s\ndump\necho %s\n' % (w, k) for w, k in
            (('0.3', 'slide'), ('0.7', 'home'), ('0.5', 'zoomed'), ('0.98', 'before'), ('0.04', 'tinted'),
             ('0.5', 'arrived'))))
        W, H = pa.window()
        t0 = run.t0

        def nodes(k):
            return pa.by_name(run.echo_nodes(k))

        slide = nodes('slide')
        elapsed = run.last('echo', text='slide')['t'] - t0
        # Linear from (W + 500, 0) at scale 1 to (0, 0) at 0.8 over 0.5 s.
        self.assertXY(slide['Char_Layer']['pos'], ((W + 500) * (1 - elapsed / 0.5), 0), 'slide', places=1)
        self.assertAlmostEqual(slide['Char_Layer']['scale'][0], 1 - 0.2 * elapsed / 0.5, places=3)
        home = nodes('home')
        self.assertEqual((home['Char_Layer']['pos'], home['Char_Layer']['scale']), ([0, 0], [0.8, 0.8]))
        zoomed = nodes('zoomed')
        self.assertEqual((zoomed['Char_Layer']['pos'], zoomed['Char_Layer']['scale']), ([0, 0], [1, 1]))
        tints = [tuple(nodes(k)['Bg_Sprite']['color']) for k in ('slide', 'zoomed')]
        for tint in tints:
            self.assertTrue(all(100 <= ch <= 200 for ch in tint), tint)
        self.assertNotEqual(tints[0], tints[1], 'the second zoom re-tints')

        before = nodes('before')
        self.assertEqual(tuple(before['Bg_Sprite']['color']), tints[1])
        self.assertEqual([before['Pimple_Hint[%d]' % g]['visible'] for g in (1, 2, 3)], [False] * 3)
        self.assertXY(before['Pimple_Remover']['pos'], (W + 428, H / 2 - 154))
        before_t = run.last('echo', text='before')['t']
        self.assertEqual([e for e in run.select('sound', file='Glimmora_Tool_Entry.mp3') if e['t'] <= before_t], [])

        tinted = nodes('tinted')
        self.assertEqual(tinted['Bg_Sprite']['color'], [102, 178, 255])
        self.assertEqual([tinted['Pimple_Hint[%d]' % g]['visible'] for g in (1, 2, 3)], [True] * 3)
        self.assertEqual(tinted['Pimple_Remover']['actions'], 1)
        entry = run.last('sound', file='Glimmora_Tool_Entry.mp3')
        self.assertAlmostEqual(entry['t'] - t0, 2.5, places=3)
        self.assertFalse(entry['loop'])
        arrived = nodes('arrived')
        self.assertXY(arrived['Pimple_Remover']['pos'], (W - 175, H / 2 - 244), 'remover at work')
        self.assertEqual(arrived['Pimple_Remover']['actions'], 0)

    def test_remover_entry_eases_back_in_and_out(self):
        # Back-in-out: early in the move the remover first backs away beyond its start.
        W, H = pa.window()
        run = pa.in_play_area(self, 'wait 2.6\ndump Pimple_Remover\necho early\nwait 0.15\n'
                                    'dump Pimple_Remover\necho midway\n')
        early, midway = (run.echo_nodes(k)[0]['pos'] for k in ('early', 'midway'))
        self.assertGreater(early[0], W + 428)
        self.assertGreater(early[1], H / 2 - 154)
        self.assertTrue(W - 175 < midway[0] < W + 428, midway)

    def test_opening_arms_step_one(self):
        pa.in_play_area(self, 'wait 2.4\ntest expect step 0\nwait 0.2\ntest expect step 1\n')
        run = pa.in_play_area(self, 'wait 2.4\ntest expect step 1\n', expect_status=2)
        self.assertIn('step is 0', run.stderr)

    def test_touches_before_the_opening_ends_change_nothing(self):
        W, H = pa.window()
        run = pa.in_play_area(self, 'wait 1.2\n' + harness.drag_line(300, 500, 500, 600, 20) +
                              'dump\necho early\ntest expect step 0\nwait 1.5\n' +
                              harness.drag_line(300, 500, 500, 600, 20) + 'dump\necho late\n')
        early = pa.by_name(run.echo_nodes('early'))
        self.assertXY(early['Pimple_Remover']['pos'], (W + 428, H / 2 - 154))
        self.assertEqual(early['Tool_Hint_Badge']['scale'], [0, 0])
        self.assertEqual([e for e in run.echo_events('early') if e['ev'] == 'sound'], [])
        # The same stroke once step 1 is armed drives the remover and grows the hint badge.
        late = pa.by_name(run.echo_nodes('late'))
        self.assertNotEqual(late['Pimple_Remover']['pos'], [W - 175, H / 2 - 244])
        self.assertGreater(late['Tool_Hint_Badge']['actions'] + late['Tool_Hint_Badge']['scale'][0], 0)

    def test_next_cannot_be_pressed_before_it_slides_in(self):
        W, H = pa.window()
        run = pa.in_play_area(self, 'wait 3\ntap %s %s\nwait 0.5\n' % (harness.fmt(W - 40), harness.fmt(H / 2 - 181)))
        self.assertEqual(run.select('sound', file='Glimmora_Next_Click.mp3'), [])
        self.assertEqual([e for e in run.select('bridge', method='SET_GAME_ANALITICS_METHOD') if e['t'] > run.t0], [])
        # The same tap once the button is in presses it.
        run = pa.in_play_area(self, 'wait 3\ntest next 0\nwait 0.6\ntap %s %s\nwait 0.5\n'
                              % (harness.fmt(W - 40), harness.fmt(H / 2 - 181)))
        self.assertEqual(len(run.select('sound', file='Glimmora_Next_Click.mp3')), 1)

    def test_back_key_does_nothing(self):
        run = pa.in_play_area(self, 'wait 3\ndump\necho before\nkey back\nframes 2\ndump\necho after\n'
                              'test expect step 1\n')
        after = run.echo_events('after')
        self.assertEqual([e for e in after if e['ev'] in ('replace', 'bridge', 'sound', 'scene')], [])
        strip = lambda nodes: [(n['path'], n['pos'], n['visible'], n['scale']) for n in nodes if 'Hint' not in n['name']]
        self.assertEqual(strip(run.echo_nodes('before')), strip([e for e in after if e['ev'] == 'node']))


class Snapshot(PlayAreaTest):
    def test_set_mask_outside_its_table_only_refreshes_the_snapshot(self):
        # Step 1 is armed: setMask shows no new layer. With the character moved off screen, the
        # canvas alone must show the character as it looked, also zoomed on a tall window.
        for screen, frame in (('768x1024', None), ('1080x1920', '1.4 -100 30')):
            with self.subTest(screen=screen, frame=frame):
                live, canvas_only, away = (pa.shot_path(self, n) for n in ('live.png', 'canvas.png', 'away.png'))
                framing = 'test frame %s\n' % frame if frame else ''
                pa.in_play_area(self, 'wait 3.2\n%sshot %s\ntest mask\ntest frame 1 2000 0\nshot %s\n'
                                % (framing, live, canvas_only), screen=screen)
                pa.in_play_area(self, 'wait 3.2\ntest frame 1 2000 0\nshot %s\n' % away, screen=screen)
                W, H = pa.window(screen)
                w, h, live_px = pa.read_png(live)
                _, _, canvas_px = pa.read_png(canvas_only)
                _, _, away_px = pa.read_png(away)
                self.assertEqual((w, h), (int(W), int(H)))
                # The face region (the tools stay where they are, so keep to the character's middle).
                box = (200, H / 2 - 212, 560, H / 2 + 288)
                a, b, c = (pa.region(px, *box, height=h) for px in (live_px, canvas_px, away_px))
                differ = sum(1 for p, q in zip(a, b) if max(abs(x - y) for x, y in zip(p[:3], q[:3])) > 2)
                self.assertLess(differ, len(a) // 100, 'canvas differs from the live character in %d pixels' % differ)
                gone = sum(1 for p, q in zip(a, c) if p[:3] != q[:3])
                self.assertGreater(gone, len(a) // 20, 'without the snapshot the face area must change')

    def test_set_mask_shows_the_layer_of_the_current_step_only(self):
        reveals = {2: 'Face_Mask', 4: 'Powder_Mask_1', 5: 'Powder_Mask_2', 10: 'EyeShadow_Left',
                   11: 'EyeShadow_Right', 12: 'EyeLiner_Left', 13: 'EyeLiner_Right', 16: 'EyeBrow_Left',
                   17: 'EyeBrow_Right', 18: 'Use_Item_Default'}
        s = self.session()
        s.send(pa.enter_prefix(self) + 'wait 3.2')
        shown = lambda: {n['name'] for n in s.dump() if n['name'] in reveals.values() and n['visible']}
        before = shown()
        self.assertEqual(before, set())
        # One visit, steps in order: every step's own setMask may add its own layer and no other.
        for step in range(1, 19):
            s.send('test step %d\ntest mask' % step)
            now = shown()
            self.assertEqual(now - before, {reveals[step]} if step in reveals else set(), 'step %d' % step)
            before = now

    def test_mask_step_reveals_its_layer_beneath_the_snapshot(self):
        run = pa.in_play_area(self, 'wait 3.2\ntest task 2\ndump\necho armed\n')
        nodes = pa.by_name(run.echo_nodes('armed'))
        self.assertTrue(nodes['Face_Mask']['visible'])
        self.assertFalse(nodes['Powder_Mask_1']['visible'])


class DressUpSwap(PlayAreaTest):
    HIDES = {1: [], 2: ['EyeBall_Left', 'EyeBall_Right', 'Left_Lens', 'Right_Lens'],
             8: ['Char_Hair'], 9: [], 10: [], 11: [], 12: []}
    # The task that opens each category is also the Next tag its pick gives.
    TASK = {1: 9, 2: 10, 8: 25, 9: 26, 10: 27, 11: 28, 12: 29}

    def run_picks(self, category, items):
        session = self.session()
        session.send(pa.enter_prefix(self) + 'wait 3.2\ntest task %d\nwait 1.5' % self.TASK[category])
        for item in items:
            button = session.node('Item_Button[%d]' % item)
            session.tap(button)
            session.send('wait 1')
        session.sync()
        return session.dump()

    def test_pick_hides_what_its_category_replaces(self):
        watched = ['EyeBall_Left', 'EyeBall_Right', 'Left_Lens', 'Right_Lens', 'Char_Hair', 'EyeShadow_Left',
                   'EyeLiner_Left', 'EyeLash_Left', 'EyeBrow_Left']
        for category, hides in self.HIDES.items():
            with self.subTest(category=category):
                before = pa.by_name(self.run_picks(category, []))
                after = pa.by_name(self.run_picks(category, [3]))
                item = after['Use_Item[%d]' % category]
                self.assertEqual((item['visible'], item['texture']),
                                 (True, 'Glimmora_Use_Item_%d_3.png' % category))
                for name in watched:
                    want = False if name in hides else before[name]['visible']
                    self.assertEqual(after[name]['visible'], want, name)
                self.assertEqual(after['Next_Item']['tag'], self.TASK[category])
                W, _ = pa.window()
                self.assertAlmostEqual(after['Next_Menu']['pos'][0], W - 40, places=3)

    def test_two_picks_in_a_row_leave_the_second(self):
        after = pa.by_name(self.run_picks(9, [2, 4]))
        self.assertEqual(after['Use_Item[9]']['texture'], 'Glimmora_Use_Item_9_4.png')


class Hooks(PlayAreaTest):
    def test_bad_hook_arguments_end_the_script_with_one_line(self):
        cases = [('test task 0', 'task number'), ('test task 30', 'task number'), ('test task x', 'one integer'),
                 ('test step 19', 'touch step'), ('test step 100', 'touch step'), ('test next', 'one integer'),
                 ('test expect step', 'step|points'), ('test expect colour 1', 'step or points'),
                 ('test frame 1 2', 'scale and two integers'), ('test frame nan 0 0', 'scale and two integers'),
                 ('test mask 1', 'no arguments')]
        for line, problem in cases:
            with self.subTest(line=line):
                run = pa.in_play_area(self, 'wait 3\n%s\necho after\n' % line, expect_status=2)
                errors = [l for l in run.stderr.splitlines() if 'script.txt' in l]
                self.assertEqual(len(errors), 1, run.stderr[-500:])
                self.assertIn(problem, errors[0])
                self.assertEqual(run.select('echo', text='after'), [])

    def test_hooks_need_a_play_area(self):
        run = self.run_script('wait 1\ntest task 1\n', expect_status=2)
        self.assertIn('no play area is running', run.stderr)


class WayHome(PlayAreaTest):
    def test_home_button_leads_to_a_new_main_screen(self):
        session = self.session()
        session.send(pa.enter_prefix(self) + 'wait 3')
        session.tap(session.node('Setting_Item'))
        session.send('wait 1')
        session.tap(session.node('Home_Item'))
        session.send('wait 1')
        loading = session.node('PlayArea_Exit_Loading')
        self.assertTrue(loading['path'].endswith('RodiRir/PlayArea_Exit_Loading'), loading['path'])
        self.assertEqual(loading['z'], 100000)
        session.send('wait 11')
        events = session.sync()
        replaces = [e for e in events if e['ev'] == 'replace']
        self.assertEqual([(e['scene'], e['transition']) for e in replaces][-1:], [('Mainscreen', 'radial')])
        self.assertEqual([e['scene'] for e in events if e['ev'] == 'scene'][-1:], ['Mainscreen'])


if __name__ == '__main__':
    harness.main()
