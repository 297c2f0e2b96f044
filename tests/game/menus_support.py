"""Helpers shared by the menu tests (tests/game/test_menus_*.py): names, sounds and taps on the
screens of the main-screen side of the game."""
import harness

TAP = 'Glimmora_TapSound.mp3'
CLICK = 'Glimmora_Click.mp3'
# The main screen's panel has fanned out (its slowest move takes 1.3 s) and unlocked (1.0 s).
SETTLED = 'wait 1.5\n'


def sounds(events, file=TAP):
    return [e for e in events if e['ev'] == 'sound' and e['file'] == file]


def bridge_methods(events):
    return [e['method'] for e in events if e['ev'] == 'bridge']


def title_file(n):
    return 'Glimmora_Language_title_%d.png' % n


def tap(nodes, name):
    """A tap line on the one shown node called NAME in a list of node records."""
    found = harness.find_nodes(nodes, name=name)
    if len(found) != 1:
        raise AssertionError('want one node %r, found %d' % (name, len(found)))
    return harness.tap_node(found[0])


def main_screen_nodes(test, args=()):
    """The node records of a settled main screen (a throwaway run: positions do not depend on
    the store)."""
    return test.run_script(SETTLED + 'dump\n', store=test.store + '.layout', args=args).last_dump()


def between(run, start, end):
    """The events after `echo START` up to `echo END`."""
    out, inside = [], False
    for e in run.events:
        if e['ev'] == 'echo':
            if e['text'] == start:
                inside = True
                continue
            if e['text'] == end and inside:
                return out
        if inside:
            out.append(e)
    raise AssertionError('no echo %r followed by echo %r' % (start, end))


def after_echo(run, text):
    """The events after the last `echo TEXT`."""
    marker = run.last('echo', text=text)
    return run.events[run.events.index(marker) + 1:]


def read_png(path):
    """(width, height, rows of (r, g, b, a) tuples) of an 8-bit RGBA or RGB PNG, as shots are."""
    import struct
    import zlib
    with open(path, 'rb') as f:
        data = f.read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    pos, idat, w = 8, b'', None
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            bpp = 4 if colour == 6 else 3
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 255
            elif kind == 2:
                cur[i] = (cur[i] + b) & 255
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(cur[x * bpp:x * bpp + bpp]) + ((255,) if bpp == 3 else ())
                     for x in range(w)])
        prev = cur
    return w, h, rows
