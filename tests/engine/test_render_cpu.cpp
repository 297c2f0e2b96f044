// The CPU renderer on its own: blending, coverage, sampling, modulation, clipping, bad input,
// the vector kernels against the scalar ones, and repeated draws folded into one pass.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "glimmora/render.h"
#include "test_render_helpers.h"

namespace {

using gm::Affine;
using gm::BlendFactor;
using gm::BlendFunc;
using gm::Color4F;
using gm::PixelBuffer;
using gm::Rect;
using gmtest::pixelAt;
using gmtest::Rgba;

class RenderCpuTest : public gmtest::PoolTest {
 protected:
  std::unique_ptr<gm::RenderBackend> backend = gm::makeCpuRenderer();
};

// GL blending on premultiplied 0..1 values, as the reference the 8-bit kernels approximate.
double glFactor(BlendFactor f, const Rgba& s, const Rgba& d, int c) {
  auto n = [](int v) { return v / 255.0; };
  switch (f) {
    case BlendFactor::Zero: return 0;
    case BlendFactor::One: return 1;
    case BlendFactor::SrcColor: return n(s[c]);
    case BlendFactor::OneMinusSrcColor: return 1 - n(s[c]);
    case BlendFactor::SrcAlpha: return n(s[3]);
    case BlendFactor::OneMinusSrcAlpha: return 1 - n(s[3]);
    case BlendFactor::DstAlpha: return n(d[3]);
    case BlendFactor::OneMinusDstAlpha: return 1 - n(d[3]);
    case BlendFactor::DstColor: return n(d[c]);
    case BlendFactor::OneMinusDstColor: return 1 - n(d[c]);
  }
  return 0;
}

Rgba glBlend(const Rgba& s, const Rgba& d, BlendFunc f) {
  Rgba out{};
  for (int c = 0; c < 4; ++c) {
    const double v = s[c] * glFactor(f.src, s, d, c) + d[c] * glFactor(f.dst, s, d, c);
    out[c] = static_cast<int>(std::lround(std::min(255.0, v)));
  }
  return out;
}

struct BlendCase {
  const char* name;
  BlendFunc func;
};

const BlendCase kBlendCases[] = {
    {"premultiplied", BlendFunc::premultiplied()},
    {"erase", BlendFunc::erase()},
    {"alpha", {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha}},
    {"additive_alpha", BlendFunc::additive()},
    {"add", {BlendFactor::One, BlendFactor::One}},
    {"copy", {BlendFactor::One, BlendFactor::Zero}},
    {"multiply", {BlendFactor::DstColor, BlendFactor::Zero}},
    {"screen", {BlendFactor::OneMinusDstColor, BlendFactor::One}},
    {"modulate_dst", {BlendFactor::Zero, BlendFactor::SrcColor}},
    {"dst_alpha", {BlendFactor::DstAlpha, BlendFactor::OneMinusSrcAlpha}},
    {"one_minus_dst_alpha", {BlendFactor::OneMinusDstAlpha, BlendFactor::One}},
    {"src_color_pair", {BlendFactor::SrcColor, BlendFactor::OneMinusSrcColor}},
};

// Source and destination pairs (premultiplied, so each colour <= its alpha).
const std::pair<Rgba, Rgba> kPixelPairs[] = {
    {{200, 100, 50, 255}, {10, 20, 30, 255}},   // opaque over opaque
    {{60, 30, 0, 128}, {40, 200, 90, 255}},     // half transparent over opaque
    {{0, 0, 0, 0}, {40, 200, 90, 200}},         // nothing over something
    {{255, 255, 255, 255}, {0, 0, 0, 0}},       // opaque over nothing
    {{30, 60, 90, 100}, {100, 50, 20, 120}},    // translucent over translucent
    {{250, 250, 250, 255}, {250, 250, 250, 255}}, // additive pairs saturate here
};

// Each pair, every blend, through the exact-copy path (texel-aligned), the bilinear path (a
// stretched uniform texture) and fills, with the vector and the scalar kernels; widths 7 and 9
// exercise the tails of the 4- and 2-pixel loops.
TEST_F(RenderCpuTest, BlendFunctionsFollowTheGlFormula) {
  gmtest::SimdGuard guard;
  for (const BlendCase& bc : kBlendCases) {
    for (const auto& [src, dst] : kPixelPairs) {
      const Rgba expected = glBlend(src, dst, bc.func);
      for (bool simd : {true, false}) {
        gm::detail::setCpuRendererSimd(simd);
        for (int path = 0; path < 3; ++path) {
          SCOPED_TRACE(std::string(bc.name) + " simd=" + std::to_string(simd) + " path=" + std::to_string(path));
          PixelBuffer target;
          target.resize(9, 3);
          gmtest::fillBuffer(target, dst);
          gm::RenderContext& ctx = backend->begin(target);
          if (path == 2) {
            // Fills take a straight colour; feed the premultiplied one back through it.
            const double a = src[3] / 255.0;
            const Color4F straight(a > 0 ? src[0] / 255.0 / a : 0, a > 0 ? src[1] / 255.0 / a : 0,
                                   a > 0 ? src[2] / 255.0 / a : 0, a);
            // Blend the straight colour: the expected value then uses the straight source.
            ctx.fillRect(Rect(0, 1, 7, 1), Affine::identity(), straight, bc.func);
          } else {
            auto tex = gmtest::makeTexture(4, 4, [&](int, int) { return gm::Color4B(0, 0, 0, 0); });
            // Write the premultiplied texels directly (they need not be reachable from straight ones).
            for (size_t i = 0; i < tex->mutablePixels().rgba.size(); i += 4)
              for (int c = 0; c < 4; ++c) tex->mutablePixels().rgba[i + c] = static_cast<uint8_t>(src[c]);
            const Rect srcRect = path == 0 ? Rect(0, 0, 4, 1) : Rect(0, 0, 4, 4);
            const Rect quad = path == 0 ? Rect(0, 1, 4, 1) : Rect(0, 1, 7, 1);
            ctx.drawTexture(*tex, srcRect, quad, Affine::identity(), Color4F(1, 1, 1, 1), bc.func);
            if (path == 0)
              ctx.drawTexture(*tex, srcRect, Rect(4, 1, 4, 1), Affine::identity(), Color4F(1, 1, 1, 1), bc.func);
          }
          backend->end();
          Rgba exp = expected;
          if (path == 2) {
            const double a = src[3] / 255.0;
            Rgba straight8{static_cast<int>(std::lround(a > 0 ? src[0] / a : 0)),
                           static_cast<int>(std::lround(a > 0 ? src[1] / a : 0)),
                           static_cast<int>(std::lround(a > 0 ? src[2] / a : 0)), src[3]};
            exp = glBlend(straight8, dst, bc.func);
          }
          const int covered = path == 0 ? 8 : 7;
          for (int x = 0; x < 9; ++x) {
            const Rgba got = pixelAt(target, x, 1);
            const Rgba want = x < covered ? exp : dst;
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1) << "x=" << x << " channel " << c;
          }
          // Rows outside the quad are untouched.
          EXPECT_EQ(pixelAt(target, 3, 0), dst);
          EXPECT_EQ(pixelAt(target, 3, 2), dst);
        }
      }
    }
  }
}

