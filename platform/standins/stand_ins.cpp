// The stand-ins' panels, dialogs, banner and notices: built from engine nodes in the overlay
// tree, answered through the same native callbacks and opener the phone's activity would use.
#include "standins/stand_ins.h"

#include <cmath>
#include <utility>

#include "glimmora/callbacks.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/label.h"
#include "glimmora/layer.h"
#include "glimmora/node.h"
#include "glimmora/services.h"
#include "glimmora/trace.h"

namespace gm {
namespace standins {
namespace {

// The game's own font (the asset pack's); labels fall back to the system font without it.
constexpr const char* kFont = "Marker Felt.ttf";

const Color4B kInk(82, 40, 76, 255);
// The grown-up check's button and the bar that fills under it while it is held.
constexpr float kHoldWidth = 400;
// Shared by the track, by the bar that grows over it, and by the two later resizes in letGo and
// update, so the bar keeps its height while only its width changes.
constexpr float kBarHeight = 20;
const Color4B kWhite(255, 255, 255, 255);

// These strings go into the trace, for a panel that is queued, shown or closed alike, so the
// records of one panel can be matched by name. The None case breaks out to the return below the
// switch, which also covers a value outside the enum.
const char* modalName(Modal m) {
  switch (m) {
    case Modal::FullAd: return "full_ad";
    case Modal::RewardVideo: return "reward_video";
    case Modal::Rating: return "rating";
    case Modal::Exit: return "exit";
    case Modal::Gate: return "parental_gate";
    case Modal::None: break;
  }
  return "none";
}

const char* gatedName(Gated g) {
  switch (g) {
    case Gated::MoreGames: return "more_games";
    case Gated::Share: return "share";
    case Gated::Link: return "link";
  }
  return "link";
}

// Writes the edges as left, bottom, right, top, not an origin with a size: a box at (10, 20) that
// is 30 wide and 40 high gives 10, 20, 40, 60.
void traceBox(TraceFields& f, const std::string& key, const Rect& r) {
  f.numbers(key, {r.minX(), r.minY(), r.maxX(), r.maxY()});
}

}  // namespace

Settings defaultSettings() {
  Settings s;
  s.moreGamesUrl = GLIMMORA_MORE_GAMES_URL;
  s.shareText = GLIMMORA_SHARE_TEXT;
  return s;
}

StandIns::StandIns(Hooks hooks, Settings settings)
    : hooks_(std::move(hooks)), settings_(std::move(settings)) {}

// The observer and the gate set in attach capture this object, so both must go before it does. The
// overlay is cleared only while it is still this root, which leaves one set later by other code in
// place. The release at the end balances the retain in attach.
StandIns::~StandIns() {
  if (attached_) {
    jni::setCallObserver(nullptr);
    setOpenUrlGate(nullptr);
    if (director().getOverlay() == root_) director().setOverlay(nullptr);
  }
  if (root_ != nullptr) root_->release();
}

// A second call does nothing, so the root is created and retained once and the destructor's single
// release is enough.
void StandIns::attach() {
  if (attached_) return;
  root_ = Node::create();
  root_->retain();
  root_->setName("StandIns");
  director().setOverlay(root_);
  jni::setCallObserver([this](const std::string& method, const std::vector<jni::Arg>& args, bool) {
    onBridgeCall(method, args);
  });
  setOpenUrlGate([this](const std::string& url) { return onOpenUrl(url); });
  attached_ = true;
}

// Runs for the bridge calls the observer reports. Names that match no branch fall through without
// effect. The ad, rating and exit calls open a panel directly, while moreGames and shareApp first
// go through the grown-up check.
void StandIns::onBridgeCall(const std::string& method, const std::vector<jni::Arg>& args) {
  if (!attached_) return;
  if (method == "show_RectAngle_BannerAd") {
    // A call without arguments is treated as position 1, the bottom edge.
    showBanner(!args.empty() ? args[0].intValue : 1);
  } else if (method == "hide_RectAngle_BannerAd") {
    hideBanner();
  } else if (method == "showFullAd") {
    show(Modal::FullAd);
  } else if (method == "callRewardedVideo") {
    show(Modal::RewardVideo);
  } else if (method == "showRatingBarDialog") {
    show(Modal::Rating);
  } else if (method == "extiDialog") {
    show(Modal::Exit);
  } else if (method == "moreGames") {
    requestGate(Gated::MoreGames, settings_.moreGamesUrl);
  } else if (method == "shareApp") {
    requestGate(Gated::Share, "");
  }
}

// Nothing is opened here: the address is stored with the pending check, and proceed opens it only
// after the button was held long enough. The true result therefore means the request was taken,
// not that a page opened.
bool StandIns::onOpenUrl(const std::string& url) {
  if (!attached_) return false;
  requestGate(Gated::Link, url);
  return true;
}

// ---- what the grown-up check lets through ----------------------------------------------------

void StandIns::openMoreGames() {
  // The phone opens the maker's page: here the same checked opener as the social links.
  const bool opened = isWebUrl(settings_.moreGamesUrl) &&
                      Engine::get().services().openUrl(settings_.moreGamesUrl);
  trace("standin", TraceFields()
                       .str("name", "more_games")
                       .str("state", opened ? "opened" : "failed")
                       .str("url", settings_.moreGamesUrl));
  showNotice(opened ? "More games: the web page opens in your browser"
                    : "More games: the web page could not be opened");
}

void StandIns::share() {
  // A missing hook short-circuits to false, so it ends in the same "failed" trace and notice as a
  // copy that did not work.
  const bool copied = hooks_.copyText && hooks_.copyText(settings_.shareText);
  trace("standin", TraceFields()
                       .str("name", "share")
                       .str("state", copied ? "copied" : "failed")
                       .str("text", settings_.shareText));
  showNotice(copied ? "Share: the text is on the clipboard, paste it anywhere"
                    : "Share: the clipboard could not be reached");
}

// Runs after closeModal has removed the check's panel and taken its entry off gates_. A link
// leaves only a trace record, while the other two also show a notice.
void StandIns::proceed(const std::pair<Gated, std::string>& gate) {
  switch (gate.first) {
    case Gated::MoreGames: openMoreGames(); break;
    case Gated::Share: share(); break;
    case Gated::Link: {
      const bool opened = Engine::get().services().openUrl(gate.second);
      trace("standin", TraceFields()
                           .str("name", "link")
                           .str("state", opened ? "opened" : "failed")
                           .str("url", gate.second));
      break;
    }
  }
}

void StandIns::requestGate(Gated what, const std::string& url) {
  // The entry must be in place before show, which reads gates_.front() to fill the panel. Both
  // queues are first in, first out, and each check puts one entry in gates_, so the next check to
  // open finds its own target at the front even when several wait.
  gates_.emplace_back(what, url);
  show(Modal::Gate);
}

// ---- modal panels and dialogs ----------------------------------------------------------------

void StandIns::show(Modal m) {
  if (modal_ != Modal::None) {
    // One at a time, as the phone stacks them: the next shows when this one closes.
    queued_.push_back(m);
    trace("standin", TraceFields().str("name", modalName(m)).str("state", "queued"));
    return;
  }
  // From here on the panel counts as open. The controls and the countdown pointer of the previous
  // one are dropped first, because addButton appends to controls_ and update writes through
  // countdown_.
  modal_ = m;
  elapsed_ = 0.0;
  controls_.clear();
  countdown_ = nullptr;
  const Size win = director().getWinSize();
  const float w = win.width, h = win.height;
  TraceFields f;
  f.str("name", modalName(m)).str("state", "shown");
  if (m == Modal::Gate) {
    // A grown-up's check a young child does not pass by tapping: the button held for a few
    // seconds without letting go. Nothing leaves the game before.
    const std::pair<Gated, std::string>& gate = gates_.front();
    // A negative value means the button is not held; zero or more is the time held so far.
    held_ = -1.0;
    panel_ = LayerColor::create(Color4B(0, 0, 0, 170));
    root_->addChild(panel_);
    const Rect box(w / 2 - 300, h / 2 - 210, 600, 420);
    LayerColor* dialog = LayerColor::create(Color4B(255, 246, 250, 255), box.size.width, box.size.height);
    dialog->setPosition(box.origin);
    panel_->addChild(dialog);
    label("Ask a grown-up", 44, Vec2(w / 2, h / 2 + 140), panel_)->setTextColor(kInk);
    // Only the text is rounded. With a setting of 2.6 it says 3 seconds, while update compares
    // against 2.6 itself.
    const int seconds = static_cast<int>(std::lround(settings_.gateSeconds));
    label("Hold the button for " + std::to_string(seconds) + " seconds", 28, Vec2(w / 2, h / 2 + 80), panel_)
        ->setTextColor(kInk);
    const Rect hold(w / 2 - kHoldWidth / 2, h / 2 - 100, kHoldWidth, 120);
    // The button is 68 units square and starts 84 in from the dialog's top right corner, which
    // leaves a margin of 16 on both sides.
    const Rect close(box.maxX() - 84, box.maxY() - 84, 68, 68);
    addButton(panel_, "hold", "Hold", hold, Color4B(120, 110, 200, 255));
    addButton(panel_, "close", "X", close, Color4B(235, 80, 120, 255));
    // The track shows the full length from the start. It begins 44 below the button's lower edge
    // and is 20 high, so a gap of 24 remains between them.
    LayerColor* track = LayerColor::create(Color4B(220, 210, 230, 255), kHoldWidth, kBarHeight);
    track->setPosition(hold.minX(), hold.minY() - 44);
    panel_->addChild(track);
    // Starts with no width at the same place as the track and is added after it, so it is drawn
    // over the track as update widens it.
    progress_ = LayerColor::create(Color4B(235, 80, 120, 255), 0, kBarHeight);
    progress_->setPosition(hold.minX(), hold.minY() - 44);
    panel_->addChild(progress_);
    f.str("for", gatedName(gate.first));
    if (gate.first == Gated::Link) f.str("url", gate.second);
    traceBox(f, "hold", hold);
    traceBox(f, "close", close);
    f.num("seconds", settings_.gateSeconds);
  } else if (m == Modal::FullAd || m == Modal::RewardVideo) {
    const bool video = m == Modal::RewardVideo;
    panel_ = LayerColor::create(video ? Color4B(20, 48, 70, 250) : Color4B(38, 24, 64, 250));
    root_->addChild(panel_);
    label(video ? "Reward video" : "Advertisement", 60, Vec2(w / 2, h * 0.64f), panel_);
    label(video ? "Watch it to the end to unlock the item" : "A full-screen advertisement",
          28, Vec2(w / 2, h * 0.64f - 80), panel_);
    countdown_ = label("", 44, Vec2(w / 2, h * 0.42f), panel_);
    const Rect close(w - 112, h - 112, 88, 88);
    addButton(panel_, "close", "X", close, Color4B(235, 80, 120, 255));
    traceBox(f, "close", close);
    f.num("seconds", video ? settings_.videoSeconds : settings_.adSeconds);
    // Needs modal_, elapsed_ and countdown_ to be set already. While the director is not animating
    // it returns early, and the label stays empty until a later update.
    update(0.0);  // the countdown's first figure
  } else {
    const bool exit = m == Modal::Exit;
    panel_ = LayerColor::create(Color4B(0, 0, 0, 150));
    root_->addChild(panel_);
    const Rect box(w / 2 - 290, h / 2 - 160, 580, 320);
    LayerColor* dialog = LayerColor::create(Color4B(255, 246, 250, 255), box.size.width, box.size.height);
    dialog->setPosition(box.origin);
    panel_->addChild(dialog);
    label(exit ? "Leave the game?" : "Enjoying Glimmora?", 44, Vec2(w / 2, h / 2 + 90), panel_)
        ->setTextColor(kInk);
    label(exit ? "Come back soon to play again." : "A rating helps other players find it.",
          26, Vec2(w / 2, h / 2 + 30), panel_)
        ->setTextColor(kInk);
    // Each button is 250 wide in a dialog of 580: this one spans w/2 - 265 to w/2 - 15 and the
    // other w/2 + 15 to w/2 + 265, which leaves 30 between them and 25 at either side.
    const Rect yes(w / 2 - 265, h / 2 - 130, 250, 84);
    const Rect no(w / 2 + 15, h / 2 - 130, 250, 84);
    addButton(panel_, "yes", exit ? "Leave" : "Rate 5 stars", yes, Color4B(235, 80, 120, 255));
    addButton(panel_, "no", exit ? "Stay" : "Not now", no, Color4B(120, 110, 200, 255));
    traceBox(f, "yes", yes);
    traceBox(f, "no", no);
  }
  // Sent last, since the branches above add the button boxes and times to the same record.
  trace("standin", f);
}

void StandIns::showNext() {
  if (modal_ != Modal::None || queued_.empty()) return;
  const Modal next = queued_.front();
  // Taken off before show, which may run update and, through it, code that looks at the queue
  // again.
  queued_.pop_front();
  show(next);
}

// The single way out of a panel, whether by button, back key or time. The state is both the traced
// word and the key that selects the answer below, so the strings passed by callers must match
// those compared here.
void StandIns::closeModal(const char* state) {
  const Modal was = modal_;
  if (was == Modal::None) return;
  removeNode(panel_);
  countdown_ = nullptr;
  controls_.clear();
  // Reset before any callback runs: a bridge call made from inside one then opens its panel at
  // once instead of being queued behind the panel that has just gone.
  modal_ = Modal::None;
  pressed_.clear();
  trace("standin", TraceFields().str("name", modalName(was)).str("state", state));
  // The answers, through the callbacks the phone's activity calls.
  if (was == Modal::RewardVideo && std::string(state) == "ended") invokeNativeCallback("callCppMethod");
  if (was == Modal::Rating && std::string(state) == "rated") invokeNativeCallback("AppRated");
  // Returns before showNext, so waiting panels are not opened after the player chose to leave.
  if (was == Modal::Exit && std::string(state) == "leave") {
    if (hooks_.quit) hooks_.quit();
    return;
  }
  if (was == Modal::Gate) {
    // A copy, because pop_front destroys the entry and proceed still needs its address. The entry
    // goes whether the check was passed or closed, which keeps gates_ in step with the queued
    // checks.
    const std::pair<Gated, std::string> gate = gates_.front();
    gates_.pop_front();
    held_ = -1.0;
    // The bar was a child of the removed panel, so the pointer must not be used again by letGo or
    // update.
    progress_ = nullptr;
    if (std::string(state) == "passed") proceed(gate);
  }
  showNext();
}

// A tap on "hold" has no branch here: the check is passed only by time, in update.
void StandIns::activate(const std::string& control) {
  switch (modal_) {
    case Modal::FullAd:
    case Modal::RewardVideo:
      if (control == "close") closeModal("closed");
      break;
    case Modal::Rating:
      if (control == "yes") closeModal("rated");
      if (control == "no") closeModal("later");
      break;
    case Modal::Exit:
      if (control == "yes") closeModal("leave");
      if (control == "no") closeModal("stay");
      break;
    case Modal::Gate:
      if (control == "close") closeModal("closed");
      break;
    case Modal::None:
      break;
  }
}

// The check's button let go of (or the finger slid off it) before its time: nothing opens,
// and the next hold starts again from nothing.
void StandIns::letGo() {
  // Makes the call harmless for touches that are not holding the button, and for the release that
  // follows a passed check, since closeModal has already set held_ negative.
  if (held_ < 0) return;
  trace("standin", TraceFields().str("name", "parental_gate").str("state", "let_go").num("held", held_));
  held_ = -1.0;
  if (progress_ != nullptr) progress_->setContentSize(Size(0, kBarHeight));
}

// ---- banner and notices ----------------------------------------------------------------------

void StandIns::showBanner(int position) {
  // Showing a banner again replaces the old strip, so a new position takes effect and two never
  // overlap.
  removeNode(banner_);
  const Size win = director().getWinSize();
  const float h = 96;
  // Position 1 (the game's only value) is the bottom edge; 0 the top, 2 the middle.
  float y = 0;
  // With a window 720 high and a strip of 96, position 0 gives y = 624 and position 2 gives y =
  // 312. Other values keep y = 0.
  if (position == 0) y = win.height - h;
  if (position == 2) y = (win.height - h) / 2;
  // Kept beside the node because touch uses it to decide whether a finger landed on the banner.
  bannerBox_ = Rect(0, y, win.width, h);
  LayerColor* strip = LayerColor::create(Color4B(250, 214, 90, 255), win.width, h);
  strip->setPosition(bannerBox_.origin);
  banner_ = strip;
  root_->addChild(banner_, -1);  // under any covering panel
  label("Advertisement banner", 30, Vec2(win.width / 2, h / 2), banner_)->setTextColor(kInk);
  TraceFields f;
  f.str("name", "banner").str("state", "shown").integer("position", position);
  traceBox(f, "box", bannerBox_);
  trace("standin", f);
}

void StandIns::hideBanner() {
  // Hiding when no banner is up leaves no trace record.
  if (banner_ == nullptr) return;
  removeNode(banner_);
  trace("standin", TraceFields().str("name", "banner").str("state", "hidden"));
}

void StandIns::showNotice(const std::string& text) {
  // A new notice replaces the current one and starts the full time again; notices are not queued.
  removeNode(notice_);
  const Size win = director().getWinSize();
  LayerColor* strip = LayerColor::create(Color4B(30, 24, 40, 225), win.width - 80, 72);
  strip->setPosition(40, 150);
  notice_ = strip;
  // Above the panels, which are added without an order of their own, so a notice stays readable
  // when a queued panel opens right after it.
  root_->addChild(notice_, 1);
  label(text, 24, Vec2((win.width - 80) / 2, 36), notice_);
  noticeLeft_ = settings_.noticeSeconds;
}

// ---- input and time --------------------------------------------------------------------------

const StandIns::Control* StandIns::controlAt(const Vec2& p) const {
  // The first match in the order of adding wins. The pointer refers into controls_ and is valid
  // only until that list changes.
  for (const Control& c : controls_) {
    if (c.box.containsPoint(p)) return &c;
  }
  return nullptr;
}

bool StandIns::touch(TouchPhase phase, const Vec2& p) {
  if (phase == TouchPhase::Began) {
    // An open panel claims the whole screen, also outside its buttons, while a banner claims only
    // its own strip. The owner is decided when the finger goes down and kept until it lifts, so a
    // drag that began in the game stays the game's even if a panel opens meanwhile.
    const bool ours = modal_ != Modal::None || (banner_ != nullptr && bannerBox_.containsPoint(p));
    touchOwner_ = ours ? Owner::StandIns : Owner::Game;
    const Control* c = ours ? controlAt(p) : nullptr;
    pressed_ = c ? c->name : "";
    if (modal_ == Modal::Gate && pressed_ == "hold") held_ = 0.0;
  }
  const bool ours = touchOwner_ == Owner::StandIns;
  // Sliding off ends the hold for good: moving back onto the button does not resume it, because
  // held_ is set to zero only when a touch begins.
  if (held_ >= 0 && phase == TouchPhase::Moved) {
    const Control* c = controlAt(p);
    if (c == nullptr || c->name != "hold") letGo();
  }
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    // Lifting the finger does not pass the check, however close the time was. Only update can do
    // that.
    letGo();
    touchOwner_ = Owner::None;
    // A cancelled touch activates nothing, and the finger must lift on the same button it went
    // down on. If the panel closed during the touch, pressed_ is already empty and the lift has no
    // effect on the next panel.
    if (ours && phase == TouchPhase::Ended && !pressed_.empty()) {
      const Control* c = controlAt(p);
      // A local copy, since activate can reach closeModal, which empties both pressed_ and
      // controls_ while the name is still being compared.
      const std::string name = pressed_;
      pressed_.clear();
      if (c != nullptr && c->name == name) activate(name);
    }
  }
  return ours;
}

// The press only claims the key and the release acts. A release is ours only if a panel was open
// at the press, so a panel that opens in between is not closed by it; if the panel went away in
// between, the release is still consumed.
bool StandIns::backKey(bool pressed) {
  if (pressed) {
    backOwned_ = modal_ != Modal::None;
    return backOwned_;
  }
  if (!backOwned_) return false;
  backOwned_ = false;
  switch (modal_) {
    case Modal::FullAd:
    case Modal::RewardVideo: closeModal("closed"); break;
    case Modal::Rating: closeModal("later"); break;
    case Modal::Exit: closeModal("stay"); break;
    case Modal::Gate: closeModal("closed"); break;
    case Modal::None: break;
  }
  return true;
}

void StandIns::update(double dt) {
  // In the background nothing plays: a video does not run to its end while nobody watches.
  if (!director().isAnimating()) return;
  if (notice_ != nullptr) {
    noticeLeft_ -= dt;
    // The small tolerance absorbs rounding in the summed frame times, which could otherwise cost
    // one more frame.
    if (noticeLeft_ <= 1e-9) removeNode(notice_);
  }
  if (modal_ == Modal::Gate && held_ >= 0) {
    held_ += dt;
    if (held_ >= settings_.gateSeconds - 1e-9) {
      closeModal("passed");
      // closeModal may already have opened the next panel, so nothing below may run on with this
      // frame's time.
      return;
    }
    if (progress_ != nullptr) {
      // The width follows the fraction of time held: 1.5 of 3 seconds gives 200 of the 400 units.
      progress_->setContentSize(Size(kHoldWidth * static_cast<float>(held_ / settings_.gateSeconds), kBarHeight));
    }
    return;
  }
  if (modal_ != Modal::FullAd && modal_ != Modal::RewardVideo) return;
  elapsed_ += dt;
  const double total = modal_ == Modal::RewardVideo ? settings_.videoSeconds : settings_.adSeconds;
  const double left = total - elapsed_;
  if (left <= 1e-9) {
    closeModal("ended");
    return;
  }
  // Rounded up, so 4.2 seconds left reads 5 and the figure does not reach 0 while the panel is
  // open. Subtracting the tolerance keeps a value a hair above 5 from reading 6.
  const std::string text = (modal_ == Modal::RewardVideo ? "Ends in " : "Closes in ") +
                           std::to_string(static_cast<int>(std::ceil(left - 1e-9))) + " s";
  // The text changes about once a second, so the label is left alone on the frames between.
  if (countdown_ != nullptr && countdown_->getString() != text) countdown_->setString(text);
}

// ---- nodes -----------------------------------------------------------------------------------

void StandIns::removeNode(Node*& node) {
  // The pointer is taken by reference so that the caller's own member becomes null, which the null
  // checks elsewhere rely on.
  if (node == nullptr) return;
  node->removeFromParent();
  node = nullptr;
}

Label* StandIns::label(const std::string& text, float size, const Vec2& at, Node* parent) {
  Label* l = Label::createWithTTF(text, kFont, size);
  l->setPosition(at);
  // White suits the dark panels; callers that write on a light dialog or the banner recolour the
  // returned label.
  l->setTextColor(kWhite);
  parent->addChild(l);
  return l;
}

// One box both places the button and receives its touches, so it must be in the coordinates that
// touch gets, and the parent must not be shifted from the overlay's origin.
Node* StandIns::addButton(Node* parent, const std::string& name, const std::string& text,
                          const Rect& box, const Color4B& colour) {
  LayerColor* b = LayerColor::create(colour, box.size.width, box.size.height);
  b->setPosition(box.origin);
  b->setName(name);
  parent->addChild(b);
  // Positioned within the button itself, hence half its size and not the box's centre. The text
  // scales with the height: 84 gives a size of about 35.
  label(text, box.size.height * 0.42f, Vec2(box.size.width / 2, box.size.height / 2), b);
  controls_.push_back({name, box});
  return b;
}

}  // namespace standins
}  // namespace gm
