// The terminal layer on real pseudo-terminals: what reaches the screen, what
// the tty settings are afterwards, and how keys typed on it come out.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/posix/posix_console.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/posix_terminal.h"
#include "test_pty.h"
#include "temp_dir.h"

namespace qw {
namespace {

using Pty = TestPty;

// Runs the terminal, console, keyboard and shell classes on pseudo-terminals: the master end
// stands in for the user's screen and keys, and the slave end is the tty whose settings are
// compared before, during and after. Reads from the master use bytes up, so an expected sequence
// has to be read before the next step is checked. Where the door must own a controlling terminal
// or be ended by a signal, it runs in a forked child that reports through its exit status or a
// pipe, since a failed assertion in a child would not reach the parent's result.
bool nothing_more(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 50) == 0;
}

::testing::AssertionResult same_settings(const termios& a, const termios& b) {
  // Compared field by field, since a memcmp of the whole structs would also look at padding. The
  // failure text shows just lflag and iflag, so two equal-looking pairs mean that another field
  // differs.
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
      a.c_lflag != b.c_lflag || std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) != 0 ||
      cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b))
    return ::testing::AssertionFailure() << "lflag " << std::hex << a.c_lflag << " vs " << b.c_lflag
                                         << ", iflag " << a.c_iflag << " vs " << b.c_iflag;
  return ::testing::AssertionSuccess();
}

