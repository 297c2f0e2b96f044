// Nodes drawn by the CPU renderer: the tree's transforms (nested rotation, mirrored scale),
// opacity and tint, the erasing blend, render textures and the two transitions. Each scene is
// checked against what the tree says should be where, and against a golden image.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "glimmora/director.h"
#include "glimmora/layer.h"
#include "glimmora/render_texture.h"
#include "glimmora/sprite.h"
#include "golden.h"
#include "test_engine_fixture.h"
#include "test_render_helpers.h"

namespace {

using gm::Color3B;
using gm::Color4B;
using gm::Rect;
using gm::Size;
using gm::Sprite;
using gm::Vec2;
using gmtest::pixelAt;
using gmtest::Rgba;

class RenderSceneTest : public gmtest::EngineTest {};

Rgba quadrantColour(bool right, bool bottom) {
  if (!bottom) return right ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255};
  return right ? Rgba{255, 255, 0, 255} : Rgba{0, 0, 255, 255};
}

// Which sprite (index) and quadrant shows at a window point, from the tree alone: the last
// sprite in drawing order whose content rectangle holds the point. -1: none.
struct Hit {
  int sprite = -1;
  bool right = false, bottom = false;
  bool operator==(const Hit& o) const {
    return sprite == o.sprite && (sprite < 0 || (right == o.right && bottom == o.bottom));
  }
};

Hit whatShows(const std::vector<Sprite*>& drawOrder, const Vec2& p) {
  Hit hit;
  for (size_t i = 0; i < drawOrder.size(); ++i) {
    const Sprite* s = drawOrder[i];
    const Vec2 q = s->convertToNodeSpace(p);
    const Size cs = s->getContentSize();
    if (!Rect(0, 0, cs.width, cs.height).containsPoint(q)) continue;
    hit.sprite = static_cast<int>(i);
    const float tx = s->isFlippedX() ? cs.width - q.x : q.x;
    const float ty = s->isFlippedY() ? q.y : cs.height - q.y;  // rows from the top
    hit.right = tx >= cs.width / 2;
    hit.bottom = ty >= cs.height / 2;
  }
  return hit;
}

// Every pixel whose neighbourhood (1.5 px each way) shows one sprite's one quadrant must have
// that quadrant's colour exactly; pixels near edges (filtered) are skipped. Returns the number
// of pixels checked.
int expectSpritesWhereTheTreePutsThem(const gm::PixelBuffer& img, const std::vector<Sprite*>& drawOrder,
                                      const Rgba& background) {
  int checked = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Vec2 c(x + 0.5f, y + 0.5f);
      const Hit h = whatShows(drawOrder, c);
      bool uniform = true;
      for (float dx : {-1.5f, 1.5f})
        for (float dy : {-1.5f, 1.5f}) uniform = uniform && whatShows(drawOrder, Vec2(c.x + dx, c.y + dy)) == h;
      if (!uniform) continue;
      const Rgba want = h.sprite < 0 ? background : quadrantColour(h.right, h.bottom);
      const Rgba got = pixelAt(img, x, y);
      for (int ch = 0; ch < 4; ++ch) {
        if (std::abs(got[ch] - want[ch]) > 2) {
          ADD_FAILURE() << "pixel " << x << "," << y << " shows " << got[0] << "," << got[1] << "," << got[2]
                        << "," << got[3] << " where sprite " << h.sprite << " should show " << want[0] << ","
                        << want[1] << "," << want[2];
          return checked;
        }
      }
      ++checked;
    }
  return checked;
}

