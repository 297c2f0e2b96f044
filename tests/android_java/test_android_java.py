#!/usr/bin/env python3
"""The Android app's Java side, checked without android.jar.

Every file under java/android/ is compiled against our own stubs of the SDK classes it uses
(tests/android_java/sdk/, written from the documented API of levels 21 to 27). The real check is
against android.jar, elsewhere: a member missing from the stubs fails here, a stub that differs
from the SDK would only fail there. Then: the activity has the game's bridge methods and native
callbacks with the desktop activity's exact descriptors, the parental gate's questions behave,
the manifest says what the app needs, and scripts/android-project.sh lays out a Gradle project.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ANDROID_JAVA = os.path.join(ROOT, 'java', 'android')
DESKTOP_ACTIVITY = os.path.join(ROOT, 'java', 'org', 'glimmora', 'app', 'AppActivity.java')
ANDROID_NS = '{http://schemas.android.com/apk/res/android}'
JDK = {}


def java_files(folder):
    found = []
    for dirpath, _, names in os.walk(folder):
        found += [os.path.join(dirpath, n) for n in names if n.endswith('.java')]
    return sorted(found)


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def members(javap_output):
    """(modifiers, name, descriptor) of every method in `javap -s -p` output."""
    out, lines = [], javap_output.splitlines()
    for i, line in enumerate(lines):
        m = re.match(r'\s+([a-z ]*?)\s*(?:[\w.$\[\]<>]+\s+)?([\w$<>]+)\((.*)\);$', line)
        if m and i + 1 < len(lines) and 'descriptor:' in lines[i + 1]:
            mods = frozenset(m.group(1).split())
            out.append((mods, m.group(2), lines[i + 1].split('descriptor:')[1].strip()))
    return out


class Compiled:
    """Stubs, then the Android sources and the desktop activity, each compiled once into a
    scratch folder."""
    dir = None

    @classmethod
    def get(cls):
        if cls.dir is None:
            cls.dir = tempfile.mkdtemp(prefix='android-java-')
            cls.sdk = os.path.join(cls.dir, 'sdk')
            cls.app = os.path.join(cls.dir, 'app')
            cls.desktop = os.path.join(cls.dir, 'desktop')
            sources = java_files(ANDROID_JAVA)
            cls.sdk_result = run([JDK['javac'], '--release', '8', '-encoding', 'UTF-8', '-d', cls.sdk]
                                 + java_files(os.path.join(HERE, 'sdk')))
            # Java 8 language (the Android build desugars it); warnings are errors, as in C++.
            cls.app_result = run([JDK['javac'], '--release', '8', '-encoding', 'UTF-8', '-Xlint:all',
                                  '-Werror', '-implicit:none', '-cp', cls.sdk, '-d', cls.app]
                                 + sources
                                 + [os.path.join(HERE, 'GateQuestionCheck.java')])
            cls.desktop_result = run([JDK['javac'], '-encoding', 'UTF-8', '-d', cls.desktop, DESKTOP_ACTIVITY])
        return cls

    @classmethod
    def javap(cls, classpath, name):
        r = run([JDK['javap'], '-s', '-p', '-cp', classpath, name])
        if r.returncode != 0:
            raise AssertionError(r.stdout)
        return members(r.stdout)


def bridge_methods():
    """(name, descriptor) of every activity method the game's bridge calls."""
    with open(os.path.join(ROOT, 'shell', 'admob_helper.cpp')) as f:
        text = f.read()
    return re.findall(r'callStaticVoidMethod\(\s*AppActivityClassName,\s*"(\w+)",\s*"([^"]+)"', text)


