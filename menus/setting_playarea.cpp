// The play area's settings panel: builds the five buttons, answers their presses and leads
// home through the exit-loading layer.
#include "menus/setting_playarea.h"

#include "menus/playarea_exit_loading.h"
#include "menus/settings_panel_common.h"
#include "shell/admob_helper.h"
#include "shell/globals.h"

using namespace gm;

namespace {
// Runs the in-game settings fan from one press handler. init() fills the five menu slots and
// applies the current sound setting; after that, each press locks all the menus, plays the tap
// sound and branches on the sender's tag, and a timer lifts the lock. The gear flips the open
// state and moves the whole fan, while home waits briefly before covering the parent with the
// exit-loading layer.
constexpr float kOriginX = 60.0f, kOriginY = 960.0f;  // design units, inside the panel
constexpr double kHomeDelay = 0.5;
constexpr int kExitLoadingZ = 100000;
}  // namespace

Setting_Playarea* Setting_Playarea::create() { return createWith<Setting_Playarea>(); }

Setting_Playarea::~Setting_Playarea() {
  // Clears the global only while it still points here, so destroying an old panel does not wipe
  // out a newer one.
  if (Setting_RodiRir == this) Setting_RodiRir = nullptr;
}

bool Setting_Playarea::init() {
  if (!Layer::init()) return false;
  setName("Setting_Playarea");
  const menus::Metrics m = menus::Metrics::current();
  const float s = menus::panelButtonScale(m);
  Panel_Button_Count = menus::kPanelButtons;

  auto make = [&](MenuItemImage*& field, const char* fieldName, const char* image, int tag, float scale,
                  int fanIndex) {
    field = menus::addPanelButton(this, Panel_Menus, fanIndex, fieldName, image, tag, scale,
                                  Vec2(kOriginX, kOriginY), [this](Ref* sender) { panel_clicked(sender); });
  };
  // Created in this order so that the gear lies on top of the folded stack.
  make(Home_Item, "Home_Item", "Menu-Button.png", menus::kSecondTag, s, 1);
  make(Sound_Item, "Sound_Item", is_music_on ? menus::kSoundOnImage : menus::kSoundOffImage, menus::kSoundTag, s, 2);
  make(Share_Item, "Share_Item", "Share-Button.png", menus::kShareTag, s, 3);
  make(More_Item, "More_Item", "More.png", menus::kMoreTag, s, 4);
  // Added last yet stored in slot 0: the fan index sets the place in Panel_Menus, not the order of
  // creation.
  make(Setting_Item, "Setting_Item", "Setting-Button.png", menus::kGearTag, s * 1.2f, 0);

  menus::applySoundSetting();
  setTouchEnabled(true);
  return true;
}

void Setting_Playarea::panel_clicked(Ref* sender) {
  // A sender that is no node gives -1 and falls to the default case: the lock and the sound still
  // happen, nothing else.
  const int tag = menus::senderTag(sender);
  menus::setPanelMenusEnabled(Panel_Menus, false);
  scheduleOnce([this](float dt) { panel_enable(dt); }, menus::kPanelLockSeconds, "panel_enable");
  menus::playTapSound();

  const menus::Metrics m = menus::Metrics::current();
  const float s = menus::panelButtonScale(m);
  switch (tag) {
    case menus::kGearTag: {
      // Reads Panel_Is_Open before it flips below; opening turns by +180 and closing by -180, so a
      // full pair brings the gear back to its first angle.
      Setting_Item->runAction(Sequence::create(
          {DelayTime::create(0.0), RotateBy::create(0.5, Panel_Is_Open ? -180.0f : 180.0f)}));
      const bool opening = !Panel_Is_Open;
      Panel_Is_Open = opening;
      for (int i = 0; i < Panel_Button_Count; ++i) {
        // The play area may change the direction between taps.
        menus::runFanMove(Panel_Menus[i], i, menus::fanOffset(setting_panel_open_mode, i, opening), m);
      }
      break;
    }
    case menus::kSecondTag:
      menus::runPress(Home_Item, menus::Press::C, s);
      // The 0.5 s wait ends within the one-second lock, so a second tap cannot ask for home before
      // the loading layer is added.
      scheduleOnce([this](float dt) { goto_levelScreen(dt); }, kHomeDelay, "goto_levelScreen");
      break;
    case menus::kSoundTag:
      menus::toggleSound(Sound_Item);
      break;
    case menus::kShareTag:
      menus::runPress(Share_Item, menus::Press::B, s);
      AdmobHelper::shareApp();
      break;
    case menus::kMoreTag:
      menus::runPress(More_Item, menus::Press::D, s);
      AdmobHelper::moreGames();
      break;
    default:
      break;
  }
}

void Setting_Playarea::panel_enable(float) { menus::setPanelMenusEnabled(Panel_Menus, true); }

void Setting_Playarea::goto_levelScreen(float) {
  // The cover goes on the parent so that it does not inherit the panel's own offset; a detached
  // panel has nowhere to put it and does nothing.
  Node* parent = getParent();
  if (parent == nullptr) return;
  if (PlayArea_Exit_Loading* loading = PlayArea_Exit_Loading::create()) parent->addChild(loading, kExitLoadingZ);
}
