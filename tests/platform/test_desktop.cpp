// The desktop platform without a window: letterboxing, the mouse/keyboard/window mapping onto the
// single touch, back key and life cycle, SDL2_mixer decoding and effect handles, and the browser
// opener.
#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_sdl/desktop_services.h"
#include "desktop_sdl/sdl_audio.h"
#include "desktop_sdl/view_fit.h"
#include "glimmora/log.h"

using namespace gm::desktop;
using K = InputAction::Kind;

namespace {

// The scale is the smaller of the two side ratios, so the whole view fits. For 1920 x 1080 that is
// 1.0547 rather than 2.5: 1080 high, 810 wide, and (1920 - 810) / 2 = 555 from the left. The last
// case pins the rounding: 768 * 400 / 1366 = 224.9 becomes 225, while half of the remaining 175
// becomes 87.
TEST(ViewFit, LetterboxKeepsTheAspectAndCentres) {
  const struct {
    int viewW, viewH, outW, outH;
    int x, y, w, h;
  } cases[] = {
      {768, 1024, 768, 1024, 0, 0, 768, 1024},     // exact
      {768, 1024, 384, 512, 0, 0, 384, 512},       // half size
      {768, 1024, 1920, 1080, 555, 0, 810, 1080},  // bars left and right
      {768, 1024, 768, 2000, 0, 488, 768, 1024},   // bars above and below
      {768, 1366, 400, 400, 87, 0, 225, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.outW) + "x" + std::to_string(c.outH));
    ViewRect r = fitView(c.viewW, c.viewH, c.outW, c.outH);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.w, c.w);
    EXPECT_EQ(r.h, c.h);
  }
  // An output without any area must give an empty rectangle.
  ViewRect none = fitView(768, 1024, 0, 0);
  EXPECT_EQ(none.w, 0);
}

// The view size comes first, then the room on the display. A height of 1366 does not fit into
// 1026, so the height becomes 1026 and the width follows the aspect: 768 * 1026 / 1366 = 576.8,
// rounded to 577.
TEST(ViewFit, WindowShrinksToTheDisplayButNeverGrows) {
  int w = 0, h = 0;
  initialWindowSize(768, 1366, 1920, 1026, w, h);
  EXPECT_EQ(h, 1026);
  EXPECT_EQ(w, 577);
  initialWindowSize(768, 1024, 3840, 2160, w, h);
  EXPECT_EQ(w, 768);
  EXPECT_EQ(h, 1024);
}

TEST(ViewFit, OutputPointsMapToWindowPointsWithYUp) {
  // 768 x 1024 view shown at half size with a 100-unit bar on the left.
  ViewRect r = fitView(768, 1024, 584, 512);
  // The table below is worked out for this bar, (584 - 384) / 2 = 100, so the test stops here if
  // the fit differs. The centre then maps to (292 - 100) / 0.5 = 384 and 1024 - 256 / 0.5 = 512.
  ASSERT_EQ(r.x, 100);
  const struct {
    double ox, oy;
    bool inside;
    float x, y;
  } cases[] = {
      {100, 0, true, 0, 1024},     // top-left of the view
      {484, 512, true, 768, 0},    // bottom-right
      {292, 256, true, 384, 512},  // centre
      {50, 256, false, -100, 512}, // in the bar
      {500, 256, false, 800, 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ox) + "," + std::to_string(c.oy));
    gm::Vec2 p;
    // The point is filled in, unclamped, even when the result is false: an x of 50 gives -100. The
    // view's edges still count as inside.
    EXPECT_EQ(toViewPoint(r, 768, 1024, c.ox, c.oy, p), c.inside);
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.y, c.y);
  }
}

// The event starts zeroed and button.state stays zero even for a press, so the mapper has to tell
// press from release by the event type.
SDL_Event mouseButton(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}
// motion.state, SDL's mask of held buttons, stays zero. Whether a motion belongs to a touch must
// come from what the mapper remembers of earlier events.
SDL_Event mouseMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}
// Only the key code is set, not the scancode or modifiers; a non-zero repeat marks a key-down that
// SDL generates while the key is held.
SDL_Event key(Uint32 type, SDL_Keycode sym, int repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.repeat = static_cast<Uint8>(repeat);
  return e;
}
SDL_Event windowEvent(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// One event and the kinds of action it must produce, in order. An empty list means that the event
// must be ignored.
struct Step {
  SDL_Event event;
  std::vector<K> expect;
};

// Feeds all steps to the same mapper, so each expectation depends on the steps before it and their
// order matters. Only the kinds are compared; coordinates need a check of their own.
void play(InputMapper& m, const ViewRect& fit, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    std::vector<K> got;
    for (const auto& a : m.translate(steps[i].event, fit)) got.push_back(a.kind);
    EXPECT_EQ(got, steps[i].expect);
  }
}

