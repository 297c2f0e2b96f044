// What a phone shows around the game, stood in for on the desktop and headless: the banner, the
// full-screen advertisement, the reward video, the rating and exit dialogs, the grown-up check
// before anything leaves the game (More games, Share, the social links), and their answers. Drawn in the director's overlay tree with engine nodes (so on every
// renderer backend), never in the game's scene graph; driven by the bridge calls the game makes.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "glimmora/input.h"
#include "glimmora/jni.h"
#include "glimmora/math.h"

namespace gm {

class Label;
class LayerColor;
class Node;

namespace standins {

struct Hooks {
  std::function<void()> quit;                        // the player chose "leave"
  std::function<bool(const std::string&)> copyText;  // the share text to the clipboard
};

struct Settings {
  double adSeconds = 5.0;     // the full-screen advertisement closes itself after this
  double videoSeconds = 6.0;  // the reward video runs this long; only its end grants the reward
  double noticeSeconds = 2.5;
  double gateSeconds = 3.0;   // the grown-up check: the button held this long, without letting go
  std::string moreGamesUrl;
  std::string shareText;
};

// The build's settings (the page and the text) with the durations above.
Settings defaultSettings();

enum class Modal { None, FullAd, RewardVideo, Rating, Exit, Gate };

// What waits behind the grown-up check.
enum class Gated { MoreGames, Share, Link };

class StandIns {
 public:
  StandIns(Hooks hooks, Settings settings);
  ~StandIns();  // detaches from the director and the bridge
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  // Takes the director's overlay, the bridge's call observer and the check before web
  // addresses open (engine started).
  void attach();

  // A bridge call the game made (its Java method name), whether or not a Java side took it.
  void onBridgeCall(const std::string& method, const std::vector<jni::Arg>& args);
  // A web address the game opens (already checked): shown the grown-up check first, opened
  // once it is passed. Always taken.
  bool onOpenUrl(const std::string& url);
  // True when the stand-ins take the touch: a touch that begins on a stand-in (any covering
  // panel or dialog, the banner) is theirs up to its end; any other is the game's.
  bool touch(TouchPhase phase, const Vec2& windowPoint);
  // True when the back key press or release is theirs: it answers a covering panel or dialog
  // as its "no" answer (close early, not now, stay).
  bool backKey(bool pressed);
  // Advances countdowns and notices by dt seconds; not while the game is in the background.
  void update(double dt);

  Modal modal() const { return modal_; }
  bool bannerShown() const { return banner_ != nullptr; }
  bool noticeShown() const { return notice_ != nullptr; }

 private:
  struct Control {
    std::string name;  // "close", "yes", "no"
    Rect box;          // window points
  };
  void show(Modal m);
  void showNext();
  void closeModal(const char* state);
  void activate(const std::string& control);
  void requestGate(Gated what, const std::string& url);
  void letGo();
  void proceed(const std::pair<Gated, std::string>& gate);
  void openMoreGames();
  void share();
  void showBanner(int position);
  void hideBanner();
  void showNotice(const std::string& text);
  void removeNode(Node*& node);
  Node* addButton(Node* parent, const std::string& name, const std::string& text, const Rect& box,
                  const Color4B& colour);
  const Control* controlAt(const Vec2& p) const;
  Label* label(const std::string& text, float size, const Vec2& at, Node* parent);

  Hooks hooks_;
  Settings settings_;
  Node* root_ = nullptr;  // retained; the director's overlay while attached
  bool attached_ = false;
  Modal modal_ = Modal::None;
  std::deque<Modal> queued_;
  std::deque<std::pair<Gated, std::string>> gates_;  // asked for, in order; the front one shown
  double held_ = -1.0;        // the check's button held this long; negative: not held
  Node* progress_ = nullptr;  // the bar that fills while it is held
  Node* panel_ = nullptr;     // the modal's subtree, a child of root_
  Label* countdown_ = nullptr;
  double elapsed_ = 0.0;
  std::vector<Control> controls_;
  Node* banner_ = nullptr;
  Rect bannerBox_;
  Node* notice_ = nullptr;
  double noticeLeft_ = 0.0;
  enum class Owner { None, Game, StandIns } touchOwner_ = Owner::None;
  std::string pressed_;  // control under the touch's start
  bool backOwned_ = false;
};

}  // namespace standins
}  // namespace gm
