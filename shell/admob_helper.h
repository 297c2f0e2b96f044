// The bridge to the app's Java activity: the outgoing static operations and the native callbacks
// the activity calls back.
#pragma once

// Where the rectangular banner goes; passed to the activity as a Java int.
enum rectangleBannerPostion { rectangleBannerPostion_Default = 1 };

class AdmobHelper {
 public:
  AdmobHelper() = delete;

  static void Show_RectAngleBannerAd(rectangleBannerPostion position);
  static void Hide_RectAngleBannerAd();
  static void showAdFullScreen();
  static void hint_rewarded();
  // A locked dress-up item asks for the reward video: remembers the item (the latest request
  // replaces an earlier one), then calls hint_rewarded. The video's answer, callCppMethod,
  // unlocks that item and no other, whatever the player tapped meanwhile; an answer with no
  // request pending unlocks nothing and says so in one log line.
  static void hint_rewarded_for_item(int category, int item);
  // The item whose video is awaited (category and item 0 when none); engine thread only.
  struct RewardRequest {
    int category = 0;
    int item = 0;
  };
  static RewardRequest pendingReward();
  static void setPendingReward(RewardRequest request);
  static void SET_GAME_ANALITICS_METHOD(const char* eventName);
  static void showRatingBarDialog();
  static void moreGames();
  static void shareApp();
  static void exitDialog();

  // Registers the activity's native callbacks (AppRated, callCppMethod, TimerStart,
  // KeybackCalled, LevelScreenCalled, NextLevelCalled) with the engine. Callbacks arriving on a
  // thread other than the engine's run there at the start of the next frame.
  static void registerNativeCallbacks();
};
