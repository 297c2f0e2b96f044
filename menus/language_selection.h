// The language popup: eleven language buttons on a sliding board; a choice stores the language
// and rebuilds the main screen, close moves the popup out of the window.
#pragma once

#include "glimmora/layer.h"
#include "glimmora/menu.h"

class LanguageSelection : public gm::Layer {
 public:
  static LanguageSelection* create();
  bool init() override;
  ~LanguageSelection() override;

  // The callback of every button of the popup, by the sender's tag.
  void Button_TouchMethod(gm::Ref* sender);

  gm::Size Win_Size;
  gm::Vec2 Lang_Scale;  // (kx, ky)
  gm::MenuItemImage* Lang_Bg_Item = nullptr;
  gm::Menu* Lang_Bg_Menu = nullptr;
  gm::MenuItemImage* Lang_Close_Item = nullptr;
  gm::Menu* Lang_Close_Menu = nullptr;
  gm::MenuItemImage* Lang_Items[11] = {};
  gm::Menu* Lang_Menus[11] = {};
};
