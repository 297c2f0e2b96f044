"""The character: body and face, eyes, hair, make-up layers, masks, pimples, hands.

All geometry is written in the rig's coordinates (offsets from the character layer's centre, y up)
so that every layer lines up with the others at the offsets where the play area places it.
"""
import math

import cairo

from paint import (OUTLINE, SKIN, SKIN_DARK, PALETTE, Frame, ellipse, fill_stroke, rgrad, vgrad,
                   lighter, darker, mix, shine, sparkle, star, heart, flower, rng_for)

# Face and eyes, in rig coordinates.
FACE = (-21.0, 30.0, 235.0, 265.0)            # centre x, y, radius x, y
EYES = {"left": (111.0, 93.0), "right": (-165.0, 95.0)}  # "left" is drawn on the image's right
EYE_RX, EYE_RY = 58.0, 44.0
NOSE = (-28.0, 8.0)
MOUTH = (-32.0, -141.0)
CHEEKS = [(-175.0, -102.0), (121.0, -102.0)]
BROWS = {"left": (101.0, 168.0), "right": (-177.0, 168.0)}
HAIR_BROWN = (0.55, 0.32, 0.20)

# Offsets where the rig places each image.
POS = {
    "body": (0, -359), "eye_white": (-27, 91), "hair": (-33, 73),
    "eyeshadow_left": (93, 102), "eyeshadow_right": (-157, 104),
    "eyeliner_left": (123, 108), "eyeliner_right": (-180, 108),
    "eyelash_left": (117, 103), "eyelash_right": (-181, 109),
    "eyebrow_left": (101, 168), "eyebrow_right": (-177, 168),
    "dust_mask": (-20, 58), "foundation_dust": (-16, 35), "face_mask": (-21, 60),
    "powder_mask": (-21, 60), "nose_spot": (-28, 8),
    "use1": (-27, -105), "use2": (-26, 95), "use3": (-32, 100), "use4": (-31, 131),
    "use5": (-32, 116), "use6": (-27, 153), "use7": (-31, -143), "use8": (-35, 42),
    "use10": (-28, 193), "use11": (-30, -137), "use12": (-22, -420),
}


def frame_for(key, w, h):
    cx, cy = POS[key]
    return Frame(w, h, cx, cy)


def face_path(ctx, f, grow=0.0):
    x, y = f.p(FACE[0], FACE[1])
    # Slightly narrower at the chin: a cartoon face rather than a plain ellipse.
    rx, ry = FACE[2] + grow, FACE[3] + grow
    ctx.new_sub_path()
    ctx.move_to(x, y - ry)
    ctx.curve_to(x + rx * 0.56, y - ry, x + rx, y - ry * 0.62, x + rx, y - ry * 0.05)
    ctx.curve_to(x + rx, y + ry * 0.5, x + rx * 0.5, y + ry, x, y + ry)
    ctx.curve_to(x - rx * 0.5, y + ry, x - rx, y + ry * 0.5, x - rx, y - ry * 0.05)
    ctx.curve_to(x - rx, y - ry * 0.62, x - rx * 0.56, y - ry, x, y - ry)
    ctx.close_path()


def eye_path(ctx, f, side, grow=0.0):
    x, y = f.p(*EYES[side])
    ellipse(ctx, x, y, EYE_RX + grow, EYE_RY + grow)


def mouth_path(ctx, f, scale=1.0):
    x, y = f.p(*MOUTH)
    w, h = 62 * scale, 22 * scale
    ctx.move_to(x - w, y)
    ctx.curve_to(x - w * 0.5, y - h * 1.4, x - w * 0.15, y - h * 0.9, x, y - h * 0.55)
    ctx.curve_to(x + w * 0.15, y - h * 0.9, x + w * 0.5, y - h * 1.4, x + w, y)
    ctx.curve_to(x + w * 0.55, y + h * 1.5, x - w * 0.55, y + h * 1.5, x - w, y)
    ctx.close_path()


# --- body -------------------------------------------------------------------------------------

