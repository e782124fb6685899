/*
 * Compiles a pattern once into PCRE2 code plus a match context that carries the match limit, then
 * searches byte strings with one scratch block per thread. Each search goes through find, which
 * copies the offsets out of that block into the caller's Match, so a result outlives the next
 * search on the same thread. find_all repeats find from a moving offset.
 */
#include "regex/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace regex {

namespace {

// Generous for every pattern here on ordinary text, small enough that a
// pathological body cannot stall the interface thread.
constexpr uint32_t kMatchLimit = 5'000'000;

struct MatchDataDeleter {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};

// Per-thread scratch space, large enough for any pattern here.
pcre2_match_data* thread_match_data() {
  // Created on a thread's first search and freed when that thread ends, so concurrent searches on
  // one Regex never share offsets.
  thread_local std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create(32, nullptr));
  return data.get();
}

}  // namespace

Regex::Regex(const char* pattern, Classes classes) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto* code = pcre2_compile(
      reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
      PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (classes == Classes::Unicode ? PCRE2_UCP : 0u), &error,
      &offset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    std::fprintf(stderr, "bad built-in pattern %s at %zu: %s\n", pattern,
                 static_cast<size_t>(offset), reinterpret_cast<char*>(message));
    std::abort();
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter if unavailable
  auto* context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(context, kMatchLimit);
  code_ = code;
  context_ = context;
}

Regex::~Regex() {
  pcre2_match_context_free(static_cast<pcre2_match_context*>(context_));
  pcre2_code_free(static_cast<pcre2_code*>(code_));
}

bool Regex::find(std::string_view text, size_t from, Match& out) const {
  if (from > text.size()) return false;
  pcre2_match_data* data = thread_match_data();
  int rc = pcre2_match(static_cast<pcre2_code*>(code_), reinterpret_cast<PCRE2_SPTR>(text.data()),
                       text.size(), from, 0, data, static_cast<pcre2_match_context*>(context_));
  // Zero would mean more groups than the 32 pairs hold; negative codes cover both no match and
  // errors such as the match limit. All of them read as no match.
  if (rc <= 0) return false;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  out.start = ov[0];
  out.end = ov[1];
  uint32_t count = 0;
  pcre2_pattern_info(static_cast<pcre2_code*>(code_), PCRE2_INFO_CAPTURECOUNT, &count);
  out.groups.clear();
  for (uint32_t g = 1; g <= count; ++g) {
    // rc is one more than the highest group that took part. For (a)|(b) on "a" it is 2: group 1
    // gives 0 to 1, group 2 gets npos, and groups still has one entry per group.
    if (static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET) {
      out.groups.emplace_back(ov[2 * g], ov[2 * g + 1]);
    } else {
      out.groups.emplace_back(std::string_view::npos, std::string_view::npos);
    }
  }
  return true;
}

size_t Regex::group_index(const char* name) const {
  int number = pcre2_substring_number_from_name(static_cast<pcre2_code*>(code_),
                                                reinterpret_cast<PCRE2_SPTR>(name));
  // Group numbers start at 1 but Match::groups at 0, so group 1 answers 0.
  return number > 0 ? static_cast<size_t>(number - 1) : std::string_view::npos;
}

std::vector<Regex::Match> Regex::find_all(std::string_view text) const {
  std::vector<Match> all;
  size_t pos = 0;
  Match m;
  // An offset equal to the size is still searched, which finds an empty match at the end. With x*
  // on the three bytes of "aé" the matches start at 0, 1 and 3; the offset then becomes 4 and ends
  // the loop.
  while (pos <= text.size() && find(text, pos, m)) {
    all.push_back(m);
    if (m.end > m.start) {
      pos = m.end;
    } else {
      // Empty match: step over one whole character.
      pos = m.end + 1;
      while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
  }
  return all;
}

}  // namespace regex
