#include "platform/posix/posix_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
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
    return;
  }
  restore_all();
  _exit(0);  // the door's exit code is 0 however it ends
}

// Faults: put everything back, then let the fault take its normal course
// (a core file for the developer), as the handler was installed one-shot.
void on_fault_signal(int sig) {
  restore_all();
  raise(sig);
}

}  // namespace

void install_door_signals() {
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

}  // namespace qw
