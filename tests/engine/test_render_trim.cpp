// The CPU renderer's record of the clear texels of texture rows (which it then does not draw),
// that record kept up to date row by row for canvases, and the wide kernels handing rows back
// with the upper halves of the 256-bit registers clear. Pictures are checked byte for byte
// against the same draws of textures the renderer keeps no record for, which it draws whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

#include "glimmora/render.h"
#include "render/cpu/render_cpu.h"
#include "test_render_helpers.h"

namespace {

using gm::Affine;
using gm::BlendFactor;
using gm::BlendFunc;
using gm::Color4F;
using gm::PixelBuffer;
using gm::Rect;
using gm::RenderTarget;
using Texel = std::array<uint8_t, 4>;

class RenderTrimTest : public gmtest::PoolTest {
 protected:
  std::unique_ptr<gm::RenderBackend> backend = gm::makeCpuRenderer();
};

// Another backend's data kept with a texture: the CPU renderer then keeps no record of its own
// for it, so it leaves nothing out and draws it as a texture even when it has one colour.
struct ForeignResource final : gm::TextureResource {};

gm::RefPtr<gm::Texture> unrecorded(const PixelBuffer& pixels, const std::string& name) {
  auto t = gm::RefPtr<gm::Texture>(gm::Texture::create(pixels, name + " (unrecorded)"));
  t->setBackendResource(std::make_unique<ForeignResource>());
  return t;
}

// A texture from premultiplied texels as they are (a colour at alpha 0 stays so).
gm::RefPtr<gm::Texture> rawTexture(int w, int h, const std::function<Texel(int, int)>& fn, const std::string& name) {
  PixelBuffer p;
  p.resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Texel t = fn(x, y);
      std::copy(t.begin(), t.end(), p.row(y) + x * 4);
    }
  return gm::RefPtr<gm::Texture>(gm::Texture::create(std::move(p), name));
}

uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// A texel that is not clear: mostly opaque, some translucent, and (where asked) now and then a
// colour at alpha 0, which is not clear and adds light under additive blending.
Texel shownTexel(int x, int y, uint32_t seed, bool alphaZeroToo = true) {
  const uint32_t h = mix(static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ seed);
  const uint32_t kind = h % 10;
  int a = kind < 6 ? 255 : kind < 9 ? 1 + static_cast<int>((h >> 4) % 254) : 0;
  if (a == 0 && !alphaZeroToo) a = 128;
  Texel t;
  for (int c = 0; c < 3; ++c) {
    const int bits = static_cast<int>((h >> (8 + 8 * c)) & 0xFF);
    t[static_cast<size_t>(c)] = static_cast<uint8_t>(a == 0 ? 1 + bits % 255 : bits % (a + 1));
  }
  t[3] = static_cast<uint8_t>(a);
  return t;
}

constexpr Texel kClear = {0, 0, 0, 0};

// Runs of texels that are not clear, [start, end) each, per row; everything else clear.
using Runs = std::vector<std::pair<int, int>>;
gm::RefPtr<gm::Texture> runsTexture(int w, int h, const std::function<Runs(int)>& rowRuns, uint32_t seed,
                                    const std::string& name) {
  std::vector<Runs> rows;
  for (int y = 0; y < h; ++y) rows.push_back(rowRuns(y));
  return rawTexture(w, h, [&](int x, int y) {
    for (const auto& [a, b] : rows[static_cast<size_t>(y)])
      if (x >= a && x < b) return shownTexel(x, y, seed);
    return kClear;
  }, name);
}

// Runs of `len` texels from `start`, separated by the given gaps of clear texels.
Runs runsWithGaps(int start, int len, const std::vector<int>& gaps) {
  Runs r{{start, start + len}};
  for (int g : gaps) {
    const int a = r.back().second + g;
    r.push_back({a, a + len});
  }
  return r;
}

