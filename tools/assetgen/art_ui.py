"""Backgrounds, buttons, panels, popups, titles and the loading bar: one rounded, outlined style."""
import math

import cairo

from paint import (OUTLINE, WHITE, PALETTE, ellipse, fill_stroke, rgrad, vgrad, lighter,
                   darker, mix, sparkle, star, heart, flower, rounded_rect, rng_for, text)

CANDY = (0.98, 0.45, 0.68)
SKY = (0.55, 0.80, 1.0)
LILAC = (0.75, 0.60, 0.98)
MINT = (0.45, 0.85, 0.70)
SUN = (1.0, 0.82, 0.30)


def bg_play(ctx, w, h, nums, name):
    # A bright salon wall with stripes, a big mirror frame and a floor; kept light because the
    # play area tints it.
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(vgrad(0, h, (1.0, 0.97, 0.99), (0.98, 0.92, 0.96)))
    ctx.fill()
    for k in range(0, w, 64):
        ctx.rectangle(k, 0, 32, h * 0.78)
        ctx.set_source_rgba(1, 1, 1, 0.55)
        ctx.fill()
    rng = rng_for(name)
    for _ in range(26):
        x, y = rng.uniform(0, w), rng.uniform(0, h * 0.75)
        heart(ctx, x, y, rng.uniform(8, 16))
        ctx.set_source_rgba(1.0, 0.85, 0.92, 0.9)
        ctx.fill()
    # Mirror behind the character.
    rounded_rect(ctx, w / 2.0 - 300, 70, 600, 640, 300)
    fill_stroke(ctx, vgrad(70, 710, (0.93, 0.97, 1.0), (0.85, 0.92, 1.0)), (0.98, 0.85, 0.55), 22)
    for k in range(12):
        a = math.pi + k * math.pi / 11
        sx = w / 2.0 + math.cos(a) * 310
        sy = 370 + math.sin(a) * 310
        ctx.arc(sx, sy, 10, 0, 2 * math.pi)
        ctx.set_source_rgb(1.0, 0.98, 0.85)
        ctx.fill()
    # Floor and shelf.
    ctx.rectangle(0, h * 0.78, w, h * 0.22)
    ctx.set_source(vgrad(h * 0.78, h, (0.99, 0.88, 0.80), (0.95, 0.78, 0.70)))
    ctx.fill()
    for k in range(0, w + 96, 96):
        ctx.move_to(k, h * 0.78)
        ctx.line_to(k - 60, h)
    ctx.set_source_rgba(1, 1, 1, 0.4)
    ctx.set_line_width(3)
    ctx.stroke()


def bg_main(ctx, w, h, nums, name):
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(vgrad(0, h, (0.55, 0.78, 1.0), (0.98, 0.80, 0.92)))
    ctx.fill()
    # Rainbow.
    for k, c in enumerate(PALETTE[:7]):
        ctx.arc(w / 2.0, h * 0.62, 470 - k * 26, math.pi, 2 * math.pi)
        ctx.set_source_rgba(c[0], c[1], c[2], 0.55)
        ctx.set_line_width(26)
        ctx.stroke()
    rng = rng_for(name)
    for _ in range(6):  # clouds
        x, y = rng.uniform(0, w), rng.uniform(40, h * 0.45)
        for k in range(4):
            ellipse(ctx, x + k * 34 - 50, y + (k % 2) * -14, 46, 34)
        ctx.set_source_rgba(1, 1, 1, 0.9)
        ctx.fill()
    for _ in range(30):
        sparkle(ctx, rng.uniform(0, w), rng.uniform(0, h), rng.uniform(5, 12), 0.9)
    # Hills.
    ctx.move_to(0, h * 0.8)
    ctx.curve_to(w * 0.3, h * 0.72, w * 0.6, h * 0.86, w, h * 0.76)
    ctx.line_to(w, h)
    ctx.line_to(0, h)
    ctx.close_path()
    ctx.set_source(vgrad(h * 0.72, h, (0.60, 0.90, 0.60), (0.40, 0.75, 0.45)))
    ctx.fill()
    for _ in range(24):
        x, y = rng.uniform(0, w), rng.uniform(h * 0.84, h)
        flower(ctx, x, y, 12)
        ctx.set_source_rgb(*PALETTE[rng.randrange(10)])
        ctx.fill()