def char_body(ctx, w, h, nums, name):
    f = frame_for("body", w, h)
    # Hair at the back of the head (the front hair is its own layer above the face).
    cx, cy = f.p(FACE[0], FACE[1] + 40)
    ellipse(ctx, cx, cy, 300, 330)
    fill_stroke(ctx, vgrad(cy - 330, cy + 330, lighter(HAIR_BROWN, 0.15), darker(HAIR_BROWN, 0.2)))
    # Body: shoulders and a simple top.
    sx, sy = f.p(-21, -330)
    ctx.move_to(sx - 60, sy - 80)
    ctx.line_to(sx - 60, sy + 10)
    ctx.curve_to(sx - 200, sy + 30, sx - 290, sy + 80, sx - 300, sy + 220)
    ctx.line_to(sx - 330, h + 10)
    ctx.line_to(sx + 330, h + 10)
    ctx.line_to(sx + 300, sy + 220)
    ctx.curve_to(sx + 290, sy + 80, sx + 200, sy + 30, sx + 60, sy + 10)
    ctx.line_to(sx + 60, sy - 80)
    ctx.close_path()
    fill_stroke(ctx, vgrad(sy - 80, h, SKIN, SKIN_DARK))
    # Vest top with a scooped neckline.
    top = (0.98, 0.62, 0.74)
    ctx.move_to(sx - 190, sy + 60)
    ctx.curve_to(sx - 120, sy + 140, sx + 120, sy + 140, sx + 190, sy + 60)
    ctx.curve_to(sx + 260, sy + 90, sx + 290, sy + 160, sx + 300, sy + 230)
    ctx.line_to(sx + 330, h + 10)
    ctx.line_to(sx - 330, h + 10)
    ctx.line_to(sx - 300, sy + 230)
    ctx.curve_to(sx - 290, sy + 160, sx - 260, sy + 90, sx - 190, sy + 60)
    ctx.close_path()
    fill_stroke(ctx, vgrad(sy + 60, h, top, darker(top, 0.15)))
    rng = rng_for(name)
    for _ in range(40):
        x = rng.uniform(sx - 280, sx + 280)
        y = rng.uniform(sy + 160, h - 10)
        ellipse(ctx, x, y, 9, 9)
        ctx.set_source_rgba(1, 1, 1, 0.55)
        ctx.fill()
    # Neck shadow under the chin.
    ellipse(ctx, sx, sy - 70, 70, 24)
    ctx.set_source_rgba(*SKIN_DARK, 0.9)
    ctx.fill()
    # Ears.
    for ex in (FACE[0] - FACE[2] + 6, FACE[0] + FACE[2] - 6):
        x, y = f.p(ex, 40)
        ellipse(ctx, x, y, 34, 52)
        fill_stroke(ctx, SKIN)
        ellipse(ctx, x, y, 16, 30)
        ctx.set_source_rgba(*SKIN_DARK, 1)
        ctx.fill()
    # Face.
    x, y = f.p(FACE[0], FACE[1])
    face_path(ctx, f)
    fill_stroke(ctx, rgrad(x - 40, y - 80, FACE[3] * 1.1, lighter(SKIN, 0.25), SKIN), width=5)
    # Eye openings: cut out so the eye whites and eyeballs below show through.
    for side in EYES:
        ctx.save()
        eye_path(ctx, f, side)
        ctx.set_operator(cairo.OPERATOR_CLEAR)
        ctx.fill()
        ctx.restore()
        eye_path(ctx, f, side)
        ctx.set_source_rgb(*OUTLINE)
        ctx.set_line_width(5)
        ctx.stroke()
        # Upper lid crease.
        ex, ey = f.p(*EYES[side])
        ctx.arc(ex, ey + 10, EYE_RX + 10, math.pi * 1.15, math.pi * 1.85)
        ctx.set_source_rgba(*SKIN_DARK, 1)
        ctx.set_line_width(4)
        ctx.stroke()
    # Soft natural brows.
    for side, (bx, by) in BROWS.items():
        x0, y0 = f.p(bx, by)
        d = 1 if side == "left" else -1
        ctx.move_to(x0 - 62 * d, y0 + 8)
        ctx.curve_to(x0 - 25 * d, y0 - 16, x0 + 30 * d, y0 - 14, x0 + 66 * d, y0 + 6)
        ctx.set_source_rgba(0.62, 0.42, 0.32, 0.8)
        ctx.set_line_width(7)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.stroke()
    # Nose.
    nx, ny = f.p(*NOSE)
    ctx.move_to(nx - 14, ny - 30)
    ctx.curve_to(nx - 22, ny, nx - 24, ny + 14, nx - 6, ny + 18)
    ctx.curve_to(nx + 4, ny + 22, nx + 14, ny + 18, nx + 18, ny + 12)
    ctx.set_source_rgb(*SKIN_DARK)
    ctx.set_line_width(5)
    ctx.stroke()
    # Natural lips with a smile.
    mouth_path(ctx, f)
    fill_stroke(ctx, (0.93, 0.55, 0.55), width=4)
    mx, my = f.p(*MOUTH)
    ctx.move_to(mx - 58, my + 1)
    ctx.curve_to(mx - 20, my + 12, mx + 20, my + 12, mx + 58, my + 1)
    ctx.set_source_rgb(*darker((0.93, 0.55, 0.55), 0.35))
    ctx.set_line_width(3)
    ctx.stroke()
    # Freckle-free cheeks with a faint natural warmth.
    for (cxk, cyk) in CHEEKS:
        x, y = f.p(cxk, cyk)
        ellipse(ctx, x, y, 60, 34)
        ctx.set_source(rgrad(x, y, 60, (1.0, 0.72, 0.70), SKIN, 0.35, 0.0))
        ctx.fill()


