"""Dress-up: the worn layers of the twelve categories (ten items each) and their strip buttons.

What each category dresses follows from where the rig places its layer and which face layers a
pick hides:
  1 blush on both cheeks       2 coloured lenses (under the skin, like the eyeballs)
  3 eye shadow                 4 eyeliner              5 lashes            6 brows
  7 lips                       8 hairstyle (replaces the default hair)
  9 necklace round the neck    10 forehead jewel       11 face paint on the cheeks
  12 dress top
Item n takes colour n of the palette and its own shape, so the ten items of a category differ.
"""
import math

import cairo

import art_character as ch
from paint import (OUTLINE, PALETTE, Frame, ellipse, fill_stroke, rgrad, vgrad, lighter, darker,
                   shine, sparkle, star, heart, flower, rounded_rect, rng_for, surface_image)


def item_colour(n):
    return PALETTE[(n - 1) % len(PALETTE)]


BLUSH_COLOURS = [(0.98, 0.45, 0.55), (1.0, 0.55, 0.45), (0.95, 0.35, 0.50), (0.98, 0.60, 0.70),
                 (0.92, 0.40, 0.60), (1.0, 0.50, 0.35), (0.85, 0.45, 0.75), (0.98, 0.35, 0.40),
                 (1.0, 0.65, 0.55), (0.90, 0.30, 0.45)]


def use_blush(ctx, w, h, nums, name):
    c, n = nums
    f = ch.frame_for("use1", w, h)
    col = BLUSH_COLOURS[(n - 1) % 10]
    for (x0, y0) in ch.CHEEKS:
        x, y = f.p(x0, y0)
        shape = n % 4
        if shape == 0:
            ellipse(ctx, x, y, 62, 40)
            ctx.set_source(rgrad(x, y, 62, col, col, 0.75, 0.0))
            ctx.fill()
        elif shape == 1:
            heart(ctx, x, y, 34)
            ctx.set_source_rgba(*col, 0.55)
            ctx.fill()
        elif shape == 2:
            for k in range(3):
                ctx.move_to(x - 40 + k * 30, y + 16)
                ctx.line_to(x - 24 + k * 30, y - 16)
            ctx.set_source_rgba(*col, 0.7)
            ctx.set_line_width(8)
            ctx.set_line_cap(cairo.LINE_CAP_ROUND)
            ctx.stroke()
            ellipse(ctx, x, y, 56, 34)
            ctx.set_source(rgrad(x, y, 56, col, col, 0.35, 0.0))
            ctx.fill()
        else:
            ellipse(ctx, x, y, 58, 36)
            ctx.set_source(rgrad(x, y, 58, col, col, 0.6, 0.0))
            ctx.fill()
            for k in range(5):
                a = k * 2 * math.pi / 5
                sparkle(ctx, x + math.cos(a) * 34, y + math.sin(a) * 20, 6, 0.9)


def use_lenses(ctx, w, h, nums, name):
    c, n = nums
    f = ch.frame_for("use2", w, h)
    col = item_colour(n)
    for side in ch.EYES:
        x, y = f.p(*ch.EYES[side])
        ch.iris(ctx, x, y, 35, col, n % 5)


def use_eyeshadow(ctx, w, h, nums, name):
    c, n = nums
    f = ch.frame_for("use3", w, h)
    col = item_colour(n)
    for side in ch.EYES:
        ch.shadow_crescent(ctx, f, side, col, 0.8 + 0.02 * (n % 3), (n % 4) * 6,
                           glitter=(n % 2 == 0), name=name)


def use_eyeliner(ctx, w, h, nums, name):
    c, n = nums
    f = ch.frame_for("use4", w, h)
    col = darker(item_colour(n), 0.25) if n != 1 else (0.08, 0.04, 0.1)
    for side in ch.EYES:
        ch.liner(ctx, f, side, col, 6 + (n % 3) * 2, 0.8 + (n % 5) * 0.25)


