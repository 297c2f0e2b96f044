"""The character: body and face, eyes, hair, make-up layers, masks, pimples, hands.

All geometry is written in the rig's coordinates (offsets from the character layer's centre, y up)
so that every layer lines up with the others at the offsets where the play area places it.
"""
import math

import cairo

from paint import (OUTLINE, SKIN, SKIN_DARK, Frame, ellipse, fill_stroke, rgrad, vgrad,
                   lighter, darker, mix, shine, sparkle, star, heart, rng_for)

# Face and eyes, in rig coordinates.
FACE = (-21.0, 30.0, 235.0, 265.0)            # centre x, y and a rough radius x, y
# The face outline, clockwise from the top of the forehead: at least 20 points outside every
# check point of the cream and powder steps.
FACE_OUTLINE = [(-21, 320), (90, 306), (168, 252), (217, 162), (230, 60), (216, -40), (182, -130),
                (122, -205), (42, -252), (-30, -262), (-102, -244), (-172, -192), (-228, -112),
                (-264, -12), (-272, 80), (-257, 172), (-212, 252), (-130, 302)]
EYES = {"left": (111.0, 93.0), "right": (-165.0, 95.0)}  # "left" is drawn on the image's right
EYE_RX, EYE_RY = 66.0, 42.0  # rough size of an eye opening
# Eye openings (almonds): inner corner, outer corner, top and bottom of the lids. They stay below
# the eye-shadow bands and under the eyeliner's lid line, and the iris is tucked under the lids.
EYE_SHAPE = {
    "left": {"inner": (40, 84), "outer": (182, 100), "top": 126, "bottom": 58},
    "right": {"inner": (-98, 84), "outer": (-238, 100), "top": 124, "bottom": 60},
}
NOSE = (-28.0, 8.0)
MOUTH = (-32.0, -141.0)
CHEEKS = [(-175.0, -102.0), (121.0, -102.0)]
BROWS = {"left": (101.0, 168.0), "right": (-177.0, 168.0)}
HAIR_BROWN = (0.55, 0.32, 0.20)


def _design(points):
    """Layout points (x in design units from the layer's left edge, y from its centre)."""
    return [(x - 384.0, y) for x, y in points]


# Where the player rubs each make-up layer on (the progression's check-point layouts): the
# layers are drawn through these points so that rubbing them reveals the make-up.
SHADOW_GUIDE = {
    "left": _design([(413, 87), (425, 102), (440, 116), (457, 129), (475, 137), (496, 142), (521, 142),
                     (542, 138), (564, 132), (577, 117), (561, 154), (538, 156), (520, 159), (497, 158),
                     (474, 153), (451, 141), (436, 130), (420, 118), (408, 105)]),
    "right": _design([(127, 111), (146, 120), (165, 123), (185, 129), (203, 132), (222, 134), (241, 129),
                      (259, 123), (275, 111), (289, 96), (120, 126), (134, 139), (152, 143), (165, 149),
                      (183, 150), (203, 149), (223, 148), (242, 144), (262, 135)]),
}
LINER_GUIDE = {
    "left": _design([(415, 74), (423, 86), (431, 96), (441, 106), (452, 114), (465, 120), (478, 126),
                     (492, 128), (507, 127), (520, 126), (534, 124), (547, 120), (559, 113), (568, 119),
                     (580, 117), (572, 106), (562, 97), (556, 87), (549, 81)]),
    "right": _design([(298, 77), (291, 89), (282, 102), (270, 110), (258, 118), (241, 123), (228, 127),
                      (214, 128), (199, 129), (185, 127), (172, 123), (157, 120), (143, 118), (123, 123),
                      (133, 112), (141, 101), (151, 91), (161, 84), (172, 77)]),
}
BROW_GUIDE = {
    "left": _design([(406, 150), (419, 159), (429, 166), (442, 172), (455, 180), (468, 184), (482, 189),
                     (497, 191), (515, 191), (530, 189), (546, 184), (560, 176)]),
    "right": _design([(286, 150), (274, 159), (258, 168), (245, 173), (231, 179), (217, 183), (203, 188),
                      (187, 190), (171, 189), (156, 187), (143, 182), (134, 175)]),
}
# Lips: corners, the top of the upper lip and the bottom of the lower lip around the lipstick
# layout (x -110..46, y -162..-114).
LIPS = {"cx": -32.0, "cy": -139.0, "half": 86.0, "top": 30.0, "bottom": 29.0}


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
    """The face outline; `grow` pushes it outwards by about that many pixels."""
    from paint import smooth_path
    cx, cy = FACE[0], FACE[1]
    pts = []
    for x, y in FACE_OUTLINE:
        dx, dy = x - cx, y - cy
        d = max(1e-6, (dx * dx + dy * dy) ** 0.5)
        pts.append(f.p(x + dx / d * grow, y + dy / d * grow))
    ctx.new_sub_path()
    smooth_path(ctx, pts)


