// The CPU renderer may draw the bands of a large flush on several threads: the pixels must be the
// bytes one thread gives, frame after frame, and the crew that shares the bands out must run each
// task once, whoever calls it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "glimmora/render.h"
#include "render/cpu/render_cpu.h"
#include "render/cpu/work_crew.h"
#include "test_render_helpers.h"

namespace {

using gm::Affine;
using gm::BlendFunc;
using gm::Color4F;
using gm::PixelBuffer;
using gm::Rect;
using gm::RenderTarget;

struct ThreadsGuard {
  ~ThreadsGuard() { gm::detail::setCpuRendererThreads(0); }
};

// Frames of a changing scene (every sampling path, blend pairs, tints, fills, clips, a canvas
// drawn into and drawn into itself, frames the window keeps and redraws in part), with every
// picture the renderer hands out, drawn with the bands on `threads` threads.
std::vector<PixelBuffer> drawScenes(int threads) {
  gm::detail::setCpuRendererThreads(threads);
  std::mt19937 rng(99);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  std::vector<gm::RefPtr<gm::Texture>> textures;
  for (int i = 0; i < 5; ++i) {
    const int w = 20 + static_cast<int>(rng() % 60), h = 15 + static_cast<int>(rng() % 90);
    const int hole = static_cast<int>(rng() % w);
    const uint8_t r = static_cast<uint8_t>(rng());
    textures.push_back(gmtest::makeTexture(w, h, [=](int x, int y) {
      if (x >= hole && x < hole + 4) return gm::Color4B(0, 0, 0, 0);
      if (y % 9 == 4 || x == 0) return gm::Color4B(r, 90, 40, 110);
      return gm::Color4B(r, static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 3), 255);
    }));
  }
  auto canvas = gm::RefPtr<gm::Texture>(gm::Texture::createCanvas(90, 140, "canvas"));
  const BlendFunc blends[] = {BlendFunc::premultiplied(), BlendFunc::additive(), BlendFunc::erase(),
                              BlendFunc::premultiplied(), BlendFunc::premultiplied()};
  struct Sprite {
    gm::Texture* texture;
    Affine m;
    Color4F tint;
    BlendFunc blend;
  };
  auto randomSprite = [&]() {
    Sprite sp{textures[rng() % textures.size()].get(), Affine::identity(), Color4F(1, 1, 1, 1), blends[rng() % 5]};
    if (rng() % 4 == 0) sp.texture = canvas.get();
    if (rng() % 3 == 0) sp.m = gmtest::rotationCW(uni(-60, 60));
    const float scale = rng() % 2 ? 1.0f : uni(0.5f, 3.0f);
    sp.m.a *= scale; sp.m.b *= scale; sp.m.c *= scale; sp.m.d *= scale;
    sp.m.tx = rng() % 2 ? std::floor(uni(-30, 140)) : uni(-30, 140);
    sp.m.ty = uni(-40, 360);
    if (rng() % 3 == 0) sp.tint = Color4F(uni(0.2f, 1), 1, uni(0.2f, 1), rng() % 2 ? 1.0f : 0.5f);
    return sp;
  };
  std::vector<Sprite> sprites;
  for (int i = 0; i < 40; ++i) sprites.push_back(randomSprite());
  std::unique_ptr<gm::RenderBackend> backend = gm::makeCpuRenderer();
  const RenderTarget window = RenderTarget::window(130, 333);  // eleven bands, the last in part
  std::vector<PixelBuffer> pictures;
  for (int frame = 0; frame < 30; ++frame) {
    if (frame % 4 == 0) {  // into the canvas: cleared and drawn over, then drawn into itself
      gm::RenderContext& ctx = backend->beginCleared(RenderTarget::canvas(*canvas), Color4F(0.3f, 0.1f, 0.6f, 0.8f));
      for (int i = 0; i < 12; ++i) {
        const Sprite sp = randomSprite();
        if (sp.texture == canvas.get()) continue;
        const Rect r(0, 0, static_cast<float>(sp.texture->width()), static_cast<float>(sp.texture->height()));
        ctx.drawTexture(*sp.texture, r, r, sp.m, sp.tint, sp.blend);
      }
      ctx.drawTextureRepeated(*canvas, Rect(0, 0, 90, 70), Rect(0, 0, 90, 70), Affine::translation(3, 50),
                              Color4F(1, 1, 1, 1), BlendFunc::premultiplied(), 2);
      backend->end();
      canvas->touch();
      pictures.emplace_back();
      backend->readPixels(RenderTarget::canvas(*canvas), pictures.back());
    }
    // A few changes a frame, so that the window redraws only where they are.
    for (int c = static_cast<int>(rng() % 3); c > 0; --c) {
      Sprite& sp = sprites[rng() % sprites.size()];
      if (rng() % 2) sp.m.ty += uni(-20, 20);
      else sp = randomSprite();
    }
    backend->clear(window, Color4F(0.1f, 0.2f, 0.2f, 1));
    gm::RenderContext& ctx = backend->begin(window);
    for (size_t i = 0; i < sprites.size(); ++i) {
      const Sprite& sp = sprites[i];
      const Rect r(0, 0, static_cast<float>(sp.texture->width()), static_cast<float>(sp.texture->height()));
      if (i == 10) ctx.pushClip(Rect(10, 30, 100, 250), Affine::identity());
      ctx.drawTexture(*sp.texture, r, r, sp.m, sp.tint, sp.blend);
      if (i == 20) ctx.popClip();
      if (i % 13 == 0) ctx.fillRect(Rect(0, 0, 40, 25), sp.m, Color4F(0.9f, 0.5f, 0.1f, 0.6f), BlendFunc::premultiplied());
    }
    backend->end();
    backend->makeOpaque(window);
    pictures.emplace_back();
    backend->takeFrame(window, pictures.back());
  }
  return pictures;
}