// A turned, scaled parent with a turned child beneath it (negative z) that has a turned child
// of its own, and a turned child above the parent.
TEST_F(RenderSceneTest, NestedRotationFollowsTheTree) {
  auto tex = gmtest::quadrantTexture();
  gm::Node* root = gm::Node::create();
  Sprite* parent = Sprite::createWithTexture(tex.get());
  parent->setPosition(46, 50);
  parent->setRotation(30);
  parent->setScale(2.0f);
  root->addChild(parent);
  Sprite* under = Sprite::createWithTexture(tex.get());
  under->setPosition(16, 0);
  under->setRotation(45);
  parent->addChild(under, -1);
  Sprite* deep = Sprite::createWithTexture(tex.get());
  deep->setPosition(16, 12);
  deep->setRotation(90);
  deep->setScale(0.5f);
  under->addChild(deep);
  Sprite* over = Sprite::createWithTexture(tex.get());
  over->setPosition(0, 12);
  over->setRotation(-60);
  over->setScale(0.5f);
  over->setAnchorPoint(Vec2(0, 0));
  parent->addChild(over, 1);

  const Rgba grey{40, 40, 40, 255};
  const gm::PixelBuffer img = gmtest::drawNode(root, 96, 96, grey);
  // Drawing order: the negative-z child with its own child, the parent, the positive-z child.
  EXPECT_GT(expectSpritesWhereTheTreePutsThem(img, {under, deep, parent, over}, grey), 7000);
  EXPECT_TRUE(gmtest::matchesGolden(img, "scene_nested_rotation"));
}

// Negative scale mirrors the image about the anchor; a flipped sprite mirrors inside its box.
TEST_F(RenderSceneTest, MirroredScaleAndFlips) {
  auto tex = gmtest::quadrantTexture();
  gm::Node* root = gm::Node::create();
  Sprite* mirrorX = Sprite::createWithTexture(tex.get());
  mirrorX->setPosition(20, 20);
  mirrorX->setScale(-1.5f, 1.5f);
  Sprite* mirrorY = Sprite::createWithTexture(tex.get());
  mirrorY->setPosition(60, 20);
  mirrorY->setScale(1.5f, -1.5f);
  Sprite* both = Sprite::createWithTexture(tex.get());
  both->setPosition(20, 60);
  both->setScale(-2.0f, -1.0f);
  both->setRotation(20);
  Sprite* flipped = Sprite::createWithTexture(tex.get());
  flipped->setPosition(60, 60);
  flipped->setScale(2.0f);
  flipped->setFlippedX(true);
  flipped->setFlippedY(true);
  for (Sprite* s : {mirrorX, mirrorY, both, flipped}) root->addChild(s);

  const Rgba grey{40, 40, 40, 255};
  const gm::PixelBuffer img = gmtest::drawNode(root, 80, 80, grey);
  EXPECT_GT(expectSpritesWhereTheTreePutsThem(img, {mirrorX, mirrorY, both, flipped}, grey), 4000);
  // Spot checks that do not lean on the tree's own conversions: mirrored in x, red is right.
  EXPECT_EQ(pixelAt(img, 20 + 6, 20 + 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(img, 20 - 6, 20 + 4), (Rgba{0, 255, 0, 255}));
  // Mirrored in y: red at the bottom left.
  EXPECT_EQ(pixelAt(img, 60 - 6, 20 - 4), (Rgba{255, 0, 0, 255}));
  // Flipped both ways: red at the bottom right, yellow at the top left.
  EXPECT_EQ(pixelAt(img, 60 + 8, 60 - 6), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(img, 60 - 8, 60 + 6), (Rgba{255, 255, 0, 255}));
  EXPECT_TRUE(gmtest::matchesGolden(img, "scene_mirrored_scale"));
}

// Own opacity, cascaded opacity, tint, a translucent colour layer, each over an opaque ground.
TEST_F(RenderSceneTest, OpacityAndTintMultiply) {
  auto white = gmtest::makeTexture(16, 16, [](int, int) { return Color4B(255, 255, 255, 255); });
  gm::Node* root = gm::Node::create();
  gm::LayerColor* ground = gm::LayerColor::create(Color4B(0, 0, 200, 255), 64, 64);
  root->addChild(ground);
  Sprite* half = Sprite::createWithTexture(white.get());
  half->setPosition(12, 12);
  half->setOpacity(128);
  Sprite* tinted = Sprite::createWithTexture(white.get());
  tinted->setPosition(36, 12);
  tinted->setColor(Color3B(255, 128, 0));
  gm::Node* cascading = gm::Node::create();
  cascading->setCascadeOpacityEnabled(true);
  cascading->setCascadeColorEnabled(true);
  cascading->setOpacity(128);
  cascading->setColor(Color3B(0, 255, 255));
  Sprite* inner = Sprite::createWithTexture(white.get());
  inner->setPosition(12, 40);
  inner->setOpacity(128);
  inner->setColor(Color3B(255, 255, 0));
  cascading->addChild(inner);
  gm::Node* plain = gm::Node::create();  // does not cascade: its child shows as it is
  plain->setOpacity(0);
  Sprite* unaffected = Sprite::createWithTexture(white.get());
  unaffected->setPosition(36, 40);
  plain->addChild(unaffected);
  gm::LayerColor* veil = gm::LayerColor::create(Color4B(255, 0, 0, 255), 8, 64);
  veil->setPosition(52, 0);
  veil->setOpacity(64);
  for (gm::Node* n : {static_cast<gm::Node*>(half), static_cast<gm::Node*>(tinted), cascading, plain,
                      static_cast<gm::Node*>(veil)})
    root->addChild(n);

  const gm::PixelBuffer img = gmtest::drawNode(root, 64, 64);
  struct Probe {
    int x, y;
    Rgba want;
  } probes[] = {
      {12, 12, {128, 128, 128 + 100, 255}},  // white at 128/255 over blue 200
      {36, 12, {255, 128, 0, 255}},          // tint
      {12, 40, {0, 64, 150, 255}},           // yellow x cyan = green, at 128 x 128 / 255
      {36, 40, {255, 255, 255, 255}},        // no cascade
      {56, 30, {64, 0, 150, 207}},           // red at 64/255 over blue; GL alpha: a*a + 1-a
      {30, 28, {0, 0, 200, 255}},            // ground
  };
  for (const Probe& p : probes) {
    const Rgba got = pixelAt(img, p.x, p.y);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], p.want[c], 2) << p.x << "," << p.y << " channel " << c;
  }
  EXPECT_TRUE(gmtest::matchesGolden(img, "scene_opacity_tint"));
}