std::vector<gm::RefPtr<gm::Texture>> trimTextures() {
  std::vector<gm::RefPtr<gm::Texture>> t;
  t.push_back(runsTexture(64, 10, [](int y) { return y >= 2 && y < 8 ? Runs{{6, 57}} : Runs{}; }, 1, "clear margins"));
  t.push_back(runsTexture(72, 9, [](int y) { return Runs{{2 + 5 * y, 2 + 5 * y + 7 + y}}; }, 2, "one run a row"));
  t.push_back(runsTexture(80, 8, [](int y) {
    return y == 0 || y == 7 ? Runs{{0, 4}, {76, 80}} : Runs{{3 + y, 12}, {55, 66 - y}};
  }, 3, "two runs, at the edges in the outer rows"));
  t.push_back(runsTexture(140, 6, [](int y) { return Runs{{0, 3}, {36 + y, 44}, {80, 83 + y}, {120 - y, 140}}; }, 4,
                          "four runs"));
  t.push_back(runsTexture(200, 7, [](int y) {
    switch (y) {
      case 0: return runsWithGaps(1, 3, {33, 40, 40, 40});  // the narrowest gap first
      case 1: return runsWithGaps(1, 3, {40, 40, 34, 40});  // in the middle
      case 2: return runsWithGaps(1, 3, {40, 40, 40, 33});  // the new run's own
      case 3: return runsWithGaps(0, 3, {35, 35, 35, 35});  // all alike
      case 4: return runsWithGaps(2, 2, {34, 36, 33, 38, 32});  // six runs
      case 5: return runsWithGaps(1, 4, {32, 45, 45, 45});
      default: return runsWithGaps(0, 1, {39, 33, 39, 39});
    }
  }, 5, "five and six runs"));
  t.push_back(runsTexture(170, 8, [](int y) {
    switch (y) {
      case 0: return runsWithGaps(1, 3, {40, 40});  // three runs: no gap closes
      case 1: return runsWithGaps(2, 2, {33, 45, 45});  // four, the narrowest gap first
      case 2: return runsWithGaps(0, 3, {45, 34, 45});  // in the middle
      case 3: return runsWithGaps(1, 3, {45, 45, 33});  // the new run's own
      case 4: return runsWithGaps(3, 1, {36, 36, 36});  // all alike
      case 5: return Runs{};                            // clear beside a row that is not
      case 6: return runsWithGaps(90, 4, {33, 33});
      default: return Runs{{0, 1}, {169, 170}};
    }
  }, 15, "three and four runs"));
  // Rows that differ from the row they are kept with: runs that interleave, one row clear, runs
  // apart in one row that the other joins; an odd row count leaves the last row alone.
  t.push_back(runsTexture(120, 7, [](int y) {
    switch (y) {
      case 0: return Runs{{0, 5}, {80, 84}};
      case 1: return Runs{{40, 45}, {116, 120}};
      case 2: return Runs{};
      case 3: return Runs{{30, 33}, {70, 72}};
      case 4: return Runs{{10, 12}, {60, 62}};
      case 5: return Runs{{12, 60}};
      default: return Runs{{50, 51}};
    }
  }, 16, "rows unlike their neighbours"));
  t.push_back(runsTexture(400, 8, [](int y) {
    std::mt19937 rng(static_cast<unsigned>(100 + y));
    Runs r;
    int x = y % 3 == 0 ? 0 : static_cast<int>(rng() % 20);
    while (x < 400) {
      const int len = 1 + static_cast<int>(rng() % 6);
      r.push_back({x, std::min(400, x + len)});
      x += len + (y == 3 ? 32 : 32 + static_cast<int>(rng() % 14));
    }
    if (y == 5) r.push_back({399, 400});
    return r;
  }, 6, "many runs"));
  t.push_back(runsTexture(130, 6, [](int y) {
    switch (y) {
      case 0: return Runs{{10, 15}, {46, 50}};  // a gap of 31: one run
      case 1: return Runs{{10, 15}, {47, 50}};  // 32
      case 2: return Runs{{10, 15}, {48, 50}};  // 33
      case 3: return runsWithGaps(0, 2, {31, 32, 33, 31});
      case 4: return runsWithGaps(1, 1, {31, 31, 31, 31});
      default: return runsWithGaps(1, 1, {32, 32, 32});
    }
  }, 7, "gaps of 31, 32 and 33"));
  t.push_back(runsTexture(90, 10, [](int y) {
    if (y == 0 || y == 4 || y == 5 || y == 9) return Runs{};
    return y % 2 ? Runs{{5, 20}, {60, 70}} : Runs{{30 + y, 88}};
  }, 8, "wholly clear rows"));
  // Runs made of colour at alpha 0 only, runs that end in such texels, and lone ones far out.
  t.push_back(rawTexture(100, 6, [](int x, int y) {
    const Texel dark = {static_cast<uint8_t>(40 + x), 200, static_cast<uint8_t>(10 * y), 0};
    if (x == 0 || x == 99) return y % 2 ? dark : kClear;
    if (x >= 40 && x < 48) return dark;
    if (x >= 60 && x < 75) return x == 60 || x == 74 ? dark : shownTexel(x, y, 9, false);
    return kClear;
  }, "colour at alpha 0"));
  // Rows with two opaque bands (the second of 15 to 22 texels, one short of the shortest that
  // covers and more), translucent and clear texels between and round them.
  t.push_back(rawTexture(90, 8, [](int x, int y) {
    const Texel solid = {static_cast<uint8_t>(30 + x), static_cast<uint8_t>(200 - 9 * y), 90, 255};
    const int second = 15 + y;
    if ((x >= 3 && x < 33) || (x >= 50 && x < 50 + second)) return solid;
    if (x >= 33 && x < 50) return x % 4 == 0 ? kClear : Texel{20, 30, 40, static_cast<uint8_t>(60 + x)};
    return x < 3 ? Texel{5, 5, 5, 5} : kClear;
  }, "two opaque bands"));
  t.push_back(rawTexture(40, 7, [](int, int) { return Texel{20, 120, 130, 140}; }, "one colour"));
  t.push_back(rawTexture(30, 5, [](int, int) { return kClear; }, "clear"));
  t.push_back(rawTexture(180, 9, [](int x, int y) {
    return mix(static_cast<uint32_t>(x * 31 + y * 977)) % 25 == 0 ? shownTexel(x, y, 12) : kClear;
  }, "sparse specks"));
  t.push_back(runsTexture(150, 1, [](int) { return Runs{{0, 2}, {40, 60}, {100, 101}, {149, 150}}; }, 13, "one row"));
  t.push_back(rawTexture(1, 12, [](int, int y) { return y % 3 == 1 ? kClear : shownTexel(0, y, 14); }, "one column"));
  return t;
}

struct TrimDraw {
  const char* name;
  std::function<Rect(float, float)> src;  // from the texture's width and height
  float sx, sy, turn, tx, ty;
  int repeats;
};