class RenderThreadsTest : public gmtest::PoolTest {};

TEST_F(RenderThreadsTest, BandsOnSeveralThreadsGiveTheBytesOfOne) {
  ThreadsGuard guard;
  const std::vector<PixelBuffer> one = drawScenes(1);
  ASSERT_EQ(gm::detail::cpuRendererThreadsStarted(), 0);
  for (int threads : {2, 4, 7}) {
    const std::vector<PixelBuffer> many = drawScenes(threads);
    // The crew did start: the comparison below is not one thread against itself.
    EXPECT_EQ(gm::detail::cpuRendererThreadsStarted(), threads - 1);
    ASSERT_EQ(many.size(), one.size());
    for (size_t i = 0; i < one.size(); ++i) {
      ASSERT_EQ(many[i].width, one[i].width);
      EXPECT_TRUE(many[i].rgba == one[i].rgba) << threads << " threads, picture " << i;
    }
  }
}

// Two renderers drawing on two threads at once (each with textures of its own) share the crew
// and the process-wide count that tells texture records apart: each must still give what it
// gives alone. Run under ThreadSanitizer too, which sees any unguarded sharing.
constexpr int kLargeFrames = 8, kTexturesPerFrame = 6;

// Textures are made and let go on the thread that owns objects (references are counted there);
// their records are made by the renderer that first draws them, on its own thread.
std::vector<gm::RefPtr<gm::Texture>> frameTextures(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<gm::RefPtr<gm::Texture>> textures;
  for (int i = 0; i < kLargeFrames * kTexturesPerFrame; ++i) {
    const uint8_t r = static_cast<uint8_t>(rng()), g = static_cast<uint8_t>(rng());
    const int hole = static_cast<int>(rng() % 30);
    textures.push_back(gmtest::makeTexture(40, 30, [=](int x, int y) {
      if (x >= hole && x < hole + 3) return gm::Color4B(0, 0, 0, 0);
      return gm::Color4B(r, g, static_cast<uint8_t>(x * 5 + y), 255);
    }));
  }
  return textures;
}

std::vector<PixelBuffer> drawLargeFrames(const std::vector<gm::RefPtr<gm::Texture>>& textures, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<PixelBuffer> pictures;
  std::unique_ptr<gm::RenderBackend> backend = gm::makeCpuRenderer();
  const RenderTarget window = RenderTarget::window(768, 1024);  // large enough to share bands
  for (int frame = 0; frame < kLargeFrames; ++frame) {
    backend->clear(window, Color4F(0.2f, 0.1f, 0.3f, 1));
    gm::RenderContext& ctx = backend->begin(window);
    for (int i = 0; i < 10; ++i) {
      // New textures every frame, so that records are made on both threads all along.
      const gm::Texture& t = *textures[static_cast<size_t>(frame * kTexturesPerFrame) + rng() % kTexturesPerFrame];
      Affine m = Affine::identity();
      m.a = m.d = 6 + static_cast<float>(rng() % 8);
      m.tx = static_cast<float>(rng() % 500) - 100;
      m.ty = static_cast<float>(rng() % 800) - 100;
      const Rect r(0, 0, 40, 30);
      ctx.drawTexture(t, r, r, m, Color4F(1, 1, 1, 1), BlendFunc::premultiplied());
    }
    backend->end();
    pictures.emplace_back();
    backend->takeFrame(window, pictures.back());
  }
  return pictures;
}

