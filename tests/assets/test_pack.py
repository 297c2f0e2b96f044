#!/usr/bin/python3
"""Checks the generated asset pack against the manifest, the game's code and the rig's tables.

    test_pack.py --assets DIR --source REPO
"""
import argparse
import base64
import gzip
import io
import os
import plistlib
import re
import struct
import sys
import unittest

ARGS = None


def _load_manifest():
    sys.path.insert(0, os.path.join(ARGS.source, "tools", "assetgen"))
    import manifest
    return manifest.load()


# Families the game builds names for at run time: printf pattern -> how many numbers each place
# takes (each place counts from 1).
FAMILIES = {
    "Glimmora_Panel_Item_%d_%d.png": (12, 10),
    "Glimmora_Use_Item_%d_%d.png": (12, 10),
    "Glimmora_Tool_Hint_%d.png": (13,),
    "Glimmora_Powder_tool_Brush_Anim_%d.png": (27,),
    "Glimmora_Nose_Spot_tool_Brush_Anim_%d.png": (27,),
    "Glimmora_Blush_Tool_Brush_Anim_%d.png": (27,),
    "Glimmora_EyeLash_Tool_%d.png": (2,),
    "Glimmora_Language_title_%d.png": (11,),
    "Language_%d.png": (11,),
    "Social_Media_%d.png": (16,),
    "Social_Media_Button_%d.png": (4,),
}

ASSET_EXT = r"(?:png|jpg|mp3|plist|ttf)"


def strip_comments(text):
    """C++ source without its comments (string literals kept as they are)."""
    token = re.compile(r'"(?:[^"\\\n]|\\.)*"|//[^\n]*|/\*.*?\*/', re.S)
    return token.sub(lambda m: m.group(0) if m.group(0).startswith('"') else " ", text)


def code_asset_names(source):
    """Asset names in the game's string literals: plain names and printf or to_string patterns."""
    plain, patterns = set(), set()
    lit = re.compile(r'"((?:[^"\\]|\\.)*\.' + ASSET_EXT + r')"')
    concat = re.compile(r'"([^"]*)"\s*\+\s*std::to_string\([^()]*(?:\([^()]*\))?[^()]*\)\s*\+\s*"([^"]*\.'
                        + ASSET_EXT + r')"')
    for sub in ("shell", "menus", "play_area", "app"):
        top = os.path.join(source, sub)
        for root, _, files in os.walk(top):
            for fn in files:
                if not fn.endswith((".cpp", ".h")):
                    continue
                with open(os.path.join(root, fn), encoding="utf-8") as f:
                    text = strip_comments(f.read())
                for m in concat.finditer(text):
                    patterns.add(m.group(1) + "%d" + m.group(2))
                for m in lit.finditer(text):
                    name = m.group(1)
                    if name.startswith("."):
                        continue  # the tail of a concatenation
                    if os.path.isabs(name):
                        continue  # a system file (the fallback font), not a name in the pack
                    (patterns if "%" in name else plain).add(name)
    return plain, patterns


def parse_tables(source):
    """Rows of the rig table (image, offset), the check-point starts and the layouts."""
    with open(os.path.join(source, "play_area", "tables.h"), encoding="utf-8") as f:
        text = f.read()
    rows = re.findall(r'\{&RodiRir::(\w+), "\w+", "([^"]+)", \{(-?\d+), (-?\d+)\}', text)
    parts = {field: (img, (int(x), int(y))) for field, img, x, y in rows}

    def points(array):
        m = re.search(array + r"\[[^\]]*\] = \{(.*?)\n\};", text, re.S)
        assert m, "no table %s in tables.h" % array
        return [(int(a), int(b)) for a, b in re.findall(r"\{(-?\d+), (-?\d+)\}", m.group(1))]

    layouts = {k: points("kLayout" + k) for k in "ABCDEFG"}
    return parts, points("kCheckPointStart"), layouts


