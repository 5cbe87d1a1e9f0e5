#include "wall/wall_commands.h"

#include <algorithm>
#include <vector>

#include "door/sysop_log_writer.h"
#include "door/text.h"
#include "platform/cp437.h"
#include "wall/wall_config.h"
#include "wall/wall_dialogs.h"
#include "wall/wall_file.h"
#include "wall/wall_log.h"
#include "wall/wall_web.h"

namespace qw {

namespace {

// Every event a command logs says where it came from, so the sysop tells
// their own changes from a session's.
class CommandLog : public SysopLog {
 public:
  explicit CommandLog(SysopLog& log) : log_(log) {}
  void record(std::string_view event, std::string_view details) override {
    log_.record(event, std::string(details) + (details.empty() ? "" : " ") + "via=command-line");
  }

 private:
  SysopLog& log_;
};

// Characters, not bytes: every CP437 glyph is one column wide.
size_t columns(std::string_view utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string padded(std::string_view utf8, size_t width) {
  std::string out(utf8);
  out.append(width - std::min(width, columns(utf8)), ' ');
  return out;
}

WallCommandOutcome not_done(std::string why) {
  return {command_not_done, {}, "quipwall: " + why + "\n"};
}

// A field given on the command line as the wall stores it: code page 437,
// double quotes taken out as a caller's are. A control byte is refused
// rather than taken out, so what is stored is what the sysop typed.
Result<std::string> wall_field_from(std::string_view utf8, std::string_view what) {
  const std::optional<std::string> cp437 = cp437_from_utf8(utf8);
  if (!cp437)
    return Status::error(std::string(what) +
                         " is not UTF-8 or holds a character the wall cannot show "
                         "(it keeps code page 437)");
  for (unsigned char c : *cp437)
    if (c < 32 || c == 127)
      return Status::error(std::string(what) + " holds a control character (byte " +
                           std::to_string(c) + ")");
  return clean_wall_field(*cp437);
}

// A name given with --as as a caller's name from a drop file is kept: its
// blanks squeezed, its length a caller's at most, in proper case. Past that
// length it is refused rather than cut, as a text is.
Result<std::string> author_from(std::string_view utf8) {
  Result<std::string> name = wall_field_from(utf8, "the name");
  if (!name) return name;
  const std::string squeezed = squeeze_blanks(*name);
  if (squeezed.empty()) return Status::error("the name is empty");
  if (squeezed.size() > kCallerNameLimit)
    return Status::error("the name is " + std::to_string(squeezed.size()) +
                         " characters long; a caller's holds " +
                         std::to_string(kCallerNameLimit));
  return proper_case(squeezed);
}

struct Setup {
  WallSettings settings;
  std::string error;  // why there is none
};

// The wall as a session of the sysop's would find it, on a port of its own.
Setup wall_setup(FileSystem& files, const WallEnvironment& env) {
  const Result<WallConfig> config = read_wall_config(files);
  if (!config) return {{}, config.status().message()};
  DoorSession session;
  session.port_text = "0";
  session.user_name = config->sysop_name;
  WallSettings settings = make_wall_state(*config, session, env).file_settings;
  settings.never_limited = true;
  return {settings, {}};
}

// Where a change stands once it was made: a screen or web file still behind
// the wall is worth a word, but the change is in and a second try would
// make it twice.
WallCommandOutcome done(const Status& outcome) {
  if (outcome.ok()) return {};
  return {command_done, {}, "quipwall: the wall is changed, but " + outcome.message() + "\n"};
}

WallCommandOutcome list_wall(const WallCommand& command, WallFiles& wall) {
  const Result<std::string> contents = wall.read_wall();
  if (!contents) return not_done(contents.status().message());
  const std::vector<std::string> lines = split_lines(*contents);
  return {
      command_done, command.json ? wall_json_array(listed_lines(lines)) : wall_listing(lines), {}};
}

WallCommandOutcome delete_line(const WallCommand& command, WallFiles& wall, SysopLog& log) {
  const std::string& by = wall.settings().caller_name;
  const Result<std::string> contents = wall.read_wall();
  if (!contents) {
    log_change(log, wall, "delete", contents.status());
    return not_done(contents.status().message());
  }
  const std::vector<std::string> lines = split_lines(*contents);
  const int k = command.number;
  if (k < 1 || static_cast<size_t>(k) > lines.size()) {
    const std::string why = "the wall holds " + std::to_string(lines.size()) + " lines";
    log.record("not-deleted",
               "by=" + log_cp437(by) + " line=" + int_text(k) + " reason=" + log_quoted(why));
    return not_done("no line " + std::to_string(k) + ": " + why);
  }
  const WallRecord record = parse_wall_record(lines[static_cast<size_t>(k) - 1]);
  if (command.if_text && utf8_field(record.text) != *command.if_text) {
    log.record("not-deleted", deletion_details(by, k, record, "its text is not the one given"));
    return not_done("line " + std::to_string(k) + " reads \"" + utf8_field(record.text) +
                    "\", not the text given: nothing deleted");
  }
  bool removed = false;
  const Status outcome = wall.delete_listed_line(k, lines, &removed);
  if (!outcome.ok()) {
    log_change(log, wall, "delete", outcome);
    return not_done(outcome == StatusCode::busy ? "another node held the wall for the whole wait"
                                                : outcome.message());
  }
  if (!removed) {
    log.record("not-deleted", deletion_details(by, k, record, "gone from the wall already"));
    return not_done("line " + std::to_string(k) + " went from the wall meanwhile");
  }
  log.record("deleted", deletion_details(by, k, record));
  const Status rebuilt = wall.rebuild_wall_screens();
  log_change(log, wall, "rebuild-screens", rebuilt);
  return done(rebuilt);
}

WallCommandOutcome post_line(const WallCommand& command, FileSystem& files, Clock& clock,
                             WallSettings settings, SysopLog& log, PostLink* link) {
  Result<std::string> text = wall_field_from(command.text, "the text");
  if (text && columns(command.text) > kMaxWallText)
    text = Status::error("the text is " + std::to_string(columns(command.text)) +
                         " characters long; a line holds " + std::to_string(kMaxWallText));
  Result<std::string> author = settings.caller_name;
  if (command.author) author = author_from(*command.author);
  if (author) settings.caller_name = *author;
  WallFiles wall(files, clock, settings, [] {});
  if (link != nullptr) link->join(wall, log);
  for (const Result<std::string>* field : {&text, &author}) {
    if (field->ok()) continue;
    log_change(log, wall, "add", field->status());
    return not_done(field->status().message() + ": nothing stored");
  }
  const Status outcome = wall.add_wall_line(*text, command.color_code);
  if (outcome == StatusCode::ok || outcome == StatusCode::incomplete)
    log.record("added", added_details(*author, command.color_code, *text));
  log_change(log, wall, "add", outcome);
  if (outcome == StatusCode::ok || outcome == StatusCode::incomplete) return done(outcome);
  return not_done(outcome == StatusCode::busy ? "another node held the wall for the whole wait"
                                              : outcome.message());
}

}  // namespace

std::string wall_listing(const std::vector<std::string>& wall_lines) {
  const std::vector<ListedLine> lines = listed_lines(wall_lines);
  size_t number = 1, author = 0, colour = 0;
  for (const ListedLine& l : lines) {
    number = std::max(number, std::to_string(l.number).size());
    author = std::max(author, columns(l.author));
    colour = std::max(colour, columns(l.colour));
  }
  std::string out;
  for (const ListedLine& l : lines) {
    const std::string n = std::to_string(l.number);
    out.append(number - n.size(), ' ').append(n).append("  ").append(l.date).append("  ");
    out.append(padded(l.author, author)).append("  ").append(padded(l.colour, colour));
    out.append("  ").append(l.text);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out.append("\n");
  }
  return out;
}

WallCommandOutcome run_wall_command(const WallCommand& command, FileSystem& files, Clock& clock,
                                    SysopLog& sysop_log, const WallEnvironment& env,
                                    PostLink* link) {
  CommandLog log(sysop_log);
  for (const std::string& note : env.notes) log.record("config", note);
  const Setup setup = wall_setup(files, env);
  if (!setup.error.empty()) {
    if (command.kind != WallCommand::Kind::list)
      log.record("not-stored", "reason=" + log_quoted(setup.error));
    return not_done(setup.error);
  }
  // Between tries for the lock there is nothing to serve: the command just
  // waits, as long as a session would.
  WallFiles wall(files, clock, setup.settings, [] {});
  switch (command.kind) {
    case WallCommand::Kind::list: return list_wall(command, wall);
    case WallCommand::Kind::delete_line: return delete_line(command, wall, log);
    case WallCommand::Kind::post:
      return post_line(command, files, clock, setup.settings, log, link);
  }
  return not_done("unknown command");
}

}  // namespace qw
