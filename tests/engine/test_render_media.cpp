// Images: PNG and JPEG decoding (premultiplied on load), PNG encoding, the texture cache, and
// the placeholder for missing, broken, truncated or oversized files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "glimmora/engine.h"
#include "glimmora/sprite.h"
#include "glimmora/texture.h"
#include "test_render_assets.h"
#include "test_render_helpers.h"

namespace {

using gmtest::Rgba;

std::string dataFile(const std::string& name) { return std::string(GLIMMORA_TEST_DATA) + "/" + name; }

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool decode(const std::string& bytes, gm::PixelBuffer& out, std::string& error) {
  return gm::decodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, error);
}

Rgba texel(const gm::PixelBuffer& p, int x, int y) {
  const uint8_t* q = p.row(y) + x * 4;
  return {q[0], q[1], q[2], q[3]};
}

TEST(ImageDecode, PngIsPremultipliedOnLoad) {
  gm::PixelBuffer p;
  std::string error;
  ASSERT_TRUE(decode(readBytes(dataFile("render_straight_alpha.png")), p, error)) << error;
  ASSERT_EQ(p.width, 3);
  ASSERT_EQ(p.height, 1);
  EXPECT_EQ(texel(p, 0, 0), (Rgba{100, 50, 25, 128}));
  EXPECT_EQ(texel(p, 1, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(texel(p, 2, 0), (Rgba{0, 0, 0, 0}));  // no colour survives without alpha
  ASSERT_TRUE(decode(readBytes(dataFile("render_grey.png")), p, error)) << error;
  EXPECT_EQ(texel(p, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(texel(p, 1, 0), (Rgba{255, 255, 255, 255}));
}

// Both files hold the same gradient (red along x, green along y, blue 200); one is Adobe CMYK.
TEST(ImageDecode, JpegRgbAndCmyk) {
  for (const char* file : {"render_gradient.jpg", "render_cmyk.jpg"}) {
    SCOPED_TRACE(file);
    gm::PixelBuffer p;
    std::string error;
    ASSERT_TRUE(decode(readBytes(dataFile(file)), p, error)) << error;
    ASSERT_EQ(p.width, 24);
    ASSERT_EQ(p.height, 16);
    for (int y = 0; y < 16; y += 5)
      for (int x = 0; x < 24; x += 7) {
        const Rgba t = texel(p, x, y);
        EXPECT_NEAR(t[0], x * 10, 12) << x << "," << y;
        EXPECT_NEAR(t[1], y * 15, 12) << x << "," << y;
        EXPECT_NEAR(t[2], 200, 12) << x << "," << y;
        EXPECT_EQ(t[3], 255);
      }
  }
}

// Encoding is deterministic and decodes back to the same premultiplied pixels (within the one
// step that un-premultiplying can lose).
TEST(ImageDecode, PngRoundTrip) {
  auto tex = gmtest::makeTexture(9, 7, [](int x, int y) {
    return gm::Color4B(static_cast<uint8_t>(x * 28), static_cast<uint8_t>(y * 36), 77,
                       static_cast<uint8_t>((x + y) * 17));
  });
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(gm::encodePng(tex->pixels(), a));
  ASSERT_TRUE(gm::encodePng(tex->pixels(), b));
  EXPECT_EQ(a, b);
  gm::PixelBuffer back;
  std::string error;
  ASSERT_TRUE(gm::decodeImage(a.data(), a.size(), back, error)) << error;
  ASSERT_EQ(back.rgba.size(), tex->pixels().rgba.size());
  for (size_t i = 0; i < back.rgba.size(); ++i) EXPECT_NEAR(back.rgba[i], tex->pixels().rgba[i], 1) << i;
  gm::PixelBuffer none;
  EXPECT_FALSE(gm::encodePng(none, a));
  // No engine runs frames here: drop the pool's hold on the texture ourselves.
  tex.reset();
  gm::AutoreleasePool::drain();
}

// PNG bytes with a header that claims `w` x `h` (valid CRC) and a tiny body.
std::string pngClaiming(uint32_t w, uint32_t h) {
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string td = type + data;
    return be32(static_cast<uint32_t>(data.size())) + td +
           be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(td.data()), static_cast<uInt>(td.size()))));
  };
  const std::string ihdr = be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
         chunk("IEND", "");
}

