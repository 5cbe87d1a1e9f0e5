// Readers for the eight drop-file formats a BBS hands a door. Each fills the
// session's user_name, connect_text, port_text, terminal_text and
// minutes_text its own way; fields a format does not supply keep their
// values. Where a format has them it also gives the node (DOOR.SYS line 4,
// DOOR32.SYS line 11, a DORINFO file's own number), and the alias beside the
// real name is user_name (DOOR.SYS lines 36 and 10, CHAIN.TXT lines 2 and 3,
// DOOR32.SYS lines 7 and 6); DOOR32.SYS also gives comm_type, line_handle
// and remote_port_text.
// A file shorter than its format gives empty values for what is missing; of a
// longer one only the format's lines are read, each up to 255 bytes (the
// first 127 bytes of PCBOARD.SYS). A name has its control bytes read as
// blanks and its blanks squeezed (none at either end, one between words),
// and is cut to 40 characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "door/door_session.h"

namespace qw {

// Reads the file named by session.drop_file_given as session.drop_file_kind
// and sets drop_file_read; leaves it 0 when the file cannot be read. A
// DORINFO file's node comes from its name, drop_file_path.
void read_drop_file(FileSystem& files, DoorSession& session);

// The readers proper, on the file's bytes.
void read_drop_file_text(DropFileKind kind, std::string_view contents, DoorSession& session);

}  // namespace qw