// A soft round brush with (ZERO, ONE_MINUS_SRC_ALPHA) takes away what lies under it, in
// proportion to its alpha, whatever its colour.
TEST_F(RenderSceneTest, EraseBlendRemovesInProportionToAlpha) {
  auto brush = gmtest::makeTexture(20, 20, [](int x, int y) {
    const double d = std::hypot(x + 0.5 - 10, y + 0.5 - 10);
    const double a = std::clamp(1.0 - (d - 5.0) / 5.0, 0.0, 1.0);
    return Color4B(0, 255, 0, static_cast<uint8_t>(std::lround(a * 255)));
  });
  gm::Node* root = gm::Node::create();
  gm::LayerColor* ground = gm::LayerColor::create(Color4B(200, 100, 50, 255), 48, 32);
  root->addChild(ground);
  Sprite* eraser = Sprite::createWithTexture(brush.get());
  eraser->setPosition(24, 16);
  eraser->setBlendFunc(gm::BlendFunc::erase());
  root->addChild(eraser);
  const gm::PixelBuffer img = gmtest::drawNode(root, 48, 32);
  EXPECT_EQ(pixelAt(img, 24, 16), (Rgba{0, 0, 0, 0}));  // full alpha: gone
  EXPECT_EQ(pixelAt(img, 2, 2), (Rgba{200, 100, 50, 255}));  // outside the brush: kept
  // Half-way out the brush is about half transparent; the colour stays premultiplied.
  const Rgba mid = pixelAt(img, 24 + 7, 16);
  EXPECT_GT(mid[3], 60);
  EXPECT_LT(mid[3], 200);
  EXPECT_NEAR(mid[0], 200 * mid[3] / 255.0, 2);
  EXPECT_NEAR(mid[1], 100 * mid[3] / 255.0, 2);
  EXPECT_TRUE(gmtest::matchesGolden(img, "scene_erase_blend"));
}

