// quipwall --toss and --poll: run by the sysop, cron or the BBS's events, in
// the wall's directory, without a caller.
#pragma once

#include <string>

#include "door/sysop_log.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/program_runner.h"

namespace qw {

struct NetCommandOutcome {
  int exit_status = 0;  // 0 done, 1 not (the error says why)
  std::string output;   // a summary for standard output
  std::string error;
};

// Everything in the inbound onto the wall.
NetCommandOutcome toss_command(FileSystem& files, Clock& clock, SysopLog& log);
// One binkd session with the boss, then the toss.
NetCommandOutcome poll_command(FileSystem& files, Clock& clock, ProgramRunner& programs,
                               SysopLog& log);

}  // namespace qw
