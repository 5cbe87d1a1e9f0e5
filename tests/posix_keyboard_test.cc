// The sysop's keyboard on a real pseudo-terminal, fed faster than the door
// takes keys.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/posix/posix_keyboard.h"
#include "platform/posix/posix_terminal.h"
#include "test_pty.h"

namespace qw {
namespace {

// Writes as fast as the terminal takes it, giving up after a few seconds so
// that a failing test cannot hang on a full terminal.
void type_on(int master, std::string_view bytes) {
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  for (int stalls = 0; !bytes.empty() && stalls < 500;) {
    const ssize_t n = write(master, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      stalls = 0;
    } else {
      pollfd p{master, POLLOUT, 0};
      poll(&p, 1, 10);
      ++stalls;
    }
  }
}

// A 200 KB paste at the menu, then Alt-X: the door takes one key a
// millisecond (a menu redraw each). The Alt-X must not wait behind the
// paste, and most of the paste is dropped.
TEST(PosixKeyboard, APasteCannotBuryAltX) {
  TestPty pty;
  ASSERT_GE(pty.master, 0);
  auto terminal = PosixTerminal::open(pty.slave_name.c_str());
  ASSERT_NE(terminal, nullptr);
  PosixKeyboard keyboard(terminal->fd());
  std::thread typist(type_on, pty.master, std::string(200 * 1024, 'a') + "\x1bx");
  int ordinary = 0;
  bool alt_x = false;
  for (int pass = 0; pass < 5000 && !alt_x; ++pass) {
    if (keyboard.alt_held()) {
      alt_x = keyboard.read_key()->code == -45;
      break;
    }
    if (keyboard.read_key()) ++ordinary;
    usleep(1000);
  }
  typist.join();
  EXPECT_TRUE(alt_x);
  EXPECT_LT(ordinary, 1000) << "keys of the paste taken before Alt-X";
  // What is left of the paste is a few hundred keys, not 200,000 redraws.
  int left = 0;
  while (keyboard.read_key()) ++left;
  EXPECT_LE(ordinary + left, 2000);
}

}  // namespace
}  // namespace qw
