// Renderer benchmarks: a full frame of a play-area-sized scene (full-window background and
// canvas, ~150 sprites of 40 to 400 pixels, some turned, four emitters of 100 particles) and 50
// erase stamps of a 200 x 200 brush into the canvas, each drawn by our CPU renderer and, as
// peers, the same draw list through pixman and cairo; and a frame of the game's own play area.
// (`bench_playthrough peers` does the same with three of the game's own frames.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/particles.h"
#include "glimmora/render.h"
#include "glimmora/render_texture.h"
#include "glimmora/sprite.h"
#include "glimmora/texture.h"
#include "peer_replay.h"
#include "play_area/rodirir.h"

namespace {

constexpr int kW = 768, kH = 1024;

gm::PixelBuffer softShape(int w, int h, uint32_t seed) {
  gm::PixelBuffer p;
  p.resize(w, h);
  std::mt19937 rng(seed);
  const uint8_t r = static_cast<uint8_t>(rng()), g = static_cast<uint8_t>(rng()), b = static_cast<uint8_t>(rng());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // An ellipse with a soft rim: like game art, opaque inside and clear around.
      const double dx = (x + 0.5) / w * 2 - 1, dy = (y + 0.5) / h * 2 - 1;
      const double d = std::sqrt(dx * dx + dy * dy);
      const double a = std::clamp((1.0 - d) * 8.0, 0.0, 1.0);
      uint8_t* q = p.row(y) + x * 4;
      const int A = static_cast<int>(std::lround(a * 255));
      q[0] = static_cast<uint8_t>((r * A + 127) / 255);
      q[1] = static_cast<uint8_t>(((g ^ (x * 3)) & 255) * A / 255);
      q[2] = static_cast<uint8_t>((b * A + 127) / 255);
      q[3] = static_cast<uint8_t>(A);
    }
  return p;
}

std::string writeAssets() {
  char tmpl[] = "/tmp/glimmora-bench-render-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (dir == nullptr) std::abort();
  std::string error;
  gm::writePngFile(softShape(32, 32, 99), std::string(dir) + "/spark.png", error);
  std::ofstream(std::string(dir) + "/emitter.plist")
      << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
         "<key>maxParticles</key><integer>100</integer><key>duration</key><real>-1</real>"
         "<key>emitterType</key><integer>0</integer><key>particleLifespan</key><real>2</real>"
         "<key>particleLifespanVariance</key><real>0.5</real><key>angle</key><real>90</real>"
         "<key>angleVariance</key><real>25</real><key>speed</key><real>150</real>"
         "<key>speedVariance</key><real>40</real><key>gravityy</key><real>20</real>"
         "<key>startParticleSize</key><real>48</real><key>startParticleSizeVariance</key><real>16</real>"
         "<key>finishParticleSize</key><real>24</real><key>rotationStartVariance</key><real>180</real>"
         "<key>startColorAlpha</key><real>1</real><key>finishColorAlpha</key><real>0.3</real>"
         "<key>blendFuncSource</key><integer>770</integer><key>blendFuncDestination</key><integer>1</integer>"
         "<key>textureFileName</key><string>spark.png</string></dict></plist>";
  return dir;
}

// The scene, built once: background, canvas, sprites, emitters (run 3 s to fill up).
struct Scene {
  std::string assetDir;
  gm::RenderTexture* canvas = nullptr;
  gm::Sprite* brush = nullptr;
  std::vector<gm::RefPtr<gm::Texture>> textures;
  peers::DrawList frameDraws;
  gm::PixelBuffer canvasStart;
  std::vector<gm::Vec2> stamps;

  ~Scene() {
    std::remove((assetDir + "/spark.png").c_str());
    std::remove((assetDir + "/emitter.plist").c_str());
    ::rmdir(assetDir.c_str());
  }

