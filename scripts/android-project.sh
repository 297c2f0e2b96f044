#!/usr/bin/env bash
# Lays out the Android app as a Gradle / Android Studio project: the Java side and the manifest
# from java/android/, each ABI's libglimmora.so under jniLibs/<abi>/, the asset pack under
# assets/, and the Gradle files (docs/android.md). Needs no Gradle and no SDK to run.
#
#   ./scripts/android-project.sh OUT --lib ABI=PATH [--lib ABI=PATH ...] [--assets PACK]
#
# ABI is arm64-v8a, armeabi-v7a, x86_64 or x86; each library must be an ELF shared object of that
# ABI's machine. PACK defaults to build/release/assets (the pack ./scripts/run.sh generates).
# OUT is made afresh; an existing OUT is replaced only if this script made it.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
MARK=".glimmora-android-project"

die() { echo "android-project.sh: $*" >&2; exit 1; }

OUT=""
PACK="$ROOT/build/release/assets"
LIBS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --lib) [ $# -ge 2 ] || die "--lib needs ABI=PATH"; LIBS+=("$2"); shift 2 ;;
    --assets) [ $# -ge 2 ] || die "--assets needs a folder"; PACK="$2"; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) [ -z "$OUT" ] || die "one output folder only"; OUT="$1"; shift ;;
  esac
done
[ -n "$OUT" ] || die "usage: android-project.sh OUT --lib ABI=PATH [--lib ABI=PATH ...] [--assets PACK]"
[ ${#LIBS[@]} -gt 0 ] || die "no library given (--lib arm64-v8a=PATH/libglimmora.so)"
[ -d "$PACK" ] || die "no asset pack at $PACK (give --assets PACK)"

# ELF byte N of a file, as a number.
elf_byte() { od -An -v -t u1 -j "$2" -N 1 "$1" | tr -d ' '; }
elf_half() { od -An -v -t u2 -j "$2" -N 2 --endian=little "$1" | tr -d ' '; }

# Each ABI's ELF machine and class (2 = 64-bit).
abi_elf() {
  case "$1" in
    arm64-v8a) echo "183 2" ;;
    armeabi-v7a) echo "40 1" ;;
    x86_64) echo "62 2" ;;
    x86) echo "3 1" ;;
    *) return 1 ;;
  esac
}

check_lib() {  # abi path
  local abi="$1" lib="$2" want machine class
  want="$(abi_elf "$abi")" || die "unknown ABI '$abi' (arm64-v8a, armeabi-v7a, x86_64, x86)"
  [ -f "$lib" ] || die "$abi: no library at $lib"
  [ "$(head -c 4 "$lib" | od -An -t x1 | tr -d ' ')" = "7f454c46" ] || die "$abi: $lib is not an ELF file"
  machine="${want% *}"; class="${want#* }"
  [ "$(elf_byte "$lib" 5)" = 1 ] || die "$abi: $lib is not little-endian"
  [ "$(elf_half "$lib" 16)" = 3 ] || die "$abi: $lib is not a shared library"
  [ "$(elf_byte "$lib" 4)" = "$class" ] && [ "$(elf_half "$lib" 18)" = "$machine" ] \
    || die "$abi: $lib is built for another processor (ELF machine $(elf_half "$lib" 18), class $(elf_byte "$lib" 4))"
}

declare -A SEEN=()
for lib in "${LIBS[@]}"; do
  case "$lib" in *=*) ;; *) die "--lib wants ABI=PATH, got '$lib'" ;; esac
  abi="${lib%%=*}"
  [ -z "${SEEN[$abi]:-}" ] || die "$abi given twice"
  SEEN[$abi]=1
  check_lib "$abi" "${lib#*=}"
done
# The Android build leaves some names out of assets/ without a word (its default ignore
# pattern): a pack file it drops would be missing only on the device.
dropped="$(cd "$PACK" && find . -mindepth 1 \( -name '.*' -o -name '*~' -o -iname '*.scc' -o -iname 'CVS' \
  -o -iname 'thumbs.db' -o -iname 'picasa.ini' -o \( -type d -name '_*' \) \) -print | head -1)"
[ -z "$dropped" ] || die "the pack holds ${dropped#./}, which the Android build would leave out of the APK"
if [ -e "$OUT" ]; then
  [ -f "$OUT/$MARK" ] || die "$OUT exists and was not made by this script; give a new folder"
fi

# Everything is checked: build the project beside OUT, then put it in place.
parent="$(dirname "$OUT")"
mkdir -p "$parent"
NEW="$(mktemp -d "$parent/.android-project.XXXXXX")"
trap 'rm -rf "$NEW"' EXIT
MAIN="$NEW/app/src/main"
mkdir -p "$MAIN/java" "$MAIN/jniLibs" "$MAIN/assets"
cp "$ROOT/java/android/AndroidManifest.xml" "$MAIN/"
(cd "$ROOT/java/android" && find . -name '*.java' -exec cp --parents {} "$MAIN/java" \;)
cp -R "$PACK/." "$MAIN/assets/"
for lib in "${LIBS[@]}"; do
  mkdir -p "$MAIN/jniLibs/${lib%%=*}"
  cp "${lib#*=}" "$MAIN/jniLibs/${lib%%=*}/libglimmora.so"
done

cat >"$NEW/settings.gradle" <<'EOF'
pluginManagement {
    repositories {
        google()
        mavenCentral()
        gradlePluginPortal()
    }
}
dependencyResolutionManagement {
    repositoriesMode.set(RepositoriesMode.FAIL_ON_PROJECT_REPOS)
    repositories {
        google()
        mavenCentral()
    }
}
rootProject.name = 'glimmora'
include ':app'
EOF

cat >"$NEW/build.gradle" <<'EOF'
plugins {
    id 'com.android.application' version '8.1.0' apply false
}
EOF

cat >"$NEW/app/build.gradle" <<'EOF'
plugins {
    id 'com.android.application'
}

android {
    namespace 'org.glimmora.app'
    compileSdk 27

    defaultConfig {
        applicationId 'org.glimmora.app'
        minSdk 21
        targetSdk 27
        versionCode 1
        versionName '0.1.0'
    }

    buildTypes {
        release {
            // The game's native code calls the activity's static methods and the natives by
            // name: shrinking them away would break the bridge (proguard-rules.pro keeps them).
            minifyEnabled false
            proguardFiles getDefaultProguardFile('proguard-android-optimize.txt'), 'proguard-rules.pro'
        }
    }

    compileOptions {
        sourceCompatibility JavaVersion.VERSION_1_8
        targetCompatibility JavaVersion.VERSION_1_8
    }
}
EOF

cat >"$NEW/app/proguard-rules.pro" <<'EOF'
# Reached from native code by name (JNI): keep every class, method and native of the app package.
-keep class org.glimmora.app.** { *; }
EOF
touch "$NEW/$MARK"

rm -rf "$OUT"
mv "$NEW" "$OUT"
trap - EXIT
echo "Android project: $OUT"
