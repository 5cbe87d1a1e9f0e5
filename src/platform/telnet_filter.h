// The telnet layer of a line whose far end is a telnet client. The door's
// only negotiation is one request at the start, for character mode; beyond
// that it strips what the client sends besides the caller's bytes and
// escapes byte 255 on the way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qw {

// The switch for the filter. A socket the BBS hands over is the caller's
// raw telnet connection: the filter is on there unless the variable holds
// "0". Other lines carry what the BBS left of telnet, and are filtered only
// when it holds "1".
inline constexpr const char* kTelnetVariable = "QUIPWALL_TELNET";
bool telnet_switch_on(const char* value, bool socket_line);

// IAC WILL ECHO, IAC WILL SGA: the server echoes and nobody waits for a go
// ahead, so the client sends each key as it is typed. A client that agreed
// before (to the BBS) answers DO or nothing, and either leaves it so.
inline constexpr std::string_view kCharacterModeRequest = "\xff\xfb\x01\xff\xfb\x03";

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
