// The bridge against the real desktop activity class in an embedded Java VM: every outgoing
// operation reaches its Java method unchanged, the activity's answers come back through the
// native callbacks, and callbacks from Java (or native) threads write the store on the engine
// thread at the next frame.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "glimmora/application.h"
#include "glimmora/callbacks.h"
#include "glimmora/jni.h"
#include "glimmora/store.h"
#include "jvm/jvm_host.h"
#include "shell/admob_helper.h"
#include "shell/game_app.h"
#include "shell/globals.h"
#include "shell/native_entry.h"
#include "test_engine_fixture.h"

// The activity's callbacks as the JNI naming rule exports them.
#define SHELL_JNI_CAT(cls, method) Java_##cls##_##method
#define SHELL_JNI_NAME(cls, method) SHELL_JNI_CAT(cls, method)
extern "C" void SHELL_JNI_NAME(GLIMMORA_ACTIVITY_JNI, callCppMethod)(JNIEnv*, jclass);

namespace {

constexpr const char* kProbe = "org/glimmora/probe/BridgeProbe";

// One VM per process, with the activity and the probe on its class path; null when none starts.
JavaVM* activityVM() {
  static JavaVM* vm = [] {
    std::string error;
    const std::string classPath = std::string(GLIMMORA_JAVA_CLASS_DIR) + ":" + GLIMMORA_PROBE_CLASS_DIR;
    if (!gm::startJavaHost(classPath, AppActivityClassName, &error)) {
      ADD_FAILURE() << "no Java VM for the test: " << error;
      return static_cast<JavaVM*>(nullptr);
    }
    return gm::jni::getJavaVM();
  }();
  return vm;
}

std::string javaString(JNIEnv* env, jstring s) {
  const char* chars = env->GetStringUTFChars(s, nullptr);
  std::string out(chars);
  env->ReleaseStringUTFChars(s, chars);
  return out;
}

class ShellTest : public gmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gm::clearNativeCallbacks();
    AdmobHelper::registerNativeCallbacks();
    DressUp_MainTool_clicked = 0;
    DressUp_SubTool_clicked = 0;
    AdmobHelper::setPendingReward({});
    startScene();
  }
  void TearDown() override {
    gm::clearNativeCallbacks();
    EngineTest::TearDown();
  }

  std::vector<std::string> bodies(const std::string& ev) const {
    std::vector<std::string> out;
    for (const auto& e : trace.named(ev)) out.push_back(e.body);
    return out;
  }
};

class BridgeTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    vm = activityVM();
    // The test that found no VM has failed already, so a skip would not stop its body, which
    // would then run on a null VM: stop it with a fatal failure instead.
    if (vm == nullptr && HasFailure()) FAIL() << "no Java VM";
    if (vm == nullptr) GTEST_SKIP() << "no Java VM";
    env = gm::jni::getEnv();
    ASSERT_NE(env, nullptr);
    callStatic(AppActivityClassName, "clearJournal");
  }

  void callStatic(const char* cls, const char* method) {
    jclass c = env->FindClass(cls);
    ASSERT_NE(c, nullptr);
    env->CallStaticVoidMethod(c, env->GetStaticMethodID(c, method, "()V"));
    ASSERT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(c);
  }

  // Calls the activity's static method `name` from a new Java thread and waits for it to end.
  void callFromJavaThread(const char* name, int times) {
    jclass probe = env->FindClass(kProbe);
    ASSERT_NE(probe, nullptr);
    jmethodID m = env->GetStaticMethodID(probe, "callFromJavaThread", "(Ljava/lang/String;Ljava/lang/String;I)V");
    std::string dotted(AppActivityClassName);
    for (char& c : dotted) c = c == '/' ? '.' : c;
    jstring cls = env->NewStringUTF(dotted.c_str());
    jstring method = env->NewStringUTF(name);
    env->CallStaticVoidMethod(probe, m, cls, method, static_cast<jint>(times));
    ASSERT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(method);
    env->DeleteLocalRef(cls);
    env->DeleteLocalRef(probe);
  }

  std::vector<std::string> journal() {
    jclass c = env->FindClass(AppActivityClassName);
    auto arr = static_cast<jobjectArray>(
        env->CallStaticObjectMethod(c, env->GetStaticMethodID(c, "journal", "()[Ljava/lang/String;")));
    std::vector<std::string> out;
    for (jsize i = 0; i < env->GetArrayLength(arr); ++i) {
      auto s = static_cast<jstring>(env->GetObjectArrayElement(arr, i));
      out.push_back(javaString(env, s));
      env->DeleteLocalRef(s);
    }
    env->DeleteLocalRef(arr);
    env->DeleteLocalRef(c);
    return out;
  }

  // Runs frames until `done` holds; the activity answers from its own threads after a pause.
  template <class F>
  bool framesUntil(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      runFrames(1);
    }
    return true;
  }

  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
};

