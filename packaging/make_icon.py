"""Draws the desktop icon from the asset pack: the main-screen character's head on a rounded tile.

make_icon.py --assets DIR --out FILE.png --size N
"""
import argparse

from PIL import Image, ImageDraw

# The head of Glimmora_MainScreen_Char.png (440 x 580), a square around hair and chin.
HEAD_BOX = (75, 30, 365, 320)
TILE = (255, 214, 231, 255)
RIM = (214, 92, 150, 255)


def icon(assets, size):
    scale = 4  # drawn large, then reduced, for smooth edges
    big = size * scale
    tile = Image.new('RGBA', (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(tile)
    rim = max(scale, big // 32)
    draw.rounded_rectangle((0, 0, big - 1, big - 1), radius=big // 5, fill=RIM)
    draw.rounded_rectangle((rim, rim, big - 1 - rim, big - 1 - rim), radius=big // 5 - rim, fill=TILE)
    with Image.open(assets + '/Glimmora_MainScreen_Char.png') as char:
        head = char.convert('RGBA').crop(HEAD_BOX)
    inner = big - 4 * rim
    head = head.resize((inner, inner), Image.LANCZOS)
    tile.alpha_composite(head, (2 * rim, 2 * rim))
    return tile.resize((size, size), Image.LANCZOS)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--assets', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--size', type=int, required=True)
    args = ap.parse_args()
    icon(args.assets, args.size).save(args.out, optimize=True)


if __name__ == '__main__':
    main()
