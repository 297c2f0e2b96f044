// The process-wide variables that several screens share, each with its start value, and the
// names of the persistent store keys the game keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "glimmora/engine.h"

class Setting_Playarea;
class Baby_setting_panel;

// Sound switched on in the settings panels; every launch starts with sound on (never stored).
inline bool is_music_on = true;
// Zero-based index of the language last picked in the language popup.
inline int32_t LanguageID = 0;
// Fan direction (1 to 4) of the play area's settings panel; the play area sets it before
// creating the panel.
inline int32_t setting_panel_open_mode = 0;
// A looping tool sound is playing, so a stroke starts the loop only once.
inline bool Is_Effect_Sound_Playing = false;
// Audio id of the looping tool sound now playing, kept to stop it.
inline uint32_t Effect_sound = 0;
// Dress-up category (from 1) now open, and the item (from 1) last chosen within it.
inline int32_t DressUp_MainTool_clicked = 0;
inline int32_t DressUp_SubTool_clicked = 0;
// Settings panels made by the play area and by the main screen; not owning (each is a child of
// its screen's layer).
inline Setting_Playarea* Setting_RodiRir = nullptr;
inline Baby_setting_panel* Mainscreen_setting = nullptr;
// Class whose static methods the bridge calls (a build setting).
inline const char* const AppActivityClassName = GLIMMORA_ACTIVITY_CLASS;

// A handle of the persistent store. It is assigned the store at start-up (and by the language
// popup before it writes) but keeps no pointer: every use looks up the engine's store of the
// moment, so a handle never outlives an engine that is shut down and started again in the same
// process (tests, repeated autoplay runs).
class StoreHandle {
 public:
  StoreHandle& operator=(gm::Store* store) {
    bound_ = store != nullptr;
    return *this;
  }
  bool operator==(std::nullptr_t) const { return !bound_; }
  bool operator!=(std::nullptr_t) const { return bound_; }
  gm::Store* operator->() const { return &gm::store(); }

 private:
  bool bound_ = false;
};

// Handles of the persistent store; they hold no game state.
inline StoreHandle set_language;
inline StoreHandle temp;
inline StoreHandle Item_selected;

// Persistent store keys, written once here.
namespace StoreKey {
inline constexpr const char* kTemp = "temp";                  // int, 1 once the first launch prepared the store
inline constexpr const char* kItemSelected = "Item_selected";  // int, 0 after that preparation
inline constexpr const char* kSetLanguage = "set_language";    // int, 0 none chosen, 1..11 = index + 1
inline constexpr const char* kRateOnce = "Rate_Once";          // bool, the player has rated the app
inline constexpr const char* kItemLockFormat = "Item_lock[%d][%d]";  // bool, category and item from 1
}  // namespace StoreKey

// "Item_lock[c][n]" for a category and an item, both counted from 1, in decimal.
inline std::string itemLockKey(int category, int item) {
  char key[48];
  std::snprintf(key, sizeof key, StoreKey::kItemLockFormat, category, item);
  return key;
}
