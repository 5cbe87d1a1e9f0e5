#include "platform/posix/posix_log_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/posix_signals.h"

namespace qw {

namespace {

constexpr const char* kLogName = "QUIPWALL.LOG";
constexpr const char* kOldName = "QUIPWALL.OLD";
// How long a node tries for a lock another node holds: a line's write takes
// microseconds, so anything longer means a holder that has stopped.
constexpr int kLockTries = 200;
constexpr long kLockPauseNs = 1'000'000;
// A name that keeps changing under the node (other nodes rotating on and
// on) is given up after this many opens.
constexpr int kOpenTries = 4;

// The one place here where errno becomes a message.
Status system_error(const std::string& path) {
  return Status::error(path + ": " + errno_text(errno));
}

std::string in_directory(const std::string& directory, const char* name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// An absolute name, so that a signal handler's line goes to the same file
// whatever happens to the working directory meanwhile.
std::string absolute(const std::string& directory) {
  char buf[PATH_MAX];
  const char* from = directory.empty() ? "." : directory.c_str();
  return realpath(from, buf) != nullptr ? std::string(buf) : directory;
}

class LogFd {
 public:
  explicit LogFd(int fd) : fd_(fd) {}
  LogFd(const LogFd&) = delete;
  LogFd& operator=(const LogFd&) = delete;
  ~LogFd() {
    if (fd_ >= 0) ::close(fd_);  // releases the open-file lock too
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

enum class Locked { held, busy, unsupported };

// An exclusive lock on the whole log. Open-file locks belong to the open
// file, not the process, so two of the door's own opens of the log exclude
// each other like two nodes' do. Busy when another holder kept it for the
// whole try.
Locked lock(int fd) {
#ifdef F_OFD_SETLK
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  for (int i = 0; i < kLockTries; ++i) {
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return Locked::held;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return Locked::unsupported;
    const timespec pause{0, kLockPauseNs};
    nanosleep(&pause, nullptr);
  }
  return Locked::busy;
#else
  (void)fd;
  return Locked::unsupported;
#endif
}

// Whether the log's name still leads to the file open on `fd`: after another
// node's rotation it names the new file (or nothing yet).
bool still_named(int fd, const std::string& path) {
  struct stat open_file {
  }, named{};
  if (fstat(fd, &open_file) != 0 || lstat(path.c_str(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

off_t size_of(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? st.st_size : 0;
}

// The log held open for one line.
class FdLog : public OpenLog {
 public:
  FdLog(int fd, bool readable, const std::string& path)
      : fd_(fd), readable_(readable), path_(path) {}
  bool ends_a_line() override { return log_ends_a_line(fd_, readable_); }
  Result<size_t> write_some(std::string_view bytes) override {
    for (;;) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) return static_cast<size_t>(n);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) return Status::error(path_ + ": line cut short");
      return system_error(path_);
    }
  }

 private:
  int fd_;
  bool readable_;
  const std::string& path_;
};

long utc_offset_now() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return local.tm_gmtoff;
}

}  // namespace

PosixLogFile::PosixLogFile(const std::string& directory, size_t rotate_bytes)
    : path_(in_directory(absolute(directory), kLogName)),
      old_path_(in_directory(absolute(directory), kOldName)),
      rotate_bytes_(rotate_bytes) {}

std::string PosixLogFile::local_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff;
  set_signal_log_offset(offset);
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char zone[40];
  snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return std::string(stamp) + zone;
}

Status PosixLogFile::append(std::string_view line) {
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    bool readable = false;
    const LogFd fd(open_log_for_line(path_.c_str(), readable));
    if (fd.get() < 0) return system_error(path_);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return system_error(path_);
    // A hard link planted under the name is a link too.
    if (!S_ISREG(st.st_mode)) return Status::error(path_ + ": not a plain file");
    if (st.st_nlink > 1) return Status::error(path_ + ": has other names (a link); not written");
    if (!log_owner_trusted(path_.c_str(), st))
      return Status::error(path_ + ": made by another user (uid " + std::to_string(st.st_uid) +
                           ") in a directory anyone may write to; not written");
    // Without the lock (busy, or a kernel without such locks) the line is
    // written all the same: a log must never hold a session up.
    const Locked locked = lock(fd.get());
    if (locked == Locked::held && !still_named(fd.get(), path_)) continue;
    const off_t size = size_of(fd.get());
    if (locked != Locked::busy && size > 0 &&
        static_cast<size_t>(size) + line.size() > rotate_bytes_) {
      if (still_named(fd.get(), path_) && rename(path_.c_str(), old_path_.c_str()) != 0)
        return system_error(old_path_);
      continue;  // the new log, begun by this node or another
    }
    FdLog log(fd.get(), readable, path_);
    return append_whole_line(log, line);
  }
  return Status::error(path_ + ": replaced again and again while writing");
}

void PosixLogFile::set_signal_line(std::string_view head) {
  set_signal_log(path_.c_str(), head, utc_offset_now());
}

bool same_file_or_device(int fd, int other) {
  struct stat a {
  }, b{};
  if (fstat(fd, &a) != 0 || fstat(other, &b) != 0) return false;
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  if (!S_ISCHR(a.st_mode) || !S_ISCHR(b.st_mode)) return false;
  if (a.st_rdev == b.st_rdev) return true;
  // /dev/tty is the controlling terminal under a name of its own.
  const dev_t controlling = makedev(5, 0);
  return (a.st_rdev == controlling && isatty(other)) || (b.st_rdev == controlling && isatty(fd));
}

bool standard_error_reaches(int fd) { return same_file_or_device(STDERR_FILENO, fd); }

}  // namespace qw
