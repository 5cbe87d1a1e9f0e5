#include "door/door_session.h"

#include "door/text.h"

namespace qw {

int16_t port_number(std::string_view port_text) {
  return static_cast<int16_t>(parse_integer(port_text));
}

int16_t node_number(const DoorSession& session) {
  return session.node != 0 ? session.node : port_number(session.port_text);
}

DoorSession local_session() {
  DoorSession s;
  s.drop_file_path = "No file Name";
  s.drop_file_kind = kind_local;
  s.drop_file_read = 0;
  s.user_name = "Unknown";
  s.user_location = "Nowhere";
  s.connect_text = "0 BAUD,N,8,1";
  s.port_text = "0";
  s.terminal_text = "2";
  s.minutes_text = "180";
  return s;
}

}  // namespace qw
