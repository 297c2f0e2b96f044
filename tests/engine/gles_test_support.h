// Shared by the GLES renderer tests: one headless EGL context for the test binary, engines on
// either backend, and the per-pixel comparison with the GPU's tolerance.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "egl/egl_context.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/render.h"
#include "glimmora/render_gles.h"

namespace gmtest {

// The one context of this binary; reset() loses it (a context loss), the next call makes a new
// one. GPU tests fail, not skip, when none can be had: CI runs them on llvmpipe.
class GlesContextHolder {
 public:
  static gm::egl::HeadlessContext* get(std::string& error) {
    auto& c = slot();
    if (!c) c = gm::egl::HeadlessContext::create(error);
    return c.get();
  }
  static void lose() { slot().reset(); }

 private:
  static std::unique_ptr<gm::egl::HeadlessContext>& slot() {
    static std::unique_ptr<gm::egl::HeadlessContext> c;
    return c;
  }
};

inline std::unique_ptr<gm::RenderBackend> makeTestGles(std::string& error,
                                                      const gm::GlesOptions& options = gm::GlesOptions()) {
  if (GlesContextHolder::get(error) == nullptr) return nullptr;
  return gm::makeGlesRenderer(options, error);
}

// How far the GPU may be from the CPU reference, per pixel and channel (0..255).
//
// Legitimate differences are small: the CPU filters with 7-bit bilinear weights and truncates
// its modulation to 1/256 steps, the GPU filters and modulates in float and rounds once; each
// blend rounds on both sides. Across the few layers a pixel of the game gets, that stays within
// 4 levels (the autoplay's largest difference). The faults this must catch are large over many
// pixels: a wrong blend pair or a missing premultiply moves half-transparent colours by a
// quarter to a half of their value (60+ levels on the test scenes), an upside-down canvas or a
// half-texel offset moves sharp edges by whole texels (100+ levels). So: every channel within
// kChannel, except at most kOutlierShare of the pixels, which may differ by anything (a driver
// whose rule for a pixel centre exactly on an edge is not the CPU's, see render/quad_corners.h).
struct GpuTolerance {
  static constexpr int kChannel = 8;
  static constexpr double kOutlierShare = 0.0005;  // 1 pixel in 2000
};

struct ImageDiff {
  int maxChannel = 0;
  long long over = 0;   // pixels with a channel off by more than kChannel
  long long pixels = 0;
  int firstX = -1, firstY = -1;  // first pixel over, rows from the top
  bool sizeMismatch = false;
  bool within() const {
    return !sizeMismatch && static_cast<double>(over) <= GpuTolerance::kOutlierShare * static_cast<double>(pixels);
  }
};

inline ImageDiff compareImages(const gm::PixelBuffer& a, const gm::PixelBuffer& b) {
  ImageDiff d;
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) {
    d.sizeMismatch = true;
    return d;
  }
  d.pixels = static_cast<long long>(a.width) * a.height;
  for (int y = 0; y < a.height; ++y) {
    const uint8_t* p = a.row(y);
    const uint8_t* q = b.row(y);
    for (int x = 0; x < a.width; ++x) {
      int m = 0;
      for (int c = 0; c < 4; ++c) m = std::max(m, std::abs(p[x * 4 + c] - q[x * 4 + c]));
      d.maxChannel = std::max(d.maxChannel, m);
      if (m > GpuTolerance::kChannel) {
        if (d.over++ == 0) {
          d.firstX = x;
          d.firstY = y;
        }
      }
    }
  }
  return d;
}

inline std::string describe(const ImageDiff& d) {
  std::ostringstream s;
  if (d.sizeMismatch) return "the images differ in size";
  s << "largest channel difference " << d.maxChannel << ", " << d.over << " of " << d.pixels
    << " pixels beyond " << GpuTolerance::kChannel;
  if (d.over > 0) s << " (first at " << d.firstX << ", " << d.firstY << " from the top)";
  return s.str();
}

// GLIMMORA_GPU_DIFF_DIR=folder keeps both pictures of a failed comparison there.
inline ::testing::AssertionResult withinGpuTolerance(const gm::PixelBuffer& cpu, const gm::PixelBuffer& gpu) {
  const ImageDiff d = compareImages(cpu, gpu);
  if (d.within()) return ::testing::AssertionSuccess() << describe(d);
  if (const char* dir = std::getenv("GLIMMORA_GPU_DIFF_DIR")) {
    static int n = 0;
    const std::string base = std::string(dir) + "/diff_" + std::to_string(++n);
    std::string ignored;
    gm::writePngFile(cpu, base + "_cpu.png", ignored);
    gm::writePngFile(gpu, base + "_gpu.png", ignored);
  }
  return ::testing::AssertionFailure() << describe(d);
}

// Runs `build` on a fresh engine drawing with `renderer` (null: the CPU reference), lets
// `frames` frames pass and returns the frame as a shot would.
inline gm::PixelBuffer frameOf(std::unique_ptr<gm::RenderBackend> renderer, const gm::Size& screen,
                               const std::function<void(gm::Layer*)>& build, int frames,
                               const std::function<void()>& beforeShot = nullptr) {
  gm::EngineOptions opts;
  opts.screenPixels = screen;
  opts.assetDir = GLIMMORA_ASSET_DIR;
  opts.renderer = std::move(renderer);
  gm::Engine::start(std::move(opts));
  gm::Scene* scene = gm::Scene::create();
  gm::Layer* layer = gm::Layer::create();
  scene->addChild(layer);
  gm::director().runWithScene(scene);
  build(layer);
  for (int i = 0; i < frames; ++i) gm::director().mainLoop(1.0 / 60.0);
  if (beforeShot) beforeShot();
  gm::PixelBuffer frame;
  gm::director().renderFrame(frame);
  gm::Engine::shutdown();
  return frame;
}

}  // namespace gmtest
