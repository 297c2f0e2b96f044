// Choice of the language title image: the player's stored choice, else the device language.
#include "menus/language_title.h"

#include <cstdio>

#include "glimmora/application.h"
#include "glimmora/engine.h"
#include "glimmora/store.h"
#include "glimmora/texture.h"
#include "shell/globals.h"

namespace {
struct DeviceTitle {
  const char* code;
  int title;
};
// No device language selects titles 6 and 7: only a choice in the language popup does.
constexpr DeviceTitle kDeviceTitles[] = {
    {"ar", 1}, {"zh", 2}, {"en", 3}, {"fr", 4}, {"de", 5},
    {"ja", 8}, {"ko", 9}, {"ru", 10}, {"es", 11},
};
constexpr int kDefaultTitle = 3;
}  // namespace

int titleForDeviceLanguage(const std::string& code) {
  for (const DeviceTitle& d : kDeviceTitles) {
    if (code == d.code) return d.title;
  }
  return kDefaultTitle;
}

int languageTitleNumber() {
  int stored = gm::store().getInt(StoreKey::kSetLanguage, 0);
  if (stored >= 1 && stored <= 11) return stored;
  gm::Application* app = gm::Application::getInstance();
  return titleForDeviceLanguage(app != nullptr ? app->getCurrentLanguageCode() : "en");
}

std::string languageTitleFile(int number) {
  char name[64];
  std::snprintf(name, sizeof name, "Glimmora_Language_title_%d.png", number);
  return name;
}

bool languageTitleExists(int number) {
  gm::Texture* t = gm::Engine::get().textures().get(languageTitleFile(number));
  return t != nullptr && !t->isPlaceholder();
}
