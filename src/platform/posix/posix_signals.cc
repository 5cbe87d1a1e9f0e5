#include "platform/posix/posix_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace qw {

namespace {

struct RestoreSlot {
  volatile sig_atomic_t used;
  int fd;
  bool has_settings;
  termios settings;
  int status_flags;  // -1: leave the flags alone
  const char* bytes;
  size_t byte_count;
};

constexpr int kSlots = 4;
RestoreSlot g_slots[kSlots];
volatile sig_atomic_t g_child_group = 0;
volatile sig_atomic_t g_hangup_is_carrier = 0;
volatile sig_atomic_t g_hangup_seen = 0;
// Written by the handler when a SIGHUP means the caller has gone.
int g_wakeup[2] = {-1, -1};
char g_remove_path[4096];
volatile sig_atomic_t g_remove_set = 0;
// The process that made the file: a child between fork() and exec() runs
// these handlers too, and must not take the node's socket with it.
pid_t g_remove_owner = 0;

// Signals whose default action ends the process and that a door may be sent:
// by the BBS (SIGTERM, SIGHUP), by the sysop (SIGINT, SIGQUIT), or by
// anything else on the machine.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPWR};

// The log line a handler writes, as plain data. `ready` is cleared while
// the texts change, so a handler never writes half of an old one.
struct SignalLog {
  volatile sig_atomic_t ready;
  char path[4096];
  char head[256];
  long utc_offset;
};
SignalLog g_log;

struct SignalName {
  int sig;
  const char* name;
};
constexpr SignalName kSignalNames[] = {
    {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},
    {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGVTALRM, "SIGVTALRM"},
    {SIGPROF, "SIGPROF"}, {SIGPWR, "SIGPWR"},   {SIGABRT, "SIGABRT"}, {SIGSEGV, "SIGSEGV"},
    {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},   {SIGILL, "SIGILL"},
};

size_t copy_text(char* to, size_t room, const char* from, size_t n) {
  if (n > room) n = room;
  for (size_t i = 0; i < n; ++i) to[i] = from[i];
  return n;
}

// Digits of `value`, zero-padded to `width`.
size_t put_number(char* to, long value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 20);
  while (n < width) digits[n++] = '0';
  for (int i = 0; i < n; ++i) to[i] = digits[n - 1 - i];
  return static_cast<size_t>(n);
}

}  // namespace

size_t format_log_time(long long utc_seconds, long utc_offset, char* to) {
  const long long local = utc_seconds + utc_offset;
  long long days = local / 86400;
  long seconds = static_cast<long>(local % 86400);
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long day = static_cast<long>(doy - (153 * mp + 2) / 5 + 1);
  const long month = static_cast<long>(mp < 10 ? mp + 3 : mp - 9);
  const long year = static_cast<long>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  size_t n = 0;
  n += put_number(to + n, year, 4);
  to[n++] = '-';
  n += put_number(to + n, month, 2);
  to[n++] = '-';
  n += put_number(to + n, day, 2);
  to[n++] = 'T';
  n += put_number(to + n, seconds / 3600, 2);
  to[n++] = ':';
  n += put_number(to + n, seconds / 60 % 60, 2);
  to[n++] = ':';
  n += put_number(to + n, seconds % 60, 2);
  const long offset_minutes = (utc_offset < 0 ? -utc_offset : utc_offset) / 60;
  to[n++] = utc_offset < 0 ? '-' : '+';
  n += put_number(to + n, offset_minutes / 60, 2);
  to[n++] = ':';
  n += put_number(to + n, offset_minutes % 60, 2);
  return n;
}

int open_log_for_line(const char* path, bool& readable) {
  constexpr int kFlags = O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  int fd = open(path, O_RDWR | kFlags, 0666);
  readable = fd >= 0;
  if (fd < 0 && errno == EACCES) fd = open(path, O_WRONLY | kFlags, 0666);
  return fd;
}

bool log_ends_a_line(int fd, bool readable) {
  struct stat st {};
  char last = '\n';
  if (!readable || fstat(fd, &st) != 0 || st.st_size == 0) return true;
  return pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n';
}

bool log_owner_trusted(const char* path, const struct stat& st) {
  if (st.st_uid == 0 || st.st_uid == geteuid()) return true;
  // The directory's name: the path up to its last slash ("." for none,
  // "/" for a file in the root).
  char dir[sizeof g_log.path];
  size_t last_slash = sizeof dir;
  for (size_t n = 0; path[n] != '\0' && n + 1 < sizeof dir; ++n) {
    dir[n] = path[n];
    if (path[n] == '/') last_slash = n;
  }
  if (last_slash == sizeof dir) {
    dir[0] = '.';
    dir[1] = '\0';
  } else {
    dir[last_slash == 0 ? 1 : last_slash] = '\0';
  }
  struct stat d {};
  if (stat(dir, &d) != 0) return false;
  return (d.st_mode & S_IWOTH) == 0 || d.st_uid == st.st_uid;
}

namespace {

// Only async-signal-safe calls: clock_gettime, open, fstat, stat, pread,
// write, close, geteuid. The line goes out whole, after a line end of its
// own when the last line in the log was left unfinished.
void log_signal(int sig) {
  if (g_log.ready == 0) return;
  char line[512];
  size_t n = 1;  // line[0] is kept for that line end
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  n += format_log_time(now.tv_sec, g_log.utc_offset, line + n);
  line[n++] = ' ';
  const size_t head = strnlen(g_log.head, sizeof g_log.head);
  n += copy_text(line + n, sizeof line - n - 32, g_log.head, head);
  const char* name = signal_name(sig);
  n += copy_text(line + n, sizeof line - n - 1, name, strlen(name));
  line[n++] = '\n';
  bool readable = false;
  const int fd = open_log_for_line(g_log.path, readable);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
      log_owner_trusted(g_log.path, st)) {
    line[0] = '\n';
    size_t done = log_ends_a_line(fd, readable) ? 1 : 0;
    while (done < n) {
      const ssize_t w = write(fd, line + done, n - done);
      if (w > 0)
        done += static_cast<size_t>(w);
      else if (w == 0 || errno != EINTR)
        break;
    }
  }
  close(fd);
}

