// The CPU renderer draws a session's draws together, row by row, leaving out what an opaque part
// of a later draw hides; the window's clear waits for the frame and its opaque pass is skipped
// when nothing can have lowered an alpha; the window keeps the frame it hands out and draws the
// next one only where it differs. Every case is checked against the same draws done whole, one
// session each, which leaves nothing out and keeps nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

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
using gmtest::Rgba;

class RenderCullTest : public gmtest::PoolTest {
 protected:
  std::unique_ptr<gm::RenderBackend> backend = gm::makeCpuRenderer();
};

// Opaque blocks with holes and soft edges: rows with one opaque run, with two, with none, and
// translucent texels between, so that the opaque runs found and the parts left out vary.
gm::RefPtr<gm::Texture> patchy(int w, int h, std::mt19937& rng) {
  const int hole0 = static_cast<int>(rng() % w), hole1 = hole0 + 1 + static_cast<int>(rng() % 5);
  const uint8_t r = static_cast<uint8_t>(rng()), g = static_cast<uint8_t>(rng());
  return gmtest::makeTexture(w, h, [=](int x, int y) {
    if (y % 7 == 3) return gm::Color4B(r, g, 90, 120);              // a translucent row
    if (x == 0 || x == w - 1) return gm::Color4B(r, g, 40, 60);     // soft edges
    if (x >= hole0 && x < hole1) return gm::Color4B(0, 0, 0, 0);    // a hole
    if ((x + y) % 11 == 0) return gm::Color4B(g, r, 200, 200);      // specks
    return gm::Color4B(r, g, static_cast<uint8_t>(x * 9), 255);
  });
}

struct Draw {
  bool fill = false;
  gm::Texture* texture = nullptr;
  Rect src;
  Affine m;
  Color4F colour;
  BlendFunc blend;
  bool clipBefore = false, popAfter = false;
};

void issue(gm::RenderContext& ctx, const Draw& d) {
  if (d.clipBefore) ctx.pushClip(Rect(5, 4, 50, 37), Affine::identity());
  if (d.fill) ctx.fillRect(Rect(0, 0, 9, 7), d.m, d.colour, d.blend);
  else ctx.drawTexture(*d.texture, d.src, Rect(0, 0, std::fabs(d.src.size.width), std::fabs(d.src.size.height)), d.m, d.colour, d.blend);
  if (d.popAfter) ctx.popClip();
}

