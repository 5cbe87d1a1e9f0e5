// The caller's line on real descriptors: a pseudo-terminal pair (the usual
// BBS set-up), a pipe pair and a socket pair.
#include "platform/posix/posix_line.h"

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_waiter.h"
#include "test_pty.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace qw {
namespace {

std::string all_bytes() {
  std::string s;
  // The counter is an int, since an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// Reads what `line` receives until `count` bytes came or a second passed.
std::string receive(PosixLine& line, size_t count) {
  std::string got;
  // A pass either takes one byte or waits up to a millisecond, so bytes use up the allowance too:
  // 256 of them leave 744 waits. On running out, the shorter string is returned and the caller's
  // comparison fails instead of hanging.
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
  // Written only after adopt(), because a terminal treats input as it arrives: in its usual mode
  // it would act on bytes such as 0x03 and 0x0D instead of passing them on.
  ASSERT_EQ(write(pty.master, bytes.data(), bytes.size()), 256);
  EXPECT_EQ(receive(*line, 256), bytes);
  line->send(bytes);
  // Poll returns 0 only if the master stays quiet for the whole 50 ms, so this would also catch
  // the terminal echoing the bytes written above.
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
  // There is no flush() here, so the prompt can reach the master only through the waiter.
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
  // Settings and flags are both read before adopt(), which changes the terminal. Status flags
  // belong to the open file, not to one descriptor, so a change left behind would show in every
  // process sharing it.
  const int flags = fcntl(pty.slave, F_GETFL);
  auto line = PosixLine::adopt(pty.slave, pty.slave);
  termios raw{};
  ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_cflag, before.c_cflag) << "speed and format stay as the BBS set them";
  line->close();
  line->close();  // once only
  termios after{};
  // This succeeds only while pty.slave is open, so it also shows that close() leaves an adopted
  // descriptor to its owner.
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
  // With no reader the 1,048,576 bytes fill the buffers and the send stalls. The one-second limit
  // then counts as a lost carrier, although the master is still open.
  line->send(std::string(1 << 20, 'x'));  // far more than the kernel buffers
  EXPECT_TRUE(line->carrier_lost());
}

// The door's time limit comes while a send waits on a far end that reads
// nothing: the send gives up within a fraction of a second of it, long
// before the send timeout, and the line is not lost for it; a later send
// that would wait gives up at once.
TEST(PosixLine, ASendWaitingOnTheFarEndGivesUpWhenTheDoorSays) {
  TestPty pty;
  auto line = PosixLine::adopt(pty.slave, pty.slave);
  line->set_send_timeout_seconds(30);
  using Steady = std::chrono::steady_clock;
  const Steady::time_point limit = Steady::now() + std::chrono::milliseconds(300);
  int asked = 0;
  line->set_send_give_up([&] {
    ++asked;
    return Steady::now() >= limit;
  });
  line->send(std::string(1 << 20, 'x'));  // far more than the kernel buffers
  line->flush();
  EXPECT_LT(Steady::now() - limit, std::chrono::milliseconds(500));
  EXPECT_GT(asked, 1);
  EXPECT_FALSE(line->carrier_lost());
  const int asked_before = asked;
  const Steady::time_point again = Steady::now();
  line->send(std::string(1 << 20, 'y'));
  line->flush();
  EXPECT_LT(Steady::now() - again, std::chrono::milliseconds(500));
  EXPECT_EQ(asked, asked_before + 1);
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
  // A pipe has no terminal queue to flush, so the waiting bytes have to be read and discarded.
  line->purge_input();
  EXPECT_FALSE(line->data_waiting());
  // Closing the only write end puts end of file on in[0], which the line takes as a lost carrier.
  // in[1] is therefore absent from the closing loop below.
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
  // Both close calls come later, so the end of file is the work of set_dtr(false) alone. A 0xFF
  // sent doubled would also show here, as a read of 1.
  EXPECT_EQ(read(sv[1], &byte, 1), 0) << "the caller sees end of file at once";
  line->close();
  close(sv[0]);
  close(sv[1]);
}

// While the BBS relays the caller to a pseudo-terminal, the caller's socket
// is only ever shut down: nothing is read from it or written to it.
TEST(PosixLine, ARelayedCallerIsHungUpThroughTheSocketTheLineNeverReads) {
  TestPty pty;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto line = PosixLine::adopt(pty.slave, pty.slave);
  EXPECT_FALSE(line->can_hang_up()) << "a pseudo-terminal alone cannot";
  line->hang_up_through(sv[0]);
  EXPECT_TRUE(line->can_hang_up());
  ASSERT_EQ(write(sv[1], "s", 1), 1);
  ASSERT_EQ(write(pty.master, "t", 1), 1);
  EXPECT_EQ(receive(*line, 1), "t");
  line->send("screen");
  line->flush();
  EXPECT_EQ(read_bytes(pty.master, 6), "screen");
  line->set_dtr(false);
  char byte;
  EXPECT_EQ(read(sv[1], &byte, 1), 0) << "the caller's end sees end of file";
  EXPECT_EQ(recv(sv[0], &byte, 1, MSG_DONTWAIT), 1) << "the socket's byte was never read";
  EXPECT_EQ(byte, 's');
  line->close();
  close(sv[0]);
  close(sv[1]);
}

// Once, first, unescaped; the client's answer never reaches the door.
TEST(PosixLine, ATelnetSocketAsksForCharacterModeAndDropsTheAnswer) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto line = PosixLine::adopt(sv[0], sv[0], true);
  line->ask_for_character_mode();
  line->send("\xff");
  line->flush();
  EXPECT_EQ(read_bytes(sv[1], 8), "\xff\xfb\x01\xff\xfb\x03\xff\xff");
  const std::string answer =
      "\xff\xfd\x01\xff\xfd\x03"
      "a";
  ASSERT_EQ(write(sv[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  EXPECT_EQ(receive(*line, 1), "a") << "the answer is no key";
  auto raw = PosixLine::adopt(sv[0], sv[0], false);
  raw->ask_for_character_mode();
  raw->send("b");
  raw->flush();
  EXPECT_EQ(read_bytes(sv[1], 1), "b") << "no request where telnet is off";
  raw->close();
  line->close();
  close(sv[0]);
  close(sv[1]);
}

// Only a stream socket with a peer can have a caller on it.
TEST(PosixLine, ASocketIsACallersOnlyWhenItIsAConnectedStream) {
  int pair[2], datagrams[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
  const int unconnected = socket(AF_UNIX, SOCK_STREAM, 0);
  const int listening = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  const struct {
    int fd;
    DescriptorKind kind;
  } cases[] = {
      {pair[0], DescriptorKind::socket},
      {datagrams[0], DescriptorKind::packet_socket},
      {unconnected, DescriptorKind::unconnected_socket},
      {listening, DescriptorKind::listening_socket},
  };
  for (const auto& c : cases) EXPECT_EQ(descriptor_kind(c.fd), c.kind) << c.fd;
  for (int fd : {pair[0], pair[1], datagrams[0], datagrams[1], unconnected, listening}) close(fd);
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
  // No flush() comes first, so "ok" arrives only if close() sends it. pty.slave stays open
  // throughout, which lets the test inspect the settings afterwards.
  line->close();  // hands over what was gathered
  EXPECT_EQ(read_bytes(pty.master, 2), "ok");
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(same_settings(after, before));

  const auto missing = PosixLine::open_device("/nonexistent/ttyS9", 2);
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.status().message().find("/nonexistent/ttyS9"), std::string::npos);
  // Unlike the missing path, /dev/null can be opened, but it has no terminal settings to read.
  EXPECT_FALSE(PosixLine::open_device("/dev/null", 2)) << "not a serial device";
}

TEST(PosixLine, ThePortVariableNamesADeviceOrStandardIo) {
  const struct {
    const char* value;
    bool standard_io;
  } cases[] = {{nullptr, true}, {"", true}, {"stdio", true}, {"/dev/ttyUSB0", false}};
  for (const auto& c : cases) {
    const LineChoice choice = choose_line_from(c.value);
    // A null value stands for an unset variable and must not be streamed as a C string, hence the
    // substitute text.
    EXPECT_EQ(choice.standard_io, c.standard_io) << (c.value ? c.value : "unset");
    if (!c.standard_io) EXPECT_EQ(choice.device_path, c.value);
  }
}

}  // namespace
}  // namespace qw
