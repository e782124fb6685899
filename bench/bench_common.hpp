// What every benchmark program shares: a clock and a way to stop on the
// first failure (a benchmark has nothing sensible to print after one).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace bench {

// The machine's load over the last one and five minutes ("2.10 / 1.85"),
// printed beside figures taken on a shared machine.
inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " / " + five;
}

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

// Milliseconds of each of `runs` rounds of fn, in the order they ran; a
// round of `repeat` calls counts their mean.
template <class Fn>
std::vector<double> round_ms(int runs, Fn fn, int repeat = 1) {
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < repeat; ++i) fn();
    ms.push_back(ms_since(start) / repeat);
  }
  return ms;
}

// The median and range of some rounds.
struct Figure {
  double median = 0, low = 0, high = 0;
};

inline Figure figure(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

// CPU time of the calling thread, and of the whole process (every thread):
// figures a loaded machine stretches less than the wall clock.
inline double cpu_clock_ms(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}
inline double thread_cpu_ms() { return cpu_clock_ms(CLOCK_THREAD_CPUTIME_ID); }
inline double process_cpu_ms() { return cpu_clock_ms(CLOCK_PROCESS_CPUTIME_ID); }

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
