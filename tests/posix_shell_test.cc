// The sysop's shell on a real pseudo-terminal: what the sysop sees on the
// screen it runs on.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix/posix_console.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/posix_terminal.h"
#include "test_pty.h"
#include "temp_dir.h"

namespace qw {
namespace {

// A door on a pseudo-terminal, with COMSPEC naming a script that leaves a
// mark and says so on the terminal.
class ShellOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty_.master, 0);
    {
      std::ofstream out(script_);
      out << "#!/bin/sh\ntouch '" << marker_ << "'\necho SHELL-RAN\n";
    }
    ASSERT_EQ(chmod(script_.c_str(), 0755), 0);
    const char* comspec = getenv("COMSPEC");
    saved_comspec_ = comspec ? std::optional<std::string>(comspec) : std::nullopt;
    setenv("COMSPEC", script_.c_str(), 1);
    terminal_ = PosixTerminal::open(pty_.slave_name.c_str());
    ASSERT_NE(terminal_, nullptr);
    console_.emplace(*terminal_);
    pty_.read_all();  // taking the terminal
  }
  void TearDown() override {
    console_.reset();
    terminal_.reset();
    saved_comspec_ ? setenv("COMSPEC", saved_comspec_->c_str(), 1) : unsetenv("COMSPEC");
  }
  bool shell_ran() const { return std::filesystem::exists(marker_); }

  TestPty pty_;
  TempDir scratch_{"qw-shell"};
  std::string script_ = scratch_.path() + "/shell";
  std::string marker_ = scratch_.path() + "/ran";
  std::optional<std::string> saved_comspec_;
  std::unique_ptr<PosixTerminal> terminal_;
  std::optional<PosixConsole> console_;
};

// A drop file that says port 0 may still come from a remote caller on the
// controlling terminal: without the sysop's leave no shell is run.
TEST_F(ShellOnPty, NotAllowedRunsNothingAndLeavesTheScreenAlone) {
  PosixShell refused(terminal_.get(), *console_, false);
  EXPECT_FALSE(refused.run_interactive("Type EXIT to return to door"));
  EXPECT_FALSE(shell_ran());
  EXPECT_FALSE(terminal_->suspended());
  EXPECT_EQ(pty_.read_all(), "") << "the door's screen stays up";

  PosixShell allowed(terminal_.get(), *console_, true);
  EXPECT_TRUE(allowed.run_interactive("Type EXIT to return to door"));
  EXPECT_TRUE(shell_ran());
}

// The door's screen is the alternate one, which is left as the shell
// starts: the notice belongs on the screen the shell runs on.
TEST_F(ShellOnPty, TheNoticeIsShownOnTheScreenTheShellRunsOn) {
  PosixShell shell(terminal_.get(), *console_, true);
  ASSERT_TRUE(
      shell.run_interactive("Sysop DOS Shell Function:\r\n\r\n\xCD Type EXIT to return to door"));
  const std::string seen = pty_.read_until(PosixTerminal::kEnterSequence);
  const size_t left = seen.find(PosixTerminal::kRestoreSequence);
  const size_t title = seen.find("Sysop DOS Shell Function:");
  const size_t notice = seen.find("\u2550 Type EXIT to return to door");  // CP437 0xCD as UTF-8
  const size_t ran = seen.find("SHELL-RAN");
  const size_t back = seen.find(PosixTerminal::kEnterSequence);
  ASSERT_NE(left, std::string::npos) << seen;
  ASSERT_NE(back, std::string::npos) << seen;
  EXPECT_LT(left, title) << seen;
  EXPECT_LT(title, notice) << seen;
  EXPECT_LT(notice, ran) << seen;
  EXPECT_LT(ran, back) << seen;
}

}  // namespace
}  // namespace qw
