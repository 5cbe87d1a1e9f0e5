// What the sysop's watch client found, as facts: the client (platform/posix/
// watch_client) finds them, startup/watch_words says them in the door's
// words and picks the exit status.
#pragma once

#include <string>
#include <vector>

#include "platform/watch_protocol.h"

namespace qw::watch {

// Whether the wall's directory could be used.
enum class DirectoryProblem {
  none,
  cannot_enter,      // with the system's words
  others_may_write,  // others may replace the sockets in it, and it has no sticky bit
  cannot_read,       // with the system's words
};

struct Directory {
  DirectoryProblem problem = DirectoryProblem::none;
  std::string system_error;
};

// How a node's socket took the watcher's look and connect.
enum class Reach { connected, missing, stale, forbidden, busy, untrusted, failed };

// Why a socket was not used.
enum class Doubt {
  none,
  system,  // the system's words say it
  symbolic_link,
  not_a_socket,
  owner,             // the socket's owner is not trusted
  listener,          // the program listening is not trusted
  listener_unknown,  // nobody can say who listens
  name_too_long,
  socket_call,  // no socket could be made (the system's words)
};

struct Reached {
  Reach reach = Reach::failed;
  Doubt doubt = Doubt::none;
  std::string name;            // the socket's name in the wall's directory
  std::string user;            // the owner or the listener, for those doubts
  bool group_trusted = false;  // the directory's group is trusted with you and root
  std::string system_error;
};

// A listing: one entry for every node's socket found, running or not.
enum class Answer { state, none, refused, ended, unknown };

struct ListedNode {
  int node = 0;
  Reached reached;
  Answer answer = Answer::none;  // when connected
  std::string refusal;           // the door's words, for Answer::refused
  NodeState state;               // for Answer::state
};

struct Listing {
  Directory directory;
  std::vector<ListedNode> nodes;  // in order of node number
};

// How watching one node ended.
enum class WatchEnd {
  unwatchable_directory,  // see directory
  unreachable,            // see reached
  no_terminal,
  terminal_too_small,  // see cols and rows
  no_answer,
  refused,  // the door's words, in door_words
  unknown_answer,
  other_version,  // see version
  cannot_take_terminal,
  detached,
  session_ended,
  last_word,   // the door ended or refused the watcher while watching: door_words
  unreadable,  // the door sent what this client cannot read
};

struct Watched {
  WatchEnd end = WatchEnd::unwatchable_directory;
  Directory directory;
  Reached reached;
  std::string door_words;
  int version = 0;
  int cols = 0, rows = 0;
};

}  // namespace qw::watch
