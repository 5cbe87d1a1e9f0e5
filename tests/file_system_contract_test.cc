// The same cases against both file systems: what a test learns from the
// in-memory one must hold for the real one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake/mem_files.h"
#include "platform/posix/posix_files.h"
#include "temp_dir.h"

namespace qw {
namespace {

struct FileSystemUnderTest {
  const char* name;
  std::function<std::unique_ptr<FileSystem>()> make;
  bool on_disk;
};

void PrintTo(const FileSystemUnderTest& f, std::ostream* os) { *os << f.name; }

class FileSystemContract : public ::testing::TestWithParam<FileSystemUnderTest> {
 protected:
  void SetUp() override { files_ = GetParam().make(); }
  // A name in the test's own directory.
  std::string at(const std::string& name) const {
    return GetParam().on_disk ? scratch_.path() + "/" + name : name;
  }
  FileSystem& files() { return *files_; }

 private:
  TempDir scratch_{"qw-contract"};
  std::unique_ptr<FileSystem> files_;
};

TEST_P(FileSystemContract, WhatIsWrittenIsReadBackUnderAnyLetterCase) {
  EXPECT_FALSE(files().read_file(at("WALL.DAT")));
  EXPECT_EQ(files().count_matches(at("WALL.DAT")), 0);
  ASSERT_TRUE(files().write_file(at("Wall.Dat"), "one\r\n"));
  EXPECT_EQ(files().read_file(at("WALL.DAT")), "one\r\n");
  EXPECT_EQ(files().read_file(at("wall.dat")), "one\r\n");
  EXPECT_TRUE(files().exists(at("WALL.DAT")));
  EXPECT_EQ(files().count_matches(at("wall.DAT")), 1);
  EXPECT_EQ(files().read_file(at("WALL.DAT"), 2), "on") << "the read limit";
}

TEST_P(FileSystemContract, WildcardsCountRegularFilesOnly) {
  for (const char* name : {"A.ANS", "b.ans", "C.ASC"})
    ASSERT_TRUE(files().write_file(at(name), "x"));
  EXPECT_EQ(files().count_matches(at("*.ANS")), 2);
  EXPECT_EQ(files().count_matches(at("?.A??")), 3);
  EXPECT_EQ(files().count_matches(at("?.AS?")), 1);
  EXPECT_EQ(files().count_matches(at("*.TXT")), 0);
  EXPECT_EQ(files().list_matches(at("*.ans")), (std::vector<std::string>{"A.ANS", "b.ans"}));
  EXPECT_TRUE(files().list_matches(at("*.TXT")).empty());
}

TEST_P(FileSystemContract, ReplaceRenameAndRemove) {
  ASSERT_TRUE(files().write_file(at("QUIPWALL.DAT"), "old"));
  ASSERT_TRUE(files().replace_file(at("QUIPWALL.DAT"), "new"));
  EXPECT_EQ(files().read_file(at("QUIPWALL.DAT")), "new");
  ASSERT_TRUE(files().write_file(at("QUIPWALL.DAT"), "newer")) << "a write starts the file anew";
  EXPECT_EQ(files().read_file(at("QUIPWALL.DAT")), "newer");
  ASSERT_TRUE(files().rename_file(at("QUIPWALL.DAT"), at("QUIPWALL.A1")));
  EXPECT_FALSE(files().read_file(at("QUIPWALL.DAT")));
  EXPECT_EQ(files().read_file(at("QUIPWALL.A1")), "newer");
  EXPECT_TRUE(files().remove_file(at("QUIPWALL.A1")));
  EXPECT_FALSE(files().exists(at("QUIPWALL.A1")));
  EXPECT_FALSE(files().remove_file(at("QUIPWALL.A1")));
}

// What fails says which file and why, in the system's words, so that the
// wall can pass it up and the sysop read it.
TEST_P(FileSystemContract, FailuresNameThePathAndTheSystemError) {
  const std::string missing = at("NONE.DAT");
  const std::string expected = missing + ": No such file or directory";
  EXPECT_EQ(files().read_file(missing).status().message(), expected);
  EXPECT_EQ(files().remove_file(missing).message(), expected);
  const Status renamed = files().rename_file(missing, at("OTHER.DAT"));
  EXPECT_EQ(renamed, StatusCode::failed);
  EXPECT_NE(renamed.message().find("No such file or directory"), std::string::npos);
}

TEST_P(FileSystemContract, ALockIsHeldByOneAtATime) {
  Result<std::unique_ptr<FileLock>> first = files().lock_exclusive(at("QUIPWALL.LCK"));
  ASSERT_TRUE(first) << first.status();
  ASSERT_TRUE(*first);
  EXPECT_EQ(files().lock_exclusive(at("QUIPWALL.LCK")).status(), StatusCode::busy);
  first->reset();
  EXPECT_TRUE(files().lock_exclusive(at("QUIPWALL.LCK")));
}

INSTANTIATE_TEST_SUITE_P(
    Both, FileSystemContract,
    // clang-format off
    ::testing::Values(
        FileSystemUnderTest{"in_memory", [] { return std::make_unique<MemFileSystem>(); }, false},
        FileSystemUnderTest{"posix", [] { return std::make_unique<PosixFileSystem>(); }, true}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qw
