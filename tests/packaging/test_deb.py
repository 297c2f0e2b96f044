"""Checks the game's Debian packages as a maintainer would before uploading them (the game for
one processor and the data it shares with every other): control fields, that Depends names the
package of every library the binary links and can be met here, the file lists, lintian and the
desktop entry; then installs both into a scratch root, starts the installed binary headless from
another folder (under an emulator for a foreign processor) and plays the autoplay with a
temporary store, whose screenshots must equal a reference binary's.

test_deb.py --deb GAME.deb --data-deb DATA.deb --arch ARCH [--emulator PROGRAM]
            [--reference-binary BINARY]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None
TRIPLETS = {'amd64': 'x86_64-linux-gnu', 'arm64': 'aarch64-linux-gnu'}
MACHINES = {'amd64': 'Advanced Micro Devices X86-64', 'arm64': 'AArch64'}
# Where a Linux program keeps each kind of file (the binary in /usr/games, as Debian does games),
# and which package brings it.
GAME_FILES = [
    'usr/games/glimmora',
    'usr/share/doc/glimmora/copyright',
    'usr/share/doc/glimmora/changelog.gz',
    'usr/share/man/man6/glimmora.6.gz',
    'usr/share/applications/glimmora.desktop',
]
DATA_FILES = [
    'usr/share/glimmora/assets/Marker Felt.ttf',
    'usr/share/glimmora/assets/Glimmora_MainScreen_Bg.jpg',
    'usr/share/glimmora/java/org/glimmora/app/AppActivity.class',
    'usr/share/doc/glimmora-data/copyright',
    'usr/share/doc/glimmora-data/changelog.gz',
    'usr/share/icons/hicolor/48x48/apps/glimmora.png',
    'usr/share/icons/hicolor/256x256/apps/glimmora.png',
    'usr/share/lintian/overrides/glimmora-data',
]


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, **kw)


def field(name, deb=None):
    return run(['dpkg-deb', '-f', deb or ARGS.deb, name]).stdout.strip()


def depends_clauses():
    """[[(name, op, version), ...alternatives], ...] of the Depends field."""
    out = []
    for clause in field('Depends').split(','):
        alts = []
        for alt in clause.split('|'):
            m = re.match(r'\s*([a-z0-9][a-z0-9+.-]*)(?::\S+)?\s*(?:\((<<|<=|=|>=|>>)\s*([^)\s]+)\))?\s*$', alt)
            if not m:
                raise AssertionError('cannot read the dependency %r' % alt)
            alts.append(m.groups())
        out.append(alts)
    return out


def installed_version(name, arch):
    for spec in ('%s:%s' % (name, arch), name):
        p = run(['dpkg-query', '-W', '-f', '${Status} ${Version}', spec])
        if p.returncode == 0 and p.stdout.startswith('install ok installed'):
            return p.stdout.split()[-1]
    return None


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='glimmora-deb-')
        cls.root = os.path.join(cls.tmp, 'root')
        for deb in (ARGS.deb, ARGS.data_deb):
            p = run(['dpkg-deb', '-x', deb, cls.root])
            if p.returncode != 0:
                raise AssertionError('dpkg-deb -x %s failed: %s' % (deb, p.stderr))
        cls.binary = os.path.join(cls.root, 'usr/games/glimmora')

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_control_fields(self):
        version = field('Version')
        self.assertRegex(version, r'^\d+\.\d+\.\d+$')
        for deb, package, arch in ((ARGS.deb, 'glimmora', ARGS.arch),
                                   (ARGS.data_deb, 'glimmora-data', 'all')):
            with self.subTest(package=package):
                self.assertEqual(field('Package', deb), package)
                self.assertEqual(field('Architecture', deb), arch)
                self.assertEqual(field('Section', deb), 'games')
                self.assertEqual(field('Version', deb), version)
                self.assertRegex(field('Maintainer', deb), r'^[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[a-z]+>$')
                description = field('Description', deb).splitlines()
                self.assertGreater(len(description), 1)
                self.assertNotEqual(description[0].strip(), description[1].strip())
        # The data at exactly the game's version; the data itself needs nothing.
        self.assertIn('glimmora-data (= %s)' % version, field('Depends'))
        self.assertEqual(field('Depends', ARGS.data_deb), '')
        self.assertIn('fonts-dejavu-core', field('Recommends'))  # the labels' fallback font

    def test_depends_names_every_linked_library_and_can_be_met(self):
        clauses = depends_clauses()
        named = {alt[0] for alts in clauses for alt in alts}
        needed = re.findall(r'\(NEEDED\)\s+Shared library: \[([^\]]+)\]',
                            run(['readelf', '-d', self.binary]).stdout)
        self.assertIn('libSDL2-2.0.so.0', needed)
        triplet = TRIPLETS[ARGS.arch]
        for soname in needed:
            with self.subTest(soname=soname):
                owners = set()
                for folder in ('/usr/lib/' + triplet, '/lib/' + triplet):
                    p = run(['dpkg-query', '-S', os.path.join(folder, soname)])
                    owners |= {line.split(':')[0] for line in p.stdout.splitlines() if ':' in line}
                self.assertTrue(owners, 'no installed package owns %s for %s' % (soname, ARGS.arch))
                self.assertTrue(owners & named, '%s (from %s) is not in Depends: %s' % (
                    soname, sorted(owners), field('Depends')))
        for alts in clauses:
            if alts[0][0] == 'glimmora-data':
                continue  # checked against the data package itself
            with self.subTest(clause=alts):
                met = False
                for name, op, version in alts:
                    have = installed_version(name, ARGS.arch)
                    if have and (op is None or run(['dpkg', '--compare-versions', have,
                                                    {'>=': 'ge', '>>': 'gt', '=': 'eq', '<=': 'le',
                                                     '<<': 'lt'}[op], version]).returncode == 0):
                        met = True
                self.assertTrue(met, 'nothing installed here meets %s' % (alts,))

    def test_files_sit_where_a_linux_program_keeps_them(self):
        for deb, expected in ((ARGS.deb, GAME_FILES), (ARGS.data_deb, DATA_FILES)):
            listing = run(['dpkg-deb', '--contents', deb]).stdout
            paths = {line.split(None, 5)[5].lstrip('./').split(' -> ')[0].rstrip('/')
                     for line in listing.splitlines()}
            for path in expected:
                self.assertIn(path, paths, deb)
            for line in listing.splitlines():
                self.assertTrue(line.split()[1] == 'root/root', line)
                self.assertFalse(line.split(None, 5)[5].startswith('./usr/local'), line)
            if deb == ARGS.data_deb:
                # Nothing that depends on the processor in the shared package.
                self.assertFalse([p for p in paths if p.startswith(('usr/games', 'usr/bin', 'usr/lib'))])
        # Nothing of the build folder leaks into the installed program.
        p = run(['readelf', '-h', self.binary])
        self.assertIn(MACHINES[ARGS.arch], p.stdout)
        with open(self.binary, 'rb') as f:
            image = f.read()
        self.assertNotIn(b'/build/', image)
        self.assertNotIn(b'.debug_info', run(['readelf', '-S', self.binary]).stdout.encode())

    def test_lintian_finds_no_error_and_the_desktop_entry_is_valid(self):
        p = run(['lintian', '--fail-on', 'error,warning', '--allow-root', ARGS.deb, ARGS.data_deb])
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        p = run(['desktop-file-validate',
                 os.path.join(self.root, 'usr/share/applications/glimmora.desktop')])
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)

    def autoplay(self, binary, name, emulate):
        work = os.path.join(self.tmp, name)
        os.makedirs(work)
        argv = ([ARGS.emulator] if emulate and ARGS.emulator else []) + [
            binary, '--autoplay', 'shots', '--store', os.path.join(work, 'store.txt')]
        # From another folder and without --assets: the binary finds its installed data itself.
        p = run(argv, cwd=work, timeout=600)
        self.assertEqual(p.returncode, 0, p.stderr[-2000:])
        self.assertNotIn('error:', p.stderr)  # e.g. an asset pack that was not found
        return os.path.join(work, 'shots')

    def test_the_installed_game_plays_the_autoplay_from_another_folder(self):
        shots = self.autoplay(self.binary, 'installed', emulate=True)
        names = sorted(os.listdir(shots))
        self.assertEqual(len([n for n in names if n.startswith('task_')]), 29)
        if not ARGS.reference_binary:
            self.skipTest('no reference binary to compare the screenshots with')
        reference = self.autoplay(os.path.abspath(ARGS.reference_binary), 'reference', emulate=False)
        self.assertEqual(names, sorted(os.listdir(reference)))
        for n in names:
            with open(os.path.join(shots, n), 'rb') as a, open(os.path.join(reference, n), 'rb') as b:
                self.assertTrue(a.read() == b.read(), '%s differs from the reference binary\'s' % n)


def main():
    global ARGS
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--deb', required=True)
    ap.add_argument('--data-deb', required=True)
    ap.add_argument('--arch', required=True, choices=sorted(TRIPLETS))
    ap.add_argument('--emulator', help='runs the installed binary (a foreign processor)')
    ap.add_argument('--reference-binary', help='a native build whose autoplay must match')
    ARGS, rest = ap.parse_known_args()
    ARGS.deb = os.path.abspath(ARGS.deb)
    ARGS.data_deb = os.path.abspath(ARGS.data_deb)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
