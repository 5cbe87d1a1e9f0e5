// What an inherited descriptor is, told before a byte is read or written on
// it. A drop file may name any number at all; only a caller's line may be
// driven as one, since reading keys from a file and writing screens into it
// would ruin the file, and a socket that is not a live connection to the
// caller would send the screens elsewhere or end the door with no reason.
#pragma once

namespace qw {

enum class DescriptorKind {
  not_open,
  socket,        // a connected stream socket (it has a peer)
  terminal,      // open for reading and writing
  regular_file,  // any way it is open
  directory,
  pipe,
  one_way,             // a socket or terminal open for reading only or writing only
  packet_socket,       // a datagram (or other message) socket, not a stream
  listening_socket,    // a stream socket waiting for connections
  unconnected_socket,  // a stream socket with no peer
  other,               // a device that is no terminal, and anything else
};

// Whether a caller can be on it.
inline bool carries_a_caller(DescriptorKind kind) {
  return kind == DescriptorKind::socket || kind == DescriptorKind::terminal;
}

// Whether it is a socket that no caller can be on.
inline bool is_unusable_socket(DescriptorKind kind) {
  return kind == DescriptorKind::packet_socket || kind == DescriptorKind::listening_socket ||
         kind == DescriptorKind::unconnected_socket;
}

// Whether a BBS that runs the door on it relays the caller's bytes itself:
// a terminal, a pipe or a socket as standard input (one open one way only is
// still one of those), where a BBS that hands its socket to the door leaves
// /dev/null or nothing.
inline bool relays_the_caller(DescriptorKind standard_input) {
  switch (standard_input) {
    case DescriptorKind::terminal:
    case DescriptorKind::pipe:
    case DescriptorKind::socket:
    case DescriptorKind::one_way:
    case DescriptorKind::packet_socket:
    case DescriptorKind::listening_socket:
    case DescriptorKind::unconnected_socket: return true;
    default: return false;
  }
}

// For the sysop's messages: "a regular file", "a pipe", ...
const char* descriptor_kind_text(DescriptorKind kind);

}  // namespace qw