def eye_path(ctx, f, side, grow=0.0):
    e = EYE_SHAPE[side]
    d = 1 if side == "left" else -1  # from inner to outer corner along x
    ix, iy = e["inner"]
    ox, oy = e["outer"]
    ix -= d * grow
    ox += d * grow
    top, bottom = e["top"] + grow, e["bottom"] - grow
    mx = (ix + ox) / 2.0
    # Bezier control heights that put the arcs' extremes at `top` and `bottom`.
    ct = top + (top - (iy + oy) / 2.0) / 3.0
    cb = bottom - ((iy + oy) / 2.0 - bottom) / 3.0
    ctx.new_sub_path()
    ctx.move_to(*f.p(ix, iy))
    ctx.curve_to(*(f.p(ix + (mx - ix) * 0.25, ct) + f.p(ox - (ox - mx) * 0.45, ct) + f.p(ox, oy)))
    ctx.curve_to(*(f.p(ox - (ox - mx) * 0.35, cb) + f.p(ix + (mx - ix) * 0.35, cb) + f.p(ix, iy)))
    ctx.close_path()


def lips_path(ctx, f, shrink=0.0):
    """Lips shape over the lipstick layout, with a cupid's bow; `shrink` in pixels."""
    x, y = f.p(LIPS["cx"], LIPS["cy"])
    w = LIPS["half"] - shrink
    t = LIPS["top"] - shrink
    b = LIPS["bottom"] - shrink
    ctx.new_sub_path()
    ctx.move_to(x - w, y)
    ctx.curve_to(x - w * 0.7, y - t * 0.9, x - w * 0.3, y - t * 1.15, x - w * 0.02, y - t * 0.62)
    ctx.curve_to(x + w * 0.3, y - t * 1.15, x + w * 0.7, y - t * 0.9, x + w, y)
    ctx.curve_to(x + w * 0.72, y + b * 1.25, x - w * 0.72, y + b * 1.25, x - w, y)
    ctx.close_path()


def mouth_path(ctx, f, scale=1.0):
    lips_path(ctx, f, shrink=(1.0 - scale) * 40.0)


# --- body -------------------------------------------------------------------------------------

