"""The treatment tools. Each image puts its working end where the tool's probe acts (see the
manifest notes): positions below are pixels of the image, y down."""
import math

from paint import (WHITE, ellipse, fill_stroke, rgrad, vgrad, lgrad, lighter, darker,
                   shine, sparkle, star, heart, flower, rounded_rect, rng_for, text)

METAL = (0.78, 0.82, 0.88)
PINK = (0.98, 0.45, 0.65)
MINT = (0.45, 0.85, 0.70)
BEIGE = (0.96, 0.78, 0.62)
PURPLE = (0.60, 0.40, 0.88)
GOLD = (0.96, 0.78, 0.30)


def along(ctx, x0, y0, x1, y1):
    """Rotates the context so that +y runs from (x0, y0) to (x1, y1); returns the length."""
    ctx.translate(x0, y0)
    ang = math.atan2(y1 - y0, x1 - x0) - math.pi / 2
    ctx.rotate(ang)
    return math.hypot(x1 - x0, y1 - y0)


def remover(ctx, w, h, nums, name):
    x = w / 2.0
    # Rod.
    rounded_rect(ctx, x - 7, 60, 14, h - 120, 7)
    fill_stroke(ctx, lgrad(x - 7, 0, x + 7, 0, lighter(METAL, 0.4), darker(METAL, 0.2)), width=3)
    # Loop end at the top (first pass).
    ellipse(ctx, x, 44, 20, 30)
    ctx.set_source_rgb(*darker(METAL, 0.25))
    ctx.set_line_width(9)
    ctx.stroke()
    ellipse(ctx, x, 44, 20, 30)
    ctx.set_source_rgb(*lighter(METAL, 0.3))
    ctx.set_line_width(4)
    ctx.stroke()
    # Needle end at the bottom (second pass, the tool turned over).
    ctx.move_to(x - 9, h - 70)
    ctx.line_to(x, h - 8)
    ctx.line_to(x + 9, h - 70)
    ctx.close_path()
    fill_stroke(ctx, lighter(METAL, 0.2), width=3)
    # Soft grip in the middle where the finger holds it.
    rounded_rect(ctx, x - 18, h / 2.0 - 120, 36, 240, 16)
    fill_stroke(ctx, lgrad(x - 18, 0, x + 18, 0, lighter(PINK, 0.3), darker(PINK, 0.15)), width=4)
    for k in range(7):
        yy = h / 2.0 - 95 + k * 32
        ctx.move_to(x - 12, yy)
        ctx.line_to(x + 12, yy)
    ctx.set_source_rgba(1, 1, 1, 0.6)
    ctx.set_line_width(4)
    ctx.stroke()


def tube(ctx, nozzle, end, body_w, colour, label, squeeze=0.0):
    """A squeeze tube from its nozzle tip to its crimped end."""
    ctx.save()
    L = along(ctx, nozzle[0], nozzle[1], end[0], end[1])
    # Nozzle and cap collar.
    rounded_rect(ctx, -9, -2, 18, 30, 5)
    fill_stroke(ctx, WHITE, width=3.5)
    rounded_rect(ctx, -26, 24, 52, 30, 8)
    fill_stroke(ctx, lighter(colour, 0.55), width=3.5)
    # Body, narrower in the middle when squeezed.
    bw = body_w / 2.0
    mid = bw * (1 - squeeze)
    ctx.move_to(-bw * 0.8, 52)
    ctx.curve_to(-bw * 1.05, 90, -mid, L * 0.5, -bw, L - 24)
    ctx.line_to(bw, L - 24)
    ctx.curve_to(mid, L * 0.5, bw * 1.05, 90, bw * 0.8, 52)
    ctx.close_path()
    fill_stroke(ctx, lgrad(-bw, 0, bw, 0, lighter(colour, 0.35), darker(colour, 0.1)), width=4)
    # Crimp.
    rounded_rect(ctx, -bw - 4, L - 28, 2 * bw + 8, 24, 5)
    fill_stroke(ctx, darker(colour, 0.1), width=3.5)
    for k in range(5):
        ctx.move_to(-bw + k * (2 * bw / 4.0), L - 26)
        ctx.line_to(-bw + k * (2 * bw / 4.0), L - 6)
    ctx.set_source_rgba(1, 1, 1, 0.5)
    ctx.set_line_width(2)
    ctx.stroke()
    # Label.
    ellipse(ctx, 0, L * 0.55, bw * 0.55, bw * 0.55)
    fill_stroke(ctx, WHITE, width=3)
    if label == "drop":
        ctx.move_to(0, L * 0.55 - bw * 0.4)
        ctx.curve_to(bw * 0.35, L * 0.55, bw * 0.3, L * 0.55 + bw * 0.35, 0, L * 0.55 + bw * 0.35)
        ctx.curve_to(-bw * 0.3, L * 0.55 + bw * 0.35, -bw * 0.35, L * 0.55, 0, L * 0.55 - bw * 0.4)
        fill_stroke(ctx, colour, width=2.5)
    else:
        heart(ctx, 0, L * 0.55, bw * 0.28)
        fill_stroke(ctx, colour, width=2.5)
    shine(ctx, -bw * 0.5, L * 0.3, 6, 24, 0.5)
    ctx.restore()


