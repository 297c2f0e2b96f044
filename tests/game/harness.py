"""Shared helper for the game's end-to-end tests: runs scripts through the headless binary and
reads the JSON Lines trace it writes.

Every tests/game/test_*.py is run as
    python3 test_x.py --binary PATH/glimmora --assets BUILD/assets
and looks like this:

    import harness

    class Greeting(harness.GameTest):
        def test_play_starts_the_loading(self):
            run = self.run_script('wait 1\\ndump\\n')
            self.assertEqual(run.last('scene')['scene'], 'Mainscreen')
            play = run.node('Play_Item')           # from the last dump
            again = self.run_script('wait 1\\n' + harness.tap_node(play) + 'wait 1\\n')
            again.last('sound', file='Glimmora_TapSound.mp3')

    if __name__ == '__main__':
        harness.main()

Through the pipe, step by step: s = self.session(); s.send('wait 1'); s.tap(s.node(NAME));
events = s.sync() (everything traced since the previous sync).

GLIMMORA_GAME_BINARY, when set, names the binary in place of --binary: `build/web/glimmora-web`
plays every script inside headless Chromium (see docs/web.md). A test of something the browser
harness cannot do (a desktop window, limits set on the game's own process) is marked
@harness.native_only(reason) and skipped there.

GameTest gives each test a fresh temporary folder (self.tmp) and store file (self.store), so a
test never sees another test's saved progress unless it passes the same store on purpose.
"""
import argparse
import functools
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

BINARY = None
ASSETS = None

# The fields every node record carries, whatever its type.
NODE_FIELDS = ('path', 'name', 'type', 'tag', 'z', 'pos', 'anchor', 'size', 'scale', 'rot',
               'opacity', 'color', 'visible', 'shown', 'box', 'world', 'actions')


def configure(binary, assets=None):
    """Sets the binary and asset folder the helpers use (main() does it from the command line)."""
    global BINARY, ASSETS
    BINARY = os.path.abspath(binary)
    ASSETS = os.path.abspath(assets) if assets else None


def in_browser():
    """True when the binary is the browser harness (glimmora-web) rather than the native one."""
    return BINARY is not None and os.path.basename(BINARY) == 'glimmora-web'


def native_only(reason):
    """Marks a test that only the native binary can pass: it is skipped under glimmora-web."""
    def wrap(fn):
        @functools.wraps(fn)
        def run(self, *args, **kwargs):
            if in_browser():
                self.skipTest('native binary only: ' + reason)
            return fn(self, *args, **kwargs)
        return run
    return wrap


def build_folder():
    """The build folder of the binary (where its CMakeCache.txt is): beside a native binary; for
    glimmora-web, the wasm build it was made in (its glimmora-web.json says where)."""
    here = os.path.dirname(BINARY)
    if in_browser():
        with open(os.path.join(here, 'glimmora-web.json')) as f:
            return os.path.normpath(os.path.join(here, json.load(f)['build']))
    return here


def parse_trace(text):
    """The events of a trace, one dict a line. A line that is not JSON is a test failure."""
    events = []
    for n, line in enumerate(text.splitlines(), 1):
        if not line.strip():
            continue
        try:
            events.append(json.loads(line))
        except ValueError as e:
            raise AssertionError('trace line %d is not JSON (%s): %r' % (n, e, line[:200]))
    return events


def select(events, ev=None, **fields):
    """The events of kind `ev` (any kind when None) whose fields equal the keyword arguments."""
    return [e for e in events
            if (ev is None or e.get('ev') == ev)
            and all(e.get(k) == v for k, v in fields.items())]


def dumps(events):
    """The node events split into one list per dump: a new dump starts after any event that is
    not a node (dump commands separated by nothing still merge; put an echo between them)."""
    groups, current = [], None
    for e in events:
        if e.get('ev') == 'node':
            if current is None:
                current = []
                groups.append(current)
            current.append(e)
        else:
            current = None
    return groups