def char_body(ctx, w, h, nums, name):
    f = frame_for("body", w, h)
    # A dark hairline just round the top of the face: every hairstyle's own layer covers it, so
    # no light gap shows between face and hair whatever style is worn.
    ctx.save()
    ctx.rectangle(0, 0, w, f.p(0, 40)[1])
    ctx.clip()
    face_path(ctx, f, grow=16)
    ctx.set_source_rgb(*darker(HAIR_BROWN, 0.35))
    ctx.fill()
    ctx.restore()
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
    # Soft natural brows, thinner and lighter than the brow make-up.
    for side in BROWS:
        ctx.new_path()
        from paint import smooth_path
        smooth_path(ctx, [f.p(x, y) for x, y in BROW_GUIDE[side][1:-1]], closed=False)
        ctx.set_source_rgba(0.62, 0.42, 0.32, 0.85)
        ctx.set_line_width(6)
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
    # Natural lips with a smile, a little inside the lipstick's outline.
    lips_path(ctx, f, shrink=6)
    fill_stroke(ctx, (0.93, 0.58, 0.58), width=4)
    mx, my = f.p(LIPS["cx"], LIPS["cy"])
    ctx.move_to(mx - LIPS["half"] + 10, my + 1)
    ctx.curve_to(mx - 25, my + 12, mx + 25, my + 12, mx + LIPS["half"] - 10, my + 1)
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
        e = EYE_SHAPE[side]
        x, y = f.p((e["inner"][0] + e["outer"][0]) / 2.0, (e["top"] + e["bottom"]) / 2.0)
        ellipse(ctx, x, y, 84, 46)
        ctx.set_source(rgrad(x, y + 14, 86, (1, 1, 1), (0.86, 0.88, 0.95)))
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

# Hairstyles: side-lock length (pixels below the face centre) and extras. Style 0 is the default
# hair; the dress-up items use styles 1 to 10.
HAIR_STYLES = {
    0: {"locks": 120}, 1: {"locks": 70}, 2: {"locks": 330}, 3: {"locks": 60, "buns": True},
    4: {"locks": 330, "bow": True}, 5: {"locks": 150, "pigtails": True},
    6: {"locks": 210, "curls": True}, 7: {"locks": 90, "ponytail": True},
    8: {"locks": 80, "braids": True}, 9: {"locks": 0, "pixie": True},
    10: {"locks": 330, "curls": True, "bow": True},
}


