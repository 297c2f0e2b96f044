// The loading layer from the main screen into the play area: title, bar and percentage, then the
// play-area scene through a fade.
#pragma once

#include "glimmora/label.h"
#include "glimmora/layer.h"
#include "glimmora/menu.h"
#include "glimmora/sprite.h"
#include "glimmora/ui.h"

class Play_Area_Enter_Loading : public gm::Layer {
 public:
  static Play_Area_Enter_Loading* create();
  bool init() override;
  ~Play_Area_Enter_Loading() override;

  // The pacing tick: two percent a tick, then the finish.
  void LoaindBar_Percentage(float dt);
  void Play_Area_Enter_Loading_bg(gm::Ref* sender);
  bool onTouchBegan(gm::Touch* touch, gm::Event* event);
  void onTouchesMoved(gm::Touch* touch, gm::Event* event);
  void onTouchesEnded(gm::Touch* touch, gm::Event* event);
  void onKeyReleased(gm::KeyCode key, gm::Event* event) override;

  gm::Layer* Loading_Container = nullptr;
  gm::MenuItemImage* Loading_Bg_Item = nullptr;
  gm::Menu* Loading_Bg_Menu = nullptr;
  gm::Sprite* Loading_Title = nullptr;
  gm::Sprite* Loading_Bar_Back = nullptr;
  gm::ui::LoadingBar* Loading_Bar = nullptr;
  gm::Label* Loading_Label = nullptr;
  gm::Size Win_Size;
};
