// The caller's line, whatever carries it (serial port, pseudo-terminal,
// socket). Bytes pass unchanged in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace qw {

class Line {
 public:
  virtual ~Line() = default;
  // Sends every byte in order. While the carrier is down bytes are dropped at
  // once, so output never hangs on a dead line; a far end that takes nothing
  // for the send timeout counts as gone.
  virtual void send(std::string_view bytes) = 0;
  // Hands over whatever send() has kept back. A line may gather small sends
  // into larger writes; it flushes by itself before the door sleeps, and the
  // door flushes before it blocks some other way (a shell).
  virtual void flush() {}
  // How many bytes send() gathers before it writes them; 0 when every send
  // is written at once. Between two of its writes no time passes for the
  // caller, so that is how often a long display needs to look for keys.
  virtual size_t gathered_per_write() const { return 0; }
  virtual bool data_waiting() = 0;
  // Waits up to `ms` milliseconds for a byte to read; true when one can be
  // read. A line that cannot wait (a test's) answers at once.
  virtual bool wait_for_data(int ms) { return data_waiting(); }
  // The oldest received byte; only called after data_waiting() said yes.
  virtual uint8_t read_byte() = 0;
  virtual bool carrier_lost() = 0;
  // Why carrier_lost() said so, for the sysop's log; read once it has.
  enum class Loss {
    hung_up,        // the far end went away (end of file, a hang-up, DCD low)
    hangup_signal,  // the BBS said so with SIGHUP
    stalled,        // the far end took nothing for the send timeout
  };
  virtual Loss loss() const { return Loss::hung_up; }
  // What carries the line, in the sysop's words: "pseudo-terminal",
  // "socket", "serial device", ...
  virtual const char* kind() const { return "line"; }
  virtual void set_dtr(bool raised) = 0;
  // Whether dropping DTR ends the call: a modem line, or a socket of the
  // caller's to shut down. On a pseudo-terminal or a pipe the BBS on the
  // other side keeps the caller when the door ends.
  virtual bool can_hang_up() const = 0;
  virtual void purge_input() = 0;
  virtual void purge_output() = 0;
  virtual void close() = 0;
  // True when the BBS set the line up and keeps owning it (the door was
  // handed it ready to use), false when the door opened the device itself.
  virtual bool owned_by_bbs() const = 0;
  // How long a send may go without one byte taken before the caller counts
  // as gone.
  virtual void set_send_timeout_seconds(int seconds) = 0;
  // Asked several times a second while a send waits for the far end to take
  // bytes: true ends the wait, and what is left of the send is dropped (so
  // is every later send that would wait, while it says true). The line is
  // not lost for it: the door ends the call its own way. Empty: none.
  virtual void set_send_give_up(std::function<bool()> give_up) {}
};

}  // namespace qw
