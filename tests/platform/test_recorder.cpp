// The session recorder: inputs at their frames, the header's store lines, what the stand-ins
// answer, the closing line; every line it writes reads back through the script parser as the
// same input (touch points exact to the float).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "headless/recorder.h"
#include "headless/script.h"

using namespace gm::headless;
using gm::StoreValue;
using gm::TouchPhase;
using gm::Vec2;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The commands of a recording, without its comments.
std::vector<std::string> body(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& l : linesOf(text)) {
    if (!l.empty() && l[0] != '#' && l.compare(0, 4, "set ") != 0) out.push_back(l);
  }
  return out;
}

TEST(Recorder, PointsReadBackAsTheSameFloat) {
  const float cases[] = {0.0f, -0.0f, 384.0f, 511.5f, 0.1f, 1.0f / 3.0f, 767.99994f, 1e-8f,
                         -12.345678f, 8191.75f, 3e-4f};
  for (float v : cases) {
    const std::string s = formatPoint(v);
    SCOPED_TRACE(s);
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), v);
    if (std::fabs(v) >= 1e-3f) {
      EXPECT_EQ(s.find('e'), std::string::npos);  // fixed notation
    }
    EXPECT_NE(s, "-0");
  }
  EXPECT_EQ(formatPoint(384.0f), "384");
  EXPECT_EQ(formatPoint(511.5f), "511.5");
}

TEST(Recorder, InputsAtTheFramesTheyReachedTheEngine) {
  auto r = Recorder::inMemory();
  RecordingSetup setup;
  setup.where = "a test";
  setup.seed = 9;
  r->begin(setup);
  r->touch(TouchPhase::Began, Vec2(10, 20));  // before the first frame: no frames line
  r->frameDone();
  r->frameDone();
  r->touch(TouchPhase::Moved, Vec2(11.25f, 20));
  r->touch(TouchPhase::Ended, Vec2(12, 20));  // the same frame: no frames line between
  r->frameDone();
  r->setStandInsAnswering(true);
  r->callback("callCppMethod");
  r->setStandInsAnswering(false);
  r->callback("AppRated");
  r->backKey();
  r->background();
  r->frameDone();
  r->foreground();
  r->touch(TouchPhase::Cancelled, Vec2(1, 2));
  r->command("test task 16");
  for (int i = 0; i < 5; ++i) r->frameDone();
  std::string error;
  ASSERT_TRUE(r->finish(error)) << error;
  r->touch(TouchPhase::Began, Vec2(0, 0));  // after the end: nothing
  r->frameDone();

  const std::vector<std::string> expected = {
      "down 10 20", "frames 2", "move 11.25 20", "up 12 20", "frames 1", "callback AppRated",
      "key back", "background", "frames 1", "foreground", "cancel 1 2", "test task 16", "frames 5"};
  EXPECT_EQ(body(r->text()), expected);
  const std::vector<std::string> lines = linesOf(r->text());
  EXPECT_EQ(lines.front().rfind(kRecordingMagic, 0), 0u);
  EXPECT_EQ(lines.back(), "# end of recording after 9 frames");
  EXPECT_NE(r->text().find("# the stand-ins answer with callCppMethod"), std::string::npos);
  EXPECT_NE(r->text().find("--seed 9 --stand-ins off"), std::string::npos);

  // Every line is a script line; the frames add up to the closing count.
  uint64_t frames = 0;
  for (const std::string& l : lines) {
    Command c;
    bool blank = false;
    ASSERT_TRUE(parseLine(l, c, blank, error)) << l << ": " << error;
    if (!blank && c.op == Op::Frames) frames += c.frames;
  }
  EXPECT_EQ(frames, 9u);
}

TEST(Recorder, TheStoreIsCopiedOnlyWhenAsked) {
  RecordingSetup setup;
  setup.store["Item_lock[4][7]"] = StoreValue{StoreValue::Type::Bool, 0, true};
  setup.store["temp"] = StoreValue{StoreValue::Type::Int, -3, false};
  auto left = Recorder::inMemory();
  left->begin(setup);
  EXPECT_EQ(left->text().find("Item_lock"), std::string::npos);
  EXPECT_NE(left->text().find("left out (2 keys"), std::string::npos);

  setup.copyStore = true;
  auto copied = Recorder::inMemory();
  copied->begin(setup);
  std::vector<Command> sets;
  for (const std::string& l : linesOf(copied->text())) {
    Command c;
    bool blank = false;
    std::string error;
    ASSERT_TRUE(parseLine(l, c, blank, error)) << l;
    if (!blank && c.op == Op::Set) sets.push_back(c);
  }
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].text, "Item_lock[4][7]");
  EXPECT_TRUE(sets[0].setIsBool && sets[0].setBool);
  EXPECT_EQ(sets[1].text, "temp");
  EXPECT_EQ(sets[1].setInt, -3);
}

TEST(Recorder, MarksKeepThePlatformsPicture) {
  auto r = Recorder::inMemory();
  r->begin(RecordingSetup());
  r->frameDone();
  std::string error;
  EXPECT_TRUE(r->mark([](std::vector<uint8_t>& png) { png = {1, 2, 3}; return true; }, error));
  EXPECT_FALSE(r->mark([](std::vector<uint8_t>&) { return false; }, error));
  EXPECT_NE(error.find("mark-002.png"), std::string::npos);
  ASSERT_EQ(r->marks().size(), 1u);
  EXPECT_EQ(r->marks()[0].name, "mark-001.png");
  EXPECT_EQ(r->marks()[0].png, (std::vector<uint8_t>{1, 2, 3}));
  // Both marks are in the script: the replay draws its own picture of each.
  const std::vector<std::string> expected = {"frames 1", "shot mark-001.png", "shot mark-002.png"};
  EXPECT_EQ(body(r->text()), expected);
}

}  // namespace
