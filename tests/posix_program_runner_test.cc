// Programs the door starts: their status and what they said, a program
// that runs too long ended with all it started, one that cannot start told.
#include "platform/posix/posix_program_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace qw {
namespace {

TEST(PosixProgramRunner, StatusOutputAndDirectory) {
  TempDir dir;
  PosixProgramRunner runner;
  const Result<ProgramRun> run = runner.run(
      {"sh", "-c", "pwd; echo oops >&2; read x && echo read; exit 3"}, dir.path(), 10000);
  ASSERT_TRUE(run.ok()) << run.status();
  EXPECT_EQ(run->exit_status, 3);
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->output, std::filesystem::canonical(dir.path()).string() + "\noops\n")
      << "standard input is empty";
}

TEST(PosixProgramRunner, ARunThatTakesTooLongIsEndedWithWhatItStarted) {
  TempDir dir;
  PosixProgramRunner runner;
  const std::string marker = dir.path() + "/still-running";
  const Result<ProgramRun> run =
      runner.run({"sh", "-c", "(sleep 1; touch " + marker + ") & sleep 30"}, dir.path(), 200);
  ASSERT_TRUE(run.ok()) << run.status();
  EXPECT_TRUE(run->timed_out);
  sleep(2);
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the program's own child lived on";
}

TEST(PosixProgramRunner, AProgramThatCannotStartIsAFailure) {
  PosixProgramRunner runner;
  const Result<ProgramRun> run = runner.run({"no-such-program-qw"}, "", 1000);
  ASSERT_FALSE(run.ok());
  // ENOENT, or EACCES where PATH holds a directory this user may not search.
  EXPECT_EQ(run.status().message().rfind("no-such-program-qw: ", 0), 0u) << run.status();
}

}  // namespace
}  // namespace qw
