// Script lines and command-line options: what is accepted, what it means, and the reason given
// for every refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/options.h"
#include "headless/script.h"

using namespace gm::headless;

namespace {

// One accepted line and the values it must parse to. The loop checks all of these fields for each
// row, so a 0 or an empty text also means the parser must leave that field at its default, such as
// no text for a tap.
struct GoodLine {
  const char* line;
  Op op;
  // Waits are counted here at 60 frames a second. A tap expects 0 although it does run frames, so
  // this field alone does not tell whether a command advances the game; runsFrames does.
  uint64_t frames;
  double x1, y1;
  // The free-text argument: a path, callback name, store key or message, depending on the command.
  const char* text;
};

TEST(ScriptLine, AcceptedCommandsAndTheirValues) {
  // Waits round up after the tolerance is taken off: 1.0001 s is 60.006 frames, so 61. A '#'
  // inside a word belongs to the word, as in "a#b.png", while one after a space starts a comment,
  // except in echo. Spaces inside a shot path are kept.
  const GoodLine cases[] = {
      {"wait 0.5", Op::Wait, 30, 0, 0, ""},
      {"wait 0.1", Op::Wait, 6, 0, 0, ""},          // not 7: float noise is tolerated
      {"wait 1.0001", Op::Wait, 61, 0, 0, ""},      // partial frames round up
      {"wait 0", Op::Wait, 0, 0, 0, ""},
      {"wait 0.0000001", Op::Wait, 0, 0, 0, ""},    // inside the 1e-6 s tolerance
      {"  frames 3   # three", Op::Frames, 3, 0, 0, ""},
      {"frames +2", Op::Frames, 2, 0, 0, ""},
      {"tap 384 300", Op::Tap, 0, 384, 300, ""},
      {"down\t-10.5 +3e2", Op::Down, 0, -10.5, 300, ""},
      {"move .5 7.", Op::Move, 0, 0.5, 7, ""},
      {"up 1 2\r", Op::Up, 0, 1, 2, ""},             // CRLF files
      {"cancel 12.25 -0.5", Op::Cancel, 0, 12.25, -0.5, ""},
      {"key back", Op::KeyBack, 0, 0, 0, ""},
      {"callback AppRated", Op::Callback, 0, 0, 0, "AppRated"},
      {"callback-thread callCppMethod", Op::CallbackThread, 0, 0, 0, "callCppMethod"},
      {"shot out dir/a b.png", Op::Shot, 0, 0, 0, "out dir/a b.png"},
      {"shot a#b.png # comment", Op::Shot, 0, 0, 0, "a#b.png"},
      {"dump", Op::Dump, 0, 0, 0, ""},
      {"dump Next_Menu", Op::Dump, 0, 0, 0, "Next_Menu"},
      {"get Item_lock[3][7]", Op::Get, 0, 0, 0, "Item_lock[3][7]"},
      {"echo ready", Op::Echo, 0, 0, 0, "ready"},
      {"echo  a  # b ", Op::Echo, 0, 0, 0, "a  # b"},  // echo keeps the rest of the line
      {"echo", Op::Echo, 0, 0, 0, ""},
      {"echo h\xc3\xa9llo", Op::Echo, 0, 0, 0, "h\xc3\xa9llo"},
      {"background", Op::Background, 0, 0, 0, ""},
      {"foreground # again", Op::Foreground, 0, 0, 0, ""},
      {"quit", Op::Quit, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Command cmd;
    // Starts as true so that the check below proves parseLine clears it for a real command.
    bool blank = true;
    std::string error;
    ASSERT_TRUE(parseLine(c.line, cmd, blank, error)) << error;
    EXPECT_FALSE(blank);
    EXPECT_EQ(cmd.op, c.op);
    EXPECT_EQ(cmd.frames, c.frames);
    EXPECT_DOUBLE_EQ(cmd.x1, c.x1);
    EXPECT_DOUBLE_EQ(cmd.y1, c.y1);
    EXPECT_EQ(cmd.text, c.text);
  }
}

// The same Command is reused for all four lines, so a parse must overwrite what the line before it
// left behind: setIsBool goes from false to true, and text from a store key to "task".
TEST(ScriptLine, DragSetAndTestCarryAllTheirArguments) {
  Command cmd;
  bool blank = false;
  std::string error;
  ASSERT_TRUE(parseLine("drag 10 20 -30 40.5 7", cmd, blank, error)) << error;
  EXPECT_EQ(cmd.op, Op::Drag);
  EXPECT_EQ(cmd.x1, 10);
  EXPECT_EQ(cmd.y1, 20);
  EXPECT_EQ(cmd.x2, -30);
  EXPECT_EQ(cmd.y2, 40.5);
  EXPECT_EQ(cmd.steps, 7);

  ASSERT_TRUE(parseLine("set temp int -2147483648", cmd, blank, error)) << error;
  EXPECT_FALSE(cmd.setIsBool);
  // The lowest 32-bit integer is written as a subtraction because 2147483648 does not fit an int,
  // so a plain -2147483648 would be the negation of a wider type.
  EXPECT_EQ(cmd.setInt, -2147483647 - 1);
  EXPECT_EQ(cmd.text, "temp");
  ASSERT_TRUE(parseLine("set Rate_Once bool false", cmd, blank, error)) << error;
  EXPECT_TRUE(cmd.setIsBool);
  EXPECT_FALSE(cmd.setBool);

  // The first word after "test" becomes the text. The others go to args as strings, so "12" is not
  // turned into a number here.
  ASSERT_TRUE(parseLine("test task 12 fast", cmd, blank, error)) << error;
  EXPECT_EQ(cmd.op, Op::Test);
  EXPECT_EQ(cmd.text, "task");
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"12", "fast"}));
}

