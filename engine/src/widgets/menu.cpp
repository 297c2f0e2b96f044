// Menus and image menu items: touch tracking, selection while pressed, activation on release.
#include "glimmora/menu.h"

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/render.h"
#include "glimmora/trace.h"
#include "scene/hit_test.h"
#include "widgets/texture_slot.h"

namespace gm {

// ---- MenuItem -------------------------------------------------------------------------------

MenuItem::MenuItem() {
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setCascadeOpacityEnabled(true);
  setCascadeColorEnabled(true);
}

void MenuItem::activate() {
  if (!enabled_ || !callback_) return;
  // The callback may remove the item (and drop the last reference to it) or replace itself.
  RefPtr<MenuItem> keep(this);
  // The call runs on a copy, because assigning callback_ from inside the callback would otherwise
  // destroy the function that is still executing.
  Callback cb = callback_;
  cb(this);
}

void MenuItem::describe(TraceFields& fields) const {
  Node::describe(fields);
  fields.boolean("enabled", enabled_);
}

// ---- MenuItemImage --------------------------------------------------------------------------

using detail::replaceTexture;
using detail::retainCachedTexture;

MenuItemImage* MenuItemImage::create(const std::string& normalImage,
                                     const std::string& selectedImage, const Callback& callback) {
  MenuItemImage* item = new (std::nothrow) MenuItemImage();
  return finishCreate(item, item != nullptr && item->initWithImages(normalImage, selectedImage, callback));
}

MenuItemImage::~MenuItemImage() {
  replaceTexture(normal_, nullptr);
  replaceTexture(selected_, nullptr);
}

// Empty names leave both texture slots null, so the item starts with a default size and draws
// nothing until an image is set.
bool MenuItemImage::init() { return initWithImages("", "", nullptr); }

bool MenuItemImage::initWithImages(const std::string& normalImage, const std::string& selectedImage,
                                   const Callback& callback) {
  if (!Node::init()) return false;
  setCallback(callback);
  setNormalImage(normalImage);
  setSelectedImage(selectedImage);
  return true;
}

void MenuItemImage::setNormalImage(const std::string& file) {
  // The new texture is retained before the old one is released, so setting the same file again
  // cannot drop the last reference in between.
  replaceTexture(normal_, retainCachedTexture(file));
  // The normal image alone decides the content size, and so the touch area; setting it again
  // overwrites a size set by hand.
  setContentSize(normal_ != nullptr ? normal_->size() : Size());
}

void MenuItemImage::setSelectedImage(const std::string& file) {
  replaceTexture(selected_, retainCachedTexture(file));
}

Texture* MenuItemImage::currentTexture() const {
  // Without a selected image, a pressed item keeps showing its normal one.
  if (isSelected() && selected_ != nullptr) return selected_;
  return normal_;
}

void MenuItemImage::draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) {
  const Texture* t = currentTexture();
  if (t == nullptr || params.alpha <= 0.0f) return;
  const Size& s = getContentSize();
  const Color4F modulate = params.modulation();
  // The whole texture is stretched over the content size. With a normal image of 100x40, a
  // selected image of 120x48 is still drawn at 100x40, so the item does not grow when pressed.
  ctx.drawTexture(*t, Rect(0, 0, static_cast<float>(t->width()), static_cast<float>(t->height())),
                  Rect(0, 0, s.width, s.height), toTarget, modulate, BlendFunc::premultiplied());
}

void MenuItemImage::describe(TraceFields& fields) const {
  MenuItem::describe(fields);
  const Texture* t = currentTexture();
  fields.str("texture", t != nullptr ? t->name() : "");
}

// ---- Menu -----------------------------------------------------------------------------------

Menu* Menu::create() { return createWithItems({}); }

Menu* Menu::createWithItem(MenuItem* item) {
  // A null item gives an empty menu, not a list holding null.
  return createWithItems(item != nullptr ? std::vector<MenuItem*>{item} : std::vector<MenuItem*>{});
}

Menu* Menu::createWithItems(const std::vector<MenuItem*>& items) {
  Menu* menu = new (std::nothrow) Menu();
  return finishCreate(menu, menu != nullptr && menu->initWithItems(items));
}

bool Menu::init() { return initWithItems({}); }

bool Menu::initWithItems(const std::vector<MenuItem*>& items) {
  if (!Layer::init()) return false;
  const Size win = Director::getInstance()->getWinSize();
  // The menu sits at the middle of the window: 960x640 puts it at (480, 320).
  setPosition(win.width / 2, win.height / 2);
  setCascadeOpacityEnabled(true);
  setCascadeColorEnabled(true);
  int z = 0;
  for (MenuItem* item : items) {
    // Null entries use up no z value: {a, null, b} gives a 0 and b 1, so later items lie above
    // earlier ones.
    if (item != nullptr) addChild(item, z++);
  }

  TouchListener l;
  l.swallowTouches = true;
  l.onBegan = [this](Touch* touch, Event*) {
    if (!enabled_ || !isRunning() || !isShown()) return false;
    // A press whose end never arrived (dropped during a scene transition) is forgotten.
    unselectPressed();
    MenuItem* item = itemForTouch(touch->getLocation());
    if (item == nullptr) return false;
    pressed_ = item;
    item->selected();
    return true;
  };
  l.onMoved = [this](Touch* touch, Event*) {
    MenuItem* item = itemForTouch(touch->getLocation());
    // Moves within the same item, or between two points outside all items, change nothing. Sliding
    // from item A to item B unselects A and selects B; sliding off leaves pressed_ empty, and
    // sliding back selects again.
    if (item == pressed_.get()) return;
    unselectPressed();
    pressed_ = item;
    if (item != nullptr) item->selected();
  };
  l.onEnded = [this](Touch*, Event*) {
    RefPtr<Menu> keep(this);  // the item's callback may remove the menu
    // The release point is not tested again: the item last chosen by the began or moved handler is
    // the one activated. It is taken out of pressed_ first, so the callback runs with no press
    // pending.
    RefPtr<MenuItem> item = std::move(pressed_);
    // An item removed from the menu during the press is neither unselected nor activated. One
    // disabled during the press is still unselected, but activate() then returns without calling
    // back.
    if (item && hasItem(item.get())) {
      item->unselected();
      item->activate();
    }
  };
  l.onCancelled = [this](Touch*, Event*) { unselectPressed(); };
  addTouchListener(l);
  return true;
}

// The pressed item is held, so its address cannot have passed to a new item meanwhile.
void Menu::unselectPressed() {
  RefPtr<MenuItem> item = std::move(pressed_);
  if (item && hasItem(item.get())) item->unselected();
}

// Compares addresses among direct children only and never reads through the pointer.
bool Menu::hasItem(const MenuItem* item) const {
  for (const Node* child : getChildren()) {
    if (child == item) return true;
  }
  return false;
}

MenuItem* Menu::itemForTouch(const Vec2& windowPoint) const {
  const std::vector<Node*>& kids = getChildren();
  // The item drawn last is on top.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    auto* item = dynamic_cast<MenuItem*>(*it);
    // Hidden and disabled items are passed over and do not block the touch, so an enabled item
    // beneath a disabled one can still be pressed.
    if (item == nullptr || !item->isVisible() || !item->isEnabled()) continue;
    if (detail::hitsContent(*item, windowPoint)) return item;
  }
  return nullptr;
}

void Menu::describe(TraceFields& fields) const {
  Layer::describe(fields);
  fields.boolean("enabled", enabled_);
}

}  // namespace gm
