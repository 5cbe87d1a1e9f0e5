// The caller's bytes to keys: what real terminals and telnet clients send for
// Enter, Backspace, cursor and function keys and UTF-8, in one read, byte by
// byte and spread over time.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/caller_key_decoder.h"
#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace qw {
namespace {

const std::string ESC = "\x1b";
std::string ext(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }
std::string ch(int c) { return std::string(1, static_cast<char>(c)); }

std::vector<std::string> drain(CallerKeyDecoder& d) {
  std::vector<std::string> keys;
  while (auto k = d.take()) keys.push_back(*k);
  return keys;
}

// All input at t = 0, then well past the deadline.
std::vector<std::string> decode(std::string_view bytes, bool byte_by_byte) {
  CallerKeyDecoder d(cp437_from_unicode);
  if (byte_by_byte)
    for (char c : bytes) d.feed(std::string_view(&c, 1), 0);
  else
    d.feed(bytes, 0);
  d.expire(1000);
  return drain(d);
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> keys;
};

TEST(CallerKeyDecoder, WhatTerminalsSendBecomesKeys) {
  using namespace scan;
  // clang-format off
  const std::vector<Case> cases = {
      {"enter_cr_lf", "a\r\nb", {"a", "\r", "b"}},
      {"enter_cr_nul", std::string("a\r\0b", 4), {"a", "\r", "b"}},
      {"enter_cr_alone", "a\rb", {"a", "\r", "b"}},
      {"two_enters_cr_lf", "\r\n\r\n", {"\r", "\r"}},
      {"cr_cr_is_two_enters", "\r\r\n", {"\r", "\r"}},
      {"lone_lf_stays", "a\nb", {"a", "\n", "b"}},
      {"lone_nul_stays", std::string("a\0", 2), {"a", ch(0)}},
      {"lf_after_the_cr_lf_is_a_key", "\r\n\n", {"\r", "\n"}},
      {"del_is_backspace", "ab\x7f", {"a", "b", "\b"}},
      {"bs_stays", "\b", {"\b"}},
      {"csi_arrows", ESC + "[A" + ESC + "[B" + ESC + "[C" + ESC + "[D",
       {ext(kUp), ext(kDown), ext(kRight), ext(kLeft)}},
      {"ss3_arrows", ESC + "OA" + ESC + "OD", {ext(kUp), ext(kLeft)}},
      {"tilde_keys", ESC + "[1~" + ESC + "[2~" + ESC + "[3~" + ESC + "[4~" + ESC + "[5~" + ESC + "[6~",
       {ext(kHome), ext(kIns), ext(kDel), ext(kEnd), ext(kPgUp), ext(kPgDn)}},
      {"home_end_letters", ESC + "[H" + ESC + "[F" + ESC + "OH" + ESC + "[K",
       {ext(kHome), ext(kEnd), ext(kHome), ext(kEnd)}},
      {"f1_to_f4", ESC + "OP" + ESC + "OQ" + ESC + "OR" + ESC + "OS",
       {ext(kF1), ext(kF1 + 1), ext(kF1 + 2), ext(kF1 + 3)}},
      {"f5_f10_f11_f12", ESC + "[15~" + ESC + "[21~" + ESC + "[23~" + ESC + "[24~",
       {ext(kF1 + 4), ext(kF1 + 9), ext(kF11), ext(kF12)}},
      {"linux_console_f1", ESC + "[[A", {ext(kF1)}},
      {"modifiers_ignored", ESC + "[1;5C" + ESC + "[3;2~", {ext(kRight), ext(kDel)}},
      {"no_key_here_dropped_whole", ESC + "[Z" + ESC + "[?25h" + ESC + "[200~x", {"x"}},
      {"position_report_is_no_key", "a" + ESC + "[12;40R" + "b", {"a", "b"}},
      {"caller_has_no_alt", ESC + "x", {ESC, "x"}},
      {"escape_escape", ESC + ESC, {ESC, ESC}},
      {"lone_escape_after_the_deadline", "ab" + ESC, {"a", "b", ESC}},
      {"unfinished_sequence_dropped", "a" + ESC + "[1", {"a"}},
      {"escape_cuts_a_sequence_short", ESC + "[1" + ESC + "[A", {ext(kUp)}},
      {"utf8_is_its_cp437_byte", "caf\xC3\xA9 \xC3\xBF", {"c", "a", "f", "\x82", " ", "\x98"}},
      {"utf8_three_bytes", "\xE2\x95\x90\xE2\x96\x88", {"\xCD", "\xDB"}},
      {"utf8_without_cp437_refused", "\xE2\x82\xAC" "a", {"a"}},
      {"utf8_arrow_never_a_control_byte", "\xE2\x86\x90", {}},
      {"cp437_byte_not_utf8_passes", "\x82\xDA", {"\x82", "\xDA"}},
      {"lead_without_continuation_passes", "\xC3" "a", {"\xC3", "a"}},
      {"overlong_passes_as_typed", "\xC0\x80", {"\xC0", "\x80"}},
      {"overlong_three_bytes_pass", "\xE0\x80\x80", {"\xE0", "\x80", "\x80"}},
      // The shortest three-byte form begins at U+0800, which has no CP437 byte.
      {"overlong_below_ascii_end", "\xE0\x80\xAF", {"\xE0", "\x80", "\xAF"}},
      {"overlong_at_two_bytes_start", "\xE0\x82\x80", {"\xE0", "\x82", "\x80"}},
      {"shortest_three_bytes_refused", "\xE0\xA0\x80", {}},
      {"surrogate_passes", "\xED\xA0\x80", {"\xED", "\xA0", "\x80"}},
      {"beside_surrogates_refused", "\xED\x9F\xBF\xEE\x80\x80", {}},
      {"past_the_last_code_point_passes", "\xF4\x90\x80\x80", {"\xF4", "\x90", "\x80", "\x80"}},
      {"last_code_point_refused", "\xF4\x8F\xBF\xBF", {}},
      {"keypad_enter", ESC + "OM", {"\r"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const bool byte_by_byte : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byte_by_byte ? " byte by byte" : " in one read"));
      EXPECT_EQ(decode(c.bytes, byte_by_byte), c.keys);
    }
  }
}

