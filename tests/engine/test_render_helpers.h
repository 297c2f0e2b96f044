// Small helpers for the renderer tests: generated textures and pixel access in window coordinates.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "glimmora/node.h"
#include "glimmora/ref.h"
#include "glimmora/render.h"
#include "glimmora/texture.h"
#include "render/cpu/render_cpu.h"

namespace gmtest {

using Rgba = std::array<int, 4>;

// A texture from a straight-colour function of texel (x, y from the top), premultiplied.
inline gm::RefPtr<gm::Texture> makeTexture(int w, int h, const std::function<gm::Color4B(int, int)>& fn,
                                           const std::string& name = "generated") {
  gm::PixelBuffer p;
  p.resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const gm::Color4B c = fn(x, y);
      uint8_t* q = p.row(y) + x * 4;
      q[0] = static_cast<uint8_t>((c.r * c.a + 127) / 255);
      q[1] = static_cast<uint8_t>((c.g * c.a + 127) / 255);
      q[2] = static_cast<uint8_t>((c.b * c.a + 127) / 255);
      q[3] = c.a;
    }
  return gm::RefPtr<gm::Texture>(gm::Texture::create(std::move(p), name));
}

// Pixel at window point (x, y), y up from the bottom row.
inline Rgba pixelAt(const gm::PixelBuffer& b, int x, int y) {
  const uint8_t* q = b.row(b.height - 1 - y) + x * 4;
  return {q[0], q[1], q[2], q[3]};
}

inline void fillBuffer(gm::PixelBuffer& b, const Rgba& v) {
  for (size_t i = 0; i < b.rgba.size(); i += 4)
    for (int c = 0; c < 4; ++c) b.rgba[i + c] = static_cast<uint8_t>(v[c]);
}

// Restores the renderer's kernel choice after a test switched it.
struct SimdGuard {
  bool saved = gm::detail::cpuRendererSimd();
  ~SimdGuard() {
    gm::detail::setCpuRendererSimd(saved);
    gm::detail::setCpuRendererWide(true);
  }
};

// The renderer's kernel sets, widest first: AVX2 (where the CPU has it), SSE2, scalar.
inline void useKernels(int set) {
  gm::detail::setCpuRendererSimd(set < 2);
  gm::detail::setCpuRendererWide(set == 0);
}

// Drains the autorelease pool after each test (textures made without a running engine).
class PoolTest : public ::testing::Test {
 protected:
  void TearDown() override { gm::AutoreleasePool::drain(); }
};

// Draws `root` and its subtree (root transform from the identity) into a fresh w x h buffer
// filled with `background` first.
inline gm::PixelBuffer drawNode(gm::Node* root, int w, int h, const Rgba& background = {0, 0, 0, 0}) {
  gm::PixelBuffer out;
  out.resize(w, h);
  fillBuffer(out, background);
  std::unique_ptr<gm::RenderBackend> backend = gm::makeCpuRenderer();
  gm::RenderContext& ctx = backend->begin(out);
  root->visit(ctx, gm::Affine::identity(), gm::DrawParams());
  backend->end();
  return out;
}

// Texture whose four quadrants differ, so that turns and mirror images show: red top-left,
// green top-right, blue bottom-left, yellow bottom-right (as stored, rows from the top).
inline gm::RefPtr<gm::Texture> quadrantTexture(int w = 16, int h = 12) {
  return makeTexture(w, h, [w, h](int x, int y) {
    const bool right = x >= w / 2, bottom = y >= h / 2;
    if (!bottom) return right ? gm::Color4B(0, 255, 0, 255) : gm::Color4B(255, 0, 0, 255);
    return right ? gm::Color4B(255, 255, 0, 255) : gm::Color4B(0, 0, 255, 255);
  }, "quadrants");
}

inline gm::Affine rotationCW(float degrees) {
  const float r = degrees * 3.14159265358979f / 180.0f;
  gm::Affine m;
  m.a = std::cos(r);
  m.b = -std::sin(r);
  m.c = std::sin(r);
  m.d = std::cos(r);
  return m;
}

}  // namespace gmtest
