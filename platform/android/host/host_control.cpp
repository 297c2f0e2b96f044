// The desktop host's own natives (class AndroidHost, host builds only): the autoplay's player on
// the Java side of the Android platform (its touches through the UI thread's queue, its frames on
// the GL thread, its shots drawn there), the activity's host services, and what the host's tests
// look at (the store, the touches as they reached the engine).
#include <jni.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "android/android_platform.h"
#include "app/autoplay.h"
#include "egl/egl_context.h"
#include "glimmora/application.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/layer.h"
#include "glimmora/node.h"
#include "glimmora/store.h"
#include "glimmora/texture.h"
#include "headless/options.h"
#include "headless/recorder.h"
#include "headless/write_guard.h"

namespace {

using gm::android::Platform;

std::string utf8(JNIEnv* env, jstring s) {
  if (s == nullptr) return "";
  const char* chars = env->GetStringUTFChars(s, nullptr);
  if (chars == nullptr) return "";
  std::string out(chars);
  env->ReleaseStringUTFChars(s, chars);
  return out;
}

// Touches as they went to the engine (GL thread; read there too).
std::mutex g_touchMutex;
std::vector<std::string> g_touches;

// ---- The activity's host services (AppActivity.hostLog, hostQuit, hostShowsStandIns) ----

void JNICALL activityLog(JNIEnv* env, jclass, jstring line) {
  gm::log(gm::LogPriority::Info, "AppActivity", utf8(env, line));
}
void JNICALL activityQuit(JNIEnv*, jclass) { gm::log(gm::LogPriority::Info, "AppActivity", "exit requested"); }
// The host answers the reward video and the rating dialog itself (through the callbacks), at
// frames of its choosing: the activity must not answer from a timer of its own.
jboolean JNICALL activityHostAnswers(JNIEnv*, jclass) { return JNI_TRUE; }

// The player's device: the view's Java side, reached through AndroidHost's static methods on the
// thread that runs the player (the host's main thread). The scene graph is read between frames,
// while the GL thread waits for its next order.
class JavaSideDevice : public AutoplayDevice {
 public:
  // `pauseShots`: where the window goes as drawn just before a pause and just after the resume
  // ("" for nowhere), to hold the one against the other.
  JavaSideDevice(JNIEnv* env, jclass host, int screenW, int screenH, const std::string& dir,
                 const std::string& pauseShots)
      : env_(env), host_(host), screenW_(screenW), screenH_(screenH),
        window_(gm::headless::windowForScreen(screenW, screenH)), pauseShots_(pauseShots) {
    guard_.allowFolder(dir);
    if (!pauseShots_.empty()) guard_.allowFolder(pauseShots_);
  }

  gm::headless::WindowSize window() const override { return window_; }

  bool ensureApplication(std::string& error) override {
    bool up = false;
    if (!onGlThread([&up] { up = gm::Engine::isStarted() && gm::Application::getInstance() != nullptr; }, error)) {
      return false;
    }
    if (!up) error = "the application did not start on the GL thread";
    return up;
  }

  bool runFrames(uint64_t count, std::string& error) override {
    return callStatic("frames", "(I)V", error, static_cast<jint>(count));
  }

  void queueTouch(int phase, double x, double y) override {
    static const int kActions[] = {gm::android::kActionDown, gm::android::kActionMove, gm::android::kActionUp,
                                   gm::android::kActionCancel};
    fingerX_ = x;
    fingerY_ = y;
    fingerDown_ = phase == 0 || phase == 1;
    std::string error;
    if (!touchAt(kActions[phase & 3], x, y, error)) gm::logError("android host: " + error);
  }

  bool background(std::string& error) override {
    if (!pauseShots_.empty() && !writeShot(pauseShots_ + "/before_pause.png", nullptr, error)) return false;
    return callStatic("pause", "()V", error);
  }

  // Android cancels a touch when the app leaves; a finger still on the glass afterwards
  // touches anew where it is.
  bool foreground(std::string& error) override {
    if (!callStatic("resume", "()V", error)) return false;
    if (!pauseShots_.empty() && !writeShot(pauseShots_ + "/after_resume.png", nullptr, error)) return false;
    return !fingerDown_ || touchAt(gm::android::kActionDown, fingerX_, fingerY_, error);
  }

  bool callback(const std::string& name, std::string& error) override {
    jstring n = env_->NewStringUTF(name.c_str());
    const bool ok = n != nullptr && callStatic("activityCallback", "(Ljava/lang/String;)V", error, n);
    if (n != nullptr) env_->DeleteLocalRef(n);
    return ok;
  }

