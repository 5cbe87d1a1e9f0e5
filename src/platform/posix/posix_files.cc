#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "platform/wildcard.h"

namespace qw {

namespace {

// What a system call came to. This is the only place errno is read; an
// interrupted call is simply made again.
struct SysResult {
  long value = 0;
  int error = 0;
  bool ok() const { return error == 0; }
};

template <typename Call>
SysResult sys(Call&& call) {
  for (;;) {
    const long rc = static_cast<long>(call());
    if (rc != -1) return {rc, 0};
    if (errno != EINTR) return {rc, errno};
  }
}

// Closed once, never retried: on Linux the descriptor is gone even when
// close() reports an interruption.
bool close_fd(int fd) { return ::close(fd) == 0; }

class Fd {
 public:
  explicit Fd(SysResult r) : fd_(r.ok() ? static_cast<int>(r.value) : -1) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close_fd(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  // Closes now, so that a failing close (a full disk on some file systems)
  // is seen as a failed write.
  bool close() { return close_fd(release()); }

 private:
  int fd_;
};

Fd open_fd(const std::string& path, int flags, mode_t mode = 0) {
  return Fd(sys([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }));
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    SysResult r = sys([&] { return ::write(fd, data.data(), data.size()); });
    if (!r.ok() || r.value == 0) return false;
    data.remove_prefix(static_cast<size_t>(r.value));
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat st;
  return sys([&] { return ::lstat(path.c_str(), &st); }).ok();
}

bool is_regular_file(int dir_fd, const char* name) {
  struct stat st;
  return sys([&] { return ::fstatat(dir_fd, name, &st, 0); }).ok() && S_ISREG(st.st_mode);
}

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool has_wildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// Calls `visit(dir_fd, name)` for every entry of `dir` but "." and "..".
template <typename Visit>
void for_each_entry(const std::string& dir, Visit&& visit) {
  Fd fd = open_fd(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY);
  if (!fd.ok()) return;
  DIR* d = ::fdopendir(fd.get());
  if (d == nullptr) return;
  fd.release();  // the DIR owns it now
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    visit(::dirfd(d), e->d_name);
  }
  ::closedir(d);
}

// One lstat() settles a path that exists as spelled, the usual case; only
// the components that do not are looked for in their directory. `matched`
// turns false at the first component found nowhere, and from there on the
// path keeps the spelling given.
std::string resolve_path(std::string_view path, bool& matched) {
  matched = true;
  if (path.empty() || exists(std::string(path))) return std::string(path);
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string dir;
  if (slash != std::string_view::npos) {
    if (slash > 0) dir = resolve_path(path.substr(0, slash), matched);
    dir += '/';
  }
  if (!matched || name.empty() || name == "." || name == "..") return dir + std::string(name);
  std::string found;
  for_each_entry(dir, [&](int, const char* entry) {
    if (same_ignoring_case(entry, name) && (found.empty() || found > entry)) found = entry;
  });
  if (found.empty()) {
    matched = false;
    return dir + std::string(name);
  }
  return dir + found;
}

class PosixFileLock : public FileLock {
 public:
  PosixFileLock(int fd, int unlock_command) : fd_(fd), command_(unlock_command) {}
  ~PosixFileLock() override {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    sys([&] { return ::fcntl(fd_, command_, &fl); });
    close_fd(fd_);
  }

 private:
  int fd_;
  int command_;
};

}  // namespace

std::string PosixFileSystem::resolve(std::string_view path) {
  bool matched = true;
  return resolve_path(path, matched);
}

int PosixFileSystem::count_matches(std::string_view spec) {
  const size_t slash = spec.rfind('/');
  const std::string_view pattern = slash == std::string_view::npos ? spec : spec.substr(slash + 1);
  if (pattern.empty() || pattern[0] == '.') return 0;
  if (!has_wildcard(pattern)) return is_regular_file(AT_FDCWD, resolve(spec).c_str()) ? 1 : 0;
  const std::string dir = slash == std::string_view::npos ? std::string()
                          : slash == 0                    ? std::string("/")
                                                          : resolve(spec.substr(0, slash));
  int n = 0;
  for_each_entry(dir, [&](int dir_fd, const char* name) {
    if (name[0] != '.' && wildcard_match(pattern, name) && is_regular_file(dir_fd, name)) ++n;
  });
  return n;
}

std::optional<std::string> PosixFileSystem::read_file(std::string_view path) {
  Fd fd = open_fd(resolve(path), O_RDONLY);
  if (!fd.ok()) return std::nullopt;
  std::string data;
  char buf[16384];
  for (;;) {
    SysResult r = sys([&] { return ::read(fd.get(), buf, sizeof buf); });
    if (!r.ok()) return std::nullopt;
    if (r.value == 0) return data;
    data.append(buf, static_cast<size_t>(r.value));
  }
}

bool PosixFileSystem::write_file(std::string_view path, std::string_view data) {
  Fd fd = open_fd(resolve(path), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  return fd.ok() && write_all(fd.get(), data) && fd.close();
}

bool PosixFileSystem::replace_file(std::string_view path, std::string_view data,
                                   Durability durability) {
  const std::string target = resolve(path);
  const size_t slash = target.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::string temp =
      target.substr(0, base) + "." + target.substr(base) + ".tmp." + std::to_string(::getpid());
  struct stat old;
  const bool had_old = sys([&] { return ::stat(target.c_str(), &old); }).ok();

  Fd fd = open_fd(temp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!fd.ok()) return false;
  bool ok = (!had_old || sys([&] { return ::fchmod(fd.get(), old.st_mode & 07777); }).ok()) &&
            write_all(fd.get(), data) &&
            (durability == Durability::regenerated || sys([&] { return ::fsync(fd.get()); }).ok());
  ok = fd.close() && ok;
  ok = ok && sys([&] { return ::rename(temp.c_str(), target.c_str()); }).ok();
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool PosixFileSystem::remove_file(std::string_view path) {
  const std::string p = resolve(path);
  return sys([&] { return ::unlink(p.c_str()); }).ok();
}

bool PosixFileSystem::rename_file(std::string_view from, std::string_view to) {
  const std::string a = resolve(from), b = resolve(to);
  return sys([&] { return ::rename(a.c_str(), b.c_str()); }).ok();
}

std::unique_ptr<FileLock> PosixFileSystem::lock_exclusive(std::string_view path, int timeout_ms) {
  Fd fd = open_fd(resolve(path), O_RDWR | O_CREAT, 0644);
  if (!fd.ok()) return nullptr;
#ifdef F_OFD_SETLK
  int command = F_OFD_SETLK;
#else
  int command = F_SETLK;
#endif
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    struct flock fl {};  // l_pid must stay 0 for open-file locks
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const SysResult r = sys([&] { return ::fcntl(fd.get(), command, &fl); });
    if (r.ok()) return std::make_unique<PosixFileLock>(fd.release(), command);
#ifdef F_OFD_SETLK
    if (r.error == EINVAL && command == F_OFD_SETLK) {  // a kernel without open-file locks
      command = F_SETLK;
      continue;
    }
#endif
    if (r.error != EAGAIN && r.error != EACCES) return nullptr;
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace qw
