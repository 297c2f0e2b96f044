#!/usr/bin/python3
"""Writes the placeholder asset pack: every file of manifest.txt into one folder.

    assetgen.py --out DIR [--contact-sheet FILE] [--jobs N] [--only NAME...]

Deterministic: drawings use fixed seeds, PNG/JPEG carry no time stamps, MP3s are encoded at a
constant bit rate without tags that vary. Files are written atomically (temporary name, rename).
"""
import argparse
import base64
import gzip
import io
import math
import multiprocessing
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cairo  # noqa: E402
from PIL import Image  # noqa: E402

import manifest  # noqa: E402
import art_character  # noqa: E402
import art_dressup  # noqa: E402
import art_tools  # noqa: E402
import art_ui  # noqa: E402
import sound  # noqa: E402
from paint import OUTLINE, rounded_rect, text, surface_image, fill_stroke, vgrad, sparkle  # noqa: E402

FONT_SOURCE = "/usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf"
FONT_LICENCE = "/usr/share/doc/fonts-comic-neue/copyright"

_ENTRIES = None
_BY_NAME = None
_CACHE = {}


def entries():
    global _ENTRIES, _BY_NAME
    if _ENTRIES is None:
        _ENTRIES = manifest.load()
        _BY_NAME = {e.name: e for e in _ENTRIES}
    return _ENTRIES


def entry(name):
    entries()
    return _BY_NAME[name]


def _drawer(name):
    for mod in (art_character, art_dressup, art_tools, art_ui):
        fn = getattr(mod, name, None)
        if fn is not None:
            return fn
    return globals().get("draw_" + name)


def render(name):
    """The image of a manifest entry as a cairo surface (cached per process)."""
    if name in _CACHE:
        return _CACHE[name]
    e = entry(name)
    w, h = e.size
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surf)
    ctx.set_antialias(cairo.ANTIALIAS_GOOD)
    fn = _drawer(e.drawer)
    if fn is None:
        raise KeyError("no drawer %r for %s" % (e.drawer, name))
    if e.drawer in ("panel_item", "tool_hint", "main_char"):
        fn(ctx, w, h, e.numbers, name, render)
    else:
        fn(ctx, w, h, e.numbers, name)
    surf.flush()
    _CACHE[name] = surf
    return surf


# --- composites --------------------------------------------------------------------------------

RIG_ORDER = [  # (image, offset) in drawing order, for the main-screen picture of the character
    ("Glimmora_Eye_white.png", (-27, 91)),
    ("Character_EyeBall_Dummy.png", (111, 93)),
    ("Character_EyeBall_Dummy.png", (-165, 95)),
    ("Glimmora_Char.png", (0, -359)),
    ("Glimmora_Character_EyeLash_Left.png", (117, 103)),
    ("Glimmora_Character_EyeLash_Right.png", (-181, 109)),
    ("Glimmora_Use_Item_1_1.png", (-27, -105)),
    ("Glimmora_Use_Item_7_1.png", (-31, -143)),
    ("Glimmora_Char_Hair.png", (-33, 73)),
]


def rig_picture(top, bottom, left, right):
    """Draws the layered character into one surface covering the given rig box."""
    w, h = int(right - left), int(top - bottom)
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surf)
    for img, (dx, dy) in RIG_ORDER:
        s = render(img)
        sw, sh = s.get_width(), s.get_height()
        x = (dx - sw / 2.0) - left
        y = top - (dy + sh / 2.0)
        ctx.set_source_surface(s, x, y)
        ctx.paint()
    surf.flush()
    return surf