  Scene() {
    assetDir = writeAssets();
    gm::EngineOptions opts;
    opts.screenPixels = gm::Size(kW, kH);
    opts.assetDir = assetDir;
    gm::Engine::start(std::move(opts));
    gm::Director& dir = *gm::Director::getInstance();
    gm::Layer* layer = gm::Layer::create();
    gm::Scene* scene = gm::Scene::create();
    scene->addChild(layer);
    dir.runWithScene(scene);

    auto tex = [&](int w, int h, uint32_t seed) {
      textures.emplace_back(gm::Texture::create(softShape(w, h, seed), "shape"));
      return textures.back().get();
    };
    // Background: opaque full window.
    gm::PixelBuffer bg;
    bg.resize(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* q = bg.row(y) + x * 4;
        q[0] = static_cast<uint8_t>(x / 3);
        q[1] = static_cast<uint8_t>(y / 4);
        q[2] = 180;
        q[3] = 255;
      }
    textures.emplace_back(gm::Texture::create(std::move(bg), "background"));
    gm::Sprite* back = gm::Sprite::createWithTexture(textures.back().get());
    back->setPosition(kW / 2.0f, kH / 2.0f);
    layer->addChild(back, 0);

    std::mt19937 rng(7);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int i = 0; i < 150; ++i) {
      // Sizes 40..400, more small ones than large, as in the play area.
      const float t = uni(0, 1);
      const int side = static_cast<int>(40 + 360 * t * t);
      gm::Texture* tx = tex(side, static_cast<int>(side * uni(0.6f, 1.2f)), static_cast<uint32_t>(i));
      gm::Sprite* s = gm::Sprite::createWithTexture(tx);
      s->setPosition(uni(0, kW), uni(0, kH));
      if (i % 3 == 0) s->setRotation(uni(-180, 180));
      if (i % 4 == 1) s->setScale(uni(0.7f, 1.3f));
      if (i % 10 == 5) s->setScaleX(-s->getScaleX());
      layer->addChild(s, 1);
    }

    canvas = gm::RenderTexture::create(kW, kH);
    canvas->setPosition(kW / 2.0f, kH / 2.0f);
    layer->addChild(canvas, 3);
    // The canvas holds a snapshot of a character: a large shape in the middle.
    gm::Sprite* character = gm::Sprite::createWithTexture(tex(520, 760, 1234));
    character->setPosition(kW / 2.0f, kH / 2.0f);
    layer->addChild(character, 2);
    canvas->clear(0, 0, 0, 0);
    canvas->visitNode(character);
    canvasStart = canvas->getTexture()->pixels();

    for (int i = 0; i < 4; ++i) {
      gm::ParticleSystem* ps = gm::ParticleSystem::create("emitter.plist");
      ps->setPosition(100.0f + 190.0f * i, 0);
      ps->setColor(gm::Color3B(255, static_cast<uint8_t>(60 * i), 200));
      layer->addChild(ps, 100);
    }
    for (int i = 0; i < 180; ++i) dir.mainLoop(1.0 / 60.0);

    frameDraws = peers::record(scene, kW, kH);

    // As the game's brush: a small image at scale 5, 200 x 200 points on the canvas.
    brush = gm::Sprite::createWithTexture(tex(40, 40, 4242));
    brush->setScale(5.0f);
    brush->setBlendFunc(gm::BlendFunc::erase());
    brush->setVisible(false);
    layer->addChild(brush);
    // A finger stroke across the character: fractional positions, as touches give them.
    for (int i = 0; i < 50; ++i) stamps.push_back(gm::Vec2(200.3f + i * 7.37f, 300.6f + i * 5.11f));
  }
};

bool g_sceneBuilt = false;

Scene& scene() {
  static Scene s;
  g_sceneBuilt = true;
  return s;
}

// ---- benchmarks -------------------------------------------------------------------------------

// The whole frame as the game draws it: clear, the tree, the opaque window. The scene does not
// change between iterations, so after the first the renderer finds nothing to draw and hands out
// its kept frame: this times that copy and the comparison of the draws (BM_DrawList_* time the
// whole drawing).
void BM_Frame_Cpu(benchmark::State& state) {
  Scene& s = scene();
  gm::PixelBuffer target;
  target.resize(kW, kH);
  for (auto _ : state) {
    gm::Director::getInstance()->renderFrame(target);
    benchmark::DoNotOptimize(target.rgba.data());
  }
  state.counters["draws"] = static_cast<double>(s.frameDraws.draws());
}

// The same draws replayed by our renderer, pixman and cairo, each on a cleared target.
void BM_DrawList_Cpu(benchmark::State& state) {
  Scene& s = scene();
  std::unique_ptr<gm::RenderBackend> be = gm::makeCpuRenderer();
  gm::PixelBuffer target;
  target.resize(kW, kH);
  for (auto _ : state) {
    peers::replayCpu(*be, s.frameDraws, target);
    benchmark::DoNotOptimize(target.rgba.data());
  }
}

