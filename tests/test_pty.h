// A pseudo-terminal pair for tests of the terminal layer, and reads of what
// the door wrote to it, with patience for a child process that writes late.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

namespace qw {

// How long a read waits for what a test expects: generous, as only a broken
// build ever waits this long.
inline constexpr int kPtyPatienceMs = 5000;

// Reads `fd` into `output` until `text` has appeared (true) or `ms` pass,
// or the other side has closed.
inline bool read_fd_until(int fd, std::string& output, std::string_view text, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (output.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return output.find(text) != std::string::npos;
    output.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Reads `fd` until `marker` has arrived, or until time runs out, and returns
// everything read.
inline std::string read_until(int fd, std::string_view marker, std::string so_far = "") {
  read_fd_until(fd, so_far, marker, kPtyPatienceMs);
  return so_far;
}

// Reads `fd` until `count` bytes have come, or until time runs out; never
// more than `count`.
inline std::string read_bytes(int fd, size_t count) {
  std::string got;
  for (int waited = 0; got.size() < count && waited < kPtyPatienceMs; waited += 10) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[8192];
    const ssize_t n = read(fd, buf, std::min(sizeof buf, count - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

struct TestPty {
  TestPty() {
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) slave_name = name;
  }
  ~TestPty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  TestPty(const TestPty&) = delete;
  TestPty& operator=(const TestPty&) = delete;

  void resize(int rows, int cols) const {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master, TIOCSWINSZ, &ws);
  }

  // Everything the door writes until `marker` has arrived.
  std::string read_until(std::string_view marker) const { return qw::read_until(master, marker); }

  // What arrives until the terminal has been quiet for a moment.
  std::string read_all() const {
    std::string got;
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 100) > 0) {
      char buf[8192];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  int master = -1;
  int slave = -1;
  std::string slave_name;
};

}  // namespace qw
