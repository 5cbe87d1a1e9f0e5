// A pseudo-terminal pair for tests of the terminal layer, and reads of what
// the door wrote to it, with patience for a child process that writes late.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace qw {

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

  // Everything the door writes until `marker` has arrived, or until time
  // runs out (only a broken build waits that long).
  std::string read_until(std::string_view marker) const {
    std::string got;
    for (int waited = 0; got.find(marker) == std::string::npos && waited < 5000; waited += 10) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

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
