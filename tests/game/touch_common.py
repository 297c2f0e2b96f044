"""Shared helpers of the touch-tool tests: a play-area session driven through the pipe, with the
geometry the tools use (finger point in Char_Layer space, probe boxes) worked out from node dumps,
so the tests follow whatever sizes the asset pack gives its images."""
import harness

W, H = 768, 1024
FRAME = 1.0 / 60.0


def box_of(pos, size, scale, anchor=(0.5, 0.5)):
    """The box [x0, y0, x1, y1] of an unrotated node in its parent's space."""
    x0 = pos[0] - anchor[0] * size[0] * scale[0]
    y0 = pos[1] - anchor[1] * size[1] * scale[1]
    x1 = x0 + size[0] * scale[0]
    y1 = y0 + size[1] * scale[1]
    return [min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1)]


def meets(a, b):
    """Box intersection with touching edges counting, as the tools' hit tests."""
    return not (a[2] < b[0] or b[2] < a[0] or a[3] < b[1] or b[3] < a[1])


def mid(box):
    return ((box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0)


class Play:
    """A play area in a piped session. `nodes()` dumps the running scene by node name;
    `sounds(events)` lists the effect files started."""

    def __init__(self, test, assets=None):
        self.test = test
        saved = harness.ASSETS
        if assets:
            harness.ASSETS = assets
        try:
            self.s = test.session()
        finally:
            harness.ASSETS = saved

    # ---- driving -----------------------------------------------------------------------------
    def enter(self):
        """From the main screen through the loading into the play area, past its opening."""
        self.s.send('wait 0.5')
        play = self.s.node('Play_Item')
        self.s.tap(play)
        for _ in range(80):
            self.s.send('wait 0.25')
            if any(e.get('ev') == 'scene' and e.get('scene') == 'RodiRir' for e in self.s.sync()):
                break
        else:
            raise AssertionError('the play area never became the running scene')
        # The opening ends 2.5 s after creation; the remover's entry takes 0.5 s more.
        self.s.send('wait 3.2')
        self.s.sync()
        return self

    def hook(self, *args):
        """`test ARGS`: a play-area test hook (for instance `task N`), then one frame."""
        self.s.send('test ' + ' '.join(str(a) for a in args), 'frames 1')
        return self.s.sync()

    def task(self, n):
        """Arms task n as the progression would leave it (`test task N`)."""
        return self.hook('task', n)

    def expect_step(self, step):
        """The current step is `step` (the hook ends the run with an error line otherwise)."""
        self.s.send('test expect step %d' % step)
        return self.s.sync()

    def send(self, *lines):
        self.s.send(*lines)
        return self.s.sync()

    def down(self, x, y):
        return self.send('down %s %s' % (harness.fmt(x), harness.fmt(y)), 'frames 1')

    def move(self, x, y):
        """One move event of the held touch, dispatched in the next frame."""
        return self.send('move %s %s' % (harness.fmt(x), harness.fmt(y)), 'frames 1')

    def up(self, x, y):
        return self.send('up %s %s' % (harness.fmt(x), harness.fmt(y)), 'frames 1')

    def wait(self, seconds):
        return self.send('wait %s' % harness.fmt(seconds))

    # ---- looking -----------------------------------------------------------------------------
    def nodes(self):
        out = {}
        for n in self.s.dump():
            out.setdefault(n['name'], n)
        return out

    def node(self, name):
        return self.s.node(name)

    @staticmethod
    def sounds(events):
        return [e['file'] for e in events if e.get('ev') == 'sound']

    # ---- geometry ----------------------------------------------------------------------------
    @staticmethod
    def window_of(char_layer, p):
        """The window point whose finger point in Char_Layer space is p (Char_Layer ignores its
        anchor for its position and scales about its centre)."""
        s = char_layer['scale']
        ax = char_layer['anchor'][0] * char_layer['size'][0]
        ay = char_layer['anchor'][1] * char_layer['size'][1]
        px, py = char_layer['pos']
        return ((p[0] - ax) * s[0] + ax + px, (p[1] - ay) * s[1] + ay + py)

    @staticmethod
    def finger_of(char_layer, w):
        s = char_layer['scale']
        ax = char_layer['anchor'][0] * char_layer['size'][0]
        ay = char_layer['anchor'][1] * char_layer['size'][1]
        px, py = char_layer['pos']
        return ((w[0] - px - ax) / s[0] + ax, (w[1] - py - ay) / s[1] + ay)

    @staticmethod
    def probe_box(probe, centre, scale):
        """The probe's box with its centre at `centre` and the given scale."""
        return box_of(centre, probe['size'], (scale, scale))


def read_png(path):
    """(width, height, rows) of an 8-bit RGBA or RGB PNG as the game's `shot` writes it; rows
    are lists of (r, g, b, a) from the top."""
    import struct
    import zlib
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise AssertionError('%s is not a PNG' % path)
    pos, idat, width, height, channels = 8, b'', 0, 0, 4
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            if depth != 8 or colour not in (2, 6) or body[12] != 0:
                raise AssertionError('unsupported PNG layout in %s' % path)
            channels = 4 if colour == 6 else 3
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[x * channels:(x + 1) * channels]) + ((255,) if channels == 3 else ())
                     for x in range(width)])
        prev = line
    return width, height, rows


def write_png(path, width, height, rgba=(255, 255, 255, 255)):
    """A PNG of one colour."""
    import struct
    import zlib

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)

    raw = b''.join(b'\x00' + bytes(rgba) * width for _ in range(height))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw)))
        f.write(chunk(b'IEND', b''))


def assets_with(folder, replaced):
    """An asset folder in `folder` that links every file of the built pack except those in
    `replaced` ({name: (width, height)}), which become plain images of that size."""
    import os
    if not harness.ASSETS:
        raise AssertionError('the tests need --assets')
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(harness.ASSETS):
        if name not in replaced:
            os.symlink(os.path.join(harness.ASSETS, name), os.path.join(folder, name))
    for name, (w, h) in replaced.items():
        write_png(os.path.join(folder, name), w, h)
    return folder


def play_step_1(g):
    """Plays step 1 from its start with real moves (both passes) and waits for the Next button."""
    n = g.nodes()
    g.down(700, 80)
    for i in (1, 2, 3):  # first pass: the probe (finger + (-7, 190)) on each rash point
        x, y = n['Pimple_Rash[%d]' % i]['pos']
        g.move(*Play.window_of(n['Char_Layer'], (x + 7, y - 190)))
    g.wait(1.1)
    n = g.nodes()
    for i in (1, 2, 3):  # second pass: the probe (finger + (-15, 160)) on each grown rash
        cx, cy = mid(n['Pimple_Rash[%d]' % i]['box'])
        g.move(*Play.window_of(n['Char_Layer'], (cx + 15, cy - 160)))
    g.up(700, 80)
    g.wait(1.7)  # the finish after 1.0 s, then the Next button's 0.5 s slide
