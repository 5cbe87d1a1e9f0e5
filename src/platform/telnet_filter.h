// The telnet layer of a line whose far end is a telnet client the BBS has
// already negotiated with. The door never negotiates itself: it only strips
// what the client sends besides the caller's bytes and escapes byte 255 on
// the way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qw {

// The switch that puts the filter on a line: the variable holding "1".
inline constexpr const char* kTelnetVariable = "QUIPWALL_TELNET";
bool telnet_switch_on(const char* value);

// Received bytes to the caller's bytes: IAC IAC is byte 255; IAC WILL, WONT,
// DO or DONT with its option, IAC SB ... IAC SE and every other IAC command
// are dropped; CR LF and CR NUL are one CR. The CR is passed on at once, so
// Enter is seen without waiting for the byte after it. A command split
// across reads continues on the next one.
class TelnetFilter {
 public:
  // Filters `size` bytes in place and returns how many of the caller's bytes
  // now stand at the front; never more than `size`, as no byte is ever added.
  size_t decode(uint8_t* bytes, size_t size);

  // Appends `bytes` to `out` as they go on the wire: 255 sent twice.
  static void encode(std::string_view bytes, std::string& out);

 private:
  enum class State { data, iac, option, subnegotiation, subnegotiation_iac, cr };

  // One function a state: each takes the next byte and returns whether it
  // is one of the caller's.
  bool on_data(uint8_t b);
  bool on_iac(uint8_t b);
  bool on_option(uint8_t b);
  bool on_subnegotiation(uint8_t b);
  bool on_subnegotiation_iac(uint8_t b);
  bool on_cr(uint8_t b);

  State state_ = State::data;
};

}  // namespace qw
