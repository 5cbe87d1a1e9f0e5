// FTN packets and one-liner bodies: what the writer makes, the reader reads
// back unchanged; what a hostile packet holds is refused whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/ftn_packet.h"
#include "net/oneliner.h"

namespace qw {
namespace {

const FtnAddress kPoint{21, 1, 100, 1}, kBoss{21, 1, 100, 0};

PackedMessage message(std::string from_user, std::string text) {
  PackedMessage m;
  m.from = {21, 1, 100, 0};
  m.to = {21, 1, 100, 0};
  m.date_time = fts_date_time({2027, 1, 2, 7, 30, 5});
  m.to_user = "IBBS1LINE";
  m.from_user = std::move(from_user);
  m.subject = "InterBBS Oneliner";
  m.text = std::move(text);
  return m;
}

Packet packet_of(std::vector<PackedMessage> messages) {
  Packet p;
  p.from = kPoint;
  p.to = kBoss;
  p.password = "secret";
  p.time = {2027, 1, 2, 7, 30, 5};
  p.messages = std::move(messages);
  return p;
}

std::string body(const std::string& author, const std::vector<std::string>& texts) {
  OutgoingOneliner o{{author, "Some BBS", texts}, "FSX_DAT", kPoint, 0x1234abcd, "QuipWall 1.0"};
  return oneliner_body(o);
}

TEST(FtnPacket, WhatTheWriterWritesTheReaderReadsBack) {
  struct Case {
    const char* name;
    std::string author;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"plain", "Ann", {"hello from here"}},
      {"longest author", std::string(36, 'A'), {"x"}},
      {"56-character text", "Bob", {std::string(56, 'w')}},
      {"CP437 high bytes", "J\x94rg", {"caf\x82 \xb0\xb1\xb2 \xe1"}},
      {"two lines", "Cy", {"one", "two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Packet written = packet_of({message(c.author, body(c.author, c.texts))});
    const std::string bytes = write_packet(written);
    const Result<Packet> read = read_packet(bytes);
    ASSERT_TRUE(read.ok()) << read.status();
    EXPECT_EQ(read->from, kPoint);
    EXPECT_EQ(read->to, kBoss);
    EXPECT_EQ(read->password, "secret");
    ASSERT_EQ(read->messages.size(), 1u);
    const PackedMessage& m = read->messages[0];
    EXPECT_EQ(m.from_user, c.author);
    EXPECT_EQ(m.to_user, "IBBS1LINE");
    EXPECT_EQ(m.subject, "InterBBS Oneliner");
    EXPECT_EQ(m.date_time, "02 Jan 27  07:30:05");
    const ReceivedBody b = parse_oneliner_body(m.text);
    EXPECT_EQ(b.area, "FSX_DAT");
    EXPECT_EQ(b.msgid, "21:1/100.1 1234abcd");
    EXPECT_EQ(b.charset, "CP437");
    ASSERT_TRUE(b.line.has_value());
    EXPECT_EQ(b.line->author, c.author);
    EXPECT_EQ(b.line->source, "Some BBS");
    EXPECT_EQ(b.line->texts, c.texts);
  }
}

TEST(FtnPacket, BodyIsTheOneLinerFormatEndedByCr) {
  EXPECT_EQ(body("Ann", {"hi"}),
            "AREA:FSX_DAT\r\x01MSGID: 21:1/100.1 1234abcd\r\x01"
            "CHRS: CP437 2\r"
            "\x01PID: QuipWall 1.0\rAuthor: Ann\rSource: Some BBS\rOneliner: hi\r"
            "\r--- QuipWall 1.0\r * Origin: Some BBS (21:1/100.1)\r");
}

TEST(FtnPacket, HeaderIsType2PlusWithThePointInIt) {
  const std::string bytes = write_packet(packet_of({}));
  ASSERT_EQ(bytes.size(), 58u + 2u);
  EXPECT_EQ(bytes[18], 2);                                     // packet type
  EXPECT_EQ(bytes.substr(40, 2), std::string("\x00\x01", 2));  // capability copy, swapped
  EXPECT_EQ(bytes.substr(44, 2), std::string("\x01\x00", 2));  // capability word
  EXPECT_EQ(bytes.substr(50, 2), std::string("\x01\x00", 2));  // origin point
}

TEST(FtnPacket, FSC0048PointNetIsTakenFromAuxNet) {
  std::string bytes = write_packet(packet_of({}));
  bytes[20] = bytes[21] = '\xff';  // origNet -1
  bytes[38] = 1;                   // auxNet 1
  const Result<Packet> read = read_packet(bytes);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->from, kPoint);
}

TEST(FtnPacket, HostilePacketsAreRefusedWhole) {
  const std::string good = write_packet(packet_of({message("Ann", body("Ann", {"hi"}))}));
  std::string wrong_type = good;
  wrong_type[18] = 1;
  std::string without_nul = good.substr(0, good.size() - 3);  // text's NUL and the end
  std::string bad_message_type = good;
  bad_message_type[58] = 3;
  std::string huge = good;  // the writer cuts what it writes; a hostile writer does not
  huge.insert(good.size() - 3, std::string(2 << 20, 'x'));
  std::string long_text = good;  // within the packet's bound, beyond a message's
  long_text.insert(good.size() - 3, std::string(kMaxMessageText + 1, 'x'));
  std::string long_name = good;
  long_name.replace(58 + 14 + 20 + 10, 0, std::string(40, 'N'));  // to-name over 36
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"truncated header", good.substr(0, 40)},
      {"header only, no end", good.substr(0, 58)},
      {"wrong packet type", wrong_type},
      {"message without NUL", without_nul},
      {"no terminator", good.substr(0, good.size() - 2)},
      {"2 MiB message", huge},
      {"message over 64 KiB", long_text},
      {"unknown message type", bad_message_type},
      {"name longer than 36", long_name},
      {"bytes after the end", good + "junk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Packet> read = read_packet(c.bytes);
    EXPECT_FALSE(read.ok());
    EXPECT_FALSE(read.status().message().empty());
  }
  EXPECT_TRUE(read_packet(good).ok());
  EXPECT_TRUE(read_packet(good + std::string("\0\0\x1a", 3)).ok()) << "padding of old tools";
}

TEST(OnelinerBody, AreaCountsOnlyOnTheFirstLine) {
  const ReceivedBody b = parse_oneliner_body("Hello\rAREA:FSX_DAT\rAuthor: Ann\rOneliner: x\r");
  EXPECT_EQ(b.area, "");
  ASSERT_TRUE(b.line.has_value());
  EXPECT_EQ(parse_oneliner_body("AREA:fsx_dat\r\nAuthor: A\r\nOneliner: y\r\n").area, "FSX_DAT");
  EXPECT_FALSE(parse_oneliner_body("AREA:FSX_DAT\rAuthor: A\r").line.has_value());
  EXPECT_FALSE(parse_oneliner_body("AREA:FSX_DAT\rOneliner: y\r").line.has_value());
}

TEST(OnelinerText, DecodedByItsCharsetIntoCp437) {
  struct Case {
    const char* charset;
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"CP437", "caf\x82", "caf\x82"},
      {"IBMPC", "\xb0", "\xb0"},
      {"UTF-8", "caf\xc3\xa9 \xe2\x96\x91", "caf\x82 \xb0"},
      {"UTF-8", "snow\xe2\x98\x83", "snow?"},    // no snowman in CP437
      {"UTF-8", "cut\xc3", "cut?"},              // sequence cut short
      {"UTF-8", "over\xc0\xaf", "over??"},       // overlong slash
      {"LATIN-1", "caf\xe9 \x9b", "caf\x82 ?"},  // 0x9B is C1 there, not a character
      {"", "caf\xe9", "caf?"},                   // no CHRS: ASCII
      {"KLINGON", "caf\xe9", "caf?"},            // unknown: ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + " " + c.in);
    EXPECT_EQ(decode_to_cp437(c.in, c.charset), c.out);
  }
}