def use_lashes(ctx, w, h, nums, name):
    c, n = nums
    f = ch.frame_for("use5", w, h)
    col = (0.08, 0.04, 0.1) if n <= 5 else darker(item_colour(n), 0.3)
    for side in ch.EYES:
        ch.lashes(ctx, f, side, col, 5 + n % 5, 22 + (n % 4) * 7, 0.6 + 0.15 * (n % 3))


def use_brows(ctx, w, h, nums, name):
    c, n = nums
    f = ch.frame_for("use6", w, h)
    browns = [(0.30, 0.17, 0.10), (0.15, 0.10, 0.08), (0.55, 0.35, 0.20), (0.75, 0.55, 0.30)]
    col = browns[n % 4] if n <= 6 else darker(item_colour(n), 0.2)
    for side in ch.EYES:
        ch.brow(ctx, f, side, col, 10 + (n % 4) * 4, (n % 3) * 5)


def use_lips(ctx, w, h, nums, name):
    c, n = nums
    # Item 8 is also the lipstick layer at (-32, -141); the category layer sits 2 points lower.
    f = Frame(w, h, -32, -141)
    col = item_colour(n)
    x, y = f.p(ch.LIPS["cx"], ch.LIPS["cy"])
    t, b = ch.LIPS["top"], ch.LIPS["bottom"]
    ch.lips_path(ctx, f)
    fill_stroke(ctx, vgrad(y - t, y + b, lighter(col, 0.1), darker(col, 0.15)), darker(col, 0.45), 3)
    half = ch.LIPS["half"]
    ctx.move_to(x - half + 6, y + 1)
    ctx.curve_to(x - 25, y + 12, x + 25, y + 12, x + half - 6, y + 1)
    ctx.set_source_rgba(*darker(col, 0.5), 0.9)
    ctx.set_line_width(3)
    ctx.stroke()
    if n % 2 == 0:
        shine(ctx, x - 22, y + 14, 16, 4, 0.75)
        shine(ctx, x + 26, y - 12, 10, 3, 0.6)
    if n % 3 == 0:
        sparkle(ctx, x + 46, y + 8, 7, 0.95)
        sparkle(ctx, x - 46, y - 6, 6, 0.95)
    if n == 10:  # two-tone
        ctx.save()
        ch.lips_path(ctx, f)
        ctx.clip()
        ctx.rectangle(0, y + 2, w, h)
        ctx.set_source_rgba(*PALETTE[7], 0.6)
        ctx.fill()
        ctx.restore()


HAIR_COLOURS = [(0.55, 0.32, 0.20), (0.95, 0.80, 0.40), (0.15, 0.10, 0.08), (0.85, 0.35, 0.15),
                (0.95, 0.50, 0.70), (0.45, 0.45, 0.90), (0.30, 0.75, 0.70), (0.65, 0.35, 0.80),
                (0.45, 0.42, 0.60), (0.90, 0.20, 0.30)]


def use_hair(ctx, w, h, nums, name):
    c, n = nums
    ch.hair_shape(ctx, ch.frame_for("use8", w, h), n, HAIR_COLOURS[(n - 1) % 10], name)


def use_necklace(ctx, w, h, nums, name):
    c, n = nums
    col = item_colour(n)
    # Anchor (0.5, 0.9): the neck point sits 10 % below the top edge.
    x, y = w / 2.0, h * 0.1
    ctx.move_to(x - 110, y)
    ctx.curve_to(x - 90, y + 90, x + 90, y + 90, x + 110, y)
    if n % 3 == 1:  # pearls
        ctx.set_source_rgba(0, 0, 0, 0)
        ctx.new_path()
        for k in range(15):
            t = k / 14.0
            a = math.pi * (1 - t)
            px, py = x + math.cos(a) * 105, y + math.sin(a) * 70
            ctx.arc(px, py, 8, 0, 2 * math.pi)
            fill_stroke(ctx, rgrad(px - 2, py - 2, 9, (1, 1, 1), lighter(col, 0.6)), width=2)
    else:
        ctx.set_source_rgb(0.95, 0.78, 0.25)
        ctx.set_line_width(5)
        ctx.stroke()
    py = y + 80
    shape = n % 5
    if shape == 0:
        heart(ctx, x, py + 28, 30)
    elif shape == 1:
        star(ctx, x, py + 30, 34, 15)
    elif shape == 2:
        ctx.move_to(x, py)
        ctx.line_to(x + 28, py + 30)
        ctx.line_to(x, py + 70)
        ctx.line_to(x - 28, py + 30)
        ctx.close_path()
    elif shape == 3:
        flower(ctx, x, py + 30, 34)
    else:
        ctx.arc(x, py + 30, 28, 0, 2 * math.pi)
    fill_stroke(ctx, rgrad(x - 8, py + 20, 40, lighter(col, 0.5), col), width=3.5)
    sparkle(ctx, x - 10, py + 20, 7, 0.95)


