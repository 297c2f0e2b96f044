// The social-media popup: four links that open the maker's pages and report an analytics event,
// a wobble that draws attention to them, and a close button that moves the popup away.
#pragma once

#include "glimmora/layer.h"
#include "glimmora/menu.h"

class SocialMedia : public gm::Layer {
 public:
  static SocialMedia* create();
  bool init() override;
  ~SocialMedia() override;

  void CAll_Layer_Social_Media(float dt);
  // Every 2 s: starts the wobble of one link button picked at random, if it is at rest.
  void Social_Media_anim(float dt);
  void Social_Media_Button_clicked(gm::Ref* sender);
  void Social_Media_Close_clicked(gm::Ref* sender);
  void Social_Media_BG_clicked(gm::Ref* sender);
  bool onTouchBegan(gm::Touch* touch, gm::Event* event);
  void onTouchesMoved(gm::Touch* touch, gm::Event* event);
  void onTouchesEnded(gm::Touch* touch, gm::Event* event);
  void onKeyReleased(gm::KeyCode key, gm::Event* event) override;

  gm::Size Win_Size;
  gm::LayerColor* Social_Container = nullptr;
  gm::MenuItemImage* Social_Bg_Item = nullptr;
  gm::Menu* Social_Bg_Menu = nullptr;
  gm::MenuItemImage* Social_Board_Item = nullptr;
  gm::Menu* Social_Board_Menu = nullptr;
  gm::MenuItemImage* Social_Link_Items[4] = {};
  gm::Menu* Social_Link_Menus[4] = {};
  gm::MenuItemImage* Social_Close_Item = nullptr;
  gm::Menu* Social_Close_Menu = nullptr;
};
