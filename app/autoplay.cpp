// The headless autoplay: a player that knows only what a child sees and what the scene graph
// says about it (node names, boxes, visibility, tags), and answers with touches alone. It taps
// Play, then plays each task with the tool that has come into the window: strokes along the
// marked areas for the painting tools, touches on the pimples, the dots and the marked spots,
// a long press on the massage applier, lenses and lash tool dropped onto the eyes, and a pick in
// every dress-up strip (one of them a locked item, unlocked the way the platform does after a
// rewarded video). It presses Next after every task and writes a screenshot of each task's end
// and of the celebration, plus a contact sheet of all of them.
#include "app/autoplay.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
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
#include "glimmora/texture.h"
#include "headless/driver.h"
#include "headless/script.h"
#include "headless/trace_sink.h"

namespace {

using gm::Node;
using gm::Rect;
using gm::Vec2;
using gm::headless::Driver;

// The headless driver as the player's device.
class DriverDevice : public AutoplayDevice {
 public:
  explicit DriverDevice(Driver& driver) : d_(driver) {}
  gm::headless::WindowSize window() const override { return d_.window(); }
  bool ensureApplication(std::string& error) override { return d_.ensureApplication(error); }
  bool runFrames(uint64_t count, std::string& error) override { return d_.runFrames(count, error); }
  void queueTouch(int phase, double x, double y) override { d_.queueTouch(phase, x, y); }
  bool background(std::string& error) override { return run("background", error); }
  bool foreground(std::string& error) override { return run("foreground", error); }
  bool callback(const std::string& name, std::string& error) override { return run("callback " + name, error); }
  bool writeShot(const std::string& path, gm::PixelBuffer* frame, std::string& error) override {
    d_.keepShotFrames(frame != nullptr);
    if (!d_.writeShot(path, error)) return false;
    if (frame) *frame = d_.takeShotFrame();
    return true;
  }
  bool resolveOutput(const std::string& path, std::string& file, std::string& error) override {
    return d_.guard().resolve(path, file, error);
  }

 private:
  bool run(const std::string& line, std::string& error) {
    gm::headless::Command cmd;
    bool blank = false;
    if (!gm::headless::parseLine(line, cmd, blank, error)) return false;
    return d_.execute(cmd, error) == Driver::Outcome::Continue;
  }
  Driver& d_;
};

// A run that neither finishes nor gets anywhere ends instead of spinning for ever.
constexpr int kMaxRounds = 2000;
constexpr int kMaxAttemptsPerTask = 12;
constexpr double kIdleGiveUpSeconds = 30.0;
// A finger glides at most this far (window points) between two move events.
constexpr float kStrokeStep = 10.0f;
// The dress-up category whose pick is a locked item, unlocked through the reward path.
constexpr int kLockedPickCategory = 6;
constexpr int kLockedPickItem = 7;
// Contact sheet: thumbnails at a quarter of the window, this many a row.
constexpr int kSheetScale = 4;
constexpr int kSheetColumns = 8;

const char* const kTools[] = {
    "Pimple_Remover",        "Cream_Tube",    "Foundation_Tube", "Powder_Brush_Head",
    "Second_Powder_Brush_Head", "Nose_Spot_Brush_Head", "Blush_Brush_Head", "Left_Lens",
    "Right_Lens",            "Eye_Shadow_Brush_Head", "Eyeliner", "Lash_Tool",
    "Brow_Pencil",           "Lipstick_Top"};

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

// "Check_Point[12]" -> 12; -1 when the name carries no index.
int indexOf(const std::string& name) {
  const size_t open = name.find('[');
  if (open == std::string::npos) return -1;
  return std::atoi(name.c_str() + open + 1);
}

Vec2 centreOf(const Rect& r) { return Vec2(r.midX(), r.midY()); }
Vec2 worldCentre(const Node* node) { return centreOf(node->getWorldBoundingBox()); }
// The box as the node's parent reports it: the numbers the game's hit tests compare.
Vec2 localCentre(const Node* node) { return centreOf(node->getBoundingBox()); }

class Player {
 public:
  // `sheet`: keep a thumbnail of every screenshot for the contact sheet.
  // `roundTrip`: background and foreground once, in the middle of the first painting stroke
  // (with --lose-context the GPU context is lost there, half-way through the canvas).
  Player(AutoplayDevice& device, std::string dir, bool sheet = true, bool roundTrip = false)
      : d_(device), dir_(std::move(dir)), sheet_(sheet), roundTrip_(roundTrip) {
    takeWindowSize();
  }
  // On the headless driver (the benchmarks' drivers too).
  Player(Driver& driver, std::string dir, bool sheet = true, bool roundTrip = false)
      : owned_(std::make_unique<DriverDevice>(driver)), d_(*owned_), dir_(std::move(dir)), sheet_(sheet),
        roundTrip_(roundTrip) {
    takeWindowSize();
  }