def hair_shape(ctx, f, style, colour, name):
    """A hairstyle that frames the face and never covers it."""
    st = HAIR_STYLES[style % len(HAIR_STYLES)]
    fx, fy = f.p(FACE[0], FACE[1])
    rx, ry = FACE[2], FACE[3]
    ctx.save()
    top = fy - ry
    g = vgrad(top - 120, fy + ry + 200, lighter(colour, 0.2), darker(colour, 0.2))
    rng = rng_for(name)
    ctx.new_path()
    # Crown over the head; a pixie cut sits closer.
    if st.get("pixie"):
        ellipse(ctx, fx, fy - 40, rx + 28, ry + 40)
    else:
        ellipse(ctx, fx, fy - 60, rx + 55, ry + 70)
    length = st["locks"]
    if length > 0:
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
    if st.get("curls"):  # scalloped edge of curls round the crown and down the locks
        for k in range(26):
            a = math.pi * (0.9 + 1.2 * k / 25.0)
            x = fx + math.cos(a) * (rx + 55)
            y = fy - 60 + math.sin(a) * (ry + 70)
            ellipse(ctx, x, y, 30, 30)
            fill_stroke(ctx, g, width=4)
        for d in (-1, 1):
            for k in range(6):
                y = fy - 40 + k * (length + 20) / 6.0
                ellipse(ctx, fx + d * (rx + 48 - k * 4), y, 34, 30)
                fill_stroke(ctx, g, width=4)
    if st.get("pixie"):  # spiky tufts on top
        for k in range(7):
            a = math.pi * (1.15 + 0.7 * k / 6.0)
            x = fx + math.cos(a) * (rx + 20)
            y = fy - 40 + math.sin(a) * (ry + 35)
            ctx.move_to(x - 26, y + 10)
            ctx.line_to(x + math.cos(a) * 40, y + math.sin(a) * 40)
            ctx.line_to(x + 26, y + 10)
            ctx.close_path()
            fill_stroke(ctx, g, width=4)
    if st.get("buns"):
        for d in (-1, 1):
            ellipse(ctx, fx + d * (rx - 20), top - 40, 80, 75)
            fill_stroke(ctx, g, width=5)
    if st.get("pigtails"):
        for d in (-1, 1):
            ellipse(ctx, fx + d * (rx + 70), fy + 80, 56, 150, d * 0.25)
            fill_stroke(ctx, g, width=5)
            ctx.arc(fx + d * (rx + 40), fy - 60, 16, 0, 2 * math.pi)
            fill_stroke(ctx, (0.95, 0.3, 0.5), width=3)
    if st.get("ponytail"):
        ctx.move_to(fx + rx * 0.6, top - 10)
        ctx.curve_to(fx + rx + 140, top + 40, fx + rx + 120, fy + 200, fx + rx + 40, fy + 340)
        ctx.curve_to(fx + rx + 20, fy + 200, fx + rx + 40, fy - 20, fx + rx * 0.6, top + 60)
        ctx.close_path()
        fill_stroke(ctx, g, width=5)
        ctx.arc(fx + rx * 0.75, top + 20, 20, 0, 2 * math.pi)
        fill_stroke(ctx, (0.98, 0.82, 0.25), width=3)
    if st.get("braids"):
        for d in (-1, 1):
            for k in range(7):
                y = fy + 40 + k * 48
                ellipse(ctx, fx + d * (rx + 30), y, 30, 30, d * 0.4)
                fill_stroke(ctx, g, width=4)
            ctx.arc(fx + d * (rx + 30), fy + 40 + 7 * 48 - 10, 14, 0, 2 * math.pi)
            fill_stroke(ctx, (0.95, 0.3, 0.5), width=3)
    # The fringe: drawn over the forehead, then cut back to the hairline below.
    ctx.move_to(fx - rx * 0.95, top + 120)
    ctx.curve_to(fx - rx * 0.6, top - 40, fx + rx * 0.2, top - 60, fx + rx * 0.95, top + 70)
    ctx.curve_to(fx + rx * 0.5, top + 10, fx, top + 40, fx - rx * 0.2, top + 90)
    ctx.curve_to(fx - rx * 0.45, top + 40, fx - rx * 0.75, top + 60, fx - rx * 0.95, top + 120)
    ctx.close_path()
    fill_stroke(ctx, g, width=4)
    # Highlight strands: each style's own (seeded by its file name, so that no two styles share
    # them and a new style never seems to keep the old one's), and only where this style has
    # hair: masked by what is painted so far, so that none crosses the outline onto the
    # background.
    w, h = ctx.get_target().get_width(), ctx.get_target().get_height()
    painted = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
    pc = cairo.Context(painted)
    pc.set_source_surface(ctx.get_target(), 0, 0)
    pc.paint()
    painted.flush()
    strokes = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    sc = cairo.Context(strokes)
    sc.set_matrix(ctx.get_matrix())
    highlight = lighter(colour, 0.45)
    for _ in range(14):
        a = rng.uniform(math.pi * 1.05, math.pi * 1.95)
        r1 = rx + rng.uniform(10, 45)
        sc.move_to(fx + math.cos(a) * r1 * 0.55, fy + math.sin(a) * (ry + 40) * 0.95)
        sc.curve_to(fx + math.cos(a) * r1 * 0.8, fy + math.sin(a) * (ry + 60),
                    fx + math.cos(a) * (r1 + 20), fy + math.sin(a) * (ry + 50) * 0.85,
                    fx + math.cos(a) * (r1 + 30), fy + math.sin(a) * (ry + 20) * 0.6)
        sc.set_source_rgba(*highlight, 0.6)
        sc.set_line_width(4)
        sc.stroke()
    for k in range(5):  # along the fringe, spaced the style's own way
        t = k / 4.0 + rng.uniform(-0.06, 0.06)
        sc.move_to(fx - rx * (0.8 - t * 1.2), top - 10 + t * 10)
        sc.curve_to(fx - rx * (0.6 - t * 1.1), top - 40 + rng.uniform(-8, 8), fx + rx * (0.1 + t * 0.5),
                    top - 30 + rng.uniform(-8, 8), fx + rx * (0.4 + t * 0.5), top + 20 + t * 30)
        sc.set_source_rgba(*highlight, 0.55)
        sc.set_line_width(3)
        sc.stroke()
    strokes.flush()
    ctx.save()
    ctx.identity_matrix()
    ctx.set_source_surface(strokes, 0, 0)
    ctx.mask_surface(painted, 0, 0)
    ctx.restore()
    # Nothing of the hair may lie on the face (the steps rub all of it): clear it with a margin.
    ctx.set_operator(cairo.OPERATOR_CLEAR)
    face_path(ctx, f)
    ctx.fill_preserve()
    ctx.set_line_width(12)
    ctx.stroke()
    ctx.set_operator(cairo.OPERATOR_OVER)
    ctx.restore()
    if st.get("bow"):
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

