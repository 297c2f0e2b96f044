// The PNG codecs against libpng: every colour type, depth, interlace and transparency the
// format has, random filtered rows, damaged files byte by byte, the asset pack, and the
// encoder's round trip.
#include <gtest/gtest.h>
#include <zlib.h>

#include <dirent.h>
// GCC tells a sanitizer build by __SANITIZE_*__, clang by __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GLIMMORA_SANITIZER_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(GLIMMORA_SANITIZER_BUILD)
// The sanitizers' allocator interface (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#define GLIMMORA_MALLOC_HOOKS 1
#endif

#include <atomic>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "glimmora/texture.h"
#include "media/image_codecs.h"
#include "test_png_bytes.h"

namespace {

using gmtest::Bytes;
using gmtest::put32;
using gmtest::zlibOf;

void chunk(Bytes& out, const char* type, const Bytes& body) { gmtest::pngChunk(out, type, body); }

// A PNG written chunk by chunk, so that any header, palette, transparency and filter bytes can
// be put in; the rows are random bytes after random filter types, which every decoder must
// unfilter the same way.
struct PngSpec {
  const char* name = "";
  uint32_t width = 0, height = 0;
  int colorType = 6, depth = 8, interlace = 0;
  int paletteCount = 0;   // PLTE entries (palette images)
  Bytes trns;             // tRNS body, if any
  uint32_t gamma = 0;     // gAMA value, if non-zero
  bool srgb = false;
  size_t idatPieces = 1;  // the zlib stream cut over this many IDAT chunks
  bool expectFast = true; // whether the fast path should take it
  unsigned alphabet = 0;  // when set: unfiltered rows of samples below it, so that keys match
  unsigned seed = 1;
  PngSpec& pal(int n, Bytes alphas = {}) { paletteCount = n; trns = std::move(alphas); return *this; }
  PngSpec& key(Bytes k, unsigned below = 0) { trns = std::move(k); alphabet = below; return *this; }
  PngSpec& gam(uint32_t g) { gamma = g; return *this; }
  PngSpec& withSrgb() { srgb = true; return *this; }
  PngSpec& pieces(size_t n) { idatPieces = n; return *this; }
  PngSpec& slow() { expectFast = false; return *this; }
};

PngSpec png(const char* name, uint32_t w, uint32_t h, int colorType, int depth, int interlace) {
  PngSpec s;
  s.name = name;
  s.width = w;
  s.height = h;
  s.colorType = colorType;
  s.depth = depth;
  s.interlace = interlace;
  return s;
}

int channels(int colorType) {
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  return kChannels[colorType];
}

Bytes buildPng(const PngSpec& s) {
  std::mt19937 rng(s.seed);
  const size_t bits = static_cast<size_t>(channels(s.colorType)) * s.depth;
  Bytes raw;
  auto rows = [&](size_t w, size_t h) {
    for (size_t y = 0; y < h; ++y) {
      raw.push_back(static_cast<uint8_t>(s.alphabet != 0 ? 0 : rng() % 5));
      for (size_t i = 0; i < (w * bits + 7) / 8; ++i)
        raw.push_back(static_cast<uint8_t>(s.alphabet != 0 ? rng() % s.alphabet : rng()));
    }
  };
  if (s.interlace == 0) {
    rows(s.width, s.height);
  } else {
    static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : kPass) {
      const size_t pw = s.width > uint32_t(p[0]) ? (s.width - p[0] + p[2] - 1) / p[2] : 0;
      const size_t ph = s.height > uint32_t(p[1]) ? (s.height - p[1] + p[3] - 1) / p[3] : 0;
      if (pw > 0 && ph > 0) rows(pw, ph);
    }
  }
  uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(zlen);
  compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 6);
  z.resize(zlen);
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  put32(ihdr, s.width);
  put32(ihdr, s.height);
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(s.depth), static_cast<uint8_t>(s.colorType), 0, 0,
                           static_cast<uint8_t>(s.interlace)});
  chunk(out, "IHDR", ihdr);
  if (s.gamma != 0) {
    Bytes g;
    put32(g, s.gamma);
    chunk(out, "gAMA", g);
  }
  if (s.srgb) chunk(out, "sRGB", Bytes{0});
  if (s.paletteCount > 0) {
    Bytes plte;
    for (int i = 0; i < s.paletteCount * 3; ++i) plte.push_back(static_cast<uint8_t>(rng()));
    chunk(out, "PLTE", plte);
  }
  if (!s.trns.empty()) chunk(out, "tRNS", s.trns);
  const size_t piece = (z.size() + s.idatPieces - 1) / s.idatPieces;
  for (size_t at = 0; at < z.size(); at += piece)
    chunk(out, "IDAT", Bytes(z.begin() + at, z.begin() + std::min(z.size(), at + piece)));
  chunk(out, "IEND", {});
  return out;
}

