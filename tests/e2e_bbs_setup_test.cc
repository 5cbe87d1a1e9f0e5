// The built door as particular BBS software on Linux starts it: a DOOR32.SYS
// that calls every call local and hands over the caller's socket, one that
// names a descriptor that is no line at all, a DORINFO1.DEF with the whole
// alias on the first-name line, and a door entry that names the door's
// directory instead of starting it there.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "door_run.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qw::read_fd_until;
using qw::testing::DoorRun;

// The descriptor the BBS named in the runs this is taken from.
constexpr int kHandedOver = 4;

// In the door's process: `fd` becomes descriptor 4, open across exec.
void hand_over(int fd) {
  if (fd == kHandedOver)
    fcntl(fd, F_SETFD, 0);
  else
    dup2(fd, kHandedOver);
}

std::string contents_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// DOOR32.SYS with comm type `type` naming descriptor 4, LF line ends.
std::function<void(const fs::path&)> door32_sys(const char* type, const std::string& wall = "") {
  return [type, wall](const fs::path& dir) {
    std::ofstream drop(dir / "door32.sys", std::ios::binary);
    drop << type << "\n"
         << kHandedOver << "\n38400\nBBS 5.9\n1\nTESTER ONE\nTester One\n100\n1800\n1\n5\n";
    if (!wall.empty()) std::ofstream(dir / "QUIPWALL.DAT", std::ios::binary) << wall;
  };
}

// Menu, one line stored, back at the menu.
void store_a_line(const std::function<bool(const std::string&)>& read_until,
                  const std::function<void(const std::string&)>& type, std::string& seen) {
  ASSERT_TRUE(read_until("What would you like to do?")) << seen;
  type("e");
  ASSERT_TRUE(read_until("Enter your Line")) << seen;
  type("Over the socket\r");
  ASSERT_TRUE(read_until("Choose a Number")) << seen;
  type("2");
  ASSERT_TRUE(read_until("Is this Correct?")) << seen;
  type("y");
  ASSERT_TRUE(read_until("Press any key to Continue")) << seen;
  type("\r");
  seen.clear();
  ASSERT_TRUE(read_until("What would you like to do?")) << seen;
}

// Comm type 0 for a caller on a socket, the door's standard input on
// /dev/null: the caller is on the socket, not in a local session nobody sees.
TEST(BbsSetup, ALocalCallWithTheCallersSocketServesTheCallerThere) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  int caller = sv[0];
  const int door_end = sv[1];
  DoorRun run({"door32.sys"}, true, door32_sys("0"), {}, {}, [door_end] {
    hand_over(door_end);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
  });
  std::string seen;
  auto read_until = [&](const std::string& text) {
    return read_fd_until(caller, seen, text, 10000);
  };
  auto type = [&](const std::string& bytes) {
    ASSERT_EQ(write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  };
  store_a_line(read_until, type, seen);
  EXPECT_NE(
      contents_of(run.dir / "QUIPWALL.DAT").find(",\"Tester One\",14,\"Over the socket\"\r\n"),
      std::string::npos)
      << contents_of(run.dir / "QUIPWALL.DAT");
  const auto started = std::chrono::steady_clock::now();
  close(caller);
  caller = -1;
  // The lost-carrier exit pauses 18 ticks (about a second) on the way out.
  EXPECT_EQ(run.wait_exit(1500), 0) << "ended at once";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
  EXPECT_EQ(run.output, "") << "nothing on the door's terminal";
  close(door_end);
}