def guide_px(f, pts):
    return [f.p(x, y) for x, y in pts]


def shadow_crescent(ctx, f, side, colour, alpha=0.85, height=0, glitter=False, name=""):
    """Eye shadow on the upper lid: the band the player rubs, `height` pixels taller upwards."""
    pts = SHADOW_GUIDE[side]
    lower, upper = pts[:10], pts[10:]
    # The two edges may be listed in the same direction: walk round the band, not across it.
    if math.dist(lower[-1], upper[0]) > math.dist(lower[-1], upper[-1]):
        upper = upper[::-1]
    ex, ey = EYES[side]
    # Push the upper edge away from the eye centre to make a taller band.
    grown = []
    for x, y in upper:
        dx, dy = x - ex, y - ey
        d = max(1e-6, math.hypot(dx, dy))
        grown.append((x + dx / d * height, y + dy / d * height))
    band = guide_px(f, lower + grown)
    from paint import smooth_path
    ctx.save()
    ctx.rectangle(0, 0, f.w, f.h)
    eye_path(ctx, f, side, grow=1)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.clip()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    ctx.new_path()
    smooth_path(ctx, band)
    ctx.set_source_rgba(*lighter(colour, 0.3), alpha * 0.35)
    ctx.set_line_width(26)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.stroke_preserve()
    ctx.set_source_rgba(*colour, alpha)
    ctx.set_line_width(12)
    ctx.stroke_preserve()
    cx, cy = f.p(ex, ey)
    ctx.set_source(rgrad(cx, cy, EYE_RX + 70, darker(colour, 0.1), lighter(colour, 0.25), alpha, alpha))
    ctx.fill()
    if glitter:
        rng = rng_for(name + side)
        xs = [p[0] for p in band]
        ys = [p[1] for p in band]
        for _ in range(16):
            x = rng.uniform(min(xs), max(xs))
            y = rng.uniform(min(ys), max(ys))
            if ctx.in_clip(x, y):
                sparkle(ctx, x, y, rng.uniform(3, 6), 0.9)
    ctx.restore()


def eyeshadow(ctx, w, h, nums, name, side):
    f = frame_for("eyeshadow_" + side, w, h)
    shadow_crescent(ctx, f, side, (0.62, 0.35, 0.85))


def eyeshadow_left(ctx, w, h, nums, name):
    eyeshadow(ctx, w, h, nums, name, "left")


def eyeshadow_right(ctx, w, h, nums, name):
    eyeshadow(ctx, w, h, nums, name, "right")


def _polyline(ctx, pts):
    from paint import smooth_path
    smooth_path(ctx, pts, closed=False)


def liner(ctx, f, side, colour=(0.1, 0.05, 0.12), width=10, wing=1.0):
    """Eyeliner along the upper lid with a wing at the outer corner, through the rubbed points."""
    pts = guide_px(f, LINER_GUIDE[side])
    lid, back = pts[:15], pts[14:]
    ctx.set_source_rgb(*colour)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.new_path()
    _polyline(ctx, lid)
    ctx.set_line_width(width)
    ctx.stroke()
    # Wing: from the outer end of the lid line out to the tip and back along the corner.
    tip = pts[14]
    base = pts[12]
    tx = base[0] + (tip[0] - base[0]) * wing
    ty = base[1] + (tip[1] - base[1]) * wing
    ctx.move_to(*pts[11])
    ctx.line_to(tx, ty)
    ctx.line_to(*pts[16])
    ctx.close_path()
    ctx.fill()
    _polyline(ctx, back)
    ctx.set_line_width(width * 0.7)
    ctx.stroke()


