// Quad edges decided alike by the CPU reference and the GPU: a pixel centre a hair from an edge,
// or on it, is in or out the same way on both (corners snapped to 1/16 pixel, centres on an edge
// taken by left and top edges). Checked exactly with opaque fills at positions around pixel
// centres, and within the GPU tolerance on seeded game-like scenes of sprites at fractional
// positions, where a row decided differently was the typical failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gles_test_support.h"
#include "glimmora/layer.h"
#include "glimmora/sprite.h"
#include "test_render_helpers.h"

namespace {

using gm::Affine;
using gm::BlendFunc;
using gm::Rect;

using RenderEdgesTest = gmtest::PoolTest;

// Pixels where two pictures differ, and the first of them.
struct Mismatch {
  int count = 0, x = -1, y = -1;
};

Mismatch mismatch(const gm::PixelBuffer& a, const gm::PixelBuffer& b) {
  Mismatch m;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (std::memcmp(a.row(y) + x * 4, b.row(y) + x * 4, 4) != 0 && m.count++ == 0) {
        m.x = x;
        m.y = y;
      }
  return m;
}

// Opaque white quads on black: each pixel is drawn or not, nothing in between, so the two
// pictures must be equal byte for byte.
TEST_F(RenderEdgesTest, EdgesNearPixelCentresAreDecidedAlike) {
  std::string error;
  std::unique_ptr<gm::RenderBackend> gpu = gmtest::makeTestGles(error);
  ASSERT_NE(gpu, nullptr) << "no GLES renderer on this machine: " << error;
  std::unique_ptr<gm::RenderBackend> cpu = gm::makeCpuRenderer();
  // Offsets from a pixel centre: on it, within a 256th (where a GPU's own grid used to decide
  // against the CPU's doubles), within a 32nd (the shared grid's half step), just past it, and
  // well away.
  const double offsets[] = {0.0, 0.0008, -0.0008, 0.003, -0.003, 1.0 / 33, -1.0 / 33, 1.0 / 31, -1.0 / 31, 0.25};
  struct Shape {
    const char* name;
    float degrees;   // turned about the quad's corner
    bool mirrored;
  } shapes[] = {{"upright", 0, false}, {"mirrored", 0, true}, {"turned 90", 90, false},
                {"turned 30", 30, false}, {"turned -45, mirrored", -45, true}};
  constexpr int kW = 64, kH = 48;
  for (const Shape& shape : shapes)
    for (double dx : offsets)
      for (double dy : offsets) {
        SCOPED_TRACE(std::string(shape.name) + " offset " + std::to_string(dx) + ", " + std::to_string(dy));
        gm::PixelBuffer pictures[2];
        gm::RenderBackend* backends[2] = {cpu.get(), gpu.get()};
        for (int k = 0; k < 2; ++k) {
          gm::PixelBuffer& buf = pictures[k];
          buf.resize(kW, kH);
          gmtest::fillBuffer(buf, {0, 0, 0, 255});
          gm::RenderContext& ctx = backends[k]->begin(buf);
          // Corner at a pixel centre plus the offset; sides of a whole number of pixels plus a
          // quarter and a half, so that the far edges land near centres too.
          Affine m = shape.degrees != 0 ? gmtest::rotationCW(shape.degrees) : Affine::identity();
          if (shape.mirrored) {
            m.a = -m.a;
            m.b = -m.b;
          }
          m.tx = static_cast<float>(30.5 + dx);
          m.ty = static_cast<float>(20.5 + dy);
          ctx.fillRect(Rect(0, 0, 12.5f, 9.0f), m, gm::Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
          ctx.fillRect(Rect(-20.25f, -15.0f, 6.0f, 7.5f), m, gm::Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
          backends[k]->end();
        }
        const Mismatch d = mismatch(pictures[0], pictures[1]);
        EXPECT_EQ(d.count, 0) << "first at " << d.x << ", " << d.y << " from the top";
        int drawn = 0;  // a picture with nothing in it would prove nothing
        for (size_t i = 0; i < pictures[0].rgba.size(); i += 4) drawn += pictures[0].rgba[i] == 255;
        ASSERT_GT(drawn, 60);
      }
}

// A small generator of our own: the scenes are the same on every standard library.
class Dice {
 public:
  explicit Dice(uint32_t seed) : r_(seed) {}
  double real(double lo, double hi) { return lo + (hi - lo) * ((r_() >> 8) * (1.0 / 16777216.0)); }
  int whole(int lo, int hi) { return lo + static_cast<int>(r_() % static_cast<uint32_t>(hi - lo + 1)); }

 private:
  std::mt19937 r_;
};

// Sprites as a game places them: textures of odd and even sizes with hard and soft edges, at
// positions anywhere or on a quarter-pixel grid (a centred sprite of odd width puts its edges on
// pixel centres), at round and arbitrary scales, some turned or mirrored, some half transparent,
// over a ground.
void gameScene(gm::Layer* layer, uint32_t seed) {
  Dice dice(seed);
  layer->addChild(gm::LayerColor::create(gm::Color4B(40, 70, 110, 255)), -1);
  gm::RefPtr<gm::Texture> hard = gmtest::quadrantTexture(45, 33);
  gm::RefPtr<gm::Texture> bar = gmtest::makeTexture(181, 24, [](int x, int y) {
    return gm::Color4B(static_cast<uint8_t>(200 - x / 2), static_cast<uint8_t>(60 + y * 4), 90, 255);
  });
  gm::RefPtr<gm::Texture> soft = gmtest::makeTexture(40, 40, [](int x, int y) {
    const int d = std::abs(x - 20) + std::abs(y - 20);
    return gm::Color4B(230, 120, 60, static_cast<uint8_t>(d > 20 ? 0 : 255 - d * 12));
  });
  gm::Texture* textures[3] = {hard.get(), bar.get(), soft.get()};
  const float roundScales[] = {0.5f, 1.0f, 1.5f, 2.0f};
  const int sprites = dice.whole(18, 30);
  for (int i = 0; i < sprites; ++i) {
    gm::Sprite* s = gm::Sprite::createWithTexture(textures[dice.whole(0, 2)]);
    const bool onGrid = dice.whole(0, 1) == 0;
    s->setPosition(static_cast<float>(onGrid ? dice.whole(0, 768 * 4) / 4.0 : dice.real(0, 768)),
                   static_cast<float>(onGrid ? dice.whole(0, 512 * 4) / 4.0 : dice.real(0, 512)));
    const int kind = dice.whole(0, 9);
    if (kind < 3) s->setScale(roundScales[dice.whole(0, 3)]);
    else if (kind < 5) s->setScale(static_cast<float>(dice.real(0.5, 2.5)));
    else if (kind < 7) s->setScale(static_cast<float>(dice.real(0.5, 2.0)), static_cast<float>(dice.real(0.5, 2.0)));
    if (kind == 7) s->setRotation(static_cast<float>(dice.real(-180, 180)));
    if (kind == 8) s->setFlippedX(true);
    if (dice.whole(0, 3) == 0) s->setOpacity(static_cast<uint8_t>(dice.whole(60, 230)));
    layer->addChild(s);
  }
}

TEST_F(RenderEdgesTest, GameScenesMatchTheCpuReference) {
  const gm::Size screen(768, 512);
  int worstOver = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string error;
    std::unique_ptr<gm::RenderBackend> gpu = gmtest::makeTestGles(error);
    ASSERT_NE(gpu, nullptr) << "no GLES renderer on this machine: " << error;
    auto build = [&](gm::Layer* l) { gameScene(l, seed); };
    const gm::PixelBuffer cpuPicture = gmtest::frameOf(nullptr, screen, build, 1);
    const gm::PixelBuffer gpuPicture = gmtest::frameOf(std::move(gpu), screen, build, 1);
    const gmtest::ImageDiff d = gmtest::compareImages(cpuPicture, gpuPicture);
    EXPECT_TRUE(d.within()) << gmtest::describe(d);
    worstOver = std::max(worstOver, static_cast<int>(d.over));
  }
  std::cout << "  most pixels beyond the channel tolerance in one scene: " << worstOver << '\n';
}

}  // namespace
