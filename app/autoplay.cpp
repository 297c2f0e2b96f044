// The headless autoplay: a player that knows only what a child sees. It reads the running scene
// (node names, boxes, visibility) and answers with touches: Play on the main screen, Next
// whenever the button has slid in, the first item of an open dress-up strip, a long press on
// the massage applier, and otherwise a back-and-forth rub of the whole face with the current
// tool. Each finished task, the play area and the completion view are written as screenshots.
#include "app/autoplay.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/node.h"
#include "headless/driver.h"
#include "headless/trace_sink.h"

namespace {

using gm::Node;
using gm::Rect;
using gm::Vec2;
using gm::headless::Driver;

// A run that neither finishes nor gets anywhere ends instead of spinning for ever.
constexpr int kMaxRounds = 800;
constexpr int kMaxFruitlessRubs = 6;
constexpr double kRubSpacing = 36.0;

bool makeFolders(const std::string& folder) {
  struct stat st;
  if (folder.empty() || (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return true;
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash))) {
    return false;
  }
  return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

Node* findIn(Node* node, const std::string& name) {
  if (node->getName() == name) return node;
  for (Node* child : node->getChildren()) {
    if (Node* found = findIn(child, name)) return found;
  }
  return nullptr;
}

void collectPrefixed(Node* node, const std::string& prefix, std::vector<Node*>& out) {
  if (node->getName().compare(0, prefix.size(), prefix) == 0) out.push_back(node);
  for (Node* child : node->getChildren()) collectPrefixed(child, prefix, out);
}

Vec2 centreOf(const Node* node) {
  const Rect r = node->getWorldBoundingBox();
  return Vec2(r.midX(), r.midY());
}

class Player {
 public:
  Player(Driver& driver, std::string dir) : d_(driver), dir_(std::move(dir)) {
    const gm::headless::WindowSize w = driver.window();
    width_ = w.width;
    height_ = w.height;
  }

  int play() {
    std::string error;
    if (!d_.ensureApplication(error)) return fail(error);
    if (!wait(0.5) || !shot("01_main_screen")) return 1;
    if (!enterPlayArea()) return 1;
    if (!shot("02_play_area")) return 1;
    int fruitless = 0;
    for (int round = 0; round < kMaxRounds; ++round) {
      if (!scene()) return fail("the game has no running scene");
      std::vector<Node*> balloons;
      collectPrefixed(scene(), "Balloon_", balloons);
      if (!balloons.empty()) {
        if (!wait(2.0) || !shot("99_completion")) return 1;
        // Standard error: standard output may be carrying the trace.
        std::cerr << "glimmora: autoplay: the completion view was reached after " << tasks_
                  << " tasks; " << shots_ << " screenshots in " << dir_ << '\n';
        return 0;
      }
      if (Node* next = ready("Next_Item", true)) {
        char name[32];
        std::snprintf(name, sizeof name, "task_%02d", next->getTag());
        if (!shot(name)) return 1;
        ++tasks_;
        fruitless = 0;
        if (!tap(centreOf(next)) || !wait(2.5)) return 1;
        continue;
      }
      if (Node* applier = shown("Foundation_Applier")) {
        const Vec2 p = centreOf(applier);
        d_.queueTouch(0, p.x, p.y);
        if (!wait(8.5)) return 1;
        d_.queueTouch(2, p.x, p.y);
        if (!wait(1.0)) return 1;
        continue;
      }
      if (Node* item = firstDressUpItem()) {
        if (!tap(centreOf(item)) || !wait(2.0)) return 1;
        continue;
      }
      if (++fruitless > kMaxFruitlessRubs) {
        return fail("stuck after " + std::to_string(tasks_) +
                    " tasks: rubbing the face no longer brings the Next button");
      }
      if (!rubFace()) return 1;
    }
    return fail("no completion view after " + std::to_string(kMaxRounds) + " rounds");
  }

 private:
  int fail(const std::string& why) {
    std::cerr << "glimmora: autoplay: " << why << '\n';
    return 1;
  }
  bool stop(const std::string& why) {
    fail(why);
    return false;
  }

  gm::Scene* scene() const { return gm::director().getRunningScene(); }

  Node* find(const std::string& name) const { return scene() ? findIn(scene(), name) : nullptr; }

  Node* shown(const std::string& name) const {
    Node* n = find(name);
    return n && n->isShown() ? n : nullptr;
  }

  bool inWindow(const Node* n) const {
    const Vec2 c = centreOf(n);
    return c.x >= 0 && c.y >= 0 && c.x <= width_ && c.y <= height_;
  }

