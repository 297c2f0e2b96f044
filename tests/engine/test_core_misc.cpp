// Trace formatting, log lines, native callbacks, test hooks and the application base.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <limits>
#include <string>
#include <thread>

#include "glimmora/application.h"
#include "glimmora/callbacks.h"
#include "glimmora/log.h"
#include "glimmora/services.h"
#include "glimmora/test_hooks.h"
#include "glimmora/trace.h"
#include "test_engine_fixture.h"

using namespace gm;

namespace {

// Tables of literal inputs check the pure formatting and parsing functions, while the tests built
// on the engine fixture read results back from a running engine and its captured trace. Problem
// lines add to a running counter, so tests compare it with a value taken beforehand. The callback
// and hook registries hold closures that refer to a test's locals, so the tests that fill them
// empty them before and after.
TEST(TraceFormat, Numbers) {
  // Values are rounded to four decimals and lose trailing zeros: 2.99999 becomes 3.0000 and prints
  // as 3. A value that rounds to zero loses its sign too. JSON has no number for NaN or infinity,
  // hence null.
  const struct { double v; const char* want; } cases[] = {
      {0, "0"}, {-0.0, "0"}, {42, "42"}, {-7, "-7"}, {1.5, "1.5"}, {0.25, "0.25"},
      {1.0 / 3.0, "0.3333"}, {2.0 / 3.0, "0.6667"}, {0.1f, "0.1"}, {383.99997f, "384"},
      {2.99999, "3"}, {-0.00001, "0"}, {-1.23456, "-1.2346"}, {1e-5, "0"}, {123456789, "123456789"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(TraceFields::number(c.v), c.want) << c.v;
}

TEST(TraceFormat, Strings) {
  // The input is a std::string because the NUL case needs its length, 5, stated. Each undecodable
  // byte gets its own replacement, so the truncated e2 82 yields two.
  const struct { std::string in; const char* want; } cases[] = {
      {"plain", "\"plain\""},
      {"Item_lock[3][7]", "\"Item_lock[3][7]\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nnext\ttab", "\"line\\nnext\\ttab\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},          // valid UTF-8 stays
      {"bad\xff", "\"bad\\ufffd\""},               // invalid byte replaced
      {"cut\xe2\x82", "\"cut\\ufffd\\ufffd\""},   // truncated sequence
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},         // overlong
  };
  for (const auto& c : cases) EXPECT_EQ(TraceFields::quote(c.in), c.want);
}

TEST(TraceFormat, FieldsBuildMembers) {
  TraceFields f;
  // Members appear in call order, joined by commas and without outer braces. raw() inserts its
  // text unquoted, so [] stays an array.
  f.str("k", "v").num("n", 0.5).integer("i", -3).boolean("b", false).null("z").numbers("a", {1, 2.5}).raw("r", "[]");
  EXPECT_EQ(f.body(), "\"k\":\"v\",\"n\":0.5,\"i\":-3,\"b\":false,\"z\":null,\"a\":[1,2.5],\"r\":[]");
  EXPECT_TRUE(TraceFields().empty());
}

class CoreTest : public gmtest::EngineTest {};

// A thread traces in a loop while the main thread swaps sinks and destroys each old one at once:
// no line may reach a destroyed sink (AddressSanitizer and ThreadSanitizer judge).
TEST(TraceSinkSwap, AnOldSinkMayBeDestroyedAsSoonAsTheSwapReturns) {
  // lines is a plain long, yet the tracer thread writes it and the main thread reads it. That
  // works only if the swap waits for a running emit() to finish.
  struct Counting : TraceSink {
    std::atomic<bool> alive{true};
    long lines = 0;
    void emit(std::string_view, const TraceFields&) override {
      EXPECT_TRUE(alive.load());
      ++lines;
    }
  };
  std::atomic<bool> stop{false};
  std::thread tracer([&] {
    while (!stop.load()) trace("probe", TraceFields().integer("n", 1));
  });
  long total = 0;
  // On a loaded machine the tracer may start late: go on until it has reached some sink.
  for (int round = 0; round < 300 || (total == 0 && round < 1000000); ++round) {
    auto sink = std::make_unique<Counting>();
    setTraceSink(sink.get());
    std::this_thread::yield();
    // Once this returns, no emit() on the old sink may be under way or still to come. A late call
    // would find alive cleared, or the sink freed at the end of the round.
    setTraceSink(nullptr);
    sink->alive = false;
    total += sink->lines;
  }
  stop = true;
  tracer.join();
  EXPECT_GT(total, 0);
}

TEST_F(CoreTest, LogLinesAreTracedAndProblemsCounted) {
  const unsigned before = problemLineCount();
  // Debug has priority 3 and leaves the counter alone; the warning (5) and the error (6) each add
  // one.
  gm::log(LogPriority::Debug, "main", "library loaded");
  EXPECT_EQ(problemLineCount(), before);
  logWarning("w");
  logError("e");
  EXPECT_EQ(problemLineCount(), before + 2);
  const auto logs = trace.named("log");
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[0].body, "\"priority\":3,\"tag\":\"main\",\"text\":\"library loaded\"");
  EXPECT_TRUE(logs[1].has("\"priority\":5"));
  EXPECT_TRUE(logs[2].has("\"priority\":6,\"tag\":\"glimmora\""));
}

TEST_F(CoreTest, NativeCallbacksRunTracedAndHandOver) {
  clearNativeCallbacks();
  int ran = 0;
  int handedOver = 0;
  registerNativeCallback("AppRated", [&] { ++ran; });
  registerNativeCallback("callCppMethod", [&] {
    // What the game does when the activity calls from its own thread.
    Engine::get().runOnEngineThread([&] { ++handedOver; });
  });
  EXPECT_TRUE(invokeNativeCallback("AppRated"));
  EXPECT_EQ(ran, 1);
  // The callback body runs at once on this extra thread, but the work it hands over waits for a
  // frame. The join makes sure it is queued before handedOver is checked.
  std::thread([] { EXPECT_TRUE(invokeNativeCallback("callCppMethod")); }).join();
  EXPECT_EQ(handedOver, 0);
  runFrames(1);
  EXPECT_EQ(handedOver, 1);

  const unsigned problems = problemLineCount();
  // An unknown name gives false and one problem line but no trace event, so three calls leave only
  // two events.
  EXPECT_FALSE(invokeNativeCallback("NoSuchCallback"));
  EXPECT_EQ(problemLineCount(), problems + 1);
  const auto calls = trace.named("callback");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].body, "\"name\":\"AppRated\"");
  EXPECT_EQ(calls[1].body, "\"name\":\"callCppMethod\"");
  EXPECT_EQ(nativeCallbackNames(), (std::vector<std::string>{"AppRated", "callCppMethod"}));
  clearNativeCallbacks();
}