bool is_raw(int fd) {
  termios t{};
  return tcgetattr(fd, &t) == 0 && (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 &&
         (t.c_oflag & OPOST) == 0 && t.c_cc[VMIN] == 0;
}

// Makes the pty the calling process's controlling terminal, as a door
// started from the sysop's shell has it.
void become_session_on(const Pty& pty) {
  // The child's copy of the master goes first: while any copy is open, the pty does not hang up
  // when the parent closes its own.
  close(pty.master);
  // TIOCSCTTY needs a session leader without a controlling terminal. A freshly forked child leads
  // no process group, so setsid() succeeds and makes it one.
  setsid();
  ioctl(pty.slave, TIOCSCTTY, 0);
}

enum class Way { destructor, exit_call, sigterm, sighup, sigint, sigquit, sigusr1 };

TEST(PosixTerminal, EveryWayOutRestoresTheTerminal) {
  const struct {
    const char* name;
    Way way;
  } cases[] = {{"destructor", Way::destructor}, {"exit()", Way::exit_call},
               {"SIGTERM", Way::sigterm},       {"SIGHUP", Way::sighup},
               {"SIGINT", Way::sigint},         {"SIGQUIT", Way::sigquit},
               {"SIGUSR1", Way::sigusr1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_GE(pty.master, 0);
    termios original{};
    ASSERT_EQ(tcgetattr(pty.slave, &original), 0);
    // Holds the child back until the parent has seen raw mode. In the signal cases nothing is
    // written to it, so the child is still waiting in read() when the signal lands.
    int go[2];
    ASSERT_EQ(pipe(go), 0);

    const pid_t pid = fork();
    if (pid == 0) {
      become_session_on(pty);
      close(go[1]);
      // Static, so that an exit() that skips every destructor still leaves
      // it reachable for the leak checker.
      static PosixTerminal* terminal = nullptr;
      // Needs the controlling terminal that become_session_on() has just set. release() gives up
      // the owning pointer, so no destructor runs unless the delete below is reached.
      terminal = PosixTerminal::open().release();  // the controlling terminal
      if (terminal == nullptr) _exit(3);
      char byte;
      while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      // exit() runs exit handlers and static destructors, but a raw pointer has none, so in this
      // case the restore cannot come from deleting the terminal.
      if (c.way == Way::exit_call) exit(0);
      delete terminal;
      _exit(0);
    }
    close(go[0]);
    ASSERT_GT(pid, 0);

    // A signal sent before this sequence arrives could end the child before it had changed
    // anything, and the restore would go untested. Raw settings must already be in force once the
    // sequence is here.
    std::string seen = read_until(pty.master, PosixTerminal::kEnterSequence);
    EXPECT_NE(seen.find(PosixTerminal::kEnterSequence), std::string::npos);
    EXPECT_TRUE(is_raw(pty.slave));
    switch (c.way) {
      case Way::destructor:
      case Way::exit_call: {
        ssize_t w = write(go[1], "x", 1);
        (void)w;
        break;
      }
      case Way::sigterm: kill(pid, SIGTERM); break;
      case Way::sighup: kill(pid, SIGHUP); break;
      case Way::sigint: kill(pid, SIGINT); break;
      case Way::sigquit: kill(pid, SIGQUIT); break;
      case Way::sigusr1: kill(pid, SIGUSR1); break;
    }
    // The bytes read so far are passed in again, so that both sequences end up in one string and
    // their positions can be compared.
    seen = read_until(pty.master, PosixTerminal::kRestoreSequence, seen);
    const size_t restored = seen.find(PosixTerminal::kRestoreSequence);
    EXPECT_NE(restored, std::string::npos);
    EXPECT_LT(seen.find(PosixTerminal::kEnterSequence), restored);

    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A signal too has to end in a normal exit with 0: WIFEXITED is false for a process killed by
    // the signal's default action.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(same_settings(after, original));
    close(go[1]);
  }
}

TEST(PosixTerminal, NoTerminalMeansNothingToTake) {
  // /dev/null opens without error, so it is refused for not being a tty; the path after it fails
  // at the open itself.
  EXPECT_EQ(PosixTerminal::open("/dev/null"), nullptr);  // no tty
  EXPECT_EQ(PosixTerminal::open("/nonexistent/tty"), nullptr);

  // A process without a controlling terminal gets ENXIO for /dev/tty.
  const pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal, even when the test runner was started from one.
    setsid();
    _exit(PosixTerminal::open() == nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PosixConsole, DrawsDiffsAndRedrawsAllAfterResume) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  termios original{};
  tcgetattr(pty.slave, &original);
  auto terminal = PosixTerminal::open(pty.slave_name.c_str());
  ASSERT_NE(terminal, nullptr);
  EXPECT_EQ(PosixTerminal::open(pty.slave_name.c_str()), nullptr) << "one terminal at a time";
  // Asks for exactly the expected number of bytes. Anything extra stays queued and upsets the next
  // comparison or nothing_more().
  EXPECT_EQ(read_bytes(pty.master, PosixTerminal::kEnterSequence.size()),
            PosixTerminal::kEnterSequence);
  PosixConsole console(*terminal);
  EXPECT_TRUE(console.is_terminal());

  TextScreen a;
  a.put(1, 1, 0xC9, 0x1E);
  console.present(a);
  // Nothing has been drawn before this frame, so it must come out in full, which is what `true`
  // asks of render_frame().
  const std::string full_a = render_frame(TextScreen{}, a, true);
  EXPECT_EQ(read_bytes(pty.master, full_a.size()), full_a);

  TextScreen b = a;
  b.put(2, 2, 'B', 7);
  b.set_cursor(2, 3);
  console.present(b);
  const std::string diff = render_frame(a, b, false);
  EXPECT_EQ(read_bytes(pty.master, diff.size()), diff);
  console.present(b);
  EXPECT_TRUE(nothing_more(pty.master)) << "an unchanged screen writes nothing";

  console.suspend();
  EXPECT_EQ(read_bytes(pty.master, PosixTerminal::kRestoreSequence.size()),
            PosixTerminal::kRestoreSequence);
  termios cooked{};
  tcgetattr(pty.slave, &cooked);
  EXPECT_TRUE(same_settings(cooked, original));
  // This screen differs from the last one drawn, so the silence comes from the suspension and not
  // from an empty diff.
  console.present(a);
  EXPECT_TRUE(nothing_more(pty.master)) << "nothing is drawn over the shell";

  console.resume();
  EXPECT_EQ(read_bytes(pty.master, PosixTerminal::kEnterSequence.size()),
            PosixTerminal::kEnterSequence);
  EXPECT_TRUE(is_raw(pty.slave));
  console.present(b);
  // b was also the last screen drawn before the suspension, so a plain diff could be empty. The
  // shell may have written over it, and a full frame is due.
  const std::string full_b = render_frame(b, b, true);
  EXPECT_EQ(read_bytes(pty.master, full_b.size()), full_b);

  terminal.reset();
  EXPECT_EQ(read_bytes(pty.master, PosixTerminal::kRestoreSequence.size()),
            PosixTerminal::kRestoreSequence);
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_TRUE(same_settings(after, original));
}

// Waits until the keyboard has a key: a byte written to the master reaches
// the slave a moment later.
bool key_arrives(PosixKeyboard& keyboard) {
  // The keyboard is asked first; poll() merely paces the loop, at most 10 ms a turn, and its
  // result is not used.
  for (int waited = 0; waited < kPtyPatienceMs; waited += 10) {
    if (keyboard.key_waiting()) return true;
    pollfd p{keyboard.fd(), POLLIN, 0};
    poll(&p, 1, 10);
  }
  return false;
}

TEST(PosixKeyboard, KeysTypedOnTheTerminal) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  auto terminal = PosixTerminal::open(pty.slave_name.c_str());
  ASSERT_NE(terminal, nullptr);
  PosixKeyboard keyboard(terminal->fd());
  EXPECT_FALSE(keyboard.key_waiting());
  EXPECT_EQ(keyboard.read_key(), std::nullopt);

  ASSERT_EQ(write(pty.master, "a\x1bx\x1b[A", 7), 7);
  ASSERT_TRUE(key_arrives(keyboard));
  // alt_held() is asked before read_key() because it speaks of the key next in line: false for the
  // a, true for ESC x, false again for ESC [ A.
  EXPECT_FALSE(keyboard.alt_held());
  EXPECT_EQ(keyboard.read_key()->text, "a");
  ASSERT_TRUE(key_arrives(keyboard));
  EXPECT_TRUE(keyboard.alt_held());
  auto alt_x = keyboard.read_key();
  EXPECT_TRUE(alt_x->alt);
  // Keys that are not plain text are told apart by a negative code: ESC x gives -45 with alt set,
  // ESC [ A gives -72.
  EXPECT_EQ(alt_x->code, -45);
  ASSERT_TRUE(key_arrives(keyboard));
  EXPECT_FALSE(keyboard.alt_held());
  EXPECT_EQ(keyboard.read_key()->code, -72);

  // A lone ESC: key_waiting() itself waits out the deadline.
  ASSERT_EQ(write(pty.master, "\x1b", 1), 1);
  ASSERT_TRUE(key_arrives(keyboard));
  EXPECT_EQ(keyboard.read_key()->text, "\x1b");
  EXPECT_FALSE(keyboard.key_waiting());
}

TEST(PosixShell, ProgramComesFromComspecThenShell) {
  const char* saved_comspec = getenv("COMSPEC");
  const char* saved_shell = getenv("SHELL");
  // Copied now, because setenv() and unsetenv() may invalidate what getenv() returned. After the
  // loop the old pointers are tested for null but not read.
  const std::string keep_comspec = saved_comspec ? saved_comspec : "";
  const std::string keep_shell = saved_shell ? saved_shell : "";
  // clang-format off
  const struct {
    const char* comspec;  // nullptr: unset
    const char* shell;
    const char* program;
  } cases[] = {
      {"/usr/bin/cmd", "/bin/bash", "/usr/bin/cmd"},
      {nullptr, "/bin/bash", "/bin/bash"},
      {"", "/bin/bash", "/bin/bash"},
      {nullptr, nullptr, "/bin/sh"},
      {"", "", "/bin/sh"},
  };
  // clang-format on
  for (const auto& c : cases) {
    c.comspec ? setenv("COMSPEC", c.comspec, 1) : unsetenv("COMSPEC");
    c.shell ? setenv("SHELL", c.shell, 1) : unsetenv("SHELL");
    EXPECT_EQ(shell_program(), c.program);
  }
  saved_comspec ? setenv("COMSPEC", keep_comspec.c_str(), 1) : unsetenv("COMSPEC");
  saved_shell ? setenv("SHELL", keep_shell.c_str(), 1) : unsetenv("SHELL");
}

TEST(PosixShell, HeadlessRunsNothing) {
  HeadlessConsole console;
  PosixShell shell(nullptr, console, true);
  EXPECT_FALSE(shell.run_interactive());
}

TEST(PosixShell, RunsOnTheTerminalInCookedModeAndTakesItBack) {
  const TempDir scratch("qw-shell");
  const std::string& dir = scratch.path();
  const std::string script = dir + "/shell";
  {
    // Reports what it finds, then tries to end the door the way a Ctrl-C in
    // the shell would.
    std::ofstream out(script);
    // $PPID is the door itself, so the two kills hit it while it waits for the shell. DONE comes
    // after them, and the door must still be there to take the terminal back.
    out << "#!/bin/sh\n"
           "case \"$(stty -a)\" in *-icanon*) echo RAW ;; *) echo COOKED ;; esac\n"
           "[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && echo ON-TTY\n"
           "kill -INT $PPID; kill -QUIT $PPID\n"
           "echo DONE\n";
  }
  // The stream's scope has closed, so the script is complete; Linux refuses to execute a file that
  // is still open for writing.
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);

  Pty pty;
  ASSERT_GE(pty.master, 0);
  const pid_t pid = fork();
  if (pid == 0) {
    become_session_on(pty);
    int failures = 0;
    {
      auto terminal = PosixTerminal::open();
      if (terminal == nullptr) _exit(3);
      PosixConsole console(*terminal);
      PosixShell shell(terminal.get(), console, true);
      // A shell that cannot start must report false and still leave the terminal raw, ready for
      // the second run.
      setenv("COMSPEC", (dir + "/missing").c_str(), 1);
      if (shell.run_interactive()) ++failures;  // cannot start: false
      if (!is_raw(terminal->fd())) ++failures;
      setenv("COMSPEC", script.c_str(), 1);
      if (!shell.run_interactive()) ++failures;
      if (!is_raw(terminal->fd())) ++failures;
    }
    // The block has ended, so the terminal's destructor has already written the restore sequence;
    // _exit() would not have run it.
    _exit(failures == 0 ? 42 : 10 + failures);  // 0 would be a signal handler's exit
  }
  ASSERT_GT(pid, 0);
  const std::string seen = read_until(pty.master, "DONE");
  const size_t done = seen.find("DONE");
  EXPECT_NE(seen.find("COOKED"), std::string::npos) << seen;
  EXPECT_NE(seen.find("ON-TTY"), std::string::npos) << seen;
  // The shell ran between the door giving the screen back and taking it again.
  EXPECT_LT(seen.rfind(PosixTerminal::kRestoreSequence, done), done);
  // Starts from DONE, so an enter sequence found in `rest` was written after the shell had
  // finished.
  const std::string rest =
      read_until(pty.master, PosixTerminal::kRestoreSequence, seen.substr(done));
  EXPECT_NE(rest.find(PosixTerminal::kEnterSequence), std::string::npos);

  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

// A door ended by a signal while the sysop's shell runs must not leave that
// shell running on the sysop's terminal.
TEST(PosixShell, ASignalThatEndsTheDoorEndsTheShellFirst) {
  const TempDir scratch("qw-shell-kill");
  const std::string script = scratch.path() + "/shell";
  const std::string pid_file = scratch.path() + "/pid";
  {
    std::ofstream out(script);
    // The pid is written before SHELL-UP is printed, so the file is ready once the marker is seen.
    // exec keeps the pid, so it also names the sleep that has to disappear.
    out << "#!/bin/sh\necho $$ > '" << pid_file << "'\necho SHELL-UP\nexec sleep 30\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  Pty pty;
  ASSERT_GE(pty.master, 0);
  // The sysop's login shell holds the session, as it does on a console: the
  // kernel's hang-up of a leaving session leader must not do the door's work.
  int report[2];
  // The door is the login process's child, and waitpid() works only for one's own children. The
  // login process therefore passes on the door's pid and later its wait status.
  ASSERT_EQ(pipe(report), 0);
  const pid_t login = fork();
  if (login == 0) {
    become_session_on(pty);
    const pid_t door = fork();
    if (door == 0) {
      auto terminal = PosixTerminal::open();
      if (terminal == nullptr) _exit(3);
      PosixConsole console(*terminal);
      PosixShell shell(terminal.get(), console, true);
      setenv("COMSPEC", script.c_str(), 1);
      shell.run_interactive();
      _exit(4);
    }
    if (write(report[1], &door, sizeof door) != sizeof door) _exit(5);
    int door_status = 0;
    waitpid(door, &door_status, 0);
    if (write(report[1], &door_status, sizeof door_status) != sizeof door_status) _exit(5);
    // Stays alive after the door has ended, so that the session, and with it the terminal, is not
    // hung up before the shell is checked.
    pause();
    _exit(0);
  }
  ASSERT_GT(login, 0);
  pid_t door = 0;
  ASSERT_EQ(read(report[0], &door, sizeof door), static_cast<ssize_t>(sizeof door));
  ASSERT_GT(door, 0);
  ASSERT_NE(read_until(pty.master, "SHELL-UP").find("SHELL-UP"), std::string::npos);
  pid_t shell = 0;
  std::ifstream(pid_file) >> shell;
  ASSERT_GT(shell, 0);
  kill(door, SIGTERM);
  int status = -1;
  ASSERT_EQ(read(report[0], &status, sizeof status), static_cast<ssize_t>(sizeof status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  bool gone = false;
  // Up to 200 looks 10 ms apart, about two seconds. A zombie counts as gone: it has ended, and its
  // state Z follows the bracketed name in /proc's stat line.
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(shell) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    gone = all.empty() || all.find(") Z") != std::string::npos;
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone) << "the shell outlived the door";
  if (!gone) kill(shell, SIGKILL);
  kill(login, SIGKILL);
  waitpid(login, nullptr, 0);
  close(report[0]);
  close(report[1]);
}

}  // namespace
}  // namespace qw
