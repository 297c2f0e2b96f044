// The main screen: builds the background, title, character, buttons, social icon and the
// settings panel, and opens the loading layer and the popups.
#include "menus/mainscreen.h"

#include <string>
#include <vector>

#include "glimmora/action.h"
#include "glimmora/application.h"
#include "glimmora/store.h"
#include "menus/baby_setting_panel.h"
#include "menus/language_selection.h"
#include "menus/language_title.h"
#include "menus/menu_common.h"
#include "menus/play_area_enter_loading.h"
#include "menus/social_media.h"
#include "shell/admob_helper.h"
#include "shell/globals.h"

using namespace gm;

namespace {

// Assembles the start screen as one layer and routes its input. init() builds it in a single pass
// in which some steps feed later ones, such as the floor sprite whose height places the character.
// The language title follows the stored choice or, without a valid one, the device language. Play,
// language and social presses each play the tap sound and stack another layer on this one, at the
// z-orders set here. The back key asks for the exit dialog.
constexpr int kPanelZ = 100;
constexpr int kTitleZ = 10;
constexpr int kFloorZ = 5000;
constexpr int kButtonZ = 500;
constexpr int kLoadingZ = 100000;
constexpr int kLanguagePopupZ = 5000;
constexpr int kSocialPopupZ = 10000;
constexpr double kSocialFrameSeconds = 0.15;

// The social icon's 52-frame cycle, by image number.
std::vector<std::string> socialIconFrames() {
  // The parts add up to 16 + 7 + 9 + 2 * 10 = 52 entries, so at 0.15 s each a cycle lasts 7.8 s.
  std::vector<int> order;
  for (int n = 1; n <= 16; ++n) order.push_back(n);
  for (int k = 0; k < 7; ++k) order.push_back(16);  // the last image holds for eight frames
  for (int n = 15; n >= 7; --n) order.push_back(n);
  for (int round = 0; round < 2; ++round) {
    // Stops at 2, not 1, because the next round and the restarted cycle both begin with 1, which
    // would otherwise show twice in a row.
    for (int n : {1, 2, 3, 4, 5, 6, 5, 4, 3, 2}) order.push_back(n);
  }
  std::vector<std::string> frames;
  for (int n : order) frames.push_back("Social_Media_" + std::to_string(n) + ".png");
  return frames;
}

// Wait 2 s, shrink, two hops in place, settle at `settle` (5 s a cycle, forever).
Action* bounceForever(float settle) {
  // Both scale targets are absolute, so repeated cycles cannot drift. The Play button starts at
  // 1.0 but rests at 0.95 from the end of its first cycle on.
  return RepeatForever::create(Sequence::create({DelayTime::create(2.0), ScaleTo::create(1.0, 0.9f),
                                                 JumpBy::create(1.0, Vec2(0, 0), 20.0f, 2),
                                                 ScaleTo::create(1.0, settle)}));
}

}  // namespace

Scene* Mainscreen::createScene() {
  Scene* scene = Scene::create();
  Mainscreen* layer = Mainscreen::create();
  // If the layer could not be built, the caller still gets the scene, only empty.
  if (scene != nullptr && layer != nullptr) scene->addChild(layer);
  return scene;
}

Mainscreen* Mainscreen::create() { return createWith<Mainscreen>(); }

Mainscreen::~Mainscreen() = default;

