// FTN addresses, zone:net/node.point, as the network writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qw {

struct FtnAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  // "21:1/100.1"; the point only when there is one.
  std::string text() const;
  friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
};

// "zone:net/node" with an optional ".point" and "@domain" (dropped); every
// number decimal and within 16 bits, the zone at least 1.
std::optional<FtnAddress> parse_ftn_address(std::string_view text);

}  // namespace qw