def use_forehead(ctx, w, h, nums, name):
    c, n = nums
    col = item_colour(n)
    x, y = w / 2.0, h / 2.0
    shape = n % 5
    if shape == 0:
        heart(ctx, x, y, 30)
    elif shape == 1:
        star(ctx, x, y + 4, 36, 16)
    elif shape == 2:
        ctx.move_to(x, y - 34)
        ctx.line_to(x + 26, y)
        ctx.line_to(x, y + 34)
        ctx.line_to(x - 26, y)
        ctx.close_path()
    elif shape == 3:
        flower(ctx, x, y, 36, 6)
    else:
        ctx.arc(x, y, 30, 0.6, 5.7)
        ctx.arc_negative(x + 14, y - 4, 24, 5.0, 1.2)
        ctx.close_path()
    fill_stroke(ctx, rgrad(x - 8, y - 8, 40, lighter(col, 0.55), col), width=3.5)
    shine(ctx, x - 9, y - 9, 7, 4, 0.8)
    for k in range(n % 4 + 1):  # little side gems
        d = -1 if k % 2 else 1
        gx = x + d * (48 + 10 * (k // 2))
        ctx.arc(gx, y + 4 * (k // 2), 7, 0, 2 * math.pi)
        fill_stroke(ctx, lighter(col, 0.3), width=2)


def use_facepaint(ctx, w, h, nums, name):
    c, n = nums
    f = ch.frame_for("use11", w, h)
    col = item_colour(n)
    kind = (n - 1) % 10
    for i, (x0, y0) in enumerate(ch.CHEEKS):
        x, y = f.p(x0, y0 + 10)
        d = -1 if i == 0 else 1
        if kind == 0:
            star(ctx, x, y, 30, 13)
        elif kind == 1:
            heart(ctx, x, y, 26)
        elif kind == 2:
            flower(ctx, x, y, 32)
        elif kind == 3:  # rainbow arc
            for k, cc in enumerate(PALETTE[:5]):
                ctx.arc(x, y + 20, 40 - k * 7, math.pi, 2 * math.pi)
                ctx.set_source_rgb(*cc)
                ctx.set_line_width(6)
                ctx.stroke()
            continue
        elif kind == 4:  # whiskers
            for k in (-1, 0, 1):
                ctx.move_to(x - d * 10, y + k * 14)
                ctx.line_to(x + d * 60, y + k * 22)
            ctx.set_source_rgb(*darker(col, 0.4))
            ctx.set_line_width(4)
            ctx.set_line_cap(cairo.LINE_CAP_ROUND)
            ctx.stroke()
            continue
        elif kind == 5:  # dots
            for k in range(6):
                a = k * math.pi / 3
                ctx.arc(x + math.cos(a) * 22, y + math.sin(a) * 16, 7, 0, 2 * math.pi)
                ctx.set_source_rgb(*PALETTE[k])
                ctx.fill()
            continue
        elif kind == 6:  # butterfly
            for s in (-1, 1):
                ellipse(ctx, x + s * 18, y - 8, 18, 22, s * 0.4)
                ellipse(ctx, x + s * 14, y + 16, 12, 14, -s * 0.4)
        elif kind == 7:  # lightning
            ctx.move_to(x + 6, y - 34)
            ctx.line_to(x - 16, y + 4)
            ctx.line_to(x, y + 4)
            ctx.line_to(x - 8, y + 34)
            ctx.line_to(x + 18, y - 6)
            ctx.line_to(x + 2, y - 6)
            ctx.close_path()
        elif kind == 8:  # moon
            ctx.arc(x, y, 28, 0, 2 * math.pi)
            ctx.new_sub_path()
            ctx.arc_negative(x + 12, y - 8, 22, 2 * math.pi, 0)
        else:  # sparkles
            for k in range(3):
                sparkle(ctx, x - 20 + k * 20, y + (k % 2) * 16 - 8, 14 - k * 2, 1.0, col)
            continue
        fill_stroke(ctx, rgrad(x - 6, y - 6, 36, lighter(col, 0.45), col), width=3)


def use_dress(ctx, w, h, nums, name):
    c, n = nums
    col = item_colour(n)
    f = ch.frame_for("use12", w, h)
    nx, ny = f.p(-21, -300)  # neck base
    style = n % 5
    top = ny + 10
    ctx.move_to(nx - 200, top + 30)
    if style == 0:  # round neck
        ctx.curve_to(nx - 100, top + 100, nx + 100, top + 100, nx + 200, top + 30)
    elif style == 1:  # v neck
        ctx.line_to(nx, top + 130)
        ctx.line_to(nx + 200, top + 30)
    elif style == 2:  # square neck
        ctx.line_to(nx - 110, top + 40)
        ctx.line_to(nx - 110, top + 110)
        ctx.line_to(nx + 110, top + 110)
        ctx.line_to(nx + 110, top + 40)
        ctx.line_to(nx + 200, top + 30)
    elif style == 3:  # sweetheart
        ctx.curve_to(nx - 120, top + 60, nx - 30, top + 80, nx, top + 120)
        ctx.curve_to(nx + 30, top + 80, nx + 120, top + 60, nx + 200, top + 30)
    else:  # collar
        ctx.curve_to(nx - 90, top + 70, nx + 90, top + 70, nx + 200, top + 30)
    # Down to the image's foot, which lies as low as the body's, a little wider than the body
    # there so that no shirt shows beside it.
    ctx.curve_to(nx + 270, top + 60, nx + 300, top + 130, nx + 336, h + 10)
    ctx.line_to(nx - 336, h + 10)
    ctx.curve_to(nx - 300, top + 130, nx - 270, top + 60, nx - 200, top + 30)
    ctx.close_path()
    ctx.save()
    ctx.clip_preserve()
    fill_stroke(ctx, vgrad(top, h, lighter(col, 0.1), darker(col, 0.15)), width=0)
    pattern = n % 4
    rng = rng_for(name)
    if pattern == 1:
        for k in range(-8, 9):
            ctx.rectangle(nx + k * 40, 0, 16, h)
        ctx.set_source_rgba(1, 1, 1, 0.35)
        ctx.fill()
    elif pattern == 2:
        for _ in range(40):
            ctx.arc(rng.uniform(0, w), rng.uniform(top, h), 9, 0, 2 * math.pi)
            ctx.set_source_rgba(1, 1, 1, 0.6)
            ctx.fill()
    elif pattern == 3:
        for _ in range(20):
            star(ctx, rng.uniform(0, w), rng.uniform(top + 30, h), 12, 5)
            ctx.set_source_rgba(1, 0.95, 0.5, 0.85)
            ctx.fill()
    ctx.restore()
    ctx.set_source_rgb(*OUTLINE)
    ctx.set_line_width(5)
    ctx.stroke()
    if style == 4:  # white collar flaps
        for d in (-1, 1):
            ctx.move_to(nx, top + 40)
            ctx.curve_to(nx + d * 60, top + 40, nx + d * 110, top + 60, nx + d * 100, top + 90)
            ctx.curve_to(nx + d * 60, top + 100, nx + d * 20, top + 80, nx, top + 40)
            fill_stroke(ctx, (1, 1, 1), width=3.5)
    # Bow at the neckline.
    bx, by = nx, top + 95 if style != 1 else top + 120
    for d in (-1, 1):
        ctx.move_to(bx, by)
        ctx.line_to(bx + d * 30, by - 18)
        ctx.line_to(bx + d * 30, by + 18)
        ctx.close_path()
        fill_stroke(ctx, lighter(col, 0.5), width=3)
    ctx.arc(bx, by, 8, 0, 2 * math.pi)
    fill_stroke(ctx, lighter(col, 0.3), width=2.5)


USE_DRAWERS = {1: use_blush, 2: use_lenses, 3: use_eyeshadow, 4: use_eyeliner, 5: use_lashes,
               6: use_brows, 7: use_lips, 8: use_hair, 9: use_necklace, 10: use_forehead,
               11: use_facepaint, 12: use_dress}


# Offsets of the worn layers (and the anchor of category 9), as the rig places them.
USE_POS = {1: (-27, -105), 2: (-26, 95), 3: (-32, 100), 4: (-31, 131), 5: (-32, 116), 6: (-27, 153),
           7: (-31, -143), 8: (-35, 42), 9: (-9, -325), 10: (-28, 193), 11: (-30, -137), 12: (-22, -420)}
# Part of the character each strip button shows (x0, x1, y0, y1 in rig coordinates).
CROPS = {1: (-40, 230, -210, 30), 2: (20, 210, 30, 220), 3: (20, 210, 30, 220), 4: (20, 210, 30, 220),
         5: (20, 210, 30, 220), 6: (20, 210, 40, 230), 7: (-140, 76, -232, -48),
         8: (-440, 380, -440, 580), 9: (-220, 200, -600, -180), 10: (-132, 76, 86, 294),
         11: (-40, 230, -210, 30), 12: (-360, 316, -640, 36)}


def compose(render, layers, box):
    """The character's layers drawn into one surface covering `box` of the rig."""
    x0, x1, y0, y1 = box
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(x1 - x0), int(y1 - y0))
    ctx = cairo.Context(surf)
    for image, (dx, dy), (ax, ay) in layers:
        s = render(image)
        w, h = s.get_width(), s.get_height()
        ctx.set_source_surface(s, dx - w * ax - x0, y1 - (dy + h * (1 - ay)))
        ctx.paint()
    surf.flush()
    return surf


def dressed(render, c, n, box):
    """The plain character wearing item n of category c."""
    centre = (0.5, 0.5)
    item = ("Glimmora_Use_Item_%d_%d.png" % (c, n), USE_POS[c], (0.5, 0.9) if c == 9 else centre)
    under = [("Glimmora_Eye_white.png", (-27, 91), centre)]
    if c == 2:
        under.append(item)  # lenses lie under the skin like the eyeballs they replace
    else:
        under += [("Character_EyeBall_Dummy.png", (111, 93), centre),
                  ("Character_EyeBall_Dummy.png", (-165, 95), centre)]
    layers = under + [("Glimmora_Char.png", (0, -359), centre)]
    if c != 2:
        layers.append(item)
    if c not in (8,):
        layers.append(("Glimmora_Char_Hair.png", (-33, 73), centre))
    return compose(render, layers, box)


def panel_item(ctx, w, h, nums, name, render):
    """Strip button: a card showing the character wearing the item, framed on what it dresses."""
    c, n = nums
    rounded_rect(ctx, 4, 4, w - 8, h - 8, 22)
    fill_stroke(ctx, vgrad(0, h, (1.0, 0.97, 0.99), lighter(item_colour(n), 0.7)), width=4)
    ctx.save()
    rounded_rect(ctx, 8, 8, w - 16, h - 16, 18)
    ctx.clip()
    surface_image(dressed(render, c, n, CROPS[c]), ctx, 8, 8, w - 16, h - 16)
    ctx.restore()
    rounded_rect(ctx, 4, 4, w - 8, h - 8, 22)
    ctx.set_source_rgb(*OUTLINE)
    ctx.set_line_width(4)
    ctx.stroke()
    # Item number badge so the ten items are easy to tell apart.
    ctx.arc(w - 22, 22, 14, 0, 2 * math.pi)
    fill_stroke(ctx, item_colour(n), width=2.5)
    from paint import text
    text(ctx, str(n), w - 22, 22, 17, line=3)
