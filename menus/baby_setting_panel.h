// The main screen's settings panel: gear, rate, sound, share and more-games buttons fanned out
// upwards.
#pragma once

#include "glimmora/layer.h"
#include "glimmora/menu.h"

class Baby_setting_panel : public gm::Layer {
 public:
  static Baby_setting_panel* create();
  bool init() override;
  ~Baby_setting_panel() override;

  // The one handler of the five buttons, by the sender's tag (1 gear, 2 rate, 3 sound, 4 share,
  // 5 more games). Called directly with Setting_Item to toggle the fan.
  void panel_clicked(gm::Ref* sender);
  // Re-enables every panel menu (one second after each press).
  void panel_enable(float dt);

  int Panel_Button_Count = 0;
  bool Panel_Is_Open = false;
  gm::MenuItemImage* Setting_Item = nullptr;
  gm::MenuItemImage* Rate_Item = nullptr;
  gm::MenuItemImage* Sound_Item = nullptr;
  gm::MenuItemImage* Share_Item = nullptr;
  gm::MenuItemImage* More_Item = nullptr;
  // In fan order: gear, rate, sound, share, more.
  gm::Menu* Panel_Menus[5] = {};
  int Panel_Open_Mode = 0;
};
