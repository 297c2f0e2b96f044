// The headless driver: the engine on a virtual clock of 1/60 s frames, driven by script
// commands, reporting to the JSON Lines trace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "glimmora/texture.h"
#include "headless/options.h"
#include "headless/script.h"
#include "headless/trace_sink.h"
#include "headless/write_guard.h"

namespace gm {

class Node;
class RenderBackend;
namespace egl {
class HeadlessContext;
}
namespace standins {
class StandIns;
}

namespace headless {

// Creates the application object and runs its launch callbacks; false when no application came
// of it. Supplied by main(), the one place that knows the game.
using LaunchFn = std::function<bool()>;

constexpr double kFrameSeconds = 1.0 / 60.0;

class Driver {
 public:
  // `options` must be resolved (store, language, assets filled in). `sink` may be null.
  Driver(const Options& options, JsonlTraceSink* sink, LaunchFn launch);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Starts the engine with the headless backends; the application comes at the first frame.
  void startEngine();
  void shutdown();

  // Error: the script asked for something wrong (exit 2); Failure: the run itself failed
  // (exit 1), such as a shot that could not be written.
  enum class Outcome { Continue, Quit, Error, Failure };
  // Checks what can be known before running: the application's state, write paths. Updates the
  // expected state as if `cmd` had run, so a whole script can be checked before it starts.
  bool check(const Command& cmd, std::string& error);
  Outcome execute(const Command& cmd, std::string& error);

  // Building blocks (the autoplay uses them too).
  bool ensureApplication(std::string& error);
  bool applicationStarted() const { return appStarted_; }
  bool runFrames(uint64_t count, std::string& error);
  void queueTouch(int phase, double x, double y);  // 0 began, 1 moved, 2 ended, 3 cancelled
  bool writeShot(const std::string& path, std::string& error);
  // While on, the frame each shot drew is kept for one takeShotFrame() (the autoplay's contact
  // sheet), so that it need not be drawn a second time.
  void keepShotFrames(bool on) { keepShotFrames_ = on; }
  PixelBuffer takeShotFrame() { return std::move(shotFrame_); }
  void dump(const std::string& name);
  uint64_t frames() const { return frames_; }
  WindowSize window() const { return window_; }
  const WriteGuard& guard() const { return guard_; }
  WriteGuard& guard() { return guard_; }
  JsonlTraceSink* sink() const { return sink_; }
  // Before startEngine() only.
  void setSink(JsonlTraceSink* sink) { sink_ = sink; }
  // The phone's own screens over the game (--stand-ins on); null when off.
  standins::StandIns* standIns() const { return standIns_.get(); }
  // The exit dialog's "leave" was chosen: the run ends as at `quit`.
  bool quitRequested() const { return quitRequested_; }

 protected:
  // Draws the frame and encodes it as a screenshot (kept for takeShotFrame() while that is on).
  bool encodeShot(std::vector<uint8_t>& png, std::string& error);

 private:
  void dumpNode(Node* node, const std::string& parentPath, const std::string* name);
  std::unique_ptr<RenderBackend> startGles();
  bool loseContext();
  bool restoreContext(std::string& error);
  bool keepShotFrames_ = false;
  PixelBuffer shotFrame_;

  Options options_;
  JsonlTraceSink* sink_;
  LaunchFn launch_;
  WindowSize window_;
  WriteGuard guard_;
  uint64_t frames_ = 0;
  bool engineStarted_ = false;
  bool appStarted_ = false;
  bool appFailed_ = false;
  bool checkedStarted_ = false;  // the state check() expects
  std::unique_ptr<standins::StandIns> standIns_;
  bool quitRequested_ = false;
  std::unique_ptr<egl::HeadlessContext> gl_;  // --renderer gles: the context it draws with
  bool lostContext_ = false;                  // --lose-context: in the background, no context
};

// Called at the start of every frame a Driver runs, before the frame itself: a platform whose
// outside events reach the game only between frames (the browser harness's stand-in activity)
// delivers them here. None by default.
void setBeforeFrameHook(std::function<void()> hook);

// Runs a whole headless session for --script (a file or "-") with the given launch function.
// Returns the process exit status: 0 done, 2 script error, 1 run-time failure.
int runScriptSession(const Options& options, LaunchFn launch);

}  // namespace headless
}  // namespace gm
