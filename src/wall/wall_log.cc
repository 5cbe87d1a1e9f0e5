#include "wall/wall_log.h"

#include "door/sysop_log_writer.h"
#include "door/text.h"
#include "wall/wall_colors.h"

namespace qw {

void log_change(SysopLog& log, WallFiles& files, std::string_view change, const Status& outcome) {
  const char* event = nullptr;
  switch (outcome.code()) {
    case StatusCode::ok: return;
    case StatusCode::refused: return;
    case StatusCode::incomplete: event = "screens-not-written"; break;
    case StatusCode::busy: event = "not-stored"; break;
    case StatusCode::failed: event = "not-stored"; break;
  }
  // Busy is no fault of a file: what the sysop needs is that the wait ran out.
  std::string reason = outcome == StatusCode::busy ? "another node held the wall for the whole wait"
                                                   : outcome.message();
  if (reason.empty()) reason = "the wall or its working copy could not be written";
  log.record(event, "change=" + std::string(change) + " wall=" + log_quoted(files.wall_path()) +
                        " reason=" + log_quoted(reason));
}

std::string added_details(std::string_view author, int color_code, std::string_view text) {
  return "author=" + log_cp437(author) + " colour=" + wall_color_name(color_code) +
         " text=" + log_cp437(text);
}

std::string deletion_details(std::string_view by, int number, const WallRecord& record,
                             std::string_view reason) {
  return "by=" + log_cp437(by) + " line=" + int_text(number) +
         " author=" + log_cp437(record.author) + " text=" + log_cp437(record.text) +
         (reason.empty() ? "" : " reason=" + log_quoted(reason));
}

std::string flood_details(const WallSettings& s) {
  return "flood author=" + log_cp437(s.caller_name) + " limit=" + int_text(s.max_per_day);
}

}  // namespace qw