  // From the completion view: the gear opens the settings panel, whose home button leads
  // through the exit loading back to a new main screen.
  bool goHome() {
    // The celebration fans the panel out by itself; the gear is only needed when it did not.
    Node* home = nullptr;
    for (int i = 0; i < 20 && !(home = ready("Home_Item")); ++i) {
      if (!wait(0.25)) return false;
    }
    if (!home) {
      Node* gear = shown("Setting_Item");
      if (!gear) return stop("the completion view shows no settings button");
      if (!tap(worldCentre(gear)) || !wait(1.5)) return false;
      home = ready("Home_Item");
    }
    if (!home) return stop("the settings panel shows no home button");
    if (!tap(worldCentre(home))) return false;
    for (int i = 0; i < 240; ++i) {
      if (!wait(0.25)) return false;
      gm::Scene* s = scene();
      if (s && s->traceName() == "Mainscreen" && !gm::director().isInTransition()) return true;
    }
    return stop("the home button never led back to the main screen");
  }

  int play() {
    std::string error;
    if (!d_.ensureApplication(error)) return fail(error);
    if (!wait(0.5) || !shot("01_main_screen")) return 1;
    if (!enterPlayArea()) return 1;
    if (!shot("02_play_area")) return 1;
    double idle = 0;
    for (int round = 0; round < kMaxRounds; ++round) {
      if (!scene()) return fail("the game has no running scene");
      std::vector<Node*> balloons;
      collectPrefixed(scene(), "Balloon_", balloons);
      if (!balloons.empty()) {
        if (!wait(2.0) || !shot("99_completion") || !writeSheet()) return 1;
        // Standard error: standard output may be carrying the trace.
        std::cerr << "glimmora: autoplay: the completion view was reached after " << tasks_
                  << " tasks; " << shots_ << " screenshots and a contact sheet in " << dir_
                  << '\n';
        for (const std::string& note : notes_) std::cerr << "glimmora: autoplay: " << note << '\n';
        std::cerr << "glimmora: autoplay: touches per task:";
        for (size_t i = 0; i < perTask_.size(); ++i) std::cerr << ' ' << i + 1 << ':' << perTask_[i];
        std::cerr << "\nglimmora: autoplay: working areas:";
        for (size_t i = 0; i < reach_.size(); ++i) std::cerr << (i ? "; " : " ") << reach_[i];
        std::cerr << '\n';
        return 0;
      }
      if (Node* next = ready("Next_Item")) {
        const int tag = next->getTag();
        if (tag != tasks_ + 1) {
          return fail("task " + std::to_string(tasks_ + 1) + ": the Next button says task " +
                      std::to_string(tag));
        }
        char name[32];
        std::snprintf(name, sizeof name, "task_%02d", tag);
        if (!shot(name)) return 1;
        tasks_ = tag;
        perTask_.push_back(attempts_);
        attempts_ = 0;
        idle = 0;
        if (!tap(worldCentre(next)) || !waitUntilSettled()) return 1;
        continue;
      }
      bool acted = false;
      if (!act(acted)) return 1;
      if (acted) {
        idle = 0;
        if (++attempts_ > kMaxAttemptsPerTask) {
          return fail(stuck("touching " + what_ + " " + std::to_string(kMaxAttemptsPerTask) +
                            " times brings no Next button"));
        }
        continue;
      }
      if (!wait(0.25)) return 1;
      idle += 0.25;
      if (idle > kIdleGiveUpSeconds) {
        return fail(stuck("for " + std::to_string(static_cast<int>(kIdleGiveUpSeconds)) +
                          " s nothing on screen can be played"));
      }
    }
    return fail(stuck("no completion view after " + std::to_string(kMaxRounds) + " rounds"));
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
  std::string stuck(const std::string& why) const {
    return "stuck in task " + std::to_string(tasks_ + 1) + ": " + why;
  }

  gm::Scene* scene() const { return gm::director().getRunningScene(); }
  Node* find(const std::string& name) const { return scene() ? findIn(scene(), name) : nullptr; }
  Node* shown(const std::string& name) const {
    Node* n = find(name);
    return n && n->isShown() ? n : nullptr;
  }
  bool inWindow(const Vec2& c) const {
    return c.x >= 0 && c.y >= 0 && c.x <= width_ && c.y <= height_;
  }
  bool inWindow(const Node* n) const { return inWindow(worldCentre(n)); }

  // Shown, inside the window and at rest (nor its parent moving), as a player waits for a
  // button that slides in.
  Node* ready(const std::string& name) const {
    Node* n = shown(name);
    if (!n || !inWindow(n)) return nullptr;
    if (n->getNumberOfRunningActions() != 0) return nullptr;
    if (n->getParent() && n->getParent()->getNumberOfRunningActions() != 0) return nullptr;
    return n;
  }

  // Nothing staged is still on its way: the play area's pending sequences and the character's
  // zoom have run out.
  bool settled() const {
    Node* layer = find("RodiRir");
    Node* face = find("Char_Layer");
    return (!layer || layer->getNumberOfRunningActions() == 0) &&
           (!face || face->getNumberOfRunningActions() == 0);
  }
  bool waitUntilSettled() {
    for (int i = 0; i < 60; ++i) {
      if (!wait(0.25)) return false;
      if (settled()) return true;
    }
    return true;  // what is still moving is the caller's to judge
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

  // Touches are in window points; the finger glides in small moves of one frame each.
  bool down(const Vec2& p) {
    finger_ = p;
    d_.queueTouch(0, p.x, p.y);
    return frames(1);
  }
  bool glideTo(const Vec2& p) {
    const float dx = p.x - finger_.x, dy = p.y - finger_.y;
    const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(dx, dy) / kStrokeStep)));
    const Vec2 from = finger_;
    for (int i = 1; i <= n; ++i) {
      finger_ = Vec2(from.x + dx * i / n, from.y + dy * i / n);
      d_.queueTouch(1, finger_.x, finger_.y);
      if (!frames(1)) return false;
    }
    return true;
  }
  bool lift() {
    d_.queueTouch(2, finger_.x, finger_.y);
    return frames(1);
  }

