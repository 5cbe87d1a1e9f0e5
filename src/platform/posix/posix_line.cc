#include "platform/posix/posix_line.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_signals.h"

namespace qw {

namespace {

// Small enough that the caller's side starts reading while the door goes on
// with the rest (larger writes measured slower on a pty), large enough that
// a screen costs a write per few hundred pieces.
constexpr size_t kGatherBytes = 4 * 1024;
constexpr int64_t kReadEveryUs = 1000;
constexpr int64_t kCarrierEveryUs = 20'000;
// How often a send that waits on the far end asks whether to give up: the
// door's time limit must end a call within a second even then.
constexpr int kGiveUpEveryMs = 100;

// Raw 8-bit I/O with the speed and character format left as they were: the
// BBS (or the modem's locked rate) chose those.
termios raw_line_settings(const termios& found, int flow_control, bool set_flow) {
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  if (set_flow) {
    raw.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    if ((flow_control & 2) != 0) raw.c_cflag |= CRTSCTS;
    if ((flow_control & 1) != 0) raw.c_iflag |= IXON | IXOFF;
  }
  // VMIN 1 with O_NONBLOCK: an empty line reads as EAGAIN, so a read of 0
  // always means the far end has gone.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

bool is_socket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// What the BBS handed over, as the sysop's log names it.
const char* kind_of(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return "line";
  if (S_ISSOCK(st.st_mode)) return "socket";
  if (S_ISFIFO(st.st_mode)) return "pipe";
  if (!S_ISCHR(st.st_mode) || !isatty(fd)) return "file";
  // Unix 98 pseudo-terminal slaves have majors 136 to 143.
  const unsigned major_number = major(st.st_rdev);
  return major_number >= 136 && major_number <= 143 ? "pseudo-terminal" : "terminal";
}

// A caller is on a stream socket that has a peer. A datagram socket would
// take the screens to whoever sent last; a listening or unconnected one has
// nobody on it at all.
DescriptorKind socket_kind(int fd) {
  int type = 0, listening = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return DescriptorKind::other;
  if (type != SOCK_STREAM) return DescriptorKind::packet_socket;
  size = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0)
    return DescriptorKind::listening_socket;
  sockaddr_storage peer{};
  socklen_t peer_size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0)
    return DescriptorKind::unconnected_socket;
  return DescriptorKind::socket;
}

}  // namespace

LineChoice choose_line_from(const char* value) {
  LineChoice choice;
  if (value == nullptr || *value == '\0' || strcmp(value, "stdio") == 0) return choice;
  choice.standard_io = false;
  choice.device_path = value;
  return choice;
}

LineChoice choose_line(int port) {
  const std::string name = "QUIPWALL_COM" + std::to_string(port);
  return choose_line_from(getenv(name.c_str()));
}

PosixLine::PosixLine(int in_fd, int out_fd, bool owns_fd) : owns_fd_(owns_fd) {
  in_.fd = in_fd;
  out_.fd = out_fd;
}

std::unique_ptr<PosixLine> PosixLine::adopt(int in_fd, int out_fd, bool telnet) {
  std::unique_ptr<PosixLine> line(new PosixLine(in_fd, out_fd, false));
  line->is_socket_ = is_socket(in_fd);
  if (line->is_socket_) line->hang_up_fd_ = in_fd;
  line->kind_ = kind_of(in_fd);
  line->telnet_ = telnet;
  // The BBS set the line up: raw mode on a terminal is all the door changes.
  line->take_over(line->in_, in_fd, 0, false);
  if (out_fd != in_fd) line->take_over(line->out_, out_fd, 0, false);
  return line;
}

Result<std::unique_ptr<PosixLine>> PosixLine::open_device(const std::string& path,
                                                          int flow_control) {
  // O_NONBLOCK: with CLOCAL clear, open() would otherwise wait for carrier.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Status::error(path + ": " + errno_text(errno));
  if (!isatty(fd)) {
    ::close(fd);
    return Status::error(path + ": not a serial device");
  }
  std::unique_ptr<PosixLine> line(new PosixLine(fd, fd, true));
  line->kind_ = "serial device";
  if (!line->take_over(line->in_, fd, flow_control, true)) {
    // The destructor puts back what was changed and closes.
    return Status::error(path + ": cannot be set to raw mode");
  }
  // Open raises DTR and RTS, as a serial driver's open does.
  int bits = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &bits);
  return line;
}

