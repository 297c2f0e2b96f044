// The language popup: builds the tall or the wide layout, stores a choice and rebuilds the main
// screen, or closes by moving away.
#include "menus/language_selection.h"

#include <string>

#include "glimmora/action.h"
#include "glimmora/director.h"
#include "glimmora/sprite.h"
#include "glimmora/store.h"
#include "menus/mainscreen.h"
#include "menus/menu_common.h"
#include "menus/window_cover.h"
#include "shell/globals.h"

using namespace gm;

namespace {

// Builds a popup whose parts appear in stages, and acts on presses by tag. The window's shape
// picks the layout once, in init(); a square window counts as tall. Language buttons carry their
// index as tag, 0 to 10, which keeps them apart from the backdrop and the close buttons. Choosing
// a language saves it and replaces the whole scene, while closing only moves the popup.
constexpr int kLanguages = 11;
constexpr int kTallCloseTag = 420;
constexpr int kWideCloseTag = 1001;
// Matches no branch of the handler, so a press on the backdrop changes nothing.
constexpr int kBackdropTag = 1000;

struct Offset {
  float x, y;
};
// Three columns, four rows, the last row with two buttons.
constexpr Offset kTallGrid[kLanguages] = {
    {-204, 207}, {-4, 207}, {196, 207}, {-204, 42}, {-4, 42}, {196, 42},
    {-204, -112}, {-4, -112}, {196, -112}, {-204, -277}, {-4, -277},
};
// Unlike the tall grid, which holds plain offsets from the window's centre, these are positions on
// a 1024 by 768 design and get scaled. In a 2048 by 1536 window the first button lands at (620,
// 1240).
constexpr Offset kWideGrid[kLanguages] = {
    {310, 620}, {510, 620}, {710, 620}, {310, 450}, {510, 450}, {710, 450},
    {310, 280}, {510, 280}, {710, 280}, {310, 120}, {510, 120},
};

struct Layout {
  const char* closeImage;
  int closeTag;
  int closeMenuZ;
  float itemScale;   // the pulse runs from here to itemLow and back
  float itemLow;
};
constexpr Layout kTall{"PopUp_Close.png", kTallCloseTag, 100, 0.7f, 0.6f};
constexpr Layout kWide{"Nightbloom_Wardrobe_PopUp_Close.png", kWideCloseTag, 0, 0.6f, 0.5f};

// One round takes two seconds, one for each direction, and repeats without end.
Action* pulseForever(float high, float low) {
  return RepeatForever::create(Sequence::create({ScaleTo::create(1.0, high), ScaleTo::create(1.0, low)}));
}

}  // namespace

LanguageSelection* LanguageSelection::create() { return createWith<LanguageSelection>(); }

LanguageSelection::~LanguageSelection() = default;

