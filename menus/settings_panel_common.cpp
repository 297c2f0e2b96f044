// The sound switch shared by both settings panels, and the panels' menu lock.
#include "menus/settings_panel_common.h"

#include "glimmora/audio.h"
#include "glimmora/engine.h"
#include "shell/globals.h"

namespace menus {

// Gives the settings panels their shared parts: building a button in its own one-item menu,
// locking those menus, and switching sound. The fan index picks the slot that later locking and
// fan moves use, whatever the order of adding. Sound state lives in the global is_music_on, which
// the volumes and the button image follow.
gm::MenuItemImage* addPanelButton(gm::Layer* panel, gm::Menu* (&menus)[kPanelButtons], int fanIndex,
                                  const char* fieldName, const char* image, int tag, float scale,
                                  gm::Vec2 origin, const gm::MenuItem::Callback& onPress) {
  gm::MenuItemImage* item = imageButton(image, onPress);
  item->setName(fieldName);
  item->setTag(tag);
  item->setScale(scale);
  gm::Menu* menu = singleItemMenu(item, indexed("Panel_Menus", fanIndex));
  menu->setPosition(Metrics::current().design(origin.x, origin.y));
  panel->addChild(menu, kPanelMenuZ);
  menus[fanIndex] = menu;
  return item;
}

void applySoundSetting() {
  if (is_music_on) {
    gm::audio().setBackgroundMusicVolume(kMusicVolumeOn);
    gm::audio().setEffectsVolume(kEffectsVolumeOn);
    gm::audio().resumeBackgroundMusic();
  } else {
    // The music keeps playing, silently.
    gm::audio().setEffectsVolume(0.0f);
    gm::audio().setBackgroundMusicVolume(0.0f);
  }
}

// Muting only lowers volumes and pauses nothing, so switching back on needs no resume.
void toggleSound(gm::MenuItemImage* soundItem) {
  if (is_music_on) {
    is_music_on = false;
    soundItem->setNormalImage(kSoundOffImage);
    soundItem->setSelectedImage(kSoundOffImage);
    gm::audio().setEffectsVolume(0.0f);
    gm::audio().setBackgroundMusicVolume(0.0f);
  } else {
    is_music_on = true;
    soundItem->setNormalImage(kSoundOnImage);
    soundItem->setSelectedImage(kSoundOnImage);
    gm::audio().setEffectsVolume(kEffectsVolumeOn);
    gm::audio().setBackgroundMusicVolume(kMusicVolumeOn);
    // Comes after the volumes are restored, because the tap sound started by the press itself ran
    // with effects at 0.
    playTapSound();
  }
}

void setPanelMenusEnabled(gm::Menu* const (&menus)[kPanelButtons], bool on) {
  for (gm::Menu* menu : menus) {
    // Slots stay null until their button is built, so a partly filled panel can be locked too.
    if (menu != nullptr) menu->setEnabled(on);
  }
}

}  // namespace menus