const std::vector<TrimDraw>& trimDraws() {
  static const std::vector<TrimDraw> draws = {
      {"texel for pixel", [](float w, float h) { return Rect(0, 0, w, h); }, 1, 1, 0, 10, 5, 1},
      {"texel for pixel, off the left and bottom", [](float w, float h) { return Rect(0, 0, w, h); }, 1, 1, 0, -13, -3, 1},
      {"texel for pixel, off the right", [](float w, float h) { return Rect(0, 0, w, h); }, 1, 1, 0, 50, 5, 1},
      {"left part, at the left and top edges", [](float w, float h) { return Rect(0, 0, w - 5, h - 1); }, 1, 1, 0, 10, 5, 1},
      {"right part, at the right and bottom edges", [](float w, float h) { return Rect(4, 1, w - 4, h - 1); }, 1, 1, 0, 10, 5, 1},
      {"inner part", [](float w, float h) { return Rect(3, 1, w - 7, h - 2); }, 1, 1, 0, 10, 5, 1},
      {"mirrored", [](float w, float h) { return Rect(w, 0, -w, h); }, 1, 1, 0, 10, 5, 1},
      {"mirrored right part", [](float w, float h) { return Rect(w, 1, -(w - 4), h - 1); }, 1, 1, 0, 12, 4, 1},
      {"mirrored, off the left", [](float w, float h) { return Rect(w, 0, -w, h); }, 1, 1, 0, -9, 5, 1},
      {"flipped", [](float w, float h) { return Rect(0, h, w, -h); }, 1, 1, 0, 10, 5, 1},
      {"mirrored and flipped", [](float w, float h) { return Rect(w, h, -w, -h); }, 1, 1, 0, 10, 5, 1},
      {"scaled up", [](float w, float h) { return Rect(0, 0, w, h); }, 1.7f, 1.6f, 0, 4.3f, 2.6f, 1},
      {"scaled down", [](float w, float h) { return Rect(0, 0, w, h); }, 0.55f, 0.8f, 0, 6.2f, 3.1f, 1},
      {"stretched along the row", [](float w, float h) { return Rect(0, 0, w, h); }, 2, 1, 0, 5, 4, 1},
      {"shifted by a fraction", [](float w, float h) { return Rect(0, 0, w, h); }, 1, 1, 0, 7.37f, 4, 1},
      {"shifted by a fraction both ways", [](float w, float h) { return Rect(0, 0, w, h); }, 1, 1, 0, 7.5f, 4.25f, 1},
      {"part shifted by a fraction", [](float w, float h) { return Rect(3, 1, w - 6, h - 1); }, 1, 1, 0, 7.7f, 3.5f, 1},
      {"mirrored part, scaled", [](float w, float h) { return Rect(w - 2, 0, -(w - 5), h); }, 1.3f, 1, 0, 6.6f, 3, 1},
      {"turned a little", [](float w, float h) { return Rect(0, 0, w, h); }, 1, 1, 7, 10, 4, 1},
      {"turned a quarter", [](float w, float h) { return Rect(0, 0, w, h); }, 1, 1, 90, 10, 20, 1},
      {"stamped three times", [](float w, float h) { return Rect(0, 0, w, h); }, 1, 1, 0, 10, 5, 3},
      {"stamped twice, scaled", [](float w, float h) { return Rect(0, 0, w, h); }, 1.4f, 1.4f, 0, 8.5f, 3.5f, 2},
  };
  return draws;
}

// The blends the renderer tells apart; the last one's clear source does change the destination.
const BlendFunc kBlends[] = {BlendFunc::premultiplied(),
                             BlendFunc::erase(),
                             BlendFunc::additive(),
                             {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha},
                             {BlendFactor::SrcAlpha, BlendFactor::One},
                             {BlendFactor::One, BlendFactor::OneMinusSrcColor},
                             {BlendFactor::DstColor, BlendFactor::Zero}};
const Color4F kTints[] = {Color4F(1, 1, 1, 1), Color4F(0.8f, 0.5f, 1, 1), Color4F(1, 1, 1, 0.6f),
                          Color4F(0.3f, 1, 0.7f, 0.8f)};

Affine placement(const TrimDraw& d) {
  Affine m = gmtest::rotationCW(d.turn);
  m.a *= d.sx;
  m.b *= d.sx;
  m.c *= d.sy;
  m.d *= d.sy;
  m.tx = d.tx;
  m.ty = d.ty;
  return m;
}

void issue(gm::RenderContext& ctx, const gm::Texture& t, const TrimDraw& d, const Rect& src, const Color4F& tint,
           BlendFunc blend) {
  const Rect quad(0, 0, std::fabs(src.size.width), std::fabs(src.size.height));
  if (d.repeats > 1) ctx.drawTextureRepeated(t, src, quad, placement(d), tint, blend, d.repeats);
  else ctx.drawTexture(t, src, quad, placement(d), tint, blend);
}

// Random premultiplied pixels, some clear, some opaque, most translucent.
PixelBuffer randomDestination(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  PixelBuffer b;
  b.resize(w, h);
  for (size_t i = 0; i < b.rgba.size(); i += 4) {
    const uint32_t r = rng();
    const uint8_t a = r % 9 == 0 ? 0 : r % 9 == 1 ? 255 : static_cast<uint8_t>(rng());
    b.rgba[i + 3] = a;
    for (int c = 0; c < 3; ++c) b.rgba[i + static_cast<size_t>(c)] = static_cast<uint8_t>(rng() % (a + 1u));
  }
  return b;
}

// Empty when equal, else where and how the first pixel differs.
std::string firstDifference(const PixelBuffer& got, const PixelBuffer& want) {
  if (got.width != want.width || got.height != want.height || got.rgba.size() != want.rgba.size()) return "sizes differ";
  for (size_t i = 0; i < got.rgba.size(); i += 4)
    if (!std::equal(got.rgba.begin() + static_cast<long>(i), got.rgba.begin() + static_cast<long>(i) + 4,
                    want.rgba.begin() + static_cast<long>(i))) {
      std::ostringstream s;
      const size_t px = i / 4;
      s << "pixel (" << px % static_cast<size_t>(got.width) << ", row " << px / static_cast<size_t>(got.width)
        << " from the top): " << int(got.rgba[i]) << " " << int(got.rgba[i + 1]) << " " << int(got.rgba[i + 2]) << " "
        << int(got.rgba[i + 3]) << ", want " << int(want.rgba[i]) << " " << int(want.rgba[i + 1]) << " "
        << int(want.rgba[i + 2]) << " " << int(want.rgba[i + 3]);
      return s.str();
    }
  return "";
}

// The kernel sets this build and processor tell apart (useKernels: 0 AVX2, 1 SSE2, 2 scalar).
std::vector<int> kernelSets() {
  gmtest::SimdGuard restore;
  std::vector<int> sets;
  std::vector<std::pair<bool, bool>> seen;
  for (int k = 0; k < 3; ++k) {
    gmtest::useKernels(k);
    const std::pair<bool, bool> kind{gm::detail::cpuRendererSimd(), gm::detail::cpuRendererWide()};
    if (std::find(seen.begin(), seen.end(), kind) == seen.end()) {
      seen.push_back(kind);
      sets.push_back(k);
    }
  }
  return sets;
}

const char* kernelName(int k) { return k == 0 ? "AVX2" : k == 1 ? "SSE2" : "scalar"; }