def eye_white(ctx, w, h, nums, name):
    f = frame_for("eye_white", w, h)
    for side in EYES:
        x, y = f.p(*EYES[side])
        ellipse(ctx, x, y, 64, 50)
        ctx.set_source(rgrad(x, y + 10, 66, (1, 1, 1), (0.86, 0.88, 0.95)))
        ctx.fill()


def iris(ctx, x, y, r, colour, pattern=0, pupil=0.42):
    ctx.arc(x, y, r, 0, 2 * math.pi)
    fill_stroke(ctx, rgrad(x, y, r, lighter(colour, 0.35), darker(colour, 0.3)), width=3)
    if pattern == 1:  # rays
        for i in range(16):
            a = i * math.pi / 8
            ctx.move_to(x + math.cos(a) * r * 0.45, y + math.sin(a) * r * 0.45)
            ctx.line_to(x + math.cos(a) * r * 0.9, y + math.sin(a) * r * 0.9)
        ctx.set_source_rgba(*lighter(colour, 0.6), 0.8)
        ctx.set_line_width(2)
        ctx.stroke()
    elif pattern == 2:  # star pupil
        star(ctx, x, y, r * 0.62, r * 0.3, 5)
        ctx.set_source_rgba(*lighter(colour, 0.7), 0.9)
        ctx.fill()
    elif pattern == 3:  # heart ring
        for i in range(6):
            a = i * math.pi / 3
            heart(ctx, x + math.cos(a) * r * 0.68, y + math.sin(a) * r * 0.68, r * 0.14)
        ctx.set_source_rgba(1, 1, 1, 0.8)
        ctx.fill()
    elif pattern == 4:  # two-tone
        ctx.arc(x, y, r * 0.7, 0, 2 * math.pi)
        ctx.set_source_rgba(*mix(colour, (1, 0.9, 0.3), 0.5), 0.7)
        ctx.fill()
    ctx.arc(x, y, r * pupil, 0, 2 * math.pi)
    ctx.set_source_rgb(0.08, 0.05, 0.1)
    ctx.fill()
    shine(ctx, x - r * 0.35, y - r * 0.38, r * 0.22, r * 0.16, 0.95)
    ctx.arc(x + r * 0.3, y + r * 0.3, r * 0.09, 0, 2 * math.pi)
    ctx.set_source_rgba(1, 1, 1, 0.85)
    ctx.fill()


def eyeball(ctx, w, h, nums, name):
    iris(ctx, w / 2.0, h / 2.0, w / 2.0 - 3, (0.50, 0.32, 0.18), 1)