def black_bg(ctx, w, h, nums, name):
    ctx.rectangle(0, 0, w, h)
    ctx.set_source_rgba(0, 0, 0, 190 / 255.0)
    ctx.fill()


def dressup_panel(ctx, w, h, nums, name):
    rounded_rect(ctx, 4, 4, w - 8, h - 8, 40)
    fill_stroke(ctx, vgrad(0, h, lighter(LILAC, 0.35), LILAC), width=6)
    rounded_rect(ctx, 18, 18, w - 36, h - 36, 30)
    ctx.set_source_rgba(1, 1, 1, 0.35)
    ctx.fill()
    for k in range(12):
        star(ctx, 30 + k * 64, 14 if k % 2 else h - 14, 9, 4)
        ctx.set_source_rgba(1, 1, 0.8, 0.95)
        ctx.fill()


def round_button(ctx, w, h, colour):
    x, y = w / 2.0, h / 2.0
    r = min(w, h) / 2.0 - 4
    ctx.arc(x, y + 3, r, 0, 2 * math.pi)
    ctx.set_source_rgb(*darker(colour, 0.3))
    ctx.fill()
    ctx.arc(x, y - 1, r - 1, 0, 2 * math.pi)
    fill_stroke(ctx, rgrad(x - r * 0.3, y - r * 0.4, r * 1.3, lighter(colour, 0.45), colour), width=4)
    ellipse(ctx, x - r * 0.25, y - r * 0.55, r * 0.45, r * 0.2, -0.3)
    ctx.set_source_rgba(1, 1, 1, 0.45)
    ctx.fill()
    return x, y, r


def icon_gear(ctx, x, y, r):
    for k in range(8):
        a = k * math.pi / 4
        ctx.save()
        ctx.translate(x, y)
        ctx.rotate(a)
        ctx.rectangle(-r * 0.14, -r * 0.62, r * 0.28, r * 0.26)
        ctx.restore()
    ctx.arc(x, y, r * 0.44, 0, 2 * math.pi)
    fill_stroke(ctx, WHITE, width=3)
    ctx.arc(x, y, r * 0.18, 0, 2 * math.pi)
    ctx.set_source_rgb(*OUTLINE)
    ctx.fill()


def icon_home(ctx, x, y, r):
    ctx.move_to(x - r * 0.55, y)
    ctx.line_to(x, y - r * 0.5)
    ctx.line_to(x + r * 0.55, y)
    ctx.line_to(x + r * 0.38, y)
    ctx.line_to(x + r * 0.38, y + r * 0.45)
    ctx.line_to(x - r * 0.38, y + r * 0.45)
    ctx.line_to(x - r * 0.38, y)
    ctx.close_path()
    fill_stroke(ctx, WHITE, width=3)
    rounded_rect(ctx, x - r * 0.1, y + r * 0.12, r * 0.2, r * 0.33, 3)
    ctx.set_source_rgb(*CANDY)
    ctx.fill()


def icon_speaker(ctx, x, y, r, on):
    ctx.move_to(x - r * 0.5, y - r * 0.18)
    ctx.line_to(x - r * 0.25, y - r * 0.18)
    ctx.line_to(x + r * 0.05, y - r * 0.45)
    ctx.line_to(x + r * 0.05, y + r * 0.45)
    ctx.line_to(x - r * 0.25, y + r * 0.18)
    ctx.line_to(x - r * 0.5, y + r * 0.18)
    ctx.close_path()
    fill_stroke(ctx, WHITE, width=3)
    if on:
        for k in (1, 2):
            ctx.arc(x + r * 0.05, y, r * 0.22 * k + r * 0.05, -0.8, 0.8)
            ctx.set_source_rgb(1, 1, 1)
            ctx.set_line_width(r * 0.09)
            ctx.set_line_cap(cairo.LINE_CAP_ROUND)
            ctx.stroke()
    else:
        ctx.move_to(x + r * 0.2, y - r * 0.22)
        ctx.line_to(x + r * 0.6, y + r * 0.22)
        ctx.move_to(x + r * 0.6, y - r * 0.22)
        ctx.line_to(x + r * 0.2, y + r * 0.22)
        ctx.set_source_rgb(0.95, 0.2, 0.25)
        ctx.set_line_width(r * 0.12)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.stroke()