class CompileAgainstSdkStubs(unittest.TestCase):
    def test_every_android_source_compiles_against_the_stubs(self):
        c = Compiled.get()
        self.assertEqual(c.sdk_result.returncode, 0, c.sdk_result.stdout)
        names = {os.path.basename(f) for f in java_files(ANDROID_JAVA)}
        self.assertLessEqual({'AppActivity.java', 'ParentalGate.java', 'GlimmoraView.java',
                              'GlimmoraRenderer.java', 'GlimmoraAudio.java'}, names)
        self.assertEqual(c.app_result.returncode, 0, c.app_result.stdout)

    def test_no_jdk_class_that_android_21_lacks(self):
        # The stubs stand in for android.*, but java.* comes from the JDK's Java 8 library here:
        # these are Java 8 classes Android added only after level 21. (The lambdas' own
        # java/lang/invoke bootstrap is fine: the Android build desugars it.)
        later = ('java/util/function/', 'java/util/stream/', 'java/time/', 'java/nio/file/',
                 'java/util/Optional', 'java/util/concurrent/CompletableFuture', 'java/util/Base64',
                 'java/util/StringJoiner', 'java/util/Spliterator')
        c = Compiled.get()
        self.assertEqual(c.app_result.returncode, 0, c.app_result.stdout)
        classes = []
        for dirpath, _, names in os.walk(os.path.join(c.app, 'org', 'glimmora', 'app')):
            classes += [os.path.join(dirpath, n) for n in names
                        if n.endswith('.class') and not n.startswith('GateQuestionCheck')]
        r = run([JDK['javap'], '-v'] + classes)
        self.assertEqual(r.returncode, 0, r.stdout)
        found = sorted({m.group(0) for m in re.finditer(r'java/[\w/$]+', r.stdout)
                        if m.group(0).startswith(later)})
        self.assertEqual(found, [])

    def test_a_member_the_sdk_stubs_lack_fails_the_check(self):
        # The check is only worth something if it rejects API that is not there.
        c = Compiled.get()
        probe = os.path.join(c.dir, 'probe', 'org', 'glimmora', 'app')
        os.makedirs(probe, exist_ok=True)
        cases = {
            'MediaPlayer.setDataSource(AssetFileDescriptor) is level 24':
                'android.media.MediaPlayer p = null; android.content.res.AssetFileDescriptor f = null;'
                ' try { p.setDataSource(f); } catch (java.io.IOException e) {}',
            'SoundPool(int, int, int) is deprecated from level 21':
                '@SuppressWarnings("unused") android.media.SoundPool s = new android.media.SoundPool(4, 3, 0);',
            'no AndroidX': 'androidx.core.app.ActivityCompat a = null;',
        }
        for what, body in cases.items():
            with self.subTest(what):
                src = os.path.join(probe, 'Probe.java')
                with open(src, 'w') as f:
                    f.write('package org.glimmora.app;\nclass Probe { void p() { %s } }\n' % body)
                r = run([JDK['javac'], '--release', '8', '-Xlint:all', '-Werror', '-cp', c.sdk,
                         '-d', os.path.join(c.dir, 'probe-out'), src])
                self.assertNotEqual(r.returncode, 0, what)


class ActivityMatchesTheDesktopOne(unittest.TestCase):
    def setUp(self):
        c = Compiled.get()
        if c.app_result.returncode != 0 or c.desktop_result.returncode != 0:
            self.fail('does not compile:\n' + c.app_result.stdout + c.desktop_result.stdout)
        self.android = Compiled.javap(c.app, 'org.glimmora.app.AppActivity')
        self.desktop = Compiled.javap(c.desktop, 'org.glimmora.app.AppActivity')

    def test_the_bridge_methods_are_public_static_with_the_desktop_descriptors(self):
        bridged = bridge_methods()
        self.assertEqual(len(bridged), 9, bridged)
        for name, descriptor in bridged:
            with self.subTest(name):
                for side, found in (('android', self.android), ('desktop', self.desktop)):
                    hits = [m for m in found if m[1] == name]
                    self.assertEqual([(m[2], {'public', 'static'} <= m[0], 'native' in m[0]) for m in hits],
                                     [(descriptor, True, False)], side)

    def test_the_native_callbacks_are_the_same_six(self):
        def callbacks(found):
            return sorted((n, d, tuple(sorted(mods))) for mods, n, d in found
                          if 'native' in mods and 'public' in mods)
        self.assertEqual(callbacks(self.android), callbacks(self.desktop))
        self.assertEqual(len(callbacks(self.android)), 6)
        for name, descriptor, mods in callbacks(self.android):
            self.assertEqual((descriptor, mods), ('()V', ('native', 'public', 'static')), name)

    def test_the_service_statics_of_the_contract(self):
        for name, descriptor in (('deviceLanguage', '()Ljava/lang/String;'), ('openUrl', '(Ljava/lang/String;)V')):
            with self.subTest(name):
                hits = [m for m in self.android if m[1] == name]
                self.assertEqual([(m[2], 'static' in m[0]) for m in hits], [(descriptor, True)])


