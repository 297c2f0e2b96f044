#!/usr/bin/python3
"""Checks that the generated language buttons and titles show each language's name in its own
script: the white letters of each image are compared, shape against shape, with the name as the
script's font draws it, and with the names that must not be there (Latin transliterations, the
other languages, the empty boxes a font draws for letters it lacks).

    test_language_scripts.py --assets DIR
"""
import argparse
import os
import sys
import unittest

from PIL import Image, ImageDraw, ImageFont

ARGS = None

HAN = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
HANGUL = "/usr/share/fonts/truetype/nanum/NanumSquareRoundB.ttf"
DEVANAGARI = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf"
LATIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# Language number -> (own name, font that draws it).
OWN = {2: ("中文", HAN), 6: ("हिन्दी", DEVANAGARI), 8: ("日本語", HAN), 9: ("한국어", HANGUL)}
# What a wrong image would show instead.
WRONG = [("Zhongwen", LATIN), ("Hindi", LATIN), ("Nihongo", LATIN), ("Hangugeo", LATIN),
         ("한국어", HAN)]  # Hangul through a font without it: three empty boxes

# Where the name sits: the whole button; the title's ribbon (below the game's name).
IMAGES = [("Language_%d.png", None), ("Glimmora_Language_title_%d.png", (40, 140, 560, 260))]

GRID = (64, 32)


def letters(path, box):
    """The near-white, opaque pixels (the letters' fill) of the image, or of `box` of it."""
    im = Image.open(path).convert("RGBA")
    if box:
        im = im.crop(box)
    out = Image.new("L", im.size, 0)
    src, dst = im.load(), out.load()
    for y in range(im.height):
        for x in range(im.width):
            r, g, b, a = src[x, y]
            if a > 240 and min(r, g, b) >= 225:
                dst[x, y] = 255
    return out


def drawn(text, font_file):
    """The text as the font draws it (complex layout, so Devanagari's conjuncts are formed)."""
    font = ImageFont.truetype(font_file, 120, layout_engine=ImageFont.Layout.RAQM)
    x0, y0, x1, y1 = font.getbbox(text)
    im = Image.new("L", (x1 - x0 + 8, y1 - y0 + 8), 0)
    ImageDraw.Draw(im).text((4 - x0, 4 - y0), text, font=font, fill=255)
    return im


def shape(mask):
    """The mask's ink, cropped to its bounds and scaled onto a fixed grid; and its aspect."""
    bounds = mask.getbbox()
    if bounds is None:
        return None, 0.0
    x0, y0, x1, y1 = bounds
    return list(mask.crop(bounds).resize(GRID, Image.BILINEAR).getdata()), (x1 - x0) / (y1 - y0)


def correlation(a, b):
    n = len(a)
    ma, mb = sum(a) / n, sum(b) / n
    num = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    da = sum((x - ma) ** 2 for x in a) ** 0.5
    db = sum((y - mb) ** 2 for y in b) ** 0.5
    return num / (da * db) if da and db else 0.0


class OwnScripts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for f in (HAN, HANGUL, DEVANAGARI, LATIN):
            if not os.path.isfile(f):
                raise AssertionError("font %s is missing: run scripts/install-deps.sh" % f)
        cls.references = {}
        for text, font in list(OWN.values()) + WRONG:
            cls.references[(text, font)] = shape(drawn(text, font))

    def test_each_name_is_drawn_in_its_own_script(self):
        for number, own in sorted(OWN.items()):
            for pattern, box in IMAGES:
                name = pattern % number
                with self.subTest(image=name):
                    got, aspect = shape(letters(os.path.join(ARGS.assets, name), box))
                    self.assertIsNotNone(got, "no white letters in " + name)
                    scores = {k: correlation(got, ref) for k, (ref, _) in self.references.items()}
                    right = scores.pop(own)
                    best_wrong = max(scores, key=scores.get)
                    self.assertGreater(right, 0.7, "%s does not look like %s (%.2f)"
                                       % (name, own[0], right))
                    self.assertGreater(right - scores[best_wrong], 0.4,
                                       "%s looks as much like %r (%.2f) as like %r (%.2f)"
                                       % (name, best_wrong[0], scores[best_wrong], own[0], right))
                    want = self.references[own][1]
                    self.assertAlmostEqual(aspect / want, 1.0, delta=0.15,
                                           msg="%s: letters %.2f wide a line, %s %.2f"
                                           % (name, aspect, own[0], want))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--assets", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