bool PosixLine::take_over(Saved& saved, int fd, int flow_control, bool set_flow) {
  saved.fd = fd;
  saved.status_flags = fcntl(fd, F_GETFL);
  saved.terminal = isatty(fd) != 0 && tcgetattr(fd, &saved.settings) == 0;
  saved.slot = register_restore(fd, saved.terminal ? &saved.settings : nullptr, saved.status_flags);
  if (saved.status_flags >= 0) fcntl(fd, F_SETFL, saved.status_flags | O_NONBLOCK);
  // Modem-control ioctls fail with ENOTTY on a pseudo-terminal, which has no
  // modem lines: there the carrier is the far end's presence and DTR is
  // nothing to drop.
  int bits = 0;
  if (saved.terminal && ioctl(fd, TIOCMGET, &bits) == 0) modem_lines_ = true;
  if (!saved.terminal) return true;
  const termios raw = raw_line_settings(saved.settings, flow_control, set_flow);
  tcsetattr(fd, TCSANOW, &raw);
  // tcsetattr() reports success when any one change was applied.
  termios now{};
  return tcgetattr(fd, &now) == 0 && same_mode(now, raw);
}

void PosixLine::put_back(Saved& saved) {
  if (saved.fd < 0) return;
  restore_now(saved.slot);
  saved.slot = -1;
}

PosixLine::~PosixLine() {
  // The door that set the check may be gone already: it closes its line
  // when it ends, so a line still open here has outlived it.
  give_up_ = nullptr;
  close();
}

void PosixLine::set_send_timeout_seconds(int seconds) {
  send_timeout_ms_ = std::max(1, seconds) * int64_t{1000};
}

void PosixLine::set_send_give_up(std::function<bool()> give_up) { give_up_ = std::move(give_up); }

void PosixLine::lose(Loss why) {
  if (lost_) return;
  lost_ = true;
  loss_ = hangup_seen() ? Loss::hangup_signal : why;
}

void PosixLine::send(std::string_view bytes) {
  if (closed_ || lost_) return;
  // A whole write's worth with nothing gathered before it goes out as it
  // is, without a copy.
  if (!telnet_ && pending_.empty() && bytes.size() >= kGatherBytes) {
    write_out(bytes);
    return;
  }
  if (telnet_)
    TelnetFilter::encode(bytes, pending_);
  else
    pending_.append(bytes);
  if (pending_.size() >= kGatherBytes) flush();
}

size_t PosixLine::gathered_per_write() const { return kGatherBytes; }

void PosixLine::flush() {
  if (pending_.empty()) return;
  if (!closed_ && !lost_) write_out(pending_);
  pending_.clear();
}

bool PosixLine::write_out(std::string_view bytes) {
  int64_t last_progress = monotonic_ms();
  Loss why = Loss::hung_up;
  while (!bytes.empty()) {
    const ssize_t n = is_socket_ ? ::send(out_.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                 : ::write(out_.fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      last_progress = monotonic_ms();
      // Time has passed for the caller: what they typed meanwhile is worth
      // a look now, not only when one is due. (That they are still there,
      // this write has just shown.)
      written_since_read_ = true;
      // A write that took only part of the bytes found the far end's buffer
      // full: a write of the rest now would only be refused, so the wait
      // for room comes first.
      if (bytes.empty()) continue;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      break;  // EPIPE, EIO, ECONNRESET: the far end has gone
    }
    if (give_up_ && give_up_()) return false;  // the door ends the call itself
    // A caller who stops reading must not hold the node for ever.
    const int64_t left = last_progress + send_timeout_ms_ - monotonic_ms();
    if (left <= 0) why = Loss::stalled;
    if (left <= 0 || hangup_seen()) break;
    pollfd p{out_.fd, POLLOUT, 0};
    const int r = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kGiveUpEveryMs)));
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
  }
  if (bytes.empty()) return true;
  lose(why);
  return false;
}

void PosixLine::ask_for_character_mode() {
  if (!telnet_) return;
  // Around the filter's escaping: these are commands, not the caller's 255s.
  pending_.insert(0, kCharacterModeRequest);
  flush();
}

bool PosixLine::look_due(int64_t& last, int64_t every_us) {
  const int64_t now = coarse_monotonic_us();
  if (!look_now_ && now - last < every_us) return false;
  last = now;
  return true;
}

