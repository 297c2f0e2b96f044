// The main screen's settings panel: builds the five buttons and answers their presses.
#include "menus/baby_setting_panel.h"

#include "menus/settings_panel_common.h"
#include "shell/admob_helper.h"
#include "shell/globals.h"

using namespace gm;

namespace {
// Builds a folded stack of buttons that share one handler and are told apart by tag. Each press
// locks all the menus and schedules panel_enable() to unlock them, then acts on the tag.
// Panel_Menus is indexed by place in the fan, not by order of creation, and the gear's loop relies
// on that.
constexpr float kOriginX = 700.0f, kOriginY = 150.0f;  // design units, inside the panel
constexpr int kUpward = 2;
}  // namespace

Baby_setting_panel* Baby_setting_panel::create() { return createWith<Baby_setting_panel>(); }

Baby_setting_panel::~Baby_setting_panel() {
  // Cleared only if it still points here, so destroying an old panel does not wipe out a newer
  // one.
  if (Mainscreen_setting == this) Mainscreen_setting = nullptr;
}

bool Baby_setting_panel::init() {
  if (!Layer::init()) return false;
  setName("Baby_setting_panel");
  const menus::Metrics m = menus::Metrics::current();
  const float s = menus::panelButtonScale(m);
  Panel_Button_Count = menus::kPanelButtons;
  Panel_Open_Mode = kUpward;

  // The field is passed by reference so that the helper's result lands in the member, which
  // panel_clicked() uses later.
  auto make = [&](MenuItemImage*& field, const char* fieldName, const char* image, int tag, float scale,
                  int fanIndex) {
    field = menus::addPanelButton(this, Panel_Menus, fanIndex, fieldName, image, tag, scale,
                                  Vec2(kOriginX, kOriginY), [this](Ref* sender) { panel_clicked(sender); });
  };
  // Created in this order so that the gear lies on top of the folded stack.
  make(Rate_Item, "Rate_Item", "Rate-Us.png", menus::kSecondTag, s, 1);
  // The picture follows the setting at build time; later presses go through toggleSound().
  make(Sound_Item, "Sound_Item", is_music_on ? menus::kSoundOnImage : menus::kSoundOffImage, menus::kSoundTag, s, 2);
  make(Share_Item, "Share_Item", "Share-Button.png", menus::kShareTag, s, 3);
  make(More_Item, "More_Item", "More.png", menus::kMoreTag, s, 4);
  make(Setting_Item, "Setting_Item", "Setting-Button.png", menus::kGearTag, s * 1.2f, 0);

  menus::applySoundSetting();
  setTouchEnabled(true);
  return true;
}

void Baby_setting_panel::panel_clicked(Ref* sender) {
  const int tag = menus::senderTag(sender);
  // Locked before anything else happens, so a second tap cannot start another action or reverse
  // the fan halfway. An unknown tag locks the panel too.
  menus::setPanelMenusEnabled(Panel_Menus, false);
  scheduleOnce([this](float dt) { panel_enable(dt); }, menus::kPanelLockSeconds, "panel_enable");
  menus::playTapSound();

  const menus::Metrics m = menus::Metrics::current();
  const float s = menus::panelButtonScale(m);
  switch (tag) {
    case menus::kGearTag: {
      // The state flips at once, not when the moves end.
      const bool opening = !Panel_Is_Open;
      Panel_Is_Open = opening;
      // Index 0 is the gear itself, so it gets a move as well.
      for (int i = 0; i < Panel_Button_Count; ++i) {
        menus::runFanMove(Panel_Menus[i], i, menus::fanOffset(Panel_Open_Mode, i, opening), m);
      }
      break;
    }
    case menus::kSecondTag:
      menus::runPress(Rate_Item, menus::Press::A, s);
      AdmobHelper::showRatingBarDialog();
      break;
    case menus::kSoundTag:
      menus::runPress(Sound_Item, menus::Press::A, s);
      menus::toggleSound(Sound_Item);
      break;
    case menus::kShareTag:
      menus::playTapSound();
      menus::runPress(Share_Item, menus::Press::B, s);
      AdmobHelper::shareApp();
      break;
    case menus::kMoreTag:
      menus::runPress(More_Item, menus::Press::A, s);
      AdmobHelper::moreGames();
      break;
    default:
      break;
  }
}

void Baby_setting_panel::panel_enable(float) { menus::setPanelMenusEnabled(Panel_Menus, true); }
