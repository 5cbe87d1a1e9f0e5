#include "platform/posix/posix_program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_clock.h"
#include "platform/status.h"

namespace qw {

namespace {

// More than a mailer says in one run; the rest is read and dropped.
constexpr size_t kOutputLimit = 64 * 1024;

// In the child, between fork and exec: only async-signal-safe calls. A
// failure is reported as its errno over `report`, which exec closes.
[[noreturn]] void become(const std::vector<char*>& argv, const std::string& directory, int output,
                         int report) {
  ::setpgid(0, 0);
  for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGCHLD}) ::signal(sig, SIG_DFL);
  const int null = ::open("/dev/null", O_RDONLY);
  int error = 0;
  if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0 ||
      (!directory.empty() && ::chdir(directory.c_str()) != 0)) {
    error = errno;
  } else {
    ::execvp(argv[0], argv.data());
    error = errno;
  }
  [[maybe_unused]] ssize_t n = ::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

Result<ProgramRun> PosixProgramRunner::run(const std::vector<std::string>& args,
                                           std::string_view directory, int timeout_ms) {
  if (args.empty()) return Status::error("no program named");
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int output[2], report[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return Status::error(args[0] + ": " + errno_text(errno));
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(output[0]);
    ::close(output[1]);
    return Status::error(args[0] + ": " + errno_text(errno));
  }
  const std::string dir(directory);
  const pid_t pid = ::fork();
  if (pid == 0) become(argv, dir, output[1], report[1]);
  ::close(output[1]);
  ::close(report[1]);
  if (pid < 0) {
    const int error = errno;
    ::close(output[0]);
    ::close(report[0]);
    return Status::error(args[0] + ": " + errno_text(error));
  }
  ::setpgid(pid, pid);  // also here, so the kill below cannot miss the group
  int exec_error = 0;
  ssize_t got;
  do got = ::read(report[0], &exec_error, sizeof exec_error);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);
  ProgramRun run;
  const int64_t deadline = monotonic_ms() + timeout_ms;
  for (;;) {
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0) {
      run.timed_out = true;
      break;
    }
    pollfd p{output[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(output[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // every writer has closed: the program is done
    if (run.output.size() < kOutputLimit)
      run.output.append(buf, std::min(static_cast<size_t>(n), kOutputLimit - run.output.size()));
  }
  ::close(output[0]);
  if (run.timed_out) ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof exec_error) && exec_error != 0)
    return Status::error(args[0] + ": " + errno_text(exec_error));
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace qw
