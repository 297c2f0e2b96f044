// The browser build's main(): reads the arguments the page passes (from its address), then
// either starts the game on the page's canvas or plays the autoplay with an in-memory store.
#include <emscripten/emscripten.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/launch.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/node.h"
#include "headless/options.h"
#include "web/web_bridge.h"
#include "web/web_platform.h"
#include "web/web_test_api.h"

namespace {

// The save lives on the IndexedDB-backed mount the page prepared; the autoplay's store and
// screenshots in memory only, so that a demo never touches the player's save.
constexpr const char* kSaveFile = "/save/store.txt";
constexpr const char* kAssets = "/assets";
constexpr const char* kAutoplayStore = "/tmp/autoplay-store.txt";

// The first part of the web asset pack serves the main screen and its popups, up to the loading
// cover into the play area (platform/web/first_part.txt).
bool beyondMainScreen() {
  gm::Scene* scene = gm::director().getRunningScene();
  if (scene == nullptr) return false;
  gm::Node* main = scene->getChildByName("Mainscreen");
  return main == nullptr || main->getChildByName("Play_Area_Enter_Loading") != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool testApi = false, screenGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    screenGiven = screenGiven || a == "--screen";
    if (a == "--test-api") {
      testApi = true;
    } else {
      args.push_back(a);
    }
  }
  gm::headless::Options o;
  std::string error;
  if (!gm::headless::parseOptions(args, o, error)) {
    std::cerr << "glimmora: " << error << '\n';
    return 2;
  }
  if (o.language.empty()) o.language = "en";
  if (o.assets.empty()) o.assets = kAssets;
  gm::web::installJsBridge(GLIMMORA_ACTIVITY_CLASS);
  gm::web::enableTestApi(testApi);

  if (!o.autoplay.empty()) {
    o.store = kAutoplayStore;
    o.storeGiven = true;
    const int status = runAutoplay(o.autoplay, o, [o] { return launchGameApp(o); });
    EM_ASM({ if (Module['onAutoplayDone']) Module['onAutoplayDone']($0); }, status);
    return status;
  }

  gm::web::Config config;
  const double dpr = EM_ASM_DOUBLE({ return window.devicePixelRatio || 1; });
  const double cssW = EM_ASM_DOUBLE({ return window.innerWidth; });
  const double cssH = EM_ASM_DOUBLE({ return window.innerHeight; });
  if (!screenGiven) {
    gm::web::portraitScreen(cssW, cssH, dpr, o.screenWidth, o.screenHeight);
  }
  config.screenWidth = o.screenWidth;
  config.screenHeight = o.screenHeight;
  config.store = o.store.empty() ? kSaveFile : o.store;
  config.language = o.language;
  config.assets = o.assets;
  config.seed = o.seedGiven ? o.seed : static_cast<uint32_t>(emscripten_get_now());
  config.testApi = testApi;
  config.gpu = o.renderer != "cpu";  // as in a window: the GPU unless the CPU is asked for
  config.needsWholePack = beyondMainScreen;
  config.record = !o.record.empty();  // in memory: the page hands it out (glimmora.recording())
  config.recordStore = o.recordStore;
  if (!gm::web::start(config, [o] { return launchGameApp(o); })) {
    EM_ASM({ if (Module['onFailure']) Module['onFailure']('the game could not start'); });
    return 1;
  }
  EM_ASM({ if (Module['onStarted']) Module['onStarted'](); });
  return 0;
}