def lens(ctx, w, h, nums, name):
    iris(ctx, w / 2.0, h / 2.0, w / 2.0 - 3, (0.30, 0.55, 0.98), 2)


# --- hair -------------------------------------------------------------------------------------

def hair_shape(ctx, f, style, colour, name):
    """A hairstyle that frames the face and never covers it."""
    fx, fy = f.p(FACE[0], FACE[1])
    rx, ry = FACE[2], FACE[3]
    ctx.save()
    # Everything but the face (and a thin margin around it) may hold hair.
    ctx.rectangle(0, 0, f.w, f.h)
    face_path(ctx, f, grow=4)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.clip()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    top = fy - ry
    g = vgrad(top - 120, fy + ry + 200, lighter(colour, 0.2), darker(colour, 0.2))
    # Crown over the head.
    ctx.new_path()
    ellipse(ctx, fx, fy - 60, rx + 55, ry + 70)
    # Side locks, their length by style.
    length = {0: 120, 1: 330, 2: 60, 3: 330, 4: 200}.get(style % 5, 200)
    for d in (-1, 1):
        x0 = fx + d * (rx - 10)
        ctx.move_to(x0 - d * 40, fy - 160)
        ctx.curve_to(x0 + d * 90, fy - 40, x0 + d * 90, fy + 120, x0 + d * 60, fy + length)
        ctx.curve_to(x0 + d * 20, fy + length + 30, x0 - d * 30, fy + length, x0 - d * 20, fy + length - 40)
        ctx.line_to(x0 - d * 40, fy - 160)
        ctx.close_path()
    ctx.set_source(g)
    ctx.fill_preserve()
    ctx.set_source_rgb(*OUTLINE)
    ctx.set_line_width(5)
    ctx.stroke()
    # Buns or pigtails for some styles.
    if style % 5 == 2:
        for d in (-1, 1):
            ellipse(ctx, fx + d * (rx - 20), top - 40, 80, 75)
            fill_stroke(ctx, g, width=5)
    elif style % 5 == 4:
        for d in (-1, 1):
            ellipse(ctx, fx + d * (rx + 90), fy + 60, 60, 150, d * 0.25)
            fill_stroke(ctx, g, width=5)
    # Strands for texture.
    rng = rng_for(name)
    for _ in range(14):
        a = rng.uniform(math.pi * 1.05, math.pi * 1.95)
        r1 = rx + rng.uniform(10, 45)
        ctx.move_to(fx + math.cos(a) * r1 * 0.55, fy + math.sin(a) * (ry + 40) * 0.95)
        ctx.curve_to(fx + math.cos(a) * r1 * 0.8, fy + math.sin(a) * (ry + 60),
                     fx + math.cos(a) * (r1 + 20), fy + math.sin(a) * (ry + 50) * 0.85,
                     fx + math.cos(a) * (r1 + 30), fy + math.sin(a) * (ry + 20) * 0.6)
        ctx.set_source_rgba(*lighter(colour, 0.45), 0.6)
        ctx.set_line_width(4)
        ctx.stroke()
    # Fringe along the top of the forehead.
    for i in range(7):
        t = (i + 0.5) / 7.0
        x = fx - rx * 0.8 + t * rx * 1.6
        ctx.move_to(x - 38, top + 6)
        ctx.curve_to(x - 20, top - 10, x + 20, top - 18, x + 40, top - 2)
        ctx.curve_to(x + 10, top - 60, x - 30, top - 50, x - 38, top + 6)
        ctx.close_path()
        fill_stroke(ctx, g, width=3)
    ctx.restore()
    # A bow for style 3.
    if style % 5 == 3:
        bx, by = fx + rx * 0.55, top - 30
        for d in (-1, 1):
            ctx.move_to(bx, by)
            ctx.line_to(bx + d * 55, by - 35)
            ctx.line_to(bx + d * 55, by + 35)
            ctx.close_path()
            fill_stroke(ctx, (0.95, 0.3, 0.5))
        ctx.arc(bx, by, 15, 0, 2 * math.pi)
        fill_stroke(ctx, (0.98, 0.5, 0.65))


def hair(ctx, w, h, nums, name):
    hair_shape(ctx, frame_for("hair", w, h), 0, HAIR_BROWN, name)


