// What the sysop's log says of the wall's changes, in the same words
// whether a session made them or the sysop's commands did.
#pragma once

#include <string>
#include <string_view>

#include "door/sysop_log.h"
#include "platform/status.h"
#include "wall/wall_file.h"

namespace qw {

// A change that was not made, or whose screens still show the wall before
// it, with the wall's path and the reason the wall layer gave; nothing for
// a change that was made or that a rule refused (whoever refused says so).
// `change` names it: "add", "delete", "rebuild", "create".
void log_change(SysopLog& log, WallFiles& files, std::string_view change, const Status& outcome);

// The details of the "added" event: author, colour and text.
std::string added_details(std::string_view author, int color_code, std::string_view text);
// The details of a deletion's event: "deleted" when `removed`, else
// "not-deleted", which `reason` explains.
std::string deletion_details(std::string_view by, int number, const WallRecord& record,
                             std::string_view reason = {});
// The details of the "refused" event for a caller held by the flood limit.
std::string flood_details(const WallSettings& settings);

}  // namespace qw