// Pixels whose centres lie inside the quad are drawn, and no others.
TEST_F(RenderCpuTest, CoverageFollowsPixelCentres) {
  struct Case {
    Rect quad;
    int x0, x1, y0, y1;  // expected covered box, half-open, y up
  } cases[] = {
      {Rect(2, 3, 4, 5), 2, 6, 3, 8},
      {Rect(2.4f, 3.6f, 2.2f, 1.0f), 2, 5, 4, 5},
      {Rect(1.4f, 1.4f, 0.8f, 0.8f), 1, 2, 1, 2},  // smaller than a pixel, over one centre
      {Rect(0.1f, 0.1f, 0.3f, 0.3f), 0, 0, 0, 0},  // between centres: nothing
      {Rect(-5, -5, 8, 8), 0, 3, 0, 3},           // partly off the target
      {Rect(10, 1, 30, 2), 10, 16, 1, 3},         // cut by the right edge
  };
  for (const Case& c : cases) {
    PixelBuffer target;
    target.resize(16, 12);
    gm::RenderContext& ctx = backend->begin(target);
    ctx.fillRect(c.quad, Affine::identity(), Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
    backend->end();
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        EXPECT_EQ(pixelAt(target, x, y)[3], inside ? 255 : 0)
            << "quad " << c.quad.origin.x << "," << c.quad.origin.y << " pixel " << x << "," << y;
      }
  }
}

// Quads that share edges, under rotation and fractional offsets, draw every pixel once.
TEST_F(RenderCpuTest, SharedEdgesAreDrawnOnce) {
  for (float degrees : {0.0f, 17.0f, 30.0f, 90.0f, 135.0f}) {
    PixelBuffer target;
    target.resize(80, 80);
    Affine m = gmtest::rotationCW(degrees);
    m.tx = 40.25f;
    m.ty = 39.7f;
    gm::RenderContext& ctx = backend->begin(target);
    const gm::BlendFunc add{BlendFactor::One, BlendFactor::One};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        ctx.fillRect(Rect(-14.6f + i * 7.3f, -10.2f + j * 5.1f, 7.3f, 5.1f), m, Color4F(0.2f, 0.2f, 0.2f, 0.2f), add);
    backend->end();
    int covered = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x) {
        const int a = pixelAt(target, x, y)[3];
        ASSERT_TRUE(a == 0 || a == 51) << degrees << " deg pixel " << x << "," << y << " alpha " << a;
        covered += a == 51;
      }
    EXPECT_EQ(pixelAt(target, 40, 39)[3], 51);
    // 29.2 x 20.4 = 595.7 pixels of area; the count differs only along the outline.
    EXPECT_NEAR(covered, 595.7, 60.0) << degrees;
  }
}

