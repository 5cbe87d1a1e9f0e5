// The caller and line values taken from the drop file, or the local-session
// defaults.
#pragma once

#include <cstdint>
#include <string>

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
};

struct DoorSession {
  // The command-line path as given, letter case kept: the file is looked up
  // by this name, so door.sys is read even beside a stale DOOR.SYS.
  std::string drop_file_given;
  // The same path upper-cased: what the kind is recognised from and what the
  // fatal message shows.
  std::string drop_file_path;
  int16_t drop_file_kind = kind_none;
  int16_t drop_file_read = 0;
  std::string user_name;
  std::string user_location;
  std::string connect_text;
  std::string port_text;
  std::string terminal_text;
  std::string minutes_text;
};

DoorSession local_session();

}  // namespace qw
