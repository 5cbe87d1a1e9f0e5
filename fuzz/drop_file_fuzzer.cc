// Feeds arbitrary bytes to the drop-file readers, through the same path as
// start-up: the file is stored under its format's usual name and the session
// is prepared from it. Besides what the sanitizers catch, it checks that a
// reader keeps nothing larger than its format can use, whatever the file
// holds, that a name has no blank at either end and none doubled, that
// PCBOARD.SYS is read from its first 127 bytes alone, that DOOR32.SYS never
// names a local call or a line it did not say, and that whatever the named
// descriptor turns out to be, only a socket or a terminal is kept as the
// line.
//
// Input layout: byte 0 picks the kind (1 to 8), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "door/text.h"
#include "platform/fake/mem_files.h"
#include "door/door_session.h"
#include "startup/door32_line.h"
#include "startup/drop_files.h"
#include "startup/start_door.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const char* const kNames[] = {"DORINFO1.DEF", "door.sys",  "INFO.BBS",    "CALLINFO.BBS",
                              "SFDOORS.DAT",  "chain.txt", "PCBOARD.SYS", "door32.sys"};

// The longest line a reader keeps and the longest text it makes of one.
constexpr size_t kLongestField = 255 + sizeof(" Baud") - 1;

bool same_fields(const qw::DoorSession& a, const qw::DoorSession& b) {
  return a.user_name == b.user_name && a.connect_text == b.connect_text &&
         a.port_text == b.port_text && a.terminal_text == b.terminal_text &&
         a.minutes_text == b.minutes_text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto kind = static_cast<qw::DropFileKind>(data[0] % 8 + 1);
  const std::string_view contents(reinterpret_cast<const char*>(data) + 1, size - 1);

  qw::MemFileSystem files;
  const std::string path = std::string("/bbs/node1/") + kNames[kind - 1];
  files.write_file(path, contents);
  qw::DoorSession session;
  check(qw::prepare_session(files, {path}, session).ok());
  check(session.drop_file_kind == kind && session.drop_file_read == 1);
  check(session.user_name.size() <= 40);
  const std::string& name = session.user_name;
  check(name.empty() || (name.front() != ' ' && name.back() != ' '));
  check(name.find("  ") == std::string::npos);
  for (const std::string* field :
       {&session.connect_text, &session.port_text, &session.terminal_text, &session.minutes_text})
    check(field->size() <= kLongestField);

  if (kind == qw::kind_door32) {
    // Local only when the file says comm type 0; a line only for a type the
    // door knows, and never one of the standard descriptors.
    check((session.port_text == "0") == (session.comm_type == qw::comm_local));
    check(session.port_text == "0" ||
          static_cast<int16_t>(qw::parse_integer(session.port_text)) > 0);
    check(session.line_handle == -1 ||
          (session.comm_type != qw::comm_none && session.line_handle > 2));
    using K = qw::DescriptorKind;
    for (const K k :
         {K::not_open, K::socket, K::terminal, K::regular_file, K::directory, K::pipe, K::one_way,
          K::packet_socket, K::listening_socket, K::unconnected_socket, K::other}) {
      for (const auto& [in, in_is_named] :
           {std::pair{K::other, false}, std::pair{K::terminal, false}, std::pair{K::socket, true}}) {
        qw::DoorSession settled = session;
        const bool ok = qw::settle_door32_line(settled, k, in, in_is_named).ok();
        check(settled.line_handle == -1 || qw::carries_a_caller(k));
        check(settled.line_handle == -1 || settled.hang_up_handle == -1);
        check(settled.hang_up_handle == -1 || k == K::socket);
        check(ok || settled.line_handle == -1);
        // A socket makes even a local call remote; nothing else changes the port.
        check(settled.port_text == session.port_text ||
              (k == K::socket && session.comm_type == qw::comm_local && session.line_handle > 2));
        check(settled.port_text == "0" ||
              static_cast<int16_t>(qw::parse_integer(settled.port_text)) > 0);
      }
    }
  } else {
    check(session.comm_type == qw::comm_none && session.line_handle == -1);
  }

  if (kind == qw::kind_pcboard) {
    qw::DoorSession whole, block;
    qw::read_drop_file_text(kind, contents, whole);
    qw::read_drop_file_text(kind, contents.substr(0, 127), block);
    check(same_fields(whole, block));
  }
  return 0;
}
