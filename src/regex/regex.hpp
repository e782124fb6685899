// Fixed regular expressions over UTF-8 text: PCRE2 in UTF mode, JIT-compiled
// once and shared read-only by every thread. By default \d, \s, \w and \b
// are Unicode-aware; `Classes::Ascii` keeps them to ASCII (offsets are bytes
// either way). Matching never fails loudly: a pattern that hits its match
// limit simply reports no (further) match.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace regex {

enum class Classes { Unicode, Ascii };

class Regex {
 public:
  // Aborts at start-up on a pattern that does not compile: patterns are
  // constants of the program, never outside input.
  explicit Regex(const char* pattern, Classes classes = Classes::Unicode);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  struct Match {
    size_t start = 0;
    size_t end = 0;
    // Byte ranges of capture groups 1..n; npos start when a group is unset.
    std::vector<std::pair<size_t, size_t>> groups;
  };

  // First match at or after offset `from` (the whole text stays visible for
  // look-behind and \b). False when there is none.
  bool find(std::string_view text, size_t from, Match& out) const;
  bool matches(std::string_view text) const {
    Match m;
    return find(text, 0, m);
  }
  // All successive non-overlapping matches, left to right.
  std::vector<Match> find_all(std::string_view text) const;

  // The position in Match::groups of the group named `name` ((?P<name>...)),
  // or npos when the pattern has no such group.
  size_t group_index(const char* name) const;

 private:
  void* code_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace regex