// A line with nothing to run is a success with blank set, not an error. Callers must therefore
// look at blank before they use the command.
TEST(ScriptLine, BlankAndCommentLinesGiveNoCommand) {
  for (const char* line : {"", "   ", "\t", "# comment", "   # indented comment", "\r", "#wait x"}) {
    SCOPED_TRACE(line);
    Command cmd;
    bool blank = false;
    std::string error;
    ASSERT_TRUE(parseLine(line, cmd, blank, error)) << error;
    EXPECT_TRUE(blank);
  }
}

TEST(ScriptLine, RefusedLinesSayWhy) {
  const struct {
    // A std::string rather than a char pointer because one row holds a zero byte. Its explicit
    // length of 8 keeps "echo a", the zero and "b"; a C string would stop at "echo a", which is a
    // valid line.
    std::string line;
    // A fragment to find in the message, so a row can name just the part it is about.
    const char* reason;
  } cases[] = {
      {"wait soon", "wait: bad number 'soon'"},
      {"wait -1", "wait: seconds must be from 0"},
      {"wait inf", "bad number"},
      {"wait nan", "bad number"},
      {"wait 0x10", "bad number"},
      {"wait 1e", "bad number"},
      {"wait 1..2", "bad number"},
      {"wait 90000", "seconds must be from 0 to 86400"},
      {"wait", "wait: expected 'wait SECONDS'"},
      {"wait 1 2", "expected 'wait SECONDS'"},
      {"frames 1.5", "frames: expected a whole number"},
      {"frames -1", "whole number"},
      {"frames 99999999999999999999999", "whole number"},
      {"tap 1", "tap: expected 'tap X Y'"},
      {"tap 1 y", "tap: bad number 'y'"},
      {"drag 0 0 1 1 0", "drag: N must be a whole number from 1"},
      {"drag 0 0 1 1 2.5", "drag: N must"},
      {"key menu", "key: unknown key 'menu'"},
      {"key", "expected 'key back'"},
      {"callback Nope", "callback: unknown callback 'Nope'"},
      {"callback-thread apprated", "unknown callback"},
      {"shot", "shot: expected"},
      {"shot # only a comment", "shot: expected"},
      {"dump a b", "dump: expected"},
      {"get", "get: expected"},
      {"set k int 2147483648", "set: bad 32-bit integer"},
      {"set k int 1.0", "bad 32-bit integer"},
      {"set k bool yes", "bool value must be 'true' or 'false'"},
      {"set k float 1", "type must be 'int' or 'bool'"},
      {"set k int", "set: expected"},
      {"quit now", "quit: expected"},
      {"test", "test: expected"},
      {"jump 1", "unknown command 'jump'"},
      {"WAIT 1", "unknown command 'WAIT'"},
      {"echo \x01", "control character"},
      {std::string("echo a\0b", 8), "control character"},
      {"echo \xff", "not valid UTF-8"},
      {"echo \xc0\xaf", "not valid UTF-8"},        // overlong '/'
      {"echo \xed\xa0\x80", "not valid UTF-8"},    // surrogate
      {"echo \xe2\x82", "not valid UTF-8"},        // cut short
      {"echo " + std::string(70000, 'a'), "line longer than"},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters so that a failure does not print the 70000-letter row.
    SCOPED_TRACE(c.line.substr(0, 40));
    Command cmd;
    bool blank = false;
    std::string error;
    EXPECT_FALSE(parseLine(c.line, cmd, blank, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << "reason was: " << error;
    // A message must fit on one line, since scriptError puts a single file and line prefix before
    // it.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// The answer depends on the parsed values as well as the command: "wait 0" and "frames 0" advance
// nothing and give false. Tap and drag take frames by themselves; a bare down does not.
TEST(ScriptLine, OnlyFrameCommandsCreateTheApplication) {
  const struct {
    const char* line;
    bool runs;
  } cases[] = {{"wait 0.1", true}, {"wait 0", false},  {"frames 1", true}, {"frames 0", false},
               {"tap 1 1", true},  {"drag 0 0 1 1 1", true}, {"down 1 1", false},
               {"set a int 1", false}, {"echo x", false}, {"shot a.png", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Command cmd;
    bool blank = false;
    std::string error;
    ASSERT_TRUE(parseLine(c.line, cmd, blank, error)) << error;
    EXPECT_EQ(runsFrames(cmd), c.runs);
  }
}

TEST(ScriptLine, ErrorsNameFileAndLine) {
  EXPECT_EQ(scriptError("dir/s.txt", 4, "wait: bad number 'soon'"),
            "dir/s.txt:4: wait: bad number 'soon'");
}

// The height is 768 * h / w, rounded up: 1080x1920 gives 1365.33, so 1366, and 7x9 gives 987.43,
// so 988. Exact results must stay as they are, as 3x4 does at 1024.
TEST(WindowRule, FixedWidthHeightRoundsUp) {
  const struct {
    int w, h, height;
  } cases[] = {{768, 1024, 1024}, {1536, 2048, 1024}, {1080, 1920, 1366}, {1024, 768, 576},
               {3, 4, 1024},      {1000, 1250, 960},  {7, 9, 988},        {1, 1, 768},
               {1125, 2436, 1663}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    WindowSize win = windowForScreen(c.w, c.h);
    EXPECT_EQ(win.width, 768);
    EXPECT_EQ(win.height, c.height);
  }
}

// Parses arguments without a program name and checks success or refusal. It uses EXPECT because
// ASSERT cannot be used in a function that returns a value, so the options come back even after a
// failure.
Options parse(const std::vector<std::string>& args, bool expectOk, std::string* errorOut = nullptr) {
  Options o;
  std::string error;
  EXPECT_EQ(parseOptions(args, o, error), expectOk) << error;
  if (errorOut) *errorOut = error;
  return o;
}

// Covers both "--name value" and "--name=value". The language is lower-cased, and the seed is the
// largest 32-bit value; one more is refused in the next test.
TEST(CommandLine, EveryOptionIsRead) {
  Options o = parse({"--script", "s.txt", "--trace=-", "--store", "st", "--screen", "1080x1920",
                     "--language", "FR", "--seed", "4294967295", "--assets", "a", "--shots", "sh",
                     "--java", "off"},
                    true);
  EXPECT_TRUE(o.headless);  // implied by --script
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.trace, "-");
  EXPECT_EQ(o.store, "st");
  EXPECT_TRUE(o.storeGiven);
  EXPECT_EQ(o.screenWidth, 1080);
  EXPECT_EQ(o.screenHeight, 1920);
  EXPECT_EQ(o.language, "fr");
  EXPECT_TRUE(o.seedGiven);
  EXPECT_EQ(o.seed, 4294967295u);
  EXPECT_EQ(o.assets, "a");
  EXPECT_EQ(o.shots, "sh");
  EXPECT_FALSE(o.java);

  // With no arguments the defaults apply. The given flags let a caller tell a default from a value
  // that was typed.
  Options d = parse({}, true);
  EXPECT_FALSE(d.headless);
  EXPECT_EQ(d.screenWidth, 768);
  EXPECT_EQ(d.screenHeight, 1024);
  EXPECT_FALSE(d.seedGiven);
  EXPECT_TRUE(d.java);
  EXPECT_TRUE(parse({"--autoplay", "out"}, true).headless);
  EXPECT_TRUE(parse({"--headless"}, true).headless);
}

// Besides malformed values, these rows cover options that clash or need another one.
// "--shot-every" wants both --replay and --shots, and its value is still checked when they are
// present. The 10x1000 screen has small sides, but at 768 wide it would be 76800 high, far over
// the 8192 limit.
TEST(CommandLine, RefusedOptionsSayWhy) {
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--no-such-option"}, "unknown option '--no-such-option'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--script"}, "--script needs a value"},
      {{"--script="}, "needs a non-empty value"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--screen", "768"}, "--screen: expected WxH"},
      {{"--screen", "0x1024"}, "--screen: expected WxH"},
      {{"--screen", "-768x1024"}, "expected WxH"},
      {{"--screen", "768x1024x2"}, "expected WxH"},
      {{"--screen", "20000x20000"}, "expected WxH"},
      {{"--screen", "10x1000"}, "at most 8192"},
      {{"--language", "english"}, "two-letter ISO 639-1"},
      {{"--language", "e1"}, "two-letter"},
      {{"--seed", "-1"}, "--seed: expected a whole number"},
      {{"--seed", "4294967296"}, "whole number"},
      {{"--seed", "12abc"}, "whole number"},
      {{"--java", "maybe"}, "--java: expected 'on' or 'off'"},
      {{"--stand-ins", "yes"}, "--stand-ins: expected 'on' or 'off'"},
      {{"--script", "s", "--autoplay", "d"}, "cannot be combined"},
      {{"--autoplay", "d", "--stand-ins", "on"}, "--autoplay plays without the stand-ins"},
      {{"--store", "-"}, "accepted only by --script and --trace"},
      {{"--replay", "r", "--script", "s"}, "cannot be combined"},
      {{"--shot-every", "1"}, "belongs to --replay"},
      {{"--replay", "r", "--shot-every", "1"}, "belongs to --replay FILE --shots DIR"},
      {{"--replay", "r", "--shots", "d", "--shot-every", "0"}, "--shot-every: expected seconds"},
      {{"--replay", "r", "--shots", "d", "--shot-every", "1e3"}, "--shot-every: expected seconds"},
      {{"--start-script", "s", "--headless"}, "belongs to the window"},
      {{"--record", "-"}, "accepted only by --script and --trace"},
  };
  for (const auto& c : cases) {
    // Reads the first argument, so a row must not have an empty list.
    SCOPED_TRACE(c.args[0]);
    std::string error;
    parse(c.args, false, &error);
    EXPECT_NE(error.find(c.reason), std::string::npos) << "reason was: " << error;
  }
}

}  // namespace
