// Cost of one touch-move event of a paint step at game size (768 x 1024 canvas): the hint, the
// placements, ceil(d) erasing stamps into the canvas and the check-point scan. Strokes of 1, 20
// and 200 window points per event, in steps whose stamp scales are 1 (step 12), 3 (step 16) and
// 5 (step 2); beside each, the same stamps composited by pixman into a canvas of the same size.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/input.h"
#include "glimmora/layer.h"
#include "scene/touch_access.h"
#include "glimmora/texture.h"
#include "play_area/rodirir.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kOpeningFrames = 200;  // the opening sequence ends after 2.5 s
constexpr int kFramePeriod = 256;    // events between frames (drains what events leave behind)

struct StepCase {
  int step;
  float stampScale;
  int layout;  // -1: the layout made at creation
};
// Stamp scales 1, 3 and 5: the eyeliner, the brow pencil and the cream tube.
constexpr StepCase kCases[] = {{12, 1.0f, 2}, {16, 3.0f, 4}, {2, 5.0f, -1}};

const StepCase& caseOf(int index) { return kCases[index]; }

// A play area past its opening, armed on `step` with its snapshot taken.
class PlayArea {
 public:
  explicit PlayArea(const StepCase& c) {
    gm::EngineOptions opts;
    opts.assetDir = GLIMMORA_ASSET_DIR;
    gm::Engine::start(std::move(opts));
    gm::Scene* scene = RodiRir::createScene();
    gm::Director::getInstance()->runWithScene(scene);
    layer = RodiRir::current();
    if (layer == nullptr) return;
    for (int i = 0; i < kOpeningFrames; ++i) gm::Director::getInstance()->mainLoop(kFrame);
    layer->Active_Tool = c.step;
    if (c.layout >= 0) layer->Lay_Out_Check_Points(c.layout);
    layer->setMask();
  }
  ~PlayArea() { gm::Engine::shutdown(); }

  // A finger point (window) whose probe misses every counted check point, so the scan examines
  // them all without completing, and whose stamps land wholly inside the canvas (a clipped stamp
  // would flatter the figure).
  bool findQuietFinger(const gm::Vec2& probeOffset, float probeScale, float stampScale,
                       gm::Vec2& out) const {
    const gm::Size brush = layer->Brush_Sprite->getContentSize();
    const gm::Size canvas = layer->Erase_Canvas->getContentSize();
    const float bw = brush.width * stampScale / 2, bh = brush.height * stampScale / 2;
    gm::Sprite* probe = layer->Spare_Pimple;
    const gm::Vec2 saved = probe->getPosition();
    const float savedScale = probe->getScale();
    probe->setScale(probeScale);
    bool found = false;
    for (float y = 60; y < 1000 && !found; y += 20) {
      for (float x = 60; x < 720 && !found; x += 20) {
        const gm::Vec2 at = gm::Vec2(x, y) + probeOffset;
        if (at.x - bw < 0 || at.y - bh < 0 || at.x + bw > canvas.width || at.y + bh > canvas.height)
          continue;
        probe->setPosition(at);
        const gm::Rect box = probe->getBoundingBox();
        bool quiet = true;
        for (int i = 0; i < layer->Check_Point_Count && quiet; ++i) {
          quiet = !box.intersectsRect(layer->Check_Point[i]->getBoundingBox());
        }
        if (quiet) {
          out = gm::Vec2(x, y);
          found = true;
        }
      }
    }
    probe->setPosition(saved);
    probe->setScale(savedScale);
    return found;
  }

  RodiRir* layer = nullptr;
};

// The probe offsets of the three steps (as the paint table gives them).
gm::Vec2 probeOffsetOf(int step) {
  switch (step) {
    case 12:
      return gm::Vec2(-80, 115);
    case 16:
      return gm::Vec2(-120, 190);
    default:
      return gm::Vec2(-69, 110);
  }
}
float probeScaleOf(int step) { return step == 2 ? 8.0f : 2.0f; }

