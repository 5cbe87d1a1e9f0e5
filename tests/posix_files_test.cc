#include "platform/posix/posix_files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "temp_dir.h"

namespace qw {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for every test, so no files, locks or links carry over from one
// test to the next.
class PosixFiles : public ::testing::Test {
 protected:
  // Creates a file (and its directories) under dir, spelled as given.
  void make(const std::string& name, const std::string& data = "x") {
    // Directories that already exist are accepted, and opening the stream truncates, so making the
    // same name twice leaves one file with the later data.
    fs::create_directories(fs::path(at(name)).parent_path());
    std::ofstream(at(name), std::ios::binary) << data;
  }
  // Joined as plain text: case, doubled slashes and dot components reach the file system exactly
  // as the test wrote them.
  std::string at(const std::string& name) const { return dir + "/" + name; }
  // Opens the exact spelling, so a match also shows which name the data went to. A missing file
  // reads as an empty string, so comparing with non-empty text proves the file exists as well.
  std::string contents(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names directly under dir, hidden ones and directories included, which is how a leftover
  // write-beside file shows up. Directory order is unspecified, hence the sort; it is by byte, so
  // expected lists put a leading dot first, then capitals, then lower case.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared before dir, which is initialised from it; members are built in the order of
  // declaration.
  TempDir scratch{"qw-files"};
  const std::string dir = scratch.path();
  PosixFileSystem files;
};

// The path is matched one component at a time. Once a component is not found, it and what follows
// stay as asked: in HOME/NONE/NODE1/DOOR.SYS only HOME changes, although a node1 exists elsewhere.
// Empty and dot components pass through, so the path is respelled but not normalised.
TEST_F(PosixFiles, ResolveMatchesEveryComponentIgnoringCase) {
  make("home/bbs/node1/door.sys");
  make("quipwall.dat");
  // Two files whose names differ only in case, which needs a case-sensitive file system. Asking
  // for twin.dat matches neither exactly; TWIN.DAT wins because 'W' (0x57) sorts before 'w'
  // (0x77).
  make("Twin.dat");
  make("TWIN.DAT");
  // clang-format off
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
  // clang-format on
  for (auto [asked, found] : cases) EXPECT_EQ(files.resolve(at(asked)), at(found)) << asked;
}

TEST_F(PosixFiles, ResolveRelativeToTheWorkingDirectory) {
  make("Node1/Door.Sys");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  // Both calls must run while dir is the working directory; only their results are checked later.
  const std::string resolved = files.resolve("NODE1/DOOR.SYS");
  const Result<std::string> read = files.read_file("node1/DOOR.sys");
  fs::current_path(before);
  // A relative request gives a relative answer, with no directory or "./" put in front.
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
  // clang-format off
  const std::pair<const char*, int> cases[] = {
      {"BBS/DOOR.SYS", 1},  // names one file, whatever lies beside it
      {"BBS/DOOR.SY?", 2}, {"BBS/DOOR.*", 4},  {"bbs/*", 4},         {"BBS/*.BAK", 1},
      {"BBS/DOOR.DIR", 0}, {"BBS/DOOR.D*", 0}, {"BBS/.DOOR.TMP", 0}, {"BBS/.*", 0},
      {"BBS/NONE.*", 0},   {"NONE/*", 0},      {"BBS/", 0},          {"BBS/DOOR.LNK", 1},
  };
  // clang-format on
  for (auto [spec, n] : cases) {
    EXPECT_EQ(files.count_matches(at(spec)), n) << spec;
    EXPECT_EQ(files.has_match(at(spec)), n > 0) << spec;
  }
}

TEST_F(PosixFiles, ReadWriteRemoveRenameUseTheExistingSpelling) {
  make("wall/quipwall.dat", "old");
  EXPECT_TRUE(files.write_file(at("WALL/QUIPWALL.DAT"), "new"));
  // No such file yet, so it is created with the capitals asked for, inside the existing lower-case
  // directory.
  EXPECT_TRUE(files.write_file(at("WALL/QUIPWALL.A1"), "copy"));
  EXPECT_EQ(contents("wall/quipwall.dat"), "new");
  EXPECT_EQ(files.read_file(at("Wall/QuipWall.A1")), "copy");

  // The target resolves to the existing quipwall.dat and replaces it. Taken literally, the name
  // would make a second file beside it, and the directory would not be empty after the removal
  // below.
  EXPECT_TRUE(files.rename_file(at("WALL/QUIPWALL.A1"), at("WALL/QUIPWALL.DAT")));
  EXPECT_EQ(contents("wall/quipwall.dat"), "copy");
  EXPECT_TRUE(files.remove_file(at("WALL/QUIPWALL.DAT")));
  EXPECT_TRUE(fs::is_empty(at("wall")));

  EXPECT_FALSE(files.read_file(at("WALL/QUIPWALL.DAT")));
  EXPECT_FALSE(files.remove_file(at("WALL/QUIPWALL.DAT")));
  EXPECT_FALSE(files.rename_file(at("WALL/NONE"), at("WALL/OTHER")));
  // Writing creates a missing file but not a missing directory.
  EXPECT_FALSE(files.write_file(at("NONE/FILE"), "x"));
  EXPECT_FALSE(files.read_file(at("wall")));  // a directory is not a file
}

TEST_F(PosixFiles, ReplaceFileKeepsPermissionsAndLeavesNothingBeside) {
  make("wall.dat", "old");
  fs::permissions(at("wall.dat"), fs::perms::owner_read | fs::perms::owner_write);
  const std::string big(100000, 'z');
  EXPECT_TRUE(files.replace_file(at("WALL.DAT"), big));
  EXPECT_EQ(contents("wall.dat"), big);
  EXPECT_EQ(fs::status(at("wall.dat")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(files.replace_file(at("NEW.ASC"), "", FileSystem::Durability::regenerated));
  EXPECT_EQ(listing(), (std::vector<std::string>{"NEW.ASC", "wall.dat"}));
  EXPECT_FALSE(files.replace_file(at("NONE/WALL.DAT"), "x"));
}

// Only root can become another user. The tests that need one skip
// otherwise: every file would be the developer's own, which the door may write.
#define SKIP_WITHOUT_A_SECOND_USER()                                                    \
  if (geteuid() != 0)                                                                   \
  GTEST_SKIP() << "needs root, to act as a second user (nobody) on another user's files"

TEST_F(PosixFiles, APrivateFileIsTheOwnersAloneWhateverStoodThere) {
  make("secret.cfg", "old");
  fs::permissions(at("secret.cfg"), fs::perms::all);
  const mode_t old_mask = umask(0);
  EXPECT_TRUE(files.replace_private_file(at("secret.cfg"), "password"));
  EXPECT_TRUE(files.replace_private_file(at("new.cfg"), "password"));
  umask(old_mask);
  for (const char* name : {"secret.cfg", "new.cfg"}) {
    EXPECT_EQ(contents(name), "password");
    EXPECT_EQ(fs::status(at(name)).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"new.cfg", "secret.cfg"}));
}

TEST_F(PosixFiles, ListMatchesNamesRegularFilesInOrder) {
  make("b.pkt");
  make("A.PKT");
  make(".hidden.pkt");
  make("c.txt");
  fs::create_directories(at("d.pkt"));
  ASSERT_EQ(::mkfifo(at("f.pkt").c_str(), 0600), 0);
  // A link counts as what it leads to.
  fs::create_symlink(at("b.pkt"), at("l.pkt"));
  fs::create_symlink(at("d.pkt"), at("m.pkt"));
  fs::create_symlink(at("f.pkt"), at("n.pkt"));
  fs::create_symlink(at("nowhere"), at("o.pkt"));
  EXPECT_EQ(files.list_matches(dir + "/*.pkt"),
            (std::vector<std::string>{"A.PKT", "b.pkt", "l.pkt"}));
  EXPECT_TRUE(files.list_matches(dir + "/none/*").empty());
}

// Runs `body` in a child process as nobody, who owns none of the test's
// files, as a door is run by a BBS user who did not create them. True when
// the body returned true.
bool as_unprivileged(const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// In a directory others may write to (1777 here), a link someone else put
// under one of the wall's names is not followed: not to replace the file it
// names, nor to read it (the screens would publish it), nor to find the
// lock beside it. The same link is followed when its owner owns the
// directory, as the door's own links are.
TEST_F(PosixFiles, ALinkAnotherUserPlantedIsNeitherReadNorWrittenThrough) {
  SKIP_WITHOUT_A_SECOND_USER();
  make("outside/victim", "precious");
  fs::permissions(at("outside/victim"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(at("wall"));
  fs::create_directories(at("theirs"));
  fs::permissions(at("wall"), fs::perms::all | fs::perms::sticky_bit);
  ASSERT_EQ(chown(at("theirs").c_str(), 65534, 65534), 0);
  struct Case {
    const char* link;
    bool followed;
  };
  for (const Case c : {Case{"wall/QUIPWALL.DAT", false}, Case{"wall/WALL.JSON", false},
                       Case{"theirs/WALL.HTM", true}}) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(at("outside/victim"), at(c.link));
    ASSERT_EQ(lchown(at(c.link).c_str(), 65534, 65534), 0);
    EXPECT_EQ(files.read_file(at(c.link)).ok(), c.followed);
    EXPECT_EQ(files.open_reader(at(c.link)).ok(), c.followed);
    EXPECT_EQ(files.real_path(at(c.link)) == fs::canonical(at("outside/victim")), c.followed);
    EXPECT_EQ(files.replace_file(at(c.link), "wall", FileSystem::Durability::regenerated).ok(),
              c.followed);
    EXPECT_EQ(contents("outside/victim"), c.followed ? "wall" : "precious");
    EXPECT_TRUE(fs::is_symlink(at(c.link)));
    std::ofstream(at("outside/victim"), std::ios::binary) << "precious";
  }
  EXPECT_EQ(files.read_file(at("wall/QUIPWALL.DAT")).status().message(),
            at("wall/QUIPWALL.DAT") + ": a link another user made there: not followed");
}

// A pid that belonged to a process that has ended.
pid_t ended_pid() {
  // Waiting reaps the child; until then it would be a zombie whose pid still counts as existing.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

TEST_F(PosixFiles, ReadsOnlyRegularFilesAndNoMoreThanAsked) {
  make("wall.dat", "0123456789");
  // A file longer than the limit is cut, not refused; a limit beyond its 10 bytes returns the
  // whole file.
  EXPECT_EQ(files.read_file(at("WALL.DAT"), 4), "0123");
  EXPECT_EQ(files.read_file(at("WALL.DAT"), 100), "0123456789");
  // A plain open of a FIFO for reading blocks until a writer comes, and /dev/zero never ends, so a
  // careless read of either would hang the test rather than fail it.
  ASSERT_EQ(mkfifo(at("fifo.cfg").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", at("zero.cfg"));
  fs::create_symlink(at("wall.dat"), at("link.dat"));
  EXPECT_FALSE(files.read_file(at("FIFO.CFG")));  // returns at once, nothing waited for
  EXPECT_FALSE(files.read_file(at("ZERO.CFG")));
  EXPECT_EQ(files.read_file(at("LINK.DAT")), "0123456789");
  // exists() is wider than read_file(): the FIFO and the device exist although reading them is
  // refused.
  for (const char* name : {"FIFO.CFG", "ZERO.CFG", "LINK.DAT", "NONE.DAT"})
    EXPECT_EQ(files.exists(at(name)), std::string(name) != "NONE.DAT") << name;
}

TEST_F(PosixFiles, AReaderReadsPartsInOrderAndOnlyFromARegularFile) {
  make("screen.ans", "0123456789");
  Result<std::unique_ptr<FileReader>> reader = files.open_reader(at("SCREEN.ANS"));
  ASSERT_TRUE(reader);
  // Replaced while it is read: the reader goes on with the file it opened.
  ASSERT_TRUE(files.replace_file(at("SCREEN.ANS"), "new", FileSystem::Durability::regenerated));
  std::string part = "left over";
  std::vector<std::string> parts;
  do {
    ASSERT_TRUE((*reader)->read_next(part, 4).ok());
    parts.push_back(part);
  } while (!part.empty());
  EXPECT_EQ(parts, (std::vector<std::string>{"0123", "4567", "89", ""}));
  ASSERT_EQ(mkfifo(at("fifo.ans").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", at("zero.ans"));
  fs::create_directories(at("dir.ans"));
  for (const char* name : {"FIFO.ANS", "ZERO.ANS", "DIR.ANS", "NONE.ANS"})
    EXPECT_FALSE(files.open_reader(at(name))) << name;  // returns at once, nothing waited for
}

// The link itself gives way to a new regular file. This is the opposite of replace_file(), which
// follows a link to the file behind it.
TEST_F(PosixFiles, WriteFileNeverWritesThroughAPlantedLink) {
  make("outside/victim", "precious");
  fs::create_symlink(at("outside/victim"), at("QUIPWALL.A0"));
  EXPECT_TRUE(files.write_file(at("QUIPWALL.A0"), "copy"));
  EXPECT_EQ(contents("outside/victim"), "precious");
  EXPECT_FALSE(fs::is_symlink(at("QUIPWALL.A0")));
  EXPECT_EQ(contents("QUIPWALL.A0"), "copy");
}

TEST_F(PosixFiles, ReplaceFollowsALinkedFileAndLeavesTheLink) {
  make("shared/QUIPWALL.DAT", "old");
  fs::create_directories(at("node1"));
  // A relative link target counts from the link's own directory, node1, not from the working
  // directory.
  fs::create_symlink("../shared/QUIPWALL.DAT", at("node1/QUIPWALL.DAT"));
  EXPECT_TRUE(files.replace_file(at("node1/quipwall.dat"), "new"));
  EXPECT_TRUE(fs::is_symlink(at("node1/QUIPWALL.DAT")));
  EXPECT_EQ(contents("shared/QUIPWALL.DAT"), "new");
  EXPECT_EQ(files.real_path(at("node1/QUIPWALL.DAT")), fs::canonical(at("shared/QUIPWALL.DAT")));
  // A link that leads nowhere names no file to replace.
  fs::create_symlink(at("gone/QUIPWALL.DAT"), at("node1/WALL.ANS"));
  // It must fail without creating the target and without turning the link into a regular file.
  EXPECT_FALSE(files.replace_file(at("node1/WALL.ANS"), "x"));
  EXPECT_TRUE(fs::is_symlink(at("node1/WALL.ANS")));
}

TEST_F(PosixFiles, ReplaceLeavesAFileTheDoorMayNotWrite) {
  make("readonly.dat", "old");
  fs::permissions(at("readonly.dat"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);  // 444
  EXPECT_FALSE(files.replace_file(at("READONLY.DAT"), "new"));
  EXPECT_EQ(contents("readonly.dat"), "old");
  ASSERT_EQ(mkfifo(at("fifo.dat").c_str(), 0666), 0);
  EXPECT_FALSE(files.replace_file(at("FIFO.DAT"), "new"));
  EXPECT_EQ(listing(), (std::vector<std::string>{"fifo.dat", "readonly.dat"}));
}

TEST_F(PosixFiles, ReplaceLeavesAnotherUsersFile) {
  SKIP_WITHOUT_A_SECOND_USER();
  make("others.dat", "old");  // 644, another user's, in a directory the door may write
  fs::permissions(dir, fs::perms::all);
  EXPECT_TRUE(as_unprivileged([&] { return !files.replace_file(at("OTHERS.DAT"), "new"); }));
  EXPECT_EQ(contents("others.dat"), "old");
  EXPECT_EQ(listing(), (std::vector<std::string>{"others.dat"}));
}

// A screen rebuilt on every change is put in place by other means than the
// wall, and must still follow a link, keep the file's permissions, leave
// nothing beside and spare what the door may not write.
TEST_F(PosixFiles, EitherDurabilityReplacesTheSameWay) {
  for (const auto durability :
       {FileSystem::Durability::durable, FileSystem::Durability::regenerated}) {
    SCOPED_TRACE(durability == FileSystem::Durability::durable ? "durable" : "regenerated");
    // The first round leaves links and replaced files behind; creating the same link again would
    // throw, so each round starts from nothing.
    fs::remove_all(at("shared"));
    fs::remove_all(at("node1"));
    make("shared/WALL.ANS", "old");
    make("shared/READONLY.ASC", "old");
    fs::permissions(at("shared/WALL.ANS"), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(at("shared/READONLY.ASC"), fs::perms::owner_read);
    fs::create_directories(at("node1"));
    fs::create_symlink("../shared/WALL.ANS", at("node1/WALL.ANS"));

    EXPECT_TRUE(files.replace_file(at("node1/wall.ans"), "new", durability));
    EXPECT_TRUE(fs::is_symlink(at("node1/WALL.ANS")));
    EXPECT_EQ(contents("shared/WALL.ANS"), "new");
    EXPECT_EQ(fs::status(at("shared/WALL.ANS")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(files.replace_file(at("shared/readonly.asc"), "new", durability));
    EXPECT_EQ(contents("shared/READONLY.ASC"), "old");
    // Gathered by hand because listing() reads only the top directory, while a leftover would lie
    // beside the link's target.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(at("shared")))
      beside.push_back(e.path().filename());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"READONLY.ASC", "WALL.ANS"}));
  }
}

TEST_F(PosixFiles, WriteBesideNamesCannotBeGuessedOrPlanted) {
  make("wall.dat", "old");
  make("victim", "precious");
  const std::string old_style = ".wall.dat.tmp." + std::to_string(getpid());
  // This name carries the running process's pid. Were it used for the write-beside file, the data
  // would go through the link into victim; the link also has to survive the replacement.
  fs::create_symlink(at("victim"), at(old_style));
  EXPECT_TRUE(files.replace_file(at("WALL.DAT"), "new"));
  EXPECT_EQ(contents("victim"), "precious");
  EXPECT_EQ(contents("wall.dat"), "new");
  EXPECT_EQ(listing(), (std::vector<std::string>{old_style, "victim", "wall.dat"}));
}

TEST_F(PosixFiles, StaleWriteBesideFilesOfEndedWritersAreRemoved) {
  make("wall.dat");
  make("wall.ans");
  // Whether a leftover is stale depends on the pid in its name: one writer has ended, the other is
  // this very process.
  const std::string dead = std::to_string(ended_pid()), alive = std::to_string(getpid());
  // The pid may end the name or be followed by one more suffix; both forms are removed.
  const std::vector<std::string> stale = {".wall.dat.tmp." + dead,
                                          ".wall.dat.tmp." + dead + ".a1b2",
                                          ".wall.ans.tmp." + dead + ".e5f6"};
  // Kept because, in turn, the writer still runs, the text after ".tmp." is not a plain number, or
  // the file it belongs to was not among those asked about. The data files themselves stay too.
  const std::vector<std::string> kept = {".wall.dat.tmp." + alive + ".c3d4",
                                         ".wall.dat.tmp.x" + dead, ".other.tmp." + dead, "wall.ans",
                                         "wall.dat"};
  for (const auto& name : stale) make(name);
  for (const auto& name : kept) make(name);
  files.remove_stale_temporaries({at("WALL.DAT"), at("WALL.ANS")});  // one directory, read once
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(), expected);
}

TEST_F(PosixFiles, LockExcludesASecondHolderUntilReleased) {
  auto first = files.lock_exclusive(at("QUIPWALL.LCK"));
  ASSERT_TRUE(first) << first.status();
  ASSERT_NE(*first, nullptr);
  EXPECT_TRUE(fs::exists(at("QUIPWALL.LCK")));
  // Another descriptor of the lock file opened and closed must not drop it.
  EXPECT_EQ(files.read_file(at("quipwall.lck")), "");
  // The same process must be refused as well. Classic fcntl record locks would fail this test
  // twice: they do not conflict within a process, and closing any descriptor of the file drops
  // them.
  auto second = files.lock_exclusive(at("quipwall.lck"));
  EXPECT_EQ(second.status(), StatusCode::busy);
  EXPECT_FALSE(second);

  const pid_t child = fork();
  if (child == 0)
    _exit(files.lock_exclusive(at("QUIPWALL.LCK")).status() == StatusCode::busy ? 0 : 1);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got the lock";

  // Destroying the lock object is what releases the lock; the Result around it may live on.
  first->reset();
  EXPECT_TRUE(files.lock_exclusive(at("QUIPWALL.LCK")));
}

// A waiter sleeps in the kernel until the holder lets go or its time runs
// out; either way the process is left as it was (the timer's signal is not
// left pending, handled or blocked).
TEST_F(PosixFiles, LockWaitEndsWhenTheHolderLetsGoOrTheTimeRunsOut) {
  using Clock = std::chrono::steady_clock;
  const auto ms_since = [](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
  };
  // A holder in another process that keeps the lock for `hold_ms`.
  const auto hold_for = [&](int hold_ms) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      auto held = files.lock_exclusive(at("QUIPWALL.LCK"));
      if (write(ready[1], held ? "y" : "n", 1) != 1) _exit(1);
      usleep(static_cast<useconds_t>(hold_ms) * 1000);
      _exit(0);
    }
    char got = 0;
    EXPECT_EQ(read(ready[0], &got, 1), 1);
    EXPECT_EQ(got, 'y');
    close(ready[0]);
    close(ready[1]);
    return child;
  };
  struct sigaction before {};
  sigaction(SIGRTMIN, nullptr, &before);

  pid_t holder = hold_for(150);
  Clock::time_point start = Clock::now();
  auto taken = files.lock_exclusive(at("QUIPWALL.LCK"), 5000);
  EXPECT_TRUE(taken) << taken.status();
  EXPECT_GE(ms_since(start), 100) << "taken while the holder still held it";
  EXPECT_LT(ms_since(start), 2000) << "not taken when the holder let go";
  waitpid(holder, nullptr, 0);
  taken = Status(StatusCode::failed, "released");

  holder = hold_for(3000);
  start = Clock::now();
  EXPECT_EQ(files.lock_exclusive(at("QUIPWALL.LCK"), 120).status(), StatusCode::busy);
  EXPECT_GE(ms_since(start), 100);
  EXPECT_LT(ms_since(start), 1500) << "the wait outlasted its time";
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);

  struct sigaction after {};
  sigaction(SIGRTMIN, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  sigset_t blocked, pending;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&blocked, SIGRTMIN));
  EXPECT_FALSE(sigismember(&pending, SIGRTMIN));
  EXPECT_TRUE(files.lock_exclusive(at("QUIPWALL.LCK")));
}

TEST_F(PosixFiles, OnlyAnotherHolderMakesALockBusy) {
  make("victim", "precious");
  fs::create_symlink(at("victim"), at("LINK.LCK"));
  fs::create_directories(at("DIR.LCK"));
  for (const char* name : {"NONE/QUIPWALL.LCK", "LINK.LCK", "DIR.LCK"})
    EXPECT_EQ(files.lock_exclusive(at(name)).status(), StatusCode::failed) << name;
  EXPECT_EQ(contents("victim"), "precious");
}

// A directory the door may not write, and a lock file it may not open: the
// lock is not to be had, which is no other holder's doing.
TEST_F(PosixFiles, AnotherUsersLockOrFolderFailsAndIsNotBusy) {
  SKIP_WITHOUT_A_SECOND_USER();
  make("theirs.lck", "");
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  EXPECT_TRUE(as_unprivileged([&] {
    return files.lock_exclusive(at("QUIPWALL.LCK")).status() == StatusCode::failed &&
           files.lock_exclusive(at("THEIRS.LCK")).status() == StatusCode::failed;
  }));
}

TEST_F(PosixFiles, LockFileTakesTheModeOfTheDataFiles) {
  // A umask of 002 turns the usual 0666 into 0664, writable by the group. Lock, plain write and
  // replacement create their files separately, and all three must arrive at that mode.
  const mode_t before = umask(002);
  EXPECT_TRUE(files.lock_exclusive(at("QUIPWALL.LCK")));
  EXPECT_TRUE(files.write_file(at("QUIPWALL.A1"), "x"));
  EXPECT_TRUE(files.replace_file(at("QUIPWALL.DAT"), "x"));
  umask(before);
  for (const char* name : {"QUIPWALL.LCK", "QUIPWALL.A1", "QUIPWALL.DAT"})
    EXPECT_EQ(fs::status(at(name)).permissions(), static_cast<fs::perms>(0664)) << name;
}

TEST(PosixProgramDirectory, IsWhereThisProgramIs) {
  PosixFileSystem files;
  const std::string dir = files.program_directory();
  ASSERT_FALSE(dir.empty());
  // The trailing slash lets a file name be appended directly.
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
}

}  // namespace
}  // namespace qw
