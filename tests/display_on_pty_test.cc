// A long screen shown on a real pseudo-terminal, through the door's own line,
// while the caller types. The display runs in a child process so that the
// test can hold it still: the caller stops reading, the line fills and the
// door blocks in a write; the child is stopped, everything it wrote is read
// off, the key is typed and the child goes on. What arrives after that is
// what the door sent after the key: at most the rest of the write it was in.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "display/file_display.h"
#include "door/caller_line.h"
#include "door/door.h"
#include "door/door_session.h"
#include "door/door_tables.h"
#include "output/send.h"
#include "platform/fake/fake_platform.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_line.h"
#include "startup/init_door_io.h"
#include "test_pty.h"

namespace qw {
namespace {

// One write of the line: what the door may still send once a key is typed.
constexpr size_t kOneWrite = 4096;
constexpr size_t kScreenLines = 16 * 1024;  // 1 MB of 64-byte lines
constexpr size_t kDotsPerLine = 62;
constexpr char kEndOfDisplay[] = "<end of display>";

// The screen's own bytes are dots; nothing else the door sends has one.
std::string long_screen() {
  std::string line(kDotsPerLine, '.');
  line += "\r\n";
  std::string s;
  s.reserve(kScreenLines * line.size());
  for (size_t i = 0; i < kScreenLines; ++i) s += line;
  return s;
}

size_t dots_in(const std::string& s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '.'));
}

volatile std::sig_atomic_t time_is_up = 0;
void make_time_run_out(int) { time_is_up = 1; }

// The real clock, two hours on once the test says so with SIGUSR1: the way a
// test outside the door makes the caller's hour run out mid-screen.
class ClockThatJumps : public Clock {
 public:
  uint32_t tick_count() override {
    return (real_.tick_count() + (time_is_up != 0 ? 18 * 7200 : 0)) % kTicksPerDay;
  }
  std::string date_text() override { return real_.date_text(); }
  int64_t milliseconds() override { return real_.milliseconds(); }
  int64_t unix_seconds() override { return real_.unix_seconds(); }

 private:
  PosixClock real_;
};

// Runs show_file of the long screen on `slave` in a child; `flag` as
// show_file takes it (0: pause and stop keys, 1: pause key only).
pid_t show_in_child(int master, int slave, int16_t flag) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  close(master);
  signal(SIGUSR1, make_time_run_out);
  FakePlatform fake;
  fake.files.write_file("BIG.ANS", long_screen());
  ClockThatJumps clock;
  HeadlessConsole console;
  Platform platform{clock, fake.waiter, fake.keyboard, console, fake.files, fake.shell};
  Door door(platform, PosixLine::adopt(slave, slave));
  DoorSession session = local_session();
  session.port_text = "1";
  session.terminal_text = "1";
  session.minutes_text = "60";
  int16_t mode = 0, flow = 2, irq = 0;
  init_door_io(door, build_door_texts(session), default_door_settings(), mode, flow, irq);
  try {
    show_file(door, "BIG.ANS", flag);
    send_text(door, kEndOfDisplay);
    comm_flush(door);
  } catch (const DoorExit&) {
  }
  _exit(0);
}

// Reads what arrives until `enough` says so or nothing has come for
// `quiet_ms`.
template <class Enough>
void read_while(int fd, std::string& out, int quiet_ms, Enough enough) {
  char buf[4096];
  while (!enough()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quiet_ms) <= 0) return;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    out.append(buf, static_cast<size_t>(n));
  }
}

struct HeldDisplay {
  TestPty pty;
  pid_t pid = -1;
  std::string before;  // what arrived before the caller acted
  std::string after;

  explicit HeldDisplay(int16_t flag) { pid = show_in_child(pty.master, pty.slave, flag); }
  ~HeldDisplay() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Reads a good part of the screen, lets the line fill, stops the child and
  // reads all it wrote; `act` (typing a key, a signal) then happens while it
  // is stopped.
  template <class Act>
  void hold_mid_screen_and(Act act) {
    read_while(pty.master, before, kPtyPatienceMs, [&] { return dots_in(before) > 64 * 1024; });
    usleep(200'000);  // the caller reads nothing: the door blocks in a write
    kill(pid, SIGSTOP);
    int status = 0;
    waitpid(pid, &status, WUNTRACED);
    read_while(pty.master, before, 100, [] { return false; });
    act();
    kill(pid, SIGCONT);
  }
  void type(const char* key) { ASSERT_EQ(write(pty.master, key, 1), 1); }
  // Reads until `text` or until the child has ended.
  bool read_until(const std::string& text, int ms = kPtyPatienceMs) {
    return read_fd_until(pty.master, after, text, ms);
  }
};

TEST(DisplayOnPty, TheStopKeyEndsTheScreenWithinOneWrite) {
  HeldDisplay d(0);
  d.hold_mid_screen_and([&] { d.type("s"); });
  ASSERT_TRUE(d.read_until(kEndOfDisplay)) << d.after.size() << " bytes after the key";
  EXPECT_GT(dots_in(d.before), 64u * 1024) << "the key came mid-screen";
  EXPECT_LE(dots_in(d.after), kOneWrite);
}

TEST(DisplayOnPty, ThePauseKeyHoldsTheScreenWithinOneWriteAndTheNextKeyGoesOn) {
  HeldDisplay d(1);
  d.hold_mid_screen_and([&] { d.type("p"); });
  EXPECT_FALSE(d.read_until(kEndOfDisplay, 500)) << "the display did not pause";
  EXPECT_LE(dots_in(d.after), kOneWrite);
  d.type("x");  // ends the pause and is dropped
  ASSERT_TRUE(d.read_until(kEndOfDisplay));
  EXPECT_EQ(dots_in(d.before) + dots_in(d.after), kScreenLines * kDotsPerLine)
      << "the whole screen, once";
}

TEST(DisplayOnPty, TimeRunningOutMidScreenEndsItWithinOneWrite) {
  HeldDisplay d(1);
  d.hold_mid_screen_and([&] { kill(d.pid, SIGUSR1); });
  ASSERT_TRUE(d.read_until("Time Limit")) << d.after.size() << " bytes after the hour ran out";
  EXPECT_LE(dots_in(d.after), kOneWrite);
  EXPECT_EQ(d.after.find(kEndOfDisplay), std::string::npos);
}

}  // namespace
}  // namespace qw
