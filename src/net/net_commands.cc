#include "net/net_commands.h"

#include "net/net_config.h"
#include "net/net_files.h"
#include "net/poll.h"
#include "net/tosser.h"
#include "wall/wall_config.h"
#include "wall/wall_file.h"

namespace qw {

namespace {

NetCommandOutcome failed(SysopLog& log, std::string_view event, const std::string& why) {
  log.record(event, why);
  return {1, "", "quipwall: " + why + "\n"};
}

// The wall as a session would open it, for lines from elsewhere only.
WallSettings wall_settings(const WallConfig& config) {
  WallSettings s;
  s.port_text = "0";
  s.display_base_name = config.display_base_name;
  s.name_option = config.name_option;
  s.sysop_name = config.sysop_name;
  s.max_lines = config.max_lines;
  return s;
}

NetCommandOutcome toss_with(FileSystem& files, Clock& clock, SysopLog& log, const NetConfig& net,
                            const NetPaths& paths) {
  const Result<WallConfig> wall_config = read_wall_config(files);
  if (!wall_config) return failed(log, "config", wall_config.status().message());
  WallFiles wall(files, clock, wall_settings(*wall_config));
  Tosser tosser(files, clock, wall, net, paths, log);
  TossCount count;
  const Status tossed = tosser.toss(count);
  if (tossed == StatusCode::busy) return {0, "another toss is running\n", ""};
  if (!tossed.ok()) return failed(log, "not-imported", tossed.message());
  return {0,
          "tossed " + std::to_string(count.packets) + " packets: " +
              std::to_string(count.imported) + " lines, " + std::to_string(count.duplicates) +
              " duplicates, " + std::to_string(count.bad) + " bad\n",
          ""};
}

}  // namespace

NetCommandOutcome toss_command(FileSystem& files, Clock& clock, SysopLog& log) {
  const auto net = read_net_config(files, "");
  if (!net)
    return failed(log, "config", std::string(kNetConfigName) + " not found: the wall is local");
  if (!*net) return failed(log, "config", net->status().message());
  const NetPaths paths("", **net);
  return toss_with(files, clock, log, **net, paths);
}

NetCommandOutcome poll_command(FileSystem& files, Clock& clock, ProgramRunner& programs,
                               SysopLog& log) {
  const auto net = read_net_config(files, "");
  if (!net)
    return failed(log, "config", std::string(kNetConfigName) + " not found: the wall is local");
  if (!*net) return failed(log, "config", net->status().message());
  const NetPaths paths("", **net);
  const Status polled = run_poll(files, clock, programs, **net, paths, log);
  NetCommandOutcome tossed = toss_with(files, clock, log, **net, paths);
  if (!polled.ok()) {
    tossed.exit_status = 1;
    tossed.error = "quipwall: poll: " + polled.message() + "\n" + tossed.error;
  }
  return tossed;
}

}  // namespace qw
