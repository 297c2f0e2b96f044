// Shared GoogleTest fixture: an engine on null backends, a capturing trace and frame helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/node.h"
#include "glimmora/trace.h"

namespace gmtest {

struct TraceEvent {
  std::string ev;
  std::string body;  // the fields as serialised JSON members, without braces
  bool has(const std::string& fragment) const { return body.find(fragment) != std::string::npos; }
};

// Keeps every trace event in memory.
class CapturingTrace : public gm::TraceSink {
 public:
  void emit(std::string_view ev, const gm::TraceFields& fields) override {
    events.push_back({std::string(ev), fields.body()});
  }
  std::vector<TraceEvent> named(const std::string& ev) const {
    std::vector<TraceEvent> out;
    for (const TraceEvent& e : events) {
      if (e.ev == ev) out.push_back(e);
    }
    return out;
  }
  void clear() { events.clear(); }
  std::vector<TraceEvent> events;
};

// Starts the engine with the memory store, silent audio, null services and the CPU renderer.
// Override screen() for another physical screen, or options() for other backends.
class EngineTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  virtual gm::Size screen() const { return gm::Size(768, 1024); }
  virtual void options(gm::EngineOptions& /*opts*/) {}

  void SetUp() override {
    gm::EngineOptions opts;
    opts.screenPixels = screen();
    opts.assetDir = GLIMMORA_ASSET_DIR;
    opts.trace = &trace;
    options(opts);
    gm::Engine::start(std::move(opts));
  }

  void TearDown() override {
    gm::Engine::shutdown();
    gm::setTraceSink(nullptr);
  }

  gm::Director& dir() { return *gm::Director::getInstance(); }

  void runFrames(int n) {
    for (int i = 0; i < n; ++i) dir().mainLoop(kFrame);
  }

  // Down, one frame, up, one frame (as the harness's `tap`).
  void tap(float x, float y) {
    dir().queueTouch(gm::TouchPhase::Began, gm::Vec2(x, y));
    runFrames(1);
    dir().queueTouch(gm::TouchPhase::Ended, gm::Vec2(x, y));
    runFrames(1);
  }

  // A new scene holding `layer` (when given), run as the first scene; the scene is returned.
  gm::Scene* startScene(gm::Layer* layer = nullptr) {
    gm::Scene* scene = gm::Scene::create();
    if (layer != nullptr) scene->addChild(layer);
    dir().runWithScene(scene);
    return scene;
  }

  CapturingTrace trace;
};

// An engine whose running scene holds one plain node, for tests of what runs on a node.
class NodeInSceneTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    scene = startScene();
    node = gm::Node::create();
    scene->addChild(node);
  }
  gm::Scene* scene = nullptr;
  gm::Node* node = nullptr;
};

}  // namespace gmtest