// A node drawn into a render texture as it looks on screen, then partly erased by stamps that
// show in the canvas at once; the canvas is then drawn as a node over a ground.
TEST_F(RenderSceneTest, RenderTextureSnapshotThenErase) {
  auto tex = gmtest::quadrantTexture();
  auto square = gmtest::makeTexture(8, 8, [](int, int) { return Color4B(255, 255, 255, 255); });
  gm::Layer* layer = gm::Layer::create();
  startScene(layer);
  gm::RenderTexture* canvas = gm::RenderTexture::create(64, 48);
  canvas->setPosition(32, 24);
  layer->addChild(canvas, 3);
  gm::Node* holder = gm::Node::create();
  holder->setPosition(4, 2);
  holder->setRotation(90);
  layer->addChild(holder, 1);
  Sprite* subject = Sprite::createWithTexture(tex.get());
  subject->setScale(3.0f);
  subject->setPosition(-20, 28);  // in the turned holder: world (32, 22)
  holder->addChild(subject);
  const Rgba transparent{0, 0, 0, 0};

  canvas->clear(0, 0, 0, 0);
  canvas->visitNode(holder);
  const gm::PixelBuffer& px = canvas->getTexture()->pixels();
  // The canvas holds the subject where it stands on screen (canvas pixel = window point).
  EXPECT_GT(expectSpritesWhereTheTreePutsThem(px, {subject}, transparent), 1200);

  const gm::PixelBuffer before = px;
  Sprite* brush = Sprite::createWithTexture(square.get());
  brush->setBlendFunc(gm::BlendFunc::erase());
  layer->addChild(brush);
  const Vec2 stamps[] = {Vec2(24, 20), Vec2(32, 20), Vec2(40, 28)};  // two touch, one apart
  for (const Vec2& s : stamps) {
    brush->setPosition(s);
    canvas->visitNode(brush);
  }
  brush->setVisible(false);
  EXPECT_EQ(canvas->drawCount(), 4u);
  // Read back: the three 8 x 8 squares, and nothing else, went from painted to clear.
  int revealed = 0, changedElsewhere = 0;
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x) {
      bool inStamp = false;
      for (const Vec2& s : stamps)
        inStamp = inStamp || (x >= s.x - 4 && x < s.x + 4 && y >= s.y - 4 && y < s.y + 4);
      const bool wasPainted = pixelAt(before, x, y)[3] > 0;
      const bool isClear = pixelAt(px, x, y) == transparent;
      revealed += wasPainted && isClear;
      if (!inStamp) changedElsewhere += pixelAt(px, x, y) != pixelAt(before, x, y);
    }
  EXPECT_EQ(revealed, 3 * 64);
  EXPECT_EQ(changedElsewhere, 0);

  // On screen, over a ground, through the director (a window of 64 x 48 is drawn).
  gm::LayerColor* ground = gm::LayerColor::create(Color4B(30, 60, 30, 255), 64, 48);
  layer->addChild(ground, 0);
  holder->setVisible(false);
  gm::PixelBuffer screen;
  screen.resize(64, 48);
  dir().renderFrame(screen);
  EXPECT_EQ(pixelAt(screen, 24, 20), (Rgba{30, 60, 30, 255}));  // erased: the ground shows
  EXPECT_EQ(pixelAt(screen, 32 - 7, 22 + 14), pixelAt(px, 32 - 7, 22 + 14));  // kept snapshot
  EXPECT_TRUE(gmtest::matchesGolden(px, "render_texture_erased"));
}

