// What the IMAP backend remembers about one folder between two syncs, kept
// as compact JSON in the folder's sync token. Comparing it with the server's
// new figures tells at once whether anything changed.
#pragma once

#include <cstdint>

#include "util/json.hpp"

namespace model {

struct State {
  uint32_t v = 0;  // UIDVALIDITY; 0 when the server reported none
  uint32_t n = 0;  // UIDNEXT; 0 when none
  uint64_t m = 0;  // HIGHESTMODSEQ; 0 when none
  uint32_t e = 0;  // EXISTS count

  bool operator==(const State&) const = default;
};

}  // namespace model

namespace util::json {

template <>
struct Codec<model::State> {
  static void write(Writer& w, const model::State& v);
  static Result<model::State> read(const Value& v);
};

}  // namespace util::json
