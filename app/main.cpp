// The game binary: parses the command line, then runs the game headless (script or autoplay) or
// in a desktop window. The one place where the game, the engine and the platforms meet.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/launch.h"
#include "app/run_options.h"
#include "desktop_sdl/desktop.h"
#include "glimmora/application.h"
#include "glimmora/label.h"
#include "glimmora/log.h"
#include "glimmora/services.h"
#include "glimmora/trace.h"
#include "headless/data_folders.h"
#include "headless/driver.h"
#include "headless/options.h"
#include "headless/recorder.h"
#include "headless/replay.h"
#include "headless/trace_sink.h"
#include "jvm/jvm_host.h"
#include "shell/native_entry.h"

namespace {

using gm::headless::Options;

int optionError(const std::string& text) {
  std::cerr << "glimmora: " << text << '\n';
  return 2;
}

// The asset pack and Java classes beside this binary: installed, or in its build folder.
const gm::headless::DataFolders& dataFolders() {
  static const gm::headless::DataFolders folders =
      gm::headless::dataFoldersFor(gm::headless::runningBinary(), GLIMMORA_DATA_FROM_BIN);
  return folders;
}

// The window shows the phone's own screens (banner, advertisements, dialogs); headless only when
// asked, so that scripts see the game alone.
bool standInsOn(const Options& o) { return o.standInsGiven ? o.standIns : !o.headless; }

// Starts the Java VM where the run uses it, then creates the application and runs its launch
// callbacks.
bool launchGame(const Options& o) {
  // The window uses the VM when one is found; headless runs only when asked (--jvm, --java on).
  const bool useJava = o.javaGiven ? o.java : !o.headless;
  if (useJava) {
    std::string error;
    if (!gm::startJavaHost(dataFolders().javaClasses, &error)) {
      gm::logWarning("Java VM not started (" + error + "): bridge calls stay undelivered");
    } else {
      // With the stand-ins the player answers the dialogs and watches the videos; without them
      // the activity answers by itself, and in the window its exit dialog means leave.
      gm::setJavaHostStandIns(standInsOn(o));
      if (!o.headless) gm::setJavaQuitHandler([] { gm::desktop::requestQuit(); });
    }
  }
  return launchGameApp(o);
}

bool hasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!parseCommandLine(args, options, error)) {
    std::cerr << error << '\n';
    return 2;
  }
  if (options.help) {
    std::cout << gm::headless::usageText();
    return 0;
  }
  if (!options.headless && !hasDisplay()) {
    return optionError("no display (DISPLAY and WAYLAND_DISPLAY are unset): use --script FILE or "
                       "--autoplay DIR, which run headless");
  }
  if (!resolveRunOptions(options, dataFolders().assets, error)) return optionError(error);
  if (::access(kFallbackFont, R_OK) == 0) gm::Label::setFallbackFontFile(kFallbackFont);

  auto launch = [options] { return launchGame(options); };
  int status = 0;
  if (!options.autoplay.empty()) {
    status = runAutoplay(options.autoplay, options, launch);
  } else if (options.headless) {
    status = gm::headless::runScriptSession(options, launch);
  } else {
    std::unique_ptr<gm::headless::JsonlTraceSink> sink;
    if (!options.trace.empty()) {
      sink.reset(gm::headless::JsonlTraceSink::open(options.trace, error));
      if (!sink) return optionError(error);
    }
    gm::desktop::Config config;
    config.screenWidth = options.screenWidth;
    config.screenHeight = options.screenHeight;
    config.store = options.store;
    config.language = options.language;
    config.assets = options.assets;
    config.seed = options.seed;
    config.trace = sink.get();
    config.standIns = standInsOn(options);
    config.record = options.record;
    if (!options.startScript.empty() &&
        !gm::headless::loadStartScript(options.startScript, config.startCommands, error)) {
      std::cerr << error << '\n';
      return 2;
    }
    config.recordStore = options.recordStore;
    config.renderer = options.renderer.empty() ? "gles" : options.renderer;
    gm::headless::JsonlTraceSink* s = sink.get();
    config.onFrame = [s](uint64_t frame) {
      if (!s) return;
      s->setFrame(frame);
      if (frame % 60 == 0) s->flush();
    };
    status = gm::desktop::run(config, launch);
  }
  gm::stopJavaHost();
  return status;
}