def cream_tube(ctx, w, h, nums, name):
    # Nozzle at (-69, 110) from the centre: pixel (31, 50).
    tube(ctx, (31, 48), (150, 300), 92, MINT, "drop")


def foundation_tube(ctx, w, h, squeeze):
    # Nozzle at (-70, 50) from the centre: pixel (40, 50).
    tube(ctx, (40, 48), (188, 158), 76, BEIGE, "heart", squeeze)


def foundation_tube_1(ctx, w, h, nums, name):
    foundation_tube(ctx, w, h, 0.0)


def foundation_tube_2(ctx, w, h, nums, name):
    foundation_tube(ctx, w, h, 0.35)
    rng = rng_for(name)
    for _ in range(14):  # spray puff at the nozzle
        a = rng.uniform(math.pi * 1.0, math.pi * 1.5)
        r = rng.uniform(8, 36)
        ctx.arc(40 + math.cos(a) * r, 48 + math.sin(a) * r, rng.uniform(2, 5), 0, 2 * math.pi)
        ctx.set_source_rgba(*lighter(BEIGE, 0.2), 0.9)
        ctx.fill()


def compact_bottom(ctx, w, h, colour, pan):
    x, y = w / 2.0, h / 2.0
    ctx.arc(x, y, w / 2.0 - 6, 0, 2 * math.pi)
    fill_stroke(ctx, rgrad(x - 20, y - 20, w / 2.0, lighter(colour, 0.5), colour), width=5)
    ctx.arc(x, y, w / 2.0 - 26, 0, 2 * math.pi)
    fill_stroke(ctx, rgrad(x - 10, y - 10, w / 2.0, lighter(pan, 0.3), pan), width=3)
    # Pressed pattern in the powder.
    flower(ctx, x, y, 40)
    ctx.set_source_rgba(1, 1, 1, 0.35)
    ctx.fill()
    shine(ctx, x - 30, y - 36, 16, 8, 0.5)


def compact_top(ctx, w, h, colour, emblem):
    x, y = w / 2.0, h / 2.0
    ctx.arc(x, y, w / 2.0 - 6, 0, 2 * math.pi)
    fill_stroke(ctx, rgrad(x - 30, y - 30, w / 2.0 + 10, lighter(colour, 0.6), darker(colour, 0.1)), width=5)
    ctx.arc(x, y, w / 2.0 - 22, 0, 2 * math.pi)
    ctx.set_source_rgba(1, 1, 1, 0.5)
    ctx.set_line_width(4)
    ctx.stroke()
    if emblem == "star":
        star(ctx, x, y, 40, 17)
    else:
        heart(ctx, x, y, 34)
    fill_stroke(ctx, GOLD, width=3.5)
    shine(ctx, x - 40, y - 40, 18, 9, 0.6)


def compact_bottom_powder(ctx, w, h, nums, name):
    compact_bottom(ctx, w, h, (0.70, 0.85, 0.98), (1.0, 0.88, 0.80))


def compact_top_powder(ctx, w, h, nums, name):
    compact_top(ctx, w, h, (0.70, 0.85, 0.98), "star")


def compact_bottom_blush(ctx, w, h, nums, name):
    compact_bottom(ctx, w, h, (0.98, 0.75, 0.85), (0.98, 0.55, 0.62))


def compact_top_blush(ctx, w, h, nums, name):
    compact_top(ctx, w, h, (0.98, 0.75, 0.85), "heart")