# --- make-up layers (reveal targets) ---------------------------------------------------------

def shadow_crescent(ctx, f, side, colour, alpha=0.85, height=48, glitter=False, name=""):
    ex, ey = f.p(*EYES[side])
    ctx.save()
    ctx.rectangle(0, 0, f.w, f.h)
    eye_path(ctx, f, side, grow=1)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.clip()
    ctx.new_path()
    ellipse(ctx, ex, ey - 8, EYE_RX + 34, EYE_RY + height)
    ctx.set_source(rgrad(ex, ey + 10, EYE_RX + 60, colour, lighter(colour, 0.5), alpha, 0.0))
    ctx.fill()
    if glitter:
        rng = rng_for(name + side)
        for _ in range(18):
            a = rng.uniform(math.pi * 1.1, math.pi * 1.9)
            r = rng.uniform(EYE_RX + 4, EYE_RX + 30)
            sparkle(ctx, ex + math.cos(a) * r, ey + math.sin(a) * r * 0.9, rng.uniform(3, 6), 0.9)
    ctx.restore()


def eyeshadow(ctx, w, h, nums, name, side):
    f = frame_for("eyeshadow_" + side, w, h)
    shadow_crescent(ctx, f, side, (0.62, 0.35, 0.85))


def eyeshadow_left(ctx, w, h, nums, name):
    eyeshadow(ctx, w, h, nums, name, "left")


def eyeshadow_right(ctx, w, h, nums, name):
    eyeshadow(ctx, w, h, nums, name, "right")


def liner(ctx, f, side, colour=(0.1, 0.05, 0.12), width=7, wing=38):
    ex, ey = f.p(*EYES[side])
    d = 1 if side == "left" else -1  # outer corner direction in pixels
    ctx.new_path()
    ctx.arc(ex, ey, EYE_RX + 2, math.pi * 1.02, math.pi * 1.98) if True else None
    ctx.set_source_rgb(*colour)
    ctx.set_line_width(width)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.stroke()
    # Wing at the outer corner.
    ox = ex + d * (EYE_RX + 1)
    ctx.move_to(ox, ey - 2)
    ctx.line_to(ox + d * wing, ey - wing * 0.55)
    ctx.line_to(ox - d * 10, ey - 14)
    ctx.close_path()
    ctx.fill()


def eyeliner_left(ctx, w, h, nums, name):
    liner(ctx, frame_for("eyeliner_left", w, h), "left")


def eyeliner_right(ctx, w, h, nums, name):
    liner(ctx, frame_for("eyeliner_right", w, h), "right")


def lashes(ctx, f, side, colour=(0.08, 0.04, 0.1), count=7, length=30, curl=1.0):
    ex, ey = f.p(*EYES[side])
    d = 1 if side == "left" else -1
    ctx.set_source_rgb(*colour)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.arc(ex, ey, EYE_RX + 1, math.pi * 1.05, math.pi * 1.95)
    ctx.set_line_width(5)
    ctx.stroke()
    for i in range(count):
        t = (i + 0.5) / count
        a = math.pi * (1.1 + 0.8 * t)
        x0 = ex + math.cos(a) * (EYE_RX + 1)
        y0 = ey + math.sin(a) * (EYE_RY + 1) * 1.0 - 1
        # Longer towards the outer corner.
        outer = t if d > 0 else 1 - t
        L = length * (0.7 + 0.6 * outer)
        nx, ny = math.cos(a), math.sin(a)
        ctx.move_to(x0, y0)
        ctx.curve_to(x0 + nx * L * 0.5, y0 + ny * L * 0.6, x0 + nx * L + d * L * 0.3 * curl,
                     y0 + ny * L * 0.9, x0 + nx * L + d * L * 0.5 * curl, y0 + ny * L * 0.7)
        ctx.set_line_width(4.5)
        ctx.stroke()


def eyelash_left(ctx, w, h, nums, name):
    lashes(ctx, frame_for("eyelash_left", w, h), "left")


def eyelash_right(ctx, w, h, nums, name):
    lashes(ctx, frame_for("eyelash_right", w, h), "right")