bool LanguageSelection::init() {
  if (!Layer::init()) return false;
  setName("LanguageSelection");
  const menus::Metrics m = menus::Metrics::current();
  Win_Size = Size(m.W, m.H);
  const float W = m.W, H = m.H;
  const bool tall = W <= H;
  Lang_Scale = tall ? Vec2(W / 768.0f, H / 1024.0f) : Vec2(W / 1024.0f, H / 768.0f);
  const float kx = Lang_Scale.x, ky = Lang_Scale.y;
  const Layout& layout = tall ? kTall : kWide;
  auto handler = [this](Ref* sender) { Button_TouchMethod(sender); };

  Lang_Bg_Item = menus::imageButton("black_bg.png", handler);
  Lang_Bg_Item->setName("Lang_Bg_Item");
  Lang_Bg_Item->setTag(kBackdropTag);
  Lang_Bg_Menu = menus::singleItemMenu(Lang_Bg_Item, "Lang_Bg_Menu");
  Lang_Bg_Menu->setPosition(W / 2, H / 2);
  addChild(Lang_Bg_Menu, 0);
  // The backdrop is made for a 3:4 window: on a taller one the bands above and below it would
  // stay bright and let taps through to the main screen.
  menus::coverRestOfWindow(Lang_Bg_Item, "black_bg.png", handler, "Lang_Cover");

  // The board slides in from 500 points left of the backdrop's centre.
  const Size bg = Lang_Bg_Item->getContentSize();
  Sprite* board = Sprite::create("popup.png");
  board->setName("Lang_Board");
  board->setPosition(bg.width / 2 - 500, bg.height / 2);
  Lang_Bg_Item->addChild(board);
  board->runAction(MoveTo::create(1.0, Vec2(bg.width / 2, bg.height / 2)));

  Lang_Close_Item = menus::imageButton(layout.closeImage, handler);
  Lang_Close_Item->setName("Lang_Close_Item");
  Lang_Close_Item->setTag(layout.closeTag);
  Vec2 closeFrom, closeTo;
  if (tall) {
    Lang_Close_Item->setScale((m.sx + m.sy) / 2);
    Lang_Close_Item->setAnchorPoint(Vec2(0.5f, 1.0f));
    Lang_Close_Item->runAction(pulseForever(0.9f, 0.8f));
    closeFrom = Vec2(-670, H / 2 + 348);
    closeTo = Vec2(W / 2 + 286, H / 2 + 348);
  } else {
    Lang_Close_Item->setScale(1.0f);
    closeFrom = Vec2(-815 * kx, 725 * ky);
    closeTo = Vec2(815 * kx, 725 * ky);
  }
  Lang_Close_Menu = menus::singleItemMenu(Lang_Close_Item, "Lang_Close_Menu");
  Lang_Close_Menu->setPosition(closeFrom);
  Lang_Close_Menu->setVisible(false);
  addChild(Lang_Close_Menu, layout.closeMenuZ);
  Lang_Close_Menu->runAction(
      Sequence::create({MoveTo::create(1.0, closeTo), DelayTime::create(1.0), Show::create()}));

  for (int i = 0; i < kLanguages; ++i) {
    MenuItemImage* item = menus::imageButton("Language_" + std::to_string(i + 1) + ".png", handler);
    item->setName(menus::indexed("Lang_Items", i));
    item->setTag(i);
    item->setScale(layout.itemScale);
    item->runAction(pulseForever(layout.itemScale, layout.itemLow));
    item->setVisible(false);
    item->runAction(Sequence::create({DelayTime::create(1.0), Show::create()}));
    Menu* menu = menus::singleItemMenu(item, menus::indexed("Lang_Menus", i));
    menu->setPosition(tall ? Vec2(W / 2 + kTallGrid[i].x, H / 2 + kTallGrid[i].y)
                           : Vec2(kWideGrid[i].x * kx, kWideGrid[i].y * ky));
    addChild(menu, 0);
    Lang_Items[i] = item;
    Lang_Menus[i] = menu;
  }
  return true;
}

void LanguageSelection::Button_TouchMethod(Ref* sender) {
  const int tag = menus::senderTag(sender);
  if (tag == kTallCloseTag || tag == kWideCloseTag) {
    // Closing parks the popup outside the window; it stays a child of the main screen.
    menus::playEffect(menus::kClickSound);
    // No setting is touched and nothing is destroyed, so the popup can be shown again by moving it
    // back.
    setPosition(menus::kParkedX, menus::kParkedY);
  } else if (tag >= 0 && tag <= 11) {
    LanguageID = tag;
    set_language = &store();
    // The stored number is one higher than LanguageID: the first button sets LanguageID to 0 and
    // stores 1. Code that reads the store must subtract one to get the index.
    set_language->setInt(StoreKey::kSetLanguage, tag + 1);
    // Flushed before the scene change, so the choice is handed over for writing before the new
    // main screen is built.
    set_language->flush();
    Director::getInstance()->replaceScene(Mainscreen::createScene());
  }
}
