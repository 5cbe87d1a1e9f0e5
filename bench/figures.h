// How every benchmark states a comparison: the median of per-round figures
// with the 10th to 90th percentiles beside it, the target beside that, and
// the machine's load when the series began, so a reader can tell a quiet run
// from a busy one.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qw::bench {

// Median and the 10th and 90th percentiles of a series.
struct Spread {
  double median = 0, p10 = 0, p90 = 0;
};
inline Spread spread_of(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) {
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
  };
  s.median = at(0.5);
  s.p10 = at(0.1);
  s.p90 = at(0.9);
  return s;
}

// The one-minute load average now, -1 when it cannot be read.
inline double load_average() {
  double load[1] = {-1};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// "  <what>  median M  p10-p90 A-B  <target>"
inline void print_spread(const char* what, const std::vector<double>& v, const char* target,
                         const char* format = "%.2f") {
  const Spread s = spread_of(v);
  char line[256];
  std::snprintf(line, sizeof line, "  %%-34s median %s  p10-p90 %s-%s  %%s\n", format, format,
                format);
  std::printf(line, what, s.median, s.p10, s.p90, target);
}

// The heading of a series: what it compares, its rounds, and the load at its
// start (to be read before the rounds run).
inline void print_series(const char* what, int rounds, double load_at_start) {
  std::printf("%s, %d rounds; load average %.2f at the start:\n", what, rounds, load_at_start);
}

}  // namespace qw::bench
