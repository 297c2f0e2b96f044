// What the menu screens share: window metrics, the one-item button menus, the common sounds and
// the far-away spot where closed popups are parked.
#pragma once

#include <string>

#include "glimmora/audio.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/menu.h"

namespace menus {

inline constexpr const char* kTapSound = "Glimmora_TapSound.mp3";
inline constexpr const char* kClickSound = "Glimmora_Click.mp3";
// Closed popups stay children of their screen, moved far outside the window.
inline constexpr float kParkedX = 564654592.0f;
inline constexpr float kParkedY = 56456456.0f;
inline constexpr int kBackKey = 6;

// Window size (W, H) and the design scale factors sx = W / 768, sy = H / 1024.
struct Metrics {
  float W = 768.0f, H = 1024.0f, sx = 1.0f, sy = 1.0f;
  static Metrics current() {
    Metrics m;
    gm::Size win = gm::Director::getInstance()->getWinSize();
    m.W = win.width;
    m.H = win.height;
    m.sx = m.W / 768.0f;
    m.sy = m.H * (1.0f / 1024.0f);
    return m;
  }
  // A design-unit position placed in the window.
  gm::Vec2 design(float x, float y) const { return gm::Vec2(x * sx, y * sy); }
};

// Sound effects of the menus: no loop, pitch 1, pan 0, gain 1.
inline unsigned playEffect(const char* file) { return gm::audio().playEffect(file, false, 1.0f, 0.0f, 1.0f); }
inline unsigned playTapSound() { return playEffect(kTapSound); }

// A button: a menu item whose normal and selected images are the same file.
inline gm::MenuItemImage* imageButton(const std::string& file, const gm::MenuItem::Callback& cb) {
  return gm::MenuItemImage::create(file, file, cb);
}

// The item's own one-item menu, named after its field.
inline gm::Menu* singleItemMenu(gm::MenuItem* item, const std::string& name) {
  gm::Menu* menu = gm::Menu::createWithItem(item);
  if (menu != nullptr) menu->setName(name);
  return menu;
}

// "Field[i]" as the dump shows an indexed field.
inline std::string indexed(const std::string& field, int i) { return field + "[" + std::to_string(i) + "]"; }

inline int senderTag(gm::Ref* sender) {
  auto* node = dynamic_cast<gm::Node*>(sender);
  return node != nullptr ? node->getTag() : -1;
}

}  // namespace menus
