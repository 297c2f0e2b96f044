"""Compares two autoplay outputs byte for byte: the same screenshots in every run folder, and the
same trace. Exits 1 naming what differs, 0 with a one-line summary.

compare_runs.py REFERENCE_DIR OTHER_DIR [--trace REFERENCE.jsonl OTHER.jsonl] [--runs N]
"""
import argparse
import os
import sys


def files_under(root):
    out = []
    for dirpath, _, names in os.walk(root):
        for name in names:
            out.append(os.path.relpath(os.path.join(dirpath, name), root))
    return sorted(out)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('reference')
    ap.add_argument('other')
    ap.add_argument('--trace', nargs=2, metavar=('REFERENCE', 'OTHER'))
    ap.add_argument('--runs', type=int, default=1, help='play-throughs each folder must hold')
    args = ap.parse_args()

    problems = []
    ref, other = files_under(args.reference), files_under(args.other)
    if ref != other:
        problems.append('file lists differ: only in %s: %s; only in %s: %s' % (
            args.reference, sorted(set(ref) - set(other)), args.other, sorted(set(other) - set(ref))))
    shots = [f for f in ref if f.endswith('.png')]
    for run in range(2, args.runs + 1):
        if not any(f.startswith('run_%d/' % run) for f in shots):
            problems.append('no screenshots of run %d in %s' % (run, args.reference))
    if not shots:
        problems.append('no screenshots in %s' % args.reference)
    same = 0
    for name in sorted(set(shots) & set(other)):
        a, b = read(os.path.join(args.reference, name)), read(os.path.join(args.other, name))
        if a == b:
            same += 1
        else:
            problems.append('%s differs (sizes %d and %d, first different byte %d)' % (
                name, len(a), len(b), first_difference(a, b)))
    trace_note = ''
    if args.trace:
        a, b = read(args.trace[0]), read(args.trace[1])
        if not a:
            problems.append('empty trace %s' % args.trace[0])
        elif a != b:
            line = a[:first_difference(a, b)].count(b'\n') + 1
            problems.append('traces differ from line %d' % line)
        else:
            trace_note = ' and the trace (%d lines)' % a.count(b'\n')
    for p in problems:
        print('compare: ' + p, file=sys.stderr)
    if problems:
        return 1
    print('compare: %d of %d screenshots identical%s' % (same, len(shots), trace_note))
    return 0


if __name__ == '__main__':
    sys.exit(main())