def find_nodes(nodes, name=None, path=None, type=None, shown=None):
    """Node records matching every given criterion. `path` may end a path ('A/B' matches
    'Scene/Layer/A/B')."""
    out = []
    for n in nodes:
        if name is not None and n.get('name') != name:
            continue
        full = n.get('path', '')
        if path is not None and not (full == path or full.endswith('/' + path)):
            continue
        if type is not None and n.get('type') != type:
            continue
        if shown is not None and n.get('shown') != shown:
            continue
        out.append(n)
    return out


def centre(node):
    """The centre of a node's box in window points."""
    x0, y0, x1, y1 = node['world']
    return ((x0 + x1) / 2.0, (y0 + y1) / 2.0)


def fmt(v):
    """A coordinate as a script number (no exponent, no trailing zeros)."""
    s = ('%.4f' % v).rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


def tap_node(node):
    """A `tap` line at the centre of the node's world box."""
    x, y = centre(node)
    return 'tap %s %s\n' % (fmt(x), fmt(y))


def drag_line(x1, y1, x2, y2, steps=10):
    return 'drag %s %s %s %s %d\n' % (fmt(x1), fmt(y1), fmt(x2), fmt(y2), steps)


def drag_node_to(node, x2, y2, steps=10):
    """A `drag` line from the centre of the node's world box to (x2, y2)."""
    x, y = centre(node)
    return drag_line(x, y, x2, y2, steps)


class Run:
    """The outcome of one run of the binary."""

    def __init__(self, proc, args):
        self.args = args
        self.returncode = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr
        self._events = None

    @property
    def events(self):
        if self._events is None:
            self._events = parse_trace(self.stdout)
        return self._events

    def select(self, ev=None, **fields):
        return select(self.events, ev, **fields)

    def last(self, ev, **fields):
        """The last event of kind `ev` matching the fields; AssertionError when there is none."""
        found = self.select(ev, **fields)
        if not found:
            raise AssertionError('no %r event with %r in the trace' % (ev, fields))
        return found[-1]

    def dumps(self):
        return dumps(self.events)

    def last_dump(self):
        groups = self.dumps()
        if not groups:
            raise AssertionError('the trace holds no dump')
        return groups[-1]

    def nodes(self, name=None, **criteria):
        """Nodes of the last dump matching the criteria (see find_nodes)."""
        return find_nodes(self.last_dump(), name=name, **criteria)

    def node(self, name=None, **criteria):
        """The single node of the last dump matching the criteria; AssertionError otherwise."""
        found = self.nodes(name, **criteria)
        if len(found) != 1:
            raise AssertionError('want one node %r %r in the last dump, found %d'
                                 % (name, criteria, len(found)))
        return found[0]

    def echo_events(self, text):
        """The events between `echo text` and the previous echo (or the start)."""
        out = []
        for e in self.events:
            if e.get('ev') == 'echo':
                if e.get('text') == text:
                    return out
                out = []
            else:
                out.append(e)
        raise AssertionError('no echo %r in the trace' % text)

    def echo_nodes(self, text):
        """The node events between `echo text` and the previous echo: 'dump\necho x\n' gives
        that dump's records, whatever else was traced."""
        return [e for e in self.echo_events(text) if e.get('ev') == 'node']


def command(script_path, trace='-', store=None, args=(), assets=True):
    """The command line for a headless run."""
    if BINARY is None:
        raise RuntimeError('harness.configure() or harness.main() was not called')
    cmd = [BINARY, '--headless', '--script', script_path, '--trace', trace]
    if store:
        cmd += ['--store', store]
    if assets and ASSETS:
        cmd += ['--assets', ASSETS]
    return cmd + list(args)


def run_script(text, folder, store=None, args=(), name='script.txt', timeout=600,
               expect_status=0):
    """Writes `text` to FOLDER/NAME and runs it with the trace on standard output. With
    `expect_status` set (the default 0), a different exit status is an AssertionError that shows
    standard error; None accepts any status."""
    path = os.path.join(folder, name)
    with open(path, 'w') as f:
        f.write(text)
    argv = command(path, store=store, args=args)
    proc = subprocess.run(argv, capture_output=True, text=True, timeout=timeout)
    run = Run(proc, argv)
    if expect_status is not None and run.returncode != expect_status:
        raise AssertionError('exit status %r (want %r); stderr:\n%s'
                             % (run.returncode, expect_status, run.stderr[-3000:]))
    return run


