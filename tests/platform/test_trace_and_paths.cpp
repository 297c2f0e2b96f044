// The JSON Lines trace sink (stamps, silencing, concurrent writers) and the folder guard that
// keeps script writes inside the folders named on the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "glimmora/trace.h"
#include "headless/trace_sink.h"
#include "headless/write_guard.h"

using namespace gm::headless;

namespace {

// Checks trace output by comparing formatted lines and bytes read back from disk, then path
// folding, the write guard and file replacement against real folders and symlinks. TempDir
// supplies a private folder that is deleted afterwards, and the guard fixture fills one with an
// allowed folder, a neighbour outside it and a link joining the two. The guard only decides on a
// path and gives a reason; replacing a file is exercised separately, on paths that did not go
// through the guard.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/glimmora-platform-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  // rm removes a symlink itself and does not follow it, so links made by a test do not lead the
  // cleanup elsewhere.
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(TraceLine, StampIsFramesOverSixtyWithThreeDecimals) {
  const struct {
    uint64_t frame;
    const char* t;
  } cases[] = {{0, "0.000"},  {1, "0.017"},  {2, "0.033"},  {30, "0.500"},
               {59, "0.983"}, {60, "1.000"}, {61, "1.017"}, {216000, "3600.000"}};
  // The stamp is rounded, not cut: frame 1 is 0.01667 s and gives 0.017, while frame 59 is 0.98333
  // s and gives 0.983.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(JsonlTraceSink::formatLine(c.frame, "music_resume", gm::TraceFields()),
              std::string("{\"t\":") + c.t + ",\"ev\":\"music_resume\"}");
  }
  EXPECT_EQ(JsonlTraceSink::formatLine(3, "echo", gm::TraceFields().str("text", "a \"b\"")),
            "{\"t\":0.050,\"ev\":\"echo\",\"text\":\"a \\\"b\\\"\"}");
}

TEST(TraceSink, SilencedEventsAreDroppedAndLinesStayWhole) {
  TempDir dir;
  std::string error;
  std::unique_ptr<JsonlTraceSink> sink(JsonlTraceSink::open(dir / "trace.jsonl", error));
  ASSERT_TRUE(sink) << error;
  // The frame stays in force until it is set again, so all lines below carry 6 / 60 = 0.100.
  sink->setFrame(6);
  sink->emit("echo", gm::TraceFields().str("text", "before"));
  sink->setSilenced(true);
  // Must leave no line: if it did, the loop below would meet a "store" event where it expects
  // "log".
  sink->emit("store", gm::TraceFields().str("key", "temp"));
  sink->setSilenced(false);
  // Callbacks may report from the activity's threads while the engine thread writes.
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    // w is copied because the loop changes it while the threads run; the sink is shared by
    // reference on purpose.
    writers.emplace_back([&sink, w] {
      for (int i = 0; i < 200; ++i) sink->emit("log", gm::TraceFields().integer("w", w).integer("i", i));
    });
  }
  for (auto& t : writers) t.join();
  ASSERT_TRUE(sink->flush());
  std::istringstream lines(readAll(dir / "trace.jsonl"));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "{\"t\":0.100,\"ev\":\"echo\",\"text\":\"before\"}");
  // The order among writers is left open. The count, 4 x 200 = 800, catches lost lines, and the
  // prefix and closing brace catch mixed ones.
  int logLines = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.rfind("{\"t\":0.100,\"ev\":\"log\",\"w\":", 0), 0u) << line;
    EXPECT_EQ(line.back(), '}');
    ++logLines;
  }
  EXPECT_EQ(logLines, 800);
}

TEST(TraceSink, UnwritableFileIsRefusedWithAReason) {
  std::string error;
  std::unique_ptr<JsonlTraceSink> sink(JsonlTraceSink::open("/nonexistent-dir/t.jsonl", error));
  EXPECT_FALSE(sink);
  EXPECT_NE(error.find("/nonexistent-dir/t.jsonl"), std::string::npos) << error;
}

TEST(TraceSink, AFullDiskIsReportedNotIgnored) {
  // On Linux this device opens normally but fails each write with "no space left".
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  JsonlTraceSink sink(full, true);
  // The text is larger than a usual stdio buffer, so the write can fail before flush is called;
  // flush must still report it.
  sink.emit("echo", gm::TraceFields().str("text", std::string(100000, 'x')));
  EXPECT_FALSE(sink.flush());
  EXPECT_FALSE(sink.ok());
  EXPECT_FALSE(sink.lastError().empty());
}