bool PosixLine::fill() {
  if (closed_ || lost_) return false;
  for (;;) {
    const ssize_t n = ::read(in_.fd, buffer_.data(), buffer_.size());
    if (n > 0) {
      head_ = 0;
      tail_ = static_cast<size_t>(n);
      // A read of nothing but telnet commands is no end of file: only no
      // byte for the door yet.
      if (telnet_) tail_ = telnet_filter_.decode(buffer_.data(), tail_);
      return tail_ > 0;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    lose();  // end of file, EIO after a hang-up, ECONNRESET
    return false;
  }
}

bool PosixLine::data_waiting() {
  if (head_ < tail_) return true;
  if (!written_since_read_ && !look_due(last_read_us_, kReadEveryUs)) return false;
  look_now_ = false;
  written_since_read_ = false;
  return fill();
}

bool PosixLine::wait_for_data(int ms) {
  if (head_ < tail_) return true;
  if (closed_ || lost_) return false;
  pollfd p{in_.fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  look_now_ = true;
  return data_waiting();
}

uint8_t PosixLine::read_byte() {
  if (head_ >= tail_ && !fill()) return 0;
  return buffer_[head_++];
}

bool PosixLine::carrier_lost() {
  if (closed_) return false;
  if (lost_) return true;
  if (hangup_seen()) {
    loss_ = Loss::hangup_signal;
    return true;
  }
  if (!look_due(last_carrier_us_, kCarrierEveryUs)) return false;
  pollfd p[2] = {{in_.fd, POLLIN | POLLRDHUP, 0}, {out_.fd, 0, 0}};
  if (poll(p, out_.fd == in_.fd ? 1 : 2, 0) > 0) {
    for (const pollfd& q : p)
      if ((q.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0) lose();
  }
  if (!lost_ && modem_lines_) {
    int bits = 0;
    if (ioctl(in_.fd, TIOCMGET, &bits) == 0 && (bits & TIOCM_CD) == 0) lose();
  }
  return lost_;
}

void PosixLine::set_dtr(bool raised) {
  if (closed_) return;
  flush();
  if (modem_lines_) {
    int bits = TIOCM_DTR;
    ioctl(in_.fd, raised ? TIOCMBIS : TIOCMBIC, &bits);
    dtr_last_ = raised ? 1 : 0;
  } else if (hang_up_fd_ >= 0 && !raised) {
    // A socket's way of hanging up. close() alone would leave the caller
    // connected to a BBS that still holds the socket.
    shutdown(hang_up_fd_, SHUT_RDWR);
  }
  // A pseudo-terminal has no DTR: the BBS on its other side ends the call
  // when the door hands the line back.
}

void PosixLine::purge_input() {
  head_ = tail_ = 0;
  look_now_ = true;
  if (closed_) return;
  if (in_.terminal) {
    tcflush(in_.fd, TCIFLUSH);
    return;
  }
  // A pipe or socket: drop what has arrived so far, and no more than a
  // bounded amount of it, so a flood cannot keep the door here.
  for (int i = 0; i < 256 && fill(); ++i) head_ = tail_ = 0;
}

void PosixLine::purge_output() {
  pending_.clear();
  if (!closed_ && out_.terminal) tcflush(out_.fd, TCOFLUSH);
}

void PosixLine::close() {
  if (closed_) return;
  flush();
  closed_ = true;
  put_back(out_);
  put_back(in_);
  // DTR as the door last left it: the serial settings just put back do not
  // hold the modem lines.
  if (modem_lines_ && dtr_last_ >= 0) {
    int bits = TIOCM_DTR;
    ioctl(in_.fd, dtr_last_ != 0 ? TIOCMBIS : TIOCMBIC, &bits);
  }
  if (owns_fd_) ::close(in_.fd);
}

DescriptorKind descriptor_kind(int fd) {
  const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
  struct stat st {};
  if (flags < 0 || fstat(fd, &st) != 0) return DescriptorKind::not_open;
  if (S_ISREG(st.st_mode)) return DescriptorKind::regular_file;
  if (S_ISDIR(st.st_mode)) return DescriptorKind::directory;
  if (S_ISFIFO(st.st_mode)) return DescriptorKind::pipe;
  const bool both_ways = (flags & O_ACCMODE) == O_RDWR;
  if (S_ISSOCK(st.st_mode)) return both_ways ? socket_kind(fd) : DescriptorKind::one_way;
  if (isatty(fd) != 0) return both_ways ? DescriptorKind::terminal : DescriptorKind::one_way;
  return DescriptorKind::other;
}

void close_inherited_descriptors_on_exec() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Older kernels: one descriptor at a time.
  long most = sysconf(_SC_OPEN_MAX);
  if (most < 0 || most > 65536) most = 65536;
  for (int fd = 3; fd < most; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace qw