  // The tool follows the finger at a distance of its own, and its working area (the invisible
  // probe) at another, both in the character's coordinates. One small move shows where it is;
  // from then on the finger is placed so that the working area lands on what the child aims at.
  bool startStroke() {
    Node* face = find("Char_Layer");
    Node* probe = find("Spare_Pimple");
    if (!face || !probe) return stop(stuck("the play area has no character or tool probe"));
    if (!down(Vec2(width_ * 0.85f, height_ * 0.12f))) return false;
    if (!glideTo(Vec2(finger_.x - 4, finger_.y))) return false;
    const Vec2 p = face->convertToNodeSpace(finger_);
    const Vec2 q = localCentre(probe);
    offset_ = Vec2(q.x - p.x, q.y - p.y);
    if (tool_) noteReach(probe);
    return true;
  }
  // Where the finger goes for the working area to centre on `target` (numbers as the target's
  // parent reports its box).
  Vec2 fingerFor(const Vec2& target) const {
    Node* face = find("Char_Layer");
    return face->convertToWorldSpace(Vec2(target.x - offset_.x, target.y - offset_.y));
  }
  bool strokeThrough(const std::vector<Vec2>& targets, int holdFrames = 0, bool painting = false) {
    if (!startStroke()) return false;
    for (size_t i = 0; i < targets.size(); ++i) {
      if (!glideTo(fingerFor(targets[i]))) return false;
      if (holdFrames && !frames(holdFrames)) return false;
      if (painting && roundTrip_ && i + 1 == (targets.size() + 1) / 2 && !awayAndBack()) return false;
    }
    return lift() && waitUntilSettled();
  }
  // The app goes to the background with the finger down and comes back half a second later.
  bool awayAndBack() {
    roundTrip_ = false;
    std::string error;
    if (!d_.background(error)) return stop(error);
    if (!wait(0.5)) return false;
    if (!d_.foreground(error)) return stop(error);
    if (!wait(0.5)) return false;
    notes_.push_back("background and foreground half-way through a stroke in task " +
                     std::to_string(tasks_ + 1));
    return true;
  }
  // Small circles of the finger over one spot, as a child rubs.
  bool rub(const Vec2& target, int moves) {
    if (!startStroke()) return false;
    const Vec2 c = fingerFor(target);
    if (!glideTo(c)) return false;
    for (int i = 0; i < moves; ++i) {
      const double a = i * 1.1;
      if (!glideTo(Vec2(c.x + 6 * std::cos(a), c.y + 6 * std::sin(a)))) return false;
    }
    return lift() && wait(0.5) && waitUntilSettled();
  }