def draw_main_char(ctx, w, h, nums, name, render_fn):
    """The character standing on the strip: the play area's face and hair on a little body."""
    from paint import ellipse, lighter, darker, SKIN, SKIN_DARK, star
    cx = w / 2.0
    # Legs and shoes.
    for d in (-1, 1):
        rounded_rect(ctx, cx + d * 34 - 16, 450, 32, 110, 14)
        fill_stroke(ctx, vgrad(450, 560, SKIN, SKIN_DARK), width=4)
        ellipse(ctx, cx + d * 40, 562, 30, 13)
        fill_stroke(ctx, (0.95, 0.35, 0.55), width=4)
    # Arms, hands at the hips.
    for d in (-1, 1):
        ctx.move_to(cx + d * 62, 330)
        ctx.curve_to(cx + d * 110, 350, cx + d * 128, 390, cx + d * 122, 430)
        ctx.set_source_rgb(*OUTLINE)
        ctx.set_line_width(30)
        ctx.set_line_cap(1)
        ctx.stroke_preserve()
        ctx.set_source_rgb(*SKIN)
        ctx.set_line_width(22)
        ctx.stroke()
        ctx.arc(cx + d * 122, 436, 15, 0, 2 * math.pi)
        fill_stroke(ctx, SKIN, width=4)
    # Neck.
    rounded_rect(ctx, cx - 22, 270, 44, 60, 10)
    fill_stroke(ctx, SKIN, width=4)
    # Dress: bodice and a flared skirt.
    dress = (0.45, 0.55, 0.98)
    ctx.move_to(cx - 70, 318)
    ctx.curve_to(cx - 30, 336, cx + 30, 336, cx + 70, 318)
    ctx.curve_to(cx + 86, 340, cx + 84, 380, cx + 76, 396)
    ctx.curve_to(cx + 120, 420, cx + 150, 450, cx + 160, 478)
    ctx.curve_to(cx + 60, 496, cx - 60, 496, cx - 160, 478)
    ctx.curve_to(cx - 150, 450, cx - 120, 420, cx - 76, 396)
    ctx.curve_to(cx - 84, 380, cx - 86, 340, cx - 70, 318)
    ctx.close_path()
    fill_stroke(ctx, vgrad(318, 496, lighter(dress, 0.25), darker(dress, 0.1)), width=5)
    for k in range(6):
        star(ctx, cx - 110 + k * 44, 462 - (k % 2) * 24, 9, 4)
        ctx.set_source_rgba(1, 1, 1, 0.85)
        ctx.fill()
    rounded_rect(ctx, cx - 78, 388, 156, 16, 6)
    fill_stroke(ctx, (1.0, 0.85, 0.35), width=3)
    # Head: the play area's face and hair, scaled down; the chin rests on the neck.
    head = rig_picture(top=560, bottom=-280, left=-430, right=370)
    surface_image(head, ctx, cx - 150, 0, 300, 300)


HINT_TOOLS = {1: "Glimmora_pimple_ remover_tool.png", 2: "Glimmora_Tube_2.png",
              3: "Glimmora_Fondation_Tube_Tool_1.png", 4: "Glimmora_Powder_tool_Brush_Anim_1.png",
              5: "Glimmora_Powder_tool_Brush_Anim_14.png", 6: "Glimmora_Nose_Spot_tool_Brush_Anim_1.png",
              7: "Glimmora_Blush_Tool_Brush_Anim_1.png", 8: "Glimmora_EyeBall_Char_Left.png",
              9: "Glimmora_Nose_Spot_tool_Brush_Anim_1.png", 10: "Glimmora_EyeLiner_Tool.png",
              11: "Glimmora_EyeLash_Tool_1.png", 12: "Glimmora_EyeBro_Tool.png",
              13: "Glimmora_LipsStick_Tool_Top.png"}
HINT_COLOURS = [(0.98, 0.55, 0.72), (0.55, 0.80, 1.0), (0.70, 0.90, 0.55), (0.80, 0.65, 0.98)]


def draw_tool_hint(ctx, w, h, nums, name, render_fn):
    """Badge: the step's tool, a finger and a stroke arrow showing how to use it."""
    n = nums[0]
    c = HINT_COLOURS[n % 4]
    rounded_rect(ctx, 6, 6, w - 12, h - 12, 30)
    fill_stroke(ctx, vgrad(0, h, (1, 1, 1), c), width=5)
    surface_image(render_fn(HINT_TOOLS[n]), ctx, 14, 14, 90, h - 28)
    # Motion: a wavy rubbing arrow for rubbing steps, a tap ring for pick and drop steps.
    ctx.set_line_cap(1)
    if n in (1, 3, 8, 11):
        for r, a in ((12, 1.0), (24, 0.7), (36, 0.4)):
            ctx.arc(160, 84, r, 0, 2 * math.pi)
            ctx.set_source_rgba(0.55, 0.30, 0.85, a)
            ctx.set_line_width(5)
            ctx.stroke()
        ctx.arc(160, 84, 6, 0, 2 * math.pi)
        ctx.set_source_rgb(0.55, 0.30, 0.85)
        ctx.fill()
    else:
        ctx.move_to(116, 112)
        ctx.curve_to(130, 40, 146, 40, 156, 84)
        ctx.curve_to(166, 128, 182, 128, 194, 60)
        ctx.set_source_rgb(0.55, 0.30, 0.85)
        ctx.set_line_width(7)
        ctx.stroke()
        ctx.move_to(184, 64)
        ctx.line_to(196, 48)
        ctx.line_to(204, 70)
        ctx.close_path()
        ctx.fill()
    sparkle(ctx, 190, 34, 10, 1.0, (1, 0.85, 0.2))
    ctx.arc(w - 34, h - 32, 20, 0, 2 * math.pi)
    fill_stroke(ctx, c, width=3)
    text(ctx, str(n), w - 34, h - 32, 24, line=3)


