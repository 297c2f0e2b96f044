// The Android frame loop and lifecycle on the GL thread, and the input queue from the UI thread.
#include "android/android_platform.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <cmath>
#include <utility>

#include "android/android_audio.h"
#include "glimmora/application.h"
#include "glimmora/callbacks.h"
#include "glimmora/director.h"
#include "glimmora/input.h"
#include "glimmora/jni.h"
#include "glimmora/log.h"
#include "glimmora/render.h"
#include "glimmora/render_gles.h"
#include "glimmora/services.h"
#include "glimmora/store.h"
#include "headless/recorder.h"
#include "shell/native_entry.h"

namespace gm {
namespace android {
namespace {

// The language handed over by the view (else the activity's answer); addresses go to the
// activity's opener, which asks the parental gate before the browser opens.
class JavaServices : public Services {
 public:
  JavaServices(std::string language, const char* activity) : language_(std::move(language)), activity_(activity) {}
  std::string deviceLanguage() const override { return language_; }
  bool openUrl(const std::string& url) override {
    return jni::callStaticVoidMethod(activity_, "openUrl", "(Ljava/lang/String;)V", {jni::Arg::string(url)});
  }

 private:
  std::string language_;
  const char* activity_;
};

// "fr-FR", "fr_FR" or "FR" -> "fr"; nothing usable -> "en".
std::string twoLetterLanguage(const std::string& tag) {
  std::string code;
  for (char c : tag) {
    if (c == '-' || c == '_' || code.size() == 2) break;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c < 'a' || c > 'z') return "en";
    code += c;
  }
  return code.size() == 2 ? code : "en";
}

}  // namespace

Platform& Platform::get() {
  static Platform* p = new Platform();  // Java threads may call in while statics go away
  return *p;
}

std::string Platform::storePath(const std::string& filesDir) {
  if (filesDir.empty()) return "";
  return filesDir.back() == '/' ? filesDir + "store.txt" : filesDir + "/store.txt";
}

void Platform::init(std::unique_ptr<AssetReader> assets, const std::string& filesDir,
                    const std::string& language) {
  assets_ = std::move(assets);
  filesDir_ = filesDir;
  language_ = twoLetterLanguage(language);
  std::lock_guard<std::mutex> lock(inputMutex_);
  input_.clear();
}

void Platform::touch(int action, int pointerId, float xPixels, float yPixels) {
  InputEvent e;
  e.action = action;
  e.pointer = pointerId;
  e.x = xPixels;
  e.y = yPixels;
  std::lock_guard<std::mutex> lock(inputMutex_);
  input_.push_back(e);
}

void Platform::backKey() {
  InputEvent e;
  e.back = true;
  std::lock_guard<std::mutex> lock(inputMutex_);
  input_.push_back(e);
}

bool Platform::startEngine(std::string& error) {
  EngineOptions eo;
  eo.screenPixels = Size(static_cast<float>(surfaceW_), static_cast<float>(surfaceH_));
  eo.assetReader = std::move(assets_);  // the asset folder stays empty: names go to the reader
  eo.seed = seedGiven_ ? seed_
                       : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  const uint32_t seed = eo.seed;
  const std::string store = storePath(filesDir_);
  if (store.empty()) logError("no files folder was handed over: the save is kept in memory only");
  eo.storeFile = store.empty() ? makeMemoryStore() : makeFileStore(store);
  auto audio = std::make_unique<JavaAudio>(classes_.audio);
  audio_ = audio.get();
  eo.audio = std::move(audio);
  eo.services = std::make_unique<JavaServices>(language_, classes_.activity);
  GlesOptions gles;
  gles.windowIsDefaultFramebuffer = true;  // the view's window surface
  std::string glError;
  eo.renderer = makeGlesRenderer(gles, glError);
  contextLive_ = eo.renderer != nullptr;
  released_ = false;
  if (!contextLive_) logError("the GLES renderer cannot start (" + glError + "): nothing can be shown");
  Engine::start(std::move(eo));
  engineStarted_ = true;
  startRecording(seed);
  // A library loaded once serves every activity of the process: each engine gets a new game.
  if (launchedOnce_) glimmora_native_entry();
  launchedOnce_ = true;
  Application* app = Application::getInstance();
  if (app == nullptr) {
    error = "the native entry point created no application";
    return false;
  }
  app->initGLContextAttrs();
  if (!app->applicationDidFinishLaunching()) {
    error = "the application did not finish launching";
    return false;
  }
  window_ = director().getWinSize();
  clock_.reset();
  return true;
}

// The header needs the store as the session found it: after the engine read it, before the
// game ran.
void Platform::startRecording(uint32_t seed) {
  if (recordFile_.empty()) return;
  std::string error;
  recorder_ = headless::Recorder::toFile(recordFile_, storePath(filesDir_), error);
  if (!recorder_) {
    logError("no recording: " + error);
    return;
  }
  headless::RecordingSetup setup;
  setup.where = "the Android platform";
  setup.screenWidth = surfaceW_;
  setup.screenHeight = surfaceH_;
  setup.language = language_;
  setup.seed = seed;
  setup.standIns = false;  // the activity's own screens are not drawn by the engine
  setup.renderer = "gles";
  setup.store = store().values();
  recorder_->begin(setup);
  headless::Recorder* r = recorder_.get();
  setNativeCallbackObserver([r](const std::string& name) { r->callback(name); });
}

void Platform::stopRecording() {
  if (!recorder_) return;
  setNativeCallbackObserver(nullptr);
  std::string error;
  if (!recorder_->finish(error)) logError(error);
  recorder_.reset();
}

void Platform::surfaceCreated() {
  if (!engineStarted_) return;  // the engine starts once the surface has a size
  RenderBackend& be = Engine::get().renderer();
  if (!released_ && contextLive_) {
    // A context lost while the app ran (no pause came first): what only lived on the GPU is gone.
    // The backend lets go of its objects on the new context, where none of them exist: the
    // errors that leaves behind belong to no one.
    logWarning("the GL context was replaced without a pause: canvases drawn since the last pause are lost");
    be.releaseContext();
    while (glGetError() != GL_NO_ERROR) {
    }
    contextLive_ = false;
    released_ = true;
  }
  restoreRenderer();
  clock_.reset();
}

bool Platform::restoreRenderer() {
  if (contextLive_) return true;
  if (!released_) return false;  // no renderer that could take a context
  std::string error;
  contextLive_ = Engine::get().renderer().restoreContext(error);
  released_ = !contextLive_;
  if (!contextLive_ && !restoreFailed_) logError("the GLES renderer cannot use the new context: " + error);
  restoreFailed_ = !contextLive_;
  return contextLive_;
}

void Platform::surfaceChanged(int widthPixels, int heightPixels, float density) {
  if (widthPixels <= 0 || heightPixels <= 0) return;
  const bool resized = engineStarted_ && (widthPixels != surfaceW_ || heightPixels != surfaceH_);
  surfaceW_ = widthPixels;
  surfaceH_ = heightPixels;
  density_ = density > 0 && std::isfinite(density) ? density : 1.0f;
  if (resized) {
    // The game keeps the window it was laid out for; the new surface shows it stretched.
    logWarning("the surface changed size to " + std::to_string(widthPixels) + " x " +
               std::to_string(heightPixels) + " pixels; the game keeps its layout");
  }
  if (engineStarted_) return;
  std::string error;
  if (!startEngine(error)) logError(error);
}

Vec2 Platform::toWindow(float xPixels, float yPixels) const {
  const float x = xPixels / static_cast<float>(surfaceW_) * window_.width;
  const float yDown = yPixels / static_cast<float>(surfaceH_) * window_.height;
  return Vec2(x, window_.height - yDown);
}

void Platform::deliverTouch(TouchPhase phase, const Vec2& p) {
  if (touchObserver_) touchObserver_(phase, p);
  if (recorder_) recorder_->touch(phase, p);
  director().queueTouch(phase, p);
}

void Platform::applyTouch(const InputEvent& e) {
  const Vec2 p = toWindow(e.x, e.y);
  switch (e.action) {
    case kActionDown:
    case kActionPointerDown:
      // The first finger is the touch; the others are ignored until it lifts.
      if (touching_) return;
      touching_ = true;
      touchId_ = e.pointer;
      lastPoint_ = p;
      deliverTouch(TouchPhase::Began, p);
      return;
    case kActionMove:
      if (!touching_ || e.pointer != touchId_) return;
      lastPoint_ = p;
      deliverTouch(TouchPhase::Moved, p);
      return;
    case kActionUp:
    case kActionPointerUp:
      if (!touching_ || e.pointer != touchId_) return;
      touching_ = false;
      touchId_ = -1;
      deliverTouch(TouchPhase::Ended, p);
      return;
    case kActionCancel:
      cancelTouch();
      return;
    default:
      return;
  }
}

void Platform::cancelTouch() {
  if (touching_) deliverTouch(TouchPhase::Cancelled, lastPoint_);
  touching_ = false;
  touchId_ = -1;
}

void Platform::applyInput() {
  std::deque<InputEvent> events;
  {
    std::lock_guard<std::mutex> lock(inputMutex_);
    events.swap(input_);
  }
  if (!engineStarted_ || surfaceW_ <= 0 || surfaceH_ <= 0) return;
  for (const InputEvent& e : events) {
    if (e.back) {
      if (recorder_) recorder_->backKey();
      director().queueKey(KeyCode::Back, true);
      director().queueKey(KeyCode::Back, false);
    } else {
      applyTouch(e);
    }
  }
}

void Platform::draw() {
  RenderBackend& be = Engine::get().renderer();
  const RenderTarget surface = RenderTarget::window(surfaceW_, surfaceH_);
  be.clear(surface, Color4F(0, 0, 0, 1));
  director().renderFrame(surface.withScale(static_cast<float>(surfaceW_) / window_.width,
                                           static_cast<float>(surfaceH_) / window_.height));
}

void Platform::drawFrame(int64_t timeNanos) {
  if (!engineStarted_) return;
  applyInput();
  // Without a context the game holds (its canvases draw on the GPU); it is tried again each frame.
  if (!contextLive_ && !background_ && !restoreRenderer()) return;
  Director& d = director();
  const double interval = d.getAnimationInterval() > 0 ? d.getAnimationInterval() : 1.0 / 60.0;
  const int steps = clock_.advance(static_cast<double>(timeNanos) / 1e9, interval);
  for (int i = 0; i < steps; ++i) {
    d.mainLoop(interval);
    if (recorder_) recorder_->frameDone();
  }
  // The view shows whatever this call leaves in the surface: always one whole frame.
  if (contextLive_ && !background_) draw();
}

void Platform::pause() {
  if (!engineStarted_ || background_) return;
  applyInput();  // what the finger did before the pause reaches the game first
  cancelTouch();
  background_ = true;
  if (recorder_) recorder_->background();
  if (Application* app = Application::getInstance()) app->applicationDidEnterBackground();
  if (audio_) audio_->pauseAll();
  // The process may be killed from here on without another word: the save is on disk first.
  store().flush();
  store().sync();
  if (contextLive_) {
    // The view lets the context go once this returns: canvases come back to the CPU now.
    Engine::get().renderer().releaseContext();
    contextLive_ = false;
    released_ = true;
  }
}

void Platform::resume() {
  if (!engineStarted_ || !background_) return;
  background_ = false;
  if (recorder_) recorder_->foreground();
  if (Application* app = Application::getInstance()) app->applicationWillEnterForeground();
  if (audio_) audio_->resumeAll();
  clock_.reset();  // no catching up on the time spent away
}

void Platform::destroy() {
  {
    std::lock_guard<std::mutex> lock(inputMutex_);
    input_.clear();
  }
  if (!engineStarted_) return;
  stopRecording();
  store().flush();
  store().sync();
  audio_ = nullptr;
  Engine::shutdown();
  engineStarted_ = false;
  contextLive_ = false;
  released_ = false;
  background_ = false;
  touching_ = false;
  touchId_ = -1;
}

}  // namespace android
}  // namespace gm