def brush_head(ctx, tuft, tuft_r, ferrule_end, colour, bristle, frame, name, pointed=False):
    """Brush head: a tuft at `tuft` and a ferrule running to `ferrule_end` (pixels).
    `frame` (1..27) sways the tuft and moves the sparkles, one cycle over the 27 frames."""
    t = (frame - 1) / 27.0
    sway = math.sin(2 * math.pi * t) * 0.16
    ctx.save()
    ctx.translate(ferrule_end[0], ferrule_end[1])
    ctx.rotate(sway)
    ctx.translate(-ferrule_end[0], -ferrule_end[1])
    tx, ty = tuft
    # Ferrule: from below the tuft to the handle.
    ctx.save()
    L = along(ctx, tx, ty + tuft_r * 0.5, ferrule_end[0], ferrule_end[1])
    rounded_rect(ctx, -tuft_r * 0.38, 0, tuft_r * 0.76, L, 6)
    fill_stroke(ctx, lgrad(-tuft_r * 0.4, 0, tuft_r * 0.4, 0, lighter(colour, 0.5), darker(colour, 0.15)), width=3.5)
    ctx.restore()
    # Tuft.
    if pointed:
        ctx.move_to(tx - tuft_r * 0.7, ty + tuft_r * 0.7)
        ctx.curve_to(tx - tuft_r * 0.9, ty - tuft_r * 0.2, tx - tuft_r * 0.2, ty - tuft_r * 1.1, tx, ty - tuft_r * 1.2)
        ctx.curve_to(tx + tuft_r * 0.2, ty - tuft_r * 1.1, tx + tuft_r * 0.9, ty - tuft_r * 0.2, tx + tuft_r * 0.7, ty + tuft_r * 0.7)
        ctx.close_path()
    else:
        ellipse(ctx, tx, ty, tuft_r, tuft_r * 0.85)
    fill_stroke(ctx, rgrad(tx - tuft_r * 0.3, ty - tuft_r * 0.4, tuft_r * 1.2, lighter(bristle, 0.5), bristle), width=3.5)
    for k in range(7):  # bristle lines
        a = -math.pi / 2 + (k - 3) * 0.28
        ctx.move_to(tx + math.cos(a) * tuft_r * 0.2, ty + tuft_r * 0.4)
        ctx.line_to(tx + math.cos(a) * tuft_r * 0.75, ty + math.sin(a) * tuft_r * 0.7)
    ctx.set_source_rgba(*darker(bristle, 0.15), 0.6)
    ctx.set_line_width(2)
    ctx.stroke()
    ctx.restore()
    # Sparkles that travel round the tuft.
    for k in range(3):
        a = 2 * math.pi * (t + k / 3.0)
        sparkle(ctx, tx + math.cos(a) * tuft_r * 0.95, ty + math.sin(a) * tuft_r * 0.8, 5 + 2 * math.sin(a * 2 + k), 0.95)


def brush_powder(ctx, w, h, nums, name):
    # Anchor (0.8, 0.5) = pixel (160, 100); tuft 46 left and 20 above it, the ferrule to the corner.
    brush_head(ctx, (114, 80), 62, (186, 194), PURPLE, (1.0, 0.86, 0.80), nums[0], name)


def brush_nose(ctx, w, h, nums, name):
    # Tip at 0.8 w, 0.5 h = pixel (112, 80); ferrule down to the handle's top at (116, 158).
    brush_head(ctx, (112, 84), 26, (116, 158), (0.35, 0.70, 0.95), (0.98, 0.80, 0.85), nums[0], name, pointed=True)


def brush_blush(ctx, w, h, nums, name):
    # Anchor (0.8, 0.5) = pixel (136, 90): the tuft sits on it; the ferrule to the bottom corner.
    brush_head(ctx, (132, 86), 40, (160, 176), PINK, (0.98, 0.62, 0.70), nums[0], name)


def handle(ctx, w, h, colour):
    # A rounded stick whose top sits just right of the anchor (x = 0.25 w), where the brush's
    # ferrule comes down to meet it.
    x = w * 0.25 + 3
    half = min(x, w - x) - 2
    ctx.move_to(x - half * 0.7, 4)
    ctx.line_to(x + half * 0.7, 4)
    ctx.curve_to(x + half, h * 0.5, x + half, h - 30, x + half * 0.75, h - 6)
    ctx.line_to(x - half * 0.75, h - 6)
    ctx.curve_to(x - half, h - 30, x - half, h * 0.5, x - half * 0.7, 4)
    ctx.close_path()
    fill_stroke(ctx, lgrad(x - half, 0, x + half, 0, lighter(colour, 0.35), darker(colour, 0.15)), width=4)
    shine(ctx, x - half * 0.4, h * 0.35, 3, h * 0.22, 0.45)
    heart(ctx, x, h - 40, half * 0.45)
    ctx.set_source_rgba(1, 1, 1, 0.8)
    ctx.fill()