// Only async-signal-safe calls: write, tcsetattr, fcntl, kill, unlink,
// getpid.
void restore_slot(RestoreSlot& s) {
  if (s.used == 0) return;
  s.used = 0;
  if (s.byte_count > 0) {
    ssize_t ignored = write(s.fd, s.bytes, s.byte_count);
    (void)ignored;
  }
  // TCSANOW: a line or terminal that no longer drains must not hold the
  // process back.
  if (s.has_settings) tcsetattr(s.fd, TCSANOW, &s.settings);
  if (s.status_flags >= 0) fcntl(s.fd, F_SETFL, s.status_flags);
}

void restore_all() {
  if (g_child_group > 0) {
    kill(-static_cast<pid_t>(g_child_group), SIGHUP);
    kill(-static_cast<pid_t>(g_child_group), SIGCONT);
  }
  // Last registered first: a descriptor taken over twice (standard input and
  // output on one terminal) gets its first-saved state last.
  for (int i = kSlots - 1; i >= 0; --i) restore_slot(g_slots[i]);
  if (g_remove_set != 0 && getpid() == g_remove_owner) {
    g_remove_set = 0;
    unlink(g_remove_path);
  }
}

void on_ending_signal(int sig) {
  if (sig == SIGHUP && g_hangup_is_carrier != 0) {
    g_hangup_seen = 1;
    if (g_wakeup[1] >= 0) {
      const char byte = 1;
      ssize_t ignored = write(g_wakeup[1], &byte, 1);
      (void)ignored;
    }
    return;
  }
  log_signal(sig);
  restore_all();
  _exit(0);  // the door's exit code is 0 however it ends
}

// Faults: put everything back, then let the fault take its normal course
// (a core file for the developer), as the handler was installed one-shot.
void on_fault_signal(int sig) {
  log_signal(sig);
  restore_all();
  raise(sig);
}

}  // namespace

void install_door_signals() {
  if (g_wakeup[0] < 0 && pipe2(g_wakeup, O_CLOEXEC | O_NONBLOCK) != 0)
    g_wakeup[0] = g_wakeup[1] = -1;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction ending {};
  ending.sa_handler = on_ending_signal;
  sigfillset(&ending.sa_mask);  // a second signal must not cut the restore short
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A signal the BBS set to be ignored stays ignored (nohup and the like).
    if (old.sa_handler == SIG_IGN && sig != SIGHUP) continue;
    sigaction(sig, &ending, nullptr);
  }
  static const bool at_exit = [] { return atexit(restore_all) == 0; }();
  (void)at_exit;
}

void install_fault_signals() {
  struct sigaction fault {};
  fault.sa_handler = on_fault_signal;
  fault.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigfillset(&fault.sa_mask);
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &fault, nullptr);
}

int register_restore(int fd, const termios* settings, int status_flags) {
  for (int i = 0; i < kSlots; ++i) {
    RestoreSlot& s = g_slots[i];
    if (s.used != 0) continue;
    s.fd = fd;
    s.has_settings = settings != nullptr;
    if (settings != nullptr) s.settings = *settings;
    s.status_flags = status_flags;
    s.bytes = nullptr;
    s.byte_count = 0;
    s.used = 1;  // last: a handler sees the slot whole or not at all
    return i;
  }
  return -1;
}

void set_restore_bytes(int slot, std::string_view bytes) {
  if (slot < 0 || slot >= kSlots) return;
  RestoreSlot& s = g_slots[slot];
  s.byte_count = 0;
  s.bytes = bytes.data();
  s.byte_count = bytes.size();
}

void restore_now(int slot) {
  if (slot >= 0 && slot < kSlots) restore_slot(g_slots[slot]);
}

void unregister_restore(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].used = 0;
}

bool set_remove_at_exit(std::string_view path) {
  g_remove_set = 0;
  if (path.empty() || path.size() >= sizeof g_remove_path) return path.empty();
  path.copy(g_remove_path, path.size());
  g_remove_path[path.size()] = '\0';
  g_remove_owner = getpid();
  g_remove_set = 1;  // last: a handler sees the path whole or not at all
  return true;
}

void set_child_process_group(pid_t group) { g_child_group = static_cast<sig_atomic_t>(group); }

void set_hangup_is_carrier_loss(bool on) { g_hangup_is_carrier = on ? 1 : 0; }

bool hangup_seen() { return g_hangup_seen != 0; }

void set_signal_log_offset(long utc_offset_seconds) { g_log.utc_offset = utc_offset_seconds; }

int hangup_wakeup_fd() { return g_wakeup[0]; }

void set_signal_log(const char* path, std::string_view head, long utc_offset_seconds) {
  g_log.ready = 0;
  const size_t path_length = strnlen(path, sizeof g_log.path);
  if (path_length == 0 || path_length == sizeof g_log.path) return;
  memcpy(g_log.path, path, path_length + 1);
  const size_t n = copy_text(g_log.head, sizeof g_log.head - 1, head.data(), head.size());
  g_log.head[n] = '\0';
  g_log.utc_offset = utc_offset_seconds;
  g_log.ready = 1;
}

const char* signal_name(int sig) {
  for (const SignalName& s : kSignalNames)
    if (s.sig == sig) return s.name;
  return "signal";
}

}  // namespace qw
