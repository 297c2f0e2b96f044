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

    def __init__(self, test):
        self.test = test
        self.s = test.session()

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
