// Figures of the window benchmarks: five runs, each the median frame of 20
// under this process's own Xvfb, printed as the median and range of the
// runs.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_common.hpp"
#include "ui/support/gl_window.hpp"

namespace bench {

inline constexpr int kFigureRuns = 5;

inline void print(const char* what, const Figure& f, const char* target = "") {
  std::printf("%-58s %8.2f ms  (%.2f – %.2f)%s\n", what, f.median, f.low, f.high, target);
}

// `fn` timed kFigureRuns times after one warm-up call.
template <class Fn>
Figure runs(Fn fn) {
  fn();
  std::vector<double> ms;
  for (int i = 0; i < kFigureRuns; ++i) {
    const auto start = Clock::now();
    fn();
    ms.push_back(ms_since(start));
  }
  return figure(ms);
}

// The first run warms up and is not counted.
template <class Fn>
Figure frames(ui::testing::GlWindow& window, Fn body) {
  std::vector<double> medians;
  for (int r = 0; r < kFigureRuns + 1; ++r) {
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
      const auto start = Clock::now();
      window.frame(body);
      ms.push_back(ms_since(start));
    }
    std::sort(ms.begin(), ms.end());
    if (r > 0) medians.push_back(ms[ms.size() / 2]);
  }
  return figure(medians);
}

}  // namespace bench