def handle_powder(ctx, w, h, nums, name):
    handle(ctx, w, h, PURPLE)


def handle_nose(ctx, w, h, nums, name):
    handle(ctx, w, h, (0.35, 0.70, 0.95))


def handle_blush(ctx, w, h, nums, name):
    handle(ctx, w, h, PINK)


def blusher_box(ctx, w, h, nums, name):
    rounded_rect(ctx, 6, 6, w - 12, h - 12, 24)
    fill_stroke(ctx, vgrad(0, h, (0.99, 0.82, 0.90), (0.94, 0.62, 0.78)), width=5)
    shades = [(0.98, 0.55, 0.60), (0.95, 0.40, 0.55), (0.99, 0.68, 0.55), (0.85, 0.45, 0.70)]
    for i, c in enumerate(shades):
        cx = 62 + (i % 2) * 106
        cy = 52 + (i // 2) * 66
        ellipse(ctx, cx, cy, 44, 26)
        fill_stroke(ctx, rgrad(cx - 10, cy - 8, 46, lighter(c, 0.3), c), width=3)
        shine(ctx, cx - 16, cy - 10, 10, 4, 0.5)


LENS_WELLS = [(219, 63), (83, 77)]  # pixels: the left lens (+69, +12) and right lens (-67, -2)


def lens_box(ctx, w, h, nums, name):
    rounded_rect(ctx, 6, 10, w - 12, h - 20, 40)
    fill_stroke(ctx, vgrad(0, h, (0.80, 0.92, 1.0), (0.55, 0.75, 0.98)), width=5)
    for (x, y) in LENS_WELLS:
        ctx.arc(x, y, 44, 0, 2 * math.pi)
        fill_stroke(ctx, rgrad(x, y, 44, (0.95, 0.98, 1.0), (0.75, 0.85, 0.95)), width=4)
    text(ctx, "L", 219, 128, 18, (1, 1, 1), line=3)
    text(ctx, "R", 83, 128, 18, (1, 1, 1), line=3)


def lens_lid(ctx, w, h, colour, letter):
    x, y = w / 2.0, h / 2.0
    ctx.arc(x, y, w / 2.0 - 4, 0, 2 * math.pi)
    fill_stroke(ctx, rgrad(x - 14, y - 14, w / 2.0, lighter(colour, 0.55), colour), width=4)
    for k in range(16):  # grip ridges
        a = k * math.pi / 8
        ctx.move_to(x + math.cos(a) * (w / 2.0 - 12), y + math.sin(a) * (w / 2.0 - 12))
        ctx.line_to(x + math.cos(a) * (w / 2.0 - 5), y + math.sin(a) * (w / 2.0 - 5))
    ctx.set_source_rgba(*darker(colour, 0.3), 0.8)
    ctx.set_line_width(3)
    ctx.stroke()
    text(ctx, letter, x, y, 40, (1, 1, 1), line=4)


def lens_lid_left(ctx, w, h, nums, name):
    lens_lid(ctx, w, h, (0.35, 0.60, 0.95), "L")


def lens_lid_right(ctx, w, h, nums, name):
    lens_lid(ctx, w, h, (0.95, 0.45, 0.65), "R")


def pen(ctx, tip, end, width, body, tip_colour, lead):
    ctx.save()
    L = along(ctx, tip[0], tip[1], end[0], end[1])
    bw = width / 2.0
    # Sharpened point.
    ctx.move_to(0, 0)
    ctx.line_to(bw, 50)
    ctx.line_to(-bw, 50)
    ctx.close_path()
    fill_stroke(ctx, tip_colour, width=3)
    ctx.move_to(0, 0)
    ctx.line_to(bw * 0.35, 16)
    ctx.line_to(-bw * 0.35, 16)
    ctx.close_path()
    ctx.set_source_rgb(*lead)
    ctx.fill()
    rounded_rect(ctx, -bw, 48, width, L - 52, 8)
    fill_stroke(ctx, lgrad(-bw, 0, bw, 0, lighter(body, 0.35), darker(body, 0.15)), width=4)
    rounded_rect(ctx, -bw - 2, 70, width + 4, 16, 4)
    fill_stroke(ctx, GOLD, width=3)
    shine(ctx, -bw * 0.45, L * 0.5, 3, L * 0.25, 0.45)
    ctx.restore()


def eyeliner_tool(ctx, w, h, nums, name):
    # Anchor (0.25, 0.7) = pixel (82, 120); the tip 80 left and 115 above: pixel (2, 5).
    pen(ctx, (3, 5), (240, 346), 34, PURPLE, (0.2, 0.12, 0.25), (0.05, 0.03, 0.08))


def brow_pencil(ctx, w, h, nums, name):
    # Tip at (-120, 190) from the centre: pixel (10, 10).
    pen(ctx, (10, 10), (235, 370), 32, (0.55, 0.35, 0.22), (0.92, 0.78, 0.58), (0.30, 0.18, 0.10))


def lash_tool(ctx, w, h, nums, name):
    closed = nums[0] == 2
    x = w / 2.0
    cy = 50  # clamp, 100 above the centre
    # Scissor arms from the clamp to the finger loops.
    spread = 22 if closed else 40
    for d in (-1, 1):
        ctx.move_to(x + d * 60, cy + 6)
        ctx.curve_to(x + d * 30, cy + 80, x + d * 8, 160, x + d * spread, 235)
        ctx.set_source_rgb(*darker(METAL, 0.35))
        ctx.set_line_width(9)
        ctx.stroke()
        ctx.move_to(x + d * 60, cy + 6)
        ctx.curve_to(x + d * 30, cy + 80, x + d * 8, 160, x + d * spread, 235)
        ctx.set_source_rgb(*lighter(METAL, 0.3))
        ctx.set_line_width(4)
        ctx.stroke()
        ellipse(ctx, x + d * (spread + 14), 262, 22, 26)
        ctx.set_source_rgb(*PINK)
        ctx.set_line_width(9)
        ctx.stroke()
    # Clamp: a curved frame with a pad; the pad presses up when closed.
    ctx.arc(x, cy + 40, 62, math.pi * 1.18, math.pi * 1.82)
    ctx.set_source_rgb(*darker(METAL, 0.25))
    ctx.set_line_width(10)
    ctx.stroke()
    pad = cy + 30 - (14 if closed else 0)
    ctx.arc(x, pad + 40, 58, math.pi * 1.2, math.pi * 1.8)
    ctx.set_source_rgb(*PINK)
    ctx.set_line_width(8)
    ctx.stroke()
    if closed:
        sparkle(ctx, x + 62, cy - 16, 9, 0.95)


def lipstick_top(ctx, w, h, nums, name):
    # Centre (45, 90); the tip (-30, 75) from it: pixel (15, 15).
    ctx.save()
    L = along(ctx, 15, 15, 52, 176)
    from paint import PALETTE
    red = PALETTE[7]  # the colour of the lips it reveals (dress-up item 7-8)
    ctx.move_to(-14, 8)
    ctx.curve_to(-6, -2, 10, 4, 24, 30)
    ctx.line_to(24, L)
    ctx.line_to(-24, L)
    ctx.line_to(-24, 22)
    ctx.close_path()
    fill_stroke(ctx, lgrad(-24, 0, 24, 0, lighter(red, 0.35), darker(red, 0.15)), width=4)
    shine(ctx, -10, L * 0.45, 4, L * 0.3, 0.5)
    ctx.restore()


def lipstick_bottom(ctx, w, h, nums, name):
    ctx.save()
    L = along(ctx, 40, 40, 72, 256)
    rounded_rect(ctx, -30, 0, 60, 34, 6)
    fill_stroke(ctx, lgrad(-30, 0, 30, 0, lighter(GOLD, 0.4), darker(GOLD, 0.2)), width=4)
    rounded_rect(ctx, -36, 30, 72, L - 34, 14)
    fill_stroke(ctx, lgrad(-36, 0, 36, 0, lighter(PINK, 0.35), darker(PINK, 0.2)), width=4)
    heart(ctx, 0, L * 0.58, 16)
    ctx.set_source_rgba(1, 1, 1, 0.85)
    ctx.fill()
    shine(ctx, -20, L * 0.5, 4, L * 0.28, 0.45)
    ctx.restore()
