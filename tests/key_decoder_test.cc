/*
 * Feeds terminal bytes to KeyDecoder and compares the keys that come out with the codes a PC
 * keyboard would give. Bytes enter through feed() with a time in milliseconds. An unfinished
 * sequence stays pending until more bytes settle it or the deadline passes, and finished keys
 * queue until take() removes them. Time is only an argument, so no test sleeps. The later tests
 * cover the deadline itself and the bounds of the queue.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/cp437.h"

namespace qw {
namespace {

// A key as the door sees it, comparable in one EXPECT.
struct Key {
  std::string text;
  int code;
  bool alt;
  bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Key& k) {
  os << (k.alt ? "alt " : "") << "code " << k.code << " text";
  // Printed as numbers, since the text may hold a NUL or control bytes. Going through unsigned
  // char keeps 0x82 at 130 instead of a negative value.
  for (unsigned char c : k.text) os << ' ' << static_cast<int>(c);
  return os;
}

Key ch(int c) { return {std::string(1, static_cast<char>(c)), c, false}; }
// An extended key has a NUL and the scan code as its text and the negated scan code as its code:
// cursor up, ext(72), is NUL and 'H' with code -72. The NUL is built by count because the literal
// "\0" would give an empty string.
Key ext(int scan) { return {std::string(1, '\0') + static_cast<char>(scan), -scan, false}; }
// Same text and code as ext(); only the flag tells the two apart.
Key alt(int scan) { return {std::string(1, '\0') + static_cast<char>(scan), -scan, true}; }

std::vector<Key> drain(KeyDecoder& d) {
  std::vector<Key> keys;
  while (auto k = d.take()) keys.push_back({k->text, k->code, k->alt});
  return keys;
}

// All input at t = 0, then well past the deadline.
std::vector<Key> decode(std::string_view bytes, bool byte_by_byte) {
  KeyDecoder d(40, cp437_from_unicode);
  if (byte_by_byte)
    for (char c : bytes) d.feed(std::string_view(&c, 1), 0);
  else
    d.feed(bytes, 0);
  // Without this a lone ESC would stay pending and never show up as a key, and an unfinished UTF-8
  // sequence would not give up its bytes.
  d.expire(1000);
  return drain(d);
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};
// Parameterised tests print a case by its name, not as a memory dump.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Some literals in the table are split, as in "\x1b" "c", because a hex escape swallows every hex
// digit that follows it. The trailing a in many rows proves that an ignored sequence ends exactly
// where it should and does not eat the next key.
TEST(KeyDecoder, TerminalInputBecomesPcKeys) {
  // clang-format off
  const std::vector<Case> cases = {
      // Ordinary bytes.
      {"letter", "a", {ch('a')}},
      {"enter", "\r", {ch(13)}},
      {"backspace as DEL", "\x7f", {ch(8)}},
      {"backspace as BS", "\x08", {ch(8)}},
      {"nul is no key", std::string("a\0b", 3), {ch('a'), ch('b')}},
      {"lone escape", "\x1b", {ch(27)}},
      // Cursor keys, both forms.
      {"up", "\x1b[A", {ext(72)}},
      {"down", "\x1b[B", {ext(80)}},
      {"right", "\x1b[C", {ext(77)}},
      {"left", "\x1b[D", {ext(75)}},
      {"app up", "\x1bOA", {ext(72)}},
      {"app down", "\x1bOB", {ext(80)}},
      {"app right", "\x1bOC", {ext(77)}},
      {"app left", "\x1bOD", {ext(75)}},
      {"ctrl-up modifier ignored", "\x1b[1;5A", {ext(72)}},
      // Home, End, Del in every form seen.
      {"home tilde", "\x1b[1~", {ext(71)}},
      {"home csi", "\x1b[H", {ext(71)}},
      {"home ss3", "\x1bOH", {ext(71)}},
      {"home rxvt", "\x1b[7~", {ext(71)}},
      {"end tilde", "\x1b[4~", {ext(79)}},
      {"end csi", "\x1b[F", {ext(79)}},
      {"end ss3", "\x1bOF", {ext(79)}},
      {"del", "\x1b[3~", {ext(83)}},
      {"ins pgup pgdn", "\x1b[2~\x1b[5~\x1b[6~", {ext(82), ext(73), ext(81)}},
      // Function keys.
      {"f1-f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(59), ext(60), ext(61), ext(62)}},
      {"f5", "\x1b[15~", {ext(63)}},
      {"f6", "\x1b[17~", {ext(64)}},
      {"f10", "\x1b[21~", {ext(68)}},
      {"ctrl-f1 csi form", "\x1b[1;5P", {ext(59)}},
      {"linux console f1, f5", "\x1b[[A\x1b[[E", {ext(59), ext(63)}},
      {"keypad enter and digit", "\x1bOM\x1bOq", {ch('\r'), ch('1')}},
      // Alt keys: ESC and the key.
      {"alt-x", "\x1bx", {alt(45)}},
      {"alt-shift-x", "\x1bX", {alt(45)}},
      {"alt-r", "\x1br", {alt(19)}},
      {"alt-h", "\x1bh", {alt(35)}},
      {"alt-j", "\x1bj", {alt(36)}},
      {"alt-c", "\x1b" "c", {alt(46)}},
      {"alt-minus", "\x1b-", {alt(130)}},
      {"alt-equals", "\x1b=", {alt(131)}},
      {"alt-1, alt-0", "\x1b" "1\x1b" "0", {alt(120), alt(129)}},
      {"alt-o alone", "\x1bO", {alt(24)}},
      {"alt-o then space", "\x1bO ", {alt(24), ch(' ')}},
      // ESC before a key that has no Alt form is ESC and that key.
      {"escape comma", "\x1b,", {ch(27), ch(',')}},
      {"escape enter", "\x1b\r", {ch(27), ch(13)}},
      {"escape escape", "\x1b\x1b", {ch(27), ch(27)}},
      {"escape then up", "\x1b\x1b[A", {ch(27), ext(72)}},
      {"high byte after escape is no alt", "\x1b\xe1", {ch(27), ch(0xE1)}},
      // Sequences that are no key here vanish whole.
      {"shift-tab", "\x1b[Za", {ch('a')}},
      {"f11", "\x1b[23~a", {ch('a')}},
      {"device attributes report", "\x1b[?1;2ca", {ch('a')}},
      {"mouse report", "\x1b[<0;10;5Ma", {ch('a')}},
      {"intermediate byte", "\x1b[1 qa", {ch('a')}},
      {"unknown ss3", "\x1bOZa", {ch('a')}},
      {"overlong parameters", "\x1b[" + std::string(40, '1') + "~a", {ch('a')}},
      {"number too big for any key", "\x1b[111111111111111~a", {ch('a')}},
      {"leading zeros", "\x1b[0003~", {ext(83)}},
      {"cut short by the next key", "\x1b[1\x1b[B", {ext(80)}},
      {"unfinished csi", "\x1b[", {}},
      {"unfinished csi with parameters", "\x1b[15", {}},
      // UTF-8 from the terminal comes back as CP437; other bytes as typed.
      {"e acute", "\xc3\xa9", {ch(0x82)}},
      {"light shade", "\xe2\x96\x91", {ch(0xB0)}},
      {"sharp s", "\xc3\x9f", {ch(0xE1)}},
      {"no cp437 form", "\xe2\x82\xac" "a", {ch('a')}},
      {"stray continuation", "\x82", {ch(0x82)}},
      {"lead without continuation", "\xc3x", {ch(0xC3), ch('x')}},
      {"unfinished utf-8", "\xe2\x96", {ch(0xE2), ch(0x96)}},
      {"overlong utf-8", "\xe0\x81\x81", {ch(0xE0), ch(0x81), ch(0x81)}},
      {"byte that never leads", "\xff", {ch(0xFF)}},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes, false), c.keys) << c.name;
    // Reads may split a sequence anywhere, so the result must not depend on it. For cursor up, the
    // ESC and the bracket wait in the decoder until the A completes the key.
    EXPECT_EQ(decode(c.bytes, true), c.keys) << c.name << ", one byte per read";
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheDeadline) {
  KeyDecoder d(40);
  d.feed("\x1b", 100);
  EXPECT_TRUE(d.pending());
  // The ESC came at 100 and the limit is 40, so the deadline is 140 and 30 ms are left at 110. The
  // deadline itself already counts as passed: 139 gives nothing, 140 gives the key.
  EXPECT_EQ(d.ms_to_deadline(110), 30);
  d.expire(139);
  EXPECT_FALSE(d.has_key());
  d.expire(140);
  EXPECT_EQ(drain(d), (std::vector<Key>{ch(27)}));
  EXPECT_FALSE(d.pending());
  // With nothing pending there is no deadline, and -1 says so.
  EXPECT_EQ(d.ms_to_deadline(140), -1);
}

TEST(KeyDecoder, TimingTellsAltFromEscapeThenKey) {
  struct Timed {
    int64_t x_at;
    std::vector<Key> keys;
  };
  for (const Timed& t :
       {Timed{20, {alt(45)}}, Timed{40, {ch(27), ch('x')}}, Timed{500, {ch(27), ch('x')}}}) {
    KeyDecoder d(40);
    d.feed("\x1b", 0);
    // At 20 the x still joins the ESC as Alt-X. At 40 the deadline has just been reached, so the
    // ESC becomes a key of its own before the x is read.
    d.feed("x", t.x_at);  // no expire() in between: feed() must settle first
    EXPECT_EQ(drain(d), t.keys) << "x at " << t.x_at;
  }
}

TEST(KeyDecoder, DeadlineRunsFromTheLastByte) {
  // A sequence that trickles in over a slow link is still one key.
  KeyDecoder d(40);
  d.feed("\x1b[1", 0);
  d.expire(30);
  d.feed("5", 30);
  // Counted from the first byte, the deadline would have been 40 and the sequence lost by now.
  // Counted from the 5 at 30 it is 70, so the tilde at 60 still completes F5.
  d.expire(60);
  EXPECT_TRUE(d.pending());
  d.feed("~", 60);
  EXPECT_EQ(drain(d), (std::vector<Key>{ext(63)}));
}

TEST(KeyDecoder, KeysQueueInOrderAndPeekLeavesThem) {
  KeyDecoder d(40);
  d.feed("ab\x1b[D", 0);
  // peek() gives a null pointer on an empty queue, so this guards the two reads below.
  ASSERT_NE(d.peek(), nullptr);
  EXPECT_EQ(d.peek()->text, "a");
  EXPECT_EQ(d.peek()->text, "a");
  d.take();
  EXPECT_EQ(drain(d), (std::vector<Key>{ch('b'), ext(75)}));
  EXPECT_EQ(d.peek(), nullptr);
}

TEST(KeyDecoder, WithoutACharacterSetTextAboveAsciiIsDropped) {
  KeyDecoder d(40);
  d.feed("\xc3\xa9x", 0);
  // The two bytes of the accented letter vanish together as one character, rather than coming
  // through as two odd keys.
  EXPECT_EQ(drain(d), (std::vector<Key>{ch('x')}));
}

std::vector<Key> chars(size_t n, char c) { return std::vector<Key>(n, ch(c)); }

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Type-ahead is bounded and the sysop's Alt keys jump a long queue, so a
// paste cannot bury Alt-X behind minutes of menu redraws.
TEST(KeyDecoder, TypeAheadIsBoundedAndAltKeysJumpALongQueue) {
  constexpr size_t kInOrder = KeyDecoder::kTypeAheadInOrder;
  constexpr size_t kBound = KeyDecoder::kMaxQueuedKeys;
  // Four keys longer than the part that keeps its order, so an Alt key fed after it must land in
  // front of exactly those last four.
  const std::string paste(kInOrder + 4, 'p');
  struct Step {
    std::string bytes;  // fed at t = 0
    size_t take = 0;    // keys taken afterwards
  };
  struct Case {
    const char* name;
    size_t max_keys;
    // Steps run in order on one decoder. In the case that takes keys, the double paste leaves 2 *
    // kInOrder + 8 letters. Taking kInOrder + 1 keys removes the first kInOrder letters and Alt-X,
    // so kInOrder + 8 remain. Alt-J then goes in after the first kInOrder of them, with 8 behind
    // it.
    std::vector<Step> steps;
    std::vector<Key> left;
  };
  // clang-format off
  const Case cases[] = {
      {"the rest is dropped", 4, {{"abcdef"}}, {ch('a'), ch('b'), ch('c'), ch('d')}},
      {"a few keys typed ahead keep their order", kBound, {{"ab\x1bxc"}},
       {ch('a'), ch('b'), alt(45), ch('c')}},
      {"a long queue is jumped", kBound, {{paste + "\x1bj"}},
       chars(kInOrder, 'p') + std::vector<Key>{alt(36)} + chars(4, 'p')},
      {"alt keys keep their order", kBound, {{paste + "\x1bx\x1bj"}},
       chars(kInOrder, 'p') + std::vector<Key>{alt(45), alt(36)} + chars(4, 'p')},
      {"alt keys taken, the next jumps what is left", kBound,
       {{paste + paste + "\x1bx", kInOrder + 1}, {"\x1bj"}},
       chars(kInOrder, 'p') + std::vector<Key>{alt(36)} + chars(paste.size() * 2 - 2 * kInOrder, 'p')},
      {"a full queue gives up its newest key", 3, {{"abc\x1bh"}}, {ch('a'), ch('b'), alt(35)}},
      {"hot keys alone fill it", 2, {{"\x1bx\x1bj\x1bh"}}, {alt(45), alt(36)}},
      {"taking makes room", 2, {{"ab", 1}, {"c"}}, {ch('b'), ch('c')}},
      {"extended keys queue like ordinary ones", 2, {{"\x1b[A\x1b[B\x1b[C\x1bx"}},
       {ext(72), alt(45)}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // When the queue is full, an ordinary or extended key is dropped, while an Alt key pushes out
    // the newest key that is not one. With room for 3, "abc" and Alt-H leave a, b and Alt-H. Once
    // only Alt keys are queued, a further one is dropped as well.
    KeyDecoder d(40, nullptr, c.max_keys);
    for (const Step& step : c.steps) {
      d.feed(step.bytes, 0);
      for (size_t i = 0; i < step.take; ++i) d.take();
    }
    EXPECT_EQ(drain(d), c.left) << c.name;
  }
}

TEST(KeyDecoder, PasteOfAWholeFileKeepsAFewHundredKeysAndAltXNearTheFront) {
  KeyDecoder d;
  d.feed(std::string(200 * 1024, 'a') + "\x1bx", 0);
  // Must come before drain(), which empties the queue. The Alt key took the place of a letter, so
  // the count stays exactly at the bound.
  EXPECT_EQ(d.queued(), KeyDecoder::kMaxQueuedKeys);
  // The index counts from zero, so this is the key right after the letters that keep their order.
  EXPECT_EQ(drain(d)[KeyDecoder::kTypeAheadInOrder], alt(45));
}

}  // namespace
}  // namespace qw
