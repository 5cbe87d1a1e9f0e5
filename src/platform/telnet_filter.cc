#include "platform/telnet_filter.h"

namespace qw {

namespace {
constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kNul = 0;
}  // namespace

bool telnet_switch_on(const char* value, bool socket_line) {
  const std::string_view set = value != nullptr ? value : "";
  return socket_line ? set != "0" : set == "1";
}

size_t TelnetFilter::decode(uint8_t* bytes, size_t size) {
  size_t kept = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = bytes[i];
    bool caller = false;
    switch (state_) {
      case State::data: caller = on_data(b); break;
      case State::iac: caller = on_iac(b); break;
      case State::option: caller = on_option(b); break;
      case State::subnegotiation: caller = on_subnegotiation(b); break;
      case State::subnegotiation_iac: caller = on_subnegotiation_iac(b); break;
      case State::cr: caller = on_cr(b); break;
    }
    // kept <= i: the write never overtakes the read.
    if (caller) bytes[kept++] = b;
  }
  return kept;
}

bool TelnetFilter::on_data(uint8_t b) {
  if (b == kIac) {
    state_ = State::iac;
    return false;
  }
  if (b == kCr) state_ = State::cr;
  return true;
}

bool TelnetFilter::on_iac(uint8_t b) {
  if (b == kIac) {
    state_ = State::data;
    return true;
  }
  if (b >= kWill && b <= kDont) {
    state_ = State::option;
  } else if (b == kSb) {
    state_ = State::subnegotiation;
  } else {
    state_ = State::data;  // a command of two bytes (NOP, GA, a stray SE, ...)
  }
  return false;
}

bool TelnetFilter::on_option(uint8_t) {
  state_ = State::data;
  return false;
}

bool TelnetFilter::on_subnegotiation(uint8_t b) {
  if (b == kIac) state_ = State::subnegotiation_iac;
  return false;
}

bool TelnetFilter::on_subnegotiation_iac(uint8_t b) {
  if (b == kSe) {
    state_ = State::data;
    return false;
  }
  if (b == kIac) {  // a 255 inside the parameters
    state_ = State::subnegotiation;
    return false;
  }
  // Any other command means the client lost its SE: the subnegotiation has
  // ended and this is the command, so the caller's keys are not swallowed.
  return on_iac(b);
}

bool TelnetFilter::on_cr(uint8_t b) {
  if (b == kLf || b == kNul) {
    state_ = State::data;
    return false;
  }
  state_ = State::data;
  return on_data(b);
}

void TelnetFilter::encode(std::string_view bytes, std::string& out) {
  const char iac = static_cast<char>(kIac);
  size_t start = 0;
  for (size_t at = bytes.find(iac); at != std::string_view::npos; at = bytes.find(iac, start)) {
    out.append(bytes.substr(start, at + 1 - start)).push_back(iac);
    start = at + 1;
  }
  out.append(bytes.substr(start));
}

}  // namespace qw