TEST(AbsolutePath, FoldsDotsAndSlashes) {
  EXPECT_EQ(absolutePath("/a/./b//c/../d"), "/a/b/d");
  // At the root, ".." has nothing left to remove and is dropped.
  EXPECT_EQ(absolutePath("/../.."), "/");
  EXPECT_EQ(absolutePath("/a/b/"), "/a/b");
  char cwd[4096];
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  EXPECT_EQ(absolutePath("x/../y.png"), std::string(cwd) + "/y.png");
}

class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((dir / "allowed").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "allowed/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "other").c_str(), 0755), 0);
    // By name the link lies inside the allowed folder; only following it shows that it leads out.
    ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "allowed/link").c_str()), 0);
    guard.allowFolder(dir / "allowed");
    // The store file is never created here, so protection must work from the name alone.
    guard.protect(dir / "allowed/store.txt");
  }
  TempDir dir;
  WriteGuard guard;
};

TEST_F(GuardTest, WritesStayInsideTheAllowedFolders) {
  // The store.txt rows pin down the protected names: store.txt.corrupt-1 is refused but store.txt2
  // is accepted, so neither an exact match nor a bare prefix match would pass.
  const struct {
    std::string path;
    const char* reason;  // "" when accepted
  } cases[] = {
      {dir / "allowed/a.png", ""},
      {dir / "allowed/sub/b.png", ""},
      {dir / "allowed/sub/../c.png", ""},
      {dir / "allowed/store.txt2", ""},
      {dir / "allowed/../other/x.png", "outside the folders"},
      {dir / "other/x.png", "outside the folders"},
      {dir / "allowed/link/x.png", "outside the folders"},  // a link out is followed, then refused
      {dir / "allowed", "outside the folders"},             // the root itself is no file
      {"/etc/passwd", "outside the folders"},
      {dir / "allowed/nosuch/x.png", "does not exist"},
      {dir / "allowed/", "names a folder"},
      {dir / "allowed/sub", "is a folder"},
      {dir / "allowed/store.txt", "a file this run uses"},
      {dir / "allowed/store.txt.corrupt-1", "a file this run uses"},
      {"", "empty file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string resolved, error;
    const bool ok = guard.resolve(c.path, resolved, error);
    if (*c.reason == '\0') {
      EXPECT_TRUE(ok) << error;
      // rfind from position 0 is a "starts with" test. The folder is made canonical first, since
      // the temporary path may itself run through a link.
      EXPECT_EQ(resolved.rfind(canonicalFile(dir / "allowed"), 0), 0u) << resolved;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.reason), std::string::npos) << "reason was: " << error;
    }
  }
}

TEST_F(GuardTest, WithoutFoldersNothingMayBeWritten) {
  // A fresh guard, not the fixture's, which accepts this same path; the refusal therefore comes
  // from having no folders.
  WriteGuard none;
  std::string resolved, error;
  EXPECT_FALSE(none.resolve(dir / "allowed/a.png", resolved, error));
  EXPECT_NE(error.find("no folder for written files"), std::string::npos) << error;
}

TEST_F(GuardTest, ReplacingALinkNeverWritesThroughIt) {
  const std::string outside = dir / "other/victim.txt";
  { std::ofstream(outside) << "keep me"; }
  const std::string link = dir / "allowed/shot.png";
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  std::string error;
  ASSERT_TRUE(writeFileReplacing(link, "PNGDATA", 7, error)) << error;
  EXPECT_EQ(readAll(outside), "keep me");
  struct stat st;
  // lstat looks at the entry itself; stat would follow a surviving link and report a regular file
  // too.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(readAll(link), "PNGDATA");
}

TEST_F(GuardTest, AFailedWriteLeavesNoTemporaryFile) {
  std::string error;
  EXPECT_FALSE(writeFileReplacing(dir / "allowed/sub", "x", 1, error));  // a folder is there
  EXPECT_FALSE(error.empty());
  // Keep this in step with the temporary name writeFileReplacing uses, because access also fails
  // for a name that was never created.
  std::string tmp = dir / "allowed/sub.tmp-" + std::to_string(::getpid());
  EXPECT_NE(::access(tmp.c_str(), F_OK), 0);
}

}  // namespace
