// The completion view that closes the treatment (advert, settings fan, cheer, balloons, the
// tap-swallowing black button, rating request) and the play area's More and Rate buttons.
#include "glimmora/audio.h"
#include "glimmora/engine.h"
#include "glimmora/store.h"
#include "menus/setting_playarea.h"
#include "menus/window_cover.h"
#include "play_area/rodirir.h"
#include "shell/admob_helper.h"
#include "shell/globals.h"

using namespace gm;

namespace {

constexpr const char* kCheerSound = "cheering.mp3";
constexpr const char* kClickSound = "Glimmora_Click.mp3";
constexpr const char* kBlackImage = "black_bg.png";

constexpr int kCelebrationZ = 999;
constexpr int kBalloonZ = 100;
constexpr int kBlackMenuZ = 99;
constexpr uint8_t kBlackOpacity = 150;

struct BalloonRow {
  gm::ParticleSystem* RodiRir::*field;
  const char* name;
  const char* file;
  Color3B colour;
  float x;  // design units along the bottom edge
};

inline constexpr BalloonRow kBalloons[] = {
    {&RodiRir::Balloon_Red, "Balloon_Red", "ballon_Red.plist", {255, 0, 0}, 100},
    {&RodiRir::Balloon_Green, "Balloon_Green", "ballon_Green.plist", {0, 255, 0}, 200},
    {&RodiRir::Balloon_Purple, "Balloon_Purple", "ballon_Purple.plist", {255, 0, 255}, 300},
    {&RodiRir::Balloon_Blue, "Balloon_Blue", "ballon_Blue.plist", {0, 0, 255}, 400},
};

}  // namespace

void RodiRir::ComleteView(float) {
  const float W = Win_Size.width, H = Win_Size.height;
  const float sx = W / 768.0f, sy = H / 1024.0f;

  AdmobHelper::showAdFullScreen();

  // The same toggle a tap on the gear makes: from the folded start it fans the way home out.
  if (Setting_RodiRir != nullptr) Setting_RodiRir->panel_clicked(Setting_RodiRir->Setting_Item);

  Complete_Layer = LayerColor::create(Color4B(0, 0, 0, 0), sx * 768.0f, sy * 1024.0f);
  Complete_Layer->setName("Complete_Layer");
  Complete_Layer->setPosition(0, 0);
  addChild(Complete_Layer, kCelebrationZ);

  audio().playEffect(kCheerSound, false, 1.0f, 0.0f, 1.0f);

  for (const BalloonRow& row : kBalloons) {
    ParticleSystem* emitter = ParticleSystem::create(row.file);
    emitter->setName(row.name);
    emitter->setScale(sx, sy);
    emitter->setColor(row.colour);
    emitter->setPosition(sx * row.x, 0);
    Complete_Layer->addChild(emitter, kBalloonZ);
    this->*row.field = emitter;
  }

  BlackBG_Item = MenuItemImage::create(kBlackImage, kBlackImage,
                                       [this](Ref* sender) { BlackBG_clicked(sender); });
  BlackBG_Item->setName("BlackBG_Item");
  BlackBG_Item->setOpacity(kBlackOpacity);
  // Centred on the window's corner, so it must be twice the window to cover it.
  BlackBG_Item->setScale(((sx + sy) * 0.5f) * 2.0f);
  BlackBG_Menu = Menu::createWithItem(BlackBG_Item);
  BlackBG_Menu->setName("BlackBG_Menu");
  BlackBG_Menu->setPosition(0, 0);
  addChild(BlackBG_Menu, kBlackMenuZ);
  // Its scale covers a 3:4 window; on a taller one the top of the play area would stay bright
  // and touchable above a hard edge.
  menus::coverRestOfWindow(BlackBG_Item, kBlackImage, [this](Ref* sender) { BlackBG_clicked(sender); },
                           "BlackBG_Cover");

  if (!store().getBool(StoreKey::kRateOnce, false)) AdmobHelper::showRatingBarDialog();
}

// The button exists to swallow taps meant for the finished play area below it.
void RodiRir::BlackBG_clicked(Ref*) {}

void RodiRir::MoreGame_clicked(Ref*) {
  audio().playEffect(kClickSound, false, 1.0f, 0.0f, 1.0f);
  AdmobHelper::moreGames();
}

void RodiRir::RateUs_clicked(Ref*) {
  audio().playEffect(kClickSound, false, 1.0f, 0.0f, 1.0f);
  AdmobHelper::showRatingBarDialog();
}
