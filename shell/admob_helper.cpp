// The bridge's outgoing operations (static methods of the activity class) and the native
// callbacks' effects on the persistent store.
#include "shell/admob_helper.h"

#include "glimmora/callbacks.h"
#include "glimmora/engine.h"
#include "glimmora/jni.h"
#include "glimmora/log.h"
#include "glimmora/store.h"
#include "shell/globals.h"

using gm::jni::Arg;

void AdmobHelper::Show_RectAngleBannerAd(rectangleBannerPostion position) {
  gm::jni::callStaticVoidMethod(AppActivityClassName, "show_RectAngle_BannerAd", "(I)V",
                                {Arg::integer(static_cast<int>(position))});
}

void AdmobHelper::Hide_RectAngleBannerAd() {
  gm::jni::callStaticVoidMethod(AppActivityClassName, "hide_RectAngle_BannerAd", "()V");
}

void AdmobHelper::showAdFullScreen() {
  gm::jni::callStaticVoidMethod(AppActivityClassName, "showFullAd", "()V");
}

void AdmobHelper::hint_rewarded() {
  gm::jni::callStaticVoidMethod(AppActivityClassName, "callRewardedVideo", "()V");
}

namespace {
// Written and read on the engine thread only (the answer is handed over to it).
AdmobHelper::RewardRequest pendingRequest;
}  // namespace

void AdmobHelper::hint_rewarded_for_item(int category, int item) {
  pendingRequest = RewardRequest{category, item};
  hint_rewarded();
}

AdmobHelper::RewardRequest AdmobHelper::pendingReward() { return pendingRequest; }

void AdmobHelper::setPendingReward(RewardRequest request) { pendingRequest = request; }

void AdmobHelper::SET_GAME_ANALITICS_METHOD(const char* eventName) {
  gm::jni::callStaticVoidMethod(AppActivityClassName, "SET_GAME_ANALITICS_METHOD",
                                "(Ljava/lang/String;)V", {Arg::string(eventName ? eventName : "")});
}

void AdmobHelper::showRatingBarDialog() {
  gm::jni::callStaticVoidMethod(AppActivityClassName, "showRatingBarDialog", "()V");
}

void AdmobHelper::moreGames() { gm::jni::callStaticVoidMethod(AppActivityClassName, "moreGames", "()V"); }

void AdmobHelper::shareApp() { gm::jni::callStaticVoidMethod(AppActivityClassName, "shareApp", "()V"); }

void AdmobHelper::exitDialog() { gm::jni::callStaticVoidMethod(AppActivityClassName, "extiDialog", "()V"); }

namespace {

void AppRated() {
  gm::handToEngineThread([] {
    gm::store().setBool(StoreKey::kRateOnce, true);
    gm::store().flush();
  });
}

// The item that asked for the video is unlocked, not the one tapped last: on a phone the answer
// comes seconds later, and the player may have tapped other items meanwhile.
void callCppMethod() {
  gm::handToEngineThread([] {
    const AdmobHelper::RewardRequest asked = AdmobHelper::pendingReward();
    if (asked.category == 0) {
      gm::log(gm::LogPriority::Info, "glimmora",
              "reward video answered with no item waiting for it; nothing unlocked");
      return;
    }
    AdmobHelper::setPendingReward({});
    gm::store().setBool(itemLockKey(asked.category, asked.item), true);
    gm::store().flush();
  });
}

void acceptedWithoutEffect() {}

}  // namespace

void AdmobHelper::registerNativeCallbacks() {
  gm::registerNativeCallback("AppRated", &AppRated);
  gm::registerNativeCallback("callCppMethod", &callCppMethod);
  for (const char* name : {"TimerStart", "KeybackCalled", "LevelScreenCalled", "NextLevelCalled"}) {
    gm::registerNativeCallback(name, &acceptedWithoutEffect);
  }
}
