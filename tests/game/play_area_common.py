"""Helpers shared by the play-area and progression tests: getting into the play area at a known
frame, the window metrics, and reading the PNG shots the harness writes."""
import math
import os
import struct
import zlib

import harness

# Where the main screen's Play button sits, found once per screen size.
_PREFIX = {}


def window(screen='768x1024'):
    """(W, H) of the window for a physical screen 'wxh' under the fixed-width rule."""
    w, h = (int(v) for v in screen.split('x'))
    return 768.0, float(math.ceil(768.0 * h / w))


def enter_prefix(test, screen='768x1024'):
    """Script lines that start the game, press Play and run exactly up to the frame in which the
    play area is created; `wait S` after them is S seconds into the play area's life."""
    if screen in _PREFIX:
        return _PREFIX[screen]
    args = ('--screen', screen)
    probe = test.run_script('wait 1\ndump Play_Item\necho probe\n', args=args)
    button = probe.echo_nodes('probe')[0]
    start = 'wait 1\n' + harness.tap_node(button)
    run = test.run_script(start + 'echo tapped\nwait 15\n', args=args)
    tapped = run.last('echo', text='tapped')['t']
    created = run.last('replace', scene='RodiRir')['t']
    frames = int(round((created - tapped) * 60))
    prefix = start + 'frames %d\n' % frames
    check = test.run_script(prefix + 'echo created\n', args=args)
    test.assertAlmostEqual(check.last('echo', text='created')['t'], created, places=3)
    _PREFIX[screen] = prefix
    return prefix


def in_play_area(test, lines, screen='768x1024', store=None, expect_status=0):
    """Runs the prefix, then `lines`; returns the Run. The trace time of creation is run.t0."""
    args = ('--screen', screen)
    run = test.run_script(enter_prefix(test, screen) + 'echo t0\n' + lines, args=args, store=store,
                          expect_status=expect_status)
    run.t0 = run.last('echo', text='t0')['t']
    return run


def by_name(nodes):
    return {n['name']: n for n in nodes}


def read_png(path):
    """(width, height, rows) of an 8-bit RGB or RGBA PNG; rows are lists of (r, g, b, a)."""
    with open(path, 'rb') as f:
        data = f.read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG: %s' % path
    pos, idat, width, height, ctype = 8, b'', 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and ctype in (2, 6) and interlace == 0, 'unsupported PNG layout'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        ftype, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if ftype == 1:
                line[x] = (line[x] + a) & 255
            elif ftype == 2:
                line[x] = (line[x] + b) & 255
            elif ftype == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        prev = line
        px = [tuple(line[k:k + bpp]) + ((255,) if bpp == 3 else ()) for k in range(0, stride, bpp)]
        rows.append(px)
    return width, height, rows


def region(rows, x0, y0, x1, y1, height):
    """Pixels of the window rectangle [x0, x1) x [y0, y1) (window y up) in row-major order."""
    out = []
    for y in range(int(y0), int(y1)):
        row = rows[height - 1 - y]
        out.extend(row[int(x0):int(x1)])
    return out


def shot_path(test, name):
    return os.path.join(test.tmp, name)