TEST(TestHooks, RegistryRunsAndRefusesUnknown) {
  clearTestHooks();
  std::vector<std::string> seen;
  registerTestHook("task", [&](const std::vector<std::string>& args) -> std::string {
    if (args.size() != 1) return "task needs one number";
    seen = args;
    return "";
  });
  EXPECT_EQ(runTestHook("task", {"12"}), "");
  EXPECT_EQ(seen, (std::vector<std::string>{"12"}));
  EXPECT_EQ(runTestHook("task", {}), "task needs one number");
  const std::string err = runTestHook("nope", {});
  EXPECT_NE(err.find("nope"), std::string::npos);
  EXPECT_TRUE(hasTestHook("task"));
  clearTestHooks();
  EXPECT_FALSE(hasTestHook("task"));
}

class TestApp : public Application {
 public:
  bool applicationDidFinishLaunching() override { return true; }
  void applicationDidEnterBackground() override {}
  void applicationWillEnterForeground() override {}
};

class FrenchTest : public gmtest::EngineTest {
 protected:
  // SetUp() calls this after filling in its defaults and before Engine::start(), so the engine
  // comes up with French services.
  void options(EngineOptions& o) override { o.services = makeNullServices("fr"); }
};

TEST_F(FrenchTest, LanguageComesFromTheServices) {
  TestApp app;
  EXPECT_EQ(app.getCurrentLanguageCode(), "fr");
}

