// What the two loading layers share: the cover they build (background button, rocking title,
// bar, percentage label) and the pacing tick that fills the bar two percent at a time.
#pragma once

#include <cstdio>
#include <string>

#include "glimmora/action.h"
#include "glimmora/label.h"
#include "glimmora/layer.h"
#include "glimmora/menu.h"
#include "glimmora/sprite.h"
#include "glimmora/ui.h"
#include "menus/language_title.h"
#include "menus/menu_common.h"

namespace menus {

struct LoadingStyle {
  int containerZ;
  gm::Color4B labelColor;
  float tickSeconds;
};

inline constexpr float kLoadingStepPercent = 2.0f;
inline constexpr float kLoadingLastPercent = 98.0f;  // one more step reaches 100: then the finish
inline constexpr const char* kLoadingTickKey = "LoaindBar_Percentage";

// Builds the cover into `layer` (both loading classes have the same fields). `bgHandler` serves
// the background button, which does nothing but keep touches off the screen underneath.
template <class L>
void buildLoadingCover(L* layer, const LoadingStyle& style, const gm::MenuItem::Callback& bgHandler) {
  const Metrics m = Metrics::current();
  layer->Win_Size = gm::Size(m.W, m.H);
  layer->setKeyboardEnabled(true);
  layer->setMultiTouchEnabled(true);

  layer->Loading_Container = gm::Layer::create();
  layer->Loading_Container->setName("Loading_Container");
  layer->Loading_Container->setScale(1.0f);
  layer->addChild(layer->Loading_Container, style.containerZ);
  gm::Layer* c = layer->Loading_Container;

  layer->Loading_Bg_Item = imageButton("Glimmora_MainScreen_Bg.jpg", bgHandler);
  layer->Loading_Bg_Item->setName("Loading_Bg_Item");
  layer->Loading_Bg_Item->setScale(m.sx, m.sy);
  layer->Loading_Bg_Menu = singleItemMenu(layer->Loading_Bg_Item, "Loading_Bg_Menu");
  layer->Loading_Bg_Menu->setPosition(m.W / 2, m.H / 2);
  c->addChild(layer->Loading_Bg_Menu);

  layer->Loading_Title = gm::Sprite::create(languageTitleFile(languageTitleNumber()));
  layer->Loading_Title->setName("Loading_Title");
  layer->Loading_Title->setScale(0.8f);
  layer->Loading_Title->setPosition(m.W / 2, m.H / 2);
  c->addChild(layer->Loading_Title);
  layer->Loading_Title->runAction(gm::RepeatForever::create(
      gm::Sequence::create({gm::RotateTo::create(0.5, -3.0f), gm::RotateTo::create(0.5, 3.0f)})));

  const gm::Vec2 barAt = m.design(140, 284);
  layer->Loading_Bar_Back = gm::Sprite::create("Level_Change_Loading_Bar_Back.png");
  layer->Loading_Bar_Back->setName("Loading_Bar_Back");
  layer->Loading_Bar_Back->setScale(1.0f);
  layer->Loading_Bar_Back->setAnchorPoint(gm::Vec2(0.0f, 0.5f));
  layer->Loading_Bar_Back->setPosition(barAt);
  c->addChild(layer->Loading_Bar_Back);

  layer->Loading_Bar = gm::ui::LoadingBar::create("Level_Change_Loadnig_line_inside.png", 0.0f);
  layer->Loading_Bar->setName("Loading_Bar");
  layer->Loading_Bar->setScale(1.0f);
  layer->Loading_Bar->setAnchorPoint(gm::Vec2(0.0f, 0.5f));
  layer->Loading_Bar->setPosition(barAt);
  c->addChild(layer->Loading_Bar);

  layer->Loading_Label = gm::Label::createWithTTF("0%", "Marker Felt.ttf", 30.0f, gm::Size(),
                                                  gm::TextHAlignment::Center, gm::TextVAlignment::Top);
  layer->Loading_Label->setName("Loading_Label");
  layer->Loading_Label->setTextColor(style.labelColor);
  layer->Loading_Label->setScale(1.0f);
  layer->Loading_Label->setPosition(m.design(638, 284));
  c->addChild(layer->Loading_Label, 100);

  layer->schedule([layer](float dt) { layer->LoaindBar_Percentage(dt); }, style.tickSeconds, kLoadingTickKey);

  gm::TouchListener touch;
  touch.onBegan = [layer](gm::Touch* t, gm::Event* e) { return layer->onTouchBegan(t, e); };
  touch.onMoved = [layer](gm::Touch* t, gm::Event* e) { layer->onTouchesMoved(t, e); };
  touch.onEnded = [layer](gm::Touch* t, gm::Event* e) { layer->onTouchesEnded(t, e); };
  touch.swallowTouches = false;
  layer->addTouchListener(touch);
}

// One pacing tick: true when the bar is full and the layer must finish (the tick is stopped
// first, so the finish happens once); otherwise the bar and the label advance by one step.
template <class L>
bool advanceLoading(L* layer) {
  const float p = layer->Loading_Bar->getPercent();
  if (p > kLoadingLastPercent) {
    layer->unschedule(kLoadingTickKey);
    return true;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", p + kLoadingStepPercent);
  layer->Loading_Label->setString(text);
  layer->Loading_Bar->setPercent(p + kLoadingStepPercent);
  return false;
}

}  // namespace menus