// A valid JPEG whose frame header claims another size.
std::string jpegClaiming(uint16_t w, uint16_t h) {
  std::string j = readBytes(dataFile("render_gradient.jpg"));
  const size_t sof = j.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  j[sof + 5] = static_cast<char>(h >> 8);
  j[sof + 6] = static_cast<char>(h);
  j[sof + 7] = static_cast<char>(w >> 8);
  j[sof + 8] = static_cast<char>(w);
  return j;
}

class TextureCacheTest : public gmtest::AssetDirTest {};

// Every bad file gives the placeholder (magenta and white squares, never null) and one error
// line, however many sprites ask for it.
TEST_F(TextureCacheTest, BrokenImagesGiveAPlaceholderAndOneErrorLine) {
  const std::string png = readBytes(dataFile("render_straight_alpha.png"));
  const std::string jpg = readBytes(dataFile("render_gradient.jpg"));
  std::string badCrc = png;
  badCrc[badCrc.size() - 20] = static_cast<char>(badCrc[badCrc.size() - 20] ^ 0x55);  // IDAT data
  struct Case {
    const char* file;
    std::string bytes;
    bool write;
  } cases[] = {
      {"missing.png", "", false},
      {"empty.png", "", true},
      {"text.png", "just some text, not an image", true},
      {"truncated.png", png.substr(0, png.size() / 2), true},
      {"bad_crc.png", badCrc, true},
      {"truncated.jpg", jpg.substr(0, jpg.size() / 2), true},
      {"huge.png", pngClaiming(100000, 100000), true},
      {"wide.png", pngClaiming(20000, 2), true},
      {"huge.jpg", jpegClaiming(65000, 65000), true},
      {"folder.png", "", false},  // a folder of that name
  };
  ::mkdir(assetPath("folder.png").c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.write) writeBytes(c.file, c.bytes);
    gm::Sprite* a = gm::Sprite::create(c.file);
    gm::Sprite* b = gm::Sprite::create(c.file);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->getTexture(), nullptr);
    EXPECT_TRUE(a->getTexture()->isPlaceholder());
    EXPECT_EQ(a->getTexture(), b->getTexture());
    EXPECT_EQ(a->getTextureName(), c.file);
    EXPECT_EQ(errorLinesAbout(c.file), 1);
    // Clearly visible: magenta and white, opaque, with a size to hit-test and draw.
    EXPECT_GT(a->getContentSize().width, 0);
    const gm::PixelBuffer& px = a->getTexture()->pixels();
    EXPECT_EQ(texel(px, 0, 0), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(texel(px, 8, 0), (Rgba{255, 255, 255, 255}));
  }
}

TEST_F(TextureCacheTest, GoodImagesAreLoadedOnceByName) {
  auto tex = gmtest::quadrantTexture(8, 6);
  writeImage("good.png", tex->pixels());
  gm::Sprite* a = gm::Sprite::create("good.png");
  gm::Sprite* b = gm::Sprite::create("good.png");
  ASSERT_FALSE(a->getTexture()->isPlaceholder());
  EXPECT_EQ(a->getTexture(), b->getTexture());
  EXPECT_EQ(a->getContentSize().width, 8);
  EXPECT_EQ(a->getContentSize().height, 6);
  EXPECT_EQ(a->getTexture()->pixels().rgba, tex->pixels().rgba);
  EXPECT_EQ(gm::Engine::get().textures().decodedBytes(), 8u * 6u * 4u);
  EXPECT_EQ(errorLinesAbout("good.png"), 0);
  // Replacing a texture takes the new image's size.
  writeImage("other.png", gmtest::quadrantTexture(20, 4)->pixels());
  a->setTexture("other.png");
  EXPECT_EQ(a->getContentSize().width, 20);
  EXPECT_EQ(a->getTextureName(), "other.png");
}

}  // namespace
