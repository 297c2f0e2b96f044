// The defaults of a run that come from its environment, and the checks of the paths it needs:
// shared by the native binary and the browser harness, so both refuse the same things alike.
#pragma once

#include <string>
#include <vector>

#include "headless/options.h"

// Parses the command line; with --replay FILE the options recorded in FILE's header come first
// and the command line's win. False with the one line to print (exit status 2).
bool parseCommandLine(const std::vector<std::string>& args, gm::headless::Options& options,
                      std::string& errorLine);

// Fills in the language (LANG, else "en"), the seed and the asset folder (`defaultAssets` when
// none was given), and for a window the per-user store; checks --assets, --store and --shots.
// False with a one-line reason.
bool resolveRunOptions(gm::headless::Options& options, const std::string& defaultAssets,
                       std::string& error);

// Installed with the build's dependencies (fonts-dejavu-core): labels whose font file is missing
// or broken still show their text.
constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