// Every texture of the table through every draw, blend and tint, with and without a clip, for
// each kernel set: the texture as recorded against its unrecorded copy, one draw a session.
TEST_F(RenderTrimTest, ClearTexelsLeftOutChangeNoPixel) {
  gmtest::SimdGuard guard;
  const std::vector<int> sets = kernelSets();
  int checked = 0;
  for (const auto& texture : trimTextures()) {
    auto copy = unrecorded(texture->pixels(), texture->name());
    const int tw = texture->width(), th = texture->height();
    const int dw = tw + 40, dh = 2 * th + 12;
    const PixelBuffer start = randomDestination(dw, dh, static_cast<unsigned>(tw * 131 + th));
    for (size_t di = 0; di < trimDraws().size(); ++di) {
      const TrimDraw& d = trimDraws()[di];
      const Rect src = d.src(static_cast<float>(tw), static_cast<float>(th));
      if (std::fabs(src.size.width) < 1 || std::fabs(src.size.height) < 1) continue;  // nothing left of a thin texture
      for (size_t bi = 0; bi < std::size(kBlends); ++bi) {
        for (size_t ti = 0; ti < std::size(kTints); ++ti) {
          const bool clip = (di + bi + ti) % 3 == 0;
          for (int k : sets) {
            gmtest::useKernels(k);
            PixelBuffer got = start, want = start;
            for (auto [into, tex] : {std::pair<PixelBuffer*, gm::Texture*>{&got, texture.get()}, {&want, copy.get()}}) {
              gm::RenderContext& ctx = backend->begin(*into);
              if (clip) ctx.pushClip(Rect(17, 3, static_cast<float>(dw - 40), static_cast<float>(dh - 7)), Affine::identity());
              issue(ctx, *tex, d, src, kTints[ti], kBlends[bi]);
              if (clip) ctx.popClip();
              backend->end();
            }
            const std::string diff = firstDifference(got, want);
            ASSERT_EQ(diff, "") << texture->name() << ", " << d.name << ", blend " << bi << ", tint " << ti
                                << (clip ? ", clipped" : "") << ", " << kernelName(k);
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

// Sessions of several draws of the table's textures, over each other and under opaque fills:
// the parts left out as clear and those left out under opaque texels, together. The recorded
// textures against their unrecorded copies.
TEST_F(RenderTrimTest, StacksOfTrimmedDrawsChangeNoPixel) {
  gmtest::SimdGuard guard;
  const std::vector<int> sets = kernelSets();
  std::vector<gm::RefPtr<gm::Texture>> textures = trimTextures(), copies;
  for (const auto& t : textures) copies.push_back(unrecorded(t->pixels(), t->name()));
  std::mt19937 rng(777);
  const PixelBuffer start = randomDestination(240, 40, 99);
  for (int n = 0; n < 1500; ++n) {
    struct Item {
      size_t texture, draw, blend, tint;
      bool fill;
    };
    std::vector<Item> stack;
    const int count = 2 + static_cast<int>(rng() % 5);
    for (int i = 0; i < count; ++i)
      stack.push_back({rng() % textures.size(), rng() % trimDraws().size(), rng() % 4 == 0 ? rng() % std::size(kBlends) : 0,
                       rng() % std::size(kTints), rng() % 5 == 0});
    const int k = sets[static_cast<size_t>(n) % sets.size()];
    gmtest::useKernels(k);
    PixelBuffer got = start, want = start;
    for (int side = 0; side < 2; ++side) {
      gm::RenderContext& ctx = backend->begin(side == 0 ? got : want);
      for (const Item& it : stack) {
        if (it.fill) {
          ctx.fillRect(Rect(0, 0, 30, 6), Affine::translation(static_cast<float>(it.draw * 9), static_cast<float>(it.tint * 5)),
                       Color4F(0.2f, 0.7f, 0.4f, it.blend % 2 ? 0.5f : 1.0f), BlendFunc::premultiplied());
          continue;
        }
        const gm::Texture& t = side == 0 ? *textures[it.texture] : *copies[it.texture];
        const TrimDraw& d = trimDraws()[it.draw];
        const Rect src = d.src(static_cast<float>(t.width()), static_cast<float>(t.height()));
        if (std::fabs(src.size.width) < 1 || std::fabs(src.size.height) < 1) continue;
        issue(ctx, t, d, src, kTints[it.tint], kBlends[it.blend]);
      }
      backend->end();
    }
    ASSERT_EQ(firstDifference(got, want), "") << "stack " << n << ", " << kernelName(k);
  }
}

// Textures about as wide as the record's texel numbers reach, drawn near their right ends (where
// those numbers are largest), alone and over a fill that their opaque texels hide.
TEST_F(RenderTrimTest, WideTexturesChangeNoPixel) {
  gmtest::SimdGuard guard;
  const std::vector<int> sets = kernelSets();
  const PixelBuffer start = randomDestination(130, 14, 6);
  for (int w : {32766, 32767, 32768, 32769}) {
    auto texture = runsTexture(w, 3, [w](int y) {
      return y == 1 ? Runs{{0, 3}, {w / 2, w / 2 + 9}, {w - 70, w - 40}, {w - 2, w}}
                    : Runs{{w - 77, w - 60}, {w - 36 + y, w - 5}};
    }, static_cast<uint32_t>(w), "wide");
    auto copy = unrecorded(texture->pixels(), texture->name());
    const float fw = static_cast<float>(w);
    Affine scaled = Affine::translation(3.3f, 1.6f);
    scaled.a = 1.9f;
    scaled.d = 2.5f;
    struct Case {
      const char* name;
      Rect src;
      Affine m;
    } cases[] = {
        {"the right end", Rect(fw - 90, 0, 90, 3), Affine::translation(10, 4)},
        {"the right end, mirrored", Rect(fw, 0, -90, 3), Affine::translation(10, 4)},
        {"the whole row, its right end shown", Rect(0, 0, fw, 3), Affine::translation(100 - fw, 4)},
        {"the right end, shifted by a fraction", Rect(fw - 90, 0, 90, 3), Affine::translation(10.4f, 4.5f)},
        {"the right end, scaled", Rect(fw - 60, 0, 60, 3), scaled},
    };
    for (const Case& c : cases) {
      for (const BlendFunc& blend : {BlendFunc::premultiplied(), BlendFunc::additive(), BlendFunc::erase()}) {
        for (int k : sets) {
          gmtest::useKernels(k);
          PixelBuffer got = start, want = start;
          for (int side = 0; side < 2; ++side) {
            gm::RenderContext& ctx = backend->begin(side == 0 ? got : want);
            ctx.fillRect(Rect(0, 0, 120, 10), Affine::translation(0, 2), Color4F(0.3f, 0.2f, 0.9f, 0.8f), BlendFunc::premultiplied());
            ctx.drawTexture(side == 0 ? *texture : *copy, c.src, Rect(0, 0, std::fabs(c.src.size.width), c.src.size.height), c.m,
                            Color4F(1, 1, 1, 1), blend);
            backend->end();
          }
          ASSERT_EQ(firstDifference(got, want), "") << "width " << w << ", " << c.name << ", blend " << int(blend.src)
                                                    << "/" << int(blend.dst) << ", " << kernelName(k);
        }
      }
    }
  }
}

// Random textures of runs with gaps around the merging width, drawn from random (also fractional)
// source rectangles through random placements, blends, tints and clips.
TEST_F(RenderTrimTest, RandomDrawsChangeNoPixel) {
  gmtest::SimdGuard guard;
  const std::vector<int> sets = kernelSets();
  std::mt19937 rng(2468);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  const PixelBuffer start = randomDestination(200, 60, 4);
  for (int n = 0; n < 1500; ++n) {
    const int tw = 1 + static_cast<int>(rng() % 170), th = 1 + static_cast<int>(rng() % 12);
    const unsigned seed = static_cast<unsigned>(rng());
    auto texture = runsTexture(tw, th, [&](int y) {
      std::mt19937 r(seed + static_cast<unsigned>(y));
      Runs runs;
      if (r() % 6 == 0) return runs;  // a clear row
      for (int x = static_cast<int>(r() % 40); x < tw;) {
        const int len = 1 + static_cast<int>(r() % 8);
        runs.push_back({x, std::min(tw, x + len)});
        x += len + 20 + static_cast<int>(r() % 20);
      }
      return runs;
    }, seed, "random runs");
    auto copy = unrecorded(texture->pixels(), texture->name());
    const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
    Rect src(0, 0, fw, fh);
    if (rng() % 2) {
      const float x0 = rng() % 3 ? std::floor(uni(0, fw * 0.5f)) : uni(0, fw * 0.5f);
      const float y0 = rng() % 3 ? std::floor(uni(0, fh * 0.5f)) : uni(0, fh * 0.5f);
      const float x1 = rng() % 2 ? fw : std::max(x0 + 1, std::ceil(uni(x0, fw)));
      const float y1 = rng() % 2 ? fh : std::max(y0 + 1, std::ceil(uni(y0, fh)));
      src = Rect(x0, y0, x1 - x0, y1 - y0);
    }
    if (rng() % 4 == 0) src = Rect(src.maxX(), src.origin.y, -src.size.width, src.size.height);
    if (rng() % 6 == 0) src = Rect(src.origin.x, src.maxY(), src.size.width, -src.size.height);
    TrimDraw d{"random", [src](float, float) { return src; }, 1, 1, 0, std::floor(uni(-20, 190)), std::floor(uni(-5, 55)), 1};
    switch (rng() % 5) {
      case 0: break;  // texel for pixel
      case 1: d.tx += uni(0, 1); d.ty += uni(0, 1); break;
      case 2: d.sx = uni(0.3f, 3); d.sy = uni(0.3f, 3); d.tx += uni(0, 1); break;
      case 3: d.sx = uni(0.3f, 3) * (rng() % 2 ? -1 : 1); d.tx += 60; break;
      default: d.turn = uni(-180, 180); break;
    }
    if (rng() % 8 == 0) d.repeats = 2 + static_cast<int>(rng() % 3);
    const size_t bi = rng() % std::size(kBlends), ti = rng() % std::size(kTints);
    const bool clip = rng() % 4 == 0;
    const Rect clipRect(uni(0, 80), uni(0, 20), uni(10, 120), uni(5, 40));
    const int k = sets[rng() % sets.size()];
    gmtest::useKernels(k);
    PixelBuffer got = start, want = start;
    for (int side = 0; side < 2; ++side) {
      gm::RenderContext& ctx = backend->begin(side == 0 ? got : want);
      if (clip) ctx.pushClip(clipRect, Affine::identity());
      issue(ctx, side == 0 ? *texture : *copy, d, src, kTints[ti], kBlends[bi]);
      backend->end();
    }
    ASSERT_EQ(firstDifference(got, want), "")
        << "draw " << n << ": texture " << tw << "x" << th << ", source " << src.origin.x << " " << src.origin.y << " "
        << src.size.width << " " << src.size.height << ", scale " << d.sx << " " << d.sy << ", turn " << d.turn << ", at "
        << d.tx << " " << d.ty << ", repeats " << d.repeats << ", blend " << bi << ", tint " << ti << (clip ? ", clipped" : "")
        << ", " << kernelName(k);
  }
}

// A canvas drawn into through the backend, drawn after each change as a source: against a fresh
// texture of its pixels (whose record is found whole).
class CanvasRecordTest : public RenderTrimTest {
 protected:
  static constexpr int kW = 150, kH = 40;
  gm::RefPtr<gm::Texture> canvas = gm::RefPtr<gm::Texture>(gm::Texture::createCanvas(kW, kH, "canvas"));
  // Soft edges, clear corners.
  gm::RefPtr<gm::Texture> brush = gmtest::makeTexture(7, 7, [](int x, int y) {
    const int e = std::min(std::min(x, 6 - x), std::min(y, 6 - y));
    if (e == 0 && (x == 0 || x == 6) && (y == 0 || y == 6)) return gm::Color4B(0, 0, 0, 0);
    return gm::Color4B(static_cast<uint8_t>(30 * x), static_cast<uint8_t>(200 - 20 * y), 90,
                       static_cast<uint8_t>(e >= 2 ? 255 : 90 + 60 * e));
  });
  gm::RefPtr<gm::Texture> solid = gmtest::makeTexture(7, 7, [](int, int) { return gm::Color4B(0, 0, 0, 255); }, "solid");
  const PixelBuffer start = randomDestination(kW * 2 + 20, kH * 2 + 10, 5);
  std::vector<int> sets = kernelSets();

  RenderTarget target() { return RenderTarget::canvas(*canvas); }
  // `x`, `y`: the stamp's bottom-left corner in the canvas (y up from its bottom row).
  void stamp(gm::RenderContext& ctx, float x, float y, BlendFunc blend = BlendFunc::premultiplied(), int times = 1) {
    const gm::Texture& t = blend.src == BlendFactor::Zero ? *solid : *brush;
    ctx.drawTextureRepeated(t, Rect(0, 0, 7, 7), Rect(0, 0, 7, 7), Affine::translation(x, y), Color4F(1, 1, 1, 1), blend,
                            times);
  }
  void stampSession(float x, float y, BlendFunc blend = BlendFunc::premultiplied()) {
    stamp(backend->begin(target()), x, y, blend);
    backend->end();
  }
  // Makes canvas texel rows [top, top + n) (from the top) clear, across the whole width.
  void eraseRows(int top, int n) {
    gm::RenderContext& ctx = backend->begin(target());
    ctx.fillRect(Rect(0, 0, kW, static_cast<float>(n)), Affine::translation(0, static_cast<float>(kH - top - n)),
                 Color4F(0, 0, 0, 1), BlendFunc::erase());
    backend->end();
  }
  bool rowsClear(int top, int n) const {
    const PixelBuffer& p = canvas->pixels();
    for (int y = top; y < top + n; ++y)
      for (int x = 0; x < kW * 4; ++x)
        if (p.row(y)[x] != 0) return false;
    return true;
  }

  // The canvas as a source, texel for pixel, mirrored, scaled and shifted, over a fill that an
  // opaque part of it hides, in each kernel set: the same pixels as a texture of its pixels.
  void expectDrawnAsItsPixels(const std::string& step) {
    {  // a session begun flushes the open ones: the canvas then holds all drawn into it so far
      PixelBuffer scratch;
      scratch.resize(1, 1);
      backend->begin(scratch);
      backend->end();
    }
    auto copy = gm::RefPtr<gm::Texture>(gm::Texture::create(canvas->pixels(), "copy"));
    const BlendFunc over = BlendFunc::premultiplied();
    for (int k : sets) {
      gmtest::useKernels(k);
      for (int how = 0; how < 5; ++how) {
        PixelBuffer got = start, want = start;
        for (int side = 0; side < 2; ++side) {
          const gm::Texture& t = side == 0 ? *canvas : *copy;
          gm::RenderContext& ctx = backend->begin(side == 0 ? got : want);
          const Rect whole(0, 0, kW, kH);
          switch (how) {
            case 0: ctx.drawTexture(t, whole, whole, Affine::translation(5, 3), Color4F(1, 1, 1, 1), over); break;
            case 1:
              ctx.drawTexture(t, Rect(kW, 0, -kW, kH), whole, Affine::translation(12, 40), Color4F(1, 1, 1, 1),
                              BlendFunc::additive());
              break;
            case 2: {
              Affine m = Affine::translation(3.3f, 2.6f);
              m.a = 1.37f;
              m.d = 1.21f;
              ctx.drawTexture(t, whole, whole, m, Color4F(0.9f, 0.6f, 1, 0.8f), over);
              break;
            }
            case 3:
              ctx.drawTexture(t, Rect(2, 1, kW - 3, kH - 1), Rect(0, 0, kW - 3, kH - 1), Affine::translation(9.5f, 7.25f),
                              Color4F(1, 1, 1, 1), BlendFunc::erase());
              break;
            default:  // an opaque row of the canvas hides the fill under it
              ctx.fillRect(Rect(0, 0, kW + 20, kH), Affine::translation(0, 6), Color4F(0.1f, 0.8f, 0.3f, 0.7f), over);
              ctx.drawTexture(t, whole, whole, Affine::translation(8, 6), Color4F(1, 1, 1, 1), over);
              break;
          }
          backend->end();
        }
        const std::string diff = firstDifference(got, want);
        ASSERT_EQ(diff, "") << step << ", draw " << how << ", " << kernelName(k);
      }
    }
  }
};

TEST_F(CanvasRecordTest, ScriptedChanges) {
  gmtest::SimdGuard guard;
  backend->clear(target(), Color4F(0.9f, 0.3f, 0.5f, 1));
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("cleared to one colour"));
  stampSession(30, 20);  // one colour becomes two
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a stamp on one colour"));
  backend->clear(target(), Color4F(0, 0, 0, 0));
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("cleared"));
  stampSession(20, 25);
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a stamp into clear rows"));
  // Writes at each edge, partly outside, one session each.
  stampSession(60, -3);
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a stamp at the bottom edge"));
  stampSession(80, kH - 2);
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a stamp at the top edge"));
  stampSession(kW - 3, 12);
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a stamp at the right edge"));
  stampSession(-4, 3);
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a stamp at the left edge"));
  {  // several stamps, one repeated, in one session
    gm::RenderContext& ctx = backend->begin(target());
    stamp(ctx, 100, 5);
    stamp(ctx, 104, 30, BlendFunc::premultiplied(), 3);
    stamp(ctx, 10, 14, BlendFunc::additive());
    backend->end();
  }
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a session of stamps"));
  // A fill paints whole rows opaque; erasing makes rows clear (and no longer opaque).
  {
    gm::RenderContext& ctx = backend->begin(target());
    ctx.fillRect(Rect(0, 0, kW, 5), Affine::translation(0, 15), Color4F(0.4f, 0.2f, 0.9f, 1), BlendFunc::premultiplied());
    backend->end();
  }
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a fill"));
  eraseRows(18, 6);
  ASSERT_TRUE(rowsClear(18, 6));
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("rows erased"));
  stampSession(40, kH - 24 - 2, BlendFunc::erase());
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("an erasing stamp"));
  {
    gm::RenderContext& ctx = backend->begin(target());
    ctx.fillRect(Rect(0, 0, 9, 2), Affine::translation(100, static_cast<float>(kH - 22)), Color4F(1, 0.8f, 0.1f, 0.6f),
                 BlendFunc::premultiplied());
    backend->end();
  }
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a fill into erased rows"));
  backend->begin(target());
  backend->end();
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a session drawing nothing"));

  // Erasing stamps make the only shown texels of their rows clear; then those rows get paint
  // elsewhere.
  eraseRows(0, kH);
  stampSession(50, 10);
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a stamp on a clear canvas"));
  stampSession(50, 10, BlendFunc::erase());
  ASSERT_TRUE(rowsClear(0, kH));
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("the stamp erased"));
  stampSession(120, 11);
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a stamp into the rows erased"));

  // Many sessions between two draws of the canvas; the first paints into rows that stay clear
  // in the rest. Up to 64 are remembered one by one; past that the canvas is looked at whole.
  for (int sessions : {64, 65, 70}) {
    eraseRows(26, 10);
    ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("rows erased before many sessions"));
    stampSession(static_cast<float>(sessions), static_cast<float>(kH - 34));  // rows 27 to 33
    for (int s = 1; s < sessions; ++s) stampSession(static_cast<float>((s * 37) % (kW - 7)), static_cast<float>(kH - 9));
    ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels(std::to_string(sessions) + " sessions"));
  }

  // Drawn as a source while a session drawing into it is still open, twice, then after.
  eraseRows(0, kH);
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("all erased"));
  {
    gm::RenderContext& ctx = backend->begin(target());
    stamp(ctx, 10, 30);
    ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("drawn into by an open session"));
    stamp(ctx, 50, 10);
    ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("drawn into again by the open session"));
    stamp(ctx, 90, 2);
    backend->end();
  }
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("after the session drawn from ended"));

  // New pixels set from outside, as a label's redrawn text has.
  gmtest::fillBuffer(canvas->mutablePixels(), {0, 0, 0, 0});
  canvas->mutablePixels().row(kH - 1)[4 * 7 + 3] = 255;
  canvas->touch();
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("new pixels"));
  stampSession(3, 16);
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a stamp over new pixels"));
  backend->clear(target(), Color4F(0.2f, 0.6f, 0.5f, 0.5f));
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("cleared to a translucent colour"));

  // A clear and a session in one: the clear may wait for the session's draws.
  {
    gm::RenderContext& ctx = backend->beginCleared(target(), Color4F(0, 0, 0, 0));
    stamp(ctx, 70, 20);
    backend->end();
  }
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("cleared with a stamp in the same session"));
  {
    gm::RenderContext& ctx = backend->beginCleared(target(), Color4F(0.7f, 0.7f, 0.1f, 1));
    stamp(ctx, 5, 5);
    ctx.fillRect(Rect(0, 0, 20, 3), Affine::translation(100, 30), Color4F(0, 0, 0, 1), BlendFunc::erase());
    backend->end();
  }
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("cleared to a colour with draws in the same session"));
  stampSession(130, 0);
  ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("a stamp after a session that cleared"));
}