// Comm type 0 with the caller's socket, the door on a pseudo-terminal: the
// BBS relays the socket to the terminal itself. The door reads and writes
// only the terminal; bytes on the socket are the BBS's to read, so they stay
// there, and none of the door's go to it.
TEST(BbsSetup, ABbsThatRelaysTheSocketKeepsItAndTheCallerTypesThroughTheTerminal) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  const int caller = sv[0], door_end = sv[1];
  DoorRun run({"door32.sys"}, true, door32_sys("0"), {}, {}, [door_end] { hand_over(door_end); });
  const std::string on_socket = "zzzz\r";
  ASSERT_EQ(write(caller, on_socket.data(), on_socket.size()), 5);
  store_a_line([&](const std::string& t) { return run.read_until(t); },
               [&](const std::string& b) {
                 run.type(b);
                 ASSERT_EQ(write(caller, "x", 1), 1);
               },
               run.output);
  run.type("l");
  ASSERT_TRUE(run.read_until("Thanks for using QuipWall")) << run.output;
  EXPECT_EQ(run.wait_exit(), 0);
  const std::string wall = contents_of(run.dir / "QUIPWALL.DAT");
  EXPECT_NE(wall.find(",\"Tester One\",14,\"Over the socket\"\r\n"), std::string::npos) << wall;
  EXPECT_EQ(wall.find("zz"), std::string::npos) << wall;
  // What the caller end sent is all still waiting on the door's end.
  std::string left(64, '\0');
  const ssize_t n = recv(door_end, left.data(), left.size(), MSG_DONTWAIT);
  ASSERT_GT(n, 0);
  left.resize(static_cast<size_t>(n));
  EXPECT_EQ(left, on_socket + "xxxxx") << "and a byte beside each of the caller's keys";
  char byte;
  EXPECT_EQ(recv(caller, &byte, 1, MSG_DONTWAIT), -1) << "nothing was sent to the socket";
  const std::string logged = contents_of(run.dir / "QUIPWALL.LOG");
  EXPECT_NE(logged.find(" line=pseudo-terminal "), std::string::npos) << logged;
  close(caller);
  close(door_end);
}

