// The command line parsed by the C library's getopt_long(), so options read
// as in every other GNU-style program.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/options.h"

namespace qw {

// `args` are the arguments after the program's name. Stops at the first
// problem, which it reports instead of printing anything.
ParsedOptions parse_options(const std::vector<std::string>& args,
                            std::span<const OptionSpec> specs);

}  // namespace qw
