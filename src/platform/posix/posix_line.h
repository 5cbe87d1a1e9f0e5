// The caller's line on Linux, in the two ways a BBS hands it over:
//  - on standard input and output (a pseudo-terminal, a pipe pair or a
//    socket the BBS opened and set up): the door drives what it was given
//    and changes nothing but raw mode on a terminal;
//  - a serial device the door opens itself (QUIPWALL_COM<n>=/dev/ttyS0).
// Either way everything the door changed is put back at close, and by the
// signal handlers if the process ends some other way.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/descriptor.h"
#include "platform/line.h"
#include "platform/status.h"
#include "platform/telnet_filter.h"

namespace qw {

// Which line port n is: QUIPWALL_COM<n> names a device; "stdio", empty or
// unset means standard input and output.
struct LineChoice {
  bool standard_io = true;
  std::string device_path;
};
LineChoice choose_line(int port);
// The same decision from the variable's value (nullptr when unset).
LineChoice choose_line_from(const char* value);

class PosixLine : public Line {
 public:
  // The line on standard input and output (or any descriptor pair handed to
  // the door); the descriptors stay open after close().
  // With `telnet`, the far end is a telnet client the BBS negotiated with:
  // its commands are taken out of what arrives and byte 255 is escaped.
  static std::unique_ptr<PosixLine> adopt(int in_fd, int out_fd, bool telnet = false);
  // Opens a serial device, or says why it cannot be used.
  // flow_control: 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both.
  static Result<std::unique_ptr<PosixLine>> open_device(const std::string& path, int flow_control);
  ~PosixLine() override;
  PosixLine(const PosixLine&) = delete;
  PosixLine& operator=(const PosixLine&) = delete;

  void send(std::string_view bytes) override;
  void flush() override;
  size_t gathered_per_write() const override;
  // The waiter's wait has ended: input may have come, so the next look at
  // the line reads it at once instead of when the next look is due.
  void wait_ended() { look_now_ = true; }
  bool data_waiting() override;
  bool wait_for_data(int ms) override;
  uint8_t read_byte() override;
  bool carrier_lost() override;
  Loss loss() const override { return loss_; }
  const char* kind() const override { return kind_; }
  void set_dtr(bool raised) override;
  bool can_hang_up() const override { return modem_lines_ || hang_up_fd_ >= 0; }
  // The caller's socket while the BBS relays it to this line: never read or
  // written, only shut down when DTR drops. A socket line is its own.
  void hang_up_through(int socket_fd) { hang_up_fd_ = socket_fd; }
  // Asks the telnet client for character mode, once, before anything else
  // is sent; its answer is taken out of what arrives like any negotiation.
  void ask_for_character_mode();
  void purge_input() override;
  void purge_output() override;
  void close() override;
  bool owned_by_bbs() const override { return !owns_fd_; }
  void set_send_timeout_seconds(int seconds) override;
  void set_send_give_up(std::function<bool()> give_up) override;

  // The descriptor whose input ends a wait.
  int read_fd() const { return in_.fd; }
  int write_fd() const { return out_.fd; }
  bool has_modem_lines() const { return modem_lines_; }

 private:
  // What the door changed on one descriptor, and how to put it back.
  struct Saved {
    int fd = -1;
    bool terminal = false;
    termios settings{};
    int status_flags = -1;
    int slot = -1;
  };

  PosixLine(int in_fd, int out_fd, bool owns_fd);
  bool take_over(Saved& saved, int fd, int flow_control, bool set_raw);
  void put_back(Saved& saved);
  bool fill();
  void lose(Loss why = Loss::hung_up);
  bool write_out(std::string_view bytes);
  bool look_due(int64_t& last, int64_t every_us);

  Saved in_, out_;
  bool owns_fd_;
  bool modem_lines_ = false;
  bool is_socket_ = false;
  int hang_up_fd_ = -1;
  bool telnet_ = false;
  TelnetFilter telnet_filter_;
  bool lost_ = false;
  Loss loss_ = Loss::hung_up;
  const char* kind_ = "line";
  bool closed_ = false;
  int dtr_last_ = -1;  // -1: never set
  int64_t send_timeout_ms_ = 120'000;
  std::function<bool()> give_up_;
  // A small window on the kernel's buffer: a caller's flood waits there,
  // not in the door's memory.
  std::array<uint8_t, 256> buffer_{};
  size_t head_ = 0, tail_ = 0;
  // Sends gathered into larger writes: a screen goes out in pieces of a few
  // bytes, and a system call for each would cost more than the rest of the
  // door's work on them.
  std::string pending_;
  // Between waits, the line is looked at (a read, a poll) at most this often;
  // a caller's key is then seen within a fraction of a tick. It is read
  // after every write too, so a long display sees a key after the write it
  // came during; a write that fails is how a hang-up shows there.
  bool look_now_ = true;
  // A write has gone out since the line was last read: the next look for
  // keys is made at once.
  bool written_since_read_ = false;
  int64_t last_read_us_ = 0, last_carrier_us_ = 0;
};

// What `fd` is, from fstat(), its access mode, isatty() and, for a socket,
// its type, whether it listens and whether it has a peer; nothing is read
// from it or written to it.
DescriptorKind descriptor_kind(int fd);

// Marks every descriptor above 2 close-on-exec, so nothing the BBS left open
// (its sockets) reaches a program the door starts.
void close_inherited_descriptors_on_exec();

}  // namespace qw
