// Text labels: drawing, alignment, colour, changing text, and missing or broken fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "glimmora/label.h"
#include "golden.h"
#include "test_render_assets.h"
#include "test_render_helpers.h"

namespace {

using gm::Label;
using gm::Size;
using gm::TextHAlignment;
using gm::TextVAlignment;
using gm::Vec2;
using gmtest::Rgba;

class LabelTest : public gmtest::AssetDirTest {
 protected:
  void TearDown() override {
    Label::setFallbackFontFile("");
    AssetDirTest::TearDown();
  }
};

// Box of the drawn pixels, window coordinates (y up), half-open; empty when nothing is drawn.
struct Ink {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  long pixels = 0;
  bool empty() const { return pixels == 0; }
  float cx() const { return (x0 + x1) * 0.5f; }
  float cy() const { return (y0 + y1) * 0.5f; }
};

Ink inkOf(const gm::PixelBuffer& img) {
  Ink ink;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      if (gmtest::pixelAt(img, x, y)[3] == 0) continue;
      ++ink.pixels;
      ink.x0 = std::min(ink.x0, x);
      ink.y0 = std::min(ink.y0, y);
      ink.x1 = std::max(ink.x1, x + 1);
      ink.y1 = std::max(ink.y1, y + 1);
    }
  return ink;
}

gm::PixelBuffer drawAt(Label* label, const Vec2& pos, int w, int h) {
  gm::Node* root = gm::Node::create();
  label->setPosition(pos);
  root->addChild(label);
  return gmtest::drawNode(root, w, h);
}

TEST_F(LabelTest, DrawsColouredTextCentredOnItsPosition) {
  Label* label = Label::createWithTTF("Glimmora 37%", gmtest::kSystemFont, 20);
  ASSERT_NE(label, nullptr);
  label->setTextColor(gm::Color4B(255, 200, 0, 255));
  const Size size = label->getContentSize();
  EXPECT_GT(size.width, 100);
  EXPECT_LT(size.width, 160);
  EXPECT_GT(size.height, 18);
  EXPECT_LT(size.height, 30);
  const gm::PixelBuffer img = drawAt(label, Vec2(80, 20), 160, 40);
  const Ink ink = inkOf(img);
  ASSERT_FALSE(ink.empty());
  EXPECT_NEAR(ink.cx(), 80, 3);
  EXPECT_GT(ink.x1 - ink.x0, size.width - 8);
  // Every inked pixel has the text colour (premultiplied by its coverage).
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Rgba p = gmtest::pixelAt(img, x, y);
      if (p[3] == 0) continue;
      EXPECT_EQ(p[0], p[3]) << x << "," << y;
      EXPECT_NEAR(p[1], p[3] * 200 / 255.0, 1) << x << "," << y;
      EXPECT_EQ(p[2], 0) << x << "," << y;
    }
  EXPECT_TRUE(gmtest::matchesGolden(img, "label_text"));
}

// In a fixed box, the text goes where the alignment puts it.
TEST_F(LabelTest, AlignmentPlacesTextInsideItsBox) {
  struct Case {
    TextHAlignment h;
    TextVAlignment v;
    float wantX;  // expected ink centre, box coordinates (box 200 x 80 at the origin)
    float wantY;
  };
  const Case cases[] = {
      {TextHAlignment::Center, TextVAlignment::Center, 100, 40},
      {TextHAlignment::Left, TextVAlignment::Top, -1, -1},
      {TextHAlignment::Right, TextVAlignment::Bottom, -1, -1},
  };
  for (const Case& c : cases) {
    Label* label = Label::createWithTTF("Wide", gmtest::kSystemFont, 24, Size(200, 80), c.h, c.v);
    EXPECT_EQ(label->getContentSize().width, 200);
    EXPECT_EQ(label->getContentSize().height, 80);
    label->setAnchorPoint(Vec2(0, 0));
    const Ink ink = inkOf(drawAt(label, Vec2(0, 0), 200, 80));
    ASSERT_FALSE(ink.empty());
    if (c.h == TextHAlignment::Center) {
      EXPECT_NEAR(ink.cx(), c.wantX, 3);
      EXPECT_NEAR(ink.cy(), c.wantY, 5);
    } else if (c.h == TextHAlignment::Left) {
      EXPECT_LE(ink.x0, 4);
      EXPECT_GE(ink.y1, 72);  // near the top
    } else {
      EXPECT_GE(ink.x1, 196);
      EXPECT_LE(ink.y0, 8);  // near the bottom (descender room)
    }
  }
}

