// Widgets: the button's touch events, the horizontal list view (layout, jumps, timed scrolls,
// drags that cancel a press, bounce) and the loading bar.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "glimmora/layer.h"
#include "glimmora/ui.h"
#include "golden.h"
#include "test_render_assets.h"
#include "test_render_helpers.h"

namespace {

using gm::TouchPhase;
using gm::Vec2;
using gm::ui::Button;
using gm::ui::ListView;
using gm::ui::LoadingBar;
using gm::ui::TouchEventType;

const char* name(TouchEventType t) {
  switch (t) {
    case TouchEventType::Began: return "began";
    case TouchEventType::Moved: return "moved";
    case TouchEventType::Ended: return "ended";
    case TouchEventType::Canceled: return "cancelled";
  }
  return "?";
}

class UiTest : public gmtest::AssetDirTest {
 protected:
  void SetUp() override {
    AssetDirTest::SetUp();
    writeImage("item.png", solid(100, 80, gm::Color4B(200, 40, 40, 255)));
    writeImage("item_pressed.png", solid(100, 80, gm::Color4B(40, 40, 200, 255)));
    writeImage("wide.png", solid(140, 60, gm::Color4B(40, 200, 40, 255)));
    layer = gm::Layer::create();
    startScene(layer);
    runFrames(1);
  }

  static gm::PixelBuffer solid(int w, int h, gm::Color4B c) {
    gm::PixelBuffer p;
    p.resize(w, h);
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
      p.rgba[i] = c.r;
      p.rgba[i + 1] = c.g;
      p.rgba[i + 2] = c.b;
      p.rgba[i + 3] = c.a;
    }
    return p;
  }

  // Records the events of `b` as "tag:event" strings.
  void record(gm::ui::Widget* w) {
    w->addTouchEventListener([this](gm::Ref* sender, TouchEventType t) {
      events.push_back(std::to_string(static_cast<gm::Node*>(sender)->getTag()) + ":" + name(t));
    });
  }

  void touch(TouchPhase phase, float x, float y) {
    dir().queueTouch(phase, Vec2(x, y));
    runFrames(1);
  }

  // Ten 100 x 80 buttons tagged 1..10 in a horizontal list of 768 x 150 at (0, 300), margin 60.
  ListView* makeList() {
    ListView* list = ListView::create();
    list->setDirection(gm::ui::ScrollDirection::Horizontal);
    list->setBounceEnabled(true);
    list->setContentSize(gm::Size(768, 150));
    list->setTouchEnabled(true);
    list->setItemsMargin(60);
    list->setScrollBarEnabled(false);
    list->setPosition(0, 300);
    for (int n = 1; n <= 10; ++n) {
      Button* b = Button::create("item.png", "item.png");
      b->setTag(n);
      record(b);
      list->pushBackCustomItem(b);
    }
    layer->addChild(list);
    runFrames(1);
    return list;
  }

  float innerX(ListView* list) const { return list->getInnerContainerPosition().x; }

  gm::Layer* layer = nullptr;
  std::vector<std::string> events;
};

