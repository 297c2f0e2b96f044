// Harness hooks for the menu layers the play area creates: its settings panel and the
// exit-loading layer, placed as the play area and the panel would place them.
#include "menus/menu_test_hooks.h"

#include <string>
#include <vector>

#include "glimmora/director.h"
#include "glimmora/layer.h"
#include "glimmora/test_hooks.h"
#include "menus/menu_common.h"
#include "menus/playarea_exit_loading.h"
#include "menus/setting_playarea.h"
#include "shell/globals.h"

namespace {

// The layer of the running scene (its first child), where screens add their layers.
gm::Node* screenLayer() {
  gm::Scene* scene = gm::Director::getInstance()->getRunningScene();
  if (scene == nullptr || scene->getChildren().empty()) return nullptr;
  return scene->getChildren().front();
}

}  // namespace

void registerMenuTestHooks() {
  // test play-panel [MODE]: the play area's settings panel on the running screen, at the play
  // area's place and z-order, fanning in MODE (default 1, as the play area sets it).
  gm::registerTestHook("play-panel", [](const std::vector<std::string>& args) -> std::string {
    if (args.size() > 1) return "play-panel takes at most one fan mode";
    int mode = 1;
    if (!args.empty()) {
      try {
        size_t used = 0;
        mode = std::stoi(args[0], &used);
        if (used != args[0].size()) return "play-panel: '" + args[0] + "' is not a whole number";
      } catch (...) {
        return "play-panel: '" + args[0] + "' is not a whole number";
      }
    }
    gm::Node* layer = screenLayer();
    if (layer == nullptr) return "no screen is running";
    setting_panel_open_mode = mode;
    Setting_Playarea* panel = Setting_Playarea::create();
    if (panel == nullptr) return "the panel could not be built";
    Setting_RodiRir = panel;
    const menus::Metrics m = menus::Metrics::current();
    panel->setPosition(m.design(30, 0));
    layer->addChild(panel, 1000);
    return "";
  });
  // test exit-loading: the exit-loading layer on the running screen, as the home button adds it.
  gm::registerTestHook("exit-loading", [](const std::vector<std::string>& args) -> std::string {
    if (!args.empty()) return "exit-loading takes no arguments";
    gm::Node* layer = screenLayer();
    if (layer == nullptr) return "no screen is running";
    PlayArea_Exit_Loading* loading = PlayArea_Exit_Loading::create();
    if (loading == nullptr) return "the layer could not be built";
    layer->addChild(loading, 100000);
    return "";
  });
}