def icon_share(ctx, x, y, r):
    pts = [(x + r * 0.35, y - r * 0.35), (x - r * 0.38, y), (x + r * 0.35, y + r * 0.35)]
    ctx.move_to(*pts[0])
    ctx.line_to(*pts[1])
    ctx.line_to(*pts[2])
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(r * 0.1)
    ctx.stroke()
    for p in pts:
        ctx.arc(p[0], p[1], r * 0.17, 0, 2 * math.pi)
        fill_stroke(ctx, WHITE, width=2.5)


def icon_more(ctx, x, y, r):
    for i in range(2):
        for j in range(2):
            rounded_rect(ctx, x - r * 0.42 + i * r * 0.46, y - r * 0.42 + j * r * 0.46, r * 0.38, r * 0.38, 5)
            fill_stroke(ctx, WHITE if (i + j) % 2 == 0 else (1, 0.95, 0.6), width=2.5)


def icon_star(ctx, x, y, r):
    star(ctx, x, y + r * 0.04, r * 0.55, r * 0.24)
    fill_stroke(ctx, SUN, width=3)


def panel_gear(ctx, w, h, nums, name):
    icon_gear(ctx, *round_button(ctx, w, h, LILAC))


def panel_rate(ctx, w, h, nums, name):
    icon_star(ctx, *round_button(ctx, w, h, CANDY))


def panel_home(ctx, w, h, nums, name):
    icon_home(ctx, *round_button(ctx, w, h, SKY))


def panel_sound_on(ctx, w, h, nums, name):
    x, y, r = round_button(ctx, w, h, MINT)
    icon_speaker(ctx, x, y, r, True)


def panel_sound_off(ctx, w, h, nums, name):
    x, y, r = round_button(ctx, w, h, (0.70, 0.70, 0.78))
    icon_speaker(ctx, x, y, r, False)


def panel_share(ctx, w, h, nums, name):
    icon_share(ctx, *round_button(ctx, w, h, (0.98, 0.62, 0.30)))


def panel_more(ctx, w, h, nums, name):
    icon_more(ctx, *round_button(ctx, w, h, (0.35, 0.62, 0.95)))


def round_more(ctx, w, h, nums, name):
    x, y, r = round_button(ctx, w, h, (0.35, 0.62, 0.95))
    icon_more(ctx, x, y - r * 0.12, r * 0.8)
    text(ctx, "MORE", x, y + r * 0.55, r * 0.32, line=3)


def round_rate(ctx, w, h, nums, name):
    x, y, r = round_button(ctx, w, h, CANDY)
    icon_star(ctx, x, y - r * 0.12, r * 0.85)
    text(ctx, "RATE", x, y + r * 0.55, r * 0.32, line=3)


def next_button(ctx, w, h, nums, name):
    rounded_rect(ctx, 4, 6, w - 8, h - 12, 26)
    fill_stroke(ctx, vgrad(0, h, (0.55, 0.92, 0.45), (0.25, 0.72, 0.30)), width=4)
    x, y = w / 2.0, h / 2.0 - 6
    ctx.move_to(x - 16, y - 22)
    ctx.line_to(x + 20, y)
    ctx.line_to(x - 16, y + 22)
    ctx.close_path()
    fill_stroke(ctx, WHITE, width=3)
    text(ctx, "NEXT", x, h - 22, 17, line=3)


