// Erasing skips destination pixels that are already clear. The vector kernels skip two or four
// pixels at a time, so a canvas with clear runs of every length and phase, erased through every
// sampling path, must come out exactly as the scalar kernels leave it, and never touch a clear
// pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "glimmora/render.h"
#include "render/cpu/render_cpu.h"
#include "test_render_helpers.h"

namespace {

using gm::Affine;
using gm::BlendFunc;
using gm::Color4F;
using gm::PixelBuffer;
using gm::Rect;

class RenderEraseTest : public gmtest::PoolTest {
 protected:
  std::unique_ptr<gm::RenderBackend> backend = gm::makeCpuRenderer();
};

// Rows of opaque, translucent and clear pixels; the clear runs are 1 to 6 pixels long and start
// at every offset, so they straddle the vector kernels' groups.
PixelBuffer partlyCleared(std::mt19937& rng) {
  PixelBuffer p;
  p.resize(83, 47);
  for (int y = 0; y < p.height; ++y) {
    int x = 0;
    while (x < p.width) {
      const int run = 1 + static_cast<int>(rng() % 6);
      const bool clear = rng() % 2 == 0;
      for (int k = 0; k < run && x < p.width; ++k, ++x) {
        uint8_t* px = p.row(y) + x * 4;
        const uint8_t a = clear ? 0 : static_cast<uint8_t>(1 + rng() % 255);
        px[3] = a;
        for (int c = 0; c < 3; ++c) px[c] = clear ? 0 : static_cast<uint8_t>(rng() % (a + 1u));
      }
    }
  }
  return p;
}

TEST_F(RenderEraseTest, ErasingAPartlyClearedCanvasMatchesTheScalarKernels) {
  gmtest::SimdGuard guard;
  std::mt19937 rng(777);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  // A soft round brush: opaque centre, fading edge, clear corners.
  auto brush = gmtest::makeTexture(21, 21, [](int x, int y) {
    const double r = std::hypot(x - 10.0, y - 10.0);
    const int a = r < 5 ? 255 : r < 10 ? static_cast<int>(255 * (10 - r) / 5) : 0;
    return gm::Color4B(0, 0, 0, static_cast<uint8_t>(a));
  });
  int changedCases = 0;
  for (int n = 0; n < 120; ++n) {
    const PixelBuffer start = partlyCleared(rng);
    Affine m;
    const int kind = n % 4;
    if (kind == 0) {
      m = Affine::translation(std::floor(uni(-5, 75)), std::floor(uni(-5, 40)));  // exact copy
    } else if (kind == 1) {
      m = Affine::translation(uni(-5, 75), uni(-5, 40));  // shifted by a fraction
    } else {
      m = gmtest::rotationCW(kind == 2 ? 0.0f : uni(-180, 180));  // 2: scaled, not turned
      const float s = uni(0.5f, 4);
      m.a *= s; m.b *= s; m.c *= s; m.d *= s;
      m.tx = uni(0, 83);
      m.ty = uni(0, 47);
    }
    const Color4F mod = n % 3 ? Color4F(1, 1, 1, 1) : Color4F(1, 1, 1, uni(0.2f, 1));
    PixelBuffer results[2];
    for (int s = 0; s < 2; ++s) {
      gm::detail::setCpuRendererSimd(s == 0);
      results[s] = start;
      gm::RenderContext& ctx = backend->begin(results[s]);
      // The same stamp several times on one spot, as a rub does.
      for (int k = 0; k < 3; ++k)
        ctx.drawTexture(*brush, Rect(0, 0, 21, 21), Rect(0, 0, 21, 21), m, mod, BlendFunc::erase());
      backend->end();
    }
    ASSERT_EQ(results[0].rgba, results[1].rgba) << "case " << n;
    bool changed = false;
    for (size_t i = 0; i < start.rgba.size(); i += 4) {
      const bool wasClear = start.rgba[i] == 0 && start.rgba[i + 1] == 0 && start.rgba[i + 2] == 0 &&
                            start.rgba[i + 3] == 0;
      for (int c = 0; c < 4; ++c) {
        if (wasClear) {
          ASSERT_EQ(results[0].rgba[i + c], 0) << "case " << n << " byte " << i + c;
        }
        // Erasing only ever lowers a value.
        ASSERT_LE(results[0].rgba[i + c], start.rgba[i + c]) << "case " << n << " byte " << i + c;
        changed = changed || results[0].rgba[i + c] != start.rgba[i + c];
      }
    }
    changedCases += changed ? 1 : 0;
  }
  // Most stamps land on the canvas (some turned ones only graze a corner with clear texels).
  EXPECT_GE(changedCases, 100);
}

}  // namespace
