// A command line taken apart the GNU way: short options ("-d DIR", "-hV"),
// long ones ("--dir DIR", "--dir=DIR", unambiguous abbreviations), "--"
// ending the options, and the operands, wherever they stand, kept in order.
// What the options mean is the program's; this is only their grammar.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qw {

struct OptionSpec {
  enum class Value { none, required, optional };  // optional: only as "--name=V" or "-nV"
  const char* long_name;
  char short_name;  // 0 for a long name only
  Value value = Value::none;
};

struct ParsedOptions {
  struct Found {
    size_t spec = static_cast<size_t>(-1);  // index into the table given
    bool has_value = false;
    std::string value;
  };
  std::vector<Found> options;  // in the order given
  std::vector<std::string> operands;

  enum class Problem { none, unknown, missing_value, unwanted_value };
  Problem problem = Problem::none;
  std::string offending;  // the option as typed ("--frob", "-x", "--dir")
};

}  // namespace qw