TEST(CallerKeyDecoder, ASequenceSplitAcrossReadsWithinTheDeadlineIsOneKey) {
  CallerKeyDecoder d(cp437_from_unicode, 50);
  d.feed(ESC, 0);
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.ms_to_deadline(10), 40);
  d.expire(49);
  EXPECT_FALSE(d.has_key());
  d.feed("[D", 49);
  EXPECT_EQ(drain(d), std::vector<std::string>{ext(scan::kLeft)});
  // The same with the UTF-8 of a character.
  d.feed("\xC3", 100);
  d.feed("\xA9", 120);
  EXPECT_EQ(drain(d), std::vector<std::string>{"\x82"});
}

TEST(CallerKeyDecoder, AnEscapeLeftAloneIsTheEscapeKeyOnceTheDeadlinePasses) {
  CallerKeyDecoder d(cp437_from_unicode, 50);
  d.feed(ESC, 0);
  d.expire(49);
  EXPECT_FALSE(d.has_key());
  d.expire(50);
  EXPECT_EQ(drain(d), std::vector<std::string>{ESC});
  EXPECT_FALSE(d.pending());
  // Late bytes after a settled ESC are keys of their own.
  d.feed(ESC, 100);
  d.feed("[A", 200);
  EXPECT_EQ(drain(d), (std::vector<std::string>{ESC, "[", "A"}));
}

TEST(CallerKeyDecoder, EnterWaitsForNothing) {
  CallerKeyDecoder d(cp437_from_unicode, 50);
  d.feed("\r", 0);
  // The CR is a key at once, and nothing counts as pending: no wait after it.
  EXPECT_EQ(drain(d), std::vector<std::string>{"\r"});
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(d.ms_to_deadline(0), -1);
  // The LF of the same Enter may come in the next read, however late.
  d.feed("\n", 5000);
  EXPECT_TRUE(drain(d).empty());
}

TEST(CallerKeyDecoder, PositionReportIsKeptApartFromTheKeys) {
  CallerKeyDecoder d(cp437_from_unicode);
  d.feed("y" + ESC + "[3;", 0);
  EXPECT_FALSE(d.take_position());
  d.feed("2R", 1);
  const auto p = d.take_position();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->row, 3);
  EXPECT_EQ(p->col, 2);
  EXPECT_FALSE(d.take_position()) << "taken once";
  EXPECT_EQ(drain(d), std::vector<std::string>{"y"});
}

TEST(CallerKeyDecoder, ResetForgetsQueuedAndHalfReadKeys) {
  CallerKeyDecoder d(cp437_from_unicode);
  d.feed("ab" + ESC + "[", 0);
  d.reset();
  d.feed("A", 1);
  EXPECT_EQ(drain(d), std::vector<std::string>{"A"});
}

}  // namespace
}  // namespace qw
