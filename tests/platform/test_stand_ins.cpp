// The stand-ins for the phone's own screens, driven as the game drives them (bridge calls with no
// Java side) and answered by touches, the back key and time: what each answer calls back, who
// gets a touch, and what the window shows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "glimmora/application.h"
#include "glimmora/callbacks.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/jni.h"
#include "glimmora/label.h"
#include "glimmora/layer.h"
#include "glimmora/services.h"
#include "glimmora/store.h"
#include "glimmora/texture.h"
#include "glimmora/trace.h"
#include "standins/stand_ins.h"

namespace {

using gm::TouchPhase;
using gm::Vec2;
using gm::standins::Modal;

constexpr const char* kClass = "org/glimmora/app/AppActivity";
constexpr double kFrame = 1.0 / 60.0;

struct Recorder : gm::TraceSink {
  void emit(std::string_view ev, const gm::TraceFields& fields) override {
    if (ev == "standin") lines.push_back(fields.body());
  }
  bool saw(const std::string& fragment) const {
    for (const auto& l : lines) {
      if (l.find(fragment) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

// The system's opener: remembers what it was handed.
struct Opener : gm::Services {
  explicit Opener(std::vector<std::string>* opened) : opened(opened) {}
  std::string deviceLanguage() const override { return "en"; }
  bool openUrl(const std::string& url) override {
    opened->push_back(url);
    return true;
  }
  std::vector<std::string>* opened;
};

// The game's side of a social link: Application::openURL.
struct Game : gm::Application {
  bool applicationDidFinishLaunching() override { return true; }
  void applicationDidEnterBackground() override {}
  void applicationWillEnterForeground() override {}
};

class StandInsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gm::EngineOptions eo;
    eo.services = std::make_unique<Opener>(&opened);
    eo.screenPixels = gm::Size(768, 1024);
    eo.assetDir = GLIMMORA_ASSET_DIR;
    eo.storeFile = gm::makeMemoryStore();
    eo.trace = &trace;
    gm::Engine::start(std::move(eo));
    gm::registerNativeCallback("callCppMethod", [this] { ++rewards; });
    gm::registerNativeCallback("AppRated", [this] { ++ratings; });
    gm::Scene* scene = gm::Scene::create();
    scene->addChild(gm::LayerColor::create(gm::Color4B(200, 40, 10, 255)));
    gm::director().runWithScene(scene);
    gm::director().mainLoop(kFrame);
    make(gm::standins::defaultSettings());
  }
  void TearDown() override {
    s.reset();
    gm::clearNativeCallbacks();
    gm::Engine::shutdown();
  }
  void make(gm::standins::Settings settings) {
    s.reset();
    gm::standins::Hooks hooks;
    hooks.quit = [this] { ++quits; };
    hooks.copyText = [this](const std::string& text) {
      copied.push_back(text);
      return clipboardWorks;
    };
    s = std::make_unique<gm::standins::StandIns>(std::move(hooks), std::move(settings));
    s->attach();
  }
  // What the game does: a bridge call (no Java side here, so undelivered).
  static void call(const char* method) { gm::jni::callStaticVoidMethod(kClass, method, "()V"); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) s->update(kFrame);
  }
  bool tap(const Vec2& p) {
    const bool a = s->touch(TouchPhase::Began, p);
    const bool b = s->touch(TouchPhase::Ended, p);
    EXPECT_EQ(a, b);
    return a;
  }
  void back() {
    EXPECT_TRUE(s->backKey(true));
    EXPECT_TRUE(s->backKey(false));
  }
  gm::Color3B pixel(int x, int yUp) {
    gm::PixelBuffer frame;
    frame.resize(768, 1024);
    gm::director().renderFrame(frame);
    const uint8_t* p = frame.row(1023 - yUp) + x * 4;
    return gm::Color3B(p[0], p[1], p[2]);
  }

  Recorder trace;
  std::unique_ptr<gm::standins::StandIns> s;
  int rewards = 0, ratings = 0, quits = 0;
  bool clipboardWorks = true;
  std::vector<std::string> copied, opened;
};

// Controls, in window points (y up), from the layout the trace reports.
const Vec2 kClose(700, 956);
const Vec2 kYes(244, 424);
const Vec2 kNo(524, 424);
const Vec2 kGameArea(100, 800);
const Vec2 kHold(384, 472);       // the grown-up check's button
const Vec2 kGateClose(634, 672);  // and its close control

TEST_F(StandInsTest, CoveringPanelsCloseEarlyOrRunToTheirEnd) {
  struct Case {
    const char* method;
    Modal modal;
    double seconds;
    const char* ending;  // "close", "back" or "end"
    const char* state;
    int rewards;
  };
  const Case cases[] = {
      {"showFullAd", Modal::FullAd, 5.0, "close", "\"closed\"", 0},
      {"showFullAd", Modal::FullAd, 5.0, "back", "\"closed\"", 0},
      {"showFullAd", Modal::FullAd, 5.0, "end", "\"ended\"", 0},
      {"callRewardedVideo", Modal::RewardVideo, 6.0, "close", "\"closed\"", 0},
      {"callRewardedVideo", Modal::RewardVideo, 6.0, "back", "\"closed\"", 0},
      {"callRewardedVideo", Modal::RewardVideo, 6.0, "end", "\"ended\"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.ending);
    rewards = 0;
    trace.lines.clear();
    call(c.method);
    ASSERT_EQ(s->modal(), c.modal);
    // It covers the game: a touch anywhere is the panel's, and the close control shows.
    EXPECT_TRUE(tap(kGameArea));
    EXPECT_TRUE(trace.saw("\"close\":[656,912,744,1000]"));
    const int total = static_cast<int>(std::lround(c.seconds * 60));
    frames(total / 2);
    EXPECT_EQ(s->modal(), c.modal);
    if (std::string(c.ending) == "close") {
      EXPECT_TRUE(tap(kClose));
    }
    if (std::string(c.ending) == "back") {
      back();
    }
    if (std::string(c.ending) == "end") {
      frames(total - total / 2 - 1);
      EXPECT_EQ(s->modal(), c.modal) << "one frame before its end";
      EXPECT_EQ(rewards, 0);
      frames(1);
    }
    EXPECT_EQ(s->modal(), Modal::None);
    EXPECT_TRUE(trace.saw(std::string("\"state\":") + c.state));
    EXPECT_EQ(rewards, c.rewards);
    // Gone: touches and the back key reach the game again.
    EXPECT_FALSE(tap(kGameArea));
    EXPECT_FALSE(s->backKey(true));
    EXPECT_FALSE(s->backKey(false));
  }
}

TEST_F(StandInsTest, DialogsAnswerThroughTheActivitysCallbacks) {
  struct Case {
    const char* method;
    const char* answer;  // "yes", "no", "back"
    const char* state;
    int ratings, quits;
  };
  const Case cases[] = {
      {"showRatingBarDialog", "yes", "rated", 1, 0},
      {"showRatingBarDialog", "no", "later", 0, 0},
      {"showRatingBarDialog", "back", "later", 0, 0},
      {"extiDialog", "yes", "leave", 0, 1},
      {"extiDialog", "no", "stay", 0, 0},
      {"extiDialog", "back", "stay", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.answer);
    ratings = quits = 0;
    trace.lines.clear();
    call(c.method);
    ASSERT_NE(s->modal(), Modal::None);
    EXPECT_TRUE(trace.saw("\"yes\":[119,382,369,466],\"no\":[399,382,649,466]"));
    // Time does not answer a dialog, nor does a tap beside its buttons.
    frames(600);
    EXPECT_TRUE(tap(kGameArea));
    ASSERT_NE(s->modal(), Modal::None);
    if (std::string(c.answer) == "yes") {
      EXPECT_TRUE(tap(kYes));
    }
    if (std::string(c.answer) == "no") {
      EXPECT_TRUE(tap(kNo));
    }
    if (std::string(c.answer) == "back") {
      back();
    }
    EXPECT_EQ(s->modal(), Modal::None);
    EXPECT_TRUE(trace.saw(std::string("\"state\":\"") + c.state + "\""));
    EXPECT_EQ(ratings, c.ratings);
    EXPECT_EQ(quits, c.quits);
  }
}

TEST_F(StandInsTest, ATouchBelongsToWhereItBegan) {
  // Begun on the game: the game's up to its end, even when a panel comes up meanwhile.
  EXPECT_FALSE(s->touch(TouchPhase::Began, kGameArea));
  call("showFullAd");
  EXPECT_FALSE(s->touch(TouchPhase::Moved, kClose));
  EXPECT_FALSE(s->touch(TouchPhase::Ended, kClose));
  EXPECT_EQ(s->modal(), Modal::FullAd) << "a touch begun on the game pressed the close control";
  // Pressed on the close control and let go elsewhere: nothing.
  EXPECT_TRUE(s->touch(TouchPhase::Began, kClose));
  EXPECT_TRUE(s->touch(TouchPhase::Ended, kGameArea));
  EXPECT_EQ(s->modal(), Modal::FullAd);
  // Begun on the panel: the panel's, even after it closed under the finger.
  EXPECT_TRUE(s->touch(TouchPhase::Began, kGameArea));
  frames(300);
  ASSERT_EQ(s->modal(), Modal::None);
  EXPECT_TRUE(s->touch(TouchPhase::Moved, kGameArea));
  EXPECT_TRUE(s->touch(TouchPhase::Ended, kGameArea));
  EXPECT_FALSE(tap(kGameArea));
}

TEST_F(StandInsTest, TheBannerIsAStripWhereTheCallAsksAndTakesOnlyItsOwnTouches) {
  struct Case {
    int position;
    float y0;  // the strip's lower edge on a 1024-point window
  };
  for (const Case& c : {Case{1, 0}, Case{0, 928}, Case{2, 464}}) {
    SCOPED_TRACE(c.position);
    gm::jni::callStaticVoidMethod(kClass, "show_RectAngle_BannerAd", "(I)V",
                                  {gm::jni::Arg::integer(c.position)});
    ASSERT_TRUE(s->bannerShown());
    EXPECT_EQ(s->modal(), Modal::None);
    EXPECT_TRUE(tap(Vec2(384, c.y0 + 48)));
    EXPECT_FALSE(tap(Vec2(384, c.y0 > 100 ? c.y0 - 20 : c.y0 + 120)));
    // Drawn: the strip's colour over the game's red.
    const gm::Color3B inside = pixel(20, static_cast<int>(c.y0) + 48);
    EXPECT_EQ(inside.r, 250);
    EXPECT_EQ(inside.g, 214);
    call("hide_RectAngle_BannerAd");
    EXPECT_FALSE(s->bannerShown());
    EXPECT_FALSE(tap(Vec2(384, c.y0 + 48)));
    const gm::Color3B after = pixel(20, static_cast<int>(c.y0) + 48);
    EXPECT_EQ(after.r, 200);
    EXPECT_EQ(after.g, 40);
  }
  // Hiding a banner that is not there says nothing.
  trace.lines.clear();
  call("hide_RectAngle_BannerAd");
  EXPECT_TRUE(trace.lines.empty());
}

TEST_F(StandInsTest, PanelsCoverTheGameOnlyWhileShown) {
  EXPECT_EQ(pixel(100, 800).r, 200);
  call("callRewardedVideo");
  const gm::Color3B covered = pixel(100, 800);
  EXPECT_LT(covered.r, 60);
  EXPECT_GT(covered.b, 50);
  const gm::Color3B close = pixel(static_cast<int>(kClose.x) + 30, static_cast<int>(kClose.y) - 30);
  EXPECT_EQ(close.r, 235);
  EXPECT_EQ(close.g, 80);
  back();
  EXPECT_EQ(pixel(100, 800).r, 200);
  // Never in the game's scene graph.
  ASSERT_NE(gm::director().getOverlay(), nullptr);
  EXPECT_EQ(gm::director().getOverlay()->getParent(), nullptr);
}

TEST_F(StandInsTest, AVideoDoesNotRunOnInTheBackground) {
  call("callRewardedVideo");
  frames(300);
  gm::director().stopAnimation();  // what the application does when it enters the background
  frames(600);
  EXPECT_EQ(s->modal(), Modal::RewardVideo);
  EXPECT_EQ(rewards, 0);
  gm::director().startAnimation();
  frames(59);
  EXPECT_EQ(s->modal(), Modal::RewardVideo);
  frames(1);
  EXPECT_EQ(s->modal(), Modal::None);
  EXPECT_EQ(rewards, 1);
}

TEST_F(StandInsTest, OneCoveringScreenAtATimeTheNextWhenItCloses) {
  call("extiDialog");
  call("showFullAd");
  EXPECT_EQ(s->modal(), Modal::Exit);
  EXPECT_TRUE(trace.saw("\"name\":\"full_ad\",\"state\":\"queued\""));
  EXPECT_TRUE(tap(kNo));
  EXPECT_EQ(s->modal(), Modal::FullAd);
  frames(300);
  EXPECT_EQ(s->modal(), Modal::None);
  // "Leave" ends the game: what was queued behind it is not shown.
  call("extiDialog");
  call("showRatingBarDialog");
  EXPECT_TRUE(tap(kYes));
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(s->modal(), Modal::None);
}

// The grown-up check's button held for `seconds` (whole frames), then let go.
void holdFor(gm::standins::StandIns& s, double seconds) {
  EXPECT_TRUE(s.touch(TouchPhase::Began, kHold));
  for (int i = 0, n = static_cast<int>(std::lround(seconds * 60)); i < n; ++i) s.update(kFrame);
  EXPECT_TRUE(s.touch(TouchPhase::Ended, kHold));
}

TEST_F(StandInsTest, ShareAndMoreGamesAnswerWithANoticeOnceAGrownUpLetsThem) {
  call("shareApp");
  EXPECT_TRUE(copied.empty()) << "nothing before the check";
  holdFor(*s, 3.0);
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0], gm::standins::defaultSettings().shareText);
  EXPECT_TRUE(trace.saw("\"name\":\"share\",\"state\":\"copied\""));
  EXPECT_TRUE(s->noticeShown());
  EXPECT_FALSE(tap(kGameArea)) << "a notice does not take touches";
  frames(149);
  EXPECT_TRUE(s->noticeShown());
  frames(1);
  EXPECT_FALSE(s->noticeShown());
  clipboardWorks = false;
  call("shareApp");
  holdFor(*s, 3.0);
  EXPECT_TRUE(trace.saw("\"name\":\"share\",\"state\":\"failed\""));

