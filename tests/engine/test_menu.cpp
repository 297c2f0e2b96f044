// Menus: which touches a menu takes, selection while pressed, activation on release.
#include <gtest/gtest.h>

#include <string>

#include "glimmora/layer.h"
#include "glimmora/menu.h"
#include "test_engine_fixture.h"

using namespace gm;

namespace {

// A plain item of a given size (no image needed).
class BoxItem : public MenuItem {
 public:
  static BoxItem* make(float w, float h, const Callback& cb) {
    auto* item = new BoxItem();
    item->init();
    item->setContentSize(Size(w, h));
    item->setCallback(cb);
    item->autorelease();
    return item;
  }
};

class MenuTest : public gmtest::EngineTest {
 protected:
  // A 100 x 60 item centred on (200, 300) in a full-window menu, over a layer that claims
  // whatever reaches it.
  void build() {
    Scene* scene = startScene();
    below = Layer::create();
    scene->addChild(below, 0);
    TouchListener l;
    l.onBegan = [this](Touch*, Event*) { log += "below "; return true; };
    below->addTouchListener(l);
    item = BoxItem::make(100, 60, [this](Ref* sender) {
      log += "activated ";
      EXPECT_EQ(sender, item);
    });
    item->setTag(42);
    menu = Menu::createWithItem(item);
    menu->setPosition(0, 0);
    item->setPosition(200, 300);
    scene->addChild(menu, 1);
  }
  void down(float x, float y) { dir().queueTouch(TouchPhase::Began, Vec2(x, y)); runFrames(1); }
  void move(float x, float y) { dir().queueTouch(TouchPhase::Moved, Vec2(x, y)); runFrames(1); }
  void up(float x, float y) { dir().queueTouch(TouchPhase::Ended, Vec2(x, y)); runFrames(1); }

  Layer* below = nullptr;
  Menu* menu = nullptr;
  BoxItem* item = nullptr;
  std::string log;
};

struct MenuCase {
  const char* name;
  void (*setup)(Menu*, MenuItem*);
  const char* want;  // for a tap on the item's centre
};

TEST_F(MenuTest, WhoTakesATapTable) {
  const MenuCase cases[] = {
      {"shown and enabled", [](Menu*, MenuItem*) {}, "activated "},
      {"item hidden", [](Menu*, MenuItem* i) { i->setVisible(false); }, "below "},
      {"item disabled", [](Menu*, MenuItem* i) { i->setEnabled(false); }, "below "},
      {"menu disabled", [](Menu* m, MenuItem*) { m->setEnabled(false); }, "below "},
      {"menu hidden", [](Menu* m, MenuItem*) { m->setVisible(false); }, "below "},
      {"menu's parent hidden", [](Menu* m, MenuItem*) { m->getParent()->setVisible(false); }, "below "},
      {"item moved away", [](Menu*, MenuItem* i) { i->setPosition(600, 900); }, "below "},
      {"item scaled up covers the point", [](Menu*, MenuItem* i) { i->setPosition(280, 300); i->setScale(3); }, "activated "},
      {"item rotated away from the point", [](Menu*, MenuItem* i) { i->setPosition(200, 260); i->setRotation(90); }, "activated "},
      // Shrunk to nothing away from the tap (its box is the point (600, 900)).
      {"item scaled to 0", [](Menu*, MenuItem* i) { i->setPosition(600, 900); i->setScale(0); }, "below "},
      {"item flattened", [](Menu*, MenuItem* i) { i->setPosition(600, 900); i->setScaleY(0); }, "below "},
      {"menu scaled to 0", [](Menu* m, MenuItem*) { m->setScale(0); }, "below "},
      {"item scaled to 0 on the tap", [](Menu*, MenuItem* i) { i->setScale(0); }, "activated "},
  };
  for (const MenuCase& c : cases) {
    Engine::shutdown();
    SetUp();
    log.clear();
    build();
    c.setup(menu, item);
    tap(200, 300);
    EXPECT_EQ(log, c.want) << c.name;
  }
}

TEST_F(MenuTest, ItemEdgesCount) {
  build();
  tap(150, 270);  // the item's bottom-left corner
  tap(250.5f, 300);
  EXPECT_EQ(log, "activated below ");
}

TEST_F(MenuTest, SelectedOnlyWhileTheFingerIsOnTheItem) {
  build();
  down(200, 300);
  EXPECT_TRUE(item->isSelected());
  move(400, 300);  // off the item
  EXPECT_FALSE(item->isSelected());
  up(400, 300);
  EXPECT_EQ(log, "");  // ended off the item: nothing, and the touch stayed swallowed

  down(200, 300);
  move(400, 300);
  move(210, 310);  // back on
  EXPECT_TRUE(item->isSelected());
  up(210, 310);
  EXPECT_FALSE(item->isSelected());
  EXPECT_EQ(log, "activated ");

  log.clear();
  down(400, 300);  // begins off the item: the menu never claims it
  move(200, 300);
  up(200, 300);
  EXPECT_FALSE(item->isSelected());
  EXPECT_EQ(log, "below ");
}

TEST_F(MenuTest, DisabledWhilePressedDoesNotActivate) {
  build();
  down(200, 300);
  item->setEnabled(false);
  up(200, 300);
  EXPECT_EQ(log, "");
}

TEST_F(MenuTest, CallbackMayRemoveItsOwnMenu) {
  build();
  item->setCallback([this](Ref*) {
    log += "bye ";
    menu->removeFromParent();
  });
  runFrames(1);  // the pool lets go: the scene holds the only reference to the menu
  tap(200, 300);
  tap(200, 300);
  EXPECT_EQ(log, "bye below ");
}

TEST_F(MenuTest, ItemRemovedWhilePressed) {
  build();
  runFrames(1);
  down(200, 300);
  item->removeFromParent();  // freed: the menu must not touch it again
  item = nullptr;
  move(210, 300);
  up(210, 300);
  EXPECT_EQ(log, "");
}

// The pressed item is removed and a new item takes its place (with a plain allocator it would
// likely get the freed item's address) before the finger lifts: neither is activated, and the
// removed one lives until the touch is over.
TEST_F(MenuTest, ANewItemInThePlaceOfARemovedPressedOneIsNotActivated) {
  build();
  runFrames(1);
  down(200, 300);
  const unsigned refs = item->referenceCount();
  item->removeFromParent();
  EXPECT_EQ(item->referenceCount(), refs - 1);  // still held by the press
  item = nullptr;
  BoxItem* fresh = BoxItem::make(100, 60, [this](Ref*) { log += "fresh "; });
  fresh->setPosition(200, 300);
  menu->addChild(fresh);
  up(200, 300);
  EXPECT_EQ(log, "");
  EXPECT_FALSE(fresh->isSelected());
  tap(200, 300);
  EXPECT_EQ(log, "fresh ");
}

TEST_F(MenuTest, MenusAndItemsCascadeOpacity) {
  build();
  menu->setOpacity(128);
  EXPECT_EQ(item->getDisplayedOpacity(), 128);
  TraceFields f;
  item->describe(f);
  EXPECT_NE(f.body().find("\"type\":\"MenuItem\""), std::string::npos);
  EXPECT_NE(f.body().find("\"enabled\":true"), std::string::npos);
  EXPECT_NE(f.body().find("\"tag\":42"), std::string::npos);
}

}  // namespace
