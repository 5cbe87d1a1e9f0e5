// The log on a real file system: what it is created as, what stands in its
// place and is never written through, its rotation, nodes writing and
// rotating at once, the line a signal leaves, and telling whether standard
// error is the caller's line.
#include "platform/posix/posix_log_file.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "door/sysop_log_writer.h"
#include "platform/posix/posix_signals.h"
#include "temp_dir.h"

namespace qw {
namespace {

namespace fs = std::filesystem;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
  return lines;
}

TEST(PosixLogFile, AppendsLinesToAFileCreatedAsTheDoorsOtherFiles) {
  const TempDir dir("qw-log");
  for (const mode_t umask_value : {mode_t{022}, mode_t{002}}) {
    SCOPED_TRACE(umask_value);
    fs::remove(dir.path() + "/QUIPWALL.LOG");
    const mode_t old = umask(umask_value);
    PosixLogFile log(dir.path());
    EXPECT_TRUE(log.append("one\n").ok());
    EXPECT_TRUE(log.append("two\n").ok());
    umask(old);
    EXPECT_EQ(log.path(), fs::canonical(dir.path()).string() + "/QUIPWALL.LOG");
    EXPECT_EQ(read_all(log.path()), "one\ntwo\n");
    struct stat st {};
    ASSERT_EQ(stat(log.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~umask_value);
  }
}

TEST(PosixLogFile, LocalTimeIsIso8601WithTheOffset) {
  const TempDir dir("qw-log");
  PosixLogFile log(dir.path());
  EXPECT_THAT(log.local_time(),
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"
                                      "[+-][0-9]{2}:[0-9]{2}"));
}

// Whatever someone planted under the log's name is left as it was, and the
// status says why the line was not written.
TEST(PosixLogFile, NeverWritesThroughWhatStandsInItsPlace) {
  const TempDir dir("qw-log");
  const std::string target = dir.path() + "/precious";
  const std::string log_path = dir.path() + "/QUIPWALL.LOG";
  struct Case {
    const char* name;
    void (*plant)(const std::string& target, const std::string& log);
    const char* reason;
  };
  const Case cases[] = {
      {"symbolic link",
       [](const std::string& t, const std::string& l) { symlink(t.c_str(), l.c_str()); },
       "Too many levels of symbolic links"},
      {"hard link", [](const std::string& t, const std::string& l) { link(t.c_str(), l.c_str()); },
       "has other names"},
      {"pipe without a reader",
       [](const std::string&, const std::string& l) { mkfifo(l.c_str(), 0666); },
       "not a plain file"},
      {"directory", [](const std::string&, const std::string& l) { mkdir(l.c_str(), 0777); },
       "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(target, std::ios::binary) << "keep me\n";
    c.plant(target, log_path);
    PosixLogFile log(dir.path());
    const Status written = log.append("a line\n");
    EXPECT_FALSE(written.ok());
    EXPECT_THAT(written.message(), ::testing::HasSubstr(log.path()));
    EXPECT_THAT(written.message(), ::testing::HasSubstr(c.reason));
    EXPECT_EQ(read_all(target), "keep me\n");
    fs::remove_all(log_path);
  }
}

// A pipe with a reader opens; it is still no log.
TEST(PosixLogFile, APipeWithAReaderIsNoLogEither) {
  const TempDir dir("qw-log");
  const std::string log_path = dir.path() + "/QUIPWALL.LOG";
  ASSERT_EQ(mkfifo(log_path.c_str(), 0666), 0);
  const int reader = open(log_path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PosixLogFile log(dir.path());
  EXPECT_THAT(log.append("x\n").message(), ::testing::HasSubstr("not a plain file"));
  char buf[8];
  EXPECT_LE(read(reader, buf, sizeof buf), 0);
  close(reader);
}

TEST(PosixLogFile, PastTheLimitTheLogBecomesTheOldOneAndANewOneBegins) {
  const TempDir dir("qw-log");
  PosixLogFile log(dir.path(), 20);
  std::ofstream(log.old_path(), std::ios::binary) << "older than old\n";
  for (const char* line : {"aaaaaaaa\n", "bbbbbbbb\n", "cccccccc\n", "dddddddd\n", "eeeeeeee\n"})
    ASSERT_TRUE(log.append(line).ok());
  // 18 bytes fit in 20; a third line would not.
  EXPECT_EQ(read_all(log.old_path()), "cccccccc\ndddddddd\n");
  EXPECT_EQ(read_all(log.path()), "eeeeeeee\n");
  // A line longer than the limit still goes in, on a log of its own.
  ASSERT_TRUE(log.append(std::string(30, 'f') + "\n").ok());
  EXPECT_EQ(read_all(log.path()), std::string(30, 'f') + "\n");
  EXPECT_EQ(read_all(log.old_path()), "eeeeeeee\n");
}

// A line another node left unfinished, or one this node's own write could
// not finish (the file size limit here, as a full disk would), is ended by
// the next line: the new line starts on a line of its own.
TEST(PosixLogFile, TheNextLineEndsALineLeftUnfinished) {
  const TempDir dir("qw-log");
  PosixLogFile log(dir.path());
  std::ofstream(log.path(), std::ios::binary) << "node 3 added text=\"half";
  ASSERT_TRUE(log.append("node 1 end left\n").ok());
  EXPECT_EQ(read_all(log.path()), "node 3 added text=\"half\nnode 1 end left\n");

  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const off_t size = static_cast<off_t>(read_all(log.path()).size());
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    small.rlim_cur = static_cast<rlim_t>(size + 10);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool cut_failed = !log.append("node 1 start caller=\"X\"\n").ok();
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(cut_failed && log.append("node 1 end left\n").ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_all(log.path()),
            "node 3 added text=\"half\nnode 1 end left\nnode 1 sta\nnode 1 end left\n");
}

// A node that cannot get the lock writes its line all the same, but never
// moves the log away under the holder, which may be rotating it itself.
TEST(PosixLogFile, ALogAnotherNodeHoldsIsNeverRotated) {
  const TempDir dir("qw-log");
  PosixLogFile log(dir.path(), 20);
  ASSERT_TRUE(log.append("aaaaaaaaaaaaaaa\n").ok());
  const int holder = open(log.path().c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &fl), 0);
  EXPECT_TRUE(log.append("bbbbbbbbbbbbbbb\n").ok());
  close(holder);
  EXPECT_FALSE(fs::exists(log.old_path()));
  EXPECT_EQ(read_all(log.path()), "aaaaaaaaaaaaaaa\nbbbbbbbbbbbbbbb\n");
  // Once the holder has let go, the next line rotates as it should.
  ASSERT_TRUE(log.append("ccc\n").ok());
  EXPECT_EQ(read_all(log.old_path()), "aaaaaaaaaaaaaaa\nbbbbbbbbbbbbbbb\n");
}

// Nodes writing at once, past the limit: every line is whole, none is lost,
// each node's lines keep their order, and the old log never gets a line
// after it was moved (it would then hold more than the limit).
TEST(PosixLogFile, NodesWritingAndRotatingAtOnceLoseNoLine) {
  const TempDir dir("qw-log");
  constexpr int kNodes = 6, kLines = 300;
  constexpr size_t kLimit = 64 * 1024;  // the lines make about 1.4 times this
  std::vector<pid_t> nodes;
  const auto line_of = [](int n, int i) {
    std::string line = "node " + std::to_string(n) + " line " + std::to_string(i) + " ";
    line.resize(49, 'x');
    return line;
  };
  for (int n = 0; n < kNodes; ++n) {
    const pid_t pid = fork();
    if (pid == 0) {
      PosixLogFile log(dir.path(), kLimit);
      for (int i = 0; i < kLines; ++i)
        if (!log.append(line_of(n, i) + "\n").ok()) _exit(1);
      _exit(0);
    }
    nodes.push_back(pid);
  }
  for (const pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string old = read_all(dir.path() + "/QUIPWALL.OLD");
  // A node that cannot get the log to itself for a rotation writes its line
  // a little past the limit rather than hold the session up, so a busy
  // machine may leave the old log somewhat over it; never without bound.
  EXPECT_LE(old.size(), 2 * kLimit);
  EXPECT_FALSE(old.empty());
  std::map<int, int> next;  // node -> the line it must write next
  for (const std::string& line : lines_of(old + read_all(dir.path() + "/QUIPWALL.LOG"))) {
    int n = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "node %d line %d ", &n, &i), 2) << line;
    ASSERT_EQ(line, line_of(n, i));
    EXPECT_EQ(i, next[n]) << "node " << n;
    next[n] = i + 1;
  }
  for (int n = 0; n < kNodes; ++n) EXPECT_EQ(next[n], kLines) << "node " << n;
}

// The handler writes its line without the door's help: time, head, name,
// on a line of its own after a line another node left unfinished.
// In a directory anyone may write to, a log someone else made there is
// neither written nor read by the door (nor by its signal handler): they
// could read every line and forge their own. Where only the directory's
// owner could have made it, or the directory is not open to all, it is
// the log.
TEST(PosixLogFile, ALogAnotherUserMadeInAnOpenDirectoryIsNotWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to another user (nobody)";
  const TempDir dir("qw-log");
  const std::string wall = dir.path() + "/wall";
  const std::string log_path = wall + "/QUIPWALL.LOG";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    mode_t dir_mode;
    uid_t dir_owner, log_owner;
    bool written;
  } cases[] = {
      {"another user's log, 1777", 01777, 0, kNobody, false},
      {"another user's log, 0777", 0777, 0, kNobody, false},
      {"the directory owner's log, 1777", 01777, kNobody, kNobody, true},
      {"another user's log, 0755", 0755, 0, kNobody, true},
      {"the door's own log, 1777", 01777, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(wall);
    ASSERT_EQ(mkdir(wall.c_str(), 0700), 0);
    ASSERT_EQ(chown(wall.c_str(), c.dir_owner, c.dir_owner), 0);
    ASSERT_EQ(chmod(wall.c_str(), c.dir_mode), 0);
    std::ofstream(log_path, std::ios::binary) << "theirs\n";
    ASSERT_EQ(chown(log_path.c_str(), c.log_owner, c.log_owner), 0);
    ASSERT_EQ(chmod(log_path.c_str(), 0666), 0);

    PosixLogFile log(wall);
    const Status written = log.append("a line\n");
    EXPECT_EQ(written.ok(), c.written) << written.message();
    if (!c.written) EXPECT_THAT(written.message(), ::testing::HasSubstr("another user"));
    const pid_t pid = fork();
    if (pid == 0) {
      install_door_signals();
      PosixLogFile file(wall);
      SysopLogWriter writer(file);
      writer.set_node("4");
      raise(SIGTERM);
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string text = read_all(log_path);
    if (c.written) {
      EXPECT_THAT(text, ::testing::HasSubstr("a line\n"));
      EXPECT_THAT(text, ::testing::HasSubstr("end signal SIGTERM"));
    } else {
      EXPECT_EQ(text, "theirs\n");
    }
  }
}

TEST(PosixLogFile, ASignalThatEndsTheDoorLeavesItsLine) {
  const TempDir dir("qw-log");
  const pid_t pid = fork();
  if (pid == 0) {
    install_door_signals();
    PosixLogFile file(dir.path());
    SysopLogWriter log(file);
    log.set_node("4");
    log.record("start", "caller=\"X\"");
    std::ofstream(file.path(), std::ios::app | std::ios::binary) << "node 3 added text=\"half";
    raise(SIGTERM);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::vector<std::string> lines = lines_of(read_all(dir.path() + "/QUIPWALL.LOG"));
  ASSERT_EQ(lines.size(), 3u);
  const std::string stamp =
      "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}";
  EXPECT_EQ(lines[1], "node 3 added text=\"half");
  EXPECT_THAT(lines[2], ::testing::MatchesRegex(stamp + " node 4 end signal SIGTERM"));
  // The handler's own calendar agrees with the library's, to the minute.
  EXPECT_EQ(lines[2].substr(0, 16), lines[0].substr(0, 16));
}

// The handler's calendar, which cannot ask the library's, against it.
TEST(PosixLogFile, TheSignalHandlersTimeStampAgreesWithTheCalendar) {
  // clang-format off
  const std::pair<long long, long> cases[] = {
      {0, 0},                      // 1970-01-01
      {951782400, 3600},           // 2000-02-29, a leap day of a century
      {1735689599, 0},             // 2024-12-31T23:59:59
      {1735689599, 3600},          // ... an hour east: the new year
      {1735693200, -5 * 3600},     // an hour into 2025 UTC, still 2024 five hours west
      {4107542400, 0},             // 2100-03-01, after a century that has no leap day
      {1798147385, 5 * 3600 + 1800},  // half-hour offsets
      {-86400, 0},                 // 1969-12-31
  };
  // clang-format on
  for (auto [utc, offset] : cases) {
    const time_t local = static_cast<time_t>(utc + offset);
    tm t{};
    gmtime_r(&local, &t);
    char expected[64];
    const size_t n = strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%S", &t);
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    snprintf(expected + n, sizeof expected - n, "%c%02ld:%02ld", offset < 0 ? '-' : '+',
             minutes / 60, minutes % 60);
    char got[64] = {};
    const size_t length = format_log_time(utc, offset, got);
    EXPECT_EQ(std::string(got, length), expected) << utc << " " << offset;
  }
}

// Standard error is kept off the caller's line, whichever way the line is
// carried; anything else is somewhere the caller does not see.
TEST(PosixLogFile, TellsTheCallersLineFromEverythingElse) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int slave_again = open(ttyname(slave), O_RDWR | O_NOCTTY);
  int other_master = -1, other_slave = -1;
  ASSERT_EQ(openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), 0);
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  const TempDir dir("qw-log");
  const int file = open((dir.path() + "/err").c_str(), O_WRONLY | O_CREAT, 0600);
  const int devnull = open("/dev/null", O_WRONLY);
  const int socket_dup = dup(sockets[0]);
  struct Case {
    const char* name;
    int a, b;
    bool same;
  };
  const Case cases[] = {
      {"the pty, opened again", slave, slave_again, true},
      {"another pty", slave, other_slave, false},
      {"the pty's master side", slave, master, false},
      {"the socket, duplicated", sockets[0], socket_dup, true},
      {"the socket's other end", sockets[0], sockets[1], false},
      {"a file", file, slave, false},
      {"/dev/null", devnull, slave, false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_file_or_device(c.a, c.b), c.same) << c.name;
  for (int fd : {master, slave, slave_again, other_master, other_slave, sockets[0], sockets[1],
                 file, devnull, socket_dup})
    close(fd);
}

}  // namespace
}  // namespace qw