def eyeliner_left(ctx, w, h, nums, name):
    liner(ctx, frame_for("eyeliner_left", w, h), "left")


def eyeliner_right(ctx, w, h, nums, name):
    liner(ctx, frame_for("eyeliner_right", w, h), "right")


def lashes(ctx, f, side, colour=(0.08, 0.04, 0.1), count=7, length=30, curl=1.0):
    """Lashes sprouting from the upper lid line, longer towards the outer corner."""
    lid = LINER_GUIDE[side][:14]
    ex, ey = EYES[side]
    ctx.set_source_rgb(*colour)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.new_path()
    _polyline(ctx, guide_px(f, lid))
    ctx.set_line_width(5)
    ctx.stroke()
    d = 1 if side == "left" else -1  # outer corner towards +x on the left eye
    for i in range(count):
        t = (i + 0.5) / count
        k = t * (len(lid) - 1)
        j = min(int(k), len(lid) - 2)
        u = k - j
        x0 = lid[j][0] * (1 - u) + lid[j + 1][0] * u
        y0 = lid[j][1] * (1 - u) + lid[j + 1][1] * u
        nx, ny = x0 - ex, y0 - (ey - 30)
        nd = max(1e-6, math.hypot(nx, ny))
        nx, ny = nx / nd, ny / nd
        outer = (x0 - ex) * d / EYE_RX
        L = length * (0.75 + 0.35 * max(-1.0, min(1.0, outer)))
        x1, y1 = x0 + nx * L, y0 + ny * L
        px0, py0 = f.p(x0, y0)
        px1, py1 = f.p(x1 + d * L * 0.35 * curl, y1)
        pcx, pcy = f.p(x0 + nx * L * 0.6, y0 + ny * L * 0.6)
        ctx.move_to(px0, py0)
        ctx.curve_to(pcx, pcy, pcx, pcy, px1, py1)
        ctx.set_line_width(4.5)
        ctx.stroke()


def eyelash_left(ctx, w, h, nums, name):
    lashes(ctx, frame_for("eyelash_left", w, h), "left")


def eyelash_right(ctx, w, h, nums, name):
    lashes(ctx, frame_for("eyelash_right", w, h), "right")


def brow(ctx, f, side, colour=(0.30, 0.17, 0.10), thick=16, arch=0):
    """An arched brow through the rubbed points, thicker at the inner end."""
    pts = BROW_GUIDE[side]
    n = len(pts)
    lifted = [(x, y + arch * math.sin(math.pi * i / (n - 1))) for i, (x, y) in enumerate(pts)]
    px = guide_px(f, lifted)
    ctx.set_source_rgb(*colour)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    # Inner end is the first point: taper by stroking shorter and shorter pieces.
    for k, wd in ((n, thick * 0.55), (int(n * 0.75), thick * 0.8), (int(n * 0.45), thick)):
        ctx.new_path()
        _polyline(ctx, px[:max(2, k)])
        ctx.set_line_width(wd)
        ctx.stroke()
    # Hair strokes for texture.
    for i in range(1, n - 1):
        x, y = px[i]
        ctx.move_to(x - 3, y + thick * 0.25)
        ctx.line_to(x + 4, y - thick * 0.3)
    ctx.set_source_rgba(*lighter(colour, 0.35), 0.7)
    ctx.set_line_width(2)
    ctx.stroke()


def eyebrow_left(ctx, w, h, nums, name):
    brow(ctx, frame_for("eyebrow_left", w, h), "left")