struct Result {
  bool ok;
  gm::PixelBuffer pixels;
  std::string error;
};

Result engineDecode(const Bytes& b) {
  Result r;
  r.ok = gm::decodeImage(b.data(), b.size(), r.pixels, r.error);
  return r;
}

Result referenceDecode(const Bytes& b) {
  Result r;
  r.ok = gm::detail::decodePngReference(b.data(), b.size(), r.pixels, r.error);
  return r;
}

void expectSame(const Result& got, const Result& want) {
  ASSERT_EQ(got.ok, want.ok) << got.error << " / " << want.error;
  if (!want.ok) {
    EXPECT_EQ(got.error, want.error);
    return;
  }
  EXPECT_EQ(got.pixels.width, want.pixels.width);
  EXPECT_EQ(got.pixels.height, want.pixels.height);
  EXPECT_TRUE(got.pixels.rgba == want.pixels.rgba);
}

Bytes be16(unsigned a) { return Bytes{static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)}; }
Bytes rgbKey(unsigned r, unsigned g, unsigned b) {
  Bytes k = be16(r);
  for (unsigned v : {g, b}) {
    const Bytes e = be16(v);
    k.insert(k.end(), e.begin(), e.end());
  }
  return k;
}

// Every kind of PNG decodes to libpng's pixels, byte for byte; the fast path takes what it
// should and steps aside for the rest.
TEST(PngDecode, EveryKindGivesLibpngsPixels) {
  const Bytes partAlpha = {0, 80, 255, 7, 200};
  std::vector<PngSpec> cases = {
      png("rgba8", 37, 23, 6, 8, 0),
      png("rgba8 interlaced", 37, 23, 6, 8, 1),
      png("rgba8 one pixel", 1, 1, 6, 8, 0),
      png("rgba8 interlaced 3x2 (empty passes)", 3, 2, 6, 8, 1),
      png("rgba8 one column", 1, 40, 6, 8, 0),
      png("rgb8", 29, 17, 2, 8, 0),
      png("rgb8 interlaced", 29, 17, 2, 8, 1),
      png("rgb8 with a colour key", 29, 17, 2, 8, 0).key(rgbKey(3, 1, 2), 4),
      png("grey-alpha8", 19, 11, 4, 8, 0),
      png("grey8", 19, 11, 0, 8, 0),
      png("grey8 with a key", 19, 11, 0, 8, 0).key(be16(2), 4),
      png("grey4", 19, 11, 0, 4, 0),
      png("grey2 with a key", 19, 11, 0, 2, 0).key(be16(2)),
      png("grey1 interlaced", 21, 5, 0, 1, 1),
      png("palette8", 23, 13, 3, 8, 0).pal(256),
      png("palette8 partly transparent", 23, 13, 3, 8, 0).pal(256, partAlpha),
      png("palette4 interlaced", 23, 13, 3, 4, 1).pal(16, partAlpha),
      png("palette2", 23, 13, 3, 2, 0).pal(4),
      png("palette1", 23, 13, 3, 1, 0).pal(2, Bytes{0}),
      png("image data over many chunks", 31, 31, 6, 8, 0).pieces(7),
      png("sRGB gamma", 31, 31, 6, 8, 0).gam(45455),
      png("sRGB chunk", 31, 31, 2, 8, 0).withSrgb(),
      // What the fast path leaves to libpng, with libpng's own result.
      png("rgba16", 13, 9, 6, 16, 0).slow(),
      png("rgb16 interlaced", 13, 9, 2, 16, 1).slow(),
      png("grey16", 13, 9, 0, 16, 0).slow(),
      png("another gamma", 31, 31, 6, 8, 0).gam(100000).slow(),
      png("palette indices past its end", 23, 13, 3, 8, 0).pal(40).slow(),
      png("grey key out of range", 19, 11, 0, 2, 0).key(be16(9)).slow(),
      png("more alphas than colours", 23, 13, 3, 2, 0).pal(3, Bytes{1, 2, 3, 4}).slow(),
  };
  for (PngSpec& s : cases) {
    SCOPED_TRACE(s.name);
    for (unsigned seed : {1u, 2u, 3u}) {
      s.seed = seed;
      const Bytes png = buildPng(s);
      const Result want = referenceDecode(png);
      expectSame(engineDecode(png), want);
      gm::PixelBuffer fast;
      EXPECT_EQ(gm::detail::decodePngFast(png.data(), png.size(), fast), s.expectFast && want.ok);
      const gm::detail::ImageLayout layout = gm::detail::inspectPng(png.data(), png.size());
      EXPECT_TRUE(layout.sound);
      EXPECT_EQ(layout.width, static_cast<int>(s.width));
      EXPECT_EQ(layout.height, static_cast<int>(s.height));
    }
  }
}