  // The tool that has come into the window, once no tool is on its way any more (a tool in
  // its box may wait in the window while the one in use still glides to its place).
  Node* activeTool() const {
    Node* first = nullptr;
    for (const char* name : kTools) {
      Node* n = shown(name);
      if (!n || !inWindow(n)) continue;
      // Brush heads keep their bristle animation running while they work: judge by the handle.
      Node* mover = n;
      std::string handle(name);
      const size_t head = handle.rfind("_Head");
      if (head != std::string::npos) {
        handle.replace(head, 5, "_Handle");
        mover = find(handle);
      }
      if (mover && mover->getNumberOfRunningActions() != 0) return nullptr;
      if (!first) first = n;
    }
    return first;
  }

  std::vector<Node*> indexed(const std::string& prefix) const {
    std::vector<Node*> out;
    if (scene()) collectPrefixed(scene(), prefix, out);
    std::sort(out.begin(), out.end(), [](Node* a, Node* b) {
      return indexOf(a->getName()) < indexOf(b->getName());
    });
    return out;
  }

  // The marks of the area a painting tool must cover: those laid out on the character (the rest
  // wait far outside it).
  std::vector<Vec2> paintPath() {
    std::vector<Vec2> pts;
    for (Node* n : indexed("Check_Point[")) {
      const Vec2 c = localCentre(n);
      if (std::fabs(c.x) < 4 * width_ && std::fabs(c.y) < 4 * height_) {
        pts.push_back(c);
        aims_.push_back(n);
      }
    }
    if (pts.size() <= 40) return pts;  // a line along one feature: follow it in its order
    // The whole face: back and forth in rows, top to bottom.
    std::sort(pts.begin(), pts.end(), [](const Vec2& a, const Vec2& b) { return a.y > b.y; });
    std::vector<Vec2> path;
    size_t i = 0;
    bool leftToRight = true;
    while (i < pts.size()) {
      size_t j = i;
      while (j < pts.size() && pts[i].y - pts[j].y < 20) ++j;
      std::sort(pts.begin() + i, pts.begin() + j, [&](const Vec2& a, const Vec2& b) {
        return leftToRight ? a.x < b.x : a.x > b.x;
      });
      path.insert(path.end(), pts.begin() + i, pts.begin() + j);
      leftToRight = !leftToRight;
      i = j;
    }
    return path;
  }

