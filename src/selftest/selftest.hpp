// The built-in self-test: a scratch cache filled with the demo mailboxes, a
// fixed sequence of named checks of the store, the query language, local
// rules, the engine with the demo backend, server rules, folders and tags.
// It stops at the first check that doesn't hold.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.hpp"
#include "util/result.hpp"

namespace selftest {

// Runs the whole self-test, printing its progress on standard output.
util::Status run();

// The first word of at least 10 bytes made only of letters, or nothing.
std::optional<std::string> pick_search_word(std::string_view text);
// The first folder without a well-known name below the top level.
std::optional<store::Folder> first_nested_user_folder(const std::vector<store::Folder>& folders);

// "  {:<44} {:>8.2} ms\n"
std::string timing_line(std::string_view label, double ms);

// Prints the timing line of a group of steps that began at start.
void print_group(std::string_view label, std::chrono::steady_clock::time_point start);

// Runs one labelled step; on success prints its timing line.
template <class F>
auto timed(std::string_view label, F&& op) -> decltype(op()) {
  const auto start = std::chrono::steady_clock::now();
  auto result = op();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (result.ok()) std::fputs(timing_line(label, ms).c_str(), stdout);
  return result;
}

}  // namespace selftest
