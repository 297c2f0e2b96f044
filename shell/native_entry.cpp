// The native library's entry point (creates the one GameApp) and the activity's native callback
// methods exported under the JNI naming rule of the activity class.
#include "shell/native_entry.h"

#include <jni.h>

#include <memory>
#include <string>

#include "glimmora/callbacks.h"
#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "menus/menu_test_hooks.h"
#include "shell/admob_helper.h"
#include "shell/game_app.h"

namespace {

// The process-wide owner of the application object.
std::unique_ptr<GameApp>& appOwner() {
  static std::unique_ptr<GameApp> owner;
  return owner;
}

// A call from the activity: on the engine thread it runs at once; from any other thread the
// whole callback (its trace line and its store writes) is handed to the engine thread, so no
// game variable is touched from two threads.
void deliverFromActivity(const char* name) {
  std::string n(name);
  if (gm::handToEngineThread([n] { gm::invokeNativeCallback(n); }) == gm::Handover::Dropped) {
    gm::logWarning("native callback " + n + " arrived while no engine runs; ignored");
  }
}

}  // namespace

void glimmora_native_entry() {
  gm::log(gm::LogPriority::Debug, "main", "glimmora native library loaded");
  AdmobHelper::registerNativeCallbacks();
  registerMenuTestHooks();
  GameApp* fresh = new GameApp();
  std::unique_ptr<GameApp> previous = std::move(appOwner());
  appOwner().reset(fresh);
  previous.reset();
}

// JNI names: Java_<activity class, mangled>_<method>.
#define GLIMMORA_JNI_CAT(cls, method) Java_##cls##_##method
#define GLIMMORA_JNI_NAME(cls, method) GLIMMORA_JNI_CAT(cls, method)
#define GLIMMORA_JNI(method) GLIMMORA_JNI_NAME(GLIMMORA_ACTIVITY_JNI, method)

extern "C" {
JNIEXPORT void JNICALL GLIMMORA_JNI(AppRated)(JNIEnv*, jclass) { deliverFromActivity("AppRated"); }
JNIEXPORT void JNICALL GLIMMORA_JNI(callCppMethod)(JNIEnv*, jclass) { deliverFromActivity("callCppMethod"); }
JNIEXPORT void JNICALL GLIMMORA_JNI(TimerStart)(JNIEnv*, jclass) { deliverFromActivity("TimerStart"); }
JNIEXPORT void JNICALL GLIMMORA_JNI(KeybackCalled)(JNIEnv*, jclass) { deliverFromActivity("KeybackCalled"); }
JNIEXPORT void JNICALL GLIMMORA_JNI(LevelScreenCalled)(JNIEnv*, jclass) { deliverFromActivity("LevelScreenCalled"); }
JNIEXPORT void JNICALL GLIMMORA_JNI(NextLevelCalled)(JNIEnv*, jclass) { deliverFromActivity("NextLevelCalled"); }
}