def brow(ctx, f, side, colour=(0.30, 0.17, 0.10), thick=16, arch=20):
    bx, by = BROWS[side]
    x0, y0 = f.p(bx, by)
    d = 1 if side == "left" else -1  # tail towards the outer side
    ctx.move_to(x0 - 70 * d, y0 + 10)
    ctx.curve_to(x0 - 30 * d, y0 - arch - thick * 0.5, x0 + 30 * d, y0 - arch - thick * 0.4, x0 + 76 * d, y0 + 4)
    ctx.curve_to(x0 + 30 * d, y0 - arch + thick * 0.6, x0 - 30 * d, y0 - arch + thick * 0.9, x0 - 70 * d, y0 + 10 + thick * 0.6)
    ctx.close_path()
    ctx.set_source_rgb(*colour)
    ctx.fill()


def eyebrow_left(ctx, w, h, nums, name):
    brow(ctx, frame_for("eyebrow_left", w, h), "left")


def eyebrow_right(ctx, w, h, nums, name):
    brow(ctx, frame_for("eyebrow_right", w, h), "right")


def face_clip(ctx, f, holes=True):
    face_path(ctx, f)
    if holes:
        for side in EYES:
            eye_path(ctx, f, side, grow=6)
        mouth_path(ctx, f, 1.15)
        ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.clip()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    ctx.new_path()


def dust_mask(ctx, w, h, nums, name):
    f = frame_for("dust_mask", w, h)
    ctx.save()
    face_clip(ctx, f)
    ctx.paint_with_alpha(0)
    rng = rng_for(name)
    for _ in range(60):
        x = rng.uniform(0, w)
        y = rng.uniform(0, h)
        r = rng.uniform(14, 40)
        ellipse(ctx, x, y, r, r * rng.uniform(0.6, 1.0), rng.uniform(0, 3))
        ctx.set_source(rgrad(x, y, r, (0.55, 0.45, 0.35), (0.6, 0.5, 0.4), 0.45, 0.0))
        ctx.fill()
    for _ in range(260):
        x = rng.uniform(0, w)
        y = rng.uniform(0, h)
        ctx.arc(x, y, rng.uniform(1.5, 4), 0, 2 * math.pi)
        ctx.set_source_rgba(0.35, 0.27, 0.2, 0.65)
        ctx.fill()
    ctx.restore()


def foundation_dust(ctx, w, h, nums, name):
    f = frame_for("foundation_dust", w, h)
    ctx.save()
    face_clip(ctx, f)
    rng = rng_for(name)
    for _ in range(22):
        x = rng.uniform(40, w - 40)
        y = rng.uniform(40, h - 40)
        r = rng.uniform(30, 70)
        ellipse(ctx, x, y, r, r * 0.7, rng.uniform(0, 3))
        c = (0.90, 0.58, 0.50) if rng.random() < 0.6 else (0.80, 0.62, 0.50)
        ctx.set_source(rgrad(x, y, r, c, c, 0.5, 0.0))
        ctx.fill()
    ctx.restore()


def face_mask(ctx, w, h, nums, name):
    f = frame_for("face_mask", w, h)
    ctx.save()
    face_clip(ctx, f)
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(vgrad(0, h, (0.80, 0.98, 0.86), (0.62, 0.90, 0.76), 0.97, 0.97))
    ctx.fill()
    rng = rng_for(name)
    for _ in range(26):  # cream swirls
        x, y = rng.uniform(30, w - 30), rng.uniform(30, h - 30)
        r = rng.uniform(14, 30)
        ctx.arc(x, y, r, rng.uniform(0, 3), rng.uniform(3.5, 6))
        ctx.set_source_rgba(1, 1, 1, 0.6)
        ctx.set_line_width(5)
        ctx.stroke()
    for _ in range(8):  # cucumber-like dots
        x, y = rng.uniform(60, w - 60), rng.uniform(60, h - 60)
        ctx.arc(x, y, 9, 0, 2 * math.pi)
        ctx.set_source_rgba(0.45, 0.75, 0.45, 0.5)
        ctx.fill()
    ctx.restore()
    # Rims of the openings.
    for side in EYES:
        eye_path(ctx, f, side, grow=6)
        ctx.set_source_rgba(0.5, 0.8, 0.62, 0.9)
        ctx.set_line_width(4)
        ctx.stroke()


