// Where the binary finds its data: the installed tree beside it wins, else its build folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "headless/data_folders.h"

namespace {

using gm::headless::dataFoldersFor;

class DataFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/glimmora-data-XXXXXX";
    root = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
  void mkdirs(const std::string& rel) {
    std::string path = root;
    size_t start = 0;
    while (start < rel.size()) {
      size_t end = rel.find('/', start);
      if (end == std::string::npos) end = rel.size();
      path += "/" + rel.substr(start, end - start);
      ::mkdir(path.c_str(), 0755);
      start = end + 1;
    }
  }
  std::string root;
};

TEST_F(DataFoldersTest, TheInstalledTreeWinsOverTheBuildFolderAndNeedsItsAssetPack) {
  struct Case {
    const char* folders;   // made under the root, ';'-separated
    const char* assets;    // expected, relative to the root
    const char* java;
  };
  const Case cases[] = {
      {"usr/bin;usr/share/glimmora/assets", "usr/bin/../share/glimmora/assets",
       "usr/bin/../share/glimmora/java"},
      // Both layouts: an installed tree is what an installed binary means.
      {"usr/bin/assets;usr/share/glimmora/assets", "usr/bin/../share/glimmora/assets",
       "usr/bin/../share/glimmora/java"},
      // The data folder without an asset pack is no installed tree (a stray share/glimmora).
      {"usr/bin/assets;usr/share/glimmora/java", "usr/bin/assets", "usr/bin/java-classes"},
      {"usr/bin/assets", "usr/bin/assets", "usr/bin/java-classes"},
      // Neither: the build folder's names, so that the missing pack is reported once, by name.
      {"usr/bin", "usr/bin/assets", "usr/bin/java-classes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folders);
    TearDown();
    SetUp();
    std::string list = c.folders;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      mkdirs(list.substr(start, end - start));
      start = end + 1;
    }
    const auto got = dataFoldersFor(root + "/usr/bin/glimmora", "../share/glimmora");
    EXPECT_EQ(got.assets, root + "/" + c.assets);
    EXPECT_EQ(got.javaClasses, root + "/" + c.java);
  }
}

TEST(DataFolders, BinariesAtTheRootOrWithoutAFolderStillGetWholePaths) {
  EXPECT_EQ(dataFoldersFor("/glimmora", "").assets, "/assets");
  EXPECT_EQ(dataFoldersFor("glimmora", "").assets, "./assets");
  EXPECT_EQ(dataFoldersFor("", "../share/glimmora").javaClasses, "./java-classes");
}

TEST(DataFolders, TheRunningBinaryIsThisTestProgram) {
  const std::string self = gm::headless::runningBinary();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.front(), '/');
  EXPECT_EQ(self.substr(self.rfind('/') + 1), "platform_tests");
}

}  // namespace
