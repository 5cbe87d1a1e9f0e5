// prepare_session as the start-up tests call it.
#pragma once

#include <string>
#include <vector>

#include "startup/start_door.h"

namespace qw {

// prepare_session, with the failure's message in `error`.
inline bool prepared(FileSystem& files, const std::vector<std::string>& args, DoorSession& s,
                     std::string& error) {
  const Status status = prepare_session(files, args, s);
  error = status.message();
  return status.ok();
}

}  // namespace qw
