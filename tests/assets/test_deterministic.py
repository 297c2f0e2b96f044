#!/usr/bin/python3
"""Regenerates the asset pack into a scratch folder and checks it is byte-identical to the
built one: the pack must not change between builds of the same sources.

    test_deterministic.py --assets DIR --source REPO --scratch DIR
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--assets", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--scratch", required=True)
    args = ap.parse_args()
    shutil.rmtree(args.scratch, ignore_errors=True)
    gen = os.path.join(args.source, "tools", "assetgen", "assetgen.py")
    # One worker: a different split of the work must not change a byte either.
    subprocess.run(["/usr/bin/python3", gen, "--out", args.scratch, "--jobs", "1"], check=True)
    built = sorted(os.listdir(args.assets))
    again = sorted(os.listdir(args.scratch))
    problems = []
    if built != again:
        problems.append("file lists differ: only built %s, only regenerated %s"
                        % (sorted(set(built) - set(again))[:5], sorted(set(again) - set(built))[:5]))
    for name in sorted(set(built) & set(again)):
        if not filecmp.cmp(os.path.join(args.assets, name), os.path.join(args.scratch, name), shallow=False):
            problems.append("differs: " + name)
    shutil.rmtree(args.scratch, ignore_errors=True)
    for p in problems[:20]:
        print(p)
    print("%d files compared, %d differ" % (len(set(built) | set(again)), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
