// The caller's line a DOOR32.SYS names, settled once what the named
// descriptor and standard input are has been looked at (and before a byte
// goes over either).
#pragma once

#include "platform/descriptor.h"
#include "platform/status.h"
#include "door/door_session.h"

namespace qw {

// Whether the session's line handle must be looked at: a DOOR32.SYS naming
// a descriptor above the standard three.
bool door32_names_descriptor(const DoorSession& session);

// Settles the session by what its line handle (`named`) turned out to be:
//  - not open: as if none were named (standard input and output for a
//    remote call; a local call stays local);
//  - a socket that no caller can be on (datagram, listening, unconnected):
//    an error, whatever the call is said to be;
//  - a connected stream socket: the caller's line; also when the file calls
//    the call local, as some BBS software on Linux does for every caller,
//    unless standard input is a terminal, a pipe or another socket. Then
//    the BBS relays the caller to standard input and output itself: the
//    call is remote on those, and the socket is kept only to hang the
//    caller up (hang_up_handle). Standard input that is the named socket
//    itself (`standard_input_is_named`) relays nothing: the socket is the
//    line;
//  - a terminal: the caller's line for a remote call; a local call stays
//    local;
//  - anything else (a file, a directory, a pipe, a descriptor open one way
//    only): an error with the message for the sysop for a remote call, and
//    the door must end without touching it; a local call stays local and
//    leaves it alone.
// Sessions of other drop files are left as they are.
Status settle_door32_line(DoorSession& session, DescriptorKind named,
                          DescriptorKind standard_input, bool standard_input_is_named);

}  // namespace qw
