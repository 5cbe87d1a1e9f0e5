#include "platform/posix/posix_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "temp_dir.h"

namespace qw {
namespace {

namespace fs = std::filesystem;

class PosixFiles : public ::testing::Test {
 protected:

  // Creates a file (and its directories) under dir, spelled as given.
  void make(const std::string& name, const std::string& data = "x") {
    fs::create_directories(fs::path(at(name)).parent_path());
    std::ofstream(at(name), std::ios::binary) << data;
  }
  std::string at(const std::string& name) const { return dir + "/" + name; }
  std::string contents(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir scratch{"qw-files"};
  const std::string dir = scratch.path();
  PosixFileSystem files;
};

TEST_F(PosixFiles, ResolveMatchesEveryComponentIgnoringCase) {
  make("home/bbs/node1/door.sys");
  make("quipwall.dat");
  make("Twin.dat");
  make("TWIN.DAT");
  const std::pair<const char*, const char*> cases[] = {
      {"HOME/BBS/NODE1/DOOR.SYS", "home/bbs/node1/door.sys"},
      {"QUIPWALL.DAT", "quipwall.dat"},
      {"Twin.dat", "Twin.dat"},                  // an exact match wins
      {"twin.dat", "TWIN.DAT"},                  // else the first in byte order
      {"HOME/BBS/NEW.TXT", "home/bbs/NEW.TXT"},  // a new file keeps the name asked for
      {"HOME/NONE/NODE1/DOOR.SYS", "home/NONE/NODE1/DOOR.SYS"},
      {"HOME//BBS/", "home//bbs/"},
      {"HOME/./BBS/../BBS/NODE1", "home/./bbs/../bbs/node1"},
  };
  for (auto [asked, found] : cases) EXPECT_EQ(files.resolve(at(asked)), at(found)) << asked;
}

TEST_F(PosixFiles, ResolveRelativeToTheWorkingDirectory) {
  make("Node1/Door.Sys");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const std::string resolved = files.resolve("NODE1/DOOR.SYS");
  const std::optional<std::string> read = files.read_file("node1/DOOR.sys");
  fs::current_path(before);
  EXPECT_EQ(resolved, "Node1/Door.Sys");
  EXPECT_EQ(read, "x");
}

TEST_F(PosixFiles, CountMatchesFindsRegularFilesOnly) {
  make("bbs/door.sys");
  make("bbs/DOOR.BAK");
  make("bbs/Door.Sys");  // differs from door.sys only in case
  make("bbs/.door.tmp");
  fs::create_directories(at("bbs/DOOR.DIR"));
  fs::create_symlink(at("bbs/door.sys"), at("bbs/door.lnk"));
  fs::create_symlink(at("bbs/DOOR.DIR"), at("bbs/door.dln"));
  const std::pair<const char*, int> cases[] = {
      {"BBS/DOOR.SYS", 1},  // names one file, whatever lies beside it
      {"BBS/DOOR.SY?", 2}, {"BBS/DOOR.*", 4},  {"bbs/*", 4},         {"BBS/*.BAK", 1},
      {"BBS/DOOR.DIR", 0}, {"BBS/DOOR.D*", 0}, {"BBS/.DOOR.TMP", 0}, {"BBS/.*", 0},
      {"BBS/NONE.*", 0},   {"NONE/*", 0},      {"BBS/", 0},          {"BBS/DOOR.LNK", 1},
  };
  for (auto [spec, n] : cases) EXPECT_EQ(files.count_matches(at(spec)), n) << spec;
}

TEST_F(PosixFiles, ReadWriteRemoveRenameUseTheExistingSpelling) {
  make("wall/quipwall.dat", "old");
  EXPECT_TRUE(files.write_file(at("WALL/QUIPWALL.DAT"), "new"));
  EXPECT_TRUE(files.write_file(at("WALL/QUIPWALL.A1"), "copy"));
  EXPECT_EQ(contents("wall/quipwall.dat"), "new");
  EXPECT_EQ(files.read_file(at("Wall/QuipWall.A1")), "copy");

  EXPECT_TRUE(files.rename_file(at("WALL/QUIPWALL.A1"), at("WALL/QUIPWALL.DAT")));
  EXPECT_EQ(contents("wall/quipwall.dat"), "copy");
  EXPECT_TRUE(files.remove_file(at("WALL/QUIPWALL.DAT")));
  EXPECT_TRUE(fs::is_empty(at("wall")));

  EXPECT_EQ(files.read_file(at("WALL/QUIPWALL.DAT")), std::nullopt);
  EXPECT_FALSE(files.remove_file(at("WALL/QUIPWALL.DAT")));
  EXPECT_FALSE(files.rename_file(at("WALL/NONE"), at("WALL/OTHER")));
  EXPECT_FALSE(files.write_file(at("NONE/FILE"), "x"));
  EXPECT_EQ(files.read_file(at("wall")), std::nullopt);  // a directory is not a file
}

TEST_F(PosixFiles, ReplaceFileKeepsPermissionsAndLeavesNothingBeside) {
  make("wall.dat", "old");
  fs::permissions(at("wall.dat"), fs::perms::owner_read | fs::perms::owner_write);
  const std::string big(100000, 'z');
  EXPECT_TRUE(files.replace_file(at("WALL.DAT"), big));
  EXPECT_EQ(contents("wall.dat"), big);
  EXPECT_EQ(fs::status(at("wall.dat")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(files.replace_file(at("NEW.ASC"), ""));
  EXPECT_EQ(listing(), (std::vector<std::string>{"NEW.ASC", "wall.dat"}));
  EXPECT_FALSE(files.replace_file(at("NONE/WALL.DAT"), "x"));
}

TEST_F(PosixFiles, LockExcludesASecondHolderUntilReleased) {
  auto first = files.lock_exclusive(at("QUIPWALL.LCK"), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(fs::exists(at("QUIPWALL.LCK")));
  // Another descriptor of the lock file opened and closed must not drop it.
  EXPECT_EQ(files.read_file(at("quipwall.lck")), "");
  EXPECT_EQ(files.lock_exclusive(at("quipwall.lck"), 30), nullptr);

  const pid_t child = fork();
  if (child == 0) _exit(files.lock_exclusive(at("QUIPWALL.LCK"), 30) == nullptr ? 0 : 1);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got the lock";

  first.reset();
  EXPECT_NE(files.lock_exclusive(at("QUIPWALL.LCK"), 0), nullptr);
  EXPECT_EQ(files.lock_exclusive(at("NONE/QUIPWALL.LCK"), 0), nullptr);
}

}  // namespace
}  // namespace qw
