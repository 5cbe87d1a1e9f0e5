#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/mem_files.h"
#include "door/door_session.h"
#include "startup/door32_line.h"
#include "startup/drop_files.h"
#include "prepared_session.h"
#include "startup/start_door.h"

namespace qw {
namespace {

// The eleven lines of a DOOR32.SYS, as a BBS on a telnet node writes them.
struct Door32 {
  std::vector<std::string> lines = {
      "2", "7", "38400", "BBS Software 1.0", "12", "JOHN SMITH", "JS", "50", "45", "1", "3"};
  Door32& set(size_t n, std::string value) {
    lines[n - 1] = std::move(value);
    return *this;
  }
  std::string text(const char* end = "\r\n") const {
    std::string out;
    for (const auto& l : lines) out += l + end;
    return out;
  }
};

DoorSession read(const std::string& contents) {
  DoorSession s;
  read_drop_file_text(kind_door32, contents, s);
  return s;
}

TEST(Door32, FieldsWithEitherLineEnd) {
  for (const char* end : {"\r\n", "\n"}) {
    const DoorSession s = read(Door32().text(end));
    EXPECT_EQ(s.comm_type, comm_telnet);
    EXPECT_EQ(s.line_handle, 7);
    EXPECT_EQ(s.port_text, "3");
    EXPECT_EQ(s.connect_text, "38400 Baud");
    EXPECT_EQ(s.user_name, "JS");
    EXPECT_EQ(s.minutes_text, "45");
    EXPECT_EQ(s.terminal_text, "1");
  }
}

TEST(Door32, RealNameStandsInForAMissingAlias) {
  EXPECT_EQ(read(Door32().set(7, "").text()).user_name, "JOHN SMITH");
  EXPECT_EQ(read(Door32().set(7, "  ").text()).user_name, "JOHN SMITH");
  EXPECT_EQ(read(Door32().set(7, "").set(6, std::string(300, 'A')).text()).user_name,
            std::string(40, 'A'));
}

TEST(Door32, Emulation) {
  // clang-format off
  const std::pair<const char*, const char*> cases[] = {
      {"0", "0"}, {"1", "1"}, {"2", "2"}, {"3", "1"}, {"4", "1"}, {"5", ""}, {"-1", ""}, {"", ""}, {"X", ""},
  };
  // clang-format on
  for (auto [line, terminal] : cases)
    EXPECT_EQ(read(Door32().set(10, line).text()).terminal_text, terminal) << line;
}

// Which line the caller is on. Getting this wrong either drives a descriptor
// that is not the caller's or, worse, reads a remote call as a local one and
// hands the caller the sysop's console.
TEST(Door32, PortAndLine) {
  struct Case {
    const char *type, *handle, *node;
    int16_t comm_type;
    int32_t line_handle;
    const char* port;
  };
  // clang-format off
  const Case cases[] = {
      {"2", "7", "3", comm_telnet, 7, "3"},
      {"1", "4", "2", comm_serial, 4, "2"},
      // A local call keeps its handle: start-up looks at what it is, since
      // some BBS software calls every call local and still hands over the
      // caller's socket.
      {"0", "7", "3", comm_local, 7, "0"},
      {"0", "-1", "3", comm_local, -1, "0"},
      {" 2", "9", "12", comm_telnet, 9, "12"},
      // Standard input and output: no handle, or one of the standard three.
      {"2", "-1", "3", comm_telnet, -1, "3"},
      {"2", "0", "3", comm_telnet, -1, "3"},
      {"2", "1", "3", comm_telnet, -1, "3"},
      {"2", "2", "3", comm_telnet, -1, "3"},
      {"2", "", "3", comm_telnet, -1, "3"},
      // Every node's working copies get names of their own, and no node
      // number turns into port 0, not even after the line's 16 bits.
      {"2", "7", "0", comm_telnet, 7, "1"},
      {"2", "7", "", comm_telnet, 7, "1"},
      {"2", "7", "-4", comm_telnet, 7, "1"},
      {"2", "7", "65536", comm_telnet, 7, "1"},
      {"2", "7", "32767", comm_telnet, 7, "32767"},
      // A type the door does not know, or none: remote on standard I/O.
      {"", "7", "3", comm_none, -1, "3"},
      {"X", "7", "3", comm_none, -1, "3"},
      {"3", "7", "3", comm_none, -1, "3"},
      {"65536", "7", "3", comm_none, -1, "3"},
      {"-1", "7", "3", comm_none, -1, "3"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const DoorSession s = read(Door32().set(1, c.type).set(2, c.handle).set(11, c.node).text());
    const std::string what = std::string(c.type) + "/" + c.handle + "/" + c.node;
    EXPECT_EQ(s.comm_type, c.comm_type) << what;
    EXPECT_EQ(s.line_handle, c.line_handle) << what;
    EXPECT_EQ(s.port_text, c.port) << what;
  }
}

TEST(Door32, ShortFilesStayRemote) {
  const std::pair<const char*, int16_t> cases[] = {
      {"", comm_none}, {"\n", comm_none}, {"2\n", comm_telnet}, {"2\n7", comm_telnet}};
  for (auto [contents, type] : cases) {
    const DoorSession s = read(contents);
    EXPECT_EQ(s.comm_type, type) << contents;
    EXPECT_EQ(s.port_text, "1") << contents;
    EXPECT_EQ(s.terminal_text, "") << contents;
  }
  EXPECT_EQ(read("2\n7").line_handle, 7);
}

TEST(Door32, StartUpReadsItUnderItsLowerCaseName) {
  MemFileSystem files;
  files.write_file("/bbs/node3/door32.sys", Door32().set(7, "").text("\n"));
  DoorSession s;
  std::string error;
  ASSERT_TRUE(prepared(files, {"/bbs/node3/door32.sys"}, s, error)) << error;
  EXPECT_EQ(s.drop_file_kind, kind_door32);
  EXPECT_EQ(s.user_name, "John Smith");
  EXPECT_EQ(s.line_handle, 7);
  EXPECT_EQ(s.port_text, "3");
}

// What the named descriptor and standard input are decide the session. A
// descriptor that is no line must never be driven as one: keys would be read
// from a file and the screens written into it, or sent to nobody.
TEST(Door32, TheNamedDescriptorSettlesTheLine) {
  using K = DescriptorKind;
  struct Case {
    const char* type;
    DescriptorKind kind;
    DescriptorKind standard_input;
    bool refused;
    int32_t line_handle;
    int32_t hang_up_handle;
    const char* port;
    bool standard_input_is_named = false;
  };
  // clang-format off
  const Case cases[] = {
      {"2", K::socket, K::terminal, false, 4, -1, "3"},
      {"1", K::terminal, K::terminal, false, 4, -1, "3"},
      {"2", K::terminal, K::other, false, 4, -1, "3"},
      {"2", K::not_open, K::terminal, false, -1, -1, "3"},   // standard input and output
      {"2", K::regular_file, K::terminal, true, -1, -1, "3"},
      {"2", K::directory, K::terminal, true, -1, -1, "3"},
      {"1", K::pipe, K::terminal, true, -1, -1, "3"},
      {"2", K::one_way, K::terminal, true, -1, -1, "3"},
      {"2", K::other, K::terminal, true, -1, -1, "3"},
      // No caller is on these sockets, whatever the call is said to be.
      {"2", K::packet_socket, K::other, true, -1, -1, "3"},
      {"2", K::listening_socket, K::other, true, -1, -1, "3"},
      {"2", K::unconnected_socket, K::other, true, -1, -1, "3"},
      {"0", K::packet_socket, K::other, true, -1, -1, "0"},
      {"0", K::listening_socket, K::terminal, true, -1, -1, "0"},
      {"0", K::unconnected_socket, K::not_open, true, -1, -1, "0"},
      // Called local, with the caller's socket all the same and standard
      // input on /dev/null (or closed, or a file): the socket is the line.
      {"0", K::socket, K::other, false, 4, -1, "3"},
      {"0", K::socket, K::not_open, false, 4, -1, "3"},
      {"0", K::socket, K::regular_file, false, 4, -1, "3"},
      // Called local with the socket, and the door on a terminal, a pipe or
      // a socket: the BBS relays the caller there, and the socket is kept
      // only for a hang-up.
      {"0", K::socket, K::terminal, false, -1, 4, "3"},
      {"0", K::socket, K::pipe, false, -1, 4, "3"},
      {"0", K::socket, K::socket, false, -1, 4, "3"},
      {"0", K::socket, K::one_way, false, -1, 4, "3"},
      // Standard input is the named socket itself: nobody relays, the
      // caller's raw connection is the line.
      {"0", K::socket, K::socket, false, 4, -1, "3", true},
      // Local, and nothing a caller is on: the descriptor is left alone.
      {"0", K::not_open, K::terminal, false, -1, -1, "0"},
      {"0", K::terminal, K::terminal, false, -1, -1, "0"},
      {"0", K::regular_file, K::other, false, -1, -1, "0"},
      {"0", K::pipe, K::terminal, false, -1, -1, "0"},
  };
  // clang-format on
  for (const Case& c : cases) {
    DoorSession s = read(Door32().set(1, c.type).set(2, "4").text());
    s.drop_file_kind = kind_door32;
    s.drop_file_given = "/bbs/node3/door32.sys";
    const std::string what = std::string(c.type) + "/" + descriptor_kind_text(c.kind) + "/" +
                             descriptor_kind_text(c.standard_input);
    ASSERT_TRUE(door32_names_descriptor(s)) << what;
    const Status settled =
        settle_door32_line(s, c.kind, c.standard_input, c.standard_input_is_named);
    EXPECT_EQ(!settled.ok(), c.refused) << what;
    EXPECT_EQ(s.line_handle, c.line_handle) << what;
    EXPECT_EQ(s.hang_up_handle, c.hang_up_handle) << what;
    EXPECT_EQ(s.port_text, c.port) << what;
    if (c.refused) {
      EXPECT_EQ(settled.message(), std::string("ERROR: /bbs/node3/door32.sys line 2 names "
                                               "descriptor 4, which is ") +
                                       descriptor_kind_text(c.kind) +
                                       ": the caller's line must be a connected stream socket or "
                                       "a terminal open for reading and writing, so the door did "
                                       "not start");
    }
  }
  // Other drop files, and handles of the standard three, are not looked at.
  DoorSession door_sys;
  read_drop_file_text(kind_door_sys, "COM1:\n2400\n", door_sys);
  door_sys.drop_file_kind = kind_door_sys;
  EXPECT_FALSE(door32_names_descriptor(door_sys));
  EXPECT_TRUE(settle_door32_line(door_sys, K::regular_file, K::terminal, false).ok());
  DoorSession standard = read(Door32().set(2, "1").text());
  standard.drop_file_kind = kind_door32;
  EXPECT_FALSE(door32_names_descriptor(standard));
}

TEST(Door32, OtherFormatsNameNoLine) {
  DoorSession s;
  read_drop_file_text(kind_door_sys, "COM1:\n2400\n", s);
  EXPECT_EQ(s.comm_type, comm_none);
  EXPECT_EQ(s.line_handle, -1);
  EXPECT_EQ(local_session().line_handle, -1);
}

}  // namespace
}  // namespace qw