def powder_mask(ctx, w, h, nums, name):
    f = frame_for("powder_mask", w, h)
    ctx.save()
    face_clip(ctx, f)
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(vgrad(0, h, (1.0, 0.90, 0.86), (0.98, 0.84, 0.80), 0.92, 0.92))
    ctx.fill()
    rng = rng_for(name)
    for _ in range(120):
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        ctx.arc(x, y, rng.uniform(1.5, 3.5), 0, 2 * math.pi)
        ctx.set_source_rgba(1, 1, 1, 0.9)
        ctx.fill()
    for _ in range(14):
        sparkle(ctx, rng.uniform(20, w - 20), rng.uniform(20, h - 20), rng.uniform(6, 11), 0.95)
    ctx.restore()


# --- spots, pimples, markers ------------------------------------------------------------------

def pimple(ctx, w, h, nums, name):
    x, y = w / 2.0, h / 2.0
    ctx.arc(x, y, w / 2.0 - 2, 0, 2 * math.pi)
    ctx.set_source(rgrad(x - 3, y - 3, w / 2.0, (0.98, 0.45, 0.40), (0.85, 0.30, 0.30), 1.0, 0.9))
    ctx.fill_preserve()
    ctx.set_source_rgba(0.65, 0.15, 0.18, 0.9)
    ctx.set_line_width(2.5)
    ctx.stroke()
    shine(ctx, x - 6, y - 7, 5, 3, 0.6)


def pimple_head(ctx, w, h, nums, name):
    x, y = w / 2.0, h / 2.0
    ctx.arc(x, y, w / 2.0 - 1, 0, 2 * math.pi)
    ctx.set_source(rgrad(x - 1, y - 1, w / 2.0, (1.0, 0.97, 0.75), (0.95, 0.78, 0.45)))
    ctx.fill_preserve()
    ctx.set_source_rgba(0.75, 0.35, 0.25, 0.9)
    ctx.set_line_width(1.5)
    ctx.stroke()


def rash(ctx, w, h, nums, name):
    rng = rng_for(name)
    for _ in range(7):
        x, y = rng.uniform(12, w - 12), rng.uniform(12, h - 12)
        r = rng.uniform(8, 14)
        ctx.arc(x, y, r, 0, 2 * math.pi)
        ctx.set_source(rgrad(x, y, r, (0.95, 0.35, 0.35), (0.95, 0.5, 0.5), 0.9, 0.2))
        ctx.fill()
    for _ in range(9):
        ctx.arc(rng.uniform(6, w - 6), rng.uniform(6, h - 6), 2.5, 0, 2 * math.pi)
        ctx.set_source_rgba(0.8, 0.2, 0.25, 0.9)
        ctx.fill()


def hint_marker(ctx, w, h, nums, name):
    x, y = w / 2.0, h / 2.0
    r = w / 2.0 - 4
    ctx.arc(x, y, r, 0, 2 * math.pi)
    ctx.set_source_rgba(1, 1, 0.6, 0.25)
    ctx.fill()
    for i in range(4):  # four arrows chasing round
        a0 = i * math.pi / 2
        ctx.arc(x, y, r - 4, a0 + 0.15, a0 + 1.25)
        ctx.set_source_rgb(1.0, 0.85, 0.1)
        ctx.set_line_width(6)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.stroke()
        a1 = a0 + 1.35
        ctx.move_to(x + math.cos(a1) * (r - 4), y + math.sin(a1) * (r - 4))
        ctx.line_to(x + math.cos(a1 - 0.3) * (r + 3), y + math.sin(a1 - 0.3) * (r + 3))
        ctx.line_to(x + math.cos(a1 - 0.3) * (r - 11), y + math.sin(a1 - 0.3) * (r - 11))
        ctx.close_path()
        ctx.fill()
    sparkle(ctx, x, y, 12, 0.95, (1, 1, 0.85))


