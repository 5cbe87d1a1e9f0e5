// InterBBS one-liners as echomail: a message To "IBBS1LINE" with the subject
// "InterBBS Oneliner" whose body holds "Author: ", "Source: " and one or more
// "Oneliner: " lines, each ended by CR, after the FTS-0004 area line and the
// kludges (FTS-0009 MSGID, FTS-5003 CHRS) and before the tear and origin
// lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/ftn_address.h"

namespace qw {

inline constexpr std::string_view kOnelinerRecipient = "IBBS1LINE";
inline constexpr std::string_view kOnelinerSubject = "InterBBS Oneliner";

// What a one-liner says, in code page 437.
struct Oneliner {
  std::string author;
  std::string source;  // the BBS it was written on
  std::vector<std::string> texts;
};

struct OutgoingOneliner {
  Oneliner line;
  std::string area;
  FtnAddress origin;
  uint32_t serial = 0;  // the MSGID's serial
  std::string program;  // "QuipWall 1.0": PID and tear line
};

// The message body, CR-ended lines, in code page 437 (CHRS: CP437 2).
std::string oneliner_body(const OutgoingOneliner& out);

// What a received message body says, as far as the wall cares.
struct ReceivedBody {
  std::string area;              // from the first line's "AREA:", empty for none
  std::string msgid;             // the MSGID kludge's value, empty for none
  std::string charset;           // the CHRS kludge's first word, upper-cased; empty for none
  std::optional<Oneliner> line;  // present when an Author and a Oneliner line are there
};

// Splits at CR (a LF after it, or alone, ends a line too). Values are taken
// as they stand: decode_to_cp437 and clean_imported_text make them fit.
ReceivedBody parse_oneliner_body(std::string_view body);

// `text` in the character set `charset` names (CP437 and its aliases,
// UTF-8, LATIN-1 and its aliases; anything else, or none, as ASCII), as code
// page 437; characters it lacks become '?'.
std::string decode_to_cp437(std::string_view text, std::string_view charset);

// What may reach the wall and a terminal of a text from elsewhere: ANSI
// sequences (ESC and what belongs to it), pipe colour codes (|NN), control
// bytes and double quotes taken out; blanks at either end too.
std::string clean_imported_text(std::string_view text);

// Pieces of at most `width` bytes, broken at the last blank that fits and
// at `width` within a word longer than that; blanks at the breaks dropped.
std::vector<std::string> split_at_words(std::string_view text, size_t width);

// "name@source" fitted to `width` bytes: the source is cut first, but the
// name keeps at least a few letters.
std::string author_with_source(std::string_view name, std::string_view source, size_t width);

// The id of a message without a MSGID: a hash of what it says.
std::string content_id(const Oneliner& line);

// The address at the front of a MSGID's value ("21:1/100.1 1a2b3c4d").
std::optional<FtnAddress> msgid_origin(std::string_view msgid);

}  // namespace qw
