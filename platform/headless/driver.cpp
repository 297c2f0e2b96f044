// The headless driver: virtual clock, script commands, node dumps and shots.
#include "headless/driver.h"

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "glimmora/application.h"
#include "glimmora/audio.h"
#include "glimmora/callbacks.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/node.h"
#include "egl/egl_context.h"
#include "glimmora/render.h"
#include "glimmora/render_gles.h"
#include "glimmora/services.h"
#include "glimmora/store.h"
#include "glimmora/test_hooks.h"
#include "glimmora/texture.h"
#include "glimmora/trace.h"
#include "headless/replay.h"
#include "standins/stand_ins.h"

namespace gm {
namespace headless {

namespace {
std::function<void()>& beforeFrameHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void setBeforeFrameHook(std::function<void()> hook) { beforeFrameHook() = std::move(hook); }

Driver::Driver(const Options& options, JsonlTraceSink* sink, LaunchFn launch)
    : options_(options),
      sink_(sink),
      launch_(std::move(launch)),
      window_(windowForScreen(options.screenWidth, options.screenHeight)) {
  // Shots may go where the command line already lets this run write or read its files.
  if (!options.script.empty() && options.script != "-") guard_.allowFolderOf(options.script);
  if (options.storeGiven) guard_.allowFolderOf(options.store);
  if (!options.trace.empty() && options.trace != "-") guard_.allowFolderOf(options.trace);
  if (!options.autoplay.empty()) guard_.allowFolder(options.autoplay);
  if (!options.shots.empty()) guard_.allowFolder(options.shots);
  if (!options.script.empty() && options.script != "-") guard_.protect(options.script);
  if (!options.store.empty()) guard_.protect(options.store);
  if (!options.trace.empty() && options.trace != "-") guard_.protect(options.trace);
}

Driver::~Driver() { shutdown(); }

void Driver::startEngine() {
  if (engineStarted_) return;
  EngineOptions eo;
  eo.screenPixels = Size(static_cast<float>(options_.screenWidth),
                         static_cast<float>(options_.screenHeight));
  eo.assetDir = options_.assets;
  eo.seed = options_.seed;
  // No --store: a fresh store of the run's own, in memory, gone when the run ends.
  eo.storeFile = options_.store.empty() ? makeMemoryStore() : makeFileStore(options_.store);
  // The trace's `flush` line stands where the write ended, which the disk's speed must not move.
  eo.storeWaitsForWrites = true;
  eo.audio = makeSilentAudio();
  eo.services = makeNullServices(options_.language);
  eo.trace = sink_;
  if (options_.renderer == "gles") eo.renderer = startGles();
  Engine::start(std::move(eo));
  engineStarted_ = true;
  if (options_.standInsGiven && options_.standIns) {
    standins::Hooks hooks;
    hooks.quit = [this] { quitRequested_ = true; };
    // No clipboard here: the text is in the stand-in's trace event.
    hooks.copyText = [](const std::string&) { return true; };
    standIns_ = std::make_unique<standins::StandIns>(std::move(hooks), standins::defaultSettings());
    standIns_->attach();
  }
}

// A renderer that cannot start says so in one line; the CPU renderer then draws.
std::unique_ptr<RenderBackend> Driver::startGles() {
  std::string error;
  gl_ = egl::HeadlessContext::create(error);
  std::unique_ptr<RenderBackend> be;
  GlesOptions gles;
  gles.keepCanvasesEvery = options_.keepCanvasesEvery;
  if (gl_) be = makeGlesRenderer(gles, error);
  if (!be) {
    std::cerr << "glimmora: the GLES renderer cannot start (" << error
              << "); drawing with the CPU renderer\n";
    gl_.reset();
  }
  return be;
}

// Background: the context goes as Android takes it from a paused app (canvases are kept on the
// CPU first); foreground: a new one, on which every texture and canvas comes back.
bool Driver::loseContext() {
  if (!options_.loseContext || !gl_) return true;
  Engine::get().renderer().releaseContext();
  gl_.reset();
  lostContext_ = true;
  return true;
}

bool Driver::restoreContext(std::string& error) {
  if (!lostContext_) return true;
  gl_ = egl::HeadlessContext::create(error);
  if (!gl_ || !Engine::get().renderer().restoreContext(error)) {
    error = "the GLES context could not be made again: " + error;
    return false;
  }
  lostContext_ = false;
  return true;
}

void Driver::shutdown() {
  if (!engineStarted_) return;
  engineStarted_ = false;
  standIns_.reset();  // its nodes go before the engine does
  Engine::shutdown();
  gl_.reset();  // after the renderer, which lets go of its GL objects on it
  setTraceSink(nullptr);
}

bool Driver::ensureApplication(std::string& error) {
  if (appStarted_) return true;
  if (appFailed_) {
    error = "the application could not be created";
    return false;
  }
  appStarted_ = true;
  if (!launch_ || !launch_()) {
    appStarted_ = false;
    appFailed_ = true;
    error = "the application could not be created";
    return false;
  }
  return true;
}

bool Driver::runFrames(uint64_t count, std::string& error) {
  if (count == 0) return true;
  if (!ensureApplication(error)) return false;
  Director& d = director();
  for (uint64_t i = 0; i < count && !quitRequested_; ++i) {
    ++frames_;
    if (sink_) sink_->setFrame(frames_);
    // The stand-ins' clocks first: a panel shown in a frame counts from the next one.
    if (standIns_) standIns_->update(kFrameSeconds);
    if (quitRequested_) break;
    if (beforeFrameHook()) beforeFrameHook()();
    d.mainLoop(kFrameSeconds);
  }
  return true;
}

void Driver::queueTouch(int phase, double x, double y) {
  static const TouchPhase kPhases[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended,
                                       TouchPhase::Cancelled};
  const Vec2 point(static_cast<float>(x), static_cast<float>(y));
  if (standIns_ && standIns_->touch(kPhases[phase & 3], point)) return;
  director().queueTouch(kPhases[phase & 3], point);
}

bool Driver::encodeShot(std::vector<uint8_t>& png, std::string& error) {
  bool encoded = false;
  if (keepShotFrames_) {
    PixelBuffer frame;
    frame.resize(window_.width, window_.height);
    director().renderFrame(frame);
    encoded = encodePng(frame, png);
    shotFrame_ = std::move(frame);
  } else {
    // Encoded from the renderer's own picture: no copy of the frame at the moment of a shot.
    encoded = director().renderFrame(window_.width, window_.height,
                                     [&png](const PixelBuffer& frame) { return encodePng(frame, png); });
  }
  if (!encoded) error = "could not encode the frame as PNG";
  return encoded;
}

bool Driver::writeShot(const std::string& path, std::string& error) {
  std::string file;
  if (!guard_.resolve(path, file, error)) return false;
  std::vector<uint8_t> png;
  if (!encodeShot(png, error)) return false;
  return writeFileReplacing(file, png.data(), png.size(), error);
}

void Driver::dumpNode(Node* node, const std::string& parentPath, const std::string* name) {
  // Unnamed nodes show their type in the path, so a path never has an empty step.
  const std::string& own = node->getName();
  std::string step = own.empty() ? std::string(node->getTypeName()) : own;
  std::string path = parentPath.empty() ? step : parentPath + "/" + step;
  // Drawing order: negative z below the node, the rest above it.
  std::vector<Node*> children = node->getChildren();
  for (auto& c : children) c->retain();
  size_t i = 0;
  for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
    dumpNode(children[i], path, name);
  if (!name || own == *name) {
    TraceFields f;
    f.str("path", path);
    node->describe(f);
    trace("node", f);
  }
  for (; i < children.size(); ++i) dumpNode(children[i], path, name);
  for (auto& c : children) c->release();
}

void Driver::dump(const std::string& name) {
  Scene* scene = director().getRunningScene();
  if (!scene) return;
  dumpNode(scene, "", name.empty() ? nullptr : &name);
}

bool Driver::check(const Command& cmd, std::string& error) {
  switch (cmd.op) {
    case Op::Background:
    case Op::Foreground:
    case Op::Callback:
    case Op::CallbackThread:
      // The activity can only call into a running application.
      if (!checkedStarted_) {
        static const char* const kNames[] = {"callback", "callback-thread", "background",
                                             "foreground"};
        const int which = cmd.op == Op::Callback ? 0 : cmd.op == Op::CallbackThread ? 1
                          : cmd.op == Op::Background ? 2 : 3;
        error = std::string(kNames[which]) +
                ": the application does not exist yet (it is created at the first frame)";
        return false;
      }
      break;
    case Op::Shot: {
      std::string resolved;
      if (!guard_.resolve(cmd.text, resolved, error)) {
        error = "shot: " + error;
        return false;
      }
      break;
    }
    default:
      break;
  }
  if (runsFrames(cmd)) checkedStarted_ = true;
  return true;
}

Driver::Outcome Driver::execute(const Command& cmd, std::string& error) {
  auto fail = [&](Outcome kind, const std::string& what) {
    error = what;
    return kind;
  };
  switch (cmd.op) {
    case Op::Wait:
    case Op::Frames:
      if (!runFrames(cmd.frames, error)) return Outcome::Failure;
      break;
    case Op::Down:
      queueTouch(0, cmd.x1, cmd.y1);
      break;
    case Op::Move:
      queueTouch(1, cmd.x1, cmd.y1);
      break;
    case Op::Up:
      queueTouch(2, cmd.x1, cmd.y1);
      break;
    case Op::Cancel:
      queueTouch(3, cmd.x1, cmd.y1);
      break;
    case Op::Tap:
      if (!ensureApplication(error)) return Outcome::Failure;
      queueTouch(0, cmd.x1, cmd.y1);
      if (!runFrames(1, error)) return Outcome::Failure;
      queueTouch(2, cmd.x1, cmd.y1);
      if (!runFrames(1, error)) return Outcome::Failure;
      break;
    case Op::Drag: {
      if (!ensureApplication(error)) return Outcome::Failure;
      queueTouch(0, cmd.x1, cmd.y1);
      for (int i = 1; i <= cmd.steps; ++i) {
        // The last move lands exactly on the end point, whatever the rounding on the way.
        const double f = static_cast<double>(i) / cmd.steps;
        const double x = i == cmd.steps ? cmd.x2 : cmd.x1 + (cmd.x2 - cmd.x1) * f;
        const double y = i == cmd.steps ? cmd.y2 : cmd.y1 + (cmd.y2 - cmd.y1) * f;
        queueTouch(1, x, y);
        if (!runFrames(1, error)) return Outcome::Failure;
      }
      queueTouch(2, cmd.x2, cmd.y2);
      if (!runFrames(1, error)) return Outcome::Failure;
      break;
    }
    case Op::KeyBack:
      if (!standIns_ || !standIns_->backKey(true)) director().queueKey(KeyCode::Back, true);
      if (!standIns_ || !standIns_->backKey(false)) director().queueKey(KeyCode::Back, false);
      break;
    case Op::Callback:
      invokeNativeCallback(cmd.text);
      break;
    case Op::CallbackThread: {
      // The activity's own thread: the call must hand its work to the engine thread.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
      // No threads in this build: the engine thread makes the call as another thread would.
      AsAnotherThread caller;
      invokeNativeCallback(cmd.text);
#else
      std::thread caller([name = cmd.text] { invokeNativeCallback(name); });
      caller.join();
#endif
      break;
    }
    case Op::Background:
    case Op::Foreground: {
      Application* app = Application::getInstance();
      if (!appStarted_ || !app) return fail(Outcome::Error, "the application does not exist yet");
      if (cmd.op == Op::Background) {
        app->applicationDidEnterBackground();
        loseContext();
      } else {
        if (!restoreContext(error)) return Outcome::Failure;
        app->applicationWillEnterForeground();
      }
      break;
    }
    case Op::Shot:
      if (!writeShot(cmd.text, error)) {
        error = "shot: " + error;
        return Outcome::Failure;
      }
      break;
    case Op::Dump:
      dump(cmd.text);
      break;
    case Op::Get: {
      TraceFields f;
      f.str("key", cmd.text);
      const auto& values = store().values();
      auto it = values.find(cmd.text);
      if (it == values.end()) {
        f.null("value").null("type");
      } else if (it->second.type == StoreValue::Type::Bool) {
        f.boolean("value", it->second.boolValue).str("type", "bool");
      } else {
        f.integer("value", it->second.intValue).str("type", "int");
      }
      trace("value", f);
      break;
    }
    case Op::Set: {
      // The harness's own write is setup, not game behaviour: keep it out of the trace.
      if (sink_) sink_->setSilenced(true);
      if (cmd.setIsBool)
        store().setBool(cmd.text, cmd.setBool);
      else
        store().setInt(cmd.text, cmd.setInt);
      // A failed write is not a script error: the store has said so in one line, keeps the value
      // in memory and writes it at the next flush that can, and the game goes on as it would.
      store().flush();
      // Confirmed only once it is in the file: a kill after the next line loses nothing.
      store().sync();
      if (sink_) sink_->setSilenced(false);
      break;
    }
    case Op::Echo:
      trace("echo", TraceFields().str("text", cmd.text));
      break;
    case Op::Quit:
      return Outcome::Quit;
    case Op::Test: {
      std::string problem = runTestHook(cmd.text, cmd.args);
      if (!problem.empty()) return fail(Outcome::Error, "test " + cmd.text + ": " + problem);
      break;
    }
  }
  return quitRequested_ ? Outcome::Quit : Outcome::Continue;
}

namespace {

struct Line {
  int number;
  std::string text;
};

bool readScriptFile(const std::string& path, std::vector<Line>& lines, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read the script: " + std::strerror(errno);
    return false;
  }
  std::string text;
  int n = 0;
  while (std::getline(in, text)) lines.push_back({++n, text});
  if (in.bad()) {
    error = path + ": cannot read the script";
    return false;
  }
  return true;
}

}  // namespace

int runScriptSession(const Options& options, LaunchFn launch) {
  const bool pipe = options.script == "-";
  const bool replay = !options.replay.empty();
  const std::string scriptName = pipe ? "<stdin>" : replay ? options.replay : options.script;
  std::vector<Line> lines;
  std::vector<Command> commands;
  std::string error;

  // A closed trace reader must end the run with an error, not kill it silently.
  ::signal(SIGPIPE, SIG_IGN);

  if (replay) {
    if (!loadRecording(options.replay, options, commands, error)) {
      std::cerr << error << '\n';
      return 2;
    }
  } else if (!pipe && !options.script.empty()) {
    if (!readScriptFile(options.script, lines, error)) {
      std::cerr << error << '\n';
      return 2;
    }
    for (const Line& l : lines) {
      Command cmd;
      bool blank = false;
      if (!parseLine(l.text, cmd, blank, error)) {
        std::cerr << scriptError(scriptName, l.number, error) << '\n';
        return 2;
      }
      if (blank) continue;
      cmd.line = l.number;
      commands.push_back(std::move(cmd));
    }
  }

  Driver driver(options, nullptr, std::move(launch));

  // Whole-script checks come before the game starts (and before the trace file is created), so
  // a bad script changes nothing.
  if (!pipe) {
    for (const Command& cmd : commands) {
      if (!driver.check(cmd, error)) {
        std::cerr << scriptError(scriptName, cmd.line, error) << '\n';
        return 2;
      }
    }
  }
  std::unique_ptr<JsonlTraceSink> sink;
  if (!options.trace.empty()) {
    sink.reset(JsonlTraceSink::open(options.trace, error));
    if (!sink) {
      std::cerr << "glimmora: " << error << '\n';
      return 2;
    }
  }
  driver.setSink(sink.get());
  driver.startEngine();
  int status = 0;
  auto runOne = [&](const Command& cmd) -> bool {
    Driver::Outcome outcome = driver.execute(cmd, error);
    if (sink && !sink->flush()) {
      std::cerr << "glimmora: the trace could not be written: " << sink->lastError() << '\n';
      status = 1;
      return false;
    }
    if (outcome == Driver::Outcome::Error || outcome == Driver::Outcome::Failure) {
      std::cerr << scriptError(scriptName, cmd.line, error) << '\n';
      status = outcome == Driver::Outcome::Error ? 2 : 1;
      return false;
    }
    return outcome == Driver::Outcome::Continue;
  };

  if (pipe) {
    std::string text;
    int n = 0;
    while (std::getline(std::cin, text)) {
      ++n;
      Command cmd;
      bool blank = false;
      if (!parseLine(text, cmd, blank, error) || (!blank && !driver.check(cmd, error))) {
        std::cerr << scriptError(scriptName, n, error) << '\n';
        status = 2;
        break;
      }
      if (blank) continue;
      cmd.line = n;
      if (!runOne(cmd)) break;
    }
  } else {
    for (const Command& cmd : commands) {
      if (!runOne(cmd)) break;
    }
  }
  driver.shutdown();
  if (sink && !sink->flush() && status == 0) {
    std::cerr << "glimmora: the trace could not be written: " << sink->lastError() << '\n';
    status = 1;
  }
  return status;
}

}  // namespace headless
}  // namespace gm