class ParentalGateQuestions(unittest.TestCase):
    def test_questions(self):
        c = Compiled.get()
        self.assertEqual(c.app_result.returncode, 0, c.app_result.stdout)
        r = run([JDK['java'], '-cp', c.app + os.pathsep + c.sdk, 'org.glimmora.app.GateQuestionCheck'])
        self.assertEqual(r.returncode, 0, r.stdout)

    def test_every_link_out_passes_the_gate(self):
        # Each way out of the app starts an activity only from inside a gate's answer.
        with open(os.path.join(ANDROID_JAVA, 'org', 'glimmora', 'app', 'AppActivity.java')) as f:
            src = f.read()
        starts = [m.start() for m in re.finditer(r'\bstartActivity\(', src)]
        self.assertEqual(len(starts), 1, 'one place starts other apps')
        self.assertIn('private boolean startOutside(', src)
        outside_calls = [m.start() for m in re.finditer(r'\bstartOutside\(', src)]
        for pos in outside_calls:
            if src.startswith('startOutside(Intent intent)', pos):
                continue
            before = src[:pos]
            gate = before.rfind('ParentalGate.ask(')
            # The nearest gate call before it is still open: the call is inside its answer.
            self.assertNotEqual(gate, -1, src[pos - 200:pos])
            self.assertGreater(before[gate:].count('('), before[gate:].count(')'),
                               'startOutside outside a gate: ' + src[pos - 200:pos + 40])


class Manifest(unittest.TestCase):
    def setUp(self):
        self.root = ET.parse(os.path.join(ANDROID_JAVA, 'AndroidManifest.xml')).getroot()

    def attr(self, element, name):
        return element.get(ANDROID_NS + name)

    def test_what_the_game_needs(self):
        sdk = self.root.find('uses-sdk')
        self.assertEqual((self.attr(sdk, 'minSdkVersion'), self.attr(sdk, 'targetSdkVersion')), ('21', '27'))
        gles = [f for f in self.root.findall('uses-feature') if self.attr(f, 'glEsVersion')]
        self.assertEqual([(self.attr(f, 'glEsVersion'), self.attr(f, 'required')) for f in gles],
                         [('0x00020000', 'true')])
        self.assertIsNone(self.root.get('package'), 'the package is the Gradle namespace')

    def test_the_launcher_activity_is_our_portrait_activity(self):
        activities = self.root.findall('application/activity')
        launchers = [a for a in activities
                     if any(self.attr(c, 'name') == 'android.intent.category.LAUNCHER'
                            for c in a.iter('category'))]
        self.assertEqual(len(launchers), 1)
        a = launchers[0]
        self.assertEqual(self.attr(a, 'screenOrientation'), 'portrait')
        self.assertEqual(self.attr(a, 'exported'), 'true')
        name = self.attr(a, 'name')
        path = os.path.join(ANDROID_JAVA, *name.split('.')) + '.java'
        self.assertTrue(os.path.isfile(path), path)


def elf_header(machine, elf_class, elf_type=3):
    """The first 64 bytes of a little-endian ELF file: enough for the layout script's check."""
    ident = b'\x7fELF' + bytes([elf_class, 1, 1]) + bytes(9)
    return ident + struct.pack('<HHI', elf_type, machine, 1) + bytes(64 - 16 - 8)


