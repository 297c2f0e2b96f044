"""Reads manifest.txt: one asset (or one numbered family of assets) per line.

Shared by the generator and the asset tests, so both agree on what the pack holds.
"""
import itertools
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
MANIFEST = os.path.join(HERE, "manifest.txt")

_RANGE = re.compile(r"\{(\d+)\.\.(\d+)\}")


class Entry:
    """One file of the pack."""

    def __init__(self, name, size, drawer, note, numbers, pattern, line):
        self.name = name          # exact file name
        self.size = size          # (w, h) for images, seconds for sounds, None otherwise
        self.drawer = drawer      # generator routine
        self.note = note
        self.numbers = numbers    # the family numbers, in brace order (empty for a single file)
        self.pattern = pattern    # the manifest name with its braces
        self.line = line

    @property
    def kind(self):
        return os.path.splitext(self.name)[1].lower().lstrip(".")

    def __repr__(self):
        return "Entry(%r)" % self.name


def _parse_size(text, line):
    text = text.strip()
    if text == "-":
        return None
    m = re.fullmatch(r"(\d+)x(\d+)", text)
    if m:
        return (int(m.group(1)), int(m.group(2)))
    m = re.fullmatch(r"(\d+(?:\.\d+)?)s", text)
    if m:
        return float(m.group(1))
    raise ValueError("manifest line %d: bad size %r" % (line, text))


def expand(pattern):
    """All (name, numbers) of a name with "{a..b}" ranges, first brace outermost."""
    ranges = [(int(a), int(b)) for a, b in _RANGE.findall(pattern)]
    if not ranges:
        return [(pattern, ())]
    for a, b in ranges:
        if a > b:
            raise ValueError("empty range in %r" % pattern)
    parts = _RANGE.split(pattern)  # text, a, b, text, a, b, ..., text
    texts = parts[0::3]
    out = []
    for numbers in itertools.product(*[range(a, b + 1) for a, b in ranges]):
        name = texts[0]
        for k, n in enumerate(numbers):
            name += str(n) + texts[k + 1]
        out.append((name, numbers))
    return out


def load(path=MANIFEST):
    """Every entry of the manifest, expanded; raises ValueError on a malformed or repeated name."""
    entries = []
    seen = {}
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            text = raw.rstrip("\n")
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            cols = [c.strip() for c in text.split("|")]
            if len(cols) != 4 or not cols[0] or not cols[2]:
                raise ValueError("manifest line %d: want 'name | size | drawer | note'" % lineno)
            pattern, size_text, drawer, note = cols
            size = _parse_size(size_text, lineno)
            for name, numbers in expand(pattern):
                if name in seen:
                    raise ValueError("manifest line %d: %r already on line %d" % (lineno, name, seen[name]))
                seen[name] = lineno
                entries.append(Entry(name, size, drawer, note, numbers, pattern, lineno))
    return entries
