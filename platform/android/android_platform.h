// The Android platform: the engine driven by the Java side an app ships. The GL view's
// renderer calls in on its GL thread (which is the engine thread): a new EGL context, the
// surface size, frames, pause, resume, destroy. The view calls in on the UI thread (touches, the
// back key), and those are queued for the GL thread, in order, to reach the engine at the start
// of the next frame.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "glimmora/engine.h"
#include "glimmora/frame_clock.h"
#include "glimmora/input.h"
#include "glimmora/math.h"

namespace gm {
namespace headless {
class Recorder;
}
namespace android {

class JavaAudio;

// Touch actions as MotionEvent.getActionMasked() gives them.
enum TouchAction : int {
  kActionDown = 0,
  kActionUp = 1,
  kActionMove = 2,
  kActionCancel = 3,
  kActionPointerDown = 5,
  kActionPointerUp = 6,
};

// The class paths of the build settings (slash-separated).
struct ClassPaths {
  const char* activity = nullptr;
  const char* audio = nullptr;
};

class Platform {
 public:
  static Platform& get();

  void setClassPaths(const ClassPaths& paths) { classes_ = paths; }
  // UI thread, before the view is attached: where the assets and the save are, and the device
  // language. `assets` must stay valid until destroy() (the caller keeps its Java object).
  void init(std::unique_ptr<AssetReader> assets, const std::string& filesDir, const std::string& language);
  void touch(int action, int pointerId, float xPixels, float yPixels);
  void backKey();

  // GL thread.
  void surfaceCreated();
  void surfaceChanged(int widthPixels, int heightPixels, float density);
  void drawFrame(int64_t timeNanos);
  void pause();
  void resume();
  void destroy();

  // A fixed seed for the game's random source (the desktop host, to play as the headless
  // driver does); else it comes from the clock. Before the engine starts.
  void setSeed(uint32_t seed) {
    seed_ = seed;
    seedGiven_ = true;
  }

  // Records the session as a harness script into `file` (in a folder of the app's, such as the
  // files folder), from the engine's start to destroy(): every touch, back key, pause and resume
  // and the activity's callbacks at the frame they reached the engine. Before the engine starts;
  // "" records nothing.
  void setRecording(const std::string& file) { recordFile_ = file; }
  // The running recording (GL thread), or null; its marks are the screenshots of a report.
  headless::Recorder* recorder() { return recorder_.get(); }

  // Told of every touch as it goes to the engine, on the GL thread (the desktop host's tests).
  using TouchObserver = std::function<void(TouchPhase phase, const Vec2& windowPoint)>;
  void setTouchObserver(TouchObserver observer) { touchObserver_ = std::move(observer); }

  // The store file of the save in the files folder.
  static std::string storePath(const std::string& filesDir);

 private:
  struct InputEvent {
    bool back = false;
    int action = 0;
    int pointer = 0;
    float x = 0, y = 0;
  };
  bool startEngine(std::string& error);
  void applyInput();
  void applyTouch(const InputEvent& e);
  Vec2 toWindow(float xPixels, float yPixels) const;
  void cancelTouch();
  void deliverTouch(TouchPhase phase, const Vec2& p);
  void draw();
  // Hands the current context to a renderer that let its own go; true when it draws again.
  bool restoreRenderer();

  ClassPaths classes_;
  std::mutex inputMutex_;
  std::deque<InputEvent> input_;  // from the UI thread, in order

  // Set by init (UI thread) before the GL thread starts; read on the GL thread after.
  std::unique_ptr<AssetReader> assets_;
  std::string filesDir_;
  std::string language_;

  // GL thread only.
  bool engineStarted_ = false;
  bool launchedOnce_ = false;
  bool contextLive_ = false;   // the renderer's GL objects are on the current context
  bool released_ = false;      // the renderer let its context go (pause)
  bool background_ = false;
  bool restoreFailed_ = false;  // said once until it works
  int surfaceW_ = 0, surfaceH_ = 0;
  float density_ = 1;
  Size window_;
  FrameClock clock_;
  bool touching_ = false;
  int touchId_ = -1;
  Vec2 lastPoint_;
  JavaAudio* audio_ = nullptr;  // owned by the engine's Audio
  TouchObserver touchObserver_;
  uint32_t seed_ = 1;
  bool seedGiven_ = false;
  std::string recordFile_;
  std::unique_ptr<headless::Recorder> recorder_;
  void startRecording(uint32_t seed);
  void stopRecording();
};

}  // namespace android
}  // namespace gm
