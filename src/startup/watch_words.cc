#include "startup/watch_words.h"

#include <cstdio>
#include <string_view>

#include "platform/watch_screen.h"

namespace qw {

namespace {

using watch::Doubt;
using watch::Reach;
using watch::WatchEnd;

constexpr int kNothingToWatch = 2;

std::string trusted_users(const watch::Reached& r) {
  return r.group_trusted ? "you, root or a member of the directory's group" : "you or root";
}

// Why a socket was not used, in a phrase.
std::string doubt_text(const watch::Reached& r) {
  switch (r.doubt) {
    case Doubt::none:
    case Doubt::system: break;
    case Doubt::symbolic_link: return r.name + " is a symbolic link, not a door's socket";
    case Doubt::not_a_socket: return r.name + " is not a socket";
    case Doubt::owner: return r.name + " belongs to " + r.user + ", not to " + trusted_users(r);
    case Doubt::listener:
      return "the program listening on " + r.name + " runs as " + r.user + ", not as " +
             trusted_users(r);
    case Doubt::listener_unknown: return "nobody can say who listens on " + r.name;
    case Doubt::name_too_long: return "the name is too long for a socket: " + r.name;
    case Doubt::socket_call: return "socket: " + r.system_error;
  }
  return r.system_error;
}

// Why the directory cannot be used; empty when it can.
std::string directory_error(const std::string& dir, const watch::Directory& d) {
  switch (d.problem) {
    case watch::DirectoryProblem::none: break;
    case watch::DirectoryProblem::cannot_enter:
      return "quipwall: cannot enter " + dir + ": " + d.system_error + "\n";
    case watch::DirectoryProblem::others_may_write:
      return "quipwall: not watching in " + dir +
             ": users other than its owner may write to it and it has no sticky bit, so "
             "a socket there may be anyone's.\n";
    case watch::DirectoryProblem::cannot_read:
      return "quipwall: cannot read " + dir + ": " + d.system_error + "\n";
  }
  return "";
}

// What a listing says of a node that shows no state: the truth, in a line.
std::string note_for(int node, std::string_view what) {
  char line[32];
  std::snprintf(line, sizeof line, "%4d  (", node);
  return line + watch::plain_text(what) + ")\n";
}

// One node's row of a listing; empty when the node is not running.
std::string listing_row(const watch::ListedNode& n) {
  switch (n.reached.reach) {
    case Reach::connected: break;
    case Reach::missing:
    case Reach::stale: return "";  // a node gone is not running
    case Reach::forbidden: return note_for(n.node, "another user's node: not yours to watch");
    case Reach::busy: return note_for(n.node, "busy: it takes no connection now");
    case Reach::untrusted: return note_for(n.node, "not listed: " + doubt_text(n.reached));
    case Reach::failed: return note_for(n.node, "cannot reach it: " + doubt_text(n.reached));
  }
  switch (n.answer) {
    case watch::Answer::state: return node_row(n.state);
    case watch::Answer::none: return note_for(n.node, "busy: no answer");
    case watch::Answer::refused: return note_for(n.node, "refused: " + n.refusal);
    case watch::Answer::ended: return note_for(n.node, "ended");
    case watch::Answer::unknown: break;
  }
  return note_for(n.node, "answered in no way this quipwall knows");
}

// Why node `node` cannot be watched, as the watcher says it.
std::string unreachable(const watch::Reached& r, int node, const std::string& path) {
  const std::string n = std::to_string(node);
  switch (r.reach) {
    case Reach::missing: return "quipwall: node " + n + " is not running here (no " + path + ").\n";
    case Reach::stale: return "quipwall: node " + n + " has ended (" + path + " is stale).\n";
    case Reach::forbidden:
      return "quipwall: you may not watch node " + n + " (" + doubt_text(r) + ").\n";
    case Reach::busy:
      return "quipwall: node " + n + " takes no connection now (" + doubt_text(r) + ").\n";
    case Reach::untrusted: return "quipwall: not watching node " + n + ": " + doubt_text(r) + ".\n";
    case Reach::connected:
    case Reach::failed: break;
  }
  return "quipwall: cannot reach node " + n + ": " + doubt_text(r) + "\n";
}

// Why watching never began, for standard error.
std::string not_watched(const std::string& dir, int node, const watch::Watched& w) {
  const std::string n = std::to_string(node);
  switch (w.end) {
    case WatchEnd::unwatchable_directory: return directory_error(dir, w.directory);
    case WatchEnd::unreachable:
      return unreachable(w.reached, node, dir == "." ? w.reached.name : dir + "/" + w.reached.name);
    case WatchEnd::no_terminal: return "quipwall: watching needs a terminal.\n";
    case WatchEnd::terminal_too_small:
      return "quipwall: the terminal is " + std::to_string(w.cols) + "x" + std::to_string(w.rows) +
             "; watching needs 80x25 or larger.\n";
    case WatchEnd::no_answer: return "quipwall: node " + n + " did not answer.\n";
    case WatchEnd::refused: return "quipwall: " + watch::plain_text(w.door_words) + "\n";
    case WatchEnd::unknown_answer:
      return "quipwall: node " + n + " answered in no way this quipwall knows.\n";
    case WatchEnd::other_version:
      return "quipwall: node " + n + " speaks watch protocol version " + std::to_string(w.version) +
             "; this quipwall speaks version " + std::to_string(watch::kVersion) +
             ". Use the quipwall the node runs.\n";
    case WatchEnd::cannot_take_terminal: return "quipwall: cannot take the terminal.\n";
    default: break;
  }
  return "";
}

}  // namespace

std::string node_row(const watch::NodeState& s) {
  char line[256];
  std::snprintf(line, sizeof line, "%4d  %s %4d min  %s %5d s\n", s.node,
                watch::plain_text(s.caller, 25).c_str(), s.minutes_left,
                watch::plain_text(s.doing, 17).c_str(), s.idle_seconds);
  return line;
}

watch::WatcherWords watcher_words(int node) {
  const std::string n = std::to_string(node);
  return {"Watching node " + n + ". Ctrl-] detaches.", "The session on node " + n + " has ended."};
}

WatchOutcome listing_outcome(const std::string& dir, const watch::Listing& listing) {
  WatchOutcome outcome;
  outcome.error = directory_error(dir, listing.directory);
  if (!outcome.error.empty()) {
    outcome.exit_status = kNothingToWatch;
    return outcome;
  }
  std::string rows;
  for (const watch::ListedNode& n : listing.nodes) rows += listing_row(n);
  if (rows.empty()) {
    outcome.output = "No nodes are running.\n";
    return outcome;
  }
  char header[128];
  std::snprintf(header, sizeof header, "%4s  %-25s %8s  %-17s %7s\n", "Node", "Caller", "Left",
                "Doing", "Idle");
  outcome.output = header + rows;
  return outcome;
}

WatchOutcome watch_outcome(const std::string& dir, int node, const watch::Watched& watched) {
  const std::string n = std::to_string(node);
  switch (watched.end) {
    case WatchEnd::detached: return {0, "Detached from node " + n + ".\n", ""};
    case WatchEnd::session_ended: return {0, "The session on node " + n + " has ended.\n", ""};
    case WatchEnd::last_word: return {0, watch::plain_text(watched.door_words) + "\n", ""};
    case WatchEnd::unreadable:
      return {kNothingToWatch,
              "quipwall: node " + n + " sent something this quipwall cannot read.\n", ""};
    default: break;
  }
  return {kNothingToWatch, "", not_watched(dir, node, watched)};
}

}  // namespace qw
