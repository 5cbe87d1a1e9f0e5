// The wall as a point of an FTN network, for one caller's session: lines
// the caller adds go out through the exporter, and packets waiting in the
// inbound are taken in before the menu, for no longer than a caller should
// wait.
#pragma once

#include <memory>
#include <optional>

#include "net/exporter.h"
#include "net/net_config.h"
#include "net/net_files.h"
#include "wall/wall_program.h"

namespace qw {

inline constexpr int kSessionTossMs = 100;

class NetLink : public WallLink {
 public:
  // Reads QUIPWALL.NET from the door's directory: without it, or with a
  // value that cannot be used (a "config" line in the log), the wall stays
  // local.
  void open(Door& door, WallFiles& wall) override;

 private:
  std::optional<NetConfig> config_;
  std::optional<NetPaths> paths_;
  std::unique_ptr<Exporter> exporter_;
};

}  // namespace qw
