// The sysop's side of watching: `quipwall --watch` lists the nodes running
// in a wall's directory, `quipwall --watch N` shows node N's screen on the
// sysop's terminal and sends the sysop's keys to it. A thin client: the
// door renders, decodes the keys and decides what they may do. But it
// trusts no socket it has not checked (see connect_to() in the .cc), and
// what it writes to the terminal it draws itself from the cells it reads
// back (watch::WatchedScreen), never the door's bytes as they came. What it
// found it returns as facts; startup/watch_words says them to the sysop.
#pragma once

#include <string>

#include "platform/palette.h"
#include "platform/watch_findings.h"

namespace qw {

// Both work from inside `dir` (the wall's directory), which becomes the
// process's working directory.

// Every node whose socket lies in the directory, and what each answered.
watch::Listing list_nodes(const std::string& dir);

// Runs until the sysop detaches (Ctrl-]), the session ends or a signal
// comes; the terminal is handed back as it was found whichever way. The
// door draws the node's screen in `palette`, the sysop's terminal's.
watch::Watched watch_node(const std::string& dir, int node, Palette palette = Palette::colour);

}  // namespace qw
