// One exchange with the boss: binkd run once as a client, with a
// configuration written for that run, sends the outbound and receives into
// the inbound; then what came in is tossed.
#pragma once

#include <string>

#include "door/sysop_log.h"
#include "net/net_config.h"
#include "net/net_files.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/program_runner.h"
#include "platform/status.h"

namespace qw {

// binkd's configuration for one poll of the boss. Every value in it was
// checked when QUIPWALL.NET was read (no blank, quote, backslash or control
// byte in a token); the free-text ones are quoted. Directories are given
// absolute, as binkd runs in the wall's directory but names them in its log.
std::string binkd_config(const NetConfig& config, const std::string& inbound,
                         const std::string& outbound);

// Writes the configuration (mode 0600: it holds the password), lists every
// packet on the boss's attach list, runs binkd and removes the
// configuration again. The log gets one "poll"
// line saying how it went; never the password.
Status run_poll(FileSystem& files, Clock& clock, ProgramRunner& programs, const NetConfig& config,
                const NetPaths& paths, SysopLog& log);

}  // namespace qw
