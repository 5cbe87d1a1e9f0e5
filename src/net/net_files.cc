#include "net/net_files.h"

#include "door/text.h"

namespace qw {

namespace {

std::string joined(const std::string& directory, const std::string& name) {
  if (directory.empty() || (!name.empty() && name[0] == '/')) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

NetPaths::NetPaths(const std::string& wall_directory, const NetConfig& config)
    : directory(wall_directory),
      inbound(joined(wall_directory, config.inbound)),
      outbound(joined(wall_directory, config.outbound)),
      seen_ids(joined(wall_directory, "QUIPWALL.IDS")),
      toss_lock(joined(wall_directory, "QUIPWALL.NLK")),
      mailer_config(joined(wall_directory, "QUIPWALL.BNK")) {}

std::string NetPaths::in_wall_directory(const std::string& name) const {
  return joined(directory, name);
}

PacketTime packet_time(Clock& clock) {
  const std::string date = clock.date_text();  // mm-dd-yyyy
  PacketTime t;
  if (date.size() == 10) {
    t.month = parse_integer(date.substr(0, 2));
    t.day = parse_integer(date.substr(3, 2));
    t.year = parse_integer(date.substr(6, 4));
  }
  const int64_t seconds = int64_t{clock.tick_count()} * 65536 / 1193182;
  t.hour = static_cast<int>(seconds / 3600 % 24);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  return t;
}

uint32_t seconds_since_2000(const PacketTime& t) {
  const int64_t days = days_from_civil(t.year, t.month, t.day) - days_from_civil(2000, 1, 1);
  const int64_t s = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return s < 0 ? 0 : static_cast<uint32_t>(s);
}

}  // namespace qw
