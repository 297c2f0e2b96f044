// The loading layer out of the play area: the banner after 0.3 s, the cover and its pacing, the
// full-screen advertisement, then a new main screen through a radial wipe.
#include "menus/playarea_exit_loading.h"

#include "glimmora/action.h"
#include "glimmora/director.h"
#include "menus/loading_common.h"
#include "menus/mainscreen.h"
#include "shell/admob_helper.h"

using namespace gm;

namespace {
constexpr menus::LoadingStyle kStyle{100000, Color4B(255, 255, 255, 255), 0.15f};
constexpr float kRadialSeconds = 1.0f;
constexpr double kBannerDelay = 0.3;
}  // namespace

PlayArea_Exit_Loading* PlayArea_Exit_Loading::create() { return createWith<PlayArea_Exit_Loading>(); }

PlayArea_Exit_Loading::~PlayArea_Exit_Loading() = default;

bool PlayArea_Exit_Loading::init() {
  if (!Layer::init()) return false;
  setName("PlayArea_Exit_Loading");
  runAction(Sequence::create({DelayTime::create(kBannerDelay), CallFunc::create([] {
                                AdmobHelper::Show_RectAngleBannerAd(rectangleBannerPostion_Default);
                              })}));
  menus::buildLoadingCover(this, kStyle, [this](Ref* s) { PlayArea_Exit_Loading_bg(s); });
  // Stretched once more about the window centre, at once.
  const menus::Metrics m = menus::Metrics::current();
  runAction(ScaleTo::create(0.0, m.sx, m.sy));
  return true;
}

void PlayArea_Exit_Loading::LoaindBar_Percentage(float) {
  if (!menus::advanceLoading(this)) return;
  AdmobHelper::Hide_RectAngleBannerAd();
  AdmobHelper::showAdFullScreen();
  Director::getInstance()->replaceScene(Mainscreen::createScene(), TransitionKind::RadialCW, kRadialSeconds);
}

void PlayArea_Exit_Loading::PlayArea_Exit_Loading_bg(Ref*) {}

bool PlayArea_Exit_Loading::onTouchBegan(Touch*, Event*) { return true; }
void PlayArea_Exit_Loading::onTouchesMoved(Touch*, Event*) {}
void PlayArea_Exit_Loading::onTouchesEnded(Touch*, Event*) {}

// The back key does not interrupt the loading.
void PlayArea_Exit_Loading::onKeyReleased(KeyCode, Event*) {}