// A damaged file gives libpng's verdict and message: every prefix of a small file, and each of
// its bytes changed in turn (a checksum no longer matching, a length running past the end, a
// bad filter type, a broken zlib stream).
TEST(PngDecode, DamageGivesLibpngsVerdict) {
  for (const PngSpec& s : {png("rgba8", 5, 4, 6, 8, 0), png("palette2 interlaced", 9, 9, 3, 2, 1).pal(4, Bytes{9})}) {
    SCOPED_TRACE(s.name);
    const Bytes png = buildPng(s);
    int sound = 0;
    for (size_t len = 8; len < png.size(); ++len) {
      SCOPED_TRACE("prefix of " + std::to_string(len) + " bytes");
      const Bytes cut(png.begin(), png.begin() + len);
      expectSame(engineDecode(cut), referenceDecode(cut));
      sound += gm::detail::inspectPng(cut.data(), cut.size()).sound;
    }
    EXPECT_EQ(sound, 0);  // no prefix ends with IEND
    for (size_t at = 8; at < png.size(); ++at)
      for (uint8_t flip : {0x01, 0x80}) {
        SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(flip));
        Bytes bad = png;
        bad[at] ^= flip;
        expectSame(engineDecode(bad), referenceDecode(bad));
      }
  }
}

// Damage the chunk walk cannot see (a zlib stream that is wrong under good checksums) still
// gives libpng's verdict.
TEST(PngDecode, BadStreamUnderGoodChecksums) {
  // The zlib stream cut short, with trailing bytes, with too much data for the image.
  Bytes raw(16 * (16 * 4 + 1), 0);
  auto withStream = [&](const Bytes& z) { return gmtest::rgbaPngWithStream(16, 16, z); };
  Bytes shortRaw(raw.begin(), raw.end() - 10), longRaw = raw;
  longRaw.resize(raw.size() + 100, 0);
  Bytes trailing = zlibOf(raw);
  trailing.insert(trailing.end(), {1, 2, 3});
  Bytes badFilter = raw;
  badFilter[(16 * 4 + 1) * 5] = 9;
  const std::pair<const char*, Bytes> cases[] = {
      {"too little data", withStream(zlibOf(shortRaw))},
      {"too much data", withStream(zlibOf(longRaw))},
      {"bytes after the stream", withStream(trailing)},
      {"unknown filter type", withStream(zlibOf(badFilter))},
      {"not zlib at all", withStream(Bytes(40, 0x55))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_TRUE(gm::detail::inspectPng(c.second.data(), c.second.size()).sound);
    expectSame(engineDecode(c.second), referenceDecode(c.second));
  }
}

// The largest single allocation while `watching` is on (the sanitizer's allocator reports each;
// without a sanitizer nothing is reported and the size is not checked).
std::atomic<bool> watching{false};
std::atomic<size_t> largestAllocation{0};
#ifdef GLIMMORA_MALLOC_HOOKS
void onMalloc(const volatile void*, size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  size_t seen = largestAllocation.load(std::memory_order_relaxed);
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
}
void onFree(const volatile void*) {}
#endif

// A chunk claiming more bytes than the file has left is refused by our walk, before libpng
// allocates what it claims; the fuzz regression input claims 822 MB in 47 bytes. Damage of any
// other kind keeps libpng's message.
TEST(PngDecode, AChunkLongerThanTheRestOfTheFileIsRefusedBeforeLibpng) {
  std::ifstream in(std::string(GLIMMORA_TEST_DATA) + "/../../fuzz/regressions/image/itxt-claims-822mb.png",
                   std::ios::binary);
  const Bytes hostile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(hostile.size(), 47u);
  const Bytes good = gmtest::rgbaPngWithStream(4, 4, zlibOf(Bytes(4 * (4 * 4 + 1), 7)));
  Bytes longIdat = good;
  longIdat[33 + 3] += 100;  // the IDAT length, after the signature and IHDR
  Bytes badCrc = good;
  badCrc[29] ^= 1;  // IHDR's checksum
  const Bytes lastCrcCut(good.begin(), good.end() - 2);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* ours;  // our message, or null for libpng's
  } cases[] = {
      {"the fuzz regression", hostile, "bad PNG: chunk 'iTXt' at byte 33 claims 822083586 bytes, the file has 6 left"},
      {"IDAT past the end", longIdat, "claims"},
      {"IHDR checksum", badCrc, nullptr},
      {"IEND's checksum cut short", lastCrcCut, nullptr},
  };
#ifdef GLIMMORA_MALLOC_HOOKS
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
  ASSERT_TRUE(hooked);
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    largestAllocation = 0;
    watching = true;
    const Result r = engineDecode(c.bytes);
    watching = false;
    EXPECT_FALSE(r.ok);
    if (c.ours != nullptr) {
      EXPECT_NE(r.error.find(c.ours), std::string::npos) << r.error;
#ifdef GLIMMORA_MALLOC_HOOKS
      EXPECT_LT(largestAllocation.load(), size_t(1) << 20);
#endif
    } else {
      EXPECT_EQ(r.error.find("claims"), std::string::npos) << r.error;
      EXPECT_EQ(r.error.compare(0, 9, "bad PNG: "), 0) << r.error;
    }
  }
}