TEST_F(BridgeTest, EveryOperationReachesItsJavaMethodWithItsExactSignatureAndArgument) {
  struct Case {
    void (*call)();
    const char* traced;   // the bridge event
    const char* journal;  // what the activity recorded
  };
  const Case cases[] = {
      {[] { AdmobHelper::Show_RectAngleBannerAd(rectangleBannerPostion_Default); },
       R"("method":"show_RectAngle_BannerAd","signature":"(I)V","args":[1],"delivered":true)",
       "show_RectAngle_BannerAd 1"},
      {[] { AdmobHelper::Hide_RectAngleBannerAd(); },
       R"("method":"hide_RectAngle_BannerAd","signature":"()V","args":[],"delivered":true)",
       "hide_RectAngle_BannerAd was shown"},
      {[] { AdmobHelper::showAdFullScreen(); }, R"("method":"showFullAd","signature":"()V","args":[],"delivered":true)",
       "showFullAd"},
      {[] { AdmobHelper::hint_rewarded_for_item(6, 8); },
       R"("method":"callRewardedVideo","signature":"()V","args":[],"delivered":true)", "callRewardedVideo"},
      {[] { AdmobHelper::SET_GAME_ANALITICS_METHOD("Glimmora_tool_7_Complete"); },
       R"("method":"SET_GAME_ANALITICS_METHOD","signature":"(Ljava/lang/String;)V","args":["Glimmora_tool_7_Complete"],"delivered":true)",
       "SET_GAME_ANALITICS_METHOD Glimmora_tool_7_Complete"},
      {[] { AdmobHelper::showRatingBarDialog(); },
       R"("method":"showRatingBarDialog","signature":"()V","args":[],"delivered":true)", "showRatingBarDialog"},
      {[] { AdmobHelper::moreGames(); }, R"("method":"moreGames","signature":"()V","args":[],"delivered":true)",
       "moreGames"},
      {[] { AdmobHelper::shareApp(); }, R"("method":"shareApp","signature":"()V","args":[],"delivered":true)",
       "shareApp"},
      {[] { AdmobHelper::exitDialog(); }, R"("method":"extiDialog","signature":"()V","args":[],"delivered":true)",
       "extiDialog"},
  };
  // The player has tapped another item since item 8 asked for the video.
  DressUp_MainTool_clicked = 6;
  DressUp_SubTool_clicked = 2;
  std::vector<std::string> wantJournal, wantTrace;
  for (const Case& c : cases) {
    c.call();
    EXPECT_FALSE(env->ExceptionCheck());
    wantJournal.push_back(c.journal);
    wantTrace.push_back(c.traced);
  }
  EXPECT_EQ(journal(), wantJournal);
  EXPECT_EQ(bodies("bridge"), wantTrace);

  // The desktop activity answers the reward video and the rating dialog from its own threads;
  // the store sees the answers only on the engine thread.
  EXPECT_FALSE(gm::store().has("Item_lock[6][8]"));
  ASSERT_TRUE(framesUntil([] { return gm::store().has("Item_lock[6][8]") && gm::store().has("Rate_Once"); }));
  EXPECT_TRUE(gm::store().getBool("Item_lock[6][8]"));
  EXPECT_FALSE(gm::store().has("Item_lock[6][2]"));
  EXPECT_TRUE(gm::store().getBool("Rate_Once"));
}