TEST(OnelinerText, CleanedOfSequencesPipeCodesAndControls) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"\x1b[1;31mred\x1b[0m", "red"},
      {"|12pipe|07 code", "pipe code"},
      {"a|b |1x", "a|b |1x"},
      {"x|0|123y", "xy"},  // "|03" once the inner code is out: out too
      {"bell\x07 and\r\nbreak", "bell andbreak"},
      {"\x1b"
       "cESC c",
       "ESC c"},
      {"say \"hi\"", "say hi"},
      {"  padded  ", "padded"},
      {"\x1b[2J\x1b[H", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_imported_text(c.in), c.out) << c.in;
}

TEST(OnelinerText, SplitAtWordBoundaries) {
  const std::string sixty = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll";
  const std::vector<std::string> pieces = split_at_words(sixty, 56);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk");
  EXPECT_EQ(pieces[1], "llll");
  EXPECT_EQ(split_at_words(std::string(60, 'x'), 56),
            (std::vector<std::string>{std::string(56, 'x'), "xxxx"}));
  EXPECT_EQ(split_at_words(std::string(56, 'y'), 56).size(), 1u);
}

TEST(OnelinerText, AuthorWithSourceFitsItsColumns) {
  EXPECT_EQ(author_with_source("Ann", "Some BBS", 20), "Ann@Some BBS");
  EXPECT_EQ(author_with_source("Ann", "A Very Long Board Name", 20), "Ann@A Very Long Boar");
  EXPECT_EQ(author_with_source("Bartholomew Smithers", "The Board", 20), "Bartholome@The Board");
}

}  // namespace
}  // namespace qw