  // One attempt at whatever the screen offers now; `acted` says whether anything was touched.
  bool act(bool& acted) {
    acted = false;
    if (!settled()) return true;
    if (Node* applier = shown("Foundation_Applier")) {
      acted = true;
      what_ = "the massage applier";
      return massage(applier);
    }
    if (dressUpOpen()) {
      acted = true;
      what_ = "the dress-up strip";
      return pick();
    }
    Node* tool = activeTool();
    if (!tool) return true;
    tool_ = tool;
    aims_.clear();
    acted = true;
    const std::string name = tool->getName();
    what_ = "the face with " + name;
    if (name == "Pimple_Remover") {
      // First the pimples, then (tool turned round) the rashes they left: the tag says which.
      std::vector<Vec2> spots;
      for (Node* rash : indexed("Pimple_Rash[")) {
        if (rash->getTag() == 1 || rash->getTag() == 3) {
          spots.push_back(localCentre(rash));
          aims_.push_back(rash);
        }
      }
      if (spots.empty()) {
        acted = false;
        return true;
      }
      return strokeThrough(spots, 6) && wait(1.5);
    }
    if (name == "Foundation_Tube") {
      for (Node* dot : indexed("Foundation_Dot[")) {
        if (dot->getTag() == 1) {
          aims_.push_back(dot);
          return strokeThrough({localCentre(dot)}, 6) && wait(0.8);
        }
      }
      acted = false;
      return true;
    }
    if (name == "Nose_Spot_Brush_Head") {
      Node* spot = find("Nose_Hint");
      if (!spot) return stop(stuck("no nose-spot marker"));
      aims_.push_back(spot);
      return rub(localCentre(spot), 64);
    }
    if (name == "Blush_Brush_Head") {
      // The child rubs where the marker pulses on the cheek.
      Node* spot = find("Nose_Hint");
      if (!spot) return stop(stuck("no blush marker"));
      aims_.push_back(spot);
      return rub(localCentre(spot), 64);
    }
    if (name == "Left_Lens" || name == "Right_Lens") {
      Node* eye = find(name == "Left_Lens" ? "EyeBall_Left" : "EyeBall_Right");
      if (!eye) return stop(stuck("no eye for the lens"));
      aims_.push_back(eye);
      return strokeThrough({localCentre(eye)}, 3) && wait(1.0);
    }
    if (name == "Lash_Tool") {
      Node* left = find("EyeLash_Left");
      Node* right = find("EyeLash_Right");
      if (!left || !right) return stop(stuck("no lashes"));
      Node* eye = left->isVisible() ? right : left;
      aims_.push_back(eye);
      return strokeThrough({localCentre(eye)}, 3) && wait(3.0);
    }
    const std::vector<Vec2> path = paintPath();
    if (path.empty()) return stop(stuck("no marked area for " + name));
    return strokeThrough(path, 0, true) && wait(0.5);
  }

  // Play-testing: how far the working area (where the stamp erases and what the hit tests use)
  // lies from where the tool is drawn, and how big it is, once per tool.
  void noteReach(Node* probe) {
    const std::string name = tool_->getName();
    for (const std::string& r : reach_) {
      if (r.compare(0, name.size() + 1, name + " ") == 0) return;
    }
    const Rect drawn = tool_->getWorldBoundingBox();
    const Rect area = probe->getWorldBoundingBox();
    const Vec2 c = centreOf(area);
    const float dx = std::max({drawn.minX() - c.x, 0.0f, c.x - drawn.maxX()});
    const float dy = std::max({drawn.minY() - c.y, 0.0f, c.y - drawn.maxY()});
    // The marks a painting tool must cover count where their numbers say, in window points,
    // while the face is drawn zoomed: how far apart the two lie.
    float apart = 0;
    for (Node* n : aims_) {
      const Vec2 c = localCentre(n), w = worldCentre(n);
      apart = std::max(apart, std::hypot(w.x - c.x, w.y - c.y));
    }
    char text[200];
    std::snprintf(text, sizeof text, "%s %.0fx%.0f, %.0f pt off the tool, targets drawn up to %.0f pt away",
                  name.c_str(), area.size.width, area.size.height, std::hypot(dx, dy), apart);
    reach_.push_back(text);
  }

  bool massage(Node* applier) {
    // The child presses where the applier is drawn; the game tests the press against the box
    // as the character layer reports it, so aim where both agree when they do.
    const Rect drawn = applier->getWorldBoundingBox();
    const Rect box = applier->getBoundingBox();
    const float x0 = std::max(drawn.minX(), box.minX()), x1 = std::min(drawn.maxX(), box.maxX());
    const float y0 = std::max(drawn.minY(), box.minY()), y1 = std::min(drawn.maxY(), box.maxY());
    Vec2 at = centreOf(drawn);
    if (x0 < x1 && y0 < y1) {
      at = Vec2((x0 + x1) / 2, (y0 + y1) / 2);
    } else {
      at = centreOf(box);
      notes_.push_back("the massage applier is drawn away from where it reacts to a press");
    }
    finger_ = at;
    if (!down(at) || !wait(8.5)) return false;
    return lift() && waitUntilSettled();
  }

