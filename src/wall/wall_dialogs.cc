#include "wall/wall_dialogs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "display/file_display.h"
#include "input/editors.h"
#include "input/keys.h"
#include "output/screen_control.h"
#include "output/send.h"
#include "door/sysop_log_writer.h"
#include "door/text.h"
#include "wall/wall_colors.h"
#include "wall/wall_log.h"

namespace qw {

namespace {

// Where a colour's item stands on the entry screen: a left-column item is
// padded so that the right column lines up; a right-column one ends its row.
enum class ItemPlace { left, right, last };
constexpr size_t kLeftColumnWidth = 36;

// The most records the deletion list can show: one screen row each.
constexpr size_t kListedRecords = 20;
// The list's columns; the author gets what lies before the text's column
// but a blank, the text what lies before the last column.
constexpr int kAuthorColumn = 5, kTextColumn = 25;
constexpr size_t kAuthorWidth = kTextColumn - kAuthorColumn - 1, kTextWidth = 80 - kTextColumn;

// `key_colour_set`: item 5's digit colour is set before its row is reached.
void color_item(Door& door, const WallColor& c, ItemPlace place, bool key_colour_set = false) {
  if (!key_colour_set) set_color(door, color_cyan, color_black);
  send_text(door, std::string{c.key, ' '});
  set_color(door, c.code, color_black);
  std::string name(c.name);
  if (place == ItemPlace::left) name.resize(std::max(kLeftColumnWidth, name.size()), ' ');
  if (place == ItemPlace::right)
    send_line(door, name);
  else
    send_text(door, name);
}

std::string entry_screen(Door& door, WallState& wall) {
  set_display_interruptible(door, 0);
  clear_screen(door);
  set_color(door, color_red, color_black);
  set_color(door, color_white, color_blue);
  draw_box(door, 10, 3, 71, 7, box_single, box_no_shadow);
  move_cursor(door, 4, 1);
  send_line(door, centered(door, "Enter your Line"));
  set_color(door, color_black, color_black);
  draw_box(door, 13, 6, 68, 6, box_single, box_no_shadow);
  move_cursor(door, 6, 13);
  std::string text;
  input_line(door, "", text, color_black, color_cyan, 56);
  text = clean_wall_field(text);

  move_cursor(door, 12, 13);
  color_item(door, kWallColors[0], ItemPlace::left);
  color_item(door, kWallColors[1], ItemPlace::right);
  move_cursor(door, 13, 13);
  color_item(door, kWallColors[2], ItemPlace::left);
  color_item(door, kWallColors[3], ItemPlace::right);
  set_color(door, color_cyan, color_black);
  move_cursor(door, 14, 13);
  color_item(door, kWallColors[4], ItemPlace::left, true);
  color_item(door, kWallColors[5], ItemPlace::right);
  move_cursor(door, 15, 13);
  color_item(door, kWallColors[6], ItemPlace::last);

  move_cursor(door, 20, 1);
  set_color(door, color_cyan, color_black);
  set_display_interruptible(door, 1);
  send_text(door, centered(door, "Choose a Number "));
  const std::string key = get_key(door);
  for (const WallColor& c : kWallColors)
    if (key[0] == c.key) wall.line_color = c.code;
  clear_screen(door);
  return text;
}

std::string confirmation_answer(Door& door, const WallState& wall, const std::string& text) {
  set_color(door, color_white, color_blue);
  draw_box(door, 10, 3, 71, 7, box_single, box_no_shadow);
  set_color(door, color_black, color_black);
  draw_box(door, 13, 4, 68, 4, box_single, box_no_shadow);
  set_color(door, wall.line_color, color_black);
  move_cursor(door, 4, 1);
  send_text(door, centered(door, text));
  set_color(door, color_light_green, color_blue);
  move_cursor(door, 6, 1);
  send_text(door, centered(door, "Is this Correct? "));
  const std::pair<int, const char*> prompt[] = {{color_white, "Y "},  {color_light_green, "/ "},
                                                {color_white, "N "},  {color_light_green, "or "},
                                                {color_white, "(Q)"}, {color_light_green, "uit"}};
  for (auto [color, piece] : prompt) {
    set_color(door, color, color_blue);
    send_text(door, piece);
  }
  return proper_case(get_key(door));
}

void report(Door& door, const char* text);

// A caller who has added all the flood limit lets them: told how it stands,
// and the sysop reads of it in the log.
void refuse_flood(Door& door, WallFiles& files) {
  const WallSettings& s = files.settings();
  log_event(door, "refused", flood_details(s));
  report(door,
         s.max_per_day == 0
             ? "Only the sysop adds lines to this wall."
             : "You have added all the lines one caller may in a day. Please come back later.");
}

}  // namespace

void log_change(Door& door, WallFiles& files, std::string_view change, const Status& outcome) {
  if (door.log != nullptr) log_change(*door.log, files, change, outcome);
}

WallState make_wall_state(const WallConfig& config, const DoorSession& session,
                          const WallEnvironment& env) {
  WallState wall;
  wall.terminal_text = session.terminal_text;
  wall.display_base_name = config.display_base_name;
  WallSettings& s = wall.file_settings;
  s.port_text = session.port_text;
  s.display_base_name = config.display_base_name;
  s.name_option = config.name_option;
  s.caller_name = proper_case(session.user_name);
  s.sysop_name = config.sysop_name;
  s.max_lines = config.max_lines;
  // The sysop is known by the name the caller is known by: the alias where
  // the drop file gives one, which the BBS keeps unique among its users.
  // Never by a real name beside it, which any new caller types as they
  // like: one who typed the sysop's name would be given the wall to delete.
  // Names are compared proper-cased, so in any letter case (a BBS may write
  // the alias in capitals), with their blanks squeezed, so a configuration
  // that names no sysop has the empty name: a caller whose drop file gave no
  // name must not be taken for the sysop then.
  wall.is_sysop = !s.sysop_name.empty() && s.caller_name == s.sysop_name;
  s.web_files = env.web_files;
  s.max_per_day = env.max_per_day;
  s.never_limited = wall.is_sysop;
  return wall;
}

void enter_line(Door& door, WallState& wall, WallFiles& files) {
  if (!files.flood_allows_a_line()) return refuse_flood(door, files);
  for (;;) {
    const std::string text = entry_screen(door, wall);
    for (;;) {
      const std::string answer = confirmation_answer(door, wall, text);
      if (answer == "Y") {
        const Status outcome = files.add_wall_line(text, wall.line_color);
        if (outcome == StatusCode::refused) return refuse_flood(door, files);
        if (outcome == StatusCode::ok || outcome == StatusCode::incomplete) {
          log_event(door, "added",
                    added_details(wall.file_settings.caller_name, wall.line_color, text));
        }
        log_change(door, files, "add", outcome);
        report_if_not_stored(door, outcome);
        // Screens that failed would show the wall without the new line.
        if (outcome == StatusCode::ok) show_wall(door, wall);
        return;
      }
      if (answer == "Q") return;
      if (answer == "N") break;
    }
  }
}

Status delete_wall_line(Door& door, const WallState& wall, WallFiles& files) {
  clear_screen(door);
  const std::vector<std::string> lines = files.read_wall_lines();
  const size_t listed = std::min(lines.size(), kListedRecords);
  // Every piece is placed with a cursor move and ends before the last
  // column: a terminal that wraps at once there (the local screen does) would
  // otherwise push the next number a row below its text, and the sysop would
  // delete the line above the one meant.
  for (size_t i = 0; i < listed; ++i) {
    const int r = static_cast<int>(i) + 1;
    const WallRecord record = parse_wall_record(lines[i]);
    set_color(door, color_light_cyan, color_black);
    move_cursor(door, r, 1);
    send_text(door, " " + int_text(r));
    move_cursor(door, r, kAuthorColumn);
    send_text(door, shown_wall_field(record.author).substr(0, kAuthorWidth));
    move_cursor(door, r, kTextColumn);
    send_text(door, shown_wall_field(record.text).substr(0, kTextWidth));
  }
  move_cursor(door, static_cast<int>(listed) + 3, 1);
  set_color(door, color_light_magenta, color_black);
  send_text(door, centered(door, "Delete line #, 0 for none.  "));
  std::string answer;
  input_line(door, "", answer, color_white, color_black, 2);
  const int k = parse_integer(answer);
  if (k < 1 || static_cast<size_t>(k) > listed) return StatusCode::ok;
  bool removed = false;
  const Status outcome = files.delete_listed_line(k, lines, &removed);
  if (outcome == StatusCode::ok) {
    const WallRecord record = parse_wall_record(lines[static_cast<size_t>(k) - 1]);
    // Another node's trim may have taken the line first: the log tells only
    // of what this node took out.
    log_event(door, removed ? "deleted" : "not-deleted",
              deletion_details(wall.file_settings.caller_name, k, record,
                               removed ? "" : "gone from the wall already"));
  }
  log_change(door, files, "delete", outcome);
  report_if_not_stored(door, outcome);
  return outcome;
}

void show_wall(Door& door, const WallState& wall) {
  clear_screen(door);
  send_newlines(door, 1);
  // Chosen by the drop file's terminal text, not the door's terminal mode: an
  // AVATAR caller (and the local console) reads the plain screen.
  const bool ansi = !wall.terminal_text.empty() && wall.terminal_text[0] == '1';
  show_file(door, wall.display_base_name + (ansi ? ".ANS" : ".ASC"), 1);
  send_newlines(door, 1);
  if (ansi) set_color(door, color_white, color_black);
  send_text(door, "Press any key to Continue");
  std::string answer;
  input_line(door, "", answer, color_black, color_black, -1);
}

namespace {

const char* not_stored_text(Status outcome) {
  switch (outcome.code()) {
    case StatusCode::ok: return nullptr;
    case StatusCode::refused: return "The wall takes no more lines from you today.";
    case StatusCode::incomplete:
      return "Your change was stored, but the wall screens could not be written.";
    case StatusCode::busy: return "The wall is busy right now: your change was not stored.";
    case StatusCode::failed: break;
  }
  return "The wall could not be written: your change was not stored.";
}

}  // namespace

namespace {

void report(Door& door, const char* text) {
  clear_screen(door);
  send_newlines(door, 10);
  set_color(door, color_light_red, color_black);
  send_line(door, centered(door, text));
  send_newlines(door, 1);
  set_color(door, color_white, color_black);
  send_text(door, centered(door, "Press any key to Continue"));
  get_key(door);
}

}  // namespace

void report_if_not_stored(Door& door, Status outcome) {
  if (const char* text = not_stored_text(outcome)) report(door, text);
}

void report_if_not_created(Door& door, Status outcome) {
  // Busy: another node is creating it this moment, which serves as well.
  if (outcome == StatusCode::failed)
    report(door, "The wall could not be created: nothing can be stored.");
  else
    report_if_not_stored(door, outcome == StatusCode::incomplete ? outcome : StatusCode::ok);
}

}  // namespace qw
