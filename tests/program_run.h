// Runs a program to its end as a sysop or a script would, with no terminal:
// its standard output and error captured, its exit status returned.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace qw::testing {

struct ProgramRun {
  int status = -1;  // the exit status, 128 + the signal for a killed one
  std::string output, error;
};

// `argv[0]` is looked up on PATH when it has no slash; `env` is added to the
// test's own environment, in place of any variable of the same name. A
// program still running after `timeout_ms` is killed with everything it
// started (its process group), and the run says SIGKILL.
inline ProgramRun run_program(const std::filesystem::path& dir,
                              const std::vector<std::string>& argv,
                              const std::vector<std::pair<std::string, std::string>>& env = {},
                              int timeout_ms = 60000) {
  const TempDir capture("qw-run");
  const std::string out = capture.path() + "/out", err = capture.path() + "/err";
  // Everything the child needs is made before fork(): the test may run
  // several at once from threads, and the child may only call what is safe.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const auto& [name, value] : env) {
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    environment.push_back(name + "=" + value);
  }
  std::vector<char*> envp, args;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(dir.c_str()) != 0) _exit(99);
    const int null = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null < 0 || o < 0 || e < 0 || dup2(null, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
      _exit(97);
    execvpe(args[0], args.data(), envp.data());
    _exit(98);
  }
  ProgramRun run;
  if (pid < 0) return run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0) return run;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(5000);
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  run.output = read(out);
  run.error = read(err);
  return run;
}

}  // namespace qw::testing
