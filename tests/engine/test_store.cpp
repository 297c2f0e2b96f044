// The persistent store: values and defaults, the file format round trip with odd keys, damaged
// files (kept aside, defaults, one error line), failed writes, and atomic replacement under a
// writer killed at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/store.h"
#include "test_engine_fixture.h"

using namespace gm;

namespace {

// A fresh folder under the temporary directory, removed afterwards.
class TempDir {
 public:
  // mkdtemp fills in the X characters in place, so the template has to be a writable array. If it
  // fails, path_ stays empty and the destructor deletes nothing.
  TempDir() {
    char tmpl[] = "/tmp/glimmora-store-XXXXXX";
    const char* made = mkdtemp(tmpl);
    path_ = made != nullptr ? made : "";
  }
  ~TempDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// True for a folder as well as a file. lstat does not follow links, so a dangling link also counts
// as present.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A missing file reads as an empty string, the same as an empty one. Store::parse refuses both, so
// the tests need no separate check that the file could be opened.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Several keys imitate the format's own lines ("count 5", "crc32 00000000", "i 3 abc 1") or its
// separators, so the round trip works only if a key is read by its stored length. The explicit 10
// keeps the bytes after the NUL, which a plain literal would lose.
const std::string kOddKeys[] = {
    "Item_lock[3][7]",
    "",
    " ",
    "two words",
    "line\nbreak",
    "tab\there",
    "crc32 00000000",
    std::string("nul\0inside", 10),
    "\xff\xfe not text",
    "count 5",
    "i 3 abc 1",
    std::string(300, 'k'),
    "\xc3\xa9t\xc3\xa9",
};

TEST(StoreFormat, RoundTripKeepsEveryKeyAndValue) {
  std::map<std::string, StoreValue> values;
  int n = 0;
  for (const std::string& key : kOddKeys) {
    StoreValue v;
    if (n % 2 == 0) {
      v.type = StoreValue::Type::Int;
      // Even positions hold ints: 0 gives INT_MIN, 2 gives INT_MAX, 4 gives -4000. Odd positions
      // hold bools: 1 gives true, 3 gives false.
      v.intValue = n == 0 ? INT_MIN : n == 2 ? INT_MAX : -n * 1000;
    } else {
      v.type = StoreValue::Type::Bool;
      v.boolValue = n % 4 == 1;
    }
    values[key] = v;
    ++n;
  }
  std::map<std::string, StoreValue> back;
  std::string error;
  ASSERT_TRUE(Store::parse(Store::serialize(values), back, error)) << error;
  // Catches keys that were dropped, merged or invented, which the loop below, going only over the
  // expected keys, would partly miss.
  ASSERT_EQ(back.size(), values.size());
  for (const auto& [key, v] : values) {
    ASSERT_EQ(back.count(key), 1u) << key;
    EXPECT_EQ(back[key].type, v.type) << key;
    // Both value fields are compared whatever the type, so the field an entry does not use must
    // also come back as a fresh StoreValue has it.
    EXPECT_EQ(back[key].intValue, v.intValue) << key;
    EXPECT_EQ(back[key].boolValue, v.boolValue) << key;
  }
}

TEST(StoreFormat, EveryCutOfAFileIsRefused) {
  std::map<std::string, StoreValue> values;
  values["Item_lock[1][7]"] = StoreValue{StoreValue::Type::Bool, 0, true};
  values["temp"] = StoreValue{StoreValue::Type::Int, 12, false};
  const std::string data = Store::serialize(values);
  // Runs from the empty string up to a file lacking only its last byte, so even the loss of the
  // final newline must be refused.
  for (size_t len = 0; len < data.size(); ++len) {
    std::map<std::string, StoreValue> out;
    std::string error;
    EXPECT_FALSE(Store::parse(data.substr(0, len), out, error)) << "cut at " << len;
    EXPECT_FALSE(error.empty());
  }
}

struct DamageCase {
  const char* name;
  std::function<std::string(const std::string&)> damage;  // from a good file
  const char* reason;                                     // part of the error line
};

TEST(StoreFormat, DamagedContentIsRefusedWithAReason) {
  std::map<std::string, StoreValue> values;
  values["set_language"] = StoreValue{StoreValue::Type::Int, 4, false};
  values["Rate_Once"] = StoreValue{StoreValue::Type::Bool, 0, true};
  const std::string good = Store::serialize(values);
  auto replaceFirst = [](std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const DamageCase cases[] = {
      {"value changed", [&](const std::string& s) { return replaceFirst(s, " 4\n", " 5\n"); },
       "checksum"},
      {"newer version", [&](const std::string& s) { return replaceFirst(s, "store 1", "store 2"); },
       "version"},
      {"not a store", [](const std::string&) { return std::string("hello\n"); }, "header"},
      {"empty", [](const std::string&) { return std::string(); }, "header"},
      {"bytes after the end", [](const std::string& s) { return s + "x"; }, "after the checksum"},
      {"count too high",
       [&](const std::string& s) { return replaceFirst(s, "count 2", "count 3"); }, "cut short"},
      {"bool out of range",
       [&](const std::string& s) { return replaceFirst(s, "Rate_Once 1\n", "Rate_Once 2\n"); },
       "bad value"},
      {"key length wrong", [&](const std::string& s) { return replaceFirst(s, "b 9 ", "b 8 "); },
       "entry 1"},
      // Lengths and counts far beyond the file: refused where the bytes run out, nothing of
      // their size made.
      {"key longer than the file",
       [&](const std::string& s) { return replaceFirst(s, "b 9 ", "b 16000000 "); }, "entry 1: bad key"},
      {"count beyond the file",
       [&](const std::string& s) { return replaceFirst(s, "count 2", "count 4611686018427387904"); },
       "entry 3"},
  };
  for (const DamageCase& c : cases) {
    std::map<std::string, StoreValue> out;
    std::string error;
    EXPECT_FALSE(Store::parse(c.damage(good), out, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

// Used by the tests that need the engine's own store(), its trace and its frames. The StoreFile
// tests build their own Store instead.
class StoreTest : public gmtest::EngineTest {};

TEST_F(StoreTest, DefaultsTypesAndTrace) {
  Store& s = store();
  EXPECT_EQ(s.getInt("temp"), 0);
  EXPECT_EQ(s.getInt("temp", 7), 7);
  EXPECT_TRUE(s.getBool("Item_lock[1][1]", true));
  s.setInt("temp", 3);
  s.setBool("Item_lock[1][1]", false);
  EXPECT_EQ(s.getInt("temp", 7), 3);
  EXPECT_FALSE(s.getBool("Item_lock[1][1]", true));
  // A key of the other type reads as the default.
  EXPECT_TRUE(s.getBool("temp", true));
  // The default is -1 because a stored false converted to an int would give 0, and the two must be
  // told apart.
  EXPECT_EQ(s.getInt("Item_lock[1][1]", -1), -1);
  EXPECT_TRUE(s.flush());
  const auto writes = trace.named("store");
  // Two sets give exactly two records, so the reads above, including those of the wrong type,
  // leave none. It is an ASSERT because the next lines index into the result.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].body, "\"key\":\"temp\",\"type\":\"int\",\"value\":3");
  EXPECT_EQ(writes[1].body, "\"key\":\"Item_lock[1][1]\",\"type\":\"bool\",\"value\":false");
  EXPECT_EQ(trace.named("flush").size(), 1u);
}

TEST(StoreFile, FlushAndReloadThroughARealFile) {
  TempDir dir;
  const std::string path = dir.file("sub/folder/store.dat");  // folders are made on demand
  {
    Store s(makeFileStore(path));
    s.load();
    EXPECT_TRUE(s.values().empty());
    // Each value is its key's length, so a mixed-up key tends to show. The empty key stores 0,
    // which differs from the -1 default used when reading back.
    for (const std::string& key : kOddKeys) s.setInt(key, static_cast<int>(key.size()));
    s.setBool("Rate_Once", true);
    ASSERT_TRUE(s.flush());
  }
  EXPECT_FALSE(exists(path + ".tmp"));
  Store again(makeFileStore(path));
  // The count is compared before and after, here and in the tests below, so lines logged earlier
  // do not matter.
  const unsigned problems = problemLineCount();
  again.load();
  EXPECT_EQ(problemLineCount(), problems);
  for (const std::string& key : kOddKeys)
    EXPECT_EQ(again.getInt(key, -1), static_cast<int>(key.size()));
  EXPECT_TRUE(again.getBool("Rate_Once"));
}

TEST(StoreFile, CorruptFileIsKeptAsideAndTheGameStartsFromDefaults) {
  TempDir dir;
  const std::string path = dir.file("store.dat");
  // The entry itself is well formed, "temp" being 4 bytes long, yet its 9 must not be salvaged:
  // after the load, getInt returns the -5 default.
  const std::string junk = "glimmora-store 1\ncount 1\ni 4 temp 9\ncrc32 deadbeef\n";
  spit(path, junk);
  {
    Store s(makeFileStore(path));
    const unsigned problems = problemLineCount();
    s.load();
    EXPECT_EQ(problemLineCount(), problems + 1);  // one clear line
    EXPECT_EQ(s.getInt("temp", -5), -5);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(slurp(path + ".corrupt-1"), junk);
    s.setInt("temp", 2);
    ASSERT_TRUE(s.flush());
  }
  EXPECT_EQ(slurp(path + ".corrupt-1"), junk);  // never overwritten
  // A second bad file goes beside the first.
  spit(path, "garbage");
  // The name ending in 1 is already taken, so this load has to move on to 2.
  Store s2(makeFileStore(path));
  s2.load();
  EXPECT_EQ(slurp(path + ".corrupt-1"), junk);
  EXPECT_EQ(slurp(path + ".corrupt-2"), "garbage");
  EXPECT_TRUE(s2.values().empty());
}

TEST(StoreFile, UnreadablePlaceIsKeptAsideToo) {
  TempDir dir;
  const std::string path = dir.file("store.dat");
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);  // a folder where the file should be
  Store s(makeFileStore(path));
  const unsigned problems = problemLineCount();
  s.load();
  EXPECT_EQ(problemLineCount(), problems + 1);
  EXPECT_TRUE(exists(path + ".corrupt-1"));
  // Saving works only because the load moved the folder out of the way; a file cannot be renamed
  // over a folder.
  s.setBool("k", true);
  EXPECT_TRUE(s.flush());
}

TEST(StoreFile, FailedWriteKeepsValuesAndRetries) {
  TempDir dir;
  const std::string blocker = dir.file("sub");
  const std::string path = blocker + "/store.dat";
  Store s(makeFileStore(path));
  // The load has to come before the blocker is written, so that the only failures counted are
  // those of the flushes.
  s.load();  // no folder yet: an empty store
  spit(blocker, "a file where the folder should go");
  s.setInt("temp", 4);
  const unsigned problems = problemLineCount();
  EXPECT_FALSE(s.flush());
  EXPECT_FALSE(s.flush());
  EXPECT_EQ(problemLineCount(), problems + 1);  // one line for the run of failures
  EXPECT_EQ(s.getInt("temp"), 4);
  ASSERT_EQ(::unlink(blocker.c_str()), 0);
  // Nothing was set since the failures, so this passes only if a failed flush leaves the change
  // pending.
  EXPECT_TRUE(s.flush());  // the folder can be made now
  Store back(makeFileStore(path));
  back.load();
  EXPECT_EQ(back.getInt("temp"), 4);
}

TEST(StoreFile, MemoryFileQuarantinesToo) {
  // The store works on this string through a pointer, so it is declared first and outlives the
  // store.
  std::string bytes = "not a store";
  Store s(makeMemoryStore(&bytes));
  const unsigned problems = problemLineCount();
  s.load();
  EXPECT_EQ(problemLineCount(), problems + 1);
  EXPECT_TRUE(bytes.empty());
  s.setInt("a", 1);
  s.flush();
  std::map<std::string, StoreValue> out;
  std::string error;
  // An empty string would be refused, so success also shows that the flush wrote something.
  EXPECT_TRUE(Store::parse(bytes, out, error)) << error;
}

// A writer flushing over and over is killed at a random moment after its first flush; every
// time, the file left behind loads cleanly and holds a newer value than the round before.
TEST(StoreFile, KilledWriterNeverLeavesATornFile) {
  TempDir dir;
  const std::string path = dir.file("store.dat");
  // The fixed seed repeats the same delays on each run, though scheduling still varies where the
  // kill lands.
  std::mt19937 rng(12345);
  int lastSeen = 0;
  for (int round = 0; round < 25; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      Store s(makeFileStore(path));
      s.load();
      // Starts from the value the last round left, or 0 in the first, and adds one before
      // flushing. That is why each round must end higher than the one before.
      int n = s.getInt("n");
      for (bool first = true;; first = false) {
        ++n;
        s.setInt("n", n);
        // Enough keys that a write takes several system calls.
        for (int c = 1; c <= 12; ++c) {
          char key[32];
          std::snprintf(key, sizeof key, "Item_lock[%d][%d]", c, n % 10 + 1);
          s.setBool(key, (n + c) % 2 == 0);
        }
        // _exit leaves the forked child without running the test program's exit handlers. The
        // parent sees a normal exit instead of a signal, and the WIFSIGNALED check fails.
        if (!s.flush()) ::_exit(3);
        if (first && ::write(ready[1], "x", 1) != 1) ::_exit(4);
      }
    }
    ::close(ready[1]);
    char c = 0;
    // Blocks until the first flush is done. The parent closed its own write end above, so a child
    // that dies early gives end of file, and read returns 0 instead of hanging.
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "round " << round << ": the writer never flushed";
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 5000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round;
    std::map<std::string, StoreValue> values;
    std::string error;
    ASSERT_TRUE(Store::parse(slurp(path), values, error)) << "round " << round << ": " << error;
    const int n = values["n"].intValue;
    EXPECT_GT(n, lastSeen) << "round " << round;
    lastSeen = n;
  }
  // A child that loaded a torn file would have set it aside and counted again from 0, so no such
  // copy may exist after all the rounds.
  EXPECT_FALSE(exists(path + ".corrupt-1"));
}

// One writer at a time: a second store on the same file (another copy of the game) reads it,
// says once that it will not save, and never writes; the first one's writes go on. Once the
// holder is gone, the next store writes again.
TEST(StoreFile, ASecondStoreOnTheSameFileReadsItButNeverWritesIt) {
  TempDir dir;
  const std::string path = dir.file("store.dat");
  auto first = std::make_unique<Store>(makeFileStore(path));
  first->load();
  first->setInt("Item_selected", 4);
  ASSERT_TRUE(first->flush());
  const unsigned problems = problemLineCount();
  Store second(makeFileStore(path));
  second.load();
  EXPECT_EQ(problemLineCount(), problems + 1);
  EXPECT_TRUE(second.readOnly());
  EXPECT_EQ(second.getInt("Item_selected"), 4);
  second.setInt("Item_selected", 9);
  EXPECT_FALSE(second.flush());
  EXPECT_FALSE(second.flush());
  EXPECT_EQ(problemLineCount(), problems + 1);
  first->setBool("Rate_Once", true);
  EXPECT_TRUE(first->flush());
  first.reset();
  Store third(makeFileStore(path));
  third.load();
  EXPECT_FALSE(third.readOnly());
  EXPECT_EQ(third.getInt("Item_selected"), 4);
  EXPECT_TRUE(third.getBool("Rate_Once"));
  EXPECT_EQ(problemLineCount(), problems + 1);
}

// Two processes writing one file as fast as they can: the file left behind always loads, with
// every value of one writer's flush (never a mix, never torn).
TEST(StoreFile, TwoProcessesWritingOneFileNeverTearIt) {
  TempDir dir;
  const std::string path = dir.file("store.dat");
  for (int round = 0; round < 4; ++round) {
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
      children[w] = ::fork();
      ASSERT_GE(children[w], 0);
      if (children[w] == 0) {
        Store s(makeFileStore(path));
        s.load();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        for (int n = 1; std::chrono::steady_clock::now() < until; ++n) {
          // Writers of different lengths, so that a mix of two is a torn file.
          for (int k = 0; k < 20 + 40 * w; ++k)
            s.setInt("w" + std::to_string(w) + "-" + std::to_string(k), n);
          s.flush();
        }
        ::_exit(0);
      }
    }
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    std::map<std::string, StoreValue> values;
    std::string error;
    ASSERT_TRUE(Store::parse(slurp(path), values, error)) << "round " << round << ": " << error;
    EXPECT_TRUE(values.size() == 20 || values.size() == 60 || values.size() == 80)
        << values.size();
  }
  Store back(makeFileStore(path));
  const unsigned problems = problemLineCount();
  back.load();
  EXPECT_EQ(problemLineCount(), problems);
}

// Temporary files of writers killed mid-write are removed by the next holder of the file, and
// only by it: a second copy's could be one that the first is writing.
TEST(StoreFile, LeftoverTemporariesAreRemovedByTheHolderOnly) {
  TempDir dir;
  const std::string path = dir.file("store.dat");
  spit(path + ".tmp", "old fixed name");
  spit(path + ".tmp-a1B2c3", "killed writer");
  spit(path + ".tmpfile", "not ours");
  Store first(makeFileStore(path));
  first.load();
  EXPECT_FALSE(exists(path + ".tmp"));
  EXPECT_FALSE(exists(path + ".tmp-a1B2c3"));
  EXPECT_TRUE(exists(path + ".tmpfile"));
  spit(path + ".tmp-x9Y8z7", "in use by the holder");
  Store second(makeFileStore(path));
  second.load();
  EXPECT_TRUE(exists(path + ".tmp-x9Y8z7"));
}

// Off the engine thread, flush returning true means only that the request was taken. The join
// ensures both calls were made before the checks, and the set and the flush then take effect, and
// are traced, within one frame.
TEST_F(StoreTest, WritesFromOtherThreadsAreHandedToTheEngineThread) {
  std::thread([] {
    store().setBool("Item_lock[2][8]", true);
    EXPECT_TRUE(store().flush());
  }).join();
  EXPECT_FALSE(store().getBool("Item_lock[2][8]"));  // not before the next frame
  EXPECT_TRUE(trace.named("store").empty());
  runFrames(1);
  EXPECT_TRUE(store().getBool("Item_lock[2][8]"));
  EXPECT_EQ(trace.named("store").size(), 1u);
  EXPECT_EQ(trace.named("flush").size(), 1u);
}

}  // namespace
