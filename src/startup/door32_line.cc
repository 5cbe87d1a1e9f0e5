#include "startup/door32_line.h"

#include <string>

#include "door/text.h"

namespace qw {

bool door32_names_descriptor(const DoorSession& session) {
  return session.drop_file_kind == kind_door32 && session.line_handle > 2;
}

Status settle_door32_line(DoorSession& session, DescriptorKind kind) {
  if (!door32_names_descriptor(session)) return StatusCode::ok;
  const bool local = session.comm_type == comm_local;
  if (local && kind == DescriptorKind::socket) {
    // A local session has no use for a socket: a caller is on it.
    session.port_text = session.remote_port_text;
    return StatusCode::ok;
  }
  if (local || kind == DescriptorKind::not_open) {
    session.line_handle = -1;
    return StatusCode::ok;
  }
  if (carries_a_caller(kind)) return StatusCode::ok;
  const std::string handle = int_text(session.line_handle);
  session.line_handle = -1;
  return Status::error("ERROR: " + session.drop_file_given + " line 2 names descriptor " + handle +
                       ", which is " + descriptor_kind_text(kind) +
                       ": the caller's line must be a socket or a terminal open for reading and "
                       "writing, so the door did not start");
}

}  // namespace qw