// Comm type 0 with the caller's socket as descriptor 4 and as standard input
// and output too: nobody relays it, it is the caller's raw telnet connection.
// The door asks for character mode on it and keeps the client's commands (a
// window-size report before every key) off the wall.
TEST(BbsSetup, TheCallersSocketAsStandardInputTooIsTheTelnetLine) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  const int caller = sv[0], door_end = sv[1];
  DoorRun run({"door32.sys"}, true, door32_sys("0"), {}, {}, [door_end] {
    hand_over(door_end);
    dup2(door_end, 0);
    dup2(door_end, 1);
  });
  std::string seen;
  auto read_until = [&](const std::string& text) {
    return read_fd_until(caller, seen, text, 10000);
  };
  auto type = [&](const std::string& bytes) {
    // IAC SB NAWS 100x30 IAC SE.
    const std::string sent = std::string("\xff\xfa\x1f\x00\x64\x00\x1e\xff\xf0", 9) + bytes;
    ASSERT_EQ(write(caller, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  };
  ASSERT_TRUE(read_until("What would you like to do?")) << seen;
  EXPECT_EQ(seen.rfind("\xff\xfb\x01\xff\xfb\x03", 0), 0u) << "WILL ECHO, WILL SGA first";
  store_a_line(read_until, type, seen);
  const std::string wall = contents_of(run.dir / "QUIPWALL.DAT");
  EXPECT_NE(wall.find(",\"Tester One\",14,\"Over the socket\"\r\n"), std::string::npos) << wall;
  const std::string logged = contents_of(run.dir / "QUIPWALL.LOG");
  EXPECT_NE(logged.find(" line=socket "), std::string::npos) << logged;
  close(caller);
  EXPECT_EQ(run.wait_exit(), 0);
  close(door_end);
}

// A descriptor that is no line is refused before a byte goes over it: the
// wall named as the line would otherwise be read as keys and get the screens
// written into it, and a pipe's read end would hold the door for a minute.
TEST(BbsSetup, ADescriptorThatIsNoLineIsRefusedAndTouchesNothing) {
  const std::string wall = "12-24-2026,\"Sysop Name\",11,\"First line\"\r\n";
  struct Case {
    const char* what;
    const char* kind_text;
    std::function<int()> open_it;  // in the door's process, in its directory
  };
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  const int pipe_read = pipe_ends[0];
  int master = -1, slave = -1;
  char slave_name[128] = {};
  ASSERT_EQ(openpty(&master, &slave, slave_name, nullptr, nullptr), 0);
  const std::string terminal = slave_name;
  const Case cases[] = {
      {"the wall, read-write", "a regular file", [] { return open("QUIPWALL.DAT", O_RDWR); }},
      {"a directory", "a directory", [] { return open(".", O_RDONLY | O_DIRECTORY); }},
      {"a pipe's read end", "a pipe", [pipe_read] { return pipe_read; }},
      {"a device that is no terminal", "a device that is not a terminal",
       [] { return open("/dev/null", O_RDWR); }},
      {"a terminal open for writing only", "open for reading only or for writing only",
       [&terminal] { return open(terminal.c_str(), O_WRONLY | O_NOCTTY); }},
      // No caller is on these: screens would go to nobody, or to whoever
      // sends a datagram.
      {"a datagram socket", "a datagram socket", [] { return socket(AF_UNIX, SOCK_DGRAM, 0); }},
      {"an unconnected socket", "an unconnected socket",
       [] { return socket(AF_INET, SOCK_STREAM, 0); }},
      {"a listening socket", "a listening socket",
       [] {
         const int fd = socket(AF_INET, SOCK_STREAM, 0);
         sockaddr_in any{};
         any.sin_family = AF_INET;
         any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
         listen(fd, 1);
         return fd;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto started = std::chrono::steady_clock::now();
    DoorRun run({"door32.sys"}, true, door32_sys("2", wall), {}, {},
                [&c] { hand_over(c.open_it()); });
    EXPECT_EQ(run.wait_exit(2000), 0) << run.output;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(contents_of(run.dir / "QUIPWALL.DAT"), wall) << "the wall byte for byte";
    // Standard error is the caller's terminal here: the sysop reads it in
    // the log.
    const std::string logged = contents_of(run.dir / "QUIPWALL.LOG");
    EXPECT_NE(logged.find(" line-error door32.sys line 2 names descriptor 4, which is " +
                          std::string(c.kind_text)),
              std::string::npos)
        << logged;
    EXPECT_EQ(std::distance(fs::directory_iterator(run.dir), fs::directory_iterator{}), 4)
        << "only the configuration, the drop file, the wall and the log";
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  close(master);
  close(slave);
}

// A door entry that names the directory instead of starting the door there
// (a BBS that starts doors in the directory of their binary).
TEST(BbsSetup, TheDirectoryOptionKeepsTheWallAndItsFilesThere) {
  qw::TempDir door_dir("qw-door-dir");
  const fs::path dir = door_dir.path();
  std::ofstream(dir / "QUIPWALL.CFG", std::ios::binary) << "cfg\nSysop\nName\nx\nWALL\n10\nName\n";
  auto door_sys = [](const fs::path& run_dir) {
    std::ofstream drop(run_dir / "DOOR.SYS", std::ios::binary);
    drop << "COM1\n38400\n8\n1\n38400\nY\nY\nY\nY\nCALLER ONE\nSomewhere\n";
    for (int i = 12; i <= 18; ++i) drop << "\n";
    drop << "30\nGR\n";
  };
  DoorRun run({"--dir", dir.string(), "DOOR.SYS"}, /*with_config=*/false, door_sys);
  store_a_line([&](const std::string& t) { return run.read_until(t); },
               [&](const std::string& b) { run.type(b); }, run.output);
  run.type("l");
  ASSERT_TRUE(run.read_until("Thanks for using QuipWall")) << run.output;
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_NE(contents_of(dir / "QUIPWALL.DAT").find(",\"Caller One\",14,\"Over the socket\"\r\n"),
            std::string::npos);
  for (const char* name : {"QUIPWALL.DAT", "QUIPWALL.LCK", "WALL.ANS", "WALL.ASC", "QUIPWALL.LOG"})
    EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_EQ(std::distance(fs::directory_iterator(run.dir), fs::directory_iterator{}), 1)
      << "only the drop file where the door was started";
}

TEST(BbsSetup, AMissingDirectoryEndsTheDoorSayingSo) {
  DoorRun run({"-d", "/no/such/door/dir"}, false);
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_NE(run.output.find("ERROR: cannot use the door's directory /no/such/door/dir: No such "
                            "file or directory"),
            std::string::npos)
      << run.output;
}

// DORINFO1.DEF as one BBS writes it: the whole alias on the first-name line,
// the last-name line empty. The author is the same as through DOOR.SYS.
TEST(BbsSetup, ADorinfoWithAnEmptyLastNameStoresTheAuthorWithoutABlank) {
  auto dorinfo = [](const fs::path& dir) {
    std::ofstream drop(dir / "DORINFO1.DEF", std::ios::binary);
    drop << "A BBS\nSYSOP\n\nCOM1\n38400 BAUD,N,8,1\n0\nTESTER ONE\n\nSomewhere\n1\n30\n45\n";
  };
  DoorRun run({"DORINFO1.DEF"}, true, dorinfo);
  store_a_line([&](const std::string& t) { return run.read_until(t); },
               [&](const std::string& b) { run.type(b); }, run.output);
  run.type("l");
  ASSERT_TRUE(run.read_until("Thanks for using QuipWall")) << run.output;
  EXPECT_EQ(run.wait_exit(), 0);
  const std::string wall = contents_of(run.dir / "QUIPWALL.DAT");
  EXPECT_NE(wall.find(",\"Tester One\",14,\"Over the socket\"\r\n"), std::string::npos) << wall;
}

}  // namespace