// A random walk over the same kinds of change, bursts of sessions and nested sessions included.
TEST_F(CanvasRecordTest, RandomChanges) {
  gmtest::SimdGuard guard;
  std::mt19937 rng(31337);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  const BlendFunc blends[] = {BlendFunc::premultiplied(), BlendFunc::premultiplied(), BlendFunc::erase(), BlendFunc::additive()};
  backend->clear(target(), Color4F(0, 0, 0, 0));
  for (int step = 0; step < 120; ++step) {
    const int kind = static_cast<int>(rng() % 12);
    std::string what;
    if (kind <= 4) {
      what = "stamps";
      gm::RenderContext& ctx = backend->begin(target());
      const int n = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < n; ++i)
        stamp(ctx, std::floor(uni(-6, kW)), rng() % 2 ? std::floor(uni(-6, kH)) : uni(-6, kH), blends[rng() % 4],
              1 + static_cast<int>(rng() % 3));
      backend->end();
    } else if (kind == 5) {
      what = "rows erased";
      const int top = static_cast<int>(rng() % kH);
      eraseRows(top, std::min(kH - top, 1 + static_cast<int>(rng() % 8)));
    } else if (kind == 6) {
      what = "a fill";
      gm::RenderContext& ctx = backend->begin(target());
      ctx.fillRect(Rect(0, 0, uni(2, kW), uni(1, 6)), Affine::translation(std::floor(uni(-5, kW)), std::floor(uni(-3, kH))),
                   Color4F(uni(0, 1), uni(0, 1), uni(0, 1), rng() % 2 ? 1.0f : 0.5f), BlendFunc::premultiplied());
      backend->end();
    } else if (kind == 7) {
      what = "cleared";
      const Color4F colour = rng() % 2 ? Color4F(0, 0, 0, 0) : Color4F(0.3f, 0.1f, 0.8f, 1);
      if (rng() % 2) {
        backend->clear(target(), colour);
      } else {
        what = "cleared with stamps";
        gm::RenderContext& ctx = backend->beginCleared(target(), colour);
        for (int i = 0; i < 2; ++i) stamp(ctx, std::floor(uni(-6, kW)), std::floor(uni(-6, kH)), blends[rng() % 4]);
        backend->end();
      }
    } else if (kind == 8) {
      what = "a burst of sessions";
      const int n = 60 + static_cast<int>(rng() % 10);
      for (int i = 0; i < n; ++i) stampSession(std::floor(uni(-6, kW)), std::floor(uni(-6, kH)), blends[rng() % 4]);
    } else if (kind == 9) {
      what = "a nested draw";
      gm::RenderContext& ctx = backend->begin(target());
      stamp(ctx, std::floor(uni(-6, kW)), std::floor(uni(-6, kH)));
      ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("step " + std::to_string(step) + ", inside the session"));
      stamp(ctx, std::floor(uni(-6, kW)), std::floor(uni(-6, kH)), blends[rng() % 4]);
      backend->end();
    } else if (kind == 10) {
      what = "nothing drawn";
      backend->begin(target());
      backend->end();
    } else {
      what = "stamps, no draw between";
      for (int i = 0; i < 3; ++i) stampSession(std::floor(uni(-6, kW)), std::floor(uni(-6, kH)), blends[rng() % 4]);
    }
    ASSERT_NO_FATAL_FAILURE(expectDrawnAsItsPixels("step " + std::to_string(step) + ", " + what));
  }
}