// The desktop has no exit dialog: the activity asks its host to quit.
TEST_F(BridgeTest, TheExitDialogAsksTheHostToQuit) {
  int quits = 0;
  gm::setJavaQuitHandler([&quits] { ++quits; });
  AdmobHelper::exitDialog();
  gm::setJavaQuitHandler(nullptr);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(journal(), std::vector<std::string>{"extiDialog"});
  AdmobHelper::exitDialog();
  EXPECT_EQ(quits, 1);
}

// The answer unlocks the item that asked for the video, whatever was tapped since; an answer
// nobody waits for (none asked, or the request already answered) unlocks nothing.
TEST_F(BridgeTest, CallCppMethodFromAJavaThreadUnlocksTheItemThatAskedAtTheNextFrame) {
  struct Case {
    const char* name;
    int askCategory, askItem;  // 0: no request
    int tappedCategory, tappedItem;  // the dress-up indices when the answer arrives
    const char* key;  // "" when nothing may be written
  };
  const Case cases[] = {
      {"asked and still selected", 4, 9, 4, 9, "Item_lock[4][9]"},
      {"another item tapped meanwhile", 12, 10, 12, 3, "Item_lock[12][10]"},
      {"another category opened meanwhile", 6, 8, 7, 2, "Item_lock[6][8]"},
      {"nothing asked", 0, 0, 3, 9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As a locked item's tap leaves it, without asking the activity (whose answer would come
    // in a later test).
    AdmobHelper::setPendingReward({c.askCategory, c.askItem});
    DressUp_MainTool_clicked = c.tappedCategory;
    DressUp_SubTool_clicked = c.tappedItem;
    trace.clear();
    const size_t keysBefore = gm::store().values().size();
    callFromJavaThread("callCppMethod", 1);
    // Handed over: nothing is written until the engine thread's next frame.
    EXPECT_TRUE(trace.named("store").empty());
    runFrames(1);
    EXPECT_EQ(bodies("callback"), std::vector<std::string>{R"("name":"callCppMethod")"});
    if (*c.key == 0) {
      EXPECT_EQ(gm::store().values().size(), keysBefore);
      EXPECT_TRUE(trace.named("store").empty());
      EXPECT_EQ(bodies("log"), std::vector<std::string>{
          R"("priority":4,"tag":"glimmora","text":"reward video answered with no item waiting for it; nothing unlocked")"});
      continue;
    }
    EXPECT_TRUE(gm::store().getBool(c.key));
    EXPECT_EQ(bodies("store"), std::vector<std::string>{std::string(R"("key":")") + c.key +
                                                        R"(","type":"bool","value":true)"});
    EXPECT_EQ(trace.named("flush").size(), 1u);
    // Answered: a second answer finds nothing waiting.
    trace.clear();
    callFromJavaThread("callCppMethod", 1);
    runFrames(1);
    EXPECT_TRUE(trace.named("store").empty());
    EXPECT_EQ(trace.named("log").size(), 1u);
  }
}

TEST_F(BridgeTest, AppRatedTwiceFromJavaLeavesRateOnceTrue) {
  callFromJavaThread("AppRated", 2);
  EXPECT_FALSE(gm::store().has("Rate_Once"));
  runFrames(1);
  EXPECT_TRUE(gm::store().getBool("Rate_Once"));
  EXPECT_EQ(trace.named("callback").size(), 2u);
  EXPECT_EQ(trace.named("flush").size(), 2u);
  runFrames(1);
  EXPECT_TRUE(gm::store().getBool("Rate_Once"));
}

TEST_F(BridgeTest, TheFourOtherCallbacksAreAcceptedWithoutEffect) {
  for (const char* name : {"TimerStart", "KeybackCalled", "LevelScreenCalled", "NextLevelCalled"}) {
    SCOPED_TRACE(name);
    trace.clear();
    callFromJavaThread(name, 1);
    runFrames(1);
    EXPECT_EQ(bodies("callback"), std::vector<std::string>{std::string(R"("name":")") + name + "\""});
    EXPECT_TRUE(trace.named("store").empty());
    EXPECT_TRUE(gm::store().values().empty());
  }
}

// Without a VM the same operations are undelivered no-ops, and the game goes on.
TEST_F(ShellTest, WithoutAVmEveryOperationIsASilentNoOp) {
  JavaVM* saved = gm::jni::getJavaVM();
  gm::jni::setJavaVM(nullptr);
  AdmobHelper::Show_RectAngleBannerAd(rectangleBannerPostion_Default);
  AdmobHelper::SET_GAME_ANALITICS_METHOD("Glimmora_RodiRir_Enter");
  AdmobHelper::exitDialog();
  gm::jni::setJavaVM(saved);
  EXPECT_EQ(bodies("bridge"),
            (std::vector<std::string>{
                R"("method":"show_RectAngle_BannerAd","signature":"(I)V","args":[1],"delivered":false)",
                R"("method":"SET_GAME_ANALITICS_METHOD","signature":"(Ljava/lang/String;)V","args":["Glimmora_RodiRir_Enter"],"delivered":false)",
                R"("method":"extiDialog","signature":"()V","args":[],"delivered":false)"}));
  runFrames(1);
  EXPECT_TRUE(gm::store().values().empty());
}

// A native thread stands in for the activity's: the exported callback hands its work over while
// the engine thread keeps running frames, changing the indices and asking for videos
// (ThreadSanitizer checks this build for races on the request, the indices and the store).
TEST_F(ShellTest, CallbacksFromAnotherThreadRunOnTheEngineThreadOnly) {
  constexpr int kCalls = 40;
  DressUp_MainTool_clicked = 5;
  std::thread activity([] {
    for (int i = 0; i < kCalls; ++i) SHELL_JNI_NAME(GLIMMORA_ACTIVITY_JNI, callCppMethod)(nullptr, nullptr);
  });
  for (int f = 0; f < 200; ++f) {
    DressUp_SubTool_clicked = 1 + f % 10;
    if (f % 3 == 0) AdmobHelper::setPendingReward({5, 1 + f % 10});
    runFrames(1);
  }
  activity.join();
  runFrames(1);
  EXPECT_EQ(trace.named("callback").size(), static_cast<size_t>(kCalls));
  for (const auto& [key, value] : gm::store().values()) {
    EXPECT_EQ(key.rfind("Item_lock[5][", 0), 0u) << key;
    EXPECT_TRUE(value.boolValue);
  }
  EXPECT_FALSE(gm::store().values().empty());
}

TEST(JniNames, ShortNamesFollowTheNamingRule) {
  struct Case {
    const char* classPath;
    const char* method;
    const char* symbol;
  };
  const Case cases[] = {
      {"org/glimmora/app/AppActivity", "callCppMethod", "Java_org_glimmora_app_AppActivity_callCppMethod"},
      {"com/my_studio/Game_Activity", "AppRated", "Java_com_my_1studio_Game_1Activity_AppRated"},
      {"a/B", "Timer_Start", "Java_a_B_Timer_1Start"},
  };
  for (const Case& c : cases) EXPECT_EQ(gm::jniNativeSymbol(c.classPath, c.method), c.symbol);
}

// The build mangles the configured class path for the exported functions; the embedded VM finds
// them by the same rule at run time.
TEST(JniNames, TheSixCallbacksAreExportedForTheConfiguredActivity) {
  for (const char* name : {"AppRated", "callCppMethod", "TimerStart", "KeybackCalled", "LevelScreenCalled",
                           "NextLevelCalled"}) {
    const std::string symbol = gm::jniNativeSymbol(AppActivityClassName, name);
    EXPECT_NE(::dlsym(RTLD_DEFAULT, symbol.c_str()), nullptr) << symbol;
  }
}

TEST_F(ShellTest, TheNativeEntryLogsOnceAndReplacesTheApplication) {
  glimmora_native_entry();
  gm::Application* first = gm::Application::getInstance();
  ASSERT_NE(first, nullptr);
  glimmora_native_entry();
  gm::Application* second = gm::Application::getInstance();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(dynamic_cast<GameApp*>(second), nullptr);
  EXPECT_EQ(bodies("log"), (std::vector<std::string>(2, R"("priority":3,"tag":"main","text":"glimmora native library loaded")")));
}

class LaunchTest : public gmtest::EngineTest {
 protected:
  gm::Size screen() const override { return gm::Size(1080, 1920); }
};

TEST_F(LaunchTest, LaunchingSetsUpTheViewFrameLoopAndMainScreen) {
  dir().setDisplayStats(true);
  dir().setAnimationInterval(0.5);
  ASSERT_EQ(dir().getOpenGLView(), nullptr);
  GameApp app;
  ASSERT_TRUE(app.applicationDidFinishLaunching());
  gm::GLView* view = dir().getOpenGLView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getViewName(), "moonlit_vanity");
  EXPECT_EQ(view->getFrameSize().width, 1080);
  EXPECT_EQ(view->getFrameSize().height, 1920);
  EXPECT_EQ(dir().getWinSize().width, 768);
  EXPECT_EQ(dir().getWinSize().height, 1366);  // 1920 / (1080 / 768), rounded up
  EXPECT_FALSE(dir().isDisplayStats());
  EXPECT_DOUBLE_EQ(dir().getAnimationInterval(), 1.0 / 60.0);
  ASSERT_NE(dir().getRunningScene(), nullptr);
  ASSERT_FALSE(dir().getRunningScene()->getChildren().empty());
  EXPECT_EQ(dir().getRunningScene()->getChildren().front()->getName(), "Mainscreen");
}

TEST_F(LaunchTest, AViewTheEngineAlreadyHasIsKept) {
  gm::GLView* host = gm::GLView::create("host_view");
  host->setFrameSize(gm::Size(1080, 1920));
  dir().setOpenGLView(host);
  GameApp app;
  ASSERT_TRUE(app.applicationDidFinishLaunching());
  EXPECT_EQ(dir().getOpenGLView(), host);
  EXPECT_EQ(host->getViewName(), "host_view");
  EXPECT_EQ(dir().getWinSize().height, 1366);
}

TEST_F(LaunchTest, BackgroundStopsTheFrameLoopAndForegroundRestartsIt) {
  GameApp app;
  ASSERT_TRUE(app.applicationDidFinishLaunching());
  app.applicationDidEnterBackground();
  EXPECT_FALSE(dir().isAnimating());
  app.applicationWillEnterForeground();
  EXPECT_TRUE(dir().isAnimating());
}

// The store handles of the globals follow the engine: after a restart in the same process they
// reach the new engine's store, not the freed one of the engine before.
TEST_F(LaunchTest, StoreHandlesReachTheStoreOfTheEngineRunningNow) {
  GameApp app;
  ASSERT_TRUE(app.applicationDidFinishLaunching());
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->getInt(StoreKey::kTemp), 1);
  gm::Engine::shutdown();
  EngineTest::SetUp();  // a fresh engine with an empty store
  EXPECT_EQ(temp->getInt(StoreKey::kTemp), 0);
  set_language->setInt(StoreKey::kSetLanguage, 3);
  EXPECT_EQ(gm::store().getInt(StoreKey::kSetLanguage), 3);
  EXPECT_EQ(Item_selected->getInt(StoreKey::kSetLanguage), 3);
}

TEST_F(ShellTest, GlContextAttributes) {
  gm::GLContextAttrs cleared;
  cleared.redBits = cleared.greenBits = cleared.blueBits = cleared.alphaBits = 0;
  cleared.depthBits = cleared.stencilBits = 0;
  cleared.multisamplingCount = 4;
  gm::GLView::setGLContextAttrs(cleared);
  glimmora_native_entry();
  gm::Application::getInstance()->initGLContextAttrs();
  const gm::GLContextAttrs a = gm::GLView::getGLContextAttrs();
  EXPECT_EQ(std::vector<int>({a.redBits, a.greenBits, a.blueBits, a.alphaBits, a.depthBits, a.stencilBits,
                              a.multisamplingCount}),
            std::vector<int>({8, 8, 8, 8, 24, 8, 0}));
}

}  // namespace
