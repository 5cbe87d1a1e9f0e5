// QUIPWALL.NET, beside QUIPWALL.CFG: the wall as a point of an FTN node.
// One "key = value" a line, "#" starts a comment line; no file, a local wall.
//   address    this wall's address, a point (21:1/100.1)
//   boss       the node it is a point of (21:1/100)
//   boss_host  host[:port] where the boss's mailer answers (port 24554)
//   password   session and packet password (may be empty)
//   area       the echo area (FSX_DAT)      source   this BBS's name
//   inbound    (NETIN)   outbound (NETOUT)  colour   of imported lines (11)
//   binkd      the mailer program (binkd, found on PATH)
//   domain     the network's domain as its mailers name it (fsxnet)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/ftn_address.h"
#include "platform/files.h"
#include "platform/status.h"

namespace qw {

inline constexpr std::string_view kNetConfigName = "QUIPWALL.NET";
inline constexpr int kDefaultBinkpPort = 24554;

struct NetConfig {
  FtnAddress address;
  FtnAddress boss;
  std::string boss_host;
  int boss_port = kDefaultBinkpPort;
  std::string password;
  std::string area = "FSX_DAT";
  std::string source;
  std::string inbound = "NETIN";
  std::string outbound = "NETOUT";
  int colour = 11;
  std::string binkd = "binkd";
  std::string domain = "fsxnet";  // binkd talks only to addresses of a domain it knows
};

// The configuration in `text`, or why it cannot be used: one line naming
// the line number and key, for the sysop's log. Values that the mailer's
// configuration will carry (host, password, directories, the program) may
// not hold blanks, quotes, backslashes or control bytes, so none can end
// its line or add one of its own.
Result<NetConfig> parse_net_config(std::string_view text);

// The file in `directory` (empty: the working directory): nothing when it
// is not there (the wall is local), else the parsed configuration or why
// it cannot be used.
std::optional<Result<NetConfig>> read_net_config(FileSystem& files, const std::string& directory);

}  // namespace qw
