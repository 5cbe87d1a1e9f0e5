#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/posix/posix_clock.h"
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

// The one place a system error becomes words: the path and the system's
// own text for it.
Status failure(std::string_view path, int error) {
  return Status(StatusCode::failed, std::string(path) + ": " + errno_text(error));
}
Status failure(std::string_view path, std::string_view why) {
  return Status(StatusCode::failed, std::string(path) + ": " + std::string(why));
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

// 0, or the error that stopped the write (ENOSPC for a write that took
// nothing).
int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    SysResult r = sys([&] { return ::write(fd, data.data(), data.size()); });
    if (!r.ok()) return r.error;
    if (r.value == 0) return ENOSPC;
    data.remove_prefix(static_cast<size_t>(r.value));
  }
  return 0;
}

bool entry_exists(const std::string& path) {
  struct stat st;
  return sys([&] { return ::lstat(path.c_str(), &st); }).ok();
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whose links the door follows: its own user's, root's, and those of the
// owner of the directory they lie in. Anyone else who may write to the
// directory (a world-writable one, sticky or not) could otherwise point the
// wall's names at any file the door may read or write, and have it
// published on the screens or overwritten. `st` is the link's own status.
bool link_trusted(const std::string& link, const struct stat& st) {
  if (st.st_uid == 0 || st.st_uid == ::geteuid()) return true;
  struct stat dir;
  return sys([&] { return ::stat(directory_of(link).c_str(), &dir); }).ok() &&
         dir.st_uid == st.st_uid;
}

constexpr const char* kForeignLink = "a link another user made there: not followed";

// Opens `at` as open(2) would, except through a link link_trusted does not
// trust: that fails with ELOOP and `foreign` set.
int open_unless_foreign(const std::string& at, int flags, bool& foreign) {
  const int fd = ::open(at.c_str(), flags | O_NOFOLLOW);
  if (fd >= 0 || errno != ELOOP) return fd;
  struct stat st;
  if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  if (!link_trusted(at, st)) {
    foreign = true;
    errno = ELOOP;
    return -1;
  }
  return ::open(at.c_str(), flags);
}

// Where a replacement of `named` must go: the file itself, or the end of
// the links it is. Nothing when it is a link that leads nowhere, since the
// file meant is then unknown, or a link link_trusted does not trust
// (`foreign` set). `st` receives what lstat found under the name, which for
// a file that is no link is the file's own status.
std::optional<std::string> replacement_target(const std::string& named, struct stat& st,
                                              SysResult& found, bool known, bool& foreign) {
  if (!known) found = sys([&] { return ::lstat(named.c_str(), &st); });
  if (!found.ok() || !S_ISLNK(st.st_mode)) return named;
  if (!link_trusted(named, st)) {
    foreign = true;
    return std::nullopt;
  }
  char buf[PATH_MAX];
  if (::realpath(named.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

// A name nobody can guess ahead, so nobody can plant a link under it; the
// pid in it tells remove_stale_temporaries whose it is.
std::string temporary_name(const std::string& target) {
  // Seeded from the system once per process (a forked child seeds its own),
  // as a fresh seed for every name costs more than the write it names.
  static pid_t seeded_for = 0;
  static std::mt19937_64 random;
  const pid_t pid = ::getpid();
  if (seeded_for != pid) {
    std::random_device device;
    random.seed((uint64_t{device()} << 32) ^ device() ^ static_cast<uint64_t>(pid));
    seeded_for = pid;
  }
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return directory_of(target) + "/." + base_of(target) + ".tmp." + std::to_string(pid) + "." +
         suffix;
}

// Creates the write-beside file of `target` under a fresh name, never
// through a link or over anything that is there.
SysResult create_temporary(const std::string& target, std::string& temp) {
  SysResult r{-1, EEXIST};
  for (int tries = 0; tries < 100 && r.error == EEXIST; ++tries) {
    temp = temporary_name(target);
    r = sys([&] {
      return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
  }
  return r;
}

// Flushes the directory entry of a rename, without which a power cut can
// bring back the old file.
Status sync_directory(const std::string& dir) {
  const SysResult opened =
      sys([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (!opened.ok()) return failure(dir, opened.error);
  Fd fd(opened);
  if (const SysResult r = sys([&] { return ::fsync(fd.get()); }); !r.ok())
    return failure(dir, r.error);
  return StatusCode::ok;
}

// Renames the write-beside file over its target. A file system that guards
// files replaced by a rename against a power cut (ext4 does) writes the new
// contents out then and there, on the caller's time; a file that is rebuilt
// anyway need not pay for that, so its old and new contents swap names,
// which is as atomic to a reader, and the old ones are removed. Where names
// cannot be swapped, the plain rename.
SysResult put_in_place(const std::string& temp, const std::string& target, bool swap) {
  if (swap) {
    const SysResult swapped = sys([&] {
      return ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    });
    if (swapped.ok()) {
      ::unlink(temp.c_str());
      return swapped;
    }
  }
  return sys([&] { return ::rename(temp.c_str(), target.c_str()); });
}

bool process_gone(long pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

// The pid in ".<base>.tmp.<pid>" or ".<base>.tmp.<pid>.<anything>", or -1.
long temporary_owner(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return -1;
  name.remove_prefix(prefix.size());
  long pid = 0;
  size_t i = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i < 10; ++i)
    pid = pid * 10 + (name[i] - '0');
  if (i == 0 || (i < name.size() && name[i] != '.')) return -1;
  return pid;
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

// Calls `visit(dir_fd, name, type)` for every entry of `dir` but "." and
// "..", `type` the directory's own word for what the entry is (DT_UNKNOWN
// where the file system does not say).
template <typename Visit>
bool for_each_entry(const std::string& dir, Visit&& visit) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // A visit that answers false has seen enough.
    if constexpr (std::is_same_v<decltype(visit(0, "", 0)), bool>) {
      if (!visit(::dirfd(d), e->d_name, e->d_type)) break;
    } else {
      visit(::dirfd(d), e->d_name, e->d_type);
    }
  }
  ::closedir(d);
  return true;
}

// One lstat() settles a path that exists as spelled, the usual case; only
// the components that do not are looked for in their directory. `matched`
// turns false at the first component found nowhere, and from there on the
// path keeps the spelling given.
std::string resolve_path(std::string_view path, bool& matched, struct stat* seen = nullptr,
                         bool* seen_ok = nullptr) {
  matched = true;
  if (path.empty()) return std::string(path);
  struct stat st;
  if (sys([&] { return ::lstat(std::string(path).c_str(), &st); }).ok()) {
    if (seen != nullptr) {
      *seen = st;
      *seen_ok = true;
    }
    return std::string(path);
  }
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const bool plain_name = !name.empty() && name != "." && name != "..";
  std::string found;
  const auto closest = [&](int, const char* entry, unsigned char) {
    if (same_ignoring_case(entry, name) && (found.empty() || found > entry)) found = entry;
  };
  // A directory that opens as spelled is the exact match its resolution
  // would find, so it needs no look of its own before its names are read.
  std::string dir =
      slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
  if (!plain_name || !for_each_entry(dir, closest)) {
    if (slash != std::string_view::npos && slash > 0)
      dir = resolve_path(path.substr(0, slash), matched) + "/";
    if (!matched || !plain_name) return dir + std::string(name);
    for_each_entry(dir, closest);
  }
  if (found.empty()) {
    matched = false;
    return dir + std::string(name);
  }
  return dir + found;
}

// A call on a path spelt as given, the usual case, and only when nothing
// stands there on the resolved one: a name that is there as spelled is the
// exact match resolving it would find. `p` receives the path used.
template <typename Call>
SysResult on_resolved(std::string_view path, std::string& p, Call&& call) {
  p = std::string(path);
  SysResult r = sys([&] { return call(p); });
  if (r.ok() || (r.error != ENOENT && r.error != ENOTDIR)) return r;
  bool matched = true;
  std::string resolved = resolve_path(path, matched);
  if (resolved == p) return r;
  p = std::move(resolved);
  return sys([&] { return call(p); });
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

void on_lock_wait_over(int) {}

// Older C libraries name the thread a timer signals only by its inner name.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

// Waits in the kernel's queue of the lock's waiters: the holder's release
// wakes the next waiter at once, and no waiter is awake meanwhile (200
// nodes polling the lock slowed its holder). A timer signal aimed at this
// thread ends the wait after `wait_ms`. EINTR: the time ran out, or another
// signal came, which the caller's turn between tries serves either way.
SysResult wait_for_lock(int fd, int try_command, struct flock& fl, int wait_ms) {
#ifdef F_OFD_SETLKW
  const int command = try_command == F_OFD_SETLK ? F_OFD_SETLKW : F_SETLKW;
#else
  const int command = F_SETLKW;
  (void)try_command;
#endif
  const int signal_number = SIGRTMIN;
  struct sigaction quiet {}, before {};
  quiet.sa_handler = on_lock_wait_over;  // no SA_RESTART: the wait must end
  sigemptyset(&quiet.sa_mask);
  if (::sigaction(signal_number, &quiet, &before) != 0) return {-1, errno};
  sigset_t just_it, mask_before;
  sigemptyset(&just_it);
  sigaddset(&just_it, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &just_it, &mask_before);
  sigevent aim {};
  aim.sigev_notify = SIGEV_THREAD_ID;
  aim.sigev_signo = signal_number;
  aim.sigev_notify_thread_id = static_cast<pid_t>(::gettid());
  timer_t timer;
  SysResult r{-1, 0};
  if (::timer_create(CLOCK_MONOTONIC, &aim, &timer) != 0) {
    r = {-1, errno};
  } else {
    itimerspec after{};
    after.it_value.tv_sec = wait_ms / 1000;
    after.it_value.tv_nsec = static_cast<long>(wait_ms % 1000) * 1'000'000;
    // Never a wait without its end: an unarmed timer is a busy lock.
    if (::timer_settime(timer, 0, &after, nullptr) != 0) {
      r = {-1, EAGAIN};
    } else {
      const long rc = ::fcntl(fd, command, &fl);
      r = {rc, rc == -1 ? errno : 0};
    }
    // Once the timer is gone no signal can follow: one it sent already was
    // taken by the quiet handler, as the signal is not blocked.
    ::timer_delete(timer);
  }
  ::pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  ::sigaction(signal_number, &before, nullptr);
  return r;
}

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
  return static_cast<int>(list_matches(spec).size());
}

// Calls `found` with each regular file's name the search finds, in the
// directory's order, until it answers false.
template <typename Found>
void each_match(std::string_view spec, Found&& found) {
  const size_t slash = spec.rfind('/');
  const std::string_view pattern = slash == std::string_view::npos ? spec : spec.substr(slash + 1);
  bool matched = true;
  std::string dir;
  if (slash == 0)
    dir = "/";
  else if (slash != std::string_view::npos)
    dir = resolve_path(spec.substr(0, slash), matched);
  // The directory tells a plain file or a directory without a look at each
  // entry, which a directory of many thousands of files would pay for on
  // every listing; a link, or an entry it does not tell, is looked at.
  for_each_entry(dir, [&](int dir_fd, const char* name, unsigned char type) {
    if (name[0] == '.' || !wildcard_match(pattern, name)) return true;
    if (type == DT_REG || ((type == DT_UNKNOWN || type == DT_LNK) && is_regular_file(dir_fd, name)))
      return found(name);
    return true;
  });
}

std::vector<std::string> PosixFileSystem::list_matches(std::string_view spec) {
  std::vector<std::string> names;
  each_match(spec, [&](const char* name) {
    names.emplace_back(name);
    return true;
  });
  std::sort(names.begin(), names.end());
  return names;
}

bool PosixFileSystem::has_match(std::string_view spec) {
  bool any = false;
  each_match(spec, [&](const char*) { return !(any = true); });
  return any;
}

bool PosixFileSystem::exists(std::string_view path) { return entry_exists(resolve(path)); }

namespace {

// The file under the name, opened to be read, when it is a regular file;
// `p` receives the path used and `size` the size it has.
Result<int> open_regular_file(std::string_view path, std::string& p, off_t& size) {
  bool foreign = false;
  const SysResult opened = on_resolved(path, p, [&](const std::string& at) {
    return open_unless_foreign(at, O_RDONLY | O_NONBLOCK | O_CLOEXEC, foreign);
  });
  if (!opened.ok()) return foreign ? failure(p, kForeignLink) : failure(p, opened.error);
  Fd fd(opened);
  struct stat st;
  if (const SysResult r = sys([&] { return ::fstat(fd.get(), &st); }); !r.ok())
    return failure(p, r.error);
  if (!S_ISREG(st.st_mode)) return failure(p, "not a regular file");
  size = st.st_size;
  return fd.release();
}

class PosixFileReader : public FileReader {
 public:
  PosixFileReader(int fd, std::string path) : fd_(SysResult{fd, 0}), path_(std::move(path)) {}
  Status read_next(std::string& part, size_t max_bytes) override {
    // Grown once to the part's size and kept: every part after the first
    // is read into memory already in use.
    part.resize(max_bytes);
    size_t have = 0;
    while (have < max_bytes) {
      const SysResult r = sys([&] { return ::read(fd_.get(), &part[have], max_bytes - have); });
      if (!r.ok()) {
        part.clear();
        return failure(path_, r.error);
      }
      if (r.value == 0) break;
      have += static_cast<size_t>(r.value);
    }
    part.resize(have);
    return StatusCode::ok;
  }

 private:
  Fd fd_;
  std::string path_;
};

}  // namespace

Result<std::string> PosixFileSystem::read_file(std::string_view path, size_t max_bytes) {
  std::string p;
  off_t size = 0;
  const Result<int> opened = open_regular_file(path, p, size);
  if (!opened) return opened.status();
  Fd fd(SysResult{*opened, 0});
  // Read straight into a buffer of the file's size, one byte more to see a
  // file that grew meanwhile; a file that grows on is read on in steps.
  std::string data;
  size_t have = 0;
  data.resize(std::min(max_bytes, static_cast<size_t>(std::max<off_t>(size, 0)) + 1));
  while (have < max_bytes) {
    if (have == data.size()) data.resize(std::min(max_bytes, data.size() * 2));
    const SysResult r = sys([&] { return ::read(fd.get(), &data[have], data.size() - have); });
    if (!r.ok()) return failure(p, r.error);
    if (r.value == 0) break;
    have += static_cast<size_t>(r.value);
    // A short read that brought all the file held is its end; asking again
    // only to be told so costs a call. (A file of no size, as the kernel's
    // own files are, is read to the end it reports.)
    if (have < data.size() && size > 0 && have >= static_cast<size_t>(size)) break;
  }
  data.resize(have);
  return data;
}

Result<std::unique_ptr<FileReader>> PosixFileSystem::open_reader(std::string_view path) {
  std::string p;
  off_t size = 0;  // read to its end, whatever it comes to by then
  const Result<int> opened = open_regular_file(path, p, size);
  if (!opened) return opened.status();
  return std::unique_ptr<FileReader>(new PosixFileReader(*opened, std::move(p)));
}

Status PosixFileSystem::write_file(std::string_view path, std::string_view data) {
  bool matched = true;
  const std::string p = resolve_path(path, matched);
  // What cannot be removed makes the exclusive create fail; a name found
  // nowhere has nothing to remove.
  if (matched) ::unlink(p.c_str());
  const SysResult opened = sys([&] {
    return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  });
  if (!opened.ok()) return failure(p, opened.error);
  Fd fd(opened);
  if (const int error = write_all(fd.get(), data); error != 0) return failure(p, error);
  if (!fd.close()) return failure(p, "closing failed");
  return StatusCode::ok;
}

Status PosixFileSystem::replace_file(std::string_view path, std::string_view data,
                                     Durability durability) {
  // The name's status as its resolution found it, when it found it as
  // spelled: the usual case needs no second look.
  struct stat old;
  bool seen = false, matched = true;
  const std::string named = resolve_path(path, matched, &old, &seen);
  SysResult had;
  bool foreign = false;
  const std::optional<std::string> found = replacement_target(named, old, had, seen, foreign);
  if (!found) return failure(named, foreign ? kForeignLink : "a link that leads nowhere");
  const std::string& target = *found;
  if (had.ok() && S_ISLNK(old.st_mode)) had = sys([&] { return ::stat(target.c_str(), &old); });
  if (had.ok()) {
    // Renaming over a file needs only the directory's permission; the
    // file's own says whether the door may change it. A file nobody may
    // write is read-only for a door run as root too.
    if (!S_ISREG(old.st_mode)) return failure(target, "not a regular file");
    if ((old.st_mode & 0222) == 0) return failure(target, EACCES);
    if (const SysResult r =
            sys([&] { return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS); });
        !r.ok())
      return failure(target, r.error);
  } else if (had.error != ENOENT) {
    return failure(target, had.error);
  }

  std::string temp;
  const SysResult created = create_temporary(target, temp);
  if (!created.ok()) return failure(temp, created.error);
  Fd fd(created);
  const bool durable = durability == Durability::durable;
  Status written = StatusCode::ok;
  if (had.ok()) {
    if (const SysResult r = sys([&] { return ::fchmod(fd.get(), old.st_mode & 07777); }); !r.ok())
      written = failure(temp, r.error);
  }
  if (written.ok()) {
    if (const int error = write_all(fd.get(), data); error != 0) written = failure(temp, error);
  }
  if (written.ok() && durable) {
    if (const SysResult r = sys([&] { return ::fsync(fd.get()); }); !r.ok())
      written = failure(temp, r.error);
  }
  if (!fd.close() && written.ok()) written = failure(temp, "closing failed");
  if (written.ok()) {
    if (const SysResult r = put_in_place(temp, target, had.ok() && !durable); !r.ok())
      written = failure(target, r.error);
  }
  if (!written.ok()) {
    ::unlink(temp.c_str());
    return written;
  }
  return durable ? sync_directory(directory_of(target)) : Status(StatusCode::ok);
}

void PosixFileSystem::remove_stale_temporaries(const std::vector<std::string>& paths) {
  // The write-beside prefixes of the targets, by the directory they lie in.
  std::map<std::string, std::vector<std::string>> prefixes;
  for (const std::string& path : paths) {
    const std::string target = real_path(path);
    prefixes[directory_of(target)].push_back("." + base_of(target) + ".tmp.");
  }
  for (const auto& [dir, prefixes_of_dir] : prefixes) {
    // A copy the lambda may capture: clang 14 cannot capture a binding.
    const std::vector<std::string>& of_dir = prefixes_of_dir;
    std::vector<std::string> stale;
    for_each_entry(dir, [&](int, const char* name, unsigned char) {
      for (const std::string& prefix : of_dir)
        if (process_gone(temporary_owner(name, prefix))) {
          stale.emplace_back(name);
          break;
        }
    });
    for (const std::string& name : stale) ::unlink((dir + "/" + name).c_str());
  }
}

Status PosixFileSystem::replace_private_file(std::string_view path, std::string_view data) {
  const std::string target = resolve(path);
  std::string temp;
  SysResult r{-1, EEXIST};
  for (int tries = 0; tries < 100 && r.error == EEXIST; ++tries) {
    temp = temporary_name(target);
    r = sys([&] {
      return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
  }
  if (!r.ok()) return failure(temp, r.error);
  Fd fd(r);
  // The umask may only take bits away; 0600 it is, whatever it says.
  sys([&] { return ::fchmod(fd.get(), 0600); });
  int error = write_all(fd.get(), data);
  if (error == 0 && !sys([&] { return ::fsync(fd.get()); }).ok()) error = EIO;
  if (!fd.close() && error == 0) error = EIO;
  if (error == 0) error = sys([&] { return ::rename(temp.c_str(), target.c_str()); }).error;
  if (error != 0) {
    ::unlink(temp.c_str());
    return failure(target, error);
  }
  return StatusCode::ok;
}

Status PosixFileSystem::make_directory(std::string_view path) {
  const std::string p = resolve(path);
  const SysResult r = sys([&] { return ::mkdir(p.c_str(), 0777); });
  if (r.ok() || r.error == EEXIST) return StatusCode::ok;
  return failure(p, r.error);
}

Status PosixFileSystem::remove_file(std::string_view path) {
  std::string p;
  if (const SysResult r =
          on_resolved(path, p, [](const std::string& at) { return ::unlink(at.c_str()); });
      !r.ok())
    return failure(p, r.error);
  return StatusCode::ok;
}

Status PosixFileSystem::rename_file(std::string_view from, std::string_view to) {
  const std::string a = resolve(from), b = resolve(to);
  if (const SysResult r = sys([&] { return ::rename(a.c_str(), b.c_str()); }); !r.ok())
    return failure(a + " to " + b, r.error);
  return StatusCode::ok;
}

std::string PosixFileSystem::real_path(std::string_view path) {
  // A name that is no link is where it is: a linked directory on the way
  // leads to the same directory, so what belongs beside the file is found
  // there either way, and no component needs reading. The resolution's own
  // look at the name tells which it is.
  struct stat st;
  bool seen = false, matched = true;
  const std::string named = resolve_path(path, matched, &st, &seen);
  if (!seen) seen = sys([&] { return ::lstat(named.c_str(), &st); }).ok();
  if (!seen || !S_ISLNK(st.st_mode) || !link_trusted(named, st)) return named;
  char buf[PATH_MAX];
  return ::realpath(named.c_str(), buf) != nullptr ? std::string(buf) : named;
}

std::string PosixFileSystem::absolute_path(std::string_view path) {
  const std::string p = resolve(path);
  if (!p.empty() && p[0] == '/') return p;
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return p;
  const std::string cwd(buf);
  if (p.empty() || p == ".") return cwd;
  return (cwd == "/" ? cwd : cwd + "/") + p;
}

Result<std::unique_ptr<FileLock>> PosixFileSystem::lock_exclusive(std::string_view path,
                                                                  int wait_ms) {
  // 0666 before the umask, as for every other file the door creates, so a
  // wall directory shared by a group stays usable by all its members.
  // The lock file is there nearly always; it is created only when found
  // under no spelling.
  std::string p;
  SysResult opened = on_resolved(path, p, [](const std::string& at) {
    return ::open(at.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  });
  if (!opened.ok() && opened.error == ENOENT)
    opened =
        sys([&] { return ::open(p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666); });
  if (!opened.ok()) return failure(p, opened.error);
  Fd fd(opened);
  struct stat st;
  if (const SysResult r = sys([&] { return ::fstat(fd.get(), &st); }); !r.ok())
    return failure(p, r.error);
  if (!S_ISREG(st.st_mode)) return failure(p, "not a regular file");
#ifdef F_OFD_SETLK
  int command = F_OFD_SETLK;
#else
  int command = F_SETLK;
#endif
  for (;;) {
    struct flock fl {};  // l_pid must stay 0 for open-file locks
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    SysResult r = sys([&] { return ::fcntl(fd.get(), command, &fl); });
#ifdef F_OFD_SETLK
    if (r.error == EINVAL && command == F_OFD_SETLK) {  // a kernel without open-file locks
      command = F_SETLK;
      continue;
    }
#endif
    if ((r.error == EAGAIN || r.error == EACCES) && wait_ms > 0)
      r = wait_for_lock(fd.get(), command, fl, wait_ms);
    if (r.ok())
      return std::unique_ptr<FileLock>(std::make_unique<PosixFileLock>(fd.release(), command));
    if (r.error == EAGAIN || r.error == EACCES || r.error == EINTR)
      return Status(StatusCode::busy, p + ": held by another process");
    return failure(p, r.error);
  }
}

std::string PosixFileSystem::program_directory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string_view exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(exe.substr(0, slash + 1));
}

Status PosixFileSystem::enter_directory(std::string_view path) {
  const std::string exact(path);
  const SysResult r = sys([&] { return ::chdir(exact.c_str()); });
  if (r.ok()) return StatusCode::ok;
  return Status::error(std::string(path) + ": " + errno_text(r.error));
}

}  // namespace qw
