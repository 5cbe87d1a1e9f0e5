#include "wall/wall_environment.h"

#include "door/sysop_log_writer.h"

namespace qw {

namespace {

// Far beyond any day's lines; more digits are no number of lines.
constexpr int kLargestLimit = 1000000;

}  // namespace

WallEnvironment wall_environment_from(const char* max_per_day, const char* web) {
  WallEnvironment env;
  if (max_per_day != nullptr) {
    const std::string value = max_per_day;
    int n = value.empty() ? -1 : 0;
    for (const char c : value) {
      if (c < '0' || c > '9' || n > kLargestLimit) {
        n = -1;
        break;
      }
      n = n * 10 + (c - '0');
    }
    if (n >= 0 && n <= kLargestLimit)
      env.max_per_day = n;
    else
      env.notes.push_back(std::string(kMaxPerDayVariable) + "=" + log_quoted(value) +
                          " is no number of lines: callers are not limited");
  }
  env.web_files = web == nullptr || std::string(web) != "0";
  return env;
}

}  // namespace qw