# --- writers -------------------------------------------------------------------------------------

def _atomic(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def _pil_image(surf):
    """Cairo's premultiplied BGRA to a straight-alpha PIL RGBA image."""
    w, h = surf.get_width(), surf.get_height()
    img = Image.frombuffer("RGBA", (w, h), bytes(surf.get_data()), "raw", "BGRa", surf.get_stride(), 1)
    return img.copy()


def write_image(e, out):
    surf = render(e.name)
    path = os.path.join(out, e.name)
    buf = io.BytesIO()
    img = _pil_image(surf)
    if e.kind == "jpg":
        bg = Image.new("RGB", img.size, (255, 255, 255))
        bg.paste(img, mask=img.split()[3])
        bg.save(buf, "JPEG", quality=90, optimize=True)
    else:
        img.save(buf, "PNG", optimize=False, compress_level=9)
    _atomic(path, buf.getvalue())


def balloon_png():
    """A white balloon with its string: tinted by the emitter's colour."""
    w, h = 48, 72
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surf)
    from paint import ellipse, rgrad, shine
    ctx.move_to(24, 52)
    ctx.curve_to(20, 58, 30, 62, 22, 71)
    ctx.set_source_rgba(0.85, 0.85, 0.85, 1)
    ctx.set_line_width(1.5)
    ctx.stroke()
    ellipse(ctx, 24, 26, 21, 25)
    ctx.set_source(rgrad(18, 18, 30, (1, 1, 1), (0.78, 0.78, 0.78)))
    ctx.fill()
    ctx.move_to(20, 52)
    ctx.line_to(28, 52)
    ctx.line_to(24, 47)
    ctx.close_path()
    ctx.set_source_rgb(0.8, 0.8, 0.8)
    ctx.fill()
    shine(ctx, 16, 16, 5, 8, 0.9)
    surf.flush()
    buf = io.BytesIO()
    _pil_image(surf).save(buf, "PNG", compress_level=9)
    return buf.getvalue()


def write_plist(e, out):
    gz = io.BytesIO()
    with gzip.GzipFile(fileobj=gz, mode="wb", mtime=0, compresslevel=9) as g:
        g.write(balloon_png())
    data = base64.b64encode(gz.getvalue()).decode("ascii")
    wrapped = "\n".join(data[i:i + 76] for i in range(0, len(data), 76))
    # Balloons rise from the emitter's place on the bottom edge across its 100-point slot.
    values = [
        ("angle", "real", 90), ("angleVariance", "real", 8),
        ("blendFuncSource", "integer", 770), ("blendFuncDestination", "integer", 771),
        ("duration", "real", -1), ("emitterType", "integer", 0),
        ("finishColorAlpha", "real", 1), ("finishColorBlue", "real", 1),
        ("finishColorGreen", "real", 1), ("finishColorRed", "real", 1),
        ("finishColorVarianceAlpha", "real", 0), ("finishColorVarianceBlue", "real", 0),
        ("finishColorVarianceGreen", "real", 0), ("finishColorVarianceRed", "real", 0),
        ("finishParticleSize", "real", -1), ("finishParticleSizeVariance", "real", 0),
        ("gravityx", "real", 0), ("gravityy", "real", 12),
        ("maxParticles", "integer", 14),
        ("particleLifespan", "real", 7), ("particleLifespanVariance", "real", 1),
        ("radialAccelVariance", "real", 0), ("radialAcceleration", "real", 0),
        ("rotationEnd", "real", 0), ("rotationEndVariance", "real", 12),
        ("rotationStart", "real", 0), ("rotationStartVariance", "real", 12),
        ("sourcePositionVariancex", "real", 50), ("sourcePositionVariancey", "real", 0),
        ("sourcePositionx", "real", 0), ("sourcePositiony", "real", 0),
        ("speed", "real", 200), ("speedVariance", "real", 30),
        ("startColorAlpha", "real", 1), ("startColorBlue", "real", 1),
        ("startColorGreen", "real", 1), ("startColorRed", "real", 1),
        ("startColorVarianceAlpha", "real", 0), ("startColorVarianceBlue", "real", 0),
        ("startColorVarianceGreen", "real", 0), ("startColorVarianceRed", "real", 0),
        ("startParticleSize", "real", 80), ("startParticleSizeVariance", "real", 20),
        ("tangentialAccelVariance", "real", 0), ("tangentialAcceleration", "real", 0),
    ]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
             '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
             '<plist version="1.0">', "<dict>"]
    for key, typ, val in values:
        lines.append("  <key>%s</key>" % key)
        lines.append("  <%s>%s</%s>" % (typ, ("%g" % val), typ))
    lines.append("  <key>textureFileName</key>")
    lines.append("  <string></string>")
    lines.append("  <key>textureImageData</key>")
    lines.append("  <string>%s</string>" % wrapped)
    lines.append("</dict>")
    lines.append("</plist>")
    _atomic(os.path.join(out, e.name), ("\n".join(lines) + "\n").encode("utf-8"))