// Random stacks of overlapping draws through every sampling path, blend pair, with and without
// modulation, mirrored, clipped, textures of one colour, and fills: one session for the stack against one session a draw.
TEST_F(RenderCullTest, DrawsLeftOutUnderOpaquePartsChangeNoPixel) {
  gmtest::SimdGuard guard;
  std::mt19937 rng(4242);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  std::vector<gm::RefPtr<gm::Texture>> textures;
  for (int i = 0; i < 5; ++i) textures.push_back(patchy(12 + static_cast<int>(rng() % 30), 8 + static_cast<int>(rng() % 25), rng));
  // Textures of one colour, opaque and translucent, are drawn as fills.
  textures.push_back(gmtest::makeTexture(9, 13, [](int, int) { return gm::Color4B(250, 120, 30, 255); }));
  textures.push_back(gmtest::makeTexture(17, 6, [](int, int) { return gm::Color4B(20, 120, 230, 140); }));
  const BlendFunc blends[] = {BlendFunc::premultiplied(), BlendFunc::premultiplied(), BlendFunc::erase(),
                              {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha}, BlendFunc::additive(),
                              {BlendFactor::DstColor, BlendFactor::Zero}};
  int leftOut = 0;
  for (int n = 0; n < 160; ++n) {
    std::vector<Draw> stack;
    const int count = 2 + static_cast<int>(rng() % 9);
    bool clipOpen = false;
    for (int k = 0; k < count; ++k) {
      Draw d;
      d.texture = textures[rng() % textures.size()].get();
      const float tw = static_cast<float>(d.texture->width()), th = static_cast<float>(d.texture->height());
      d.src = rng() % 4 == 0 ? Rect(2, 1, tw - 4, th - 3) : Rect(0, 0, tw, th);
      if (rng() % 6 == 0) d.src = Rect(d.src.maxX(), d.src.origin.y, -d.src.size.width, d.src.size.height);
      const int kind = static_cast<int>(rng() % 4);
      if (kind == 0) {
        d.m = Affine::translation(std::floor(uni(-10, 50)), std::floor(uni(-10, 40)));  // texel for pixel
      } else if (kind == 1) {
        d.m = Affine::translation(uni(-10, 50), uni(-10, 40));  // shifted by a fraction
      } else {
        d.m = gmtest::rotationCW(kind == 2 ? 0.0f : uni(-180, 180));  // 2: scaled, not turned
        const float sx = uni(0.5f, 2.5f) * (rng() % 5 == 0 ? -1 : 1), sy = uni(0.5f, 2.5f);
        d.m.a *= sx; d.m.b *= sx; d.m.c *= sy; d.m.d *= sy;
        d.m.tx = uni(0, 60);
        d.m.ty = uni(0, 45);
      }
      const int tint = static_cast<int>(rng() % 4);
      d.colour = tint == 0 ? Color4F(0.8f, 0.5f, 1.0f, 1.0f) : tint == 1 ? Color4F(1, 1, 1, 0.7f) : Color4F(1, 1, 1, 1);
      d.blend = blends[rng() % (sizeof blends / sizeof blends[0])];
      d.fill = rng() % 8 == 0;
      if (d.fill) d.colour = rng() % 2 ? Color4F(0.2f, 0.9f, 0.4f, 1.0f) : Color4F(0.2f, 0.9f, 0.4f, 0.5f);
      if (!clipOpen && rng() % 7 == 0) {
        d.clipBefore = true;
        clipOpen = true;
      } else if (clipOpen && rng() % 3 == 0) {
        d.popAfter = true;
        clipOpen = false;
      }
      stack.push_back(d);
    }
    PixelBuffer start;
    start.resize(64, 48);
    for (size_t i = 0; i < start.rgba.size(); i += 4) {
      const uint8_t a = static_cast<uint8_t>(rng());
      start.rgba[i + 3] = a;
      for (int c = 0; c < 3; ++c) start.rgba[i + c] = static_cast<uint8_t>(rng() % (a + 1u));
    }
    gmtest::useKernels(n % 3);
    PixelBuffer together = start, oneByOne = start;
    gm::RenderContext& ctx = backend->begin(together);
    for (const Draw& d : stack) issue(ctx, d);
    backend->end();
    bool clip = false;
    for (const Draw& d : stack) {
      gm::RenderContext& one = backend->begin(oneByOne);
      if (clip) one.pushClip(Rect(5, 4, 50, 37), Affine::identity());
      issue(one, d);
      clip = (clip || d.clipBefore) && !d.popAfter;
      backend->end();
    }
    ASSERT_TRUE(together.rgba == oneByOne.rgba) << "stack " << n;
    // The stack's last draw covers some earlier draw's pixels opaquely in most cases: count
    // the stacks where leaving out could change something, so that the test is not idle.
    PixelBuffer lastOnly = start;
    {
      gm::RenderContext& one = backend->begin(lastOnly);
      Draw d = stack.back();
      d.clipBefore = d.popAfter = false;
      issue(one, d);
      backend->end();
    }
    for (size_t i = 0; i < together.rgba.size(); i += 4)
      if (together.rgba[i + 3] == 255 && lastOnly.rgba[i + 3] == 255 &&
          std::equal(together.rgba.begin() + static_cast<long>(i), together.rgba.begin() + static_cast<long>(i) + 4,
                     lastOnly.rgba.begin() + static_cast<long>(i)) &&
          start.rgba[i + 3] != 255) {
        ++leftOut;
        break;
      }
  }
  EXPECT_GT(leftOut, 20);
}

