#include "platform/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace qw {
namespace {

using namespace std::string_literals;

std::string decode(TelnetFilter& filter, std::string bytes) {
  const size_t kept = filter.decode(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  EXPECT_LE(kept, bytes.size());
  bytes.resize(kept);
  return bytes;
}

std::string decode(const std::string& bytes) {
  TelnetFilter filter;
  return decode(filter, bytes);
}

// Received bytes and what the caller typed. Every stream is also fed in two
// reads split at every position, and must come out the same.
// clang-format off
const struct {
  const char* what;
  std::string wire, caller;
} kCases[] = {
    {"plain bytes pass", "hello"s, "hello"s},
    {"Enter as CR LF", "a\r\n"s, "a\r"s},
    {"Enter as CR NUL", "a\r\0b"s, "a\rb"s},
    {"Enter as CR alone", "a\rb"s, "a\rb"s},
    {"CR CR LF is two Enters", "\r\r\n"s, "\r\r"s},
    {"a lone LF stays", "a\nb"s, "a\nb"s},
    {"NUL outside CR NUL stays", "\0a"s, "\0a"s},
    {"IAC IAC is 255", "a\xFF\xFF" "b"s, "a\xFF" "b"s},
    {"CR then IAC IAC", "\r\xFF\xFF"s, "\r\xFF"s},
    {"negotiation is dropped", "\xFF\xFB\x01" "a\xFF\xFD\x03" "b\xFF\xFC\xFF\xFF\xFE\x00" "c"s, "abc"s},
    {"an option byte that looks like CR", "\xFF\xFD\r\n"s, "\n"s},
    {"two-byte commands are dropped", "a\xFF\xF1" "b\xFF\xF9" "c\xFF\xF0" "d"s, "abcd"s},
    {"subnegotiation is dropped", "a\xFF\xFA\x18\x00VT100\xFF\xF0" "b"s, "ab"s},
    {"IAC IAC inside a subnegotiation", "a\xFF\xFA\x1F\xFF\xFF\xF0\x50\xFF\xF0" "b"s, "ab"s},
    {"CR and IAC inside a subnegotiation", "\xFF\xFA\x18\r\n\xFF\xF0\n"s, "\n"s},
    {"a lost SE ends the subnegotiation", "\xFF\xFA\x18xx\xFF\xFD\x01" "a"s, "a"s},
    {"a lost SE before IAC NOP", "\xFF\xFA\x18xx\xFF\xF1" "a"s, "a"s},
    {"an unfinished command at the end", "a\xFF"s, "a"s},
    {"an unfinished subnegotiation", "a\xFF\xFA\x18xyz"s, "a"s},
};
// clang-format on

TEST(TelnetFilter, DecodesTheTable) {
  for (const auto& c : kCases) EXPECT_EQ(decode(c.wire), c.caller) << c.what;
}

TEST(TelnetFilter, StateCarriesAcrossReadsAtEverySplit) {
  for (const auto& c : kCases) {
    for (size_t at = 0; at <= c.wire.size(); ++at) {
      TelnetFilter filter;
      const std::string first = decode(filter, c.wire.substr(0, at));
      EXPECT_EQ(first + decode(filter, c.wire.substr(at)), c.caller)
          << c.what << " split at " << at;
    }
  }
}

TEST(TelnetFilter, EnterAtTheEndOfOneReadIsSeenAtOnce) {
  TelnetFilter filter;
  EXPECT_EQ(decode(filter, "a\r"), "a\r");
  EXPECT_EQ(decode(filter, "\0"s), "");
  EXPECT_EQ(decode(filter, "\r"), "\r");
  EXPECT_EQ(decode(filter, "\n"), "");
  EXPECT_EQ(decode(filter, "\r"), "\r");
  EXPECT_EQ(decode(filter, "x"), "x");  // not a line end: kept after the CR
}

TEST(TelnetFilter, EncodeDoublesOnly255) {
  std::string out = "kept";
  TelnetFilter::encode(
      "\xFF"
      "a\r\n\0\xFF\xFF"s,
      out);
  EXPECT_EQ(out,
            "kept\xFF\xFF"
            "a\r\n\0\xFF\xFF\xFF\xFF"s);
  out.clear();
  TelnetFilter::encode("", out);
  EXPECT_EQ(out, "");
  // Every byte value survives a trip through both, CR (eaten with its LF or
  // NUL) set aside.
  std::string all;
  for (int b = 0; b < 256; ++b)
    if (b != '\r') all.push_back(static_cast<char>(b));
  std::string wire;
  TelnetFilter::encode(all + all, wire);
  EXPECT_EQ(decode(wire), all + all);
}

// Off only by "0" on a socket, on only by "1" elsewhere.
TEST(TelnetFilter, Switch) {
  EXPECT_TRUE(telnet_switch_on("1", false));
  for (const char* off : {"", "0", "yes", "1 ", "11"})
    EXPECT_FALSE(telnet_switch_on(off, false)) << off;
  EXPECT_FALSE(telnet_switch_on(nullptr, false));
  EXPECT_FALSE(telnet_switch_on("0", true));
  for (const char* on : {"", "1", "yes", "0 "}) EXPECT_TRUE(telnet_switch_on(on, true)) << on;
  EXPECT_TRUE(telnet_switch_on(nullptr, true));
}

}  // namespace
}  // namespace qw