class Pack(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.entries = _load_manifest()
        cls.names = {e.name for e in cls.entries}
        cls.dir = ARGS.assets

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_manifest_and_folder_agree(self):
        on_disk = set(os.listdir(self.dir))
        self.assertEqual(sorted(self.names - on_disk), [], "in the manifest, not in the pack")
        self.assertEqual(sorted(on_disk - self.names), [], "in the pack, not in the manifest")

    def test_images_decode_at_their_manifest_size(self):
        from PIL import Image
        for e in self.entries:
            if e.kind not in ("png", "jpg"):
                continue
            with self.subTest(e.name):
                with Image.open(self.path(e.name)) as im:
                    im.load()
                    self.assertEqual(im.size, e.size)
                    self.assertEqual(im.format, "PNG" if e.kind == "png" else "JPEG")
                    self.assertEqual(im.mode, "RGBA" if e.kind == "png" else "RGB")

    def test_sprites_that_overlap_others_have_transparent_surroundings(self):
        # Every PNG but the full-window dimmer must let what lies below show around it.
        from PIL import Image
        for e in self.entries:
            if e.kind != "png" or e.name == "black_bg.png":
                continue
            with self.subTest(e.name):
                with Image.open(self.path(e.name)) as im:
                    alpha = im.getchannel("A")
                    self.assertEqual(alpha.getextrema()[0], 0, "no transparent pixel")
                    self.assertGreater(alpha.getextrema()[1], 100, "nothing visible")

    def test_family_items_differ(self):
        # Items of one dress-up category, frames of one animation: no two are the same picture.
        from PIL import Image
        groups = {}
        for e in self.entries:
            if e.numbers and e.kind == "png":
                key = re.sub(r"\d+", "#", e.name) + ("/%d" % e.numbers[0] if len(e.numbers) == 2 else "")
                groups.setdefault(key, []).append(e.name)
        for key, members in groups.items():
            with self.subTest(key):
                seen = {}
                for name in members:
                    with Image.open(self.path(name)) as im:
                        data = im.tobytes()
                    self.assertNotIn(data, seen, "%s looks exactly like %s" % (name, seen.get(data)))
                    seen[data] = name

    def test_sounds_are_mpeg_audio_of_their_length(self):
        rates = {0: 44100, 1: 48000, 2: 32000}
        bitrates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
        for e in self.entries:
            if e.kind != "mp3":
                continue
            with self.subTest(e.name):
                with open(self.path(e.name), "rb") as f:
                    data = f.read()
                self.assertNotEqual(data[:3], b"ID3", "tags would vary the bytes")
                pos, frames, rate = 0, 0, None
                while pos + 4 <= len(data):
                    h = struct.unpack(">I", data[pos:pos + 4])[0]
                    self.assertEqual(h >> 21, 0x7FF, "lost frame sync at byte %d" % pos)
                    self.assertEqual((h >> 19) & 3, 3, "not MPEG-1")
                    self.assertEqual((h >> 17) & 3, 1, "not layer III")
                    rate = rates[(h >> 10) & 3]
                    size = 144000 * bitrates[(h >> 12) & 15] // rate + ((h >> 9) & 1)
                    pos += size
                    frames += 1
                seconds = frames * 1152.0 / rate
                # lame adds one info frame and up to two frames of padding.
                self.assertGreaterEqual(seconds, e.size)
                self.assertLess(seconds, e.size + 0.12)

    def test_particle_files_hold_a_white_balloon_texture_and_rise(self):
        from PIL import Image
        for name in ("ballon_Red.plist", "ballon_Green.plist", "ballon_Purple.plist", "ballon_Blue.plist"):
            with self.subTest(name):
                with open(self.path(name), "rb") as f:
                    d = plistlib.load(f)
                png = gzip.decompress(base64.b64decode(d["textureImageData"]))
                with Image.open(io.BytesIO(png)) as im:
                    im = im.convert("RGBA")
                    r, g, b, a = im.getpixel((im.width // 2, im.height // 3))
                    self.assertGreater(a, 200)
                    # Neutral grey or white so the node colour alone gives the balloon's colour.
                    self.assertLess(max(r, g, b) - min(r, g, b), 10)
                self.assertEqual(d["emitterType"], 0)
                self.assertAlmostEqual(d["angle"], 90)  # straight up
                self.assertLess(d["angleVariance"], 20)
                life = d["particleLifespan"] - d["particleLifespanVariance"]
                rise = (d["speed"] - d["speedVariance"]) * life + 0.5 * d["gravityy"] * life * life
                self.assertGreater(rise, 1024, "the slowest balloon must still cross the window")
                self.assertEqual(d["sourcePositionVariancex"], 50)  # the emitter's 100-point slot
                self.assertEqual(d["duration"], -1)

    def test_font_is_a_loadable_face_with_its_licence(self):
        from PIL import ImageFont
        font = ImageFont.truetype(self.path("Marker Felt.ttf"), 30)
        box = font.getbbox("0123456789%")
        self.assertGreater(box[2] - box[0], 100)
        with open(self.path("Marker Felt.LICENSE.txt"), encoding="utf-8") as f:
            self.assertIn("Open Font License", f.read())


class CodeNames(unittest.TestCase):
    """Every asset name that the game's code can load is in the pack."""

    @classmethod
    def setUpClass(cls):
        cls.names = {e.name for e in _load_manifest()}
        cls.plain, cls.patterns = code_asset_names(ARGS.source)

    def test_the_code_names_assets_at_all(self):
        # Guards the scan itself: a broken regex would otherwise pass everything.
        self.assertIn("Glimmora_fire.png", self.plain)
        self.assertIn("Glimmora_Use_Item_%d_%d.png", self.patterns)

    def test_plain_names_exist(self):
        missing = sorted(n for n in self.plain if n not in self.names)
        self.assertEqual(missing, [])

    def test_patterns_expand_to_complete_families(self):
        for pat in sorted(self.patterns):
            with self.subTest(pat):
                self.assertIn(pat, FAMILIES, "a numbered name the pack does not know")
                rx = re.compile("^" + re.escape(pat).replace("%d", r"(\d+)") + "$")
                got = {tuple(int(g) for g in rx.match(n).groups()) for n in self.names if rx.match(n)}
                import itertools
                want = set(itertools.product(*[range(1, k + 1) for k in FAMILIES[pat]]))
                self.assertEqual(sorted(want - got), [], "missing members")
                self.assertEqual(sorted(got - want), [], "unexpected members")


class RigAlignment(unittest.TestCase):
    """The layers line up at the offsets where the rig places them."""

    @classmethod
    def setUpClass(cls):
        from PIL import Image
        cls.parts, cls.starts, cls.layouts = parse_tables(ARGS.source)
        cls.images = {}

        def alpha_at(image, offset, point):
            if image not in cls.images:
                cls.images[image] = Image.open(os.path.join(ARGS.assets, image)).convert("RGBA")
            im = cls.images[image]
            x = int(round(im.width / 2.0 + point[0] - offset[0]))
            y = int(round(im.height / 2.0 - (point[1] - offset[1])))
            if not (0 <= x < im.width and 0 <= y < im.height):
                return 0
            return im.getpixel((x, y))[3]
        cls.alpha_at = staticmethod(alpha_at)

    def path_of(self, image):
        return os.path.join(ARGS.assets, image)

    def part(self, field):
        self.assertIn(field, self.parts, "tables.h has no row for %s" % field)
        return self.parts[field]

    def alpha(self, field, point):
        image, offset = self.part(field)
        return self.alpha_at(image, offset, point)

    def test_dress_tops_cover_the_body_down_to_its_foot(self):
        # The character is framed lower on tall windows: a top that stopped above the body's
        # foot would show its square lower edge over the shirt.
        from PIL import Image
        body_image, body_at = self.part("Char_Body")
        with Image.open(self.path_of(body_image)) as im:
            body_h = im.height
        foot = body_at[1] - body_h / 2.0 + 1  # the body's lowest whole row, in rig units
        for n in range(1, 11):
            image = "Glimmora_Use_Item_12_%d.png" % n
            with self.subTest(image), Image.open(self.path_of(image)) as im:
                self.assertLessEqual(-420 - im.height / 2.0, foot - 1, "the top ends above the body's foot")
                for y in (foot, foot + 120, foot + 240):
                    shirt = [x for x in range(-360, 361, 4) if self.alpha("Char_Body", (x, y)) == 255]
                    self.assertTrue(shirt)
                    bare = [x for x in shirt if self.alpha_at(image, (-22, -420), (x, y)) < 255]
                    self.assertEqual(bare, [], "shirt shows beside the top at rig y %s" % y)

    def test_eyes_show_through_the_skin(self):
        for eye in ("EyeBall_Left", "EyeBall_Right"):
            with self.subTest(eye):
                centre = self.part(eye)[1]
                self.assertEqual(self.alpha("Char_Body", centre), 0, "skin covers the eye")
                self.assertEqual(self.alpha("Eye_White", centre), 255)
                self.assertEqual(self.alpha(eye, centre), 255)
                # The opening is smaller than the white beneath it, in every direction.
                for dx, dy in ((-52, 0), (52, 0), (0, -30), (0, 30)):
                    p = (centre[0] + dx, centre[1] + dy)
                    if self.alpha("Char_Body", p) == 0:
                        self.assertEqual(self.alpha("Eye_White", p), 255, "hole without white at %s" % (p,))

    def test_start_check_points_lie_on_the_face_and_under_the_masks(self):
        on_skin = sum(self.alpha("Char_Body", p) == 255 for p in self.starts)
        under_hair = [p for p in self.starts if self.alpha("Char_Hair", p) > 0]
        self.assertEqual(len(self.starts), 119)
        self.assertEqual(on_skin, 119)
        self.assertEqual(under_hair, [], "hair covers where the player rubs")
        for mask in ("Face_Mask", "Powder_Mask_1", "Dust_Mask"):
            with self.subTest(mask):
                covered = sum(self.alpha(mask, p) > 0 for p in self.starts)
                self.assertGreaterEqual(covered, 114)

    def test_reveal_layers_show_where_their_layout_is_rubbed(self):
        # Layout x is in design units from the layer's left edge: offset = x - 384.
        for layout, field in (("A", "EyeShadow_Left"), ("B", "EyeShadow_Right"), ("C", "EyeLiner_Left"),
                              ("D", "EyeLiner_Right"), ("E", "EyeBrow_Left"), ("F", "EyeBrow_Right"),
                              ("G", "Use_Item_Default")):
            with self.subTest(field):
                pts = [(x - 384, y) for x, y in self.layouts[layout]]
                shown = sum(self.alpha(field, p) > 60 for p in pts)
                self.assertGreaterEqual(shown, len(pts) - 5, "%d of %d points show the layer" % (shown, len(pts)))

    def test_paint_targets_do_not_reach_the_other_eye(self):
        # A reveal layer for one eye stays away from the other eye's layout.
        for layout, field in (("B", "EyeShadow_Left"), ("A", "EyeShadow_Right"), ("D", "EyeLiner_Left"),
                              ("C", "EyeLiner_Right"), ("F", "EyeBrow_Left"), ("E", "EyeBrow_Right")):
            with self.subTest(field):
                pts = [(x - 384, y) for x, y in self.layouts[layout]]
                self.assertEqual(sum(self.alpha(field, p) > 0 for p in pts), 0)


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--assets", required=True)
    ap.add_argument("--source", required=True)
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