def write_one(args):
    name, out = args
    e = entry(name)
    path = os.path.join(out, e.name)
    if e.kind in ("png", "jpg"):
        write_image(e, out)
    elif e.kind == "mp3":
        sound.write_mp3(path, e.drawer, e.size)
    elif e.kind == "plist":
        write_plist(e, out)
    elif e.drawer == "font":
        with open(FONT_SOURCE, "rb") as f:
            _atomic(path, f.read())
    elif e.drawer == "font_licence":
        with open(FONT_LICENCE, "rb") as f:
            _atomic(path, b"Marker Felt.ttf is Comic Neue Bold, shipped under this name.\n\n" + f.read())
    else:
        raise ValueError("%s: nothing writes this kind" % name)
    return name


def contact_sheet(out, path):
    images = [e for e in entries() if e.kind in ("png", "jpg")]
    cell, cols = 170, 12
    rows = (len(images) + cols - 1) // cols
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, cols * cell, rows * cell)
    ctx = cairo.Context(surf)
    ctx.set_source_rgb(0.85, 0.85, 0.88)
    ctx.paint()
    for i, e in enumerate(images):
        x, y = (i % cols) * cell, (i // cols) * cell
        # Checkerboard behind each image so transparency shows.
        for a in range(0, cell - 30, 10):
            for b in range(0, cell - 10, 10):
                ctx.rectangle(x + 5 + b, y + 5 + a, 10, 10)
                g = 0.95 if (a // 10 + b // 10) % 2 else 0.8
                ctx.set_source_rgb(g, g, g)
                ctx.fill()
        img = cairo.ImageSurface.create_from_png(os.path.join(out, e.name)) if e.kind == "png" \
            else render(e.name)
        surface_image(img, ctx, x + 5, y + 5, cell - 10, cell - 40)
        ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
        ctx.set_font_size(9)
        ctx.set_source_rgb(0, 0, 0)
        label = e.name
        for k in range(0, len(label), 30):
            ctx.move_to(x + 4, y + cell - 24 + (k // 30) * 10)
            ctx.show_text(label[k:k + 30])
    buf = io.BytesIO()
    _pil_image(surf).save(buf, "PNG", compress_level=6)
    _atomic(path, buf.getvalue())


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("--contact-sheet")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    ap.add_argument("--only", nargs="*")
    ap.add_argument("--stamp")
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    names = [e.name for e in entries()]
    if args.only:
        names = [n for n in names if n in set(args.only)]
    # Big composite jobs first so the pool finishes evenly.
    work = [(n, args.out) for n in names]
    if args.jobs > 1:
        with multiprocessing.Pool(args.jobs) as pool:
            for _ in pool.imap_unordered(write_one, work, chunksize=4):
                pass
    else:
        for w in work:
            write_one(w)
    if not args.only:
        # The folder is the generator's own: drop what an earlier manifest listed and this one
        # does not, and temporaries of an interrupted run.
        keep = set(names)
        for fn in os.listdir(args.out):
            p = os.path.join(args.out, fn)
            if fn not in keep and os.path.isfile(p):
                os.unlink(p)
    if args.contact_sheet:
        contact_sheet(args.out, args.contact_sheet)
    if args.stamp:
        _atomic(args.stamp, b"%d files\n" % len(names))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
