// What every benchmark program shares: a clock and a way to stop on the
// first failure (a benchmark has nothing sensible to print after one).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class T>
T must(util::Result<T> r, const std::string& what) {
  if (!r.ok()) {
    std::fprintf(stderr, "%s: %s\n", what.c_str(), r.error().full().c_str());
    std::exit(1);
  }
  return std::move(r).value();
}

inline void must(util::Status s, const std::string& what) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", what.c_str(), s.error().full().c_str());
    std::exit(1);
  }
}

// Times `runs` calls of fn: the first (cold) time, the median, and what the
// last call returned.
template <class R>
struct Runs {
  double first_ms = 0;
  double median_ms = 0;
  R last{};
};

template <class Fn>
auto time_runs(int runs, Fn fn) {
  Runs<decltype(fn())> out;
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    out.last = fn();
    ms.push_back(ms_since(start));
  }
  out.first_ms = ms.front();
  std::sort(ms.begin(), ms.end());
  out.median_ms = ms[ms.size() / 2];
  return out;
}

// Values of several rounds: their median and range.
struct Figures {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  double median() {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }
  std::string range() {
    std::sort(values.begin(), values.end());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f..%.2f", values.front(), values.back());
    return buf;
  }
};

}  // namespace bench