  call("moreGames");
  holdFor(*s, 3.0);
  EXPECT_TRUE(trace.saw("\"name\":\"more_games\",\"state\":\"opened\",\"url\":\"http"));
  // Only web addresses go to the opener.
  gm::standins::Settings bad = gm::standins::defaultSettings();
  bad.moreGamesUrl = "file:///etc/passwd";
  make(bad);
  opened.clear();
  call("moreGames");
  holdFor(*s, 3.0);
  EXPECT_TRUE(trace.saw("\"name\":\"more_games\",\"state\":\"failed\""));
  EXPECT_TRUE(opened.empty());
}

// What the game asks to send out, and what shows that it went.
struct GatedCase {
  const char* name;
  std::function<void()> ask;
  const char* shownFor;
  const char* sent;  // the stand-in's trace line once through
};

TEST_F(StandInsTest, NothingLeavesTheGameBeforeAGrownUpHoldsTheButtonForThreeSeconds) {
  Game game;
  const std::string link = "https://example.org/our-channel";
  const std::vector<GatedCase> cases = {
      {"share", [] { call("shareApp"); }, "share", "\"name\":\"share\",\"state\":\"copied\""},
      {"more games", [] { call("moreGames"); }, "more_games", "\"name\":\"more_games\",\"state\":\"opened\""},
      {"a social link", [&] { EXPECT_TRUE(game.openURL(link)); }, "link",
       "\"name\":\"link\",\"state\":\"opened\",\"url\":\"https://example.org/our-channel\""},
  };
  for (const GatedCase& c : cases) {
    SCOPED_TRACE(c.name);
    make(gm::standins::defaultSettings());
    trace.lines.clear();
    copied.clear();
    opened.clear();
    const auto sentNothing = [&] {
      EXPECT_TRUE(copied.empty());
      EXPECT_TRUE(opened.empty());
      EXPECT_FALSE(trace.saw(c.sent));
    };
    c.ask();
    ASSERT_EQ(s->modal(), Modal::Gate);
    EXPECT_TRUE(trace.saw(std::string("\"name\":\"parental_gate\",\"state\":\"shown\",\"for\":\"") + c.shownFor));
    // Taps anywhere, on the button or beside it, however many: the check stays.
    for (const Vec2& p : {kHold, kGameArea, kHold, kHold}) EXPECT_TRUE(tap(p));
    holdFor(*s, 2.9);
    sentNothing();
    EXPECT_TRUE(trace.saw("\"name\":\"parental_gate\",\"state\":\"let_go\""));
    // A finger sliding off the button starts the count again.
    EXPECT_TRUE(s->touch(TouchPhase::Began, kHold));
    frames(120);
    EXPECT_TRUE(s->touch(TouchPhase::Moved, kGameArea));
    EXPECT_TRUE(s->touch(TouchPhase::Moved, kHold));
    frames(120);
    EXPECT_TRUE(s->touch(TouchPhase::Ended, kHold));
    sentNothing();
    EXPECT_EQ(s->modal(), Modal::Gate);
    // Closed, by its control or the back key: nothing goes, and it is asked again next time.
    EXPECT_TRUE(tap(kGateClose));
    EXPECT_EQ(s->modal(), Modal::None);
    c.ask();
    back();
    EXPECT_EQ(s->modal(), Modal::None);
    sentNothing();
    // Held for the whole time: through at once, while the finger is still down, and once only.
    c.ask();
    EXPECT_TRUE(s->touch(TouchPhase::Began, kHold));
    frames(179);
    sentNothing();
    frames(1);
    EXPECT_TRUE(trace.saw("\"name\":\"parental_gate\",\"state\":\"passed\""));
    EXPECT_TRUE(trace.saw(c.sent));
    EXPECT_EQ(s->modal(), Modal::None);
    EXPECT_TRUE(s->touch(TouchPhase::Ended, kHold)) << "the finger that passed it is not the game's";
    EXPECT_EQ(copied.size() + opened.size(), 1u);
  }
}

TEST_F(StandInsTest, GoneStandInsHearNothingMore) {
  s.reset();
  EXPECT_EQ(gm::director().getOverlay(), nullptr);
  EXPECT_FALSE(gm::openUrlGate()) << "links open as they did before";
  trace.lines.clear();
  call("showFullAd");
  EXPECT_TRUE(trace.lines.empty());
}

}  // namespace