// A button at (200, 200), 100 x 80: x 150..250, y 160..240.
TEST_F(UiTest, ButtonEndsOnlyWhenReleasedOnIt) {
  struct Step {
    TouchPhase phase;
    float x, y;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"tap", {{TouchPhase::Began, 200, 200}, {TouchPhase::Ended, 200, 200}}, {"7:began", "7:ended"}},
      {"move_inside",
       {{TouchPhase::Began, 200, 200}, {TouchPhase::Moved, 230, 220}, {TouchPhase::Ended, 230, 220}},
       {"7:began", "7:moved", "7:ended"}},
      {"released_outside",
       {{TouchPhase::Began, 200, 200}, {TouchPhase::Moved, 400, 200}, {TouchPhase::Ended, 400, 200}},
       {"7:began", "7:moved", "7:cancelled"}},
      {"out_and_back",
       {{TouchPhase::Began, 200, 200}, {TouchPhase::Moved, 400, 200}, {TouchPhase::Moved, 210, 200},
        {TouchPhase::Ended, 210, 200}},
       {"7:began", "7:moved", "7:moved", "7:ended"}},
      {"system_cancel", {{TouchPhase::Began, 200, 200}, {TouchPhase::Cancelled, 200, 200}}, {"7:began", "7:cancelled"}},
      {"missed", {{TouchPhase::Began, 260, 200}, {TouchPhase::Ended, 200, 200}}, {}},
  };
  Button* b = Button::create("item.png", "item_pressed.png");
  b->setTag(7);
  b->setPosition(200, 200);
  record(b);
  layer->addChild(b);
  runFrames(1);
  EXPECT_EQ(b->getContentSize().width, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    for (const Step& s : c.steps) {
      touch(s.phase, s.x, s.y);
      if (s.phase == TouchPhase::Began && !c.want.empty()) {
        // Held: the pressed image shows.
        EXPECT_EQ(b->currentTexture()->name(), "item_pressed.png");
      }
    }
    EXPECT_EQ(events, c.want);
    EXPECT_EQ(b->currentTexture()->name(), "item.png");
  }
  // Textures can be replaced; the size follows the new normal image.
  b->loadTextures("wide.png", "wide.png");
  EXPECT_EQ(b->getContentSize().width, 140);
  events.clear();
  touch(TouchPhase::Began, 265, 200);  // inside the wider button only
  touch(TouchPhase::Ended, 265, 200);
  EXPECT_EQ(events, (std::vector<std::string>{"7:began", "7:ended"}));
}

TEST_F(UiTest, ListLaysItemsOutInARowAndScrollsToItsEnds) {
  ListView* list = makeList();
  const auto& items = list->getItems();
  ASSERT_EQ(items.size(), 10u);
  for (int n = 0; n < 10; ++n) {
    EXPECT_FLOAT_EQ(items[n]->getPositionX(), n * 160.0f + 50.0f) << n;
    EXPECT_FLOAT_EQ(items[n]->getPositionY(), 75.0f) << n;
  }
  EXPECT_FLOAT_EQ(list->getInnerContainer()->getContentSize().width, 1540);
  EXPECT_EQ(innerX(list), 0);
  list->jumpToRight();
  EXPECT_EQ(innerX(list), 768 - 1540);  // at once
  list->scrollToLeft(0.5f, true);
  runFrames(1);  // the frame of the request has passed already; this one starts the scroll
  const float first = innerX(list);
  EXPECT_GT(first, -772);
  runFrames(13);
  const float middle = innerX(list);
  EXPECT_GT(middle, first);
  // Eased out: more than half of the way is done at half-time.
  EXPECT_GT(middle, -772 * 0.5f);
  EXPECT_LT(middle, 0);
  runFrames(16);  // 30 frames = 0.5 s
  EXPECT_EQ(innerX(list), 0);
  runFrames(10);
  EXPECT_EQ(innerX(list), 0);
}

// A tap on an item picks it; a drag past the threshold scrolls and cancels the press, so the
// release does not pick it; a small wobble stays a tap.
TEST_F(UiTest, DragPastThresholdScrollsAndCancelsThePress) {
  ListView* list = makeList();
  const float y = 375;  // list at y 300, items centred at 75
  events.clear();
  touch(TouchPhase::Began, 210, y);  // item 2 spans x 160..260
  touch(TouchPhase::Ended, 210, y);
  EXPECT_EQ(events, (std::vector<std::string>{"2:began", "2:ended"}));

  events.clear();
  touch(TouchPhase::Began, 210, y);
  touch(TouchPhase::Moved, 205, y);  // 5 points: below the threshold
  EXPECT_EQ(innerX(list), 0);
  touch(TouchPhase::Ended, 205, y);
  EXPECT_EQ(events, (std::vector<std::string>{"2:began", "2:moved", "2:ended"}));

  events.clear();
  touch(TouchPhase::Began, 210, y);
  touch(TouchPhase::Moved, 200, y);
  touch(TouchPhase::Moved, 150, y);
  touch(TouchPhase::Moved, 100, y);
  EXPECT_LT(innerX(list), -60);  // the list follows the finger
  EXPECT_GE(innerX(list), -110);
  runFrames(12);  // the finger rests before it lifts: no glide
  touch(TouchPhase::Ended, 100, y);
  EXPECT_EQ(events, (std::vector<std::string>{"2:began", "2:moved", "2:cancelled"}));
  // The scroll stays where the finger left it (inside the range: no bounce back).
  const float left = innerX(list);
  runFrames(30);
  EXPECT_EQ(innerX(list), left);
}

