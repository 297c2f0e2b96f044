// The play area's settings panel: gear, home, sound, share and more-games buttons fanned out in
// the direction the play area asks for.
#pragma once

#include "glimmora/layer.h"
#include "glimmora/menu.h"

class Setting_Playarea : public gm::Layer {
 public:
  static Setting_Playarea* create();
  bool init() override;
  ~Setting_Playarea() override;

  // The one handler of the five buttons, by the sender's tag (1 gear, 2 home, 3 sound, 4 share,
  // 5 more games). Called directly with Setting_Item to toggle the fan.
  void panel_clicked(gm::Ref* sender);
  // Re-enables every panel menu (one second after each press).
  void panel_enable(float dt);
  // Adds the exit-loading layer to this panel's parent.
  void goto_levelScreen(float dt);

  int Panel_Button_Count = 0;
  bool Panel_Is_Open = false;
  gm::MenuItemImage* Setting_Item = nullptr;
  gm::MenuItemImage* Home_Item = nullptr;
  gm::MenuItemImage* Sound_Item = nullptr;
  gm::MenuItemImage* Share_Item = nullptr;
  gm::MenuItemImage* More_Item = nullptr;
  // In fan order: gear, home, sound, share, more.
  gm::Menu* Panel_Menus[5] = {};
};