#if defined(__x86_64__) && defined(__GNUC__)

// XINUSE: which register state is not in its initial configuration; bit 2 the YMM upper halves.
__attribute__((target("xsave"))) unsigned long long stateInUse() { return __builtin_ia32_xgetbv(1); }

bool ymmUpperInUse() { return (stateInUse() & 4u) != 0; }

// Run only where AVX2 is there. The first as a wide kernel that skipped VZEROUPPER would leave
// them; the second so that each path is judged on its own after one that left them in use.
void dirtyUpperHalves() { __asm__ volatile("vpcmpeqd %%ymm15, %%ymm15, %%ymm15" ::: "xmm15"); }
void clearUpperHalves() { __asm__ volatile("vzeroupper" ::: "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"); }

// Empty when XGETBV with ECX = 1 tells whether the upper halves hold data, else why not. Run
// after other tests, the upper halves may be in use already: they are cleared first, and the
// check must see them in use once something is left there.
std::string whyNoInUseCheck() {
  if (!__builtin_cpu_supports("avx2")) return "the processor has no AVX2";
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0) return "XGETBV is not enabled (no OSXSAVE)";
  if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d) || (a & 4u) == 0) return "XGETBV with ECX=1 is not available";
  if (!gm::detail::cpuRendererWide()) return "the renderer's wide kernels are off in this build";
  clearUpperHalves();
  if (ymmUpperInUse()) return "XINUSE shows the upper halves in use right after VZEROUPPER";
  dirtyUpperHalves();
  const bool seen = ymmUpperInUse();
  clearUpperHalves();
  if (!seen) return "XINUSE does not show data left in the upper halves";
  return "";
}

