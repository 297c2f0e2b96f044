// Images decoded on the worker pool: sizes at once and pixels by the end of the frame, the same
// pixels at any thread count, damage found late still giving a placeholder and one error line
// (in a fixed order), threads only when there is something to decode, and a clean shutdown.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/sprite.h"
#include "glimmora/texture.h"
#include "media/image_codecs.h"
#include "media/image_pool.h"
#include "test_png_bytes.h"
#include "test_render_assets.h"

namespace {

using gmtest::Bytes;

gm::PixelBuffer noise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  gm::PixelBuffer p;
  p.resize(w, h);
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    const unsigned a = rng() % 2 ? 255 : rng() % 256;
    for (int c = 0; c < 3; ++c) p.rgba[i + c] = static_cast<uint8_t>(rng() % (a + 1));
    p.rgba[i + 3] = static_cast<uint8_t>(a);
  }
  return p;
}

Bytes asPng(const gm::PixelBuffer& p) {
  Bytes b;
  EXPECT_TRUE(gm::encodePng(p, b));
  return b;
}

// Any number of workers, none included, gives each file the pixels decodeImage gives it.
TEST(ImagePool, SamePixelsAtEveryThreadCount) {
  std::vector<Bytes> files;
  std::vector<gm::PixelBuffer> want;
  for (unsigned i = 0; i < 24; ++i) {
    files.push_back(asPng(noise(5 + static_cast<int>(i) * 7, 3 + static_cast<int>(i) * 5, i)));
    gm::PixelBuffer p;
    std::string error;
    ASSERT_TRUE(gm::decodeImage(files.back().data(), files.back().size(), p, error));
    want.push_back(std::move(p));
  }
  for (int workers : {0, 1, 3, 7}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    gm::detail::ImagePool pool(workers);
    EXPECT_EQ(pool.threadsStarted(), 0);  // nothing asked for yet
    std::vector<std::shared_ptr<gm::detail::ImageJob>> jobs;
    for (const Bytes& f : files) jobs.push_back(pool.submit(f));
    EXPECT_LE(pool.threadsStarted(), workers);
    // Waited for in reverse: the waiting thread decodes whatever is still queued meanwhile.
    for (size_t i = jobs.size(); i-- > 0;) {
      pool.wait(*jobs[i]);
      ASSERT_TRUE(jobs[i]->ok) << jobs[i]->error;
      EXPECT_TRUE(jobs[i]->pixels.rgba == want[i].rgba);
      EXPECT_TRUE(jobs[i]->bytes.empty());  // the compressed bytes are let go once decoded
    }
  }
}

class ImagePoolCacheTest : public gmtest::AssetDirTest {
 protected:
  void writeFile(const std::string& name, const Bytes& b) { writeBytes(name, std::string(b.begin(), b.end())); }
};

// A sprite has its image's size as soon as it is created; the pixels are there by the time
// anyone looks at them, and after the frame they were asked for in.
TEST_F(ImagePoolCacheTest, SizeAtOncePixelsByTheEndOfTheFrame) {
  const gm::PixelBuffer a = noise(40, 30, 1), b = noise(17, 61, 2);
  writeFile("a.png", asPng(a));
  writeFile("b.png", asPng(b));
  gm::Sprite* sa = gm::Sprite::create("a.png");
  gm::Sprite* sb = gm::Sprite::create("b.png");
  EXPECT_EQ(sa->getContentSize().width, 40);
  EXPECT_EQ(sa->getContentSize().height, 30);
  EXPECT_EQ(sb->getContentSize().width, 17);
  EXPECT_EQ(sb->getContentSize().height, 61);
  EXPECT_TRUE(sb->getTexture()->pixels().rgba == b.rgba);  // looked at before the frame ends
  gm::Engine::get().textures().settle();
  EXPECT_TRUE(sa->getTexture()->pixels().rgba == a.rgba);
  EXPECT_FALSE(sa->getTexture()->isPlaceholder());
  EXPECT_EQ(gm::Engine::get().textures().decodedBytes(), (40u * 30u + 17u * 61u) * 4u);
}