def play_button(ctx, w, h, nums, name):
    rounded_rect(ctx, 6, 10, w - 12, h - 16, (h - 16) / 2.0)
    ctx.set_source_rgb(*darker((0.35, 0.80, 0.35), 0.35))
    ctx.fill()
    rounded_rect(ctx, 6, 4, w - 12, h - 16, (h - 16) / 2.0)
    fill_stroke(ctx, vgrad(4, h - 12, (0.60, 0.95, 0.50), (0.30, 0.75, 0.30)), width=5)
    ellipse(ctx, w * 0.4, 24, w * 0.3, 10)
    ctx.set_source_rgba(1, 1, 1, 0.4)
    ctx.fill()
    ctx.move_to(44, h / 2.0 - 26)
    ctx.line_to(84, h / 2.0 - 4)
    ctx.line_to(44, h / 2.0 + 18)
    ctx.close_path()
    fill_stroke(ctx, WHITE, width=4)
    text(ctx, "PLAY", w / 2.0 + 30, h / 2.0 - 4, 56, line=5)


def multi_button(ctx, w, h, nums, name):
    x, y, r = round_button(ctx, w, h, SKY)
    ctx.arc(x, y, r * 0.6, 0, 2 * math.pi)
    fill_stroke(ctx, (0.45, 0.80, 0.55), (1, 1, 1), 3)
    ellipse(ctx, x, y, r * 0.28, r * 0.6)
    ctx.move_to(x - r * 0.6, y)
    ctx.line_to(x + r * 0.6, y)
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(3)
    ctx.stroke()
    rounded_rect(ctx, x + r * 0.1, y + r * 0.25, r * 0.75, r * 0.5, 8)
    fill_stroke(ctx, SUN, width=3)
    text(ctx, "Aa", x + r * 0.48, y + r * 0.5, r * 0.32, OUTLINE, None)


def social_icon(ctx, w, h, nums, name):
    # A heart-in-bubble badge that bounces and glows across its 16 frames.
    k = nums[0]
    t = (k - 1) / 15.0
    bounce = math.sin(t * math.pi) * 10
    x, y = w / 2.0, h / 2.0 - bounce * 0.4
    r = w / 2.0 - 10 - 4 * math.sin(t * math.pi * 2) ** 2
    ctx.arc(x, y, r, 0, 2 * math.pi)
    c = mix(CANDY, LILAC, t)
    fill_stroke(ctx, rgrad(x - r * 0.3, y - r * 0.4, r * 1.3, lighter(c, 0.45), c), width=4)
    ctx.move_to(x - r * 0.4, y + r * 0.75)
    ctx.line_to(x - r * 0.65, y + r * 1.05)
    ctx.line_to(x - r * 0.05, y + r * 0.9)
    ctx.close_path()
    fill_stroke(ctx, c, width=3)
    heart(ctx, x, y, r * 0.45 * (1 + 0.12 * math.sin(t * math.pi * 4)))
    fill_stroke(ctx, WHITE, width=3)
    for i in range(3):
        a = t * 2 * math.pi + i * 2.1
        sparkle(ctx, x + math.cos(a) * r * 1.05, y + math.sin(a) * r * 1.05, 6 + 3 * math.sin(a), 0.95, SUN)


# Languages: number, English name, name in its own script. Fonts for the scripts that Comic Neue
# lacks come from Debian's packages (scripts/install-deps.sh): Droid Sans Fallback draws Chinese
# and Japanese, Nanum Square Round draws Korean (Debian's Droid Sans Fallback has no Hangul),
# Lohit Devanagari draws Hindi; Arabic and Cyrillic come from DejaVu Sans.
from paint import DEVANAGARI_FONT, shaping_available

LANGUAGES = {
    1: ("Arabic", "العربية" if shaping_available() else "Arabiya"), 2: ("Chinese", "中文"), 3: ("English", "English"),
    4: ("French", "Français"), 5: ("German", "Deutsch"), 6: ("Hindi", "हिन्दी"),
    7: ("Italian", "Italiano"), 8: ("Japanese", "日本語"), 9: ("Korean", "한국어"),
    10: ("Russian", "Русский"), 11: ("Spanish", "Español"),
}


