// The texture cache's preload queue: images decoded a slice per frame ahead of need, the same
// textures a direct load gives, and broken files left for the direct load to report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glimmora/engine.h"
#include "glimmora/sprite.h"
#include "glimmora/texture.h"
#include "test_render_assets.h"
#include "test_render_helpers.h"

namespace {

class TexturePreloadTest : public gmtest::AssetDirTest {
 protected:
  gm::TextureCache& cache() { return gm::Engine::get().textures(); }
  // An opaque square of `side` pixels: side * side * 4 decoded bytes.
  void writeSquare(const std::string& name, int side) {
    writeImage(name, gm::checkerPixels(side, 4, gm::Color4B(10, 20, 30, 255), gm::Color4B(200, 100, 50, 255)));
  }
};

TEST_F(TexturePreloadTest, EachStepStaysWithinItsBudgetAndTheQueueCarriesOver) {
  writeSquare("a.png", 32);  // 4096 bytes
  writeSquare("b.png", 32);  // 4096
  writeSquare("c.png", 64);  // 16384: more than a whole budget
  writeSquare("d.png", 16);  // 1024
  cache().preload({"a.png", "b.png", "c.png", "d.png"});
  ASSERT_EQ(cache().preloadQueued(), 4u);
  EXPECT_FALSE(cache().has("a.png"));

  struct Step {
    size_t budget;
    size_t taken;
    std::vector<const char*> cachedAfter;
    size_t bytesAfter;
  } steps[] = {
      {8192, 2, {"a.png", "b.png"}, 8192},            // a and b fill the budget exactly
      {8192, 1, {"c.png"}, 8192 + 16384},             // too big for any budget: alone
      {8192, 1, {"d.png"}, 8192 + 16384 + 1024},
      {8192, 0, {}, 8192 + 16384 + 1024},             // nothing left
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.budget);
    EXPECT_EQ(cache().preloadStep(s.budget), s.taken);
    for (const char* f : s.cachedAfter) EXPECT_TRUE(cache().has(f)) << f;
    EXPECT_EQ(cache().decodedBytes(), s.bytesAfter);
  }
  EXPECT_EQ(cache().preloadQueued(), 0u);
}

TEST_F(TexturePreloadTest, AnImageThatWouldOverrunTheBudgetWaitsForTheNextStep) {
  writeSquare("small.png", 32);  // 4096
  writeSquare("big.png", 48);    // 9216
  cache().preload({"small.png", "big.png"});
  EXPECT_EQ(cache().preloadStep(10000), 1u);
  EXPECT_TRUE(cache().has("small.png"));
  EXPECT_FALSE(cache().has("big.png"));
  EXPECT_EQ(cache().preloadQueued(), 1u);
  EXPECT_EQ(cache().preloadStep(10000), 1u);
  EXPECT_TRUE(cache().has("big.png"));
}

TEST_F(TexturePreloadTest, CachedAndRepeatedNamesAreNotDecodedAgain) {
  writeSquare("a.png", 8);
  writeSquare("b.png", 8);
  writeSquare("c.png", 8);
  gm::Texture* a = cache().get("a.png");
  cache().preload({"a.png", "b.png", "b.png", "c.png", "a.png", ""});
  EXPECT_EQ(cache().preloadQueued(), 2u);
  cache().preload({"c.png"});
  EXPECT_EQ(cache().preloadQueued(), 2u);
  // Asked for directly before its turn: the queued name is dropped, the texture kept.
  gm::Texture* c = cache().get("c.png");
  EXPECT_EQ(cache().preloadStep(1u << 20), 2u);
  EXPECT_EQ(cache().get("a.png"), a);
  EXPECT_EQ(cache().get("c.png"), c);
  EXPECT_EQ(cache().decodedBytes(), 3u * 8u * 8u * 4u);
}

TEST_F(TexturePreloadTest, BrokenFilesStaySilentUntilUsedAndAreReportedOnce) {
  writeBytes("text.png", "just some text, not an image");
  writeBytes("cut.png", std::string("\x89PNG\r\n\x1a\n", 8) + "short");
  writeSquare("good.png", 8);  // the folder is not empty: missing files get their own line
  const std::vector<std::string> broken = {"missing.png", "text.png", "cut.png"};
  cache().preload(broken);
  while (cache().preloadQueued() > 0) cache().preloadStep(0);
  for (const std::string& f : broken) {
    SCOPED_TRACE(f);
    EXPECT_FALSE(cache().has(f));
    EXPECT_EQ(errorLinesAbout(f), 0);
    gm::Sprite* s = gm::Sprite::create(f);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->getTexture()->isPlaceholder());
    gm::Sprite::create(f);
    EXPECT_EQ(errorLinesAbout(f), 1);
  }
}

TEST_F(TexturePreloadTest, PreloadedTexturesEqualDirectLoads) {
  // Translucent texels too, so that both paths' premultiplication is compared.
  writeImage("q.png", gmtest::makeTexture(24, 18, [](int x, int y) {
    const uint8_t a = static_cast<uint8_t>(x * 10 + y);
    return gm::Color4B(a, static_cast<uint8_t>(a / 2), static_cast<uint8_t>(y * 14), a);
  }, "translucent")->pixels());
  cache().preload({"q.png"});
  cache().preloadStep(0);
  ASSERT_TRUE(cache().has("q.png"));
  gm::Texture* pre = cache().get("q.png");
  gm::TextureCache direct;  // a cache of its own, loading by path
  gm::Texture* loaded = direct.get(assetPath("q.png"));
  ASSERT_FALSE(loaded->isPlaceholder());
  EXPECT_FALSE(pre->isPlaceholder());
  EXPECT_EQ(pre->name(), "q.png");
  EXPECT_EQ(pre->width(), loaded->width());
  EXPECT_EQ(pre->height(), loaded->height());
  EXPECT_EQ(pre->pixels().rgba, loaded->pixels().rgba);
}

TEST_F(TexturePreloadTest, TheFrameLoopWorksThroughTheQueueAndClearDropsIt) {
  startScene();
  for (int i = 0; i < 3; ++i) writeSquare("f" + std::to_string(i) + ".png", 8);
  cache().preload({"f0.png", "f1.png", "f2.png"});
  runFrames(1);
  EXPECT_EQ(cache().preloadQueued(), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(cache().has("f" + std::to_string(i) + ".png"));

  cache().preload({"later.png"});
  cache().clear();
  EXPECT_EQ(cache().preloadQueued(), 0u);
  runFrames(1);
  EXPECT_FALSE(cache().has("later.png"));
}

}  // namespace
