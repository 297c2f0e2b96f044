// The dress-up strip: its build, showing it for a category, item taps, and the per-frame
// unlock poll that reads the item-lock keys straight from the store.
#include <cstdio>
#include <string>
#include <vector>

#include "glimmora/action.h"
#include "glimmora/audio.h"
#include "glimmora/engine.h"
#include "glimmora/store.h"
#include "play_area/rodirir.h"
#include "play_area/tables.h"
#include "shell/admob_helper.h"
#include "shell/globals.h"

using namespace gm;

namespace {

constexpr const char* kPanelImage = "Glimmora_DressUp_Panel.png";
constexpr const char* kLockImage = "Glimmora_lock.png";
constexpr const char* kPanelItemFormat = "Glimmora_Panel_Item_%d_%d.png";
constexpr const char* kClickSound = "Glimmora_SidePanelClick.mp3";

constexpr int kStripZ = 6000;
constexpr float kListHeight = 150.0f;
constexpr float kItemsMargin = 60.0f;
constexpr float kScrollBarWidth = 5.0f;
constexpr Vec2 kScrollBarCorner = {100, 0};
constexpr Color3B kListColour = {122, 22, 12};

// The item-lock keys, formatted once: the unlock poll reads all of them every frame.
const std::string& lockKey(int category, int item) {
  static const auto keys = [] {
    std::vector<std::string> k;
    for (int c = 0; c <= play::kCategories; ++c)
      for (int n = 0; n <= play::kItemsPerCategory; ++n) k.push_back(itemLockKey(c, n));
    return k;
  }();
  return keys[static_cast<size_t>(category) * (play::kItemsPerCategory + 1) + item];
}

// Items from this number on are locked until their key reads true.
constexpr int kFirstLockedItem = 7;
constexpr float kLockScale = 0.8f;
constexpr float kLockDrop = 30.0f;  // below the button's centre
constexpr int kLockZ = 1;
// Out of sight while another category is open, and for good once unlocked.
constexpr Vec2 kLockAway = {150000, 15000};
constexpr Vec2 kLockGone = {1312000000, 13213};

// Shown strip: background at (W/2, kShownBgY), list at (0, background height / 2 + kListRise).
constexpr float kShownBgY = 200.0f;
constexpr float kListRise = 60.0f;
constexpr double kGlideDelay = 0.5;
constexpr float kGlideSeconds = 0.5f;

constexpr double kPulseSeconds = 0.3;
constexpr float kPulseScale = 0.8f;

// Categories the lock table has room for (its declared size).
constexpr int kLockRows = static_cast<int>(sizeof(RodiRir::Lock_Icon) / sizeof(RodiRir::Lock_Icon[0]));

std::string panelItemImage(int category, int item) {
  char name[64];
  std::snprintf(name, sizeof name, kPanelItemFormat, category, item);
  return name;
}

Vec2 lockPlace(const ui::Button* button) {
  const Size& s = button->getContentSize();
  return Vec2(s.width / 2, s.height / 2 - kLockDrop);
}

}  // namespace