class Session:
    """The game driven through a pipe, one batch of commands at a time:

        with harness.Session(store=...) as s:
            s.send('wait 1')
            nodes = s.dump()                  # the node records of the running scene
            s.tap(find_nodes(nodes, 'Next_Menu')[0])
            events = s.sync()                 # everything traced since the last sync
    """

    def __init__(self, store=None, args=(), timeout=120):
        self.timeout = timeout
        self._mark = 0
        argv = command('-', store=store, args=args)
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        self._lines = queue.Queue()
        self._stderr = []
        self.events = []
        self._readers = [threading.Thread(target=self._read, daemon=True),
                         threading.Thread(target=lambda: self._stderr.extend(self.proc.stderr),
                                          daemon=True)]
        for t in self._readers:
            t.start()

    def _read(self):
        for line in self.proc.stdout:
            self._lines.put(line)
        self._lines.put(None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, *lines):
        for text in lines:
            self.proc.stdin.write(text if text.endswith('\n') else text + '\n')
        self.proc.stdin.flush()

    def stderr(self):
        return ''.join(self._stderr)

    def sync(self):
        """Sends an echo marker and returns every event traced since the previous sync, up to
        (not including) the marker."""
        self._mark += 1
        tag = 'sync-%d' % self._mark
        self.send('echo ' + tag)
        got = []
        while True:
            try:
                line = self._lines.get(timeout=self.timeout)
            except queue.Empty:
                raise AssertionError('no answer to echo %r within %d s' % (tag, self.timeout))
            if line is None:
                raise AssertionError('the game ended (status %r) before echo %r; stderr: %s'
                                     % (self.proc.wait(), tag, self.stderr()[-2000:]))
            e = json.loads(line)
            self.events.append(e)
            if e.get('ev') == 'echo' and e.get('text') == tag:
                return got
            got.append(e)

    def dump(self, name=None):
        self.sync()
        self.send('dump' + (' ' + name if name else ''))
        return [e for e in self.sync() if e.get('ev') == 'node']

    def node(self, name):
        found = self.dump(name)
        if len(found) != 1:
            raise AssertionError('want one node %r, found %d' % (name, len(found)))
        return found[0]

    def tap(self, node):
        self.send(tap_node(node))

    def close(self):
        """Ends the game (quit) and returns its exit status."""
        if self.proc.poll() is None:
            try:
                self.send('quit')
                self.proc.stdin.close()
            except (BrokenPipeError, ValueError):
                pass
            try:
                self.proc.wait(timeout=self.timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for t in self._readers:
            t.join(timeout=self.timeout)
        for f in (self.proc.stdout, self.proc.stderr):
            f.close()
        return self.proc.returncode


class GameTest(unittest.TestCase):
    """A test case with its own temporary folder and store file."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='glimmora-test-')
        self.store = os.path.join(self.tmp, 'store.txt')
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def run_script(self, text, store=None, args=(), expect_status=0, name='script.txt'):
        return run_script(text, self.tmp, store=store or self.store, args=args, name=name,
                          expect_status=expect_status)

    def session(self, store=None, args=()):
        s = Session(store=store or self.store, args=args)
        self.addCleanup(s.close)
        return s


def main():
    """Reads --binary and --assets, then runs the unittest cases of the calling module (other
    arguments go to unittest, e.g. -k NAME or -v)."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument('--binary')
    parser.add_argument('--assets')
    known, rest = parser.parse_known_args()
    binary = os.environ.get('GLIMMORA_GAME_BINARY') or known.binary
    if not binary:
        parser.error('--binary is required (or GLIMMORA_GAME_BINARY)')
    configure(binary, known.assets)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
