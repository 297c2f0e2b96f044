// The loading layer into the play area: maybe the banner, the cover and its pacing, then the
// play-area scene through a fade and the analytics event.
#include "menus/play_area_enter_loading.h"

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/services.h"
#include "menus/loading_common.h"
#include "play_area/rodirir.h"
#include "shell/admob_helper.h"

using namespace gm;

namespace {
constexpr menus::LoadingStyle kStyle{50000, Color4B(0, 0, 0, 255), 0.1f};
constexpr float kFadeSeconds = 0.3f;
}  // namespace

Play_Area_Enter_Loading* Play_Area_Enter_Loading::create() { return createWith<Play_Area_Enter_Loading>(); }

Play_Area_Enter_Loading::~Play_Area_Enter_Loading() = default;

bool Play_Area_Enter_Loading::init() {
  if (!Layer::init()) return false;
  setName("Play_Area_Enter_Loading");
  // The banner on about half of the entries, decided by one random bit.
  if ((gm::random().next() & 1u) != 0) AdmobHelper::Show_RectAngleBannerAd(rectangleBannerPostion_Default);
  menus::buildLoadingCover(this, kStyle, [this](Ref* s) { Play_Area_Enter_Loading_bg(s); });
  return true;
}

void Play_Area_Enter_Loading::LoaindBar_Percentage(float) {
  if (!menus::advanceLoading(this)) return;
  AdmobHelper::Hide_RectAngleBannerAd();
  Director::getInstance()->replaceScene(RodiRir::createScene(), TransitionKind::Fade, kFadeSeconds);
  AdmobHelper::SET_GAME_ANALITICS_METHOD("Glimmora_RodiRir_Enter");
}

void Play_Area_Enter_Loading::Play_Area_Enter_Loading_bg(Ref*) {}

bool Play_Area_Enter_Loading::onTouchBegan(Touch*, Event*) { return true; }
void Play_Area_Enter_Loading::onTouchesMoved(Touch*, Event*) {}
void Play_Area_Enter_Loading::onTouchesEnded(Touch*, Event*) {}

// The back key does not interrupt the loading.
void Play_Area_Enter_Loading::onKeyReleased(KeyCode, Event*) {}
