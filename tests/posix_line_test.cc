// The caller's line on real descriptors: a pseudo-terminal pair (the usual
// BBS set-up), a pipe pair and a socket pair.
#include "platform/posix/posix_line.h"

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_waiter.h"
#include "test_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace qw {
namespace {

std::string all_bytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// Reads what `line` receives until `count` bytes came or a second passed.
std::string receive(PosixLine& line, size_t count) {
  std::string got;
  for (int i = 0; i < 1000 && got.size() < count; ++i) {
    if (line.data_waiting()) {
      got.push_back(static_cast<char>(line.read_byte()));
    } else {
      pollfd p{line.read_fd(), POLLIN, 0};
      poll(&p, 1, 1);
    }
  }
  return got;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN];
}

TEST(PosixLine, EveryByteValuePassesAPseudoTerminalBothWaysUnchanged) {
  TestPty pty;
  auto line = PosixLine::adopt(pty.slave, pty.slave);
  EXPECT_TRUE(line->owned_by_bbs());
  EXPECT_FALSE(line->has_modem_lines()) << "a pseudo-terminal has none";
  const std::string bytes = all_bytes();
  ASSERT_EQ(write(pty.master, bytes.data(), bytes.size()), 256);
  EXPECT_EQ(receive(*line, 256), bytes);
  line->send(bytes);
  pollfd nothing_yet{pty.master, POLLIN, 0};
  EXPECT_EQ(poll(&nothing_yet, 1, 50), 0) << "small sends are gathered";
  line->flush();
  EXPECT_EQ(read_bytes(pty.master, 256), bytes);
  EXPECT_FALSE(line->carrier_lost());
}

// Looks at the line between waits are spaced out, but a write is when time
// passes for the caller: the look after it is made, so a key typed during a
// long screen's write is seen right after that write.
TEST(PosixLine, AKeyThatCameDuringAWriteIsSeenRightAfterIt) {
  TestPty pty;
  auto line = PosixLine::adopt(pty.slave, pty.slave);
  EXPECT_FALSE(line->data_waiting());  // a look just made
  ASSERT_EQ(write(pty.master, "s", 1), 1);
  pollfd arrived{pty.slave, POLLIN, 0};
  ASSERT_EQ(poll(&arrived, 1, 1000), 1);
  const std::string screen(line->gathered_per_write(), '.');
  line->send(screen);  // one write, at once
  EXPECT_TRUE(line->data_waiting());
  EXPECT_EQ(line->read_byte(), 's');
  EXPECT_EQ(read_bytes(pty.master, screen.size()), screen);
}

// What the line gathered goes out before the door sleeps, and a byte from
// the caller ends the sleep and is read at once.
TEST(PosixLine, TheWaiterSendsWhatWasGatheredAndWakesForTheCaller) {
  TestPty pty;
  auto line = PosixLine::adopt(pty.slave, pty.slave);
  PosixClock clock;
  PosixWaiter waiter(clock, nullptr);
  waiter.add_line(*line);
  line->send("prompt");
  waiter.wait_for_input(1);
  EXPECT_EQ(read_bytes(pty.master, 6), "prompt");
  ASSERT_EQ(write(pty.master, "k", 1), 1);
  waiter.wait_for_input(18 * 60);  // returns at the key, not in a minute
  ASSERT_TRUE(line->data_waiting());
  EXPECT_EQ(line->read_byte(), 'k');
  waiter.remove_line();
}

TEST(PosixLine, CloseGivesBackTheSettingsAndFlagsItFound) {
  TestPty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  const int flags = fcntl(pty.slave, F_GETFL);
  auto line = PosixLine::adopt(pty.slave, pty.slave);
  termios raw{};
  ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_cflag, before.c_cflag) << "speed and format stay as the BBS set them";
  line->close();
  line->close();  // once only
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(same_settings(after, before));
  EXPECT_EQ(fcntl(pty.slave, F_GETFL), flags);
}

TEST(PosixLine, TheFarEndClosingIsALostCarrierAndSendsThenReturnAtOnce) {
  TestPty pty;
  auto line = PosixLine::adopt(pty.slave, pty.slave);
  ASSERT_FALSE(line->carrier_lost());
  close(pty.master);
  pty.master = -1;
  EXPECT_TRUE(line->carrier_lost());
  EXPECT_FALSE(line->data_waiting());
  line->send(std::string(100000, 'x'));  // dropped, not waited on
}

TEST(PosixLine, AFarEndThatNeverReadsEndsTheSendAsALostCarrier) {
  TestPty pty;
  auto line = PosixLine::adopt(pty.slave, pty.slave);
  line->set_send_timeout_seconds(1);
  line->send(std::string(1 << 20, 'x'));  // far more than the kernel buffers
  EXPECT_TRUE(line->carrier_lost());
}

TEST(PosixLine, APipePairReadsOneAndWritesTheOther) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  auto line = PosixLine::adopt(in[0], out[1]);
  ASSERT_EQ(write(in[1], "hi", 2), 2);
  EXPECT_EQ(receive(*line, 2), "hi");
  line->send("there");
  line->flush();
  EXPECT_EQ(read_bytes(out[0], 5), "there");
  // Type-ahead thrown away by a purge never reaches a later read.
  ASSERT_EQ(write(in[1], "junk", 4), 4);
  line->purge_input();
  EXPECT_FALSE(line->data_waiting());
  close(in[1]);
  EXPECT_TRUE(line->carrier_lost());
  line->close();
  for (int fd : {in[0], out[0], out[1]}) close(fd);
}

TEST(PosixLine, ASocketIsHungUpByDroppingDtr) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto line = PosixLine::adopt(sv[0], sv[0]);
  line->send(std::string(1, '\xff'));
  line->flush();
  EXPECT_EQ(read_bytes(sv[1], 1), "\xff");
  line->set_dtr(false);
  char byte;
  EXPECT_EQ(read(sv[1], &byte, 1), 0) << "the caller sees end of file at once";
  line->close();
  close(sv[0]);
  close(sv[1]);
}

TEST(PosixLine, ANamedDeviceIsOpenedRawAndPutBackAtClose) {
  TestPty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  auto opened = PosixLine::open_device(pty.slave_name, 2);
  ASSERT_TRUE(opened) << opened.status();
  auto& line = *opened;
  EXPECT_FALSE(line->owned_by_bbs());
  EXPECT_TRUE(fcntl(line->read_fd(), F_GETFD) & FD_CLOEXEC) << "never reaches a shell";
  line->send("ok");
  line->close();  // hands over what was gathered
  EXPECT_EQ(read_bytes(pty.master, 2), "ok");
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(same_settings(after, before));

  const auto missing = PosixLine::open_device("/nonexistent/ttyS9", 2);
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.status().message().find("/nonexistent/ttyS9"), std::string::npos);
  EXPECT_FALSE(PosixLine::open_device("/dev/null", 2)) << "not a serial device";
}

TEST(PosixLine, ThePortVariableNamesADeviceOrStandardIo) {
  const struct {
    const char* value;
    bool standard_io;
  } cases[] = {{nullptr, true}, {"", true}, {"stdio", true}, {"/dev/ttyUSB0", false}};
  for (const auto& c : cases) {
    const LineChoice choice = choose_line_from(c.value);
    EXPECT_EQ(choice.standard_io, c.standard_io) << (c.value ? c.value : "unset");
    if (!c.standard_io) EXPECT_EQ(choice.device_path, c.value);
  }
}

}  // namespace
}  // namespace qw