def is_hangul(ch):
    o = ord(ch)
    return 0x1100 <= o <= 0x11FF or 0x3130 <= o <= 0x318F or 0xAC00 <= o <= 0xD7AF


def is_han_or_kana(ch):
    o = ord(ch)
    return 0x2E80 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF


def language_font(label):
    """The font family (fontconfig name) or file (for shaped scripts) that draws `label`."""
    if all(ord(ch) < 0x250 for ch in label):
        return "Comic Neue"  # Latin letters only
    if any(is_hangul(ch) for ch in label):
        return "NanumSquareRound"
    if any(is_han_or_kana(ch) for ch in label):
        return "Droid Sans Fallback"
    if any(0x0900 <= ord(ch) <= 0x097F for ch in label):
        return DEVANAGARI_FONT
    return "DejaVu Sans"


def title(ctx, w, h, nums, name):
    n = nums[0]
    label = LANGUAGES[n][1]
    # Ribbon.
    ctx.move_to(40, 170)
    ctx.curve_to(200, 140, 400, 140, w - 40, 170)
    ctx.line_to(w - 60, 250)
    ctx.curve_to(400, 220, 200, 220, 60, 250)
    ctx.close_path()
    fill_stroke(ctx, vgrad(140, 250, lighter(CANDY, 0.2), darker(CANDY, 0.1)), width=5)
    text(ctx, label, w / 2.0, 200, 44, WHITE, OUTLINE, language_font(label), max_width=w - 160)
    # Game name in rainbow letters.
    word = "Glimmora"
    ctx.save()
    ctx.select_font_face("Comic Neue", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    ctx.set_font_size(118)
    total = ctx.text_extents(word).x_advance
    x = (w - total) / 2.0
    for i, ch in enumerate(word):
        ext = ctx.text_extents(ch)
        y = 118 + math.sin(i * 0.9) * 8
        ctx.move_to(x, y)
        ctx.text_path(ch)
        ctx.set_source_rgb(*OUTLINE)
        ctx.set_line_width(14)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.stroke_preserve()
        ctx.set_source_rgb(*PALETTE[i % 8])
        ctx.fill()
        x += ext.x_advance
    ctx.restore()
    for k in range(5):
        sparkle(ctx, 50 + k * 125, 30 + (k % 2) * 220, 12, 0.95, SUN)


def language_button(ctx, w, h, nums, name):
    n = nums[0]
    label = LANGUAGES[n][1]
    c = PALETTE[(n - 1) % 10]
    rounded_rect(ctx, 6, 12, w - 12, h - 18, 34)
    ctx.set_source_rgb(*darker(c, 0.35))
    ctx.fill()
    rounded_rect(ctx, 6, 6, w - 12, h - 18, 34)
    fill_stroke(ctx, vgrad(6, h - 12, lighter(c, 0.4), c), width=5)
    text(ctx, label, w / 2.0, h / 2.0 - 6, 50, WHITE, OUTLINE, language_font(label), max_width=w - 40)


def popup_board(ctx, w, h, nums, name):
    rounded_rect(ctx, 8, 8, w - 16, h - 16, 60)
    fill_stroke(ctx, vgrad(0, h, (1.0, 0.95, 0.98), lighter(LILAC, 0.4)), CANDY, 14)
    rounded_rect(ctx, 30, 30, w - 60, h - 60, 44)
    ctx.set_source_rgba(1, 1, 1, 0.5)
    ctx.set_line_width(4)
    ctx.stroke()
    rng = rng_for(name)
    for _ in range(16):
        heart(ctx, rng.uniform(40, w - 40), rng.uniform(120, h - 40), rng.uniform(6, 12))
        ctx.set_source_rgba(*lighter(CANDY, 0.5), 0.7)
        ctx.fill()
    # Header above the grid of language buttons, clear of the close button's corner.
    rounded_rect(ctx, 150, 30, 300, 64, 32)
    fill_stroke(ctx, vgrad(30, 94, lighter(SKY, 0.2), SKY), width=4)
    x, y = 196, 62
    ctx.arc(x, y, 20, 0, 2 * math.pi)
    fill_stroke(ctx, (0.45, 0.80, 0.55), (1, 1, 1), 3)
    ellipse(ctx, x, y, 9, 20)
    ctx.move_to(x - 20, y)
    ctx.line_to(x + 20, y)
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(2.5)
    ctx.stroke()
    text(ctx, "ABC", 320, 62, 40, WHITE)


def close_x(ctx, w, h, colour):
    x, y, r = round_button(ctx, w, h, colour)
    ctx.move_to(x - r * 0.32, y - r * 0.32)
    ctx.line_to(x + r * 0.32, y + r * 0.32)
    ctx.move_to(x + r * 0.32, y - r * 0.32)
    ctx.line_to(x - r * 0.32, y + r * 0.32)
    ctx.set_source_rgb(*OUTLINE)
    ctx.set_line_width(r * 0.28)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.stroke_preserve()
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(r * 0.16)
    ctx.stroke()


def close_button(ctx, w, h, nums, name):
    close_x(ctx, w, h, (0.95, 0.30, 0.35))


def close_button_wide(ctx, w, h, nums, name):
    close_x(ctx, w, h, (0.60, 0.35, 0.90))


def social_board(ctx, w, h, nums, name):
    rounded_rect(ctx, 8, 8, w - 16, h - 16, 50)
    fill_stroke(ctx, vgrad(0, h, (0.95, 0.98, 1.0), lighter(SKY, 0.3)), (0.35, 0.62, 0.95), 12)
    # Header on the left of the close button's corner; the links sit below it.
    rounded_rect(ctx, 40, 28, 300, 56, 28)
    fill_stroke(ctx, vgrad(28, 84, lighter(CANDY, 0.2), CANDY), width=4)
    text(ctx, "Follow us!", 190, 56, 34, WHITE)
    rng = rng_for(name)
    for _ in range(12):
        heart(ctx, rng.uniform(30, 80), rng.uniform(130, h - 30), rng.uniform(6, 10))
        ctx.set_source_rgba(*lighter(CANDY, 0.4), 0.8)
        ctx.fill()
    for k in range(3):
        sparkle(ctx, 60 + k * 120, h - 40, 10, 0.95, SUN)


def social_link(ctx, w, h, nums, name):
    n = nums[0]
    colours = {1: (0.92, 0.20, 0.20), 2: (0.25, 0.78, 0.40), 3: (0.25, 0.42, 0.85), 4: (0.85, 0.35, 0.70)}
    x, y, r = round_button(ctx, w, h, colours[n])
    if n == 1:  # video: play triangle in a screen
        rounded_rect(ctx, x - r * 0.55, y - r * 0.38, r * 1.1, r * 0.76, 10)
        fill_stroke(ctx, WHITE, width=3)
        ctx.move_to(x - r * 0.15, y - r * 0.22)
        ctx.line_to(x + r * 0.25, y)
        ctx.line_to(x - r * 0.15, y + r * 0.22)
        ctx.close_path()
        ctx.set_source_rgb(*colours[1])
        ctx.fill()
    elif n == 2:  # channel: speech bubble
        ellipse(ctx, x, y - r * 0.05, r * 0.55, r * 0.45)
        fill_stroke(ctx, WHITE, width=3)
        for k in (-1, 0, 1):
            ctx.arc(x + k * r * 0.25, y - r * 0.05, r * 0.08, 0, 2 * math.pi)
            ctx.set_source_rgb(*colours[2])
            ctx.fill()
    elif n == 3:  # page: thumbs-up-like heart on a card
        rounded_rect(ctx, x - r * 0.45, y - r * 0.5, r * 0.9, r, 10)
        fill_stroke(ctx, WHITE, width=3)
        heart(ctx, x, y, r * 0.25)
        ctx.set_source_rgb(*colours[3])
        ctx.fill()
    else:  # photos: camera
        rounded_rect(ctx, x - r * 0.5, y - r * 0.5, r, r, r * 0.3)
        ctx.set_source_rgb(1, 1, 1)
        ctx.set_line_width(r * 0.12)
        ctx.stroke()
        ctx.arc(x, y, r * 0.22, 0, 2 * math.pi)
        ctx.stroke()
        ctx.arc(x + r * 0.3, y - r * 0.3, r * 0.06, 0, 2 * math.pi)
        ctx.fill()


def bar_back(ctx, w, h, nums, name):
    rounded_rect(ctx, 3, 3, w - 6, h - 6, (h - 6) / 2.0)
    fill_stroke(ctx, vgrad(0, h, (1.0, 0.92, 0.97), (0.95, 0.80, 0.90)), OUTLINE, 5)
    rounded_rect(ctx, 12, 12, w - 24, h - 24, (h - 24) / 2.0)
    ctx.set_source_rgba(0.55, 0.40, 0.55, 0.35)
    ctx.fill()


def bar_fill(ctx, w, h, nums, name):
    # Inset by the frame's border so it fills the frame's groove when drawn at the same place.
    rounded_rect(ctx, 12, 12, w - 24, h - 24, (h - 24) / 2.0)
    ctx.save()
    ctx.clip_preserve()
    ctx.set_source(vgrad(12, h - 12, (1.0, 0.65, 0.80), (0.90, 0.30, 0.60)))
    ctx.fill()
    for k in range(-2, w // 24 + 2):
        ctx.move_to(k * 24, h)
        ctx.line_to(k * 24 + 14, h)
        ctx.line_to(k * 24 + 34, 0)
        ctx.line_to(k * 24 + 20, 0)
        ctx.close_path()
    ctx.set_source_rgba(1, 1, 1, 0.25)
    ctx.fill()
    ellipse(ctx, w / 2.0, 20, w / 2.0 - 20, 5)
    ctx.set_source_rgba(1, 1, 1, 0.5)
    ctx.fill()
    ctx.restore()


def lock(ctx, w, h, nums, name):
    x = w / 2.0
    ctx.arc(x, 34, 20, math.pi, 2 * math.pi)
    ctx.line_to(x + 20, 42)
    ctx.move_to(x - 20, 42)
    ctx.line_to(x - 20, 34)
    ctx.set_source_rgb(*OUTLINE)
    ctx.set_line_width(12)
    ctx.stroke()
    ctx.arc(x, 34, 20, math.pi, 2 * math.pi)
    ctx.line_to(x + 20, 42)
    ctx.move_to(x - 20, 42)
    ctx.line_to(x - 20, 34)
    ctx.set_source_rgb(*lighter((0.75, 0.75, 0.82), 0.3))
    ctx.set_line_width(6)
    ctx.stroke()
    rounded_rect(ctx, 6, 38, w - 12, h - 44, 10)
    fill_stroke(ctx, vgrad(38, h, (1.0, 0.88, 0.40), (0.92, 0.65, 0.15)), width=4)
    ctx.arc(x, 56, 7, 0, 2 * math.pi)
    ctx.set_source_rgb(*OUTLINE)
    ctx.fill()
    ctx.rectangle(x - 3, 56, 6, 14)
    ctx.fill()


def fire(ctx, w, h, nums, name):
    # Near-hard disc: opaque to the rim so an erasing stamp clears its whole width, with a warm
    # colour in case it is ever drawn visibly.
    x, y = w / 2.0, h / 2.0
    ctx.arc(x, y, w / 2.0 - 0.5, 0, 2 * math.pi)
    ctx.set_source(rgrad(x, y, w / 2.0, (1.0, 0.95, 0.70), (1.0, 0.55, 0.20)))
    ctx.fill()