// A fast release glides on and slows down; a touch stops the glide; a fling at an end
// overshoots (with bounce) and settles exactly on the end.
TEST_F(UiTest, FlingGlidesThenSettles) {
  ListView* list = makeList();
  auto fling = [&](float from, float by) {
    touch(TouchPhase::Began, from, 360);
    for (int k = 1; k <= 4; ++k) touch(TouchPhase::Moved, from + by * k, 360);
    touch(TouchPhase::Ended, from + by * 4, 360);
  };
  fling(600, -20);  // 80 points in 4 frames: 1200 points per second
  const float released = innerX(list);
  ASSERT_TRUE(list->isGliding());
  std::vector<float> path;
  for (int f = 0; f < 120 && list->isGliding(); ++f) {
    runFrames(1);
    path.push_back(innerX(list));
  }
  EXPECT_FALSE(list->isGliding());
  ASSERT_GT(path.size(), 5u);
  EXPECT_LT(path.back(), released - 100);  // went on well past the release
  for (size_t k = 1; k < path.size(); ++k) EXPECT_LE(path[k], path[k - 1]);  // one way only
  EXPECT_LT(path[1] - path[0], 0.0f);
  EXPECT_GT(path.back() - path[path.size() - 2], path[1] - path[0]);  // slower at the end
  EXPECT_GE(path.back(), 768.0f - 1540.0f);

  // A touch during a glide stops it where it is.
  list->jumpToLeft();
  fling(600, -20);
  runFrames(3);
  ASSERT_TRUE(list->isGliding());
  touch(TouchPhase::Began, 600, 360);
  const float held = innerX(list);
  runFrames(10);
  EXPECT_EQ(innerX(list), held);
  touch(TouchPhase::Ended, 600, 360);

  // Hard fling toward the right end: past it, then back exactly onto it.
  list->jumpToRight();
  fling(600, -60);
  float furthest = 0;
  for (int f = 0; f < 120; ++f) {
    runFrames(1);
    furthest = std::min(furthest, innerX(list));
  }
  EXPECT_LT(furthest, 768.0f - 1540.0f);
  EXPECT_EQ(innerX(list), 768.0f - 1540.0f);
}

TEST_F(UiTest, DragPastTheEndBouncesBack) {
  ListView* list = makeList();
  touch(TouchPhase::Began, 300, 360);  // between items 2 and 3: the list itself
  for (int x = 320; x <= 500; x += 20) touch(TouchPhase::Moved, static_cast<float>(x), 360);
  const float pulled = innerX(list);
  EXPECT_GT(pulled, 0);    // past the left end
  EXPECT_LT(pulled, 200);  // but slower than the finger
  touch(TouchPhase::Ended, 500, 360);
  runFrames(60);  // the glide past the end dies out fast, then the list springs back
  EXPECT_FALSE(list->isGliding());
  EXPECT_EQ(innerX(list), 0);

  list->setBounceEnabled(false);
  touch(TouchPhase::Began, 300, 360);
  for (int x = 320; x <= 500; x += 20) touch(TouchPhase::Moved, static_cast<float>(x), 360);
  EXPECT_EQ(innerX(list), 0);  // clamped at the end
  touch(TouchPhase::Ended, 500, 360);
}

