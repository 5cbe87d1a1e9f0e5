// FTN mail packets: a type 2+ header (FSC-0039, with FSC-0048's point
// addressing read as well) and FTS-0001 packed messages, ended by two zero
// bytes. The writer and the reader are pure: bytes in, bytes out.
//
// A packet comes from the network, so the reader trusts nothing: the whole
// packet is bounded, every string is bounded and must end where FTS-0001
// says, and anything else makes the whole packet malformed, so that nothing
// of a packet that is wrong anywhere is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/ftn_address.h"
#include "platform/status.h"

namespace qw {

struct PacketTime {
  int year = 2000, month = 1, day = 1;  // month 1-12
  int hour = 0, minute = 0, second = 0;
};

struct PackedMessage {
  FtnAddress from, to;  // zone and point of these come from the packet header
  uint16_t attribute = 0;
  std::string date_time;  // "01 Jan 27  12:34:56"
  std::string to_user, from_user, subject;
  std::string text;  // the body, kludges and all, lines ended by CR
};

struct Packet {
  FtnAddress from, to;
  std::string password;  // at most 8 bytes
  PacketTime time;
  std::vector<PackedMessage> messages;
};

// Bounds of what the reader takes, beyond which a packet is malformed.
inline constexpr size_t kMaxPacketBytes = size_t{1} << 20;
inline constexpr size_t kMaxMessageText = 64 * 1024;
inline constexpr size_t kMaxUserName = 36;  // each without its NUL
inline constexpr size_t kMaxSubject = 72;
inline constexpr size_t kDateTimeBytes = 20;  // NUL included

// FTS-0001's DateTime field for `t`: "DD Mon YY  HH:MM:SS".
std::string fts_date_time(const PacketTime& t);

// Strings too long for their fields are cut.
std::string write_packet(const Packet& packet);

// The packet, or why it is malformed (one line for the sysop's log).
Result<Packet> read_packet(std::string_view bytes);

}  // namespace qw