// The whole asset pack decodes to libpng's pixels, through the fast path.
TEST(PngDecode, AssetPackGivesLibpngsPixels) {
  const std::string dir = GLIMMORA_ASSET_DIR;
  DIR* d = ::opendir(dir.c_str());
  ASSERT_NE(d, nullptr) << dir;
  int files = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
    SCOPED_TRACE(name);
    std::ifstream in(dir + "/" + name, std::ios::binary);
    const Bytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gm::PixelBuffer fast;
    ASSERT_TRUE(gm::detail::decodePngFast(png.data(), png.size(), fast));
    const Result want = referenceDecode(png);
    ASSERT_TRUE(want.ok) << want.error;
    ASSERT_TRUE(fast.rgba == want.pixels.rgba);
    ++files;
  }
  ::closedir(d);
  EXPECT_GT(files, 100);
}

gm::PixelBuffer randomPremultiplied(int w, int h, unsigned seed, int opaquePercent) {
  std::mt19937 rng(seed);
  gm::PixelBuffer p;
  p.resize(w, h);
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    const unsigned a = static_cast<int>(rng() % 100) < opaquePercent ? 255 : rng() % 256;
    for (int c = 0; c < 3; ++c) p.rgba[i + c] = static_cast<uint8_t>(rng() % (a + 1));
    p.rgba[i + 3] = static_cast<uint8_t>(a);
  }
  return p;
}

// The encoder's file reads back, through libpng, to exactly what libpng's own encoder's file
// reads back to; the same image gives the same bytes every time.
TEST(PngEncode, ReadsBackAsLibpngsFileDoes) {
  const std::pair<const char*, gm::PixelBuffer> cases[] = {
      {"opaque", randomPremultiplied(64, 48, 1, 100)},
      {"every alpha", randomPremultiplied(64, 48, 2, 0)},
      {"mostly opaque", randomPremultiplied(97, 31, 3, 90)},
      {"one pixel", randomPremultiplied(1, 1, 4, 0)},
      {"one row", randomPremultiplied(300, 1, 5, 50)},
      {"one column", randomPremultiplied(1, 300, 6, 50)},
      {"clear", gm::PixelBuffer{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    gm::PixelBuffer image = c.second;
    if (image.width == 0) image.resize(20, 10);
    Bytes mine, again, theirs;
    ASSERT_TRUE(gm::encodePng(image, mine));
    ASSERT_TRUE(gm::encodePng(image, again));
    EXPECT_TRUE(mine == again);
    ASSERT_TRUE(gm::detail::encodePngReference(image, theirs));
    const Result back = referenceDecode(mine), backTheirs = referenceDecode(theirs);
    ASSERT_TRUE(back.ok) << back.error;
    expectSame(back, backTheirs);
    EXPECT_TRUE(gm::detail::inspectPng(mine.data(), mine.size()).sound);
  }
  gm::PixelBuffer empty;
  Bytes out;
  EXPECT_FALSE(gm::encodePng(empty, out));
}

}  // namespace