// Items scrolled out of the list's area can be neither seen nor touched.
TEST_F(UiTest, ItemsOutsideTheListAreNotTouchable) {
  ListView* list = makeList();
  list->setContentSize(gm::Size(300, 150));  // items 1, 2 and part of 3 visible
  runFrames(1);
  events.clear();
  touch(TouchPhase::Began, 370, 375);  // item 3 spans 320..420, but the list ends at 300
  touch(TouchPhase::Ended, 370, 375);
  EXPECT_TRUE(events.empty());
  gm::PixelBuffer frame;
  frame.resize(768, 1024);
  dir().renderFrame(frame);
  EXPECT_EQ(gmtest::pixelAt(frame, 350, 375)[0], 0);    // clipped away: the black window
  EXPECT_EQ(gmtest::pixelAt(frame, 310, 375)[0], 0);    // clipped part of item 3
  EXPECT_EQ(gmtest::pixelAt(frame, 290, 375)[0], 0);    // the gap between items 2 and 3
  EXPECT_EQ(gmtest::pixelAt(frame, 210, 375)[0], 200);  // item 2
}

// Who takes a tap at (200, 200) when a 100 x 80 button somewhere is shrunk: a singular transform
// has no inverse, and a zero matrix in its place would put every finger on the button.
TEST_F(UiTest, AShrunkButtonTakesOnlyTouchesOnWhatIsLeftOfIt) {
  struct Case {
    const char* name;
    void (*setup)(gm::Node* holder, Button* b);
    const char* want;
  };
  const Case cases[] = {
      {"full size on the tap", [](gm::Node*, Button*) {}, "button"},
      {"scale 0 elsewhere", [](gm::Node*, Button* b) { b->setPosition(600, 900); b->setScale(0); }, "below"},
      {"scale 0 on its parent, elsewhere", [](gm::Node* h, Button*) { h->setPosition(500, 0); h->setScale(0); }, "below"},
      {"flattened elsewhere", [](gm::Node*, Button* b) { b->setPosition(600, 900); b->setScaleX(0); }, "below"},
      {"tiny but not singular, elsewhere", [](gm::Node*, Button* b) { b->setPosition(600, 900); b->setScale(1e-30f); }, "below"},
      // What is left of a shrunk button is the point it shrank to.
      {"scale 0 on the tap", [](gm::Node*, Button* b) { b->setScale(0); }, "button"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gm::Layer* below = gm::Layer::create();
    std::string who;
    gm::TouchListener l;
    l.onBegan = [&who](gm::Touch*, gm::Event*) { who = "below"; return true; };
    below->addTouchListener(l);
    layer->addChild(below, 0);
    gm::Node* holder = gm::Node::create();
    layer->addChild(holder, 1);
    Button* b = Button::create("item.png", "item.png");
    b->setPosition(200, 200);
    b->addTouchEventListener([&who](gm::Ref*, TouchEventType t) {
      if (t == TouchEventType::Began) who = "button";
    });
    holder->addChild(b);
    c.setup(holder, b);
    runFrames(1);
    touch(TouchPhase::Began, 200, 200);
    touch(TouchPhase::Ended, 200, 200);
    EXPECT_EQ(who, c.want);
    below->removeFromParent();
    holder->removeFromParent();
  }
}

TEST_F(UiTest, AListShrunkToNothingLetsTouchesThrough) {
  ListView* list = makeList();
  list->setScale(0);
  runFrames(1);
  events.clear();
  touch(TouchPhase::Began, 50, 375);  // where item 1 was
  touch(TouchPhase::Ended, 50, 375);
  EXPECT_TRUE(events.empty());
}

// The list holds no item its container has let go of: a removed item is gone from the items and
// from the layout, even once it has been freed, and whatever relayout comes next.
TEST_F(UiTest, AnItemRemovedFromTheListLeavesItsItemsAndItsLayout) {
  ListView* list = makeList();
  list->getItems()[2]->removeFromParent();  // item 3, freed now: nothing else holds it
  std::vector<int> tags;
  for (gm::ui::Widget* w : list->getItems()) tags.push_back(w->getTag());
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 10}));
  list->setItemsMargin(40);  // relayout over the remaining items only
  const auto items = list->getItems();
  ASSERT_EQ(items.size(), 9u);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_FLOAT_EQ(items[i]->getPositionX(), i * 140.0f + 50.0f) << i;
  EXPECT_FLOAT_EQ(list->getInnerContainer()->getContentSize().width, 9 * 100 + 8 * 40);
  // Removing closes the gap at once too, and taps find the item now at the place.
  list->getItems()[0]->removeFromParent();
  EXPECT_FLOAT_EQ(list->getItems()[0]->getPositionX(), 50.0f);
  events.clear();
  touch(TouchPhase::Began, 50, 375);
  touch(TouchPhase::Ended, 50, 375);
  EXPECT_EQ(events, (std::vector<std::string>{"2:began", "2:ended"}));
  list->getInnerContainer()->removeAllChildren();
  EXPECT_TRUE(list->getItems().empty());
  list->setItemsMargin(10);
  EXPECT_FLOAT_EQ(list->getInnerContainer()->getContentSize().width, 768);
  // An item taken out may join another list; it is an item of that one only.
  ListView* other = ListView::create();
  Button* moved = Button::create("item.png", "item.png");
  list->pushBackCustomItem(moved);
  moved->retain();
  moved->removeFromParent();
  other->pushBackCustomItem(moved);
  moved->release();
  EXPECT_TRUE(list->getItems().empty());
  ASSERT_EQ(other->getItems().size(), 1u);
  EXPECT_EQ(other->getItems()[0], moved);
}

