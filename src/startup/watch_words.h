// What `quipwall --watch` tells the sysop: the watch client's findings in
// the door's words, and the exit status they make.
#pragma once

#include <string>

#include "platform/watch_findings.h"
#include "platform/watch_protocol.h"

namespace qw {

struct WatchOutcome {
  int exit_status = 0;  // 2 when there was nothing to watch or it refused
  std::string output;   // for standard output
  std::string error;    // for standard error
};

// One line per node that answers; "No nodes are running." when none does.
WatchOutcome listing_outcome(const std::string& dir, const watch::Listing& listing);

// What watching node `node` of `dir` came to.
WatchOutcome watch_outcome(const std::string& dir, int node, const watch::Watched& watched);

// What a door on node `node` says to its watchers.
watch::WatcherWords watcher_words(int node);

// A listing's line for a node that answered: the door's words (the caller's
// name, what the caller does) as plain text in their columns.
std::string node_row(const watch::NodeState& state);

}  // namespace qw