class ProjectLayout(unittest.TestCase):
    SCRIPT = os.path.join(ROOT, 'scripts', 'android-project.sh')

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='android-project-')
        self.pack = os.path.join(self.tmp, 'pack')
        os.makedirs(os.path.join(self.pack, 'sounds'))
        for rel, data in (('sounds/pop.mp3', b'ID3'), ('font.ttf', b'\0\1\0\0')):
            with open(os.path.join(self.pack, rel), 'wb') as f:
                f.write(data)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def lib(self, name, machine, elf_class, elf_type=3):
        path = os.path.join(self.tmp, name)
        with open(path, 'wb') as f:
            f.write(elf_header(machine, elf_class, elf_type) + b'rest of the library')
        return path

    def project(self, out, *libs):
        args = [self.SCRIPT, out, '--assets', self.pack]
        for abi, path in libs:
            args += ['--lib', abi + '=' + path]
        return run(args)

    def test_layout_of_two_abis(self):
        out = os.path.join(self.tmp, 'out')
        arm64 = self.lib('arm64.so', 183, 2)
        armv7 = self.lib('armv7.so', 40, 1)
        r = self.project(out, ('arm64-v8a', arm64), ('armeabi-v7a', armv7))
        self.assertEqual(r.returncode, 0, r.stdout)
        main = os.path.join(out, 'app', 'src', 'main')
        for rel in ('AndroidManifest.xml', 'java/org/glimmora/app/AppActivity.java',
                    'java/org/glimmora/app/ParentalGate.java', 'assets/sounds/pop.mp3', 'assets/font.ttf',
                    'jniLibs/arm64-v8a/libglimmora.so', 'jniLibs/armeabi-v7a/libglimmora.so'):
            self.assertTrue(os.path.isfile(os.path.join(main, rel)), rel)
        with open(os.path.join(main, 'jniLibs/arm64-v8a/libglimmora.so'), 'rb') as f, open(arm64, 'rb') as g:
            self.assertEqual(f.read(), g.read())
        for rel in ('settings.gradle', 'build.gradle', 'app/build.gradle'):
            self.assertTrue(os.path.isfile(os.path.join(out, rel)), rel)
        with open(os.path.join(out, 'app', 'build.gradle')) as f:
            gradle = f.read()
        for line in ("namespace 'org.glimmora.app'", 'minSdk 21', 'targetSdk 27', 'compileSdk 27'):
            self.assertIn(line, gradle)
        # None of the desktop's Java, and none of the test stand-ins.
        java = sorted(os.listdir(os.path.join(main, 'java', 'org', 'glimmora', 'app')))
        self.assertEqual(java, sorted(os.path.basename(f) for f in java_files(ANDROID_JAVA)))

    def test_rerun_replaces_an_earlier_layout(self):
        out = os.path.join(self.tmp, 'out')
        self.assertEqual(self.project(out, ('arm64-v8a', self.lib('a.so', 183, 2))).returncode, 0)
        os.remove(os.path.join(self.pack, 'font.ttf'))
        r = self.project(out, ('x86_64', self.lib('b.so', 62, 2)))
        self.assertEqual(r.returncode, 0, r.stdout)
        main = os.path.join(out, 'app', 'src', 'main')
        self.assertFalse(os.path.exists(os.path.join(main, 'assets', 'font.ttf')))
        self.assertEqual(os.listdir(os.path.join(main, 'jniLibs')), ['x86_64'])

    def test_refuses_a_library_that_does_not_fit_its_abi(self):
        cases = [
            ('x86-64 library as arm64-v8a', 'arm64-v8a', self.lib('host.so', 62, 2)),
            ('32-bit ARM as arm64-v8a', 'arm64-v8a', self.lib('arm32.so', 40, 1)),
            ('an executable, not a shared library', 'arm64-v8a', self.lib('exe', 183, 2, elf_type=2)),
            ('an unknown ABI', 'mips', self.lib('m.so', 8, 1)),
            ('no library there', 'arm64-v8a', os.path.join(self.tmp, 'missing.so')),
        ]
        text = os.path.join(self.tmp, 'text.so')
        with open(text, 'w') as f:
            f.write('not a library\n')
        cases.append(('not an ELF file', 'arm64-v8a', text))
        for what, abi, path in cases:
            with self.subTest(what):
                out = os.path.join(self.tmp, 'refused')
                r = self.project(out, (abi, path))
                self.assertNotEqual(r.returncode, 0, what)
                self.assertEqual(len(r.stdout.strip().splitlines()), 1, r.stdout)
                self.assertFalse(os.path.exists(out), 'nothing is written when refused')

    def test_refuses_a_pack_file_the_android_build_would_drop(self):
        lib = self.lib('a.so', 183, 2)
        for rel, is_dir in (('.hidden.png', False), ('sounds/backup.mp3~', False), ('_extra', True),
                            ('Thumbs.db', False), ('sounds/CVS', True)):
            with self.subTest(rel):
                path = os.path.join(self.pack, rel)
                os.makedirs(path) if is_dir else open(path, 'wb').close()
                try:
                    out = os.path.join(self.tmp, 'refused')
                    r = self.project(out, ('arm64-v8a', lib))
                    self.assertNotEqual(r.returncode, 0, rel)
                    self.assertIn(rel, r.stdout)
                    self.assertFalse(os.path.exists(out))
                finally:
                    shutil.rmtree(path) if is_dir else os.remove(path)
        # A folder or file merely containing an underscore is kept.
        open(os.path.join(self.pack, 'Glimmora_Tap.mp3'), 'wb').close()
        self.assertEqual(self.project(os.path.join(self.tmp, 'ok'), ('arm64-v8a', lib)).returncode, 0)

    def test_needs_a_library_and_a_pack(self):
        out = os.path.join(self.tmp, 'out')
        self.assertNotEqual(run([self.SCRIPT, out, '--assets', self.pack]).returncode, 0)
        r = run([self.SCRIPT, out, '--lib', 'arm64-v8a=' + self.lib('a.so', 183, 2),
                 '--assets', os.path.join(self.tmp, 'nopack')])
        self.assertNotEqual(r.returncode, 0)


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--jdk-bin', required=True, help='folder of javac, javap and java')
    args, rest = parser.parse_known_args()
    for tool in ('javac', 'javap', 'java'):
        JDK[tool] = os.path.join(args.jdk_bin, tool)
    try:
        unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
    finally:
        if Compiled.dir:
            shutil.rmtree(Compiled.dir, ignore_errors=True)