// A texture of one colour is drawn as a fill of its (tinted) texel: the same pixels as a texture
// whose sampled part is that colour but which has one odd texel outside it (drawn as a texture).
TEST_F(RenderCullTest, OneColourTexturesDrawAsTheirSamples) {
  gmtest::SimdGuard guard;
  const gm::Color4B colours[] = {{250, 120, 30, 255}, {20, 120, 230, 140}, {0, 0, 0, 0}};
  const BlendFunc blends[] = {BlendFunc::premultiplied(), BlendFunc::erase(), BlendFunc::additive(),
                              {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha}, {BlendFactor::DstColor, BlendFactor::Zero}};
  const Color4F tints[] = {Color4F(1, 1, 1, 1), Color4F(0.7f, 0.2f, 1, 1), Color4F(1, 1, 1, 0.6f)};
  for (const gm::Color4B& colour : colours) {
    auto plain = gmtest::makeTexture(8, 8, [&](int, int) { return colour; });
    auto odd = gmtest::makeTexture(9, 8, [&](int x, int) { return x == 8 ? gm::Color4B(9, 200, 9, 77) : colour; });
    for (const BlendFunc& blend : blends) {
      for (const Color4F& tint : tints) {
        for (int kind = 0; kind < 3; ++kind) {
          Affine m = Affine::translation(kind == 0 ? 5.0f : 5.4f, kind == 0 ? 6.0f : 6.7f);
          if (kind == 2) {
            m = gmtest::rotationCW(33);
            m.a *= 2.5f; m.b *= 2.5f; m.c *= 1.5f; m.d *= 1.5f;
            m.tx = 20;
            m.ty = 10;
          }
          for (int simd = 0; simd < 2; ++simd) {
            gm::detail::setCpuRendererSimd(simd == 1);
            PixelBuffer results[2];
            gm::Texture* textures[2] = {plain.get(), odd.get()};
            for (int t = 0; t < 2; ++t) {
              results[t].resize(40, 30);
              gmtest::fillBuffer(results[t], {30, 60, 90, 200});
              gm::RenderContext& ctx = backend->begin(results[t]);
              ctx.drawTexture(*textures[t], Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), m, tint, blend);
              backend->end();
            }
            ASSERT_TRUE(results[0].rgba == results[1].rgba)
                << "colour alpha " << int(colour.a) << ", blend " << int(blend.src) << "/" << int(blend.dst)
                << ", tint " << tint.r << " " << tint.a << ", mapping " << kind << ", simd " << simd;
          }
        }
      }
    }
  }
}

