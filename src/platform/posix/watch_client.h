// The sysop's side of watching: `quipwall --watch` lists the nodes running
// in a wall's directory, `quipwall --watch N` shows node N's screen on the
// sysop's terminal and sends the sysop's keys to it. A thin client: the
// door renders, decodes the keys and decides what they may do. But it
// trusts no socket it has not checked (see connect_to() in the .cc), and
// what it writes to the terminal it draws itself from the cells it reads
// back (watch::WatchedScreen), never the door's bytes as they came.
#pragma once

#include <string>

#include "platform/palette.h"
#include "platform/watch_protocol.h"

namespace qw {

struct WatchOutcome {
  int exit_status = 0;  // 2 when there was nothing to watch or it refused
  std::string output;   // for standard output
  std::string error;    // for standard error
};

// Both work from inside `dir` (the wall's directory), which becomes the
// process's working directory.

// One line per node that answers; "No nodes are running." when none does.
WatchOutcome list_nodes(const std::string& dir);

// A listing's line for a node that answered: the door's words (the caller's
// name, what the caller does) as plain text in their columns.
std::string node_row(const watch::NodeState& state);

// Runs until the sysop detaches (Ctrl-]), the session ends or a signal
// comes; the terminal is handed back as it was found whichever way. The
// door draws the node's screen in `palette`, the sysop's terminal's.
WatchOutcome watch_node(const std::string& dir, int node, Palette palette = Palette::colour);

}  // namespace qw
