#include "wall/wall_config.h"

#include <algorithm>

#include "door/text.h"

namespace qw {

namespace {

constexpr int kLargestValue = 32767;
// Seven lines of names and numbers; what lies beyond is never used.
constexpr size_t kConfigReadLimit = 64 * 1024;

constexpr const char* kWhatItHolds =
    "it must hold seven lines: 2-3 sysop's first and last name, 5 screen name, 6 wall size, "
    "7 Name or not";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What is worth a note about the wall size line, or nothing.
std::string wall_size_note(const std::string& line, int value) {
  const size_t first = line.find_first_not_of(' ');
  const size_t digit = first == std::string::npos ? first : line.find_first_not_of("+-", first);
  const bool number = digit != std::string::npos && digit <= first + 1 && is_digit(line[digit]);
  if (!number) return "holds no number (\"" + line + "\"): the wall keeps only the newest line";
  if (value < 1)
    return "is " + std::to_string(value) + ", below 1: the wall keeps only the newest line";
  if (value > kMaxWallLines)
    return "is " + std::to_string(value) + ", above 18: the wall keeps 18 lines";
  return "";
}

}  // namespace

int wall_size_value(std::string_view line) {
  size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  // A sign may lead the number; any value below 1 keeps only the newest line.
  const bool negative = line[i] == '-';
  if (line[i] == '-' || line[i] == '+') ++i;
  int value = 0;
  for (; i < line.size() && is_digit(line[i]); ++i)
    value = std::min(kLargestValue, value * 10 + (line[i] - '0'));
  if (i + 1 < line.size() && line[i] == '.' && line[i + 1] >= '5' && is_digit(line[i + 1]))
    value = std::min(kLargestValue, value + 1);
  return negative ? -value : value;
}

std::string sysop_name_from(std::string_view first, std::string_view last) {
  const size_t begin = last.find_first_not_of(' ');
  const std::string_view trimmed = begin == std::string_view::npos
                                       ? std::string_view()
                                       : last.substr(begin, last.find_last_not_of(' ') + 1 - begin);
  if (trimmed.empty() || trimmed == "-") return proper_case(first);
  return proper_case(first) + " " + proper_case(last);
}

Result<WallConfig> read_wall_config(FileSystem& files, std::string_view path) {
  const Result<std::string> data = files.read_file(path, kConfigReadLimit);
  if (!data) {
    return Status::error(std::string(path) +
                         (files.exists(path) ? " cannot be read: " : " not found: ") +
                         kWhatItHolds);
  }
  WallConfig config;
  const std::vector<std::string> lines = split_lines(*data);
  const size_t count = std::min(lines.size(), config.lines.size());
  std::copy_n(lines.begin(), count, config.lines.begin());
  if (count < config.lines.size()) {
    return Status::error(std::string(path) + " is too short (" + std::to_string(count) +
                         " lines): " + kWhatItHolds);
  }
  // An empty name, or one ending in a directory, would make the screens
  // hidden files (".ANS") that reading the wall never finds.
  const std::string& base = config.lines[4];
  if (base.empty() || base.back() == '/') {
    return Status::error(std::string(path) + " line 5 names no screen file: " + kWhatItHolds);
  }
  // The screens are written after every change: a directory that is not
  // there would leave every caller a wall that never shows.
  const size_t slash = base.rfind('/');
  if (slash != std::string::npos && slash > 0 && !files.exists(base.substr(0, slash))) {
    return Status::error(std::string(path) + " line 5 puts the screens in " +
                         base.substr(0, slash) + ", which does not exist: " + kWhatItHolds);
  }
  const int size = wall_size_value(config.lines[5]);
  if (const std::string note = wall_size_note(config.lines[5], size); !note.empty())
    config.notes.push_back(std::string(path) + " line 6 " + note);
  config.max_lines = std::min(size, kMaxWallLines);
  if (size > kMaxWallLines) config.lines[5] = "18";
  // Compared with the caller's name, whose blanks are squeezed the same way.
  config.sysop_name = squeeze_blanks(sysop_name_from(config.lines[1], config.lines[2]));
  config.display_base_name = config.lines[4];
  config.name_option = proper_case(config.lines[6]);
  return config;
}

}  // namespace qw
