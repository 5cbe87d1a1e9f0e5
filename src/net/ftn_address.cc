#include "net/ftn_address.h"

namespace qw {

namespace {

// Decimal digits up to `end`, within 16 bits; nothing for none or more.
std::optional<uint16_t> take_number(std::string_view& text, char end) {
  size_t i = 0;
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    if (value > 0xFFFF) return std::nullopt;
  }
  if (i == 0 || (i < text.size() ? text[i] != end : end != '\0')) return std::nullopt;
  text.remove_prefix(i < text.size() ? i + 1 : i);
  return static_cast<uint16_t>(value);
}

}  // namespace

std::string FtnAddress::text() const {
  std::string out = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  if (point != 0) out += "." + std::to_string(point);
  return out;
}

std::optional<FtnAddress> parse_ftn_address(std::string_view text) {
  if (const size_t at = text.find('@'); at != std::string_view::npos) text = text.substr(0, at);
  FtnAddress a;
  const auto zone = take_number(text, ':');
  const auto net = zone ? take_number(text, '/') : std::nullopt;
  if (!net) return std::nullopt;
  const bool has_point = text.find('.') != std::string_view::npos;
  const auto node = take_number(text, has_point ? '.' : '\0');
  if (!node) return std::nullopt;
  std::optional<uint16_t> point = uint16_t{0};
  if (has_point) point = take_number(text, '\0');
  if (!point || !text.empty() || *zone == 0) return std::nullopt;
  a.zone = *zone;
  a.net = *net;
  a.node = *node;
  a.point = *point;
  return a;
}

}  // namespace qw