TEST_F(RenderThreadsTest, TwoRenderersOnTwoThreadsEachDrawWhatTheyDrawAlone) {
  ThreadsGuard guard;
  gm::detail::setCpuRendererThreads(3);  // a crew of two, whatever the machine
  const std::vector<PixelBuffer> aloneA = drawLargeFrames(frameTextures(1), 5);
  const std::vector<PixelBuffer> aloneB = drawLargeFrames(frameTextures(2), 6);
  EXPECT_EQ(gm::detail::cpuRendererThreadsStarted(), 2);
  for (int round = 0; round < 2; ++round) {
    // No crew yet: the two threads' first large flushes both ask for it.
    gm::detail::setCpuRendererThreads(0);
    gm::detail::setCpuRendererThreads(3);
    const auto texturesA = frameTextures(1), texturesB = frameTextures(2);
    std::vector<PixelBuffer> a, b;
    std::thread other([&] { b = drawLargeFrames(texturesB, 6); });
    a = drawLargeFrames(texturesA, 5);
    other.join();
    ASSERT_EQ(a.size(), aloneA.size());
    ASSERT_EQ(b.size(), aloneB.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_TRUE(a[i].rgba == aloneA[i].rgba) << "round " << round << ", picture " << i;
      EXPECT_TRUE(b[i].rgba == aloneB[i].rgba) << "round " << round << ", picture " << i;
    }
  }
}

// A task that throws ends the call: no task is taken after it, the call waits for the tasks
// already running on the other threads (whose `task` lives in the caller's frame) and then
// hands the exception to the caller, whichever thread threw; the crew works on afterwards.
TEST(WorkCrew, ATaskThatThrowsEndsTheCallOnceEveryThreadIsOut) {
  gm::detail::WorkCrew crew(3);
  for (bool callerThrows : {true, false}) {
    SCOPED_TRACE(callerThrows ? "the calling thread's task throws" : "a crew thread's task throws");
    std::atomic<int> running{0}, started{0};
    std::atomic<bool> thrown{false};
    bool caught = false;
    try {
      crew.run(40, [&](int slot, int) {
        ++started;
        if ((slot == 0) == callerThrows && !thrown.exchange(true)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the others are busy
          throw std::runtime_error("no memory for the band");
        }
        ++running;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --running;
      });
    } catch (const std::runtime_error&) {
      caught = true;
      EXPECT_EQ(running.load(), 0);  // nothing still runs a task of the ended call
    }
    EXPECT_TRUE(caught);
    EXPECT_LT(started.load(), 40);  // the call ended early
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const int after = started.load();
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(started.load(), after);
    std::atomic<int> done{0};
    crew.run(20, [&](int, int) { ++done; });
    EXPECT_EQ(done.load(), 20);
  }
}

// Each task once, each in a slot of its own thread, for counts below, at and above the crew's
// size; a second caller while a call is under way does its own tasks on its own thread.
TEST(WorkCrew, RunsEveryTaskOnceWhoeverCalls) {
  gm::detail::WorkCrew crew(3);
  for (int count : {0, 1, 2, 4, 50}) {
    std::vector<std::atomic<int>> done(static_cast<size_t>(count));
    std::atomic<bool> badSlot{false};
    crew.run(count, [&](int slot, int i) {
      if (slot < 0 || slot > 3) badSlot = true;
      ++done[static_cast<size_t>(i)];
    });
    for (int i = 0; i < count; ++i) EXPECT_EQ(done[static_cast<size_t>(i)].load(), 1) << count << " tasks, task " << i;
    EXPECT_FALSE(badSlot) << count;
  }
  EXPECT_EQ(crew.threadsStarted(), 3);
  std::atomic<int> outer{0}, inner{0};
  std::atomic<bool> spawned{false}, innerStrayed{false};
  crew.run(8, [&](int, int) {
    ++outer;
    if (spawned.exchange(true)) return;
    std::thread other([&] {
      const std::thread::id me = std::this_thread::get_id();
      crew.run(5, [&](int innerSlot, int) {
        ++inner;
        if (innerSlot != 0 || std::this_thread::get_id() != me) innerStrayed = true;
      });
    });
    other.join();
  });
  EXPECT_EQ(outer.load(), 8);
  EXPECT_EQ(inner.load(), 5);
  EXPECT_FALSE(innerStrayed);
}

}  // namespace