def foundation_dot(ctx, w, h, nums, name):
    x, y = w / 2.0, h / 2.0
    c = (0.98, 0.80, 0.68)
    ellipse(ctx, x, y, w / 2.0 - 3, h / 2.0 - 8)
    ctx.set_source(rgrad(x - 8, y - 8, w / 2.0, lighter(c, 0.3), c, 1.0, 0.85))
    ctx.fill_preserve()
    ctx.set_source_rgba(*darker(c, 0.2), 0.6)
    ctx.set_line_width(3)
    ctx.stroke()
    shine(ctx, x - 14, y - 12, 10, 6, 0.7)


def nose_spot(ctx, w, h, nums, name):
    x, y = w / 2.0, h / 2.0
    ellipse(ctx, x, y, w / 2.0 - 2, h / 2.0 - 2)
    ctx.set_source(rgrad(x, y - 4, w / 2.0, (1, 1, 1), (1.0, 0.85, 0.9), 0.85, 0.0))
    ctx.fill()
    sparkle(ctx, x - 10, y - 8, 10, 0.95)
    sparkle(ctx, x + 14, y + 6, 6, 0.9)


def hand(ctx, w, h, mirror):
    ctx.save()
    if mirror:
        ctx.translate(w, 0)
        ctx.scale(-1, 1)
    # Palm.
    ellipse(ctx, 80, 110, 52, 50)
    fill_stroke(ctx, SKIN)
    # Four fingers pointing up.
    for i, (fx, L) in enumerate(((48, 62), (72, 74), (96, 70), (118, 56))):
        rounded_finger(ctx, fx, 78, 22, L)
    # Thumb to the side.
    ctx.save()
    ctx.translate(30, 118)
    ctx.rotate(-0.9)
    rounded_finger(ctx, 0, 0, 24, 48)
    ctx.restore()
    # Palm again over finger roots for a clean outline.
    ellipse(ctx, 80, 112, 48, 44)
    ctx.set_source_rgb(*SKIN)
    ctx.fill()
    ctx.arc(80, 112, 30, 0.3, 2.6)
    ctx.set_source_rgba(*SKIN_DARK, 1)
    ctx.set_line_width(3)
    ctx.stroke()
    ctx.restore()


def rounded_finger(ctx, x, y, wd, L):
    from paint import rounded_rect
    rounded_rect(ctx, x - wd / 2.0, y - L, wd, L + 20, wd / 2.0)
    fill_stroke(ctx, SKIN, width=3.5)


def hand_left(ctx, w, h, nums, name):
    hand(ctx, w, h, False)


def hand_right(ctx, w, h, nums, name):
    hand(ctx, w, h, True)


def applier(ctx, w, h, nums, name):
    # A round make-up sponge with a ribbon loop.
    x, y = w / 2.0, h / 2.0 + 10
    ellipse(ctx, x, y + 8, w / 2.0 - 8, h / 2.0 - 24)
    fill_stroke(ctx, darker((1.0, 0.72, 0.78), 0.12), width=5)
    ellipse(ctx, x, y - 4, w / 2.0 - 8, h / 2.0 - 28)
    fill_stroke(ctx, rgrad(x - 30, y - 30, w / 2.0, (1.0, 0.9, 0.92), (1.0, 0.70, 0.78)), width=5)
    rng = rng_for(name)
    for _ in range(40):
        px = x + rng.uniform(-80, 80)
        py = y - 4 + rng.uniform(-38, 38)
        if ((px - x) / 90.0) ** 2 + ((py - y + 4) / 45.0) ** 2 < 1:
            ctx.arc(px, py, rng.uniform(1.5, 3), 0, 2 * math.pi)
            ctx.set_source_rgba(0.9, 0.55, 0.65, 0.8)
            ctx.fill()
    # Ribbon loop on top.
    ctx.move_to(x - 30, y - 40)
    ctx.curve_to(x - 30, y - 80, x + 30, y - 80, x + 30, y - 40)
    ctx.set_source_rgb(0.95, 0.3, 0.55)
    ctx.set_line_width(10)
    ctx.stroke()
    heart(ctx, x, y - 6, 16)
    fill_stroke(ctx, (0.95, 0.3, 0.55), width=3)
