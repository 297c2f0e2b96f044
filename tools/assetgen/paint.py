"""Small cairo helpers shared by the drawings: one outline colour, soft gradients, shapes."""
import math
import random
import zlib

import cairo

OUTLINE = (0.32, 0.16, 0.30)
SKIN = (1.0, 0.86, 0.76)
SKIN_DARK = (0.93, 0.70, 0.60)
WHITE = (1, 1, 1)

# Ten item colours used across the dress-up categories, so item n looks alike everywhere.
PALETTE = [
    (0.96, 0.30, 0.45),  # rose
    (0.98, 0.55, 0.20),  # orange
    (0.98, 0.82, 0.25),  # sun yellow
    (0.35, 0.78, 0.40),  # green
    (0.20, 0.75, 0.80),  # turquoise
    (0.25, 0.50, 0.92),  # blue
    (0.55, 0.35, 0.90),  # violet
    (0.90, 0.35, 0.85),  # magenta
    (0.55, 0.30, 0.20),  # chocolate
    (0.85, 0.12, 0.18),  # cherry red
]


def rng_for(name):
    """A random source fixed by the file name: same drawing every build."""
    return random.Random(zlib.crc32(name.encode("utf-8")))


def mix(a, b, t):
    return tuple(a[i] * (1 - t) + b[i] * t for i in range(3))


def lighter(c, t=0.45):
    return mix(c, WHITE, t)


def darker(c, t=0.35):
    return mix(c, (0, 0, 0), t)


def hsv(h, s, v):
    import colorsys
    return colorsys.hsv_to_rgb(h % 1.0, s, v)


class Frame:
    """Maps rig coordinates (points, y up, relative to a sprite's own centre offset) to pixels."""

    def __init__(self, w, h, cx, cy):
        self.w, self.h, self.cx, self.cy = w, h, cx, cy

    def p(self, x, y):
        return (self.w / 2.0 + (x - self.cx), self.h / 2.0 - (y - self.cy))


def ellipse(ctx, x, y, rx, ry, angle=0.0):
    ctx.save()
    ctx.new_sub_path()
    ctx.translate(x, y)
    ctx.rotate(angle)
    ctx.scale(max(rx, 1e-3), max(ry, 1e-3))
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.restore()


def rounded_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2.0, h / 2.0)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def star(ctx, x, y, r_out, r_in, points=5, rot=-math.pi / 2):
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = rot + i * math.pi / points
        px, py = x + r * math.cos(a), y + r * math.sin(a)
        if i == 0:
            ctx.move_to(px, py)
        else:
            ctx.line_to(px, py)
    ctx.close_path()


def heart(ctx, x, y, s):
    """Heart of width ~2s centred at (x, y)."""
    ctx.move_to(x, y + s * 0.9)
    ctx.curve_to(x - s * 1.4, y - s * 0.1, x - s * 0.7, y - s * 1.2, x, y - s * 0.45)
    ctx.curve_to(x + s * 0.7, y - s * 1.2, x + s * 1.4, y - s * 0.1, x, y + s * 0.9)
    ctx.close_path()


def flower(ctx, x, y, r, petals=5):
    for i in range(petals):
        a = i * 2 * math.pi / petals
        ellipse(ctx, x + math.cos(a) * r * 0.55, y + math.sin(a) * r * 0.55, r * 0.45, r * 0.45)


def fill_stroke(ctx, fill, outline=OUTLINE, width=4.0, alpha=1.0):
    """Fills the current path with a colour (or pattern) and strokes it with the outline."""
    if isinstance(fill, cairo.Pattern):
        ctx.set_source(fill)
    else:
        ctx.set_source_rgba(fill[0], fill[1], fill[2], alpha)
    if outline is None or width <= 0:
        ctx.fill()
        return
    ctx.fill_preserve()
    ctx.set_source_rgba(outline[0], outline[1], outline[2], alpha)
    ctx.set_line_width(width)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.stroke()


def vgrad(y0, y1, c0, c1, a0=1.0, a1=1.0):
    g = cairo.LinearGradient(0, y0, 0, y1)
    g.add_color_stop_rgba(0, c0[0], c0[1], c0[2], a0)
    g.add_color_stop_rgba(1, c1[0], c1[1], c1[2], a1)
    return g


def lgrad(x0, y0, x1, y1, c0, c1):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    g.add_color_stop_rgb(0, *c0)
    g.add_color_stop_rgb(1, *c1)
    return g


def rgrad(x, y, r, c0, c1, a0=1.0, a1=1.0, fx=None, fy=None):
    fx = x if fx is None else fx
    fy = y if fy is None else fy
    g = cairo.RadialGradient(fx, fy, 0, x, y, r)
    g.add_color_stop_rgba(0, c0[0], c0[1], c0[2], a0)
    g.add_color_stop_rgba(1, c1[0], c1[1], c1[2], a1)
    return g


def shine(ctx, x, y, rx, ry, alpha=0.7):
    """White gloss spot."""
    ellipse(ctx, x, y, rx, ry, -0.5)
    ctx.set_source_rgba(1, 1, 1, alpha)
    ctx.fill()