  std::vector<Node*> itemButtons() const { return indexed("Item_Button["); }

  bool dressUpOpen() const {
    for (Node* b : itemButtons()) {
      if (b->isShown() && inWindow(b)) return true;
    }
    return false;
  }

  // The lock drawn on an item button, if it is still locked.
  Node* lockOn(Node* button) const {
    for (Node* child : button->getChildren()) {
      if (child->getName().compare(0, 10, "Lock_Icon[") != 0 || !child->isVisible()) continue;
      const Vec2 c = child->getPosition();
      const gm::Size s = button->getContentSize();
      if (c.x >= 0 && c.y >= 0 && c.x <= s.width && c.y <= s.height) return child;
    }
    return nullptr;
  }

  // The strip list glides back to its first item after it opens: wait until it has stopped.
  bool waitForStrip() {
    Vec2 last(-1e9f, -1e9f);
    for (int i = 0; i < 40; ++i) {
      std::vector<Node*> buttons = itemButtons();
      if (buttons.empty()) return true;
      const Vec2 now = worldCentre(buttons.front());
      if (now.x == last.x && now.y == last.y && settled()) return true;
      last = now;
      if (!frames(6)) return false;
    }
    return true;
  }

  bool swipeStrip(Node* button) {
    const Vec2 c = worldCentre(button);
    const float y = c.y;
    finger_ = Vec2(width_ * 0.75f, y);
    if (!down(finger_) || !glideTo(Vec2(width_ * 0.25f, y)) || !frames(10) || !lift()) {
      return false;
    }
    return wait(1.5) && waitForStrip();
  }

  bool pick() {
    if (!waitForStrip()) return false;
    const int category = picks_ + 1;
    const bool locked = category == kLockedPickCategory;
    const int item = locked ? kLockedPickItem : (category - 1) % 6 + 1;
    Node* button = nullptr;
    for (Node* b : itemButtons()) {
      if (b->getTag() == item) button = b;
    }
    if (!button) return stop(stuck("the dress-up strip has no item " + std::to_string(item)));
    for (int i = 0; i < 3 && !inWindow(button); ++i) {
      if (!swipeStrip(button)) return false;
    }
    if (!inWindow(button)) return stop(stuck("item " + std::to_string(item) + " stays off screen"));
    if (locked) {
      if (!lockOn(button)) {
        notes_.push_back("item " + std::to_string(item) + " of category " +
                         std::to_string(category) + " was unlocked already");
      } else {
        // The tap asks the platform for a rewarded video; the platform reports it watched.
        if (!tap(worldCentre(button)) || !wait(0.7)) return false;
        if (!callback("callCppMethod") || !frames(2)) return false;
        if (lockOn(button)) return stop(stuck("the watched video left the item locked"));
      }
    }
    if (!tap(worldCentre(button)) || !wait(1.0)) return false;
    ++picks_;
    return true;
  }

  bool callback(const std::string& name) {
    std::string error;
    if (!d_.callback(name, error)) return stop(error);
    return true;
  }

  bool shot(const std::string& name) {
    std::string error;
    gm::PixelBuffer frame;  // the one the shot drew
    if (!d_.writeShot(dir_ + "/" + name + ".png", sheet_ ? &frame : nullptr, error)) {
      return stop("screenshot " + name + ": " + error);
    }
    ++shots_;
    if (sheet_) {
      if (frame.width != width_ || frame.height != height_) {
        frame.resize(width_, height_);
        gm::director().renderFrame(frame);
      }
      thumbs_.push_back(thumbnail(frame));
    }
    return true;
  }

