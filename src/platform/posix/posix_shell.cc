#include "platform/posix/posix_shell.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/posix/posix_signals.h"
#include "platform/posix/posix_terminal.h"

namespace qw {

namespace {

// Between fork() and exec() only async-signal-safe calls are made.
[[noreturn]] void exec_child(const char* program, int tty_fd, int report_fd) {
  // A process group of its own, in the terminal's foreground: the sysop's
  // Ctrl-C reaches the shell alone, and a signal that ends the door can end
  // the shell and whatever it started with one kill().
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, nullptr);
  setpgid(0, 0);
  tcsetpgrp(tty_fd, getpid());

  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // Ignored signals stay ignored across exec; handlers would not, but they
  // must not run in the child before it either.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  for (int target = 0; target <= 2; ++target)
    if (tty_fd != target) dup2(tty_fd, target);  // dup2 clears FD_CLOEXEC

  char* const argv[] = {const_cast<char*>(program), nullptr};
  execvp(program, argv);
  const int error = errno;
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

class IgnoredWhileWaiting {
 public:
  IgnoredWhileWaiting() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~IgnoredWhileWaiting() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }

 private:
  struct sigaction old_int_ {
  }, old_quit_{};
};

// The notice as the terminal shows it: CP437 glyphs in UTF-8, line ends as
// they are, on lines of its own.
std::string notice_for_terminal(std::string_view notice) {
  std::string out = "\r\n";
  for (char c : notice) {
    if (c == '\r' || c == '\n')
      out += c;
    else
      out += cp437_utf8(static_cast<uint8_t>(c));
  }
  return out + "\r\n";
}

}  // namespace

std::string shell_program() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* value = getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/bin/sh";
}

PosixShell::PosixShell(PosixTerminal* terminal, SysopConsole& console, bool allowed)
    : terminal_(terminal), console_(console), allowed_(allowed) {}

Status PosixShell::run_interactive(std::string_view notice) {
  if (terminal_ == nullptr) return Status::error("no terminal for the sysop's shell");
  if (!allowed_) return Status::error("the sysop's shell is not allowed in this session");
  const std::string program = shell_program();

  // The child reports a failed exec through this pipe; a successful exec
  // closes it (O_CLOEXEC), so the parent reads end-of-file.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return Status::error(std::string("pipe: ") + errno_text(errno));

  console_.suspend();
  // On the screen the shell runs on: the door's own screen is gone by now.
  if (!notice.empty()) terminal_->write_all(notice_for_terminal(notice));
  Status started = StatusCode::ok;
  {
    // Set before the fork, so there is no moment in which a Ctrl-C meant for
    // the shell could end the door.
    IgnoredWhileWaiting ignored;
    const pid_t pid = fork();
    if (pid == 0) exec_child(program.c_str(), terminal_->fd(), report[1]);
    if (pid < 0) started = Status::error(std::string("fork: ") + errno_text(errno));
    close(report[1]);
    if (pid > 0) {
      setpgid(pid, pid);  // also here: the door may be killed before the child runs
      set_child_process_group(pid);
      int error = 0;
      ssize_t n;
      do {
        n = read(report[0], &error, sizeof error);
      } while (n < 0 && errno == EINTR);
      if (n != 0) started = Status::error(program + ": " + errno_text(n > 0 ? error : errno));
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      set_child_process_group(0);
    }
    close(report[0]);
  }
  console_.resume();
  return started;
}

}  // namespace qw
