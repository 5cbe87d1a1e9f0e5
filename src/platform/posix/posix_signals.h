// The door's signal handling, in one place. A signal that ends the process
// must still hand back everything the door changed: the sysop's terminal
// (settings, alternate screen) and the caller's line (settings and descriptor
// flags belong to the BBS, which reuses them after the door). What to put
// back is registered here as plain data a handler may read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <string_view>

namespace qw {

// Ignores SIGPIPE and SIGXFSZ (the failing write is then reported like any
// other) and installs the restoring handler for every signal that would end
// the process. Safe to call more than once.
void install_door_signals();
// Faults (SIGSEGV, SIGABRT, ...) put everything back too, then take their
// normal course. Only the program installs these: a test runner keeps its own.
void install_fault_signals();

// One descriptor to put back when the process ends by a signal or by exit().
// Returns a slot for the calls below, or -1 when every slot is taken.
int register_restore(int fd, const termios* settings, int status_flags);
// Bytes written to the descriptor before its settings go back (the sysop's
// terminal: leave the alternate screen); empty for none. The text must live
// as long as the registration.
void set_restore_bytes(int slot, std::string_view bytes);
// Puts back what the slot holds now, then forgets it (the normal way out).
void restore_now(int slot);
// Forgets the slot without touching the descriptor.
void unregister_restore(int slot);

// A file to remove when the process ends by a signal or by exit(): the
// node's socket, which would otherwise tell watchers of a node long gone.
// One at a time; the path is copied (a longer one than fits is refused, and
// false returned). Empty forgets it.
bool set_remove_at_exit(std::string_view path);

// The sysop's shell, when one runs: a signal that ends the door ends the
// shell's process group first. 0 for none.
void set_child_process_group(pid_t group);

// With a caller's line, SIGHUP means the caller has gone: the handler only
// notes it, and the door ends through its lost-carrier exit. Without one it
// ends the process like any other ending signal.
void set_hangup_is_carrier_loss(bool on);
bool hangup_seen();
// Readable once such a SIGHUP has come: a wait polls it, so a hang-up that
// lands just before the wait blocks still ends the wait. -1 before
// install_door_signals().
int hangup_wakeup_fd();

// The sysop's log, for a signal that ends the process: the handler appends
// one line of the local time (the clock and `utc_offset_seconds`), `head`
// and the signal's name, e.g. "2026-12-24T21:03:05+01:00 node 1 end signal
// SIGTERM". The texts are copied (a path up to 4095 bytes, a head up to 255).
// An empty path stops it.
void set_signal_log(const char* path, std::string_view head, long utc_offset_seconds);
// The offset from UTC changes (summer time): the log keeps it current.
void set_signal_log_offset(long utc_offset_seconds);
// The log's time stamp for `utc_seconds` at `utc_offset`, e.g.
// "2026-12-24T21:03:05+01:00", written to `to` (26 bytes), without the
// library's calendar (which may take locks): safe in a signal handler.
// Returns the length.
size_t format_log_time(long long utc_seconds, long utc_offset, char* to);
// The name the log gives a signal ("SIGTERM"), or "signal" for one the door
// does not expect.
const char* signal_name(int sig);

// How the log is opened for one line, by the door and by a handler alike,
// with async-signal-safe calls only: for appending, never through a link
// and never waiting on a pipe, created as the door's other files; for
// reading too where the door may (`readable` says so), else write-only.
int open_log_for_line(const char* path, bool& readable);
// Whether the log open on `fd` is empty or ends in a line end; true when it
// cannot be read.
bool log_ends_a_line(int fd, bool readable);
// Whether the log at `path`, whose status is `st`, may be written: in a
// directory anyone may write to, a log another user made is theirs to read
// and to forge lines in, so it must be the door user's, root's or the
// directory owner's. Async-signal-safe.
bool log_owner_trusted(const char* path, const struct stat& st);

}  // namespace qw