// Texel-aligned draws copy exactly, also mirrored or turned by a right angle.
TEST_F(RenderCpuTest, AlignedDrawsMapTexelsExactly) {
  const int w = 5, h = 3;
  auto tex = gmtest::makeTexture(w, h, [](int x, int y) {
    return gm::Color4B(static_cast<uint8_t>(40 * x + 10), static_cast<uint8_t>(60 * y + 20), 99, 255);
  });
  struct Case {
    const char* name;
    Rect src;
    Affine m;
    std::function<std::pair<int, int>(int, int)> where;  // texel -> window pixel
  };
  Affine rot = gmtest::rotationCW(90);
  rot.tx = 10;
  rot.ty = 30;
  const Case cases[] = {
      {"plain", Rect(0, 0, w, h), Affine::translation(10, 20), [&](int tx, int ty) { return std::make_pair(10 + tx, 20 + h - 1 - ty); }},
      {"mirror_x", Rect(w, 0, -w, h), Affine::translation(10, 20), [&](int tx, int ty) { return std::make_pair(10 + w - 1 - tx, 20 + h - 1 - ty); }},
      {"mirror_y", Rect(0, h, w, -h), Affine::translation(10, 20), [&](int tx, int ty) { return std::make_pair(10 + tx, 20 + ty); }},
      {"rotated_cw_90", Rect(0, 0, w, h), rot, [&](int tx, int ty) { return std::make_pair(10 + h - 1 - ty, 29 - tx); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer target;
    target.resize(40, 40);
    gm::RenderContext& ctx = backend->begin(target);
    ctx.drawTexture(*tex, c.src, Rect(0, 0, w, h), c.m, Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
    backend->end();
    int drawn = 0;
    for (size_t i = 3; i < target.rgba.size(); i += 4) drawn += target.rgba[i] != 0;
    EXPECT_EQ(drawn, w * h);
    for (int ty = 0; ty < h; ++ty)
      for (int tx = 0; tx < w; ++tx) {
        const auto [x, y] = c.where(tx, ty);
        const uint8_t* t = tex->pixels().row(ty) + tx * 4;
        EXPECT_EQ(pixelAt(target, x, y), (Rgba{t[0], t[1], t[2], t[3]})) << "texel " << tx << "," << ty;
      }
  }
}

// An opaque row is copied, not blended: runs on either side of the length where the copy changes
// how it moves bytes, starting at each of the four texel positions within 16 bytes, must put
// every texel where it belongs and leave the pixels around them as they were.
TEST_F(RenderCpuTest, LongOpaqueRunsAreCopiedExactly) {
  for (const int w : {511, 512, 513, 700})
    for (const int x : {20, 21, 22, 23}) {
      auto tex = gmtest::makeTexture(w, 2, [](int tx, int ty) {
        return gm::Color4B(static_cast<uint8_t>(tx), static_cast<uint8_t>(tx >> 8), static_cast<uint8_t>(7 * ty + 1), 255);
      });
      PixelBuffer target;
      target.resize(760, 4);
      gmtest::fillBuffer(target, {9, 8, 7, 255});
      const PixelBuffer before = target;
      gm::RenderContext& ctx = backend->begin(target);
      ctx.drawTexture(*tex, Rect(0, 0, static_cast<float>(w), 2), Rect(0, 0, static_cast<float>(w), 2),
                      Affine::translation(static_cast<float>(x), 1), Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
      backend->end();
      for (int y = 0; y < 4; ++y)
        for (int px = 0; px < 760; ++px) {
          const bool inside = y >= 1 && y < 3 && px >= x && px < x + w;
          const uint8_t* want = inside ? tex->pixels().row(y - 1) + (px - x) * 4 : before.row(y) + px * 4;
          ASSERT_EQ(std::memcmp(target.row(y) + px * 4, want, 4), 0) << "width " << w << " at " << x << ": pixel " << px << "," << y;
        }
    }
}

// Magnified two-texel image: a ramp from black to white, held flat at the clamped ends.
TEST_F(RenderCpuTest, BilinearSamplingInterpolatesBetweenTexels) {
  auto tex = gmtest::makeTexture(2, 1, [](int x, int) { return x == 0 ? gm::Color4B(0, 0, 0, 255) : gm::Color4B(255, 255, 255, 255); });
  PixelBuffer target;
  target.resize(8, 1);
  gm::RenderContext& ctx = backend->begin(target);
  ctx.drawTexture(*tex, Rect(0, 0, 2, 1), Rect(0, 0, 8, 1), Affine::identity(), Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
  backend->end();
  // Texel-space sample points (u - 0.5) are -0.375, -0.125, 0.125, ..., 1.375.
  const double expected[8] = {0, 0, 0.125, 0.375, 0.625, 0.875, 1, 1};
  for (int x = 0; x < 8; ++x) {
    EXPECT_NEAR(pixelAt(target, x, 0)[0], expected[x] * 255, 2.5) << x;
    EXPECT_EQ(pixelAt(target, x, 0)[3], 255);
  }
}

// Only the source rectangle is sampled, even at its edges and under rotation.
TEST_F(RenderCpuTest, SourceRectangleDoesNotBleed) {
  auto tex = gmtest::makeTexture(4, 2, [](int x, int) { return x < 2 ? gm::Color4B(255, 0, 0, 255) : gm::Color4B(0, 255, 0, 255); });
  PixelBuffer target;
  target.resize(60, 60);
  Affine m = gmtest::rotationCW(10);
  m.tx = 20.3f;
  m.ty = 15.6f;
  gm::RenderContext& ctx = backend->begin(target);
  ctx.drawTexture(*tex, Rect(0, 0, 2, 2), Rect(0, 0, 25, 25), m, Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
  backend->end();
  int red = 0;
  for (size_t i = 0; i < target.rgba.size(); i += 4) {
    EXPECT_EQ(target.rgba[i + 1], 0);
    red += target.rgba[i] == 255;
  }
  EXPECT_GT(red, 500);
}

TEST_F(RenderCpuTest, ModulationMultipliesPremultipliedTexels) {
  auto tex = gmtest::makeTexture(4, 4, [](int, int) { return gm::Color4B(255, 255, 255, 255); });
  struct Case {
    Color4F mod;
    Rgba expected;
  } cases[] = {
      {Color4F(1, 1, 1, 1), {255, 255, 255, 255}},
      {Color4F(1, 0.5f, 0, 1), {255, 128, 0, 255}},
      {Color4F(1, 1, 1, 0.5f), {128, 128, 128, 128}},
      {Color4F(1, 0.5f, 0, 0.5f), {128, 64, 0, 128}},
      {Color4F(1, 1, 1, 0), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    PixelBuffer target;
    target.resize(4, 4);
    gm::RenderContext& ctx = backend->begin(target);
    ctx.drawTexture(*tex, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), Affine::identity(), c.mod, BlendFunc::premultiplied());
    backend->end();
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(pixelAt(target, 2, 2)[ch], c.expected[ch], 1) << ch;
  }
}

TEST_F(RenderCpuTest, ClipsNestAndRestore) {
  PixelBuffer target;
  target.resize(30, 30);
  gm::RenderContext& ctx = backend->begin(target);
  const Affine shift = Affine::translation(5, 5);
  ctx.pushClip(Rect(0, 0, 10, 10), shift);  // window 5..15
  ctx.pushClip(Rect(8, 8, 20, 20), Affine::identity());  // window 8..28, intersected: 8..15
  ctx.fillRect(Rect(0, 0, 30, 30), Affine::identity(), Color4F(1, 0, 0, 1), BlendFunc::premultiplied());
  ctx.popClip();
  ctx.fillRect(Rect(0, 0, 30, 30), Affine::identity(), Color4F(0, 1, 0, 1), BlendFunc{BlendFactor::One, BlendFactor::One});
  ctx.popClip();
  ctx.popClip();  // one pop too many is ignored
  ctx.fillRect(Rect(0, 0, 30, 30), Affine::identity(), Color4F(0, 0, 1, 1), {BlendFactor::One, BlendFactor::One});
  backend->end();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const Rgba p = pixelAt(target, x, y);
      const bool inner = x >= 8 && x < 15 && y >= 8 && y < 15;
      const bool outer = x >= 5 && x < 15 && y >= 5 && y < 15;
      EXPECT_EQ(p[0], inner ? 255 : 0) << x << "," << y;
      EXPECT_EQ(p[1], outer ? 255 : 0) << x << "," << y;
      EXPECT_EQ(p[2], 255) << x << "," << y;
    }
}

// Bad geometry or texture input draws nothing and never reads outside the texture.
TEST_F(RenderCpuTest, DegenerateInputDrawsNothing) {
  auto tex = gmtest::makeTexture(8, 8, [](int, int) { return gm::Color4B(255, 255, 255, 255); });
  auto empty = gm::RefPtr<gm::Texture>(gm::Texture::create(PixelBuffer(), "empty"));
  const float nan = std::nanf("");
  const float inf = INFINITY;
  Affine zero{0, 0, 0, 0, 5, 5};
  Affine nanM = Affine::identity();
  nanM.tx = nan;
  Affine infM = Affine::identity();
  infM.a = inf;
  struct Case {
    const char* name;
    const gm::Texture* t;
    Rect src, quad;
    Affine m;
    bool fillDraws;  // only the texture is bad: a fill over the same quad still shows
  } cases[] = {
      {"zero_quad", tex.get(), Rect(0, 0, 8, 8), Rect(0, 0, 0, 8), Affine::identity(), false},
      {"zero_scale", tex.get(), Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), zero, false},
      {"nan", tex.get(), Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), nanM, false},
      {"inf", tex.get(), Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), infM, false},
      {"empty_src", tex.get(), Rect(0, 0, 0, 8), Rect(0, 0, 8, 8), Affine::identity(), true},
      {"src_outside", tex.get(), Rect(100, 100, 8, 8), Rect(0, 0, 8, 8), Affine::identity(), true},
      {"far_away", tex.get(), Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), Affine::translation(1e9f, 0), false},
      {"empty_texture", empty.get(), Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), Affine::identity(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer target;
    target.resize(16, 16);
    gm::RenderContext& ctx = backend->begin(target);
    ctx.drawTexture(*c.t, c.src, c.quad, c.m, Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
    backend->end();
    for (uint8_t v : target.rgba) ASSERT_EQ(v, 0);
    backend->begin(target).fillRect(c.quad, c.m, Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
    backend->end();
    EXPECT_EQ(pixelAt(target, 3, 3)[3], c.fillDraws ? 255 : 0);
    if (!c.fillDraws) {
      for (uint8_t v : target.rgba) ASSERT_EQ(v, 0);
    }
  }
  // A target without pixels is left alone.
  PixelBuffer none;
  gm::RenderContext& ctx = backend->begin(none);
  ctx.drawTexture(*tex, Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), Affine::identity(), Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
  backend->end();
  EXPECT_TRUE(none.rgba.empty());
}

TEST_F(RenderCpuTest, ClearWritesThePremultipliedColour) {
  PixelBuffer target;
  target.resize(3, 2);
  backend->clear(target, Color4F(1, 0.5f, 0, 0.5f));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixelAt(target, x, y), (Rgba{128, 64, 0, 128}));
}

// The vector kernels compute exactly what the scalar ones do, over random transforms, blends,
// modulations and textures with transparent, opaque and mixed areas.
TEST_F(RenderCpuTest, VectorKernelsMatchScalarKernels) {
  gmtest::SimdGuard guard;
  gm::detail::setCpuRendererSimd(true);
  if (!gm::detail::cpuRendererSimd()) GTEST_SKIP() << "this build has no vector kernels";
  std::mt19937 rng(12345);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  auto tex = gmtest::makeTexture(37, 23, [&](int x, int y) {
    if (x < 6) return gm::Color4B(0, 0, 0, 0);
    if (y < 8) return gm::Color4B(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 255);
    return gm::Color4B(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
  });
  PixelBuffer start;
  start.resize(97, 61);
  for (size_t i = 0; i < start.rgba.size(); i += 4) {
    const uint8_t a = static_cast<uint8_t>(rng());
    start.rgba[i + 3] = a;
    for (int c = 0; c < 3; ++c) start.rgba[i + c] = static_cast<uint8_t>(rng() % (a + 1u));
  }
  for (int n = 0; n < 300; ++n) {
    const BlendFunc func = kBlendCases[rng() % (sizeof kBlendCases / sizeof kBlendCases[0])].func;
    Affine m;
    const int kind = n % 4;
    if (kind == 0) {
      m = Affine::translation(std::floor(uni(-20, 90)), std::floor(uni(-20, 60)));  // exact copies
      if (rng() % 2) { m.a = -1; }
    } else if (kind == 1) {
      m = Affine::translation(uni(-20, 90), uni(-20, 60));  // fractional offsets
    } else {
      m = gmtest::rotationCW(kind == 2 ? 0.0f : uni(-180, 180));  // 2: scaled, not turned
      const float sx = uni(0.3f, 3) * (rng() % 4 == 0 ? -1 : 1), sy = uni(0.3f, 3);
      m.a *= sx; m.b *= sx; m.c *= sy; m.d *= sy;
      m.tx = uni(0, 97);
      m.ty = uni(0, 61);
    }
    const Color4F mod = rng() % 2 ? Color4F(1, 1, 1, 1) : Color4F(uni(0, 1), uni(0, 1), uni(0, 1), uni(0, 1));
    const Rect src = rng() % 3 == 0 ? Rect(3.5f, 2, 20, 15) : Rect(0, 0, 37, 23);
    PixelBuffer results[3];
    for (int s = 0; s < 3; ++s) {
      gmtest::useKernels(s);
      results[s] = start;
      gm::RenderContext& ctx = backend->begin(results[s]);
      ctx.pushClip(Rect(2, 3, 90, 50), Affine::identity());
      ctx.drawTexture(*tex, src, Rect(0, 0, src.size.width, src.size.height), m, mod, func);
      ctx.fillRect(Rect(0, 0, 7, 5), m, mod, func);
      backend->end();
    }
    ASSERT_EQ(results[0].rgba, results[2].rgba) << "case " << n << ", AVX2 against scalar";
    ASSERT_EQ(results[1].rgba, results[2].rgba) << "case " << n << ", SSE2 against scalar";
  }
}

// A start buffer of random premultiplied pixels (every alpha, colours at most the alpha).
PixelBuffer randomTarget(int w, int h, std::mt19937& rng) {
  PixelBuffer b;
  b.resize(w, h);
  for (size_t i = 0; i < b.rgba.size(); i += 4) {
    const uint8_t a = static_cast<uint8_t>(rng());
    b.rgba[i + 3] = a;
    for (int c = 0; c < 3; ++c) b.rgba[i + c] = static_cast<uint8_t>(rng() % (a + 1u));
  }
  return b;
}

struct NamedMapping {
  std::string name;
  Affine m;
};

// Draws `tex` bilinearly with premultiplied over through each mapping, with and without tints (an
// alpha tint keeps opaque taps from simply replacing the destination), over the whole texture and
// over `cut` (taps clamped at its edges, with texels beyond them to read by mistake), once and
// repeated, into `start`: AVX2 and SSE2 must give the scalar kernels' bytes. The quad is the
// source's size times `stretch`.
void expectWideBilinearMatchesScalar(gm::RenderBackend& backend, const gm::Texture& tex, const Rect& cut,
                                     gm::Vec2 stretch, const std::vector<NamedMapping>& mappings,
                                     const PixelBuffer& start) {
  const Color4F kTints[] = {Color4F(1, 1, 1, 1), Color4F(0.9f, 0.5f, 0.2f, 1), Color4F(0.8f, 1, 0.6f, 0.6f)};
  const Rect kSources[] = {Rect(0, 0, static_cast<float>(tex.width()), static_cast<float>(tex.height())), cut};
  for (const NamedMapping& mp : mappings) {
    for (const Color4F& tint : kTints) {
      for (const Rect& src : kSources) {
        for (int repeats : {1, 3}) {
          PixelBuffer results[3];
          for (int s = 0; s < 3; ++s) {
            gmtest::useKernels(s);
            results[s] = start;
            gm::RenderContext& ctx = backend.begin(results[s]);
            ctx.drawTextureRepeated(tex, src, Rect(0, 0, src.size.width * stretch.x, src.size.height * stretch.y),
                                    mp.m, tint, BlendFunc::premultiplied(), repeats);
            backend.end();
          }
          const std::string what = mp.name + ", tint alpha " + std::to_string(tint.a) + ", source width " +
                                   std::to_string(src.size.width) + ", repeats " + std::to_string(repeats);
          ASSERT_FALSE(results[2].rgba == start.rgba) << what << ": nothing drawn";
          ASSERT_TRUE(results[0].rgba == results[2].rgba) << what << ", AVX2 against scalar";
          ASSERT_TRUE(results[1].rgba == results[2].rgba) << what << ", SSE2 against scalar";
        }
      }
    }
  }
}

// Rows that are scaled or shifted but not turned take the eight-pixel kernels of premultiplied
// over: each mapping below must give the scalar kernels' integers. The texture has clear, opaque
// and translucent columns so that every block shortcut is taken somewhere.
TEST_F(RenderCpuTest, UnturnedBilinearRowsMatchScalarKernels) {
  gmtest::SimdGuard guard;
  std::mt19937 rng(4242);
  auto tex = gmtest::makeTexture(61, 19, [&](int x, int) {
    const uint8_t r = static_cast<uint8_t>(rng()), g = static_cast<uint8_t>(rng()), b = static_cast<uint8_t>(rng());
    if (x < 9 || (x >= 30 && x < 34)) return gm::Color4B(0, 0, 0, 0);
    if (x < 24) return gm::Color4B(r, g, b, 255);
    return gm::Color4B(r, g, b, static_cast<uint8_t>(rng()));
  });
  const PixelBuffer start = randomTarget(131, 43, rng);
  struct Mapping {
    const char* name;
    float sx, sy, tx, ty;
  };
  const Mapping kMappings[] = {
      {"shifted by a fraction", 1, 1, 3.25f, 2.5f},
      {"shifted, stretched vertically", 1, 1.7f, 5.5f, 1},
      {"zoomed in", 1.4f, 1.4f, 2.3f, 1.6f},
      {"zoomed out", 0.71f, 0.6f, 10.1f, 3.3f},
      {"mirrored", -1.3f, 1.1f, 100.2f, 2.2f},
      {"wide, over the left edge", 2.9f, 1, -20.4f, 0.3f},
  };
  std::vector<NamedMapping> mappings;
  for (const Mapping& mp : kMappings) {
    Affine m = Affine::translation(mp.tx, mp.ty);
    m.a = mp.sx;
    m.d = mp.sy;
    mappings.push_back({mp.name, m});
  }
  expectWideBilinearMatchesScalar(*backend, *tex, Rect(3.5f, 2, 40, 12), gm::Vec2(1.5f, 2), mappings, start);
}

// Turned rows take the eight-pixel kernel too, each pixel with its own taps and weights. The
// texture has an opaque part, a clear hole and translucent texels around it, each wider than a
// block of eight pixels reaches, so that blocks are skipped, stored and blended; the angles turn
// rows every way (a quarter turn steps down a texel column), some mirrored or sheared, one quad
// over the target's corner.
TEST_F(RenderCpuTest, TurnedBilinearRowsMatchScalarKernels) {
  gmtest::SimdGuard guard;
  std::mt19937 rng(777);
  constexpr int kW = 72, kH = 56;
  auto tex = gmtest::makeTexture(kW, kH, [&](int x, int y) {
    const uint8_t r = static_cast<uint8_t>(rng()), g = static_cast<uint8_t>(rng()), b = static_cast<uint8_t>(rng());
    if (x < 26) return gm::Color4B(r, g, b, 255);
    if (x < 50 && y >= 16 && y < 40) return gm::Color4B(0, 0, 0, 0);
    return gm::Color4B(r, g, b, static_cast<uint8_t>(rng()));
  });
  const PixelBuffer start = randomTarget(150, 140, rng);
  struct Turn {
    const char* name;
    float degrees, sx, sy, cx, cy;  // the quad's centre lands on (cx, cy)
  };
  const Turn kTurns[] = {
      {"142 degrees, 1.09 texels a pixel", 142, 0.92f, 0.92f, 75, 70},
      {"30 degrees, zoomed in", 30, 1.5f, 1.5f, 75, 70},
      {"a quarter turn", 90, 1.1f, 1.1f, 75, 70},
      {"-65 degrees, zoomed out", -65, 0.55f, 0.6f, 75, 70},
      {"179 degrees, nearly level", 179, 1, 1, 75, 70},
      {"142 degrees, mirrored", 142, -0.92f, 0.92f, 75, 70},
      {"-120 degrees, sheared", -120, 1.3f, 0.7f, 75, 70},
      {"47 degrees, over the corner", 47, 1.2f, 1.2f, 10, 130},
  };
  std::vector<NamedMapping> mappings;
  for (const Turn& t : kTurns) {
    Affine m = gmtest::rotationCW(t.degrees);
    m.a *= t.sx; m.b *= t.sx; m.c *= t.sy; m.d *= t.sy;
    m.tx = t.cx - (m.a * kW + m.c * kH) / 2;
    m.ty = t.cy - (m.b * kW + m.d * kH) / 2;
    mappings.push_back({t.name, m});
  }
  expectWideBilinearMatchesScalar(*backend, *tex, Rect(3.5f, 2.25f, 60, 46), gm::Vec2(1, 1), mappings, start);
}

// A repeated draw is done in one pass over the pixels; the result must be what drawing it that
// many times gives. Every blend pair, the four kinds of mapping, with and without modulation,
// both kernel sets; the destination has every alpha and the texture translucent texels, so that
// erasing and blending take many passes to settle.
TEST_F(RenderCpuTest, RepeatedDrawsMatchDrawingOneByOne) {
  gmtest::SimdGuard guard;
  std::mt19937 rng(777);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  auto tex = gmtest::makeTexture(29, 19, [&](int x, int y) {
    if (x < 3) return gm::Color4B(0, 0, 0, 0);
    if (y < 4) return gm::Color4B(200, 40, 90, 255);
    return gm::Color4B(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                       static_cast<uint8_t>(rng()), static_cast<uint8_t>(1 + rng() % 254));
  });
  PixelBuffer start;
  start.resize(61, 47);
  for (size_t i = 0; i < start.rgba.size(); i += 4) {
    const uint8_t a = static_cast<uint8_t>(rng());
    start.rgba[i + 3] = a;
    for (int c = 0; c < 3; ++c) start.rgba[i + c] = static_cast<uint8_t>(rng() % (a + 1u));
  }
  const int kRepeats[] = {2, 5, 40};
  int n = 0;
  for (const BlendCase& bc : kBlendCases) {
    for (int kind = 0; kind < 4; ++kind) {
      Affine m;
      if (kind == 0) {
        m = Affine::translation(7, 5);  // texel for pixel
      } else if (kind == 1) {
        m = Affine::translation(6.3f, 4.6f);  // shifted by a fraction
      } else {
        m = gmtest::rotationCW(kind == 2 ? 0.0f : uni(-180, 180));  // 2: scaled, not turned
        m.a *= 1.7f; m.b *= 1.7f; m.c *= 1.3f; m.d *= 1.3f;
        m.tx = uni(5, 40);
        m.ty = uni(5, 30);
      }
      for (int modulated = 0; modulated < 2; ++modulated) {
        const Color4F mod = modulated ? Color4F(0.9f, 0.4f, 0.7f, 0.6f) : Color4F(1, 1, 1, 1);
        const int repeats = kRepeats[n++ % 3];
        const Rect src(0, 0, 29, 19);
        for (int simd = 0; simd < 2; ++simd) {
          gm::detail::setCpuRendererSimd(simd == 1);
          PixelBuffer oneByOne = start, folded = start;
          for (int k = 0; k < repeats; ++k) {
            gm::RenderContext& ctx = backend->begin(oneByOne);
            ctx.drawTexture(*tex, src, src, m, mod, bc.func);
            backend->end();
          }
          gm::RenderContext& ctx = backend->begin(folded);
          ctx.drawTextureRepeated(*tex, src, src, m, mod, bc.func, repeats);
          backend->end();
          ASSERT_TRUE(oneByOne.rgba == folded.rgba)
              << bc.name << ", mapping " << kind << ", modulated " << modulated << ", repeats "
              << repeats << ", simd " << simd;
        }
      }
    }
  }
}

// A texture drawn into itself reads, at every pass, what the last pass left.
TEST_F(RenderCpuTest, RepeatedDrawIntoItselfReadsEachPass) {
  auto tex = gmtest::makeTexture(8, 4, [](int x, int) {
    return x == 0 ? gm::Color4B(0, 0, 0, 0) : gm::Color4B(255, 0, 0, 10);
  });
  const Rect src(0, 0, 8, 4);
  const BlendFunc add{BlendFactor::One, BlendFactor::One};
  const Affine none = Affine::identity();
  PixelBuffer expected = tex->pixels();
  for (int k = 0; k < 3; ++k) {
    gm::RefPtr<gm::Texture> copy(gm::Texture::create(expected, "copy"));
    gm::RenderContext& ctx = backend->begin(expected);
    ctx.drawTexture(*copy, src, src, none, Color4F(1, 1, 1, 1), add);
    backend->end();
  }
  gm::RenderContext& ctx = backend->begin(tex->mutablePixels());
  ctx.drawTextureRepeated(*tex, src, src, none, Color4F(1, 1, 1, 1), add, 3);
  backend->end();
  EXPECT_EQ(pixelAt(tex->pixels(), 3, 1), (Rgba{80, 0, 0, 80}));  // doubled three times
  EXPECT_TRUE(tex->pixels().rgba == expected.rgba);
}

}  // namespace

namespace {

// FNV-1a over bytes: a short fingerprint of many result buffers.
uint64_t fnv1a(uint64_t h, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The renderer's integers on every processor: a fixed set of draws (exact copies, fractional
// offsets, scales, rotations, mirrors, every blend, modulation, a clip) whose results must hash
// to the same value on x86-64 with the vector kernels and without, and on arm64. Every input is
// exact in binary (integers over powers of two, constant matrices), so only the renderer's own
// arithmetic can move a pixel: fused multiply-adds, a kernel that rounds differently, anything
// depending on long or char. The value changes only with the renderer's output, which the
// autoplay's screenshots pin as well.
constexpr uint64_t kDrawsDigest = 5037432747127755301ull;

uint64_t drawsDigest(gm::RenderBackend& backend) {
  std::mt19937 rng(2024);  // its sequence is fixed by the standard
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // One draw from the generator per statement: the order in which a call's arguments are
  // evaluated differs between compilers and processors.
  auto byte = [&] { return static_cast<uint8_t>(rng()); };
  auto tex = gmtest::makeTexture(37, 23, [&](int x, int y) {
    if (x < 6) return gm::Color4B(0, 0, 0, 0);
    const uint8_t r = byte(), g = byte(), b = byte();
    const uint8_t a = y < 8 ? 255 : byte();
    return gm::Color4B(r, g, b, a);
  });
  PixelBuffer start;
  start.resize(97, 61);
  for (size_t i = 0; i < start.rgba.size(); i += 4) {
    const auto a = static_cast<uint8_t>(rng());
    start.rgba[i + 3] = a;
    for (int c = 0; c < 3; ++c) start.rgba[i + c] = static_cast<uint8_t>(rng() % (a + 1u));
  }
  // Turns given by their cosine and sine (3-4-5, 5-12-13 and 8-15-17 triangles, and others).
  const float turns[][2] = {{1, 0}, {0.6f, 0.8f}, {-0.8f, 0.6f}, {0.384615f, -0.923077f},
                            {-0.470588f, -0.882353f}, {0.707107f, 0.707107f}, {0, -1}};
  uint64_t h = 1469598103934665603ull;
  for (int n = 0; n < 240; ++n) {
    const BlendFunc func = kBlendCases[pick(sizeof kBlendCases / sizeof kBlendCases[0])].func;
    const int x = pick(110) - 20;
    const int y = pick(80) - 20;
    Affine m = Affine::translation(static_cast<float>(x), static_cast<float>(y));
    const int kind = n % 4;
    if (kind == 1) {  // fractional offsets
      m.tx += static_cast<float>(pick(64)) / 64.0f;
      m.ty += static_cast<float>(pick(64)) / 64.0f;
    } else if (kind >= 2) {  // scaled (2) or turned and scaled (3), sometimes mirrored
      const float* t = turns[kind == 2 ? 0 : pick(7)];
      const float size = static_cast<float>(pick(48) + 5) / 16.0f;
      const float sx = pick(4) == 0 ? -size : size;
      const float sy = static_cast<float>(pick(48) + 5) / 16.0f;
      m.a = t[0] * sx; m.b = -t[1] * sx; m.c = t[1] * sy; m.d = t[0] * sy;
    }
    Color4F mod(1, 1, 1, 1);
    if (pick(2) == 0) {
      mod.r = static_cast<float>(pick(256)) / 256.0f;
      mod.g = static_cast<float>(pick(256)) / 256.0f;
      mod.b = static_cast<float>(pick(256)) / 256.0f;
      mod.a = static_cast<float>(pick(256)) / 256.0f;
    }
    const Rect src = pick(3) == 0 ? Rect(3.5f, 2, 20, 15) : Rect(0, 0, 37, 23);
    PixelBuffer result = start;
    gm::RenderContext& ctx = backend.begin(result);
    ctx.pushClip(Rect(2, 3, 90, 50), Affine::identity());
    ctx.drawTexture(*tex, src, Rect(0, 0, src.size.width, src.size.height), m, mod, func);
    ctx.fillRect(Rect(0, 0, 7, 5), m, mod, func);
    backend.end();
    h = fnv1a(h, result.rgba);
  }
  return h;
}

TEST_F(RenderCpuTest, TheSameDrawsGiveTheSameIntegersOnEveryProcessor) {
  gmtest::SimdGuard guard;
  for (bool simd : {true, false}) {
    gm::detail::setCpuRendererSimd(simd);
    SCOPED_TRACE(gm::detail::cpuRendererSimd() ? "vector kernels" : "scalar kernels");
    EXPECT_EQ(drawsDigest(*backend), kDrawsDigest)
        << "the renderer's output changed; if on purpose (and the autoplay's screenshots changed "
           "with it), put the new value in kDrawsDigest";
  }
}

}  // namespace
