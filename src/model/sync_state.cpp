#include "model/sync_state.hpp"

namespace util::json {

void Codec<model::State>::write(Writer& w, const model::State& v) {
  w.begin_object().field("v", v.v).field("n", v.n).field("m", v.m).field("e", v.e).end_object();
}

Result<model::State> Codec<model::State>::read(const Value& v) {
  RecordReader r(v, "struct State", {{"v"}, {"n"}, {"m"}, {"e"}});
  TV_TRY(r.status());
  model::State out;
  TV_TRY(r.get("v", out.v));
  TV_TRY(r.get("n", out.n));
  TV_TRY(r.get("m", out.m));
  TV_TRY(r.get("e", out.e));
  return out;
}

}  // namespace util::json