def sparkle(ctx, x, y, r, alpha=1.0, colour=WHITE):
    star(ctx, x, y, r, r * 0.28, 4, 0)
    ctx.set_source_rgba(colour[0], colour[1], colour[2], alpha)
    ctx.fill()


DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
DEVANAGARI_FONT = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf"


def needs_shaping(s):
    """Scripts whose letters join or reorder (Arabic, Devanagari): cairo's own text cannot set
    them."""
    return any(0x0590 <= ord(ch) <= 0x08FF or 0x0900 <= ord(ch) <= 0x097F for ch in s)


def shaping_available():
    try:
        from PIL import features
        return bool(features.check("raqm"))
    except Exception:
        return False


def shaped_text(ctx, s, x, y, size, colour, outline, max_width=None, line=None, font_file=None):
    """Centred text set by Pillow's complex layout (right-to-left, joined letters, conjuncts),
    with DejaVu Sans Bold unless another font file is named."""
    from PIL import Image, ImageDraw, ImageFont
    font = ImageFont.truetype(font_file or DEJAVU_BOLD, int(size), layout_engine=ImageFont.Layout.RAQM)
    stroke = int(round(line if line is not None else max(2.0, size / 7.0)))
    box = font.getbbox(s, stroke_width=stroke)
    tw, th = box[2] - box[0], box[3] - box[1]
    if max_width is not None and tw > max_width:
        return shaped_text(ctx, s, x, y, size * max_width / tw, colour, outline, None, line,
                           font_file)
    img = Image.new("RGBA", (tw + 4, th + 4), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    to8 = lambda c: tuple(int(round(v * 255)) for v in c)
    draw.text((2 - box[0], 2 - box[1]), s, font=font, fill=to8(colour) + (255,),
              stroke_width=stroke if outline is not None else 0,
              stroke_fill=(to8(outline) + (255,)) if outline is not None else None)
    # Straight RGBA to cairo's premultiplied BGRA.
    data = bytearray()
    for r, g, b, a in img.getdata():
        data += bytes((b * a // 255, g * a // 255, r * a // 255, a))
    surf = cairo.ImageSurface.create_for_data(data, cairo.FORMAT_ARGB32, img.width, img.height, img.width * 4)
    ctx.save()
    ctx.set_source_surface(surf, x - img.width / 2.0, y - img.height / 2.0)
    ctx.paint()
    ctx.restore()


def text(ctx, s, x, y, size, colour=WHITE, outline=OUTLINE, family="Comic Neue", bold=True,
         max_width=None, line=None):
    """Centred text with an outline (cairo's own text, fonts through fontconfig)."""
    if needs_shaping(s):
        font_file = family if family.startswith("/") else None
        if line is None and font_file:
            line = max(2.0, size / 12.0)  # a regular weight: the usual outline would drown it
        shaped_text(ctx, s, x, y, size, colour, outline, max_width, line, font_file)
        return
    ctx.save()
    ctx.select_font_face(family, cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    ext = ctx.text_extents(s)
    if max_width is not None and ext.width > max_width:
        size *= max_width / ext.width
        ctx.set_font_size(size)
        ext = ctx.text_extents(s)
    ctx.move_to(x - ext.x_advance / 2.0, y + ext.height / 2.0 - (ext.height + ext.y_bearing))
    ctx.text_path(s)
    if outline is not None:
        ctx.set_source_rgb(*outline)
        ctx.set_line_width(line if line is not None else max(2.0, size / 7.0))
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.stroke_preserve()
    ctx.set_source_rgb(*colour)
    ctx.fill()
    ctx.restore()


def surface_image(surface, ctx, x, y, w, h):
    """Draws another surface fitted into the box (x, y, w, h), keeping its proportions."""
    sw, sh = surface.get_width(), surface.get_height()
    s = min(w / float(sw), h / float(sh))
    ctx.save()
    ctx.translate(x + (w - sw * s) / 2.0, y + (h - sh * s) / 2.0)
    ctx.scale(s, s)
    ctx.set_source_surface(surface, 0, 0)
    ctx.get_source().set_filter(cairo.FILTER_GOOD)
    ctx.paint()
    ctx.restore()


def smooth_path(ctx, pts, closed=True, tension=0.5):
    """A smooth curve through the points (Catmull-Rom turned into Bezier segments)."""
    n = len(pts)
    if n < 2:
        return
    ctx.move_to(*pts[0])
    count = n if closed else n - 1
    for i in range(count):
        p0 = pts[(i - 1) % n] if closed or i > 0 else pts[0]
        p1 = pts[i]
        p2 = pts[(i + 1) % n]
        p3 = pts[(i + 2) % n] if closed or i + 2 < n else pts[-1]
        k = tension / 3.0 * 2
        c1 = (p1[0] + (p2[0] - p0[0]) * k / 2, p1[1] + (p2[1] - p0[1]) * k / 2)
        c2 = (p2[0] - (p3[0] - p1[0]) * k / 2, p2[1] - (p3[1] - p1[1]) * k / 2)
        ctx.curve_to(c1[0], c1[1], c2[0], c2[1], p2[0], p2[1])
    if closed:
        ctx.close_path()