  // Box filter down by kSheetScale (premultiplied, so averaging is right).
  static gm::PixelBuffer thumbnail(const gm::PixelBuffer& src) {
    gm::PixelBuffer t;
    t.resize(src.width / kSheetScale, src.height / kSheetScale);
    for (int y = 0; y < t.height; ++y) {
      uint8_t* out = t.row(y);
      for (int x = 0; x < t.width; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
          int sum = 0;
          for (int j = 0; j < kSheetScale; ++j) {
            const uint8_t* in = src.row(y * kSheetScale + j) + x * kSheetScale * 4 + ch;
            for (int i = 0; i < kSheetScale; ++i) sum += in[i * 4];
          }
          out[x * 4 + ch] = static_cast<uint8_t>(sum / (kSheetScale * kSheetScale));
        }
      }
    }
    return t;
  }

  bool writeSheet() {
    if (thumbs_.empty()) return true;
    const int tw = thumbs_.front().width, th = thumbs_.front().height, gap = 4;
    const int cols = std::min<int>(kSheetColumns, static_cast<int>(thumbs_.size()));
    const int rows = (static_cast<int>(thumbs_.size()) + cols - 1) / cols;
    gm::PixelBuffer sheet;
    sheet.resize(cols * (tw + gap) + gap, rows * (th + gap) + gap);
    for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
      sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = 40;
      sheet.rgba[i + 3] = 255;
    }
    for (size_t k = 0; k < thumbs_.size(); ++k) {
      const int ox = gap + static_cast<int>(k % cols) * (tw + gap);
      const int oy = gap + static_cast<int>(k / cols) * (th + gap);
      for (int y = 0; y < th; ++y) {
        std::memcpy(sheet.row(oy + y) + ox * 4, thumbs_[k].row(y), static_cast<size_t>(tw) * 4);
      }
    }
    std::string error, file;
    if (!d_.resolveOutput(dir_ + "/contact_sheet.png", file, error) ||
        !gm::writePngFile(sheet, file, error)) {
      return stop("contact sheet: " + error);
    }
    return true;
  }

  bool enterPlayArea() {
    Node* play = nullptr;
    for (int i = 0; i < 40; ++i) {
      play = shown("Play_Item");
      if (play && inWindow(play)) break;
      play = nullptr;
      if (!wait(0.25)) return false;
    }
    if (!play) return stop("the main screen shows no Play button");
    if (!tap(worldCentre(play))) return false;
    for (int i = 0; i < 120; ++i) {
      if (!wait(0.25)) return false;
      if (scene() && scene()->traceName() == "RodiRir" && !gm::director().isInTransition()) {
        return waitUntilSettled();  // the opening brings the character and the first tool in
      }
    }
    return stop("the play area never became the running scene");
  }

  void takeWindowSize() {
    const gm::headless::WindowSize w = d_.window();
    width_ = w.width;
    height_ = w.height;
  }
  std::unique_ptr<DriverDevice> owned_;  // before d_, which may be it
  AutoplayDevice& d_;
  std::string dir_;
  bool sheet_ = true;
  bool roundTrip_ = false;
  int width_ = 768;
  int height_ = 1024;
  int tasks_ = 0;
  int attempts_ = 0;
  std::vector<int> perTask_;
  int picks_ = 0;
  int shots_ = 0;
  std::string what_;
  Vec2 finger_;
  Vec2 offset_;
  Node* tool_ = nullptr;
  std::vector<Node*> aims_;  // what the current stroke aims at
  std::vector<std::string> reach_;
  std::vector<gm::PixelBuffer> thumbs_;
  std::vector<std::string> notes_;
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
  DriverDevice device(driver);
  driver.startEngine();
  int status = 0;
  for (int run = 1; run <= options.autoplayRuns && status == 0; ++run) {
    // Later play-throughs of the same process keep their milestones apart.
    const std::string folder = run == 1 ? dir : dir + "/run_" + std::to_string(run);
    if (!makeFolders(folder)) {
      std::cerr << "glimmora: --autoplay: cannot create '" << folder
                << "': " << std::strerror(errno) << '\n';
      status = 1;
      break;
    }
    Player player(device, folder, true, options.loseContext && run == 1);
    status = player.play();
    if (status == 0 && run < options.autoplayRuns && !player.goHome()) status = 1;
  }
  driver.shutdown();
  if (sink && !sink->flush() && status == 0) {
    std::cerr << "glimmora: the trace could not be written: " << sink->lastError() << '\n';
    return 1;
  }
  return status;
}

int playAutoplay(AutoplayDevice& device, const std::string& dir, bool roundTrip) {
  Player player(device, dir, true, roundTrip);
  return player.play();
}
