// Signals the door must survive, and the ones after which it must still hand
// back the caller's line.
#include "platform/posix/posix_signals.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_line.h"
#include "platform/posix/posix_waiter.h"
#include "temp_dir.h"

namespace qw {
namespace {

int exit_status_of(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file-size limit makes the write fail (and the failure is reported like
// any other) instead of killing the door mid-change.
TEST(PosixSignals, FileSizeLimitAndClosedReadersFailWritesInsteadOfKilling) {
  const TempDir scratch("qw-signals");
  const std::string path = scratch.path() + "/big";
  const pid_t pid = fork();
  if (pid == 0) {
    install_door_signals();
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(8192, 'x');
    const bool fsize_failed = write(fd, block.data(), block.size()) >= 0 &&
                              write(fd, block.data(), block.size()) < 0 && errno == EFBIG;
    int p[2];
    if (pipe(p) != 0) _exit(2);
    close(p[0]);
    const bool pipe_failed = write(p[1], "x", 1) < 0 && errno == EPIPE;
    _exit(fsize_failed && pipe_failed ? 42 : 1);
  }
  EXPECT_EQ(exit_status_of(pid), 42);
}

// A door killed by the BBS hands the caller's terminal back as it found it.
TEST(PosixSignals, AnEndingSignalPutsTheCallersLineBack) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    install_door_signals();
    static auto line = PosixLine::adopt(slave, slave).release();
    (void)line;
    if (write(ready[1], "r", 1) != 1) _exit(2);
    for (;;) pause();
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & ICANON, 0u);
  kill(pid, SIGTERM);
  EXPECT_EQ(exit_status_of(pid), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  for (int fd : {master, slave, ready[0], ready[1]}) close(fd);
}

// With a caller's line, SIGHUP is the caller gone: noted, not fatal, so the
// door can leave through its lost-carrier exit.
TEST(PosixSignals, HangupWithALineIsNotedForTheCarrierCheck) {
  const pid_t pid = fork();
  if (pid == 0) {
    install_door_signals();
    set_hangup_is_carrier_loss(true);
    raise(SIGHUP);
    _exit(hangup_seen() ? 42 : 1);
  }
  EXPECT_EQ(exit_status_of(pid), 42);
}

// The BBS's SIGHUP may land after the door's last look at the carrier and
// before its wait blocks: the wait must still end at once, not after the
// minute an idle door sleeps.
TEST(PosixSignals, AHangUpJustBeforeAWaitStillEndsIt) {
  const pid_t pid = fork();
  if (pid == 0) {
    install_door_signals();
    set_hangup_is_carrier_loss(true);
    PosixClock clock;
    PosixWaiter waiter(clock, nullptr);
    raise(SIGHUP);  // before the wait: no poll() is there to interrupt
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    waiter.wait_for_input(18 * 60);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    const double waited = static_cast<double>(t1.tv_sec - t0.tv_sec) +
                          static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e9;
    _exit(hangup_seen() && waited < 5 ? 42 : 1);
  }
  EXPECT_EQ(exit_status_of(pid), 42);
}

}  // namespace
}  // namespace qw