// Damage only decoding finds (good checksums around a bad stream, a JPEG cut short after its
// headers) gives the placeholder at the size already handed out, and one error line each, in
// the order the images were asked for, by the end of the frame they were asked for in.
TEST_F(ImagePoolCacheTest, LateDamageGivesPlaceholdersAndErrorLinesInOrder) {
  const std::string jpg = readFileText(std::string(GLIMMORA_TEST_DATA) + "/render_gradient.jpg");
  const size_t scan = jpg.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  writeBytes("cut.jpg", jpg.substr(0, scan + 30));  // headers whole, the scan cut short
  writeFile("stream.png", gmtest::rgbaPngWithStream(33, 21, Bytes(60, 0x55)));
  writeFile("short.png", gmtest::rgbaPngWithStream(12, 9, gmtest::zlibOf(Bytes(30, 0))));
  const char* names[] = {"stream.png", "cut.jpg", "short.png"};
  std::vector<gm::Sprite*> sprites;
  for (const char* n : names) {
    sprites.push_back(gm::Sprite::create(n));
    sprites.back()->retain();  // past the frame's autorelease drain
  }
  gm::director().mainLoop(1.0 / 60);  // the frame ends: everything asked for is settled
  std::vector<std::string> lines;
  for (const auto& e : trace.named("log"))
    for (const char* n : names)
      if (e.has(n)) lines.push_back(n);
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i], names[i]);
  const int sizes[3][2] = {{33, 21}, {24, 16}, {12, 9}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const gm::Texture* t = sprites[i]->getTexture();
    EXPECT_TRUE(t->isPlaceholder());
    EXPECT_EQ(t->width(), sizes[i][0]);
    EXPECT_EQ(t->height(), sizes[i][1]);
    EXPECT_EQ(sprites[i]->getContentSize().width, sizes[i][0]);
    const gm::PixelBuffer& px = t->pixels();
    ASSERT_EQ(px.rgba.size(), static_cast<size_t>(sizes[i][0] * sizes[i][1] * 4));
    EXPECT_EQ(px.rgba[0], 255);  // magenta, then white eight pixels on
    EXPECT_EQ(px.rgba[1], 0);
    EXPECT_EQ(px.rgba[8 * 4 + 1], 255);
    EXPECT_EQ(errorLinesAbout(names[i]), 1);
  }
  for (gm::Sprite* sp : sprites) sp->release();
}

// An image that fails at once (its chunk walk, or no image at all) is said after the images
// asked for before it, as decoding each in turn on the engine thread would say them.
TEST_F(ImagePoolCacheTest, AnImmediateFailureIsSaidAfterTheRequestsBeforeIt) {
  writeFile("stream.png", gmtest::rgbaPngWithStream(33, 21, Bytes(60, 0x55)));  // found late
  Bytes badCrc = gmtest::rgbaPngWithStream(8, 8, gmtest::zlibOf(Bytes(8 * 33, 0)));
  badCrc[29] ^= 1;  // IHDR's checksum: the chunk walk refuses it, libpng says why
  writeFile("crc.png", badCrc);
  writeBytes("text.png", "not an image at all");
  const std::vector<std::vector<const char*>> orders = {
      {"stream.png", "crc.png"}, {"stream.png", "text.png"}, {"crc.png", "stream.png"}};
  for (const auto& names : orders) {
    for (bool reference : {true, false}) {
      SCOPED_TRACE(std::string(names[0]) + " then " + names[1] +
                   (reference ? ", decoded in turn" : ", through the pool"));
      gm::detail::setReferenceDecoding(reference);
      trace.clear();
      for (const char* n : names) gm::Sprite::create(n);
      gm::director().mainLoop(1.0 / 60);
      gm::Engine::get().textures().clear();  // asked for afresh in the next round
      std::vector<std::string> lines;
      for (const auto& e : trace.named("log"))
        for (const char* n : names)
          if (e.has(n)) lines.push_back(n);
      EXPECT_EQ(lines, std::vector<std::string>(names.begin(), names.end()));
    }
  }
  gm::detail::setReferenceDecoding(false);
}

// A frame that asks for no new image starts no thread; asking again for a cached one neither.
TEST_F(ImagePoolCacheTest, NoThreadWithoutSomethingToDecode) {
  writeFile("a.png", asPng(noise(8, 8, 3)));
  gm::TextureCache& cache = gm::Engine::get().textures();
  for (int i = 0; i < 3; ++i) gm::director().mainLoop(1.0 / 60);
  EXPECT_EQ(cache.decodeThreads(), 0);
  gm::Sprite::create("missing.png");  // nothing read, nothing to decode
  EXPECT_EQ(cache.decodeThreads(), 0);
  gm::Sprite::create("a.png");
  const int started = cache.decodeThreads();
  EXPECT_LE(started, 1);  // one image: at most one worker
  EXPECT_LE(started, gm::detail::ImagePool::defaultWorkers());
  gm::director().mainLoop(1.0 / 60);
  gm::Sprite::create("a.png");
  EXPECT_EQ(cache.decodeThreads(), started);
}

// Shutting the engine down while images are still decoding waits for them and joins the
// workers (the sanitizer builds see to leaks and races).
TEST_F(ImagePoolCacheTest, ShutdownWhileDecoding) {
  for (int i = 0; i < 12; ++i) writeFile("n" + std::to_string(i) + ".png", asPng(noise(300, 200, i)));
  for (int i = 0; i < 12; ++i) gm::Sprite::create("n" + std::to_string(i) + ".png");
  gm::Engine::shutdown();
  EXPECT_FALSE(gm::Engine::isStarted());
}

}  // namespace
