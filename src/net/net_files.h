// Where the wall's network files lie, all relative to the wall's directory
// unless QUIPWALL.NET gives an absolute path, and how the time of day reads
// in a packet.
#pragma once

#include <cstdint>
#include <string>

#include "net/ftn_packet.h"
#include "net/net_config.h"
#include "platform/clock.h"

namespace qw {

struct NetPaths {
  std::string directory;  // the wall's; empty for the working directory
  std::string inbound, outbound;
  std::string seen_ids;       // QUIPWALL.IDS: ids of recent messages, newest last
  std::string toss_lock;      // QUIPWALL.NLK: one toss at a time
  std::string mailer_config;  // QUIPWALL.BNK: binkd's configuration for one poll

  NetPaths(const std::string& wall_directory, const NetConfig& config);
  std::string in_wall_directory(const std::string& name) const;
};

// The clock's date and time of day.
PacketTime packet_time(Clock& clock);
// Seconds since 2000-01-01 of `t`, counting every day as 86400 seconds:
// it only has to grow.
uint32_t seconds_since_2000(const PacketTime& t);

}  // namespace qw
