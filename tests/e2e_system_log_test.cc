// The built door with nowhere to write its log: a --dir that does not exist.
// The message must still land, in syslog, and never on the caller's line
// (standard error is the caller's terminal here). The door runs in a mount
// namespace of its own whose /dev/log leads to the test's socket, so the
// real syslog(3) path is what is checked, on a machine with or without a
// syslog daemon.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door_run.h"
#include "temp_dir.h"

namespace {

using qw::testing::DoorRun;

constexpr int kNoNamespace = 95;

bool write_file(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// In the door's process: /dev becomes an empty file system of its own whose
// only entry, log, is a link to `target`. Nothing outside the process sees
// it. Root needs a mount namespace only; anyone else a user namespace too.
bool private_dev_log(const char* target) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return false;
  }
  // Before anything is mounted: nothing may reach the machine's own /dev.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) return false;
  return symlink(target, "/dev/log") == 0;
}

TEST(SystemLogEndToEnd, AMissingDirectoryReachesSyslogAndNothingOfItTheCaller) {
  qw::TempDir scratch("qw-syslog");
  const std::string socket_path = scratch.path() + "/log";
  const int listener = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  DoorRun run({"--dir", "/no/such/door/dir", "DOOR.SYS"}, true, qw::testing::write_remote_door_sys,
              {}, {}, [&socket_path] {
                if (!private_dev_log(socket_path.c_str())) _exit(kNoNamespace);
              });
  const int code = run.wait_exit();
  if (code == kNoNamespace) GTEST_SKIP() << "no mount namespace for the door here";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run.output, "") << "the caller's terminal gets nothing of it";

  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1) << "nothing reached syslog";
  char buffer[2048];
  const ssize_t n = recv(listener, buffer, sizeof buffer, 0);
  ASSERT_GT(n, 0);
  const std::string message(buffer, static_cast<size_t>(n));
  // <11>: facility user, priority error.
  EXPECT_EQ(message.rfind("<11>", 0), 0u) << message;
  EXPECT_NE(message.find(" quipwall["), std::string::npos) << message;
  EXPECT_NE(message.find("]: node - directory-error cannot use the door's directory "
                         "/no/such/door/dir: No such file or directory (not in the sysop's log: "),
            std::string::npos)
      << message;
  close(listener);
}

}  // namespace
