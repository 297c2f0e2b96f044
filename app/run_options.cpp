// Defaults and path checks of a run (see run_options.h).
#include "app/run_options.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "glimmora/services.h"
#include "headless/data_folders.h"
#include "headless/replay.h"

using gm::headless::folderOf;
using gm::headless::isFolder;
using gm::headless::Options;

namespace {

// mkdir -p for the default store's folder (the per-user data folder may not exist yet).
bool makeFolders(const std::string& folder) {
  if (folder.empty() || isFolder(folder)) return true;
  size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash))) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool parseCommandLine(const std::vector<std::string>& args, Options& o, std::string& errorLine) {
  std::string error;
  if (!gm::headless::parseOptions(args, o, error)) {
    errorLine = "glimmora: " + error;
    return false;
  }
  if (o.replay.empty()) return true;
  // The options the session ran with, from the recording's header; the command line's win.
  std::vector<std::string> recorded;
  if (!gm::headless::readRecordingOptions(o.replay, recorded, errorLine)) return false;
  recorded.insert(recorded.end(), args.begin(), args.end());
  o = Options();
  if (!gm::headless::parseOptions(recorded, o, error)) {
    errorLine = "glimmora: " + error;
    return false;
  }
  return true;
}

// Fills in the defaults that depend on the environment and checks the paths the run needs.
bool resolveRunOptions(Options& o, const std::string& defaultAssets, std::string& error) {
  if (o.language.empty()) {
    const char* lang = std::getenv("LANG");
    o.language = gm::languageFromLocale(lang ? lang : "");
  }
  if (!o.seedGiven) {
    o.seed = o.headless ? 1u
                        : static_cast<uint32_t>(
                              std::chrono::system_clock::now().time_since_epoch().count());
  }
  if (o.assets.empty()) {
    // The built pack may be missing in a partial build: the texture cache then says so once and
    // every image shows its placeholder.
    o.assets = defaultAssets;
  } else if (!isFolder(o.assets)) {
    error = "--assets: '" + o.assets + "' is not a folder";
    return false;
  }
  if (o.store.empty() && o.headless) {
    // Scripts and autoplays are demos and tests: they never read or write the player's save, so
    // that every run starts alike and nothing the player did is changed. An empty path means a
    // fresh store in memory.
  } else if (o.store.empty()) {
    o.store = gm::headless::defaultStorePath();
    if (o.store.empty()) {
      error = "no per-user data folder (neither XDG_DATA_HOME nor HOME is set): give --store FILE";
      return false;
    }
    if (!makeFolders(folderOf(o.store))) {
      error = "cannot create the data folder '" + folderOf(o.store) + "': " + std::strerror(errno);
      return false;
    }
  } else if (!isFolder(folderOf(o.store))) {
    error = "--store: folder '" + folderOf(o.store) + "' does not exist";
    return false;
  } else if (isFolder(o.store)) {
    error = "--store: '" + o.store + "' is a folder, not a file";
    return false;
  }
  if (!o.shots.empty() && !isFolder(o.shots)) {
    error = "--shots: '" + o.shots + "' is not a folder";
    return false;
  }
  return true;
}