void RodiRir::Create_SubToolPanel(float) {
  const float W = Win_Size.width;

  SubTool_Panel = Sprite::create(kPanelImage);
  SubTool_Panel->setName("SubTool_Panel");
  addChild(SubTool_Panel, kStripZ);

  SubTool_List = ui::ListView::create();
  SubTool_List->setName("SubTool_List");
  SubTool_List->setDirection(ui::ScrollDirection::Horizontal);
  SubTool_List->setBounceEnabled(true);
  SubTool_List->setContentSize(Size(W, kListHeight));
  SubTool_List->setTouchEnabled(true);
  SubTool_List->setItemsMargin(kItemsMargin);
  SubTool_List->setScrollBarWidth(kScrollBarWidth);
  SubTool_List->setScrollBarPositionFromCorner(kScrollBarCorner);
  SubTool_List->setScrollBarEnabled(false);
  SubTool_List->setBackGroundColor(kListColour);
  addChild(SubTool_List, kStripZ);

  DressUp_MainTool_clicked = 1;

  for (int n = 1; n <= play::kItemsPerCategory; ++n) {
    const std::string image = panelItemImage(1, n);
    ui::Button* button = ui::Button::create(image, image);
    button->setName("Item_Button[" + std::to_string(n) + "]");
    button->setTag(n);
    button->addTouchEventListener(
        [this](Ref* sender, ui::TouchEventType type) { Sub_Button_clicked(sender, type); });
    SubTool_List->pushBackCustomItem(button);
    Item_Button[n] = button;
  }

  for (int c = 1; c <= play::kCategories; ++c) {
    for (int n = kFirstLockedItem; n <= play::kItemsPerCategory; ++n) {
      Sprite* lock = Sprite::create(kLockImage);
      lock->setName("Lock_Icon[" + std::to_string(c) + "][" + std::to_string(n) + "]");
      lock->setScale(kLockScale, kLockScale);
      lock->setPosition(lockPlace(Item_Button[n]));
      Item_Button[n]->addChild(lock, kLockZ);
      Lock_Icon[c][n] = lock;
    }
  }

  // Hidden where the Next handler parks it.
  SubTool_Panel->setPosition(play::kPanelBgPark.at(Win_Size));
  SubTool_List->setPosition(play::kPanelListPark.at(Win_Size));
}

void RodiRir::SubToolPanel_In_Screen(float) {
  const int c = DressUp_MainTool_clicked;
  // The open category always comes from the progression (1..12); anything else would index
  // past the lock table, so it shows no locks.
  const bool inTable = c >= 0 && c < kLockRows;

  for (int cat = 1; cat <= play::kCategories; ++cat) {
    for (int n = 1; n <= play::kItemsPerCategory; ++n) {
      if (Lock_Icon[cat][n] != nullptr) Lock_Icon[cat][n]->setPosition(kLockAway);
    }
  }

  for (int n = 1; n <= play::kItemsPerCategory; ++n) {
    const std::string image = panelItemImage(c, n);
    Item_Button[n]->loadTextures(image, image);
    if (inTable && Lock_Icon[c][n] != nullptr) Lock_Icon[c][n]->setPosition(lockPlace(Item_Button[n]));
  }

  SubTool_Panel->setPosition(Win_Size.width / 2, kShownBgY);
  SubTool_List->setPosition(0, SubTool_Panel->getContentSize().height / 2 + kListRise);

  SubTool_List->scrollToRight(0.0f, true);
  runAction(Sequence::create({DelayTime::create(kGlideDelay), CallFunc::create([this] {
                                SubTool_List->scrollToLeft(kGlideSeconds, true);
                              })}));
}

void RodiRir::Sub_Button_clicked(Ref* sender, ui::TouchEventType type) {
  if (type != ui::TouchEventType::Ended) return;
  auto* button = dynamic_cast<ui::Button*>(sender);
  if (button == nullptr) return;

  audio().playEffect(kClickSound, false, 1.0f, 0.0f, 1.0f);
  const int n = button->getTag();
  DressUp_SubTool_clicked = n;
  button->runAction(Sequence::create(
      {ScaleTo::create(kPulseSeconds, kPulseScale), ScaleTo::create(kPulseSeconds, 1.0f)}));

  if (n >= kFirstLockedItem &&
      !store().getBool(itemLockKey(DressUp_MainTool_clicked, n), false)) {
    AdmobHelper::hint_rewarded_for_item(DressUp_MainTool_clicked, n);
    return;
  }
  scheduleOnce([this](float dt) { Change_Texture(dt); }, 0.0f, "Change_Texture");
}

void RodiRir::Lock_Open(float) {
  // Read fresh every frame: the unlock callback writes only the store, and keeping no copy
  // means a stored unlock can never be shadowed by stale state.
  const Store& keys = store();
  for (int c = 1; c <= play::kCategories; ++c) {
    for (int n = 1; n <= play::kItemsPerCategory; ++n) {
      if (!keys.getBool(lockKey(c, n), false)) continue;
      Sprite* lock = Lock_Icon[c][n];
      if (lock == nullptr) continue;
      lock->setVisible(false);
      lock->setPosition(kLockGone);
    }
  }
}
