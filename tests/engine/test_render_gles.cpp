// The GLES renderer held to the CPU reference: a table of scenes drawn by both and compared per
// pixel, the tolerance shown to reject the faults it is there to catch, context loss, uploads
// and batching.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "gles_test_support.h"
#include "glimmora/label.h"
#include "glimmora/log.h"
#include "glimmora/particles.h"
#include "glimmora/render_texture.h"
#include "glimmora/sprite.h"
#include "glimmora/ui.h"
#include "test_render_assets.h"
#include "test_render_helpers.h"

namespace {

using gm::BlendFactor;
using gm::BlendFunc;
using gm::Color3B;
using gm::Color4B;
using gm::Rect;
using gm::Size;
using gm::Sprite;
using gm::Vec2;

const Size kScreen(768, 512);  // a window of 768 x 512 points

// Faults a scene can be built with, to show that the tolerance rejects them.
enum class Fault { None, WrongBlend, UpsideDownCanvas, HalfTexelOffset, MissingPremultiply };

// A soft round blob: colour ramps across, alpha falls off from the centre. Premultiplied unless
// `straight` (the missing-premultiply fault).
gm::RefPtr<gm::Texture> blob(int side, bool straight = false) {
  gm::PixelBuffer p;
  p.resize(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double dx = (x + 0.5) / side - 0.5, dy = (y + 0.5) / side - 0.5;
      const double a = std::clamp(1.0 - std::sqrt(dx * dx + dy * dy) * 2.0, 0.0, 1.0);
      const int r = 255 * x / side, g = 80 + 150 * y / side, b = 200;
      const int al = static_cast<int>(std::lround(a * 255));
      uint8_t* q = p.row(y) + x * 4;
      q[0] = static_cast<uint8_t>(straight ? r : (r * al + 127) / 255);
      q[1] = static_cast<uint8_t>(straight ? g : (g * al + 127) / 255);
      q[2] = static_cast<uint8_t>(straight ? b : (b * al + 127) / 255);
      q[3] = static_cast<uint8_t>(al);
    }
  return gm::RefPtr<gm::Texture>(gm::Texture::create(std::move(p), "blob"));
}

Sprite* sprite(gm::Layer* layer, gm::Texture* t, float x, float y, float scale = 1.0f) {
  Sprite* s = Sprite::createWithTexture(t);
  s->setPosition(x, y);
  s->setScale(scale);
  layer->addChild(s);
  return s;
}

void background(gm::Layer* layer, const Color4B& c = Color4B(60, 90, 140, 255)) {
  layer->addChild(gm::LayerColor::create(c), -1);
}

// Every blend pair the game uses (and two more), at full and partial opacity.
void blendPairs(gm::Layer* layer, Fault fault) {
  background(layer);
  gm::RefPtr<gm::Texture> t = blob(96, fault == Fault::MissingPremultiply);
  const BlendFunc pairs[] = {
      BlendFunc::premultiplied(),
      {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha},
      BlendFunc::additive(),
      {BlendFactor::One, BlendFactor::One},
      {BlendFactor::DstColor, BlendFactor::OneMinusSrcAlpha},
      {BlendFactor::One, BlendFactor::OneMinusSrcColor},
  };
  for (int i = 0; i < 6; ++i)
    for (int row = 0; row < 2; ++row) {
      Sprite* s = sprite(layer, t.get(), 70.0f + i * 125.0f, 150.0f + row * 200.0f, 1.2f);
      BlendFunc f = pairs[i];
      if (fault == Fault::WrongBlend && i == 0) f = {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
      s->setBlendFunc(f);
      if (row == 1) s->setOpacity(150);
    }
  // Straight-colour fills under three pairs.
  const BlendFunc fills[] = {{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha},
                             BlendFunc::additive(), BlendFunc::premultiplied()};
  for (int i = 0; i < 3; ++i) {
    gm::LayerColor* f = gm::LayerColor::create(Color4B(230, 120, 40, 140), 200, 40);
    f->setPosition(40.0f + i * 240.0f, 20.0f);
    f->setBlendFunc(fills[i]);
    layer->addChild(f);
  }
}

// A canvas painted, then rubbed out by erasing stamps (single and repeated), over a ground.
void eraseStamps(gm::Layer* layer, Fault) {
  background(layer, Color4B(30, 120, 60, 255));
  gm::RenderTexture* canvas = gm::RenderTexture::create(300, 240);
  canvas->setPosition(384, 256);
  layer->addChild(canvas);
  gm::Node* holder = gm::Node::create();
  holder->setVisible(false);
  layer->addChild(holder);
  gm::RefPtr<gm::Texture> paint = gmtest::quadrantTexture(32, 24);
  Sprite* p = Sprite::createWithTexture(paint.get());
  p->setScale(9.5f, 10.0f);
  p->setPosition(150, 120);  // canvas pixels are window points from the window's corner
  holder->addChild(p);
  canvas->clear(0.9f, 0.5f, 0.2f, 1.0f);
  canvas->visitNode(p);
  gm::RefPtr<gm::Texture> brushTex = blob(40);
  Sprite* brush = Sprite::createWithTexture(brushTex.get());
  brush->setBlendFunc(BlendFunc::erase());
  holder->addChild(brush);
  for (int i = 0; i < 14; ++i) {
    brush->setPosition(40.0f + i * 18.0f, 120.0f + 40.0f * std::sin(i * 0.7f));
    canvas->visitNode(brush, 1 + i % 3);
  }
}

// Turned, mirrored and magnified sprites of a texture whose quadrants differ.
void turnedAndMirrored(gm::Layer* layer, Fault fault) {
  background(layer, Color4B(20, 20, 20, 255));
  gm::RefPtr<gm::Texture> t = gmtest::quadrantTexture(16, 12);
  const float turns[] = {0, 30, 90, 180, -45, 17};
  for (int i = 0; i < 6; ++i) {
    Sprite* s = sprite(layer, t.get(), 70.0f + i * 125.0f, 380.0f, 5.0f);
    s->setRotation(turns[i]);
    if (fault == Fault::HalfTexelOffset) s->setTextureRect(Rect(0.5f, 0.5f, 16, 12));
  }
  for (int i = 0; i < 4; ++i) {
    Sprite* s = sprite(layer, t.get(), 100.0f + i * 180.0f, 140.0f, 6.5f);
    s->setFlippedX(i & 1);
    s->setFlippedY(i & 2);
    s->setScaleX(i == 3 ? -6.5f : 6.5f);
    if (fault == Fault::HalfTexelOffset) s->setTextureRect(Rect(0.5f, 0.5f, 16, 12));
  }
}

// Opacity and colour, on their own and cascaded from a parent.
void opacityAndColour(gm::Layer* layer, Fault fault) {
  background(layer, Color4B(200, 200, 200, 255));
  gm::RefPtr<gm::Texture> t = blob(80, fault == Fault::MissingPremultiply);
  gm::RefPtr<gm::Texture> q = gmtest::quadrantTexture(20, 20);
  gm::Node* parent = gm::Node::create();
  parent->setCascadeOpacityEnabled(true);
  parent->setCascadeColorEnabled(true);
  parent->setOpacity(170);
  parent->setColor(Color3B(255, 200, 120));
  layer->addChild(parent);
  const uint8_t opacities[] = {255, 200, 128, 60};
  const Color3B colours[] = {Color3B(255, 255, 255), Color3B(255, 0, 0), Color3B(40, 160, 255),
                             Color3B(250, 250, 0)};
  for (int i = 0; i < 4; ++i) {
    Sprite* a = sprite(layer, t.get(), 90.0f + i * 190.0f, 380.0f, 1.6f);
    a->setOpacity(opacities[i]);
    a->setColor(colours[i]);
    Sprite* b = Sprite::createWithTexture(q.get());
    b->setPosition(90.0f + i * 190.0f, 140.0f);
    b->setScale(5.0f);
    b->setOpacity(opacities[3 - i]);
    b->setColor(colours[(i + 1) % 4]);
    parent->addChild(b);
  }
}

// Cells of an atlas drawn magnified: sampling stays inside each cell.
void atlasCells(gm::Layer* layer, Fault) {
  background(layer, Color4B(0, 0, 0, 255));
  gm::RefPtr<gm::Texture> atlas = gmtest::makeTexture(32, 32, [](int x, int y) {
    if (y < 16) return x < 16 ? Color4B(255, 40, 40, 255) : Color4B(40, 255, 40, 255);
    return x < 16 ? Color4B(40, 40, 255, 200) : Color4B(255, 255, 255, 255);
  }, "atlas");
  for (int cell = 0; cell < 4; ++cell) {
    Sprite* s = sprite(layer, atlas.get(), 100.0f + cell * 180.0f, 256.0f, 9.0f);
    s->setTextureRect(Rect((cell % 2) * 16.0f, (cell / 2) * 16.0f, 16, 16));
    s->setRotation(cell * 7.0f);
  }
}

void labels(gm::Layer* layer, Fault) {
  background(layer, Color4B(250, 240, 220, 255));
  const char* texts[] = {"Glimmora 37%", "Lipstick & lashes", "0123456789"};
  const Color4B colours[] = {Color4B(20, 20, 20, 255), Color4B(200, 30, 120, 255), Color4B(30, 90, 200, 180)};
  for (int i = 0; i < 3; ++i) {
    gm::Label* l = gm::Label::createWithTTF(texts[i], gmtest::kSystemFont, 24.0f + i * 14.0f);
    l->setTextColor(colours[i]);
    l->setPosition(384, 100.0f + i * 130.0f);
    l->setRotation(i == 2 ? -8.0f : 0.0f);
    layer->addChild(l);
  }
}

void particles(gm::Layer* layer, Fault) {
  background(layer, Color4B(10, 10, 40, 255));
  const char* files[] = {"particles_fountain.plist", "particles_radial.plist"};
  for (int i = 0; i < 2; ++i) {
    gm::ParticleSystem* ps = gm::ParticleSystem::create(std::string(GLIMMORA_TEST_DATA) + "/" + files[i]);
    ps->setPosition(250.0f + i * 280.0f, 200.0f);
    layer->addChild(ps);
  }
}

// A horizontal list scrolled part-way: its items are clipped to the list's box.
void clippedList(gm::Layer* layer, Fault) {
  background(layer, Color4B(90, 40, 40, 255));
  gm::ui::ListView* list = gm::ui::ListView::create();
  list->setDirection(gm::ui::ScrollDirection::Horizontal);
  list->setContentSize(Size(513, 150));
  list->setItemsMargin(37);
  list->setScrollBarEnabled(false);
  list->setPosition(101.3f, 170.6f);
  for (int n = 0; n < 8; ++n) {
    gm::ui::Button* b = gm::ui::Button::create("not_there.png");  // the checker stand-in
    b->setScale(1.7f);
    list->pushBackCustomItem(b);
  }
  layer->addChild(list);
  list->getInnerContainer()->setPositionX(-61.5f);
}

// A canvas drawn into, then shown turned, magnified and as a plain sprite of its texture.
void canvasRoundTrip(gm::Layer* layer, Fault fault) {
  background(layer, Color4B(40, 40, 40, 255));
  gm::RenderTexture* canvas = gm::RenderTexture::create(64, 48);
  canvas->setVisible(false);
  layer->addChild(canvas);
  gm::Node* holder = gm::Node::create();
  holder->setVisible(false);
  layer->addChild(holder);
  gm::RefPtr<gm::Texture> q = gmtest::quadrantTexture(16, 12);
  Sprite* p = Sprite::createWithTexture(q.get());
  p->setScale(3.0f);
  p->setPosition(30, 26);  // window points: the canvas is drawn into as the screen would be
  holder->addChild(p);
  canvas->clear(0, 0, 0, 0);
  canvas->visitNode(p);
  const float turns[] = {0, 25, 180};
  for (int i = 0; i < 3; ++i) {
    Sprite* s = sprite(layer, canvas->getTexture(), 130.0f + i * 250.0f, 330.0f, 3.0f);
    s->setRotation(turns[i]);
    if (fault == Fault::UpsideDownCanvas) s->setFlippedY(true);
  }
  Sprite* plain = sprite(layer, canvas->getTexture(), 384, 100, 2.0f);
  plain->setOpacity(200);
  if (fault == Fault::UpsideDownCanvas) plain->setFlippedY(true);
}

// A canvas drawn into itself, overlapping its own texels (shifted, turned, half transparent,
// twice in one visit, mirrored): each draw reads the canvas as the draws before it left it.
void canvasIntoItself(gm::Layer* layer, Fault) {
  background(layer, Color4B(40, 60, 40, 255));
  gm::RenderTexture* canvas = gm::RenderTexture::create(160, 120);
  canvas->setPosition(384, 256);
  canvas->setScale(3.0f);
  layer->addChild(canvas);
  gm::Node* holder = gm::Node::create();
  holder->setVisible(false);
  layer->addChild(holder);
  gm::RefPtr<gm::Texture> q = gmtest::quadrantTexture(16, 12);
  Sprite* p = Sprite::createWithTexture(q.get());
  p->setScale(5.0f, 5.0f);
  p->setPosition(70, 55);
  holder->addChild(p);
  canvas->clear(0, 0, 0, 0);
  canvas->visitNode(p);
  Sprite* self = Sprite::createWithTexture(canvas->getTexture());
  holder->addChild(self);
  self->setPosition(80 + 13.3f, 60 + 7.6f);
  self->setRotation(10);
  self->setOpacity(200);
  canvas->visitNode(self);
  self->setRotation(0);
  self->setFlippedX(true);
  self->setScale(0.6f);
  self->setPosition(60.5f, 50.25f);
  canvas->visitNode(self, 2);
}

using Builder = void (*)(gm::Layer*, Fault);

struct SceneCase {
  const char* name;
  Builder build;
  int frames;
};

const SceneCase kScenes[] = {
    {"blend_pairs", blendPairs, 1},
    {"erase_stamps", eraseStamps, 1},
    {"turned_and_mirrored", turnedAndMirrored, 1},
    {"opacity_and_colour", opacityAndColour, 1},
    {"atlas_cells", atlasCells, 1},
    {"labels", labels, 1},
    {"particles", particles, 40},
    {"clipped_list", clippedList, 1},
    {"canvas_round_trip", canvasRoundTrip, 1},
    {"canvas_into_itself", canvasIntoItself, 1},
};

class GlesRenderTest : public gmtest::PoolTest {
 protected:
  std::unique_ptr<gm::RenderBackend> gles() {
    std::string error;
    std::unique_ptr<gm::RenderBackend> be = gmtest::makeTestGles(error);
    EXPECT_NE(be, nullptr) << "no GLES renderer on this machine: " << error;
    return be;
  }
  gm::PixelBuffer cpuFrame(Builder b, int frames, Fault f = Fault::None) {
    return gmtest::frameOf(nullptr, kScreen, [&](gm::Layer* l) { b(l, f); }, frames);
  }
  gm::PixelBuffer gpuFrame(Builder b, int frames) {
    std::unique_ptr<gm::RenderBackend> be = gles();
    if (!be) return gm::PixelBuffer();
    return gmtest::frameOf(std::move(be), kScreen, [&](gm::Layer* l) { b(l, Fault::None); }, frames);
  }
};

TEST_F(GlesRenderTest, ScenesMatchTheCpuReference) {
  for (const SceneCase& c : kScenes) {
    SCOPED_TRACE(c.name);
    const gm::PixelBuffer cpu = cpuFrame(c.build, c.frames);
    const gm::PixelBuffer gpu = gpuFrame(c.build, c.frames);
    ASSERT_EQ(gpu.width, 768);
    ASSERT_EQ(gpu.height, 512);
    EXPECT_TRUE(gmtest::withinGpuTolerance(cpu, gpu));
    std::cout << "  " << c.name << ": " << gmtest::describe(gmtest::compareImages(cpu, gpu)) << '\n';
    // The scene draws something: matching an empty frame would prove nothing.
    gm::PixelBuffer flat = cpu;
    gmtest::fillBuffer(flat, gmtest::pixelAt(cpu, 0, 0));
    EXPECT_FALSE(gmtest::compareImages(cpu, flat).within());
  }
}

// The tolerance is only worth something if the faults a GPU port typically has fall outside it.
TEST_F(GlesRenderTest, ToleranceRejectsTypicalFaults) {
  struct Case {
    const char* name;
    Builder build;
    Fault fault;
  } cases[] = {
      {"wrong blend pair", blendPairs, Fault::WrongBlend},
      {"missing premultiply", blendPairs, Fault::MissingPremultiply},
      {"missing premultiply under opacity", opacityAndColour, Fault::MissingPremultiply},
      {"upside-down canvas", canvasRoundTrip, Fault::UpsideDownCanvas},
      {"half-texel offset", turnedAndMirrored, Fault::HalfTexelOffset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gm::PixelBuffer good = cpuFrame(c.build, 1);
    const gm::PixelBuffer bad = cpuFrame(c.build, 1, c.fault);
    const gmtest::ImageDiff d = gmtest::compareImages(good, bad);
    EXPECT_FALSE(d.within()) << gmtest::describe(d);
    std::cout << "  " << c.name << ": " << gmtest::describe(d) << '\n';
  }
}

// Both transitions part-way through, and their ends.
TEST_F(GlesRenderTest, TransitionsMatchTheCpuReference) {
  struct Case {
    gm::TransitionKind kind;
    int frames;  // of a one-second transition
  } cases[] = {{gm::TransitionKind::Fade, 18}, {gm::TransitionKind::Fade, 42},
               {gm::TransitionKind::RadialCW, 9}, {gm::TransitionKind::RadialCW, 21},
               {gm::TransitionKind::RadialCW, 44}, {gm::TransitionKind::RadialCW, 59}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    auto build = [](gm::Layer* l) { turnedAndMirrored(l, Fault::None); };
    auto replace = [&c]() {
      gm::Scene* next = gm::Scene::create();
      gm::Layer* layer = gm::Layer::create();
      next->addChild(layer);
      blendPairs(layer, Fault::None);
      gm::director().replaceScene(next, c.kind, 1.0f);
      for (int i = 0; i < 1 + c.frames; ++i) gm::director().mainLoop(1.0 / 60.0);
      ASSERT_TRUE(gm::director().isInTransition());
    };
    const gm::PixelBuffer cpu = gmtest::frameOf(nullptr, kScreen, build, 2, replace);
    std::unique_ptr<gm::RenderBackend> be = gles();
    ASSERT_NE(be, nullptr);
    const gm::PixelBuffer gpu = gmtest::frameOf(std::move(be), kScreen, build, 2, replace);
    EXPECT_TRUE(gmtest::withinGpuTolerance(cpu, gpu));
  }
}

// A texture wider or taller than the GPU takes (Mesa's own limit) is drawn from a copy averaged
// down to fit: one line, one upload, and the CPU's picture, however many frames draw it.
TEST_F(GlesRenderTest, ATextureOverTheGpuLimitIsScaledDownOnce) {
  std::unique_ptr<gm::RenderBackend> probe = gles();
  ASSERT_NE(probe, nullptr);
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  ASSERT_GT(limit, 0);
  probe.reset();
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "tall");
    // A quarter over the limit (the CPU reference's texel coordinates end at 32768).
    const int along = limit + limit / 4, across = 8;
    // Smooth across its length (it is drawn shrunk), with a few coarse bands.
    auto build = [&](gm::Layer* layer) {
      background(layer, Color4B(30, 30, 30, 255));
      gm::RefPtr<gm::Texture> t = gmtest::makeTexture(wide ? along : across, wide ? across : along, [&](int x, int y) {
        const int i = wide ? x : y;
        const int r = 255 * i / along;
        const int b = (i / (along / 6)) % 2 ? 230 : 40;
        return Color4B(static_cast<uint8_t>(r), static_cast<uint8_t>(255 - r), static_cast<uint8_t>(b), 255);
      }, "long strip");
      Sprite* s = sprite(layer, t.get(), 384, 256);
      if (wide) s->setScale(700.0f / along, 40.0f);
      else s->setScale(40.0f, 480.0f / along);
    };
    const gm::PixelBuffer cpu = gmtest::frameOf(nullptr, kScreen, build, 1);

    std::unique_ptr<gm::RenderBackend> be = gles();
    ASSERT_NE(be, nullptr);
    gm::RenderBackend* gpu = be.get();
    gm::EngineOptions opts;
    opts.screenPixels = kScreen;
    opts.assetDir = GLIMMORA_ASSET_DIR;
    opts.renderer = std::move(be);
    gm::Engine::start(std::move(opts));
    gm::Scene* scene = gm::Scene::create();
    gm::Layer* layer = gm::Layer::create();
    scene->addChild(layer);
    gm::director().runWithScene(scene);
    build(layer);
    const unsigned linesBefore = gm::problemLineCount();
    gm::PixelBuffer frame;
    for (int i = 0; i < 3; ++i) {
      gm::director().mainLoop(1.0 / 60.0);
      gm::director().renderFrame(frame);
    }
    EXPECT_EQ(gm::problemLineCount() - linesBefore, 1u);
    EXPECT_EQ(gpu->stats().textureUploads, 1u);
    EXPECT_EQ(gpu->stats().textureUploadBytes, static_cast<unsigned long long>(limit) * across * 4);
    gm::Engine::shutdown();
    EXPECT_TRUE(gmtest::withinGpuTolerance(cpu, frame));
  }
}

// Drawing into a caller's pixel buffer (what the CPU helpers of other tests do) works on the
// GPU too, starting from the buffer's content.
TEST_F(GlesRenderTest, CallerBufferKeepsItsContent) {
  std::unique_ptr<gm::RenderBackend> be = gles();
  ASSERT_NE(be, nullptr);
  gm::RefPtr<gm::Texture> t = blob(32);
  gm::PixelBuffer results[2];
  std::unique_ptr<gm::RenderBackend> cpu = gm::makeCpuRenderer();
  gm::RenderBackend* backends[2] = {cpu.get(), be.get()};
  for (int k = 0; k < 2; ++k) {
    gm::PixelBuffer& buf = results[k];
    buf.resize(48, 40);
    gmtest::fillBuffer(buf, {0, 100, 0, 255});
    gm::RenderContext& ctx = backends[k]->begin(buf);
    ctx.drawTexture(*t, Rect(0, 0, 32, 32), Rect(0, 0, 32, 32), gm::Affine::translation(5, 3),
                    gm::Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
    backends[k]->end();
  }
  EXPECT_TRUE(gmtest::withinGpuTolerance(results[0], results[1]));
  EXPECT_EQ(gmtest::pixelAt(results[1], 1, 1), (gmtest::Rgba{0, 100, 0, 255}));  // kept
  EXPECT_EQ(gmtest::pixelAt(results[1], 47, 39), (gmtest::Rgba{0, 100, 0, 255}));
}

}  // namespace

namespace {

// An engine on the GLES renderer for the tests that look at what it keeps and uploads.
class GlesEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { start(gm::GlesOptions()); }
  void start(const gm::GlesOptions& options) {
    std::string error;
    std::unique_ptr<gm::RenderBackend> be = gmtest::makeTestGles(error, options);
    ASSERT_NE(be, nullptr) << error;
    gm::EngineOptions opts;
    opts.screenPixels = kScreen;
    opts.assetDir = GLIMMORA_ASSET_DIR;
    opts.renderer = std::move(be);
    gm::Engine::start(std::move(opts));
    gm::Scene* scene = gm::Scene::create();
    layer = gm::Layer::create();
    scene->addChild(layer);
    gm::director().runWithScene(scene);
  }
  void TearDown() override { gm::Engine::shutdown(); }
  gm::RenderBackend& be() { return gm::Engine::get().renderer(); }
  gm::PixelBuffer frame() {
    gm::director().mainLoop(1.0 / 60.0);
    gm::PixelBuffer f;
    gm::director().renderFrame(f);
    return f;
  }
  // What Android does to a paused app: the context goes, a new one comes.
  void loseAndRestoreContext() {
    be().releaseContext();
    gmtest::GlesContextHolder::lose();
    std::string error;
    ASSERT_NE(gmtest::GlesContextHolder::get(error), nullptr) << error;
    ASSERT_TRUE(be().restoreContext(error)) << error;
  }
  gm::Layer* layer = nullptr;
};

// After a context loss every texture and the content of every canvas come back: the frame is
// the same to the byte, and a half-rubbed canvas goes on being rubbed where it was.
TEST_F(GlesEngineTest, ContextLossKeepsTexturesAndCanvases) {
  eraseStamps(layer, Fault::None);
  labels(layer, Fault::None);
  const gm::PixelBuffer before = frame();
  loseAndRestoreContext();
  be().resetStats();
  const gm::PixelBuffer after = frame();
  EXPECT_EQ(after.rgba, before.rgba);
  EXPECT_GT(be().stats().textureUploadBytes, 0u);  // everything went up again
  gm::RenderTexture* canvas = nullptr;
  for (gm::Node* n : layer->getChildren())
    if (auto* rt = dynamic_cast<gm::RenderTexture*>(n)) canvas = rt;
  ASSERT_NE(canvas, nullptr);
  gm::PixelBuffer content;
  ASSERT_TRUE(canvas->readPixels(content));
  EXPECT_EQ(content.width, 300);
  int cleared = 0, painted = 0;
  for (size_t i = 3; i < content.rgba.size(); i += 4) (content.rgba[i] < 64 ? cleared : painted) += 1;
  EXPECT_GT(cleared, 1000);  // the stamps' trail survived
  EXPECT_GT(painted, 30000);

  // The same again, on the CPU without a loss, then more stamps on both: still the same picture.
  auto moreStamps = [](gm::RenderTexture* rt, gm::Node* holder) {
    gm::RefPtr<gm::Texture> t = blob(40);
    Sprite* brush = Sprite::createWithTexture(t.get());
    brush->setBlendFunc(BlendFunc::erase());
    holder->addChild(brush);
    for (int i = 0; i < 6; ++i) {
      brush->setPosition(60.0f + i * 15.0f, 200.0f);
      rt->visitNode(brush, 2);
    }
  };
  moreStamps(canvas, layer);
  const gm::PixelBuffer gpu = frame();
  gm::Engine::shutdown();
  const gm::PixelBuffer cpu = gmtest::frameOf(nullptr, kScreen, [&](gm::Layer* l) {
    eraseStamps(l, Fault::None);
    labels(l, Fault::None);
    for (gm::Node* n : l->getChildren())
      if (auto* rt = dynamic_cast<gm::RenderTexture*>(n)) moreStamps(rt, l);
  }, 2);
  EXPECT_TRUE(gmtest::withinGpuTolerance(cpu, gpu));
  SetUp();  // TearDown shuts an engine down
}

// A context lost without warning (the browser's context loss): with canvases kept every few
// frames, a half-rubbed canvas comes back as it was at the end of the last frame that kept it,
// byte for byte (what was rubbed after that frame is all that is lost); kept at once (a page
// going hidden), it comes back as it was then.
TEST_F(GlesEngineTest, ACanvasComesBackFromARecentFrameAfterALossWithoutWarning) {
  gm::Engine::shutdown();
  gm::GlesOptions options;
  options.keepCanvasesEvery = 4;
  start(options);
  eraseStamps(layer, Fault::None);
  gm::RenderTexture* canvas = nullptr;
  for (gm::Node* n : layer->getChildren())
    if (auto* rt = dynamic_cast<gm::RenderTexture*>(n)) canvas = rt;
  ASSERT_NE(canvas, nullptr);
  gm::RefPtr<gm::Texture> t = blob(40);
  Sprite* brush = Sprite::createWithTexture(t.get());
  brush->setBlendFunc(BlendFunc::erase());
  layer->addChild(brush);
  brush->setVisible(false);
  auto rub = [&](float y) {
    brush->setVisible(true);
    for (int i = 0; i < 6; ++i) {
      brush->setPosition(60.0f + i * 30.0f, y);
      canvas->visitNode(brush);
    }
    brush->setVisible(false);
  };
  auto content = [&]() {
    gm::PixelBuffer p;
    EXPECT_TRUE(canvas->readPixels(p));
    return p.rgba;
  };
  auto lossWithoutWarning = [&]() {
    gmtest::GlesContextHolder::lose();  // gone before the backend hears of it
    be().forgetContext();
    std::string error;
    ASSERT_NE(gmtest::GlesContextHolder::get(error), nullptr) << error;
    ASSERT_TRUE(be().restoreContext(error)) << error;
  };

  be().resetStats();
  for (int i = 0; i < 4; ++i) frame();  // the fourth keeps the canvas
  EXPECT_EQ(be().stats().canvasKeepBytes, 300u * 240u * 4u);
  const std::vector<uint8_t> kept = content();
  rub(200);
  frame();  // not a keeping frame
  ASSERT_NE(content(), kept);
  lossWithoutWarning();
  EXPECT_EQ(content(), kept);

  rub(60);
  be().keepCanvases();
  const std::vector<uint8_t> atHiding = content();
  ASSERT_NE(atHiding, kept);
  lossWithoutWarning();
  EXPECT_EQ(content(), atHiding);
  // Drawn as before: the canvas on screen is the one given back.
  be().resetStats();
  frame();
  EXPECT_EQ(be().stats().canvasKeepBytes, 0u);  // nothing drawn into it since
}

// A texture goes up once; a steady frame uploads nothing; a changed texture (a label's new
// text, pixels touched by hand) goes up again, once, and shows its new content.
TEST_F(GlesEngineTest, UploadsOnlyWhatChanged) {
  gm::RefPtr<gm::Texture> t = gmtest::makeTexture(16, 16, [](int, int) { return Color4B(255, 0, 0, 255); });
  Sprite* s = sprite(layer, t.get(), 100, 100, 2.0f);
  (void)s;
  gm::Label* label = gm::Label::createWithTTF("one", gmtest::kSystemFont, 30);
  label->setPosition(400, 300);
  layer->addChild(label);
  frame();
  EXPECT_GT(be().stats().textureUploadBytes, 16u * 16u * 4u);
  be().resetStats();
  frame();
  EXPECT_EQ(be().stats().textureUploadBytes, 0u);
  EXPECT_GT(be().stats().drawCalls, 0u);

  label->setString("two words");
  be().resetStats();
  frame();
  const unsigned long long labelBytes = be().stats().textureUploadBytes;
  EXPECT_GT(labelBytes, 0u);
  EXPECT_LT(labelBytes, 400u * 100u * 4u);  // the label alone, not the frame

  for (size_t i = 0; i < t->mutablePixels().rgba.size(); i += 4) {
    t->mutablePixels().rgba[i] = 0;
    t->mutablePixels().rgba[i + 2] = 255;
  }
  t->touch();
  be().resetStats();
  const gm::PixelBuffer f = frame();
  EXPECT_EQ(be().stats().textureUploadBytes, 16u * 16u * 4u);
  EXPECT_EQ(gmtest::pixelAt(f, 100, 100), (gmtest::Rgba{0, 0, 255, 255}));
}

// Consecutive draws sharing texture, blend and clip are one draw call; a change of any of them
// starts another, and the count never falls below the runs of equal state.
TEST_F(GlesEngineTest, BatchesFollowRunsOfEqualState) {
  gm::RefPtr<gm::Texture> a = blob(16), b = gmtest::quadrantTexture(16, 12);
  struct Case {
    const char* name;
    const char* pattern;  // one letter a sprite: a, b textures; A: texture a, additive blend
    unsigned long long calls;
  } cases[] = {
      {"one texture", "aaaaaaaaaaaaaaaaaaaa", 1},
      {"two runs", "aaaaaaaaaabbbbbbbbbb", 2},
      {"alternating", "abababab", 8},
      {"blend change", "aaaaAAAAaaaa", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer->removeAllChildren();
    int i = 0;
    for (const char* p = c.pattern; *p; ++p, ++i) {
      Sprite* s = sprite(layer, *p == 'b' ? b.get() : a.get(), 20.0f + i * 30.0f, 200.0f);
      if (*p == 'A') s->setBlendFunc(BlendFunc::additive());
    }
    frame();
    be().resetStats();
    frame();
    EXPECT_EQ(be().stats().drawCalls, c.calls);
    EXPECT_EQ(be().stats().batchRuns, c.calls);
    EXPECT_EQ(be().stats().draws, std::string(c.pattern).size());
  }
}

// Stamps into a canvas in separate visits stay one batch until something else is drawn.
TEST_F(GlesEngineTest, StampsIntoACanvasShareOneDrawCall) {
  gm::RenderTexture* canvas = gm::RenderTexture::create(200, 200);
  canvas->setPosition(384, 256);
  layer->addChild(canvas);
  gm::RefPtr<gm::Texture> t = blob(24);
  Sprite* brush = Sprite::createWithTexture(t.get());
  gm::Node* holder = gm::Node::create();
  holder->setVisible(false);
  layer->addChild(holder);
  holder->addChild(brush);
  canvas->clear(0, 0, 0, 0);
  frame();
  be().resetStats();
  for (int i = 0; i < 12; ++i) {
    brush->setPosition(40.0f + i * 10.0f, 100.0f);
    canvas->visitNode(brush);
  }
  gm::PixelBuffer px;
  ASSERT_TRUE(canvas->readPixels(px));
  EXPECT_EQ(be().stats().draws, 12u);
  EXPECT_EQ(be().stats().drawCalls, 1u);
  EXPECT_GT(gmtest::pixelAt(px, 100, 100)[3], 0);  // the canvas's centre got paint
}

// A canvas deleted while its stamps still wait in the batch: the stamps go with it. Nothing is
// drawn into its deleted framebuffer (no GL error is left), a canvas made next, which may get
// the same GL names, starts clear, and a read-back is not failed by an error other code left.
TEST_F(GlesEngineTest, ADeletedCanvasTakesItsWaitingStampsWithIt) {
  gm::RefPtr<gm::Texture> t = blob(24);
  gm::Node* holder = gm::Node::create();
  holder->setVisible(false);
  layer->addChild(holder);
  Sprite* brush = Sprite::createWithTexture(t.get());
  holder->addChild(brush);
  gm::RefPtr<gm::RenderTexture> old(gm::RenderTexture::create(200, 200));
  old->clear(0, 0, 0, 0);
  frame();  // the autorelease pool lets go: `old` lives by its last reference alone
  for (int i = 0; i < 8; ++i) {
    brush->setPosition(40.0f + i * 15.0f, 100.0f);
    old->visitNode(brush);  // batched, not drawn yet
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  old = nullptr;

  // The same size and brush: were the stamps still waiting, this canvas's draws would join them.
  gm::RefPtr<gm::RenderTexture> next(gm::RenderTexture::create(200, 200));
  brush->setPosition(170, 170);
  next->visitNode(brush);
  gm::PixelBuffer px;
  ASSERT_TRUE(next->readPixels(px));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_GT(gmtest::pixelAt(px, 170, 170)[3], 0);  // its own stamp
  int stale = 0;  // where the old canvas's stamps were
  for (int y = 80; y < 120; ++y)
    for (int x = 20; x < 150; ++x) stale += gmtest::pixelAt(px, x, y)[3] != 0;
  EXPECT_EQ(stale, 0) << "the deleted canvas's stamps were drawn into the new one";
  frame();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  glEnable(0x7fff);  // someone else's fault: GL_INVALID_ENUM waits on the context
  EXPECT_TRUE(next->readPixels(px));
  glEnable(0x7fff);
  EXPECT_TRUE(gm::director().renderFrame(768, 512, [](const gm::PixelBuffer& p) { return p.width == 768; }));
}

}  // namespace