// A touch starts only with the left button inside the view and lasts until that button is
// released. Until then a second press gives nothing, the right button has no effect, and motion
// counts even at x = 20, inside the bar that ends at 100.
TEST(InputMapper, MouseIsTheSingleTouch) {
  ViewRect fit = fitView(768, 1024, 968, 1024);  // 100-unit bars
  InputMapper m(768, 1024);
  play(m, fit,
       {
           {mouseMotion(300, 300), {}},                                   // hover: nothing
           {mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 300, 300), {}},  // no touch to end
           {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 50, 300), {}}, // in the bar
           {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 300, 300), {}},
           {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 300, 300), {K::TouchBegan}},
           {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 310, 300), {}},  // still one touch
           {mouseMotion(20, 300), {K::TouchMoved}},  // a held touch may leave the view
           {mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 20, 300), {}},
           {mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 20, 300), {K::TouchEnded}},
           {mouseMotion(300, 300), {}},
       });
  // Coordinates: y flips and the bar is taken off.
  InputMapper m2(768, 1024);
  // The scale is 1 here, so 484 - 100 = 384 and 1024 - 1000 = 24.
  auto began = m2.translate(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 484, 1000), fit);
  ASSERT_EQ(began.size(), 1u);
  EXPECT_FLOAT_EQ(began[0].point.x, 384);
  EXPECT_FLOAT_EQ(began[0].point.y, 24);
}

// Press and release are reported separately, and other keys give no action at all.
TEST(InputMapper, EscapeAndBackspaceAreTheBackKey) {
  ViewRect fit = fitView(768, 1024, 768, 1024);
  InputMapper m(768, 1024);
  play(m, fit,
       {
           {key(SDL_KEYDOWN, SDLK_ESCAPE), {K::BackPressed}},
           {key(SDL_KEYDOWN, SDLK_ESCAPE, 1), {}},  // auto-repeat is not a new press
           {key(SDL_KEYUP, SDLK_ESCAPE), {K::BackReleased}},
           {key(SDL_KEYDOWN, SDLK_BACKSPACE), {K::BackPressed}},
           {key(SDL_KEYUP, SDLK_BACKSPACE), {K::BackReleased}},
           {key(SDL_KEYDOWN, SDLK_a), {}},
           {key(SDL_KEYUP, SDLK_RETURN), {}},
       });
}

// The touch is cancelled before the app goes to the background, so the game never keeps a finger
// down while away. Mouse input is dropped until the window is restored. Losing the focus cancels
// the touch as well but does not count as going away, and the late button release then has no
// touch to end.
TEST(InputMapper, MinimiseCancelsTheTouchAndSendsTheAppAway) {
  ViewRect fit = fitView(768, 1024, 768, 1024);
  InputMapper m(768, 1024);
  play(m, fit,
       {
           {windowEvent(SDL_WINDOWEVENT_SHOWN), {}},  // first show is no foreground
           {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10), {K::TouchBegan}},
           {windowEvent(SDL_WINDOWEVENT_MINIMIZED), {K::TouchCancelled, K::Background}},
           {windowEvent(SDL_WINDOWEVENT_HIDDEN), {}},  // already away
           {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10), {}},
           {mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 10), {}},
           {windowEvent(SDL_WINDOWEVENT_RESTORED), {K::Foreground}},
           {windowEvent(SDL_WINDOWEVENT_SHOWN), {}},
           {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10), {K::TouchBegan}},
           {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), {K::TouchCancelled}},
           {mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 10), {}},
           {windowEvent(SDL_WINDOWEVENT_CLOSE), {K::Quit}},
       });
  // SDL_QUIT is a separate event from the window's close request. The mapper has already reported
  // one Quit and must report this one too.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  play(m, fit, {{quit, {K::Quit}}});
}

// ---- audio --------------------------------------------------------------------------------

std::string data(const std::string& name) { return std::string(GLIMMORA_PLATFORM_TEST_DATA) + "/" + name; }

class MixerTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, because the driver must be chosen before SDL opens an
  // audio device. The dummy driver needs no sound hardware.
  static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void SetUp() override {
    std::string error;
    audio = SdlMixerAudio::open(error);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use audio without
    // checking it for null.
    ASSERT_TRUE(audio) << error;
  }
  std::unique_ptr<SdlMixerAudio> audio;
};

