#!/usr/bin/python3
"""Makes the README's pictures from the headless binary: the stand-ins for the phone's own
screens (docs/images/stand_ins.png) and three milestones of an autoplay
(docs/images/how_to_play.png). Every run uses a fresh store of its own.

    tools/docs_images.py BUILD/glimmora [--out docs/images]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def run(binary, tmp, text, *args):
    """Runs the script (SHOTS/ standing for the scratch folder) and returns its trace."""
    path = os.path.join(tmp, "script.txt")
    with open(path, "w") as f:
        f.write(text.replace("SHOTS/", tmp + "/"))
    p = subprocess.run([binary, "--script", path, "--trace", "-", "--shots", tmp] + list(args),
                       capture_output=True, text=True, timeout=300)
    if p.returncode != 0:
        sys.exit("glimmora failed: " + p.stderr[-2000:])
    return [json.loads(line) for line in p.stdout.splitlines() if line.strip()]


def centre(node):
    x0, y0, x1, y1 = node["world"]
    return "%g %g" % ((x0 + x1) / 2.0, (y0 + y1) / 2.0)


def node(events, name):
    return [e for e in events if e["ev"] == "node" and e["name"] == name][-1]


def sheet(files, captions, columns, scale, out):
    """The pictures side by side at `scale`, each with its caption underneath."""
    ims = [Image.open(f).convert("RGB") for f in files]
    w, h = int(ims[0].width * scale), int(ims[0].height * scale)
    band = 44
    rows = (len(ims) + columns - 1) // columns
    page = Image.new("RGB", (columns * w, rows * (h + band)), (255, 255, 255))
    draw = ImageDraw.Draw(page)
    font = ImageFont.truetype(FONT, 20)
    for i, (im, caption) in enumerate(zip(ims, captions)):
        x, y = (i % columns) * w, (i // columns) * (h + band)
        page.paste(im.resize((w, h), Image.LANCZOS), (x, y))
        tw = draw.textlength(caption, font=font)
        draw.text((x + (w - tw) / 2, y + h + 10), caption, fill=(82, 40, 76), font=font)
    page.save(out, optimize=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "docs", "images"))
    args = parser.parse_args()
    tmp = tempfile.mkdtemp()
    on = ("--stand-ins", "on")

    # Main screen: Share (the grown-up check, held through, then its notice), the rating dialog,
    # the exit dialog.
    run(args.binary, tmp, "wait 2\ntap 70 530\nwait 0.5\ndown 384 472\nwait 1.5\nshot SHOTS/gate.png\n"
        "wait 1.6\nup 384 472\nwait 0.5\nshot SHOTS/share.png\nwait 3\n"
        "tap 70 290\nwait 0.5\nshot SHOTS/rating.png\ntap 524 424\nwait 0.5\n"
        "key back\nwait 0.5\nshot SHOTS/exit.png\n", *on)
    # Into the play area: the banner during the loading; a locked item's reward video; home and
    # its full-screen advertisement.
    head = "wait 1\ntap 384 300\nwait 2.5\nshot SHOTS/banner.png\nwait 5.5\ntest task 16\nwait 1.2\n" \
           "drag 684 225 84 225 12\nwait 0.5\n"
    ev = run(args.binary, tmp, head + "dump\n")
    locked = next(n for n in (7, 8, 9, 10)
                  if 0 <= node(ev, "Item_Button[%d]" % n)["world"][0]
                  and node(ev, "Item_Button[%d]" % n)["world"][2] <= 768)
    middle = head + "tap %s\nwait 2\nshot SHOTS/video.png\nkey back\nwait 1\ntap 90 960\nwait 1.5\n" % \
        centre(node(ev, "Item_Button[%d]" % locked))
    ev = run(args.binary, tmp, middle + "dump Home_Item\n")
    home = "echo home\ntap %s\n" % centre(node(ev, "Home_Item"))
    events = run(args.binary, tmp, middle + home + "wait 30\n", *on)
    tapped = [e["t"] for e in events if e["ev"] == "echo" and e["text"] == "home"][0]
    shown = [e["t"] for e in events if e["ev"] == "standin" and e["name"] == "full_ad"
             and e["state"] == "shown"]
    if not shown:
        sys.exit("the full-screen advertisement never showed")
    # Again, up to two seconds into the advertisement.
    run(args.binary, tmp, middle + home + "wait %.3f\nshot SHOTS/ad.png\n" % (shown[0] - tapped + 2.0), *on)
    names = ["banner", "ad", "video", "rating", "gate", "share", "exit"]
    captions = ["Banner (loading)", "Full-screen advertisement", "Reward video", "Rating dialog",
                "Grown-up check (held)", "Share: clipboard notice", "Exit dialog (back key)"]
    sheet([os.path.join(tmp, n + ".png") for n in names], captions, 4, 0.5,
          os.path.join(args.out, "stand_ins.png"))

    # How to play: from an autoplay.
    shots = os.path.join(tmp, "autoplay")
    p = subprocess.run([args.binary, "--autoplay", shots], capture_output=True, text=True, timeout=600)
    if p.returncode != 0:
        sys.exit("the autoplay failed: " + p.stderr[-2000:])
    sheet([os.path.join(shots, f) for f in ("01_main_screen.png", "task_03.png", "99_completion.png")],
          ["Tap Play", "Rub each tool over the face", "Dress up, then celebrate"], 3, 0.4,
          os.path.join(args.out, "how_to_play.png"))


if __name__ == "__main__":
    main()