TEST_F(UiTest, LoadingBarFillsFromTheLeft) {
  gm::PixelBuffer ramp;
  ramp.resize(100, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 100; ++x) {
      uint8_t* p = ramp.row(y) + x * 4;
      p[0] = static_cast<uint8_t>(x * 2 + 50);
      p[1] = static_cast<uint8_t>(200 - y * 10);
      p[2] = 60;
      p[3] = 255;
    }
  writeImage("bar.png", ramp);
  gm::Node* root = gm::Node::create();
  const float percents[] = {0, 37, 100};
  std::vector<LoadingBar*> bars;
  for (int i = 0; i < 3; ++i) {
    LoadingBar* bar = LoadingBar::create("bar.png", percents[i]);
    bar->setAnchorPoint(Vec2(0, 0.5f));
    bar->setPosition(10, 10 + 16 * i);
    root->addChild(bar);
    bars.push_back(bar);
  }
  const gm::PixelBuffer img = gmtest::drawNode(root, 120, 52);
  for (int i = 0; i < 3; ++i) {
    int filled = 0;
    for (int x = 0; x < 120; ++x) {
      const gmtest::Rgba p = gmtest::pixelAt(img, x, 10 + 16 * i);
      if (p[3] == 0) continue;
      ++filled;
      EXPECT_GE(x, 10);
      EXPECT_EQ(p[0], (x - 10) * 2 + 50) << "the image is cut, not squeezed";
    }
    EXPECT_EQ(filled, static_cast<int>(percents[i])) << percents[i];
  }
  EXPECT_TRUE(gmtest::matchesGolden(img, "loading_bar_0_37_100"));

  struct Clamp {
    float in, want;
  } clamps[] = {{-5, 0}, {150, 100}, {std::nanf(""), 0}, {42.5f, 42.5f}};
  for (const Clamp& c : clamps) {
    bars[0]->setPercent(c.in);
    EXPECT_EQ(bars[0]->getPercent(), c.want) << c.in;
  }
}

}  // namespace
