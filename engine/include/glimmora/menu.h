// Menus and image menu items: the buttons of the game's screens.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "glimmora/layer.h"
#include "glimmora/texture.h"

namespace gm {

class MenuItem : public Node {
 public:
  using Callback = std::function<void(Ref* sender)>;

  void setCallback(const Callback& cb) { callback_ = cb; }
  virtual void setEnabled(bool on) { enabled_ = on; }
  bool isEnabled() const { return enabled_; }
  bool isSelected() const { return selected_; }
  virtual void selected() { selected_ = true; }
  virtual void unselected() { selected_ = false; }
  // Runs the callback with this item as sender.
  virtual void activate();

  const char* getTypeName() const override { return "MenuItem"; }
  void describe(TraceFields& fields) const override;

 protected:
  MenuItem();

 private:
  Callback callback_;
  bool enabled_ = true;
  bool selected_ = false;
};

// Item drawn from an image file: the selected image while pressed, the normal one otherwise.
// Content size = normal image size.
class MenuItemImage : public MenuItem {
 public:
  static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                               const Callback& callback);
  bool init() override;
  bool initWithImages(const std::string& normalImage, const std::string& selectedImage,
                      const Callback& callback);

  void setNormalImage(const std::string& file);
  void setSelectedImage(const std::string& file);
  Texture* getNormalTexture() const { return normal_; }
  Texture* getSelectedTexture() const { return selected_; }
  // Texture shown now (normal or selected).
  Texture* currentTexture() const;

  void draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) override;
  void describe(TraceFields& fields) const override;

 protected:
  MenuItemImage() = default;
  ~MenuItemImage() override;

 private:
  Texture* normal_ = nullptr;    // retained
  Texture* selected_ = nullptr;  // retained
};

// A layer holding menu items around its origin (items at (0, 0) sit on the menu's position).
// Placed at the window centre when created. It takes a touch that begins on one of its shown,
// enabled items (while the menu itself is shown and enabled), swallows it, keeps the item
// selected while the finger is on it, and activates the item when the touch ends on it.
class Menu : public Layer {
 public:
  static Menu* create();
  static Menu* createWithItem(MenuItem* item);
  static Menu* createWithItems(const std::vector<MenuItem*>& items);
  bool init() override;
  bool initWithItems(const std::vector<MenuItem*>& items);

  void setEnabled(bool on) { enabled_ = on; }
  bool isEnabled() const { return enabled_; }

  const char* getTypeName() const override { return "Menu"; }
  void describe(TraceFields& fields) const override;

 protected:
  Menu() = default;

 private:
  MenuItem* itemForTouch(const Vec2& windowPoint) const;
  bool hasItem(const MenuItem* item) const;
  void unselectPressed();
  bool enabled_ = true;
  // Held until the touch ends: an item removed meanwhile stays alive, so no new item can take
  // its address and be activated in its place.
  RefPtr<MenuItem> pressed_;
};

}  // namespace gm