bool Mainscreen::init() {
  if (!Layer::init()) return false;
  setName("Mainscreen");
  const menus::Metrics m = menus::Metrics::current();

  Baby_setting_panel* panel = Baby_setting_panel::create();
  Mainscreen_setting = panel;
  if (panel != nullptr) {
    panel->setPosition(-630 * m.sx, 20 * m.sy);
    addChild(panel, kPanelZ);
    // The screen opens with the panel fanned out, as if the gear had been tapped.
    if (!panel->Panel_Is_Open) panel->panel_clicked(panel->Setting_Item);
  }

  Win_Size = Size(m.W, m.H);
  const float W = Win_Size.width, H = Win_Size.height;

  Main_Bg = Sprite::create("Glimmora_MainScreen_Bg.jpg");
  Main_Bg->setName("Main_Bg");
  Main_Bg->setScale(m.sx, m.sy);
  Main_Bg->setPosition(W / 2, H / 2);
  addChild(Main_Bg, 0);

  // 0 stands for nothing stored. Both branches must leave the number in `title`, since the
  // existence check below needs it: a device set to "fr" gives 4.
  const int stored = store().getInt(StoreKey::kSetLanguage, 0);
  int title = 0;
  if (stored >= 1 && stored <= 11) {
    IS_LANG_CHANGED(0);
    title = stored;
  } else {
    title = titleForDeviceLanguage(Application::getInstance()->getCurrentLanguageCode());
    Title_Image = Sprite::create(languageTitleFile(title));
  }
  // A missing or placeholder texture counts as no image; clearing the field skips the whole block
  // below and the screen is built without a title.
  if (Title_Image != nullptr && !languageTitleExists(title)) Title_Image = nullptr;  // no title then
  if (Title_Image != nullptr) {
    Title_Image->setName("Title_Image");
    Title_Image->setPosition(W / 2, H - 350);
    Title_Image->setAnchorPoint(Vec2(0.5f, 0.0f));
    Title_Image->runAction(bounceForever(1.0f));
    addChild(Title_Image, kTitleZ);
  }

  DressUp_Floor = Sprite::create("Glimmora_DressUp_Panel.png");
  DressUp_Floor->setName("DressUp_Floor");
  DressUp_Floor->setScale(m.sx, m.sy);
  DressUp_Floor->setPosition(W / 2, 0);
  addChild(DressUp_Floor, kFloorZ);

  Main_Char = Sprite::create("Glimmora_MainScreen_Char.png");
  Main_Char->setName("Main_Char");
  Main_Char->setAnchorPoint(Vec2(0.5f, 0.0f));
  // Needs the floor sprite to exist already: a floor 300 high would put the character's feet at
  // 210, overlapping its top by 90.
  Main_Char->setPosition(W / 2, DressUp_Floor->getContentSize().height - 90);
  addChild(Main_Char, 0);

  Play_Item = menus::imageButton("Play_Button.png", [this](Ref* s) { Play_clicked(s); });
  Play_Item->setName("Play_Item");
  Play_Item->setScale(1.0f);
  Play_Item->runAction(bounceForever(0.95f));
  Play_Menu = menus::singleItemMenu(Play_Item, "Play_Menu");
  Play_Menu->setPosition(W / 2, 300);
  addChild(Play_Menu, kButtonZ);

  Multi_Item = menus::imageButton("Multi_Button.png", [this](Ref* s) { MultiLang_clicked(s); });
  Multi_Item->setName("Multi_Item");
  Multi_Item->setScale(1.0f);
  Multi_Menu = menus::singleItemMenu(Multi_Item, "Multi_Menu");
  // Plain window units, unlike the panel's scaled offsets: a window 1536 wide puts this at x =
  // 1436, still 100 from the right edge.
  Multi_Menu->setPosition(W - 100, 300);
  addChild(Multi_Menu, kButtonZ);

  Social_Icon = Sprite::create("Social_Media_1.png");
  Social_Icon->setName("Social_Icon");
  Social_Icon->setScale(m.sx, m.sy);
  Social_Icon->setPosition(W - 100, 500);
  addChild(Social_Icon, kButtonZ);
  Social_Icon->runAction(
      RepeatForever::create(Animate::create(Animation::create(socialIconFrames(), kSocialFrameSeconds))));

  TouchListener touch = touchHandlersOf(this);
  // onTouchBegan claims every touch, so swallowing them would keep them from listeners further
  // down the line.
  touch.swallowTouches = false;
  addTouchListener(touch);
  setKeyboardEnabled(true);
  return true;
}

// Reads the store again, so a number in 1..11 must be stored before the call, as init() checks;
// the fallback 0 names no title of that range.
void Mainscreen::IS_LANG_CHANGED(float) {
  Title_Image = Sprite::create(languageTitleFile(store().getInt(StoreKey::kSetLanguage, 0)));
}

// Only adds the cover; the scene changes when its ticks finish. Fifty ticks fill the bar and one
// more ends it, about 5.1 s at 0.1 s a tick.
void Mainscreen::Play_clicked(Ref*) {
  menus::playTapSound();
  if (Play_Area_Enter_Loading* loading = Play_Area_Enter_Loading::create()) addChild(loading, kLoadingZ);
}

void Mainscreen::MultiLang_clicked(Ref*) {
  menus::playTapSound();
  if (LanguageSelection* popup = LanguageSelection::create()) addChild(popup, kLanguagePopupZ);
}

bool Mainscreen::onTouchBegan(Touch* touch, Event*) {
  const Vec2 p = touch->getLocation();
  // The icon is a bare sprite without a menu item, so its taps are found here by its bounding box.
  if (Social_Icon != nullptr && Social_Icon->getBoundingBox().containsPoint(p)) {
    menus::playTapSound();
    if (SocialMedia* popup = SocialMedia::create()) addChild(popup, kSocialPopupZ);
  }
  return true;
}

// Claimed touches end here; only their beginning matters to the main screen.
void Mainscreen::onTouchesMoved(Touch*, Event*) {}

void Mainscreen::onTouchesEnded(Touch*, Event*) {}

void Mainscreen::onKeyReleased(KeyCode key, Event*) {
  if (static_cast<int>(key) == menus::kBackKey) AdmobHelper::exitDialog();
}
