#include "startup/door32_line.h"

#include <string>

#include "door/text.h"

namespace qw {

namespace {

Status refused(DoorSession& session, DescriptorKind kind) {
  const std::string handle = int_text(session.line_handle);
  session.line_handle = -1;
  return Status::error("ERROR: " + session.drop_file_given + " line 2 names descriptor " + handle +
                       ", which is " + descriptor_kind_text(kind) +
                       ": the caller's line must be a connected stream socket or a terminal open "
                       "for reading and writing, so the door did not start");
}

}  // namespace

bool door32_names_descriptor(const DoorSession& session) {
  return session.drop_file_kind == kind_door32 && session.line_handle > 2;
}

Status settle_door32_line(DoorSession& session, DescriptorKind named,
                          DescriptorKind standard_input, bool standard_input_is_named) {
  if (!door32_names_descriptor(session)) return StatusCode::ok;
  // Screens sent there would reach nobody or a stranger, whatever the call
  // is said to be.
  if (is_unusable_socket(named)) return refused(session, named);
  const bool local = session.comm_type == comm_local;
  if (local && named == DescriptorKind::socket) {
    // A local session has no use for a socket: a caller is on it.
    session.port_text = session.remote_port_text;
    // A BBS may give the caller's socket as standard input too: that is the
    // raw connection, telnet and all, not a relay.
    if (relays_the_caller(standard_input) && !standard_input_is_named) {
      // Reading the socket too would race the BBS for every key.
      session.hang_up_handle = session.line_handle;
      session.line_handle = -1;
    }
    return StatusCode::ok;
  }
  if (local || named == DescriptorKind::not_open) {
    session.line_handle = -1;
    return StatusCode::ok;
  }
  if (carries_a_caller(named)) return StatusCode::ok;
  return refused(session, named);
}

}  // namespace qw
