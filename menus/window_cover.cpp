// Window covers for backdrops that are smaller than the window.
#include "menus/window_cover.h"

#include <algorithm>

#include "glimmora/director.h"

using namespace gm;

namespace menus {

namespace {

// Beyond the window's edge, so that a last row of pixels is never left to rounding.
constexpr float kMargin = 2.0f;
// Less than this past the backdrop's edge is the rounding of the window's own corners.
constexpr float kSlack = 0.01f;

}  // namespace

Menu* coverRestOfWindow(MenuItemImage* backdrop, const std::string& image, const MenuItem::Callback& callback,
                        const std::string& name) {
  if (backdrop == nullptr) return nullptr;
  const Size win = Director::getInstance()->getWinSize();
  const Size size = backdrop->getContentSize();
  if (size.width <= 0 || size.height <= 0) return nullptr;
  // The window in the backdrop's own space (backdrops are never turned).
  const Vec2 a = backdrop->convertToNodeSpace(Vec2(0, 0));
  const Vec2 b = backdrop->convertToNodeSpace(Vec2(win.width, win.height));
  const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  const float left = x0 - kMargin, right = x1 + kMargin, bottom = y0 - kMargin, top = y1 + kMargin;

  struct Band {
    bool needed;
    Vec2 anchor, at;  // the anchor sits on the backdrop's edge, so the shared edge is exact
    float w, h;
  };
  const float wide = std::max(right, size.width) - std::min(left, 0.0f);
  const Band bands[] = {
      {y0 < -kSlack, Vec2(0, 1), Vec2(std::min(left, 0.0f), 0), wide, -bottom},
      {y1 > size.height + kSlack, Vec2(0, 0), Vec2(std::min(left, 0.0f), size.height), wide, top - size.height},
      {x0 < -kSlack, Vec2(1, 0), Vec2(0, 0), -left, size.height},
      {x1 > size.width + kSlack, Vec2(0, 0), Vec2(size.width, 0), right - size.width, size.height},
  };

  Menu* menu = nullptr;
  int index = 0;
  for (const Band& band : bands) {
    if (!band.needed) continue;
    MenuItemImage* item = MenuItemImage::create(image, image, callback);
    if (item == nullptr) continue;
    const Size img = item->getContentSize();
    if (img.width <= 0 || img.height <= 0) continue;
    item->setName(name + "[" + std::to_string(index++) + "]");
    item->setTag(backdrop->getTag());
    item->setAnchorPoint(band.anchor);
    item->setPosition(band.at);
    item->setScale(band.w / img.width, band.h / img.height);
    if (menu == nullptr) {
      menu = Menu::create();
      menu->setName(name + "_Menu");
      menu->setPosition(0, 0);
      backdrop->addChild(menu, -1);
    }
    menu->addChild(item);
  }
  return menu;
}

}  // namespace menus