void BM_DrawList_Pixman(benchmark::State& state) {
  Scene& s = scene();
  peers::PixmanReplay pixman(s.frameDraws);
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
  for (auto _ : state) {
    pixman.run(pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_DrawList_Cairo(benchmark::State& state) {
  Scene& s = scene();
  peers::CairoReplay cairo(s.frameDraws);
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
  for (auto _ : state) {
    cairo.run(pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
}

// 50 stamps of the 200 x 200 point erasing brush (40 x 40 pixels at scale 5) into the full-window canvas (the canvas is restored
// between iterations, outside the timing).
void BM_EraseStamps_Cpu(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    state.PauseTiming();
    s.canvas->getTexture()->mutablePixels() = s.canvasStart;
    state.ResumeTiming();
    s.brush->setVisible(true);
    for (const gm::Vec2& p : s.stamps) {
      s.brush->setPosition(p);
      s.canvas->visitNode(s.brush);
    }
    s.brush->setVisible(false);
    benchmark::DoNotOptimize(s.canvas->getTexture()->pixels().rgba.data());
  }
}

void BM_EraseStamps_Pixman(benchmark::State& state) {
  Scene& s = scene();
  peers::DrawList stamps;
  stamps.width = kW;
  stamps.height = kH;
  for (const gm::Vec2& p : s.stamps) {
    gm::Affine m = gm::Affine::translation(p.x - 100, p.y - 100);
    m.a = m.d = 5.0f;
    stamps.ops.push_back({peers::Op::Draw, s.brush->getTexture(), gm::Rect(0, 0, 40, 40), gm::Rect(0, 0, 40, 40), m,
                          gm::Color4F(1, 1, 1, 1), gm::BlendFunc::erase()});
  }
  peers::PixmanReplay pixman(stamps);
  gm::PixelBuffer canvas = s.canvasStart;
  for (auto _ : state) {
    state.PauseTiming();
    canvas.rgba = s.canvasStart.rgba;
    state.ResumeTiming();
    pixman.run(reinterpret_cast<uint32_t*>(canvas.rgba.data()), false);
    benchmark::DoNotOptimize(canvas.rgba.data());
  }
}

// One large turned sprite (300 x 300 at 30 degrees): the filtered path on its own.
void BM_TurnedSprite_Cpu(benchmark::State& state) {
  Scene& s = scene();
  std::unique_ptr<gm::RenderBackend> be = gm::makeCpuRenderer();
  gm::PixelBuffer target;
  target.resize(kW, kH);
  const gm::Texture* t = s.textures[5].get();
  gm::Affine m;
  const float r = 30.0f * 3.14159265f / 180.0f;
  m.a = std::cos(r);
  m.b = -std::sin(r);
  m.c = std::sin(r);
  m.d = std::cos(r);
  m.tx = 300.25f;
  m.ty = 400.5f;
  const gm::Rect src(0, 0, static_cast<float>(t->width()), static_cast<float>(t->height()));
  for (auto _ : state) {
    gm::RenderContext& ctx = be->begin(target);
    for (int i = 0; i < 10; ++i) ctx.drawTexture(*t, src, src, m, gm::Color4F(1, 1, 1, 1), gm::BlendFunc::premultiplied());
    be->end();
    benchmark::DoNotOptimize(target.rgba.data());
  }
  state.counters["pixels"] = benchmark::Counter(10.0 * t->width() * t->height(), benchmark::Counter::kIsIterationInvariantRate);
}

// The game's own play area (the built asset pack), past its opening, with the character drawn
// into the canvas as the paint steps leave it; the same frame again and again, as above
// (`bench_playthrough peers` times the whole drawing of the game's frames). Registered last: it replaces the engine that the
// synthetic scene above runs on.
void BM_PlayAreaFrame_Cpu(benchmark::State& state) {
  static bool ready = false;
  if (!ready) {
    if (g_sceneBuilt) gm::Engine::shutdown();
    gm::EngineOptions opts;
    opts.screenPixels = gm::Size(kW, kH);
    opts.assetDir = GLIMMORA_ASSET_DIR;
    gm::Engine::start(std::move(opts));
    gm::Director::getInstance()->runWithScene(RodiRir::createScene());
    for (int i = 0; i < 200; ++i) gm::Director::getInstance()->mainLoop(1.0 / 60.0);
    if (RodiRir* layer = RodiRir::current()) layer->setMask();
    ready = true;
  }
  if (RodiRir::current() == nullptr) {
    state.SkipWithError("no play area");
    return;
  }
  gm::PixelBuffer target;
  target.resize(kW, kH);
  for (auto _ : state) {
    gm::Director::getInstance()->renderFrame(target);
    benchmark::DoNotOptimize(target.rgba.data());
  }
}

BENCHMARK(BM_Frame_Cpu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawList_Cpu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawList_Pixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawList_Cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EraseStamps_Cpu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EraseStamps_Pixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnedSprite_Cpu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayAreaFrame_Cpu)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
