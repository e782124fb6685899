/*
 * Writes and reads model::State through one member table, so both directions agree on the member
 * names.
 */
#include "model/sync_state.hpp"

namespace util::json {

namespace {
const auto& state_members() {
  // Static because callers get a reference; it is built once, at the first call.
  static const auto table =
      std::make_tuple(member("v", &model::State::v), member("n", &model::State::n),
                      member("m", &model::State::m), member("e", &model::State::e));
  return table;
}
}  // namespace

void Codec<model::State>::write(Writer& w, const model::State& v) {
  write_record(w, v, state_members());
}

Result<model::State> Codec<model::State>::read(const Value& v) {
  return read_record<model::State>(v, "struct State", state_members());
}

}  // namespace util::json
