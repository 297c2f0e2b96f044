// Which language title image a screen shows: the stored choice, else the device language.
#pragma once

#include <string>

// Title number 1..11: the stored "set_language" when it lies in 1..11, otherwise the one the
// device language maps to.
int languageTitleNumber();
// Title number for a device language code ("fr" -> 4; any unknown code -> 3).
int titleForDeviceLanguage(const std::string& code);
// "Glimmora_Language_title_<n>.png".
std::string languageTitleFile(int number);
// True when the asset folder has that title image.
bool languageTitleExists(int number);
