// The caller and line values taken from the drop file, or the local-session
// defaults.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qw {

enum DropFileKind : int16_t {
  kind_none = -1,
  kind_local = 0,
  kind_dorinfo = 1,
  kind_door_sys = 2,
  kind_info_bbs = 3,
  kind_callinfo = 4,
  kind_sfdoors = 5,
  kind_chain_txt = 6,
  kind_pcboard = 7,
  kind_door32 = 8,
};

// How a DOOR32.SYS says the line is carried; the other formats say nothing.
enum CommType : int16_t {
  comm_none = -1,
  comm_local = 0,
  comm_serial = 1,
  comm_telnet = 2,
};

struct DoorSession {
  // The command-line path as given, letter case kept: the file is looked up
  // by this name, so door.sys is read even beside a stale DOOR.SYS.
  std::string drop_file_given;
  // The same path upper-cased: what the kind is recognised from.
  std::string drop_file_path;
  int16_t drop_file_kind = kind_none;
  int16_t drop_file_read = 0;
  // The alias where the drop file gives one (DOOR32.SYS, DOOR.SYS and
  // CHAIN.TXT give a real name beside it), else its one name.
  std::string user_name;
  std::string user_location;
  std::string connect_text;
  std::string port_text;
  // The node number the drop file gives (DOOR.SYS line 4, DOOR32.SYS line
  // 11, DORINFOn.DEF's n), 1 to 32767; 0 when it gives none, and the port
  // stands in. Many BBSes write COM1 for every node, so only this tells
  // their nodes apart.
  int16_t node = 0;
  std::string terminal_text;
  std::string minutes_text;
  // From DOOR32.SYS only: its comm type (comm_none for a value it does not
  // know or no number at all, and for the other formats), and the descriptor
  // that carries the caller, -1 when the line is standard input and output.
  // A handle is only ever above 2, but it may be one the door was never
  // given: whether it is open is for the caller to check.
  // A local call's handle is kept too: some BBS software calls every call
  // local and hands over the caller's socket all the same.
  int16_t comm_type = comm_none;
  int32_t line_handle = -1;
  // The caller's socket while the BBS relays it to the door's standard
  // input and output itself: never read or written, only shut down to hang
  // the caller up. -1 when there is none.
  int32_t hang_up_handle = -1;
  // From DOOR32.SYS only: the port a remote call on this node has, which
  // port_text is too unless the call is local.
  std::string remote_port_text;
};

// The port a port text names: its leading number, 0 (a local session with no
// line) when there is none. The one place the choice of a line is made from.
int16_t port_number(std::string_view port_text);

// The node a session runs on, which names its watch socket and its lines in
// the sysop's log: the drop file's node number, else the port (0 for a local
// session with no node number).
int16_t node_number(const DoorSession& session);

DoorSession local_session();

}  // namespace qw