TEST_F(CoreTest, OpenUrlAcceptsOnlyWebAddresses) {
  TestApp app;
  const struct { const char* url; bool traced; } cases[] = {
      {"https://www.youtube.com/", true},
      {"http://example.org/a?b=c", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"", false},
      {"https://", false},
      {"https://evil.example/\nsecond line", false},
  };
  for (const auto& c : cases) {
    // Trace and counter are taken afresh for each address: an accepted one leaves one url event
    // and no problem line, a refused one the reverse.
    trace.clear();
    const unsigned problems = problemLineCount();
    app.openURL(c.url);
    EXPECT_EQ(trace.named("url").size(), c.traced ? 1u : 0u) << c.url;
    EXPECT_EQ(problemLineCount() - problems, c.traced ? 0u : 1u) << c.url;
    if (c.traced) {
      EXPECT_EQ(trace.named("url")[0].body, std::string("\"url\":") + TraceFields::quote(c.url));
    }
  }
}

TEST(ServicesTest, WebAddressCheck) {
  // The scheme may be in either case, and a user, port, query or bracketed IPv6 host is accepted.
  // Refused are other schemes, missing or malformed hosts, ports such as 123456 (above 65535), and
  // spaces or control characters.
  const struct { const char* url; bool ok; } cases[] = {
      {"https://www.facebook.com/", true},
      {"HTTPS://Example.ORG", true},
      {"http://user@host:8080/path#frag", true},
      {"http://[::1]:80/", true},
      {"https://h?x=1", true},
      {"ftp://example.org/", false},
      {"https:/example.org", false},
      {"http://:80/", false},
      {"http://host:port/", false},
      {"http://host:123456/", false},
      {"http://..../", false},
      {"http://exa mple.org/", false},
      {"https://example.org/ tab", false},
      {"https://example.org/\ttab", false},
      {"https://example.org/\x7f", false},
      {"https://example.org/\x01", false},
      {" https://example.org/", false},
      {"https://ex;ample.org/", false},
      {"https://ex$(x).org/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isWebUrl(c.url), c.ok) << c.url;
}

TEST(ServicesTest, LanguageFromLocale) {
  // The language is the part before the first separator, in lower case: PT-br gives pt. It must be
  // two letters, so fil and 1x fall back to en, as do the empty, C and POSIX locales.
  const struct { const char* locale; const char* lang; } cases[] = {
      {"fr_FR.UTF-8", "fr"}, {"de", "de"}, {"PT-br", "pt"}, {"es.UTF-8@euro", "es"}, {"ru:en", "ru"},
      {"", "en"},            {"C", "en"},  {"POSIX", "en"}, {"C.UTF-8", "en"},       {"fil_PH", "en"},
      {"1x_YY", "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(languageFromLocale(c.locale), c.lang) << c.locale;
}

TEST(ServicesTest, RandomIsDeterministicPerSeedAndInRange) {
  Random a(1), b(1), c(2);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t x = a.next();
    EXPECT_EQ(x, b.next());
    EXPECT_LE(x, 0x7fffffffu);
    differs = differs || x != c.next();
    const float f = a.next01();
    // The result is dropped on purpose: b must make the same draws as a, or the next round would
    // compare different places in the sequence.
    b.next01();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
  }
  EXPECT_TRUE(differs);
  // The standard engine with seed 1: the first draw is fixed on every platform.
  Random first(1);
  EXPECT_EQ(first.next(), 1791095845u & 0x7fffffffu);
}

TEST_F(CoreTest, ApplicationInstanceIsTheLatestLiveOne) {
  EXPECT_EQ(Application::getInstance(), nullptr);
  auto* first = new TestApp();
  auto* second = new TestApp();
  EXPECT_EQ(Application::getInstance(), second);
  // Destroying the older object must not reset the instance pointer, which by now belongs to
  // second.
  delete first;  // the entry point destroys the old one after storing the new
  EXPECT_EQ(Application::getInstance(), second);
  delete second;
  EXPECT_EQ(Application::getInstance(), nullptr);
}

TEST_F(CoreTest, AssetPathJoinsTheFolder) {
  // The fixture has already started an engine with its own asset folder. The folder is a start
  // option, so that engine is stopped and another started.
  Engine::shutdown();
  EngineOptions o;
  o.assetDir = "/data/assets";
  Engine::start(std::move(o));
  EXPECT_EQ(Engine::get().assetPath("a.png"), "/data/assets/a.png");
  EXPECT_EQ(Engine::get().assetPath("/abs/b.png"), "/abs/b.png");
}

}  // namespace
