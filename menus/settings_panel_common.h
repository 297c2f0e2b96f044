// What the two settings panels share: button scale, the fan directions, the press animations,
// the sound switch and the one-second lock after a press.
#pragma once

#include "glimmora/action.h"
#include "glimmora/layer.h"
#include "glimmora/menu.h"
#include "menus/menu_common.h"

namespace menus {

inline constexpr int kPanelButtons = 5;
inline constexpr int kPanelMenuZ = 100;
inline constexpr float kFanStep = 120.0f;       // design units between fanned buttons
inline constexpr double kPanelLockSeconds = 1.0;  // all buttons disabled after a press

inline constexpr const char* kSoundOnImage = "Sound-On.png";
inline constexpr const char* kSoundOffImage = "Sound-Off.png";
inline constexpr float kMusicVolumeOn = 0.3f;
inline constexpr float kEffectsVolumeOn = 1.0f;

enum PanelTag { kGearTag = 1, kSecondTag = 2, kSoundTag = 3, kShareTag = 4, kMoreTag = 5 };

// Button scale s = (sx + sy) / 2.
inline float panelButtonScale(const Metrics& m) { return (m.sx + m.sy) / 2.0f; }

// Offset (design units) by which menu i moves when the fan opens in `mode`; closing moves back.
inline gm::Vec2 fanOffset(int mode, int i, bool opening) {
  const float d = kFanStep * static_cast<float>(i) * (opening ? 1.0f : -1.0f);
  switch (mode) {
    case 1: return gm::Vec2(0, -d);  // downward
    case 2: return gm::Vec2(0, d);   // upward
    case 3: return gm::Vec2(d, 0);   // to the right
    case 4: return gm::Vec2(-d, 0);  // to the left
    default: return gm::Vec2(0, 0);
  }
}

// Moves menu i of the fan: after a zero delay, by its offset over 0.5 + 0.2 * i s, backing out.
// Relative moves, so a toggle during a running one still ends on the folded or fanned place.
inline void runFanMove(gm::Menu* menu, int i, gm::Vec2 designOffset, const Metrics& m) {
  const gm::Vec2 by(designOffset.x * m.sx, designOffset.y * m.sy);
  menu->runAction(gm::Sequence::create(
      {gm::DelayTime::create(0.0), gm::EaseBackOut::create(gm::MoveBy::create(0.5 + 0.2 * i, by))}));
}

// Press animations on the pressed item, as scale-to steps around the button scale s.
enum class Press { A, B, C, D };
inline void runPress(gm::Node* item, Press kind, float s) {
  gm::Sequence* seq = nullptr;
  switch (kind) {
    case Press::A:
      seq = gm::Sequence::create({gm::ScaleTo::create(0.3, s / 2), gm::ScaleTo::create(0.3, s * 1.2f),
                                  gm::ScaleTo::create(0.2, s)});
      break;
    case Press::B:
      seq = gm::Sequence::create({gm::ScaleTo::create(0.2, s / 2), gm::ScaleTo::create(0.2, s)});
      break;
    case Press::C:
      seq = gm::Sequence::create({gm::ScaleTo::create(0.2, s * 0.9f), gm::ScaleTo::create(0.2, s)});
      break;
    case Press::D:
      seq = gm::Sequence::create({gm::ScaleTo::create(0.3, s / 2), gm::ScaleTo::create(0.3, s),
                                  gm::ScaleTo::create(0.2, s)});
      break;
  }
  item->runAction(seq);
}

// The panel's view of the sound setting at creation: volumes follow the shared switch.
void applySoundSetting();
// Flips the shared sound switch and shows it on `soundItem`.
void toggleSound(gm::MenuItemImage* soundItem);
// One button of the fan: an image item named `fieldName` with `tag` and `scale`, alone in menu
// Panel_Menus[fanIndex] ("Panel_Menus[i]"), placed at the fan's origin `origin` (design units)
// and added to `panel`. Returns the item for the panel's field.
gm::MenuItemImage* addPanelButton(gm::Layer* panel, gm::Menu* (&menus)[kPanelButtons], int fanIndex,
                                  const char* fieldName, const char* image, int tag, float scale,
                                  gm::Vec2 origin, const gm::MenuItem::Callback& onPress);
// Disables every panel menu; the panel re-enables them a second later.
void setPanelMenusEnabled(gm::Menu* const (&menus)[kPanelButtons], bool on);

}  // namespace menus
