#include "platform/posix/posix_options.h"

#include <getopt.h>

#include <cstring>

namespace qw {

namespace {

// getopt_long() returns this plus a spec's index for an option with no short
// name, so every answer leads back to its spec.
constexpr int kLongOnly = 256;

// How the option that getopt_long() just stopped at was typed: the argument
// itself for a long one (up to any "="), "-x" for a short one.
std::string typed_option(char* const* argv, int index, int short_name) {
  if (index >= 1 && std::strncmp(argv[index], "--", 2) == 0) {
    const char* arg = argv[index];
    const char* equals = std::strchr(arg, '=');
    return equals != nullptr ? std::string(arg, equals) : std::string(arg);
  }
  return std::string("-") + static_cast<char>(short_name);
}

const OptionSpec* spec_named(std::span<const OptionSpec> specs, const std::string& typed) {
  for (const OptionSpec& spec : specs) {
    if (typed.size() > 2 && std::string(spec.long_name).rfind(typed.substr(2), 0) == 0)
      return &spec;
  }
  return nullptr;
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args,
                            std::span<const OptionSpec> specs) {
  // getopt_long() wants writable strings and a null-terminated array.
  std::vector<std::string> copies;
  copies.reserve(args.size() + 1);
  copies.emplace_back("quipwall");
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& copy : copies) argv.push_back(copy.data());
  argv.push_back(nullptr);

  // A leading ":" has a missing value reported apart from an unknown option.
  std::string short_options = ":";
  std::vector<option> long_options;
  for (size_t i = 0; i < specs.size(); ++i) {
    const OptionSpec& spec = specs[i];
    const int has_arg = spec.value == OptionSpec::Value::none       ? no_argument
                        : spec.value == OptionSpec::Value::required ? required_argument
                                                                    : optional_argument;
    const int code = spec.short_name != 0 ? spec.short_name : kLongOnly + static_cast<int>(i);
    long_options.push_back(option{spec.long_name, has_arg, nullptr, code});
    if (spec.short_name != 0) {
      short_options.push_back(spec.short_name);
      if (spec.value == OptionSpec::Value::required) short_options += ":";
      if (spec.value == OptionSpec::Value::optional) short_options += "::";
    }
  }
  long_options.push_back(option{nullptr, 0, nullptr, 0});

  ParsedOptions parsed;
  const int argc = static_cast<int>(copies.size());
  // The library keeps its place in globals: 0 starts it afresh.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int before = optind == 0 ? 1 : optind;
    const int code =
        getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
    if (code == -1) break;
    if (code == '?' || code == ':') {
      // optind has moved past a long option, not always past a short one.
      const int index = optind > before && optind - 1 < argc ? optind - 1 : before;
      parsed.offending = typed_option(argv.data(), index, optopt);
      parsed.problem =
          code == ':' ? ParsedOptions::Problem::missing_value : ParsedOptions::Problem::unknown;
      // "--help=x" names a known option that takes no value.
      if (code == '?' && std::strchr(argv[index], '=') != nullptr &&
          std::strncmp(argv[index], "--", 2) == 0 && spec_named(specs, parsed.offending))
        parsed.problem = ParsedOptions::Problem::unwanted_value;
      return parsed;
    }
    ParsedOptions::Found found;
    for (size_t i = 0; i < specs.size(); ++i) {
      const int spec_code =
          specs[i].short_name != 0 ? specs[i].short_name : kLongOnly + static_cast<int>(i);
      if (spec_code == code) found.spec = i;
    }
    if (optarg != nullptr) {
      found.has_value = true;
      found.value = optarg;
    }
    parsed.options.push_back(std::move(found));
  }
  for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(argv[i]);
  return parsed;
}

}  // namespace qw
