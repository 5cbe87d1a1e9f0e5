#include "startup/start_door.h"

#include "door/caller_charset.h"
#include "startup/init_door_io.h"
#include "door/environment.h"
#include "door/sysop_log_writer.h"
#include "input/session_clock.h"
#include "output/send.h"
#include "door/text.h"
#include "startup/drop_files.h"
#include "wall/wall_program.h"

namespace qw {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string terminal_label(std::string_view terminal) {
  if (terminal == "0") return "(ASCII)";
  if (terminal == "1") return " (ANSI)";
  if (terminal >= "2") return "  (AVT)";
  return "";
}

void overwrite_at(std::string& text, size_t column, std::string_view label) {
  if (text.size() < column - 1 + label.size()) text.resize(column - 1 + label.size(), ' ');
  text.replace(column - 1, label.size(), label);
}

}  // namespace

std::string command_line_tail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail.push_back(' ');
    tail += args[i];
  }
  const size_t first = tail.find_first_not_of(' ');
  return first == std::string::npos ? "" : tail.substr(first);
}

std::string drop_file_path_from_args(const std::vector<std::string>& args) {
  return upper_case(command_line_tail(args));
}

DropFileKind detect_drop_file_kind(std::string_view p) {
  DropFileKind kind = kind_none;
  if (contains(p, "DORINFO")) kind = kind_dorinfo;
  if (contains(p, "DOOR.SYS")) kind = kind_door_sys;
  if (contains(p, "DOOR32.SYS")) kind = kind_door32;
  if (p.size() >= 8 && p.substr(p.size() - 8) == "INFO.BBS") kind = kind_info_bbs;
  if (contains(p, "CALLINF")) kind = kind_callinfo;
  if (contains(p, "SF") && contains(p, ".DAT")) kind = kind_sfdoors;
  if (contains(p, "CHAIN.TXT")) kind = kind_chain_txt;
  if (contains(p, "PCBOARD")) kind = kind_pcboard;
  return kind;
}

std::string drop_file_error(std::string_view given_path, DropFileProblem problem) {
  std::string message =
      "ERROR: " + std::string(given_path) + " not found or BBS type not recognized: ";
  switch (problem) {
    case DropFileProblem::missing: return message + "no such file";
    case DropFileProblem::not_a_file: return message + "it is not a regular file";
    case DropFileProblem::several_files: return message + "it names more than one file";
    case DropFileProblem::unreadable: return message + "it cannot be read";
    case DropFileProblem::unknown_kind: break;
  }
  return message +
         "the kind is not recognised from its name (DOOR32.SYS, DOOR.SYS, DORINFO*.DEF, "
         "INFO.BBS, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT or PCBOARD.SYS)";
}

Status prepare_session(FileSystem& files, const std::vector<std::string>& args,
                       DoorSession& session) {
  session = DoorSession{};
  session.drop_file_read = 0;
  session.drop_file_given = command_line_tail(args);
  session.drop_file_path = upper_case(session.drop_file_given);
  session.drop_file_kind = kind_none;
  if (session.drop_file_path.empty()) {
    session = local_session();
  } else {
    const std::string& given = session.drop_file_given;
    if (file_exists(files, given) != 1) {
      const int found = files.count_matches(given);
      const DropFileProblem problem = found > 1             ? DropFileProblem::several_files
                                      : files.exists(given) ? DropFileProblem::not_a_file
                                                            : DropFileProblem::missing;
      return Status::error(drop_file_error(given, problem));
    }
    session.drop_file_kind = detect_drop_file_kind(session.drop_file_path);
    if (session.drop_file_kind == kind_none)
      return Status::error(drop_file_error(given, DropFileProblem::unknown_kind));
    read_drop_file(files, session);
    if (session.drop_file_read == 0)
      return Status::error(drop_file_error(given, DropFileProblem::unreadable));
  }
  session.user_name = proper_case(session.user_name);
  return StatusCode::ok;
}

std::string start_banner(std::string_view terminal_text, int16_t multitasker) {
  std::string banner = kLibraryBanner;
  overwrite_at(banner, 66, terminal_label(terminal_text));
  overwrite_at(banner, 74, multitasker_label(multitasker));
  return banner;
}

std::string_view drop_file_kind_name(int16_t kind) {
  switch (kind) {
    case kind_local: return "none";
    case kind_dorinfo: return "DORINFO";
    case kind_door_sys: return "DOOR.SYS";
    case kind_info_bbs: return "INFO.BBS";
    case kind_callinfo: return "CALLINFO.BBS";
    case kind_sfdoors: return "SFDOORS.DAT";
    case kind_chain_txt: return "CHAIN.TXT";
    case kind_pcboard: return "PCBOARD.SYS";
    case kind_door32: return "DOOR32.SYS";
    default: return "unknown";
  }
}

std::string session_start_details(Door& door, const DoorSession& session) {
  const bool local = door.line.mode() == LineMode::local || !door.line.given();
  const char* terminal = door.terminal_mode() == terminal_plain  ? "plain"
                         : door.terminal_mode() == terminal_ansi ? "ANSI"
                                                                 : "AVATAR";
  const std::string drop_file =
      session.drop_file_kind == kind_local ? "none" : log_quoted(session.drop_file_given);
  return "caller=" + log_cp437(session.user_name) + " drop-file=" + drop_file +
         " kind=" + std::string(drop_file_kind_name(session.drop_file_kind)) +
         " line=" + (local ? "local" : door.line.device().kind()) + " terminal=" + terminal +
         " minutes=" + int_text(door.clock.time_allowed / 60) +
         (local ? "" : " charset=" + std::string(charset_name(door.charset.charset)) + " (" +
                           door.charset.how + ")");
}

void start_door(Door& door, DoorSession& session, const WallEnvironment& env, WallLink* link) {
  DoorTexts texts = build_door_texts(session);
  DoorSettings settings = default_door_settings();
  texts[DoorText::status_title_text] = start_banner(session.terminal_text, detect_multitasker());
  int16_t mode = 0, flow = 2, irq = 0;
  init_door_io(door, texts, settings, mode, flow, irq);
  log_event(door, "start", session_start_details(door, session));
  set_door_text(door, DoorText::status_title_text, std::string(33, ' ') + "QuipWall v.1");
  service_session(door, ClockTurn::redraw_status);
  door.os.console.present(door.screen);
  run_wall(door, session, env, link);
}

}  // namespace qw