// Stamping a node several times at once is stamping it that many times: a lone erasing brush at
// a fractional place and scale (drawn in one pass), and a brush of two overlapping sprites (each
// visit draws both, in order), over a canvas with every alpha.
TEST_F(RenderSceneTest, RepeatedStampsMatchStampingOneByOne) {
  auto soft = gmtest::makeTexture(9, 9, [](int x, int y) {
    const double r = std::hypot(x - 4.0, y - 4.0);
    return Color4B(40, 200, 90, static_cast<uint8_t>(r < 2 ? 255 : r < 5 ? 60 * (5 - r) : 0));
  });
  gm::Layer* layer = gm::Layer::create();
  startScene(layer);
  Sprite* lone = Sprite::createWithTexture(soft.get());
  lone->setBlendFunc(gm::BlendFunc::erase());
  lone->setPosition(20.4f, 17.7f);
  lone->setScale(2.3f);
  layer->addChild(lone);
  gm::Node* pair = gm::Node::create();
  pair->setPosition(30.5f, 20.25f);
  Sprite* first = Sprite::createWithTexture(soft.get());
  Sprite* second = Sprite::createWithTexture(soft.get());
  second->setPosition(3, 2);
  second->setBlendFunc(gm::BlendFunc::erase());
  pair->addChild(first);
  pair->addChild(second);
  layer->addChild(pair);
  for (gm::Node* brush : {static_cast<gm::Node*>(lone), pair}) {
    for (int times : {1, 3, 30}) {
      gm::RenderTexture* canvases[2] = {gm::RenderTexture::create(48, 40), gm::RenderTexture::create(48, 40)};
      for (gm::RenderTexture* c : canvases) {
        gm::PixelBuffer& p = c->getTexture()->mutablePixels();
        for (size_t i = 0; i < p.rgba.size(); i += 4) {
          const uint8_t a = static_cast<uint8_t>(i * 7 % 256);
          p.rgba[i + 3] = a;
          for (int k = 0; k < 3; ++k) p.rgba[i + k] = static_cast<uint8_t>((i / 4 + k * 31) % (a + 1u));
        }
        c->getTexture()->touch();
      }
      const gm::PixelBuffer start = canvases[0]->getTexture()->pixels();
      for (int k = 0; k < times; ++k) canvases[0]->visitNode(brush);
      canvases[1]->visitNode(brush, times);
      const gm::PixelBuffer& a = canvases[0]->getTexture()->pixels();
      EXPECT_TRUE(a.rgba != start.rgba) << "times " << times;
      EXPECT_TRUE(a.rgba == canvases[1]->getTexture()->pixels().rgba)
          << (brush == pair ? "pair" : "lone") << ", times " << times;
      EXPECT_EQ(canvases[1]->drawCount(), static_cast<unsigned long long>(times));
    }
  }
}

// Fade through black: the old scene darkens to black by half-time, the new one comes out of it.
// Radial wipe: the new scene shows where a clockwise hand from twelve o'clock has passed.
TEST_F(RenderSceneTest, TransitionsAreDrawn) {
  struct Case {
    gm::TransitionKind kind;
    int frames;  // of a 1 s transition, 60 frames
    // Expected colour at the four quadrant centres: top-right, bottom-right, bottom-left, top-left.
    Rgba tr, br, bl, tl;
  } cases[] = {
      {gm::TransitionKind::Fade, 15, {100, 0, 0, 255}, {100, 0, 0, 255}, {100, 0, 0, 255}, {100, 0, 0, 255}},
      {gm::TransitionKind::Fade, 45, {0, 0, 100, 255}, {0, 0, 100, 255}, {0, 0, 100, 255}, {0, 0, 100, 255}},
      {gm::TransitionKind::RadialCW, 15, {0, 0, 200, 255}, {200, 0, 0, 255}, {200, 0, 0, 255}, {200, 0, 0, 255}},
      {gm::TransitionKind::RadialCW, 45, {0, 0, 200, 255}, {0, 0, 200, 255}, {0, 0, 200, 255}, {200, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    gm::Scene* oldScene = gm::Scene::create();
    oldScene->addChild(gm::LayerColor::create(Color4B(200, 0, 0, 255)));
    if (dir().getRunningScene() == nullptr) dir().runWithScene(oldScene);
    else dir().replaceScene(oldScene);
    runFrames(2);
    gm::Scene* newScene = gm::Scene::create();
    newScene->addChild(gm::LayerColor::create(Color4B(0, 0, 200, 255)));
    dir().replaceScene(newScene, c.kind, 1.0f);
    runFrames(1 + c.frames);
    ASSERT_TRUE(dir().isInTransition());
    gm::PixelBuffer frame;
    dir().renderFrame(frame);
    const Size win = dir().getWinSize();
    ASSERT_EQ(frame.width, static_cast<int>(win.width));
    const int qx = frame.width / 4, qy = frame.height / 4;
    const Rgba got[4] = {pixelAt(frame, 3 * qx, 3 * qy), pixelAt(frame, 3 * qx, qy), pixelAt(frame, qx, qy),
                         pixelAt(frame, qx, 3 * qy)};
    const Rgba want[4] = {c.tr, c.br, c.bl, c.tl};
    for (int q = 0; q < 4; ++q)
      for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(got[q][ch], want[q][ch], 8) << "quadrant " << q;
    runFrames(80);
    EXPECT_FALSE(dir().isInTransition());
  }
}

}  // namespace
