#!/usr/bin/env python3
"""Assembles the web site's downloads beside the page: the game (glimmora.js, glimmora.wasm) as
built and gzipped, the asset pack in two parts (the first part's names from a list, the rest
after), the index of each part's files and the byte sizes the page's loading bar counts.

    pack_site.py --assets DIR --first LIST --site DIR --js FILE --wasm FILE

The gzipped copies are for plain static servers, which send files as they are: the page
unpacks them itself (DecompressionStream), or fetches the plain ones where it cannot."""
import argparse
import fnmatch
import gzip
import json
import os
import shutil
import sys


def fail(text):
    sys.exit('pack_site.py: ' + text)


def asset_names(root):
    names = []
    for folder, _, files in os.walk(root):
        for f in files:
            names.append(os.path.relpath(os.path.join(folder, f), root).replace(os.sep, '/'))
    return sorted(names)


def first_part(list_file, names):
    chosen = set()
    with open(list_file, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            pattern = line.strip()
            if not pattern or pattern.startswith('#'):
                continue
            hits = [n for n in names if fnmatch.fnmatchcase(n, pattern)]
            if not hits:
                fail('%s:%d: "%s" matches no file of the asset pack' % (list_file, number, pattern))
            chosen.update(hits)
    return [n for n in names if n in chosen]


def write_pack(root, names, out):
    """The files one after the other; returns [[name, offset, size], ...]."""
    index, offset = [], 0
    with open(out, 'wb') as pack:
        for n in names:
            with open(os.path.join(root, n), 'rb') as f:
                data = f.read()
            pack.write(data)
            index.append([n, offset, len(data)])
            offset += len(data)
    return index


def gzip_copy(src, dst):
    with open(src, 'rb') as f:
        data = f.read()
    # No name and no time in the header: the same input gives the same bytes.
    with open(dst, 'wb') as out:
        with gzip.GzipFile(filename='', mode='wb', fileobj=out, compresslevel=9, mtime=0) as z:
            z.write(data)


def main():
    p = argparse.ArgumentParser()
    for a in ('--assets', '--first', '--site', '--js', '--wasm'):
        p.add_argument(a, required=True)
    args = p.parse_args()
    names = asset_names(args.assets)
    if not names:
        fail('no asset files in ' + args.assets)
    first = first_part(args.first, names)
    rest = [n for n in names if n not in set(first)]
    os.makedirs(args.site, exist_ok=True)
    index = {
        'assets-main.pack': write_pack(args.assets, first, os.path.join(args.site, 'assets-main.pack')),
        'assets-rest.pack': write_pack(args.assets, rest, os.path.join(args.site, 'assets-rest.pack')),
    }
    with open(os.path.join(args.site, 'assets.json'), 'w', encoding='utf-8') as f:
        json.dump(index, f, separators=(',', ':'))
    for src in (args.js, args.wasm):
        name = os.path.basename(src)
        shutil.copyfile(src, os.path.join(args.site, name))
        gzip_copy(src, os.path.join(args.site, name + '.gz'))
    sizes = {}
    for name in ('glimmora.js', 'glimmora.js.gz', 'glimmora.wasm', 'glimmora.wasm.gz',
                 'assets-main.pack', 'assets-rest.pack', 'assets.json'):
        sizes[name] = os.path.getsize(os.path.join(args.site, name))
    with open(os.path.join(args.site, 'files.json'), 'w', encoding='utf-8') as f:
        json.dump(sizes, f, indent=1)
        f.write('\n')


if __name__ == '__main__':
    main()