// The window: its clear waits for the frame's first session and only fills what that session
// leaves uncovered; a texture drawn into by a nested session shows its new pixels only in the
// draws made after that session; the opaque pass leaves every alpha opaque whether or not it
// was needed.
TEST_F(RenderCullTest, WindowFramesMatchDrawingOneByOne) {
  auto cover = gmtest::makeTexture(40, 30, [](int x, int y) {
    return x > 30 && y > 20 ? gm::Color4B(0, 0, 0, 0) : gm::Color4B(200, 100, 50, 255);
  });
  auto canvas = gm::RefPtr<gm::Texture>(gm::Texture::createCanvas(16, 16, "canvas"));
  const BlendFunc over = BlendFunc::premultiplied();
  const BlendFunc alphaOver{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
  struct Case {
    const char* name;
    BlendFunc lastBlend;  // the frame's last draw: keeps alpha or not
    float clearAlpha;
  } cases[] = {{"over", over, 1.0f}, {"alpha over", alphaOver, 1.0f}, {"erase", BlendFunc::erase(), 1.0f},
               {"clear translucent", over, 0.5f}};
  const RenderTarget window = RenderTarget::window(64, 48);
  for (const Case& c : cases) {
    backend->clear(RenderTarget::canvas(*canvas), Color4F(0, 0, 0, 0));
    for (int frame = 0; frame < 3; ++frame) {
      auto session = [&](gm::RenderContext& ctx, int part) {
        if (part == 0) {
          ctx.drawTexture(*canvas, Rect(0, 0, 16, 16), Rect(0, 0, 16, 16), Affine::translation(3, 3), Color4F(1, 1, 1, 1), over);
          ctx.drawTexture(*cover, Rect(0, 0, 40, 30), Rect(0, 0, 40, 30), Affine::translation(10.5f, 8), Color4F(1, 1, 1, 1), over);
        } else {
          ctx.drawTexture(*canvas, Rect(0, 0, 16, 16), Rect(0, 0, 16, 16), Affine::translation(40, 25), Color4F(1, 1, 1, 1), over);
          ctx.drawTexture(*cover, Rect(0, 0, 40, 30), Rect(0, 0, 20, 15), Affine::translation(30, 2), Color4F(1, 1, 1, 1), c.lastBlend);
        }
      };
      const Color4F fillColour(static_cast<float>(frame) / 3, 0.5f, 0.2f, 1);
      // The engine's way: clear the window, a session, a canvas drawn into, a session, opaque.
      backend->clear(window, Color4F(0.1f, 0.2f, 0.3f, c.clearAlpha));
      session(backend->begin(window), 0);
      gm::RenderContext& inner = backend->begin(RenderTarget::canvas(*canvas));
      inner.fillRect(Rect(0, 0, 16, 16), Affine::identity(), fillColour, {BlendFactor::One, BlendFactor::Zero});
      backend->end();
      session(backend->begin(window), 1);
      backend->end();
      backend->end();
      backend->makeOpaque(window);
      PixelBuffer got;
      ASSERT_TRUE(backend->readPixels(window, got));
      // The same, one draw at a time into a buffer of our own.
      PixelBuffer want;
      want.resize(64, 48);
      std::unique_ptr<gm::RenderBackend> ref = gm::makeCpuRenderer();
      ref->clear(want, Color4F(0.1f, 0.2f, 0.3f, c.clearAlpha));
      // Before the nested session the canvas held last frame's fill (or nothing).
      gm::PixelBuffer before;
      before.resize(16, 16);
      if (frame > 0) ref->clear(before, Color4F(static_cast<float>(frame - 1) / 3, 0.5f, 0.2f, 1));
      auto old = gm::RefPtr<gm::Texture>(gm::Texture::create(before, "old"));
      auto now = gm::RefPtr<gm::Texture>(gm::Texture::create(canvas->pixels(), "now"));
      auto one = [&](auto&& fn) {
        gm::RenderContext& ctx = ref->begin(want);
        fn(ctx);
        ref->end();
      };
      one([&](gm::RenderContext& ctx) { ctx.drawTexture(*old, Rect(0, 0, 16, 16), Rect(0, 0, 16, 16), Affine::translation(3, 3), Color4F(1, 1, 1, 1), over); });
      one([&](gm::RenderContext& ctx) { ctx.drawTexture(*cover, Rect(0, 0, 40, 30), Rect(0, 0, 40, 30), Affine::translation(10.5f, 8), Color4F(1, 1, 1, 1), over); });
      one([&](gm::RenderContext& ctx) { ctx.drawTexture(*now, Rect(0, 0, 16, 16), Rect(0, 0, 16, 16), Affine::translation(40, 25), Color4F(1, 1, 1, 1), over); });
      one([&](gm::RenderContext& ctx) { ctx.drawTexture(*cover, Rect(0, 0, 40, 30), Rect(0, 0, 20, 15), Affine::translation(30, 2), Color4F(1, 1, 1, 1), c.lastBlend); });
      for (size_t i = 3; i < want.rgba.size(); i += 4) want.rgba[i] = 255;
      ASSERT_TRUE(got.rgba == want.rgba) << c.name << ", frame " << frame;
      // Handing the frame out leaves the window undefined: the next frame must still be whole.
      PixelBuffer taken;
      ASSERT_TRUE(backend->takeFrame(window, taken));
      EXPECT_TRUE(taken.rgba == want.rgba) << c.name << ", frame " << frame;
    }
  }
}

// Frames of a changing scene, each handed out and compared with the same frame drawn whole into
// a buffer by a renderer of its own: sprites move, turn, change tint and blend, come and go and
// change places; a canvas is stamped into between frames (and drawn scaled); a texture gets new
// pixels; some frames erase into the window (its alpha then needs the opaque pass); callers hand
// in their old buffer, a new one, or one of another size; some frames are read back or lent instead
// of handed out, some without their opaque pass; the window is drawn over between frames. A kept
// pixel must never be stale.
TEST_F(RenderCullTest, KeptFramesMatchWholeRedraws) {
  std::mt19937 rng(2024);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  std::vector<gm::RefPtr<gm::Texture>> textures;
  for (int i = 0; i < 4; ++i) textures.push_back(patchy(10 + static_cast<int>(rng() % 20), 8 + static_cast<int>(rng() % 16), rng));
  auto changing = patchy(12, 12, rng);
  auto canvas = gm::RefPtr<gm::Texture>(gm::Texture::createCanvas(48, 40, "canvas"));
  auto brush = gmtest::makeTexture(6, 6, [](int x, int y) { return gm::Color4B(0, 0, 0, x > 0 && y > 0 ? 255 : 90); });
  backend->clear(RenderTarget::canvas(*canvas), Color4F(0.9f, 0.3f, 0.5f, 1));
  struct Sprite {
    gm::Texture* texture;
    float x, y, scale, turn;
    Color4F tint;
    BlendFunc blend;
  };
  std::vector<Sprite> sprites;
  auto randomSprite = [&]() {
    Sprite sp{textures[rng() % textures.size()].get(), uni(-5, 70), uni(-5, 50), 1, 0, Color4F(1, 1, 1, 1), BlendFunc::premultiplied()};
    if (rng() % 3 == 0) sp.scale = uni(0.6f, 2.2f);
    if (rng() % 4 == 0) sp.turn = uni(-90, 90);
    if (rng() % 3 == 0) sp.x = std::floor(sp.x);
    return sp;
  };
  for (int i = 0; i < 8; ++i) sprites.push_back(randomSprite());
  sprites.insert(sprites.begin() + 2, Sprite{canvas.get(), 8, 6, 1, 0, Color4F(1, 1, 1, 1), BlendFunc::premultiplied()});
  sprites.push_back(Sprite{changing.get(), 40, 30, 1.3f, 0, Color4F(1, 1, 1, 1), BlendFunc::premultiplied()});
  const RenderTarget window = RenderTarget::window(80, 60);
  auto drawAll = [&](gm::RenderContext& ctx, bool eraseToo) {
    for (const Sprite& sp : sprites) {
      Affine m = gmtest::rotationCW(sp.turn);
      m.a *= sp.scale; m.b *= sp.scale; m.c *= sp.scale; m.d *= sp.scale;
      m.tx = sp.x;
      m.ty = sp.y;
      const Rect r(0, 0, static_cast<float>(sp.texture->width()), static_cast<float>(sp.texture->height()));
      ctx.drawTexture(*sp.texture, r, r, m, sp.tint, sp.blend);
    }
    if (eraseToo) ctx.drawTexture(*brush, Rect(0, 0, 6, 6), Rect(0, 0, 6, 6), Affine::translation(60, 8), Color4F(1, 1, 1, 1), BlendFunc::erase());
  };
  PixelBuffer out;
  int partial = 0;
  for (int frame = 0; frame < 240; ++frame) {
    // Between frames: a few changes, each kind now and then.
    const int changes = static_cast<int>(rng() % 3);
    for (int c = 0; c < changes; ++c) {
      Sprite& sp = sprites[rng() % sprites.size()];
      switch (rng() % 9) {
        case 0: sp.x += uni(-4, 4); break;
        case 1: sp.y = std::floor(sp.y + uni(-3, 3)); break;
        case 2: sp.tint = Color4F(uni(0.3f, 1), uni(0.3f, 1), 1, rng() % 2 ? 1.0f : 0.6f); break;
        case 3: sp.turn += uni(-10, 10); break;
        case 4: sprites.insert(sprites.begin() + static_cast<long>(rng() % sprites.size()), randomSprite()); break;
        case 5: if (sprites.size() > 4 && sp.texture != canvas.get()) sprites.erase(sprites.begin() + (&sp - sprites.data())); break;
        case 6: std::swap(sp, sprites[rng() % sprites.size()]); break;
        case 7: sp.blend = rng() % 2 ? BlendFunc::additive() : BlendFunc::premultiplied(); break;
        case 8: sp.scale *= uni(0.9f, 1.1f); break;
      }
    }
    if (rng() % 3 == 0) {  // stamps into the canvas, as a paint step does
      gm::RenderContext& ctx = backend->begin(RenderTarget::canvas(*canvas));
      ctx.drawTextureRepeated(*brush, Rect(0, 0, 6, 6), Rect(0, 0, 6, 6), Affine::translation(uni(0, 44), uni(0, 36)),
                              Color4F(1, 1, 1, 1), BlendFunc::erase(), 1 + static_cast<int>(rng() % 4));
      backend->end();
      canvas->touch();
    }
    if (rng() % 40 == 0) backend->clear(RenderTarget::canvas(*canvas), Color4F(0.2f, 0.6f, 0.5f, 1));
    if (rng() % 25 == 0) {  // new pixels for a texture, as a label's redrawn text has
      gmtest::fillBuffer(changing->mutablePixels(), {static_cast<int>(rng() % 200), 80, 40, 255});
      changing->touch();
    }
    if (frame == 120) {  // the canvas scaled from here on
      for (Sprite& sp : sprites)
        if (sp.texture == canvas.get()) sp.scale = 1.37f;
    }
    const bool erase = rng() % 5 == 0;
    // Most frames are handed out; some are read back instead, some without their opaque pass.
    const int how = static_cast<int>(rng() % 8);
    const float clearAlpha = frame >= 200 && frame < 215 ? 0.5f : 1.0f;  // a stretch over a translucent clear
    const bool opaque = clearAlpha < 1.0f ? frame % 2 == 0 : how != 1;
    backend->clear(window, Color4F(0.1f, 0.1f, 0.2f, clearAlpha));
    drawAll(backend->begin(window), erase);
    backend->end();
    if (opaque) backend->makeOpaque(window);
    if (how <= 1) {
      ASSERT_TRUE(backend->readPixels(window, out));
    } else if (how == 2) {  // lent for a screenshot: the window keeps it
      ASSERT_TRUE(backend->lendFrame(window, [&out](const PixelBuffer& frame) {
        out = frame;
        return true;
      }));
    } else {
      if (rng() % 10 == 0) out = PixelBuffer();               // a new buffer
      else if (rng() % 15 == 0) out.resize(10, 10);           // one of another size
      else if (rng() % 10 == 0) gmtest::fillBuffer(out, {1, 2, 3, 4});  // the old one, written over
      ASSERT_TRUE(backend->takeFrame(window, out));
    }

    PixelBuffer want;
    want.resize(80, 60);
    std::unique_ptr<gm::RenderBackend> whole = gm::makeCpuRenderer();
    whole->clear(want, Color4F(0.1f, 0.1f, 0.2f, clearAlpha));
    drawAll(whole->begin(want), erase);
    whole->end();
    if (opaque) whole->makeOpaque(want);
    ASSERT_TRUE(out.rgba == want.rgba) << "frame " << frame;
    if (rng() % 12 == 0) {  // drawn over outside a frame (an overlay): the window no longer holds the frame
      gm::RenderContext& ctx = backend->begin(window);
      ctx.fillRect(Rect(0, 0, 30, 20), Affine::translation(uni(0, 50), uni(0, 40)), Color4F(0, 1, 0, 1), BlendFunc::premultiplied());
      backend->end();
    }
    // A frame with no change at all is drawn nowhere: count those the window kept whole.
    partial += changes == 0 && !erase;
  }
  EXPECT_GT(partial, 30);
}

// A texture tinted the same way draw after draw is drawn from a tinted copy of its texels: each
// frame of the window (kept frames on) must equal the same draws from fresh textures of the same
// pixels, each drawn once, which nothing has copied, on every kernel set: the texture's two
// halves drawn apart with one tint a frame (a copy made at the second), tints held and changed
// (a later copy may take an earlier one's address), new pixels half-way, both blend pairs that
// copy opaque texels, and a sprite over it all.
TEST_F(RenderCullTest, TintedCopiesDrawWhatMultiplyingGives) {
  gmtest::SimdGuard guard;
  std::mt19937 rng(77);
  // Premultiplied texels: opaque, translucent, clear, and clear-alpha ones with colour (which a
  // tint may turn clear), in runs that vary from row to row.
  auto texture = [&](int w, int h) {
    PixelBuffer px;
    px.width = w;
    px.height = h;
    px.rgba = std::vector<uint8_t>(static_cast<size_t>(w) * h * 4);
    const int hole = static_cast<int>(rng() % static_cast<unsigned>(w));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* q = px.rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
        const int a = y % 5 == 2 ? 120 : x == hole ? 0 : (x + y) % 9 == 0 ? 3 : 255;
        q[0] = static_cast<uint8_t>(x * 7 % 256 * a / 255);
        q[1] = static_cast<uint8_t>(y * 13 % 256 * a / 255);
        q[2] = static_cast<uint8_t>(a == 0 ? 1 : 90 * a / 255);
        q[3] = static_cast<uint8_t>(a);
      }
    return gm::RefPtr<gm::Texture>(gm::Texture::create(std::move(px), "tinted"));
  };
  auto sprite = texture(14, 11);
  const Color4F a(0.7f, 0.7f, 0.7f, 1), b(1, 0.45f, 0.2f, 1), white(1, 1, 1, 1);
  const Color4F tints[] = {a, a, a, b, b, a, b, b, b, white, a, a, a, a, b, a, a, a};
  const BlendFunc alphaOver{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
  const int w = 56 + static_cast<int>(rng() % 8), h = 40;
  const RenderTarget window = RenderTarget::window(w, h);
  for (int set = 0; set < 3; ++set)
    for (const BlendFunc blend : {BlendFunc::premultiplied(), alphaOver}) {
      gmtest::useKernels(set);
      auto background = texture(w, h);
      std::unique_ptr<gm::RenderBackend> be = gm::makeCpuRenderer();
      for (size_t f = 0; f < sizeof tints / sizeof tints[0]; ++f) {
        if (f == 12) {  // new pixels: a copy of the old ones must not be drawn
          gm::PixelBuffer& px = background->mutablePixels();
          for (size_t i = 0; i < px.rgba.size(); i += 4) px.rgba[i] = static_cast<uint8_t>(px.rgba[i] / 2);
          background->touch();
        }
        const float hw = static_cast<float>(w / 2);
        const Rect left(0, 0, hw, static_cast<float>(h)), right(hw, 0, static_cast<float>(w) - hw, static_cast<float>(h));
        const Rect small(0, 0, 14, 11);
        auto drawFrame = [&](gm::RenderContext& ctx, gm::Texture& l, gm::Texture& r) {
          ctx.drawTexture(l, left, Rect(0, 0, left.size.width, left.size.height), Affine::identity(), tints[f], blend);
          ctx.drawTexture(r, right, Rect(0, 0, right.size.width, right.size.height), Affine::translation(hw, 0), tints[f], blend);
          ctx.drawTexture(*sprite, small, small, Affine::translation(static_cast<float>(3 + 2 * f), 9), white,
                          BlendFunc::premultiplied());
        };
        be->clear(window, Color4F(0.1f, 0.2f, 0.3f, 1));
        drawFrame(be->begin(window), *background, *background);
        be->end();
        PixelBuffer out;
        ASSERT_TRUE(be->takeFrame(window, out));

        auto freshLeft = gm::RefPtr<gm::Texture>(gm::Texture::create(background->pixels(), "fresh"));
        auto freshRight = gm::RefPtr<gm::Texture>(gm::Texture::create(background->pixels(), "fresh"));
        std::unique_ptr<gm::RenderBackend> ref = gm::makeCpuRenderer();
        PixelBuffer want = out;  // every pixel cleared and drawn again below
        ref->clear(want, Color4F(0.1f, 0.2f, 0.3f, 1));
        drawFrame(ref->begin(want), *freshLeft, *freshRight);
        ref->end();
        ASSERT_TRUE(out.rgba == want.rgba) << "kernels " << set << ", frame " << f;
      }
    }
}

// A clear and the session after it in one pass (beginCleared) give what clear() and then begin()
// give: into a caller's buffer and into a canvas, opaque and translucent clears, draws that cover
// the target in part, opaquely and not, a nested session half-way (the session's draws so far
// are drawn, then the rest over them), and the canvas afterwards drawn as a source, rescanned.
TEST_F(RenderCullTest, ClearedSessionsMatchClearThenDraw) {
  std::mt19937 rng(77);
  std::vector<gm::RefPtr<gm::Texture>> textures;
  for (int i = 0; i < 2; ++i) textures.push_back(patchy(12 + 18 * (1 - i), 9 + 13 * (1 - i), rng));
  gm::Texture* texture = textures[0].get();
  gm::Texture* other = textures[1].get();
  const Color4F clears[] = {Color4F(0.1f, 0.2f, 0.3f, 1), Color4F(0.8f, 0.4f, 0.2f, 0.5f), Color4F(0, 0, 0, 0)};
  for (const Color4F& clear : clears) {
    for (int into = 0; into < 2; ++into) {  // 0: a caller's buffer, 1: a canvas
      for (int nested = 0; nested < 2; ++nested) {
        PixelBuffer results[2];
        for (int way = 0; way < 2; ++way) {
          std::unique_ptr<gm::RenderBackend> be = gm::makeCpuRenderer();
          auto canvas = gm::RefPtr<gm::Texture>(gm::Texture::createCanvas(64, 48, "canvas"));
          PixelBuffer buffer;
          buffer.width = 64;
          buffer.height = 48;
          buffer.rgba = std::vector<uint8_t>(64 * 48 * 4);
          gmtest::fillBuffer(buffer, {200, 10, 10, 255});  // what a clear must hide
          const RenderTarget target = into == 0 ? RenderTarget(buffer) : RenderTarget::canvas(*canvas);
          if (into == 1) {  // the canvas holds a picture already (its top rows clear), and its record was found
            be->clear(target, Color4F(0, 0, 0, 0));
            be->begin(target).drawTexture(*other, Rect(0, 0, 12, 9), Rect(0, 0, 12, 9), Affine::translation(30, 2), Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
            be->end();
            PixelBuffer scratch = buffer;
            be->begin(scratch).drawTexture(*canvas, Rect(0, 0, 64, 48), Rect(0, 0, 64, 48), Affine::identity(), Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
            be->end();
          }
          gm::RenderContext* ctx;
          if (way == 0) {
            ctx = &be->beginCleared(target, clear);
          } else {
            be->clear(target, clear);
            ctx = &be->begin(target);
          }
          ctx->drawTexture(*texture, Rect(0, 0, 30, 22), Rect(0, 0, 30, 22), Affine::translation(5, 4), Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
          ctx->drawTexture(*other, Rect(0, 0, 12, 9), Rect(0, 0, 12, 9), Affine::translation(40.5f, 30), Color4F(1, 1, 1, 0.6f), BlendFunc::premultiplied());
          if (nested == 1) {
            PixelBuffer side = buffer;
            be->begin(side).drawTexture(*other, Rect(0, 0, 12, 9), Rect(0, 0, 12, 9), Affine::identity(), Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
            be->end();
          }
          ctx->drawTexture(*other, Rect(0, 0, 12, 9), Rect(0, 0, 12, 9), Affine::translation(20, 20), Color4F(1, 1, 1, 1), BlendFunc::erase());
          ctx->fillRect(Rect(0, 0, 64, 6), Affine::identity(), Color4F(0.2f, 0.9f, 0.4f, 1), BlendFunc::premultiplied());
          be->end();
          if (into == 0) {
            results[way] = buffer;
          } else {  // drawn as a source: its record must know the new pixels everywhere
            PixelBuffer drawn = buffer;
            gmtest::fillBuffer(drawn, {5, 5, 5, 255});
            be->begin(drawn).drawTexture(*canvas, Rect(0, 0, 64, 48), Rect(0, 0, 64, 48), Affine::identity(), Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
            be->end();
            PixelBuffer raw;
            ASSERT_TRUE(be->readPixels(target, raw));
            drawn.rgba.insert(drawn.rgba.end(), raw.rgba.begin(), raw.rgba.end());
            results[way] = drawn;
          }
        }
        ASSERT_TRUE(results[0].rgba == results[1].rgba) << "clear alpha " << clear.a << ", into " << into << ", nested " << nested;
      }
    }
  }
}

}  // namespace
