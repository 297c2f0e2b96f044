// The main screen: background, language title, character, Play and language buttons, the
// animated social icon and the main-screen settings panel.
#pragma once

#include "glimmora/layer.h"
#include "glimmora/menu.h"
#include "glimmora/sprite.h"

class Mainscreen : public gm::Layer {
 public:
  static gm::Scene* createScene();
  static Mainscreen* create();
  bool init() override;
  ~Mainscreen() override;

  // Creates Title_Image from the stored language (neither placed nor added).
  void IS_LANG_CHANGED(float dt);
  void Play_clicked(gm::Ref* sender);
  void MultiLang_clicked(gm::Ref* sender);
  bool onTouchBegan(gm::Touch* touch, gm::Event* event);
  void onTouchesMoved(gm::Touch* touch, gm::Event* event);
  void onTouchesEnded(gm::Touch* touch, gm::Event* event);
  void onKeyReleased(gm::KeyCode key, gm::Event* event) override;

  gm::Sprite* Main_Bg = nullptr;
  gm::Sprite* Title_Image = nullptr;
  gm::Sprite* DressUp_Floor = nullptr;
  gm::Sprite* Main_Char = nullptr;
  gm::MenuItemImage* Multi_Item = nullptr;
  gm::Menu* Multi_Menu = nullptr;
  gm::Sprite* Social_Icon = nullptr;
  gm::MenuItemImage* Play_Item = nullptr;
  gm::Menu* Play_Menu = nullptr;
  gm::Size Win_Size;
};
