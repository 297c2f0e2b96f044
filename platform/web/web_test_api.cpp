// The page's test functions. Each answers with JSON (or a file path) and refuses, with one
// console line, when the page was not opened for testing.
#include "web/web_test_api.h"

#include <emscripten/emscripten.h>

#include <sstream>
#include <string>
#include <vector>

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/log.h"
#include "glimmora/node.h"
#include "glimmora/render_texture.h"
#include "glimmora/store.h"
#include "glimmora/test_hooks.h"
#include "glimmora/texture.h"
#include "glimmora/trace.h"
#include "headless/write_guard.h"
#include "web/web_platform.h"

namespace gm {
namespace web {
namespace {

bool g_enabled = false;
std::string g_answer;

bool allowed() {
  if (!g_enabled) logWarning("the page's test functions answer only on a page opened with ?test");
  return g_enabled && Engine::isStarted();
}

Node* findNode(Node* node, const std::string& name) {
  if (node->getName() == name) return node;
  for (Node* child : node->getChildren()) {
    if (Node* found = findNode(child, name)) return found;
  }
  return nullptr;
}

// Visible only when every ancestor is.
bool shown(const Node* node) {
  for (; node; node = node->getParent()) {
    if (!node->isVisible()) return false;
  }
  return true;
}

}  // namespace

void enableTestApi(bool on) { g_enabled = on; }

}  // namespace web
}  // namespace gm

using gm::web::g_answer;

// {"found":bool,"visible":bool,"tag":n,"box":[x,y,w,h],"scene":..,"transition":bool,
// "animating":bool,"frames":n}; the box in window points, origin bottom-left.
extern "C" EMSCRIPTEN_KEEPALIVE const char* glimmora_node(const char* name) {
  if (!gm::web::allowed()) return "null";
  gm::Scene* scene = gm::director().getRunningScene();
  gm::Node* node = scene && name ? gm::web::findNode(scene, name) : nullptr;
  gm::TraceFields f;
  f.boolean("found", node != nullptr);
  if (node) {
    const gm::Rect r = node->getWorldBoundingBox();
    f.boolean("visible", gm::web::shown(node))
        .integer("tag", node->getTag())
        .numbers("box", {r.origin.x, r.origin.y, r.size.width, r.size.height});
  }
  f.str("scene", scene ? scene->traceName() : "")
      .boolean("transition", gm::director().isInTransition())
      .boolean("animating", gm::director().isAnimating())
      .integer("frames", static_cast<long long>(gm::director().getFrameCount()));
  g_answer = "{" + f.body() + "}";
  return g_answer.c_str();
}

// The store's values as {"key":value,...}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* glimmora_store_values() {
  if (!gm::web::allowed()) return "null";
  std::string out = "{";
  bool first = true;
  for (const auto& [key, v] : gm::store().values()) {
    if (!first) out += ',';
    first = false;
    out += gm::TraceFields::quote(key) + ":";
    out += v.type == gm::StoreValue::Type::Bool ? (v.boolValue ? "true" : "false") : std::to_string(v.intValue);
  }
  g_answer = out + "}";
  return g_answer.c_str();
}

// "NAME ARG..." -> "" on success, else the hook's complaint.
extern "C" EMSCRIPTEN_KEEPALIVE const char* glimmora_test_hook(const char* line) {
  if (!gm::web::allowed()) return "the test functions are off";
  std::istringstream in(line ? line : "");
  std::string name, arg;
  std::vector<std::string> args;
  in >> name;
  while (in >> arg) args.push_back(arg);
  g_answer = gm::runTestHook(name, args);
  if (g_answer.empty()) {
    // Into the recording, if one runs; a refused hook changed nothing and would only stop a replay.
    std::string command = "test " + name;
    for (const std::string& a : args) command += " " + a;
    gm::web::recordCommand(command);
  }
  return g_answer.c_str();
}

namespace {

// `pixels` as a PNG file at `path` of the in-memory file system; the path, or "" on failure.
const char* writePng(const gm::PixelBuffer& pixels, const char* path) {
  std::vector<uint8_t> png;
  std::string error;
  if (!gm::encodePng(pixels, png) || !gm::headless::writeFileReplacing(path, png.data(), png.size(), error)) {
    return "";
  }
  return path;
}

}  // namespace

// The content of the render texture NAME of the running scene as PNG (the same content gives
// the same bytes, so that two reads compare); its path, or "" when there is none or it cannot
// be read.
extern "C" EMSCRIPTEN_KEEPALIVE const char* glimmora_canvas_png(const char* name) {
  if (!gm::web::allowed() || !gm::web::readyToDraw()) return "";
  gm::Scene* scene = gm::director().getRunningScene();
  auto* canvas = dynamic_cast<gm::RenderTexture*>(scene && name ? gm::web::findNode(scene, name) : nullptr);
  gm::PixelBuffer pixels;
  if (canvas == nullptr || !canvas->readPixels(pixels)) return "";
  return writePng(pixels, "/tmp/glimmora-canvas.png");
}

// The current frame as PNG in the in-memory file system; returns its path ("" on failure).
extern "C" EMSCRIPTEN_KEEPALIVE const char* glimmora_frame_png() {
  if (!gm::web::allowed() || !gm::web::readyToDraw()) return "";
  const gm::Size win = gm::director().getWinSize();
  gm::PixelBuffer frame;
  frame.resize(static_cast<int>(win.width), static_cast<int>(win.height));
  gm::director().renderFrame(frame);
  return writePng(frame, "/tmp/glimmora-frame.png");
}