void BM_PaintMoveEvent(benchmark::State& state) {
  const StepCase& c = caseOf(static_cast<int>(state.range(0)));
  const float d = static_cast<float>(state.range(1));
  PlayArea area(c);
  if (area.layer == nullptr) {
    state.SkipWithError("no play area");
    return;
  }
  gm::Vec2 finger;
  if (!area.findQuietFinger(probeOffsetOf(c.step), probeScaleOf(c.step), c.stampScale, finger)) {
    state.SkipWithError("no place where the probe misses every check point");
    return;
  }
  // The previous location d points away: ceil(d) stamps at the same probe position each event.
  gm::Touch touch;
  gm::detail::TouchAccess::set(touch, 0, finger, finger - gm::Vec2(d, 0), finger);
  const unsigned long long before = area.layer->Erase_Canvas->drawCount();
  long events = 0;
  for (auto _ : state) {
    area.layer->onTouchesMoved(&touch, nullptr);
    if (++events % kFramePeriod == 0) {
      state.PauseTiming();
      gm::Director::getInstance()->mainLoop(kFrame);
      state.ResumeTiming();
    }
  }
  if (area.layer->Active_Tool != c.step || area.layer->Rubbed_Count != 0) {
    state.SkipWithError("the stroke rubbed a check point; the figure would not be one plain event");
    return;
  }
  const double stamps = static_cast<double>(area.layer->Erase_Canvas->drawCount() - before);
  state.counters["stamps_per_event"] = stamps / static_cast<double>(events);
  state.counters["stamp_scale"] = c.stampScale;
}

// The same stamps with pixman: the brush image scaled bilinearly, composited OUT_REVERSE (the
// destination keeps 1 - source alpha, the erasing blend) into a canvas of game size.
void BM_PixmanStamps(benchmark::State& state) {
  const StepCase& c = caseOf(static_cast<int>(state.range(0)));
  const int stamps = static_cast<int>(std::ceil(static_cast<float>(state.range(1))));
  gm::EngineOptions opts;
  opts.assetDir = GLIMMORA_ASSET_DIR;
  gm::Engine::start(std::move(opts));
  gm::Texture* brushTex = gm::Engine::get().textures().get("Glimmora_fire.png");
  gm::PixelBuffer brushPixels = brushTex->pixels();
  gm::Engine::shutdown();

  const int W = 768, H = 1024;
  std::vector<uint32_t> canvas(static_cast<size_t>(W) * H, 0xff808080u);
  // Premultiplied RGBA bytes are pixman's a8b8g8r8 on a little-endian machine.
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, W, H, canvas.data(), W * 4);
  pixman_image_t* src = pixman_image_create_bits(
      PIXMAN_a8b8g8r8, brushPixels.width, brushPixels.height,
      reinterpret_cast<uint32_t*>(brushPixels.rgba.data()), brushPixels.width * 4);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(1.0 / c.stampScale),
                              pixman_double_to_fixed(1.0 / c.stampScale));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  const int sw = static_cast<int>(std::lround(brushPixels.width * c.stampScale));
  const int sh = static_cast<int>(std::lround(brushPixels.height * c.stampScale));
  const int x = W / 2 - sw / 2, y = H / 3 - sh / 2;
  for (auto _ : state) {
    for (int i = 0; i < stamps; ++i) {
      pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, src, nullptr, dst, 0, 0, 0, 0, x, y, sw, sh);
    }
    benchmark::DoNotOptimize(canvas.data());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.counters["stamps_per_event"] = stamps;
  state.counters["stamp_scale"] = c.stampScale;
}

void Args(benchmark::internal::Benchmark* b) {
  for (int c = 0; c < 3; ++c) {
    for (int points : {1, 20, 200}) b->Args({c, points});
  }
  b->ArgNames({"case", "points"})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_PaintMoveEvent)->Apply(Args);
BENCHMARK(BM_PixmanStamps)->Apply(Args);

BENCHMARK_MAIN();