  bool writeShot(const std::string& path, gm::PixelBuffer* frame, std::string& error) override {
    std::string file;
    if (!guard_.resolve(path, file, error)) return false;
    std::vector<uint8_t> png;
    bool encoded = false;
    gm::PixelBuffer pixels;
    pixels.resize(window_.width, window_.height);
    // Drawn on the GL thread by the view's renderer, off the surface (which may be smaller than
    // the window in points): one pixel a point, as every platform's screenshots are.
    if (!onGlThread([&] {
          gm::director().renderFrame(gm::RenderTarget(pixels));
          encoded = gm::encodePng(pixels, png);
          // A recorded session marks each milestone, with this same picture beside it.
          if (encoded && Platform::get().recorder() != nullptr) {
            std::string why;
            if (!Platform::get().recorder()->mark([&png](std::vector<uint8_t>& out) { out = png; return true; }, why)) {
              gm::logError("android host: " + why);
            }
          }
        }, error)) {
      return false;
    }
    if (frame) *frame = std::move(pixels);
    if (!encoded) {
      error = "could not draw and encode the frame";
      return false;
    }
    return gm::headless::writeFileReplacing(file, png.data(), png.size(), error);
  }

  bool resolveOutput(const std::string& path, std::string& file, std::string& error) override {
    return guard_.resolve(path, file, error);
  }

 private:
  // Window points (y up) to the view's pixels (y down), as a MotionEvent carries them.
  bool touchAt(int action, double x, double y, std::string& error) {
    const double px = x * screenW_ / window_.width;
    const double py = (window_.height - y) * screenH_ / window_.height;
    return callStatic("touch", "(IFF)V", error, static_cast<jint>(action), static_cast<jfloat>(px),
                      static_cast<jfloat>(py));
  }

  bool onGlThread(std::function<void()> task, std::string& error) {
    return callStatic("runTask", "(J)V", error, static_cast<jlong>(reinterpret_cast<intptr_t>(&task)));
  }

  template <class... Args>
  bool callStatic(const char* name, const char* signature, std::string& error, Args... args) {
    jmethodID m = env_->GetStaticMethodID(host_, name, signature);
    if (m == nullptr) {
      env_->ExceptionClear();
      error = std::string("AndroidHost.") + name + " is missing";
      return false;
    }
    env_->CallStaticVoidMethod(host_, m, args...);
    if (env_->ExceptionCheck()) {
      env_->ExceptionDescribe();
      env_->ExceptionClear();
      error = std::string("AndroidHost.") + name + " threw";
      return false;
    }
    return true;
  }

