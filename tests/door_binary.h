// Where the built door is, for the tests that run it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "temp_dir.h"

namespace qw::testing {

// The door built beside this test program (`quipwall` in the same folder),
// so that the two may be copied anywhere together: a test run as another
// user runs them from a folder that user owns. Where this program cannot
// tell where it is, the door of the build that compiled it.
inline std::string door_binary() {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? QW_BINARY : (self.parent_path() / "quipwall").string();
}

// A copy of a built program where any user may run it, for a test that runs
// it as another user: the build folder may lie under a private one (a clone
// in /root, mode 0700), which that user cannot pass through.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::filesystem::path& program)
      : path_((std::filesystem::path(folder_.path()) / program.filename()).string()) {
    namespace fs = std::filesystem;
    constexpr fs::perms kAnyoneRuns = fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec;
    fs::permissions(folder_.path(), kAnyoneRuns);
    fs::copy_file(program, path_);
    fs::permissions(path_, kAnyoneRuns);
  }

  const char* path() const { return path_.c_str(); }

 private:
  TempDir folder_{"qw-program"};
  std::string path_;
};

}  // namespace qw::testing
