// The browser harness's main(): the headless binary's command line, played inside a page that
// the launcher (glimmora-web) opens in headless Chromium. The page reaches the host's files
// through the launcher (platform/web/harness/library_hostfs.js), so a script, its trace, its
// shots and its store file are read and written where the native binary would, and standard
// input and output are the launcher's own.
#include <emscripten/emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/launch.h"
#include "app/run_options.h"
#include "glimmora/callbacks.h"
#include "glimmora/engine.h"
#include "glimmora/label.h"
#include "glimmora/log.h"
#include "headless/driver.h"
#include "headless/options.h"
#include "headless/trace_sink.h"
#include "web/web_bridge.h"

extern "C" int glm_host_files();  // library_hostfs.js

namespace {

using gm::headless::Options;

int optionError(const std::string& text) {
  std::cerr << "glimmora: " << text << '\n';
  return 2;
}

}  // namespace

// The stand-in activity of the page (harness.js) reports as the desktop one does: a log line
// under its tag, on the engine thread.
extern "C" EMSCRIPTEN_KEEPALIVE void glimmora_harness_host_log(const char* text) {
  const std::string line = text ? text : "";
  gm::handToEngineThread([line] { gm::log(gm::LogPriority::Info, "AppActivity", line); });
}

// The activity's answer from its own thread (a reward video watched, a rating given): its report
// line, then the native callback, made between frames as another thread would make them.
extern "C" EMSCRIPTEN_KEEPALIVE void glimmora_harness_answer(const char* report, const char* name) {
  gm::AsAnotherThread caller;
  glimmora_harness_host_log(report);
  gm::invokeNativeCallback(name ? name : "");
}

int main(int argc, char** argv) {
  // Standard output is the launcher's: each write is a request, so a dump through `--trace -`
  // goes in one (the trace is flushed at the end of every command as natively).
  static char outBuffer[gm::headless::kTraceBufferBytes];
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  if (!glm_host_files()) {
    std::cerr << "glimmora: this page plays only under glimmora-web, which hands it the host's files\n";
    return 1;
  }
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
  if (!options.headless) {
    return optionError("the browser harness has no window: use --script FILE or --autoplay DIR, "
                       "which run headless");
  }
  // The launcher names the asset pack built beside it.
  const char* builtAssets = std::getenv("GLIMMORA_WEB_ASSETS");
  if (!resolveRunOptions(options, builtAssets ? builtAssets : "", error)) return optionError(error);
  if (::access(kFallbackFont, R_OK) == 0) gm::Label::setFallbackFontFile(kFallbackFont);

  // --jvm: the page's stand-in of the desktop activity is the bridge object; without it every
  // bridge call stays undelivered, as with no Java VM.
  const bool useJava = options.javaGiven && options.java;
  const bool standIns = options.standInsGiven && options.standIns;
  if (useJava) {
    EM_ASM({ Module['startActivity']($0 != 0); }, standIns ? 1 : 0);
    gm::web::installJsBridge(GLIMMORA_ACTIVITY_CLASS);
    gm::headless::setBeforeFrameHook([] { EM_ASM({ Module['activityAnswers'](); }); });
  }

  auto launch = [options] { return launchGameApp(options); };
  if (!options.autoplay.empty()) return runAutoplay(options.autoplay, options, launch);
  return gm::headless::runScriptSession(options, launch);
}