// The sizes are measured in the format the mixer really opened, which may differ from the
// requested one, so the expected byte count is derived from the queried rate and channels.
TEST_F(MixerTest, DecodesWavMp3AndOgg) {
  int freq = 0, channels = 0;
  Uint16 format = 0;
  ASSERT_TRUE(Mix_QuerySpec(&freq, &format, &channels));
  // The fixtures are a 0.25 s 440 Hz tone at about a third of full scale.
  const double bytesPerSecond = freq * channels * 2.0;
  for (const char* file : {"tone.wav", "tone.mp3", "tone.ogg"}) {
    SCOPED_TRACE(file);
    const size_t bytes = audio->decodedBytes(data(file));
    // At 44100 Hz stereo, 0.25 s would be 44100 bytes and the bounds 35280 and 70560. The wider
    // room above allows for the padding that MP3 adds.
    EXPECT_GT(bytes, 0.2 * bytesPerSecond);
    EXPECT_LT(bytes, 0.4 * bytesPerSecond);
    const int peak = audio->decodedPeak(data(file));
    // A third of the 16-bit full scale is about 10900. The range leaves room for lossy coding but
    // catches silence, clipping and wrongly read samples.
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 16000);
  }
}

// Each bad path is tried twice: both calls must return -1, but only the first may add a problem
// line, so a sound that is requested often cannot flood the log.
TEST_F(MixerTest, MissingAndBrokenFilesFailOnceWithOneLine) {
  char tmpl[] = "/tmp/glimmora-audio-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string broken = dir + "/broken.mp3";
  { std::ofstream(broken) << "this is not an mp3 file at all, only text"; }
  for (const std::string& path : {dir + "/missing.wav", broken}) {
    SCOPED_TRACE(path);
    const unsigned before = gm::problemLineCount();
    EXPECT_EQ(audio->playEffect(path, false, 1, 0, 1), -1);
    EXPECT_EQ(audio->playEffect(path, true, 1, 0, 1), -1);
    EXPECT_EQ(gm::problemLineCount(), before + 1);
  }
  const unsigned before = gm::problemLineCount();
  // playMusic gives no result to check here, so the failure shows only in the playing state and
  // the line count. The path is a new one, so its line has not been used up above.
  audio->playMusic(dir + "/missing.ogg", true);
  EXPECT_FALSE(audio->isMusicPlaying());
  EXPECT_EQ(gm::problemLineCount(), before + 1);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A handle names one playback, not a channel. Both effects loop because the 0.25 s tone could
// otherwise end by itself between the checks.
TEST_F(MixerTest, HandlesNeverAliasAcrossReusedChannels) {
  const int a = audio->playEffect(data("tone.ogg"), true, 1, 0, 1);
  ASSERT_GE(a, 0);
  const int channelA = audio->channelOf(a);
  EXPECT_TRUE(audio->isEffectPlaying(a));
  audio->stopEffect(a);
  EXPECT_FALSE(audio->isEffectPlaying(a));
  // The next effect takes the freed channel; the old handle must not reach it.
  const int b = audio->playEffect(data("tone.wav"), true, 1, 0.5f, 0.8f);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(audio->channelOf(b), channelA);
  audio->stopEffect(a);
  EXPECT_TRUE(audio->isEffectPlaying(b));
  // Neither -1, the result of a failed playEffect, nor a number that was not handed out here may
  // stop a running effect.
  audio->stopEffect(-1);
  audio->stopEffect(123456);
  EXPECT_TRUE(audio->isEffectPlaying(b));
  audio->stopEffect(b);
  EXPECT_FALSE(audio->isEffectPlaying(b));
}

// Forty loops at once need more than 32 channels, so playEffect has to find room for the rest
// instead of returning -1 or taking a channel that is in use.
TEST_F(MixerTest, ManyLoopsAllPlayAndStopIndependently) {
  std::vector<int> handles;
  for (int i = 0; i < 40; ++i) handles.push_back(audio->playEffect(data("tone.mp3"), true, 1, -1, 1));
  for (size_t i = 0; i < handles.size(); ++i) {
    ASSERT_GE(handles[i], 0) << i;  // more than the first 32 channels
    EXPECT_TRUE(audio->isEffectPlaying(handles[i]));
  }
  audio->stopEffect(handles[17]);
  // Compares every handle with its expected state, so stopping the wrong channel shows up as well
  // as not stopping number 17.
  for (size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(audio->isEffectPlaying(handles[i]), i != 17) << i;
  audio->setEffectsVolume(0.5f);
  EXPECT_TRUE(audio->isEffectPlaying(handles[0]));
}

TEST_F(MixerTest, MusicLoopsAndResumes) {
  audio->playMusic(data("tone.ogg"), true);
  EXPECT_TRUE(audio->isMusicPlaying());
  audio->setMusicVolume(0.3f);
  // An argument of -1 reads the volume without changing it. SDL_mixer's scale ends at 128, and 0.3
  // * 128 = 38.4 is cut to 38.
  EXPECT_EQ(Mix_VolumeMusic(-1), 38);
  Mix_PauseMusic();
  // Mix_PlayingMusic still reports paused music as playing, so isMusicPlaying has to take the
  // pause into account.
  EXPECT_FALSE(audio->isMusicPlaying());
  audio->resumeMusic();
  EXPECT_TRUE(audio->isMusicPlaying());
}

// ---- browser opener -----------------------------------------------------------------------

class OpenerTest : public ::testing::Test {
 protected:
  // The opener is a small shell script. The args file exists only once the script has run, and
  // each run overwrites it.
  void SetUp() override {
    char tmpl[] = "/tmp/glimmora-opener-XXXXXX";
    dir = ::mkdtemp(tmpl);
    opener = dir + "/fake-opener";
    out = dir + "/args";
    // Records its arguments NUL-separated, so any character of an address would show.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << out << "'\n";
    ::chmod(opener.c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  // Gives an empty string if the opener has not written its file.
  std::string args() {
    std::ifstream in(out, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir, opener, out;
};

TEST_F(OpenerTest, WebAddressesReachTheOpenerAsOneUntouchedArgument) {
  const std::string urls[] = {
      "https://www.example.org/page?a=1&b=2",
      // Every character a shell would act on; blanks are refused before any program starts.
      "http://example.org/a;echo%20pwned;$(id)`id`'q'\"d\"|x>y&z*?~#frag",
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    DesktopServices services("fr", opener);
    EXPECT_EQ(services.deviceLanguage(), "fr");
    ASSERT_TRUE(services.openUrl(url));
    // Waiting comes before args(), since the opener is a separate process that may still be
    // writing. The result is the number of openers that finished.
    EXPECT_EQ(services.waitForOpeners(), 1);
    EXPECT_EQ(args(), url + std::string(1, '\0'));
  }
}

// Covers other schemes, a missing host, line breaks, blanks, a leading dash, a missing scheme and
// empty text.
TEST_F(OpenerTest, AnythingElseIsRefusedWithoutStartingAProgram) {
  for (const std::string url : {"javascript:alert(1)", "file:///etc/passwd", "ftp://example.org/",
                                "http://", "https://exa\nmple.org/", "https://example.org/a b",
                                "-https://example.org",
                                "www.example.org", ""}) {
    SCOPED_TRACE(url);
    DesktopServices services("en", opener);
    EXPECT_FALSE(services.openUrl(url));
    EXPECT_EQ(services.waitForOpeners(), 0);
    // The file is absent only if no earlier address in the loop started the opener either.
    EXPECT_NE(::access(out.c_str(), F_OK), 0);
  }
}

// The directory case matters because a folder normally has its execute bits set, so testing that
// permission alone would accept it.
TEST_F(OpenerTest, AMissingOpenerIsAFailureNotASuccess) {
  const std::string plain = dir + "/not-executable";
  std::ofstream(plain) << "#!/bin/sh\n";
  ::chmod(plain.c_str(), 0644);
  // A bare name is looked up on PATH; the folder of the fake opener is not on it.
  for (const std::string& program : {dir + "/no-such-program", plain, std::string("fake-opener"),
                                     dir, std::string()}) {
    SCOPED_TRACE(program);
    DesktopServices services("en", program);
    const unsigned before = gm::problemLineCount();
    // The address itself is acceptable, so a refusal can come only from the program.
    EXPECT_FALSE(services.openUrl("https://example.org/"));
    EXPECT_EQ(gm::problemLineCount(), before + 1);
    EXPECT_EQ(services.waitForOpeners(), 0);
  }
}

TEST_F(OpenerTest, ABareNameIsFoundOnThePath) {
  const char* saved = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string old = saved ? saved : "";
  // An empty entry and a missing folder come first: the search goes on past both.
  ::setenv("PATH", (":/no-such-folder:" + dir).c_str(), 1);
  DesktopServices services("en", "fake-opener");
  const bool opened = services.openUrl("https://example.org/");
  // Both results are kept in variables so that PATH is restored before anything is checked.
  const int finished = services.waitForOpeners();
  ::setenv("PATH", old.c_str(), 1);
  EXPECT_TRUE(opened);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(args(), std::string("https://example.org/") + '\0');
}

}  // namespace