  JNIEnv* env_;
  jclass host_;
  int screenW_, screenH_;
  gm::headless::WindowSize window_;
  gm::headless::WriteGuard guard_;
  std::string pauseShots_;
  bool fingerDown_ = false;
  double fingerX_ = 0, fingerY_ = 0;
};

gm::Node* findNode(gm::Node* node, const std::string& name) {
  if (node->getName() == name) return node;
  for (gm::Node* child : node->getChildren()) {
    if (gm::Node* found = findNode(child, name)) return found;
  }
  return nullptr;
}

const char* phaseName(gm::TouchPhase p) {
  switch (p) {
    case gm::TouchPhase::Began: return "began";
    case gm::TouchPhase::Moved: return "moved";
    case gm::TouchPhase::Ended: return "ended";
    case gm::TouchPhase::Cancelled: return "cancelled";
  }
  return "?";
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_org_glimmora_app_AndroidHost_nativeSetup(JNIEnv* env, jclass, jint seed,
                                                                         jstring activityClass) {
  Platform::get().setSeed(static_cast<uint32_t>(seed));
  Platform::get().setTouchObserver([](gm::TouchPhase phase, const gm::Vec2& p) {
    std::ostringstream line;
    line << phaseName(phase) << ' ' << p.x << ' ' << p.y;
    std::lock_guard<std::mutex> lock(g_touchMutex);
    g_touches.push_back(line.str());
  });
  const std::string path = utf8(env, activityClass);
  jclass activity = env->FindClass(path.c_str());
  if (activity == nullptr) {
    env->ExceptionClear();
    return JNI_FALSE;
  }
  const JNINativeMethod methods[] = {
      {const_cast<char*>("hostLog"), const_cast<char*>("(Ljava/lang/String;)V"), reinterpret_cast<void*>(&activityLog)},
      {const_cast<char*>("hostQuit"), const_cast<char*>("()V"), reinterpret_cast<void*>(&activityQuit)},
      {const_cast<char*>("hostShowsStandIns"), const_cast<char*>("()Z"), reinterpret_cast<void*>(&activityHostAnswers)}};
  const bool ok = env->RegisterNatives(activity, methods, 3) == JNI_OK;
  if (!ok) env->ExceptionClear();
  env->DeleteLocalRef(activity);
  return ok ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_org_glimmora_app_AndroidHost_nativeAutoplay(JNIEnv* env, jclass host, jstring dir,
                                                                        jboolean roundTrip, jint screenW,
                                                                        jint screenH, jstring pauseShots) {
  const std::string folder = utf8(env, dir);
  JavaSideDevice device(env, host, screenW, screenH, folder, utf8(env, pauseShots));
  return playAutoplay(device, folder, roundTrip == JNI_TRUE);
}

// Before the engine starts: the session is recorded into `file`.
JNIEXPORT void JNICALL Java_org_glimmora_app_AndroidHost_nativeRecord(JNIEnv* env, jclass, jstring file) {
  Platform::get().setRecording(utf8(env, file));
}

JNIEXPORT void JNICALL Java_org_glimmora_app_AndroidHost_nativeRunTask(JNIEnv*, jclass, jlong task) {
  (*reinterpret_cast<std::function<void()>*>(static_cast<intptr_t>(task)))();
}

// GL thread: the engine store's value of `key` as the trace writes it, "" when it has none.
JNIEXPORT jstring JNICALL Java_org_glimmora_app_AndroidHost_nativeStoreValue(JNIEnv* env, jclass, jstring key) {
  std::string value;
  if (gm::Engine::isStarted()) {
    const auto& values = gm::Engine::get().store().values();
    auto it = values.find(utf8(env, key));
    if (it != values.end()) {
      // The key's own line of the store file.
      const std::string text = gm::Store::serialize({{it->first, it->second}});
      const std::size_t at = text.find(it->first);
      if (at != std::string::npos) value = text.substr(at, text.find('\n', at) - at);
    }
  }
  return env->NewStringUTF(value.c_str());
}

// GL thread: `count` frames of the platform's frame loop called from C++, as a native driver
// would, on the clock from frame `firstFrame` on; the nanoseconds they took (the benchmark's peer
// of the same frames called through JNI from the Java GL thread).
JNIEXPORT jlong JNICALL Java_org_glimmora_app_AndroidHost_nativeBenchFrames(JNIEnv*, jclass, jint count,
                                                                            jlong firstFrame, jlong context) {
  auto* gl = reinterpret_cast<gm::egl::HeadlessContext*>(static_cast<intptr_t>(context));
  const auto start = std::chrono::steady_clock::now();
  for (jint i = 0; i < count; ++i) {
    Platform::get().drawFrame((firstFrame + i) * 1000000000LL / 60);
    if (gl) gl->finishFrame();
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// GL thread: the centre of the shown node `name` in the view's pixels (y down), or null.
JNIEXPORT jfloatArray JNICALL Java_org_glimmora_app_AndroidHost_nativeNodeCentre(JNIEnv* env, jclass, jstring name,
                                                                                jint screenW, jint screenH) {
  if (!gm::Engine::isStarted() || gm::director().getRunningScene() == nullptr) return nullptr;
  gm::Node* node = findNode(gm::director().getRunningScene(), utf8(env, name));
  if (node == nullptr || !node->isShown()) return nullptr;
  const gm::Rect box = node->getWorldBoundingBox();
  const gm::Size win = gm::director().getWinSize();
  const jfloat xy[2] = {box.midX() * screenW / win.width, (win.height - box.midY()) * screenH / win.height};
  jfloatArray out = env->NewFloatArray(2);
  if (out != nullptr) env->SetFloatArrayRegion(out, 0, 2, xy);
  return out;
}

// The touches that reached the engine so far, one a line, and forgets them.
JNIEXPORT jstring JNICALL Java_org_glimmora_app_AndroidHost_nativeTakeTouches(JNIEnv* env, jclass) {
  std::string all;
  {
    std::lock_guard<std::mutex> lock(g_touchMutex);
    for (const std::string& line : g_touches) all += line + '\n';
    g_touches.clear();
  }
  return env->NewStringUTF(all.c_str());
}

}  // extern "C"