def eyebrow_right(ctx, w, h, nums, name):
    brow(ctx, frame_for("eyebrow_right", w, h), "right")


def face_clip(ctx, f, holes=True):
    face_path(ctx, f)
    if holes:
        for side in EYES:
            eye_path(ctx, f, side, grow=6)
        ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.clip()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    ctx.new_path()


def begin_face_layer(ctx, w, h, key, name, wash=None):
    """Starts a layer that lies on the face only: saves and clips the context (the caller
    restores it) and covers the face with `wash` (a cairo source) when one is given. Returns
    the layer's frame and its random stream."""
    f = frame_for(key, w, h)
    ctx.save()
    face_clip(ctx, f)
    if wash is not None:
        ctx.rectangle(0, 0, w, h)
        ctx.set_source(wash)
        ctx.fill()
    return f, rng_for(name)


def dust_mask(ctx, w, h, nums, name):
    dull_film = cairo.SolidPattern(0.66, 0.60, 0.52, 0.22)
    _, rng = begin_face_layer(ctx, w, h, "dust_mask", name, dull_film)
    for _ in range(34):
        x = rng.uniform(0, w)
        y = rng.uniform(0, h)
        r = rng.uniform(14, 40)
        ellipse(ctx, x, y, r, r * rng.uniform(0.6, 1.0), rng.uniform(0, 3))
        ctx.set_source(rgrad(x, y, r, (0.60, 0.50, 0.40), (0.65, 0.55, 0.45), 0.35, 0.0))
        ctx.fill()
    for _ in range(120):
        x = rng.uniform(0, w)
        y = rng.uniform(0, h)
        ctx.arc(x, y, rng.uniform(1.5, 3.2), 0, 2 * math.pi)
        ctx.set_source_rgba(0.45, 0.36, 0.28, 0.55)
        ctx.fill()
    ctx.restore()


def foundation_dust(ctx, w, h, nums, name):
    _, rng = begin_face_layer(ctx, w, h, "foundation_dust", name)
    for _ in range(16):
        x = rng.uniform(40, w - 40)
        y = rng.uniform(40, h - 40)
        r = rng.uniform(30, 64)
        ellipse(ctx, x, y, r, r * 0.7, rng.uniform(0, 3))
        c = (0.95, 0.60, 0.55) if rng.random() < 0.6 else (0.85, 0.66, 0.52)
        ctx.set_source(rgrad(x, y, r, c, c, 0.42, 0.0))
        ctx.fill()
    ctx.restore()


def face_mask(ctx, w, h, nums, name):
    wash = vgrad(0, h, (0.80, 0.98, 0.86), (0.62, 0.90, 0.76), 0.97, 0.97)
    f, rng = begin_face_layer(ctx, w, h, "face_mask", name, wash)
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
    wash = vgrad(0, h, (1.0, 0.90, 0.86), (0.98, 0.84, 0.80), 0.92, 0.92)
    _, rng = begin_face_layer(ctx, w, h, "powder_mask", name, wash)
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
    # A red, bumpy patch; the rig hangs it from its bottom edge at the pimple.
    x, y = w / 2.0, h * 0.55
    ellipse(ctx, x, y, w / 2.0 - 3, h / 2.0 - 4)
    ctx.set_source(rgrad(x, y, w / 2.0, (0.95, 0.30, 0.32), (0.98, 0.55, 0.55), 0.85, 0.25))
    ctx.fill()
    rng = rng_for(name)
    for _ in range(8):
        px, py = rng.uniform(10, w - 10), rng.uniform(8, h - 8)
        ctx.arc(px, py, rng.uniform(2.5, 4.5), 0, 2 * math.pi)
        ctx.set_source_rgba(0.80, 0.15, 0.22, 0.95)
        ctx.fill()
        ctx.arc(px - 1, py - 1, 1.2, 0, 2 * math.pi)
        ctx.set_source_rgba(1, 1, 1, 0.7)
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
