// What an inherited descriptor is, told before a byte is read or written on
// it. A drop file may name any number at all; only a caller's line may be
// driven as one, since reading keys from a file and writing screens into it
// would ruin the file.
#pragma once

namespace qw {

enum class DescriptorKind {
  not_open,
  socket,        // open for reading and writing
  terminal,      // open for reading and writing
  regular_file,  // any way it is open
  directory,
  pipe,
  one_way,  // a socket or terminal open for reading only or writing only
  other,    // a device that is no terminal, and anything else
};

// Whether a caller can be on it.
inline bool carries_a_caller(DescriptorKind kind) {
  return kind == DescriptorKind::socket || kind == DescriptorKind::terminal;
}

// For the sysop's messages: "a regular file", "a pipe", ...
const char* descriptor_kind_text(DescriptorKind kind);

}  // namespace qw
