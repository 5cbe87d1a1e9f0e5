// Program start: the command line, the drop file (or a local session), the
// door's tables, the door library's initialisation, then the wall program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"
#include "door/door.h"
#include "door/door_session.h"
#include "door/file_exists.h"
#include "wall/wall_environment.h"
#include "wall/wall_program.h"

namespace qw {

// The command-line tail: the arguments joined by one blank, leading blanks
// skipped, letter case kept.
std::string command_line_tail(const std::vector<std::string>& args);
// The tail with letters a-z made capitals.
std::string drop_file_path_from_args(const std::vector<std::string>& args);
DropFileKind detect_drop_file_kind(std::string_view upper_path);

// Why a drop file could not be used, for the fatal start-up message.
enum class DropFileProblem { missing, not_a_file, several_files, unknown_kind, unreadable };

// The fatal start-up message: the path as it was given, the words every
// sysop of the door knows, and which of the problems it was.
std::string drop_file_error(std::string_view given_path, DropFileProblem problem);

// The library's banner with the terminal label at column 66 (none for a
// terminal text it does not know, the empty one included) and the
// multitasker label at column 74.
std::string start_banner(std::string_view terminal_text, int16_t multitasker);

// Builds the session from the command line: the local-session values for no
// argument, else the drop file's. The file is looked up by the name as given
// and found without regard to letter case only when that name does not
// exist. An error (with the fatal message) when the drop file is missing, of
// no known kind or cannot be read; nothing else has been touched then.
Status prepare_session(FileSystem& files, const std::vector<std::string>& args,
                       DoorSession& session);

// The drop file's kind as the sysop's log names it ("DOOR32.SYS", "none").
std::string_view drop_file_kind_name(int16_t kind);
// What the log's session-start line says after its event: the caller, the
// drop file and its kind, the line, the terminal mode and the minutes.
std::string session_start_details(Door& door, const DoorSession& session);

// Everything after the session is known: tables, labels, the library's
// initialisation, the wall's title, then the wall program. Ends by throwing
// DoorExit from exit_door.
// `env`: what main found in the environment for the wall; `link`, when
// given, joins the wall to others (see WallLink).
[[noreturn]] void start_door(Door& door, DoorSession& session, const WallEnvironment& env = {},
                             WallLink* link = nullptr);

}  // namespace qw