// A fixed width breaks lines at blanks (a word too long for the width is cut); '\n' always does.
TEST_F(LabelTest, TextWrapsInsideAFixedWidth) {
  Label* one = Label::createWithTTF("one", gmtest::kSystemFont, 20);
  const float line = one->getContentSize().height;
  struct Case {
    const char* text;
    float width;
    int lines;
  } cases[] = {
      {"one two three", 0, 1},
      {"one two three", 60, 3},
      {"one two three", 100, 2},
      {"one\ntwo", 0, 2},
      {"abcdefghijklmnop", 50, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Label* label = Label::createWithTTF(c.text, gmtest::kSystemFont, 20, Size(c.width, 0));
    EXPECT_FLOAT_EQ(label->getContentSize().height, std::ceil(line * c.lines));
    label->setAnchorPoint(Vec2(0, 0));
    const Ink ink = inkOf(drawAt(label, Vec2(0, 0), 300, 120));
    ASSERT_FALSE(ink.empty());
    if (c.width > 0) {
      EXPECT_LE(ink.x1, c.width + 2);
    }
    EXPECT_GT(ink.y1 - ink.y0, line * (c.lines - 1));
  }
}

TEST_F(LabelTest, ChangingTheTextResizesAndRedraws) {
  Label* label = Label::createWithTTF("0%", gmtest::kSystemFont, 30);
  const float first = label->getContentSize().width;
  const Ink before = inkOf(drawAt(label, Vec2(100, 25), 200, 50));
  label->setString("100");
  EXPECT_EQ(label->getString(), "100");
  EXPECT_NE(label->getContentSize().width, first);
  label->removeFromParent();
  const Ink after = inkOf(drawAt(label, Vec2(100, 25), 200, 50));
  EXPECT_NE(before.pixels, after.pixels);
  label->setString("");
  EXPECT_EQ(label->getContentSize().width, 0);
  label->removeFromParent();
  EXPECT_TRUE(inkOf(drawAt(label, Vec2(100, 25), 200, 50)).empty());
}

// A missing or unreadable font: one error line per file, an empty but valid label, no crash;
// with a fallback font set, the text is drawn with it.
TEST_F(LabelTest, MissingOrBrokenFontIsReportedOnce) {
  writeBytes("Broken.ttf", std::string("this is not a font at all, only some bytes"));
  for (const char* file : {"Missing Font.ttf", "Broken.ttf"}) {
    SCOPED_TRACE(file);
    Label* a = Label::createWithTTF("hello", file, 30);
    Label* b = Label::createWithTTF("again", file, 30);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(errorLinesAbout(file), 1);
    EXPECT_FALSE(a->usesFallbackFont());
    a->setString("still nothing");
    EXPECT_TRUE(inkOf(drawAt(a, Vec2(50, 20), 100, 40)).empty());
  }
  Label::setFallbackFontFile(gmtest::kSystemFont);
  Label* c = Label::createWithTTF("spare", "Another Missing.ttf", 30);
  EXPECT_TRUE(c->usesFallbackFont());
  EXPECT_EQ(errorLinesAbout("Another Missing.ttf"), 1);
  EXPECT_FALSE(inkOf(drawAt(c, Vec2(50, 20), 100, 40)).empty());
}

}  // namespace
