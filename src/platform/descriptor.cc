#include "platform/descriptor.h"

namespace qw {

const char* descriptor_kind_text(DescriptorKind kind) {
  switch (kind) {
    case DescriptorKind::not_open: return "not open";
    case DescriptorKind::socket: return "a connected stream socket";
    case DescriptorKind::terminal: return "a terminal";
    case DescriptorKind::regular_file: return "a regular file";
    case DescriptorKind::directory: return "a directory";
    case DescriptorKind::pipe: return "a pipe";
    case DescriptorKind::one_way: return "open for reading only or for writing only";
    case DescriptorKind::packet_socket: return "a datagram socket, not a stream socket";
    case DescriptorKind::listening_socket: return "a listening socket";
    case DescriptorKind::unconnected_socket: return "an unconnected socket";
    case DescriptorKind::other: return "a device that is not a terminal";
  }
  return "unknown";
}

}  // namespace qw
