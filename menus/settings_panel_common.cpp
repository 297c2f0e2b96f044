// The sound switch shared by both settings panels, and the panels' menu lock.
#include "menus/settings_panel_common.h"

#include "glimmora/audio.h"
#include "glimmora/engine.h"
#include "shell/globals.h"

namespace menus {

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
    playTapSound();
  }
}

void setPanelMenusEnabled(gm::Menu* const (&menus)[kPanelButtons], bool on) {
  for (gm::Menu* menu : menus) {
    if (menu != nullptr) menu->setEnabled(on);
  }
}

}  // namespace menus