  // Shown and inside the window; with `atRest`, also not moving (nor its parent), as a player
  // waits for a button that slides in.
  Node* ready(const std::string& name, bool atRest) const {
    Node* n = shown(name);
    if (!n || !inWindow(n)) return nullptr;
    if (!atRest) return n;
    if (n->getNumberOfRunningActions() != 0) return nullptr;
    if (n->getParent() && n->getParent()->getNumberOfRunningActions() != 0) return nullptr;
    return n;
  }

  Node* firstDressUpItem() const {
    std::vector<Node*> items;
    if (scene()) collectPrefixed(scene(), "Item_Button[", items);
    for (Node* n : items) {
      if (n->isShown() && inWindow(n)) return n;
    }
    return nullptr;
  }

  bool frames(uint64_t n) {
    std::string error;
    if (d_.runFrames(n, error)) return true;
    return stop(error);
  }
  bool wait(double seconds) { return frames(gm::headless::framesForSeconds(seconds)); }

  bool tap(const Vec2& p) {
    d_.queueTouch(0, p.x, p.y);
    if (!frames(1)) return false;
    d_.queueTouch(2, p.x, p.y);
    return frames(1);
  }

  bool shot(const std::string& name) {
    std::string error;
    if (!d_.writeShot(dir_ + "/" + name + ".png", error)) {
      return stop("screenshot " + name + ": " + error);
    }
    ++shots_;
    return true;
  }

  bool enterPlayArea() {
    Node* play = nullptr;
    for (int i = 0; i < 40 && !(play = ready("Play_Item", false)); ++i) {
      if (!wait(0.25)) return false;
    }
    if (!play) return stop("the main screen shows no Play button");
    if (!tap(centreOf(play))) return false;
    for (int i = 0; i < 120; ++i) {
      if (!wait(0.25)) return false;
      if (scene() && scene()->traceName() == "RodiRir" && !gm::director().isInTransition()) {
        // The opening brings the character and the first tool in.
        return wait(3.5);
      }
    }
    return stop("the play area never became the running scene");
  }

  // The tool and its probe follow the finger at an offset of the step's own: one small move
  // shows it, then the probe is led back and forth over the whole face.
  bool rubFace() {
    Node* face = shown("Char_Layer");
    if (!face) return stop("no character to treat");
    const Vec2 start(width_ * 0.5f, height_ * 0.5f);
    d_.queueTouch(0, start.x, start.y);
    if (!frames(1)) return false;
    d_.queueTouch(1, start.x + 6, start.y);
    if (!frames(1)) return false;
    Vec2 offset(0, 0);
    if (Node* probe = find("Spare_Pimple")) {
      const Vec2 p = centreOf(probe);
      offset = Vec2(p.x - (start.x + 6), p.y - start.y);
    }
    const Rect box = face->getWorldBoundingBox();
    int row = 0;
    for (double y = box.minY() + kRubSpacing; y < box.maxY() - kRubSpacing;
         y += kRubSpacing, ++row) {
      const int columns = static_cast<int>((box.size.width - 2 * kRubSpacing) / kRubSpacing) + 1;
      for (int i = 0; i < columns; ++i) {
        const int k = row % 2 ? columns - 1 - i : i;
        const double x = box.minX() + kRubSpacing + k * kRubSpacing;
        d_.queueTouch(1, x - offset.x, y - offset.y);
        if (!frames(1)) return false;
      }
    }
    d_.queueTouch(2, start.x, start.y);
    return frames(1) && wait(2.0);
  }

  Driver& d_;
  std::string dir_;
  int width_ = 768;
  int height_ = 1024;
  int tasks_ = 0;
  int shots_ = 0;
};

}  // namespace

int runAutoplay(const std::string& dir, const gm::headless::Options& options,
                gm::headless::LaunchFn launch) {
  if (!makeFolders(dir)) {
    std::cerr << "glimmora: --autoplay: cannot create '" << dir << "': " << std::strerror(errno)
              << '\n';
    return 2;
  }
  std::unique_ptr<gm::headless::JsonlTraceSink> sink;
  if (!options.trace.empty()) {
    std::string error;
    sink.reset(gm::headless::JsonlTraceSink::open(options.trace, error));
    if (!sink) {
      std::cerr << "glimmora: " << error << '\n';
      return 2;
    }
  }
  // The folder exists now, so the driver lets the screenshots go there.
  Driver driver(options, sink.get(), std::move(launch));
  driver.startEngine();
  const int status = Player(driver, dir).play();
  driver.shutdown();
  if (sink && !sink->flush() && status == 0) {
    std::cerr << "glimmora: the trace could not be written: " << sink->lastError() << '\n';
    return 1;
  }
  return status;
}