// Rows of every length from 1 to 40 through each wide path: afterwards (and before) no upper
// half of a 256-bit register may hold data, or the SSE2 code that runs next pays for it.
TEST_F(RenderTrimTest, WideKernelsHandBackWithUpperHalvesClear) {
  gmtest::SimdGuard guard;
  gmtest::useKernels(0);
  const std::string why = whyNoInUseCheck();
  if (!why.empty()) GTEST_SKIP() << why;
  const Color4F plain(1, 1, 1, 1), tint(0.8f, 0.6f, 1, 0.9f);
  const BlendFunc over = BlendFunc::premultiplied();
  // Texels none of which are clear, opaque and translucent mixed (not one colour).
  auto row = rawTexture(48, 3, [](int x, int y) { return shownTexel(x, y, 21, false); }, "row");
  struct Path {
    const char* name;
    std::function<void(gm::RenderContext&, int)> draw;  // n pixels of one row
  };
  const std::vector<Path> paths = {
      {"texel over", [&](gm::RenderContext& c, int n) {
         c.drawTexture(*row, Rect(2, 1, static_cast<float>(n), 1), Rect(0, 0, static_cast<float>(n), 1), Affine::translation(3, 2), plain, over);
       }},
      {"texel over, tinted", [&](gm::RenderContext& c, int n) {
         c.drawTexture(*row, Rect(2, 1, static_cast<float>(n), 1), Rect(0, 0, static_cast<float>(n), 1), Affine::translation(3, 2), tint, over);
       }},
      {"texel over, mirrored", [&](gm::RenderContext& c, int n) {
         c.drawTexture(*row, Rect(static_cast<float>(n + 2), 1, static_cast<float>(-n), 1), Rect(0, 0, static_cast<float>(n), 1), Affine::translation(3, 2), plain, over);
       }},
      {"texel over, repeated", [&](gm::RenderContext& c, int n) {
         c.drawTextureRepeated(*row, Rect(2, 1, static_cast<float>(n), 1), Rect(0, 0, static_cast<float>(n), 1), Affine::translation(3, 2), tint, over, 2);
       }},
      {"bilinear, a part", [&](gm::RenderContext& c, int n) {
         c.drawTexture(*row, Rect(2, 0, static_cast<float>(n), 3), Rect(0, 0, static_cast<float>(n), 1), Affine::translation(3.4f, 2), plain, over);
       }},
      {"bilinear, tinted, clamped at both ends", [&](gm::RenderContext& c, int n) {
         c.drawTexture(*row, Rect(0, 0, 48, 3), Rect(0, 0, static_cast<float>(n), 1), Affine::translation(3.5f, 2), tint, over);
       }},
      {"bilinear, scaled up, clamped", [&](gm::RenderContext& c, int n) {
         c.drawTexture(*row, Rect(5, 1, 3, 1), Rect(0, 0, static_cast<float>(n), 1), Affine::translation(3, 2), plain, over);
       }},
      {"bilinear, turned", [&](gm::RenderContext& c, int n) {
         Affine m = gmtest::rotationCW(1.5f);
         m.tx = 3;
         m.ty = 1.5f;
         c.drawTexture(*row, Rect(2, 0, static_cast<float>(n), 3), Rect(0, 0, static_cast<float>(n), 2), m, tint, over);
       }},
      {"fill over", [&](gm::RenderContext& c, int n) {
         c.fillRect(Rect(0, 0, static_cast<float>(n), 1), Affine::translation(3, 2), Color4F(0.2f, 0.5f, 0.9f, 0.6f), over);
       }},
      {"fill over, opaque", [&](gm::RenderContext& c, int n) {
         c.fillRect(Rect(0, 0, static_cast<float>(n), 1), Affine::translation(3, 2), Color4F(0.2f, 0.5f, 0.9f, 1), over);
       }},
  };
  PixelBuffer target = randomDestination(48, 6, 8);
  for (const Path& p : paths) {
    for (int n = 1; n <= 40; ++n) {
      ASSERT_FALSE(ymmUpperInUse()) << "before " << p.name << ", " << n << " pixels";
      gm::RenderContext& ctx = backend->begin(target);
      p.draw(ctx, n);
      backend->end();
      const bool inUse = ymmUpperInUse();
      EXPECT_FALSE(inUse) << p.name << ", " << n << " pixels";
      if (inUse) clearUpperHalves();
    }
  }
}

#endif

}  // namespace
