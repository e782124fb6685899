/*
 * Keeps the list of rules whose forward waits for the user's consent on this computer, stored as
 * JSON under its own settings key. save_synced_rules adds holds when rules arrive, release_hold
 * removes one, and the two marking functions flip a flag so that each hold is reported once per
 * flag. They all read through held_forwards, which drops holds of rules no longer in the given
 * list, so the next write also removes those from the store.
 */
#include "rules/held.hpp"

#include <algorithm>

#include "rules/rules.hpp"
#include "store/sqlite.hpp"
#include "util/json.hpp"
#include "util/unicode.hpp"

namespace rules {
namespace {

using settings::Rule;

// Trimming makes a forward of only white space count as none, and keeps stray spaces from making
// the same forward look changed.
std::string forward_of(const Rule& rule) {
  return std::string(util::trim_white_space(rule.actions.forward_to));
}

bool has_rule(const std::vector<Rule>& list, std::string_view id) {
  return std::any_of(list.begin(), list.end(), [&](const Rule& r) { return r.id == id; });
}

// Whether a stored value exists at all: a store that never held a rule
// needs no write when one is released.
bool stored(const store::Store& store) {
  // A failed read counts as stored, so callers go on to the code that handles an unreadable value
  // instead of treating it as no holds.
  auto got = store::get_setting_checked(store, kSyncHeldKey);
  return !got.ok() || got->has_value();
}

util::Status write_held(const store::Store& store, const std::vector<HeldForward>& held) {
  return store::set_setting(store, kSyncHeldKey, util::json::to_json(held));
}

// This computer forwards the same already: an unheld rule of the same id, or
// one of the same name and query under another id.
bool forwarded_here(const Rule& rule, const std::string& forward, const std::vector<Rule>& current,
                    const std::vector<HeldForward>& held) {
  // The local rule must itself be unheld; otherwise a second synced rule with the same name and
  // query could pass on the strength of one the user never approved.
  return std::any_of(current.begin(), current.end(), [&](const Rule& mine) {
    const bool same_rule =
        mine.id == rule.id || (mine.name == rule.name && mine.query == rule.query);
    return same_rule && !is_held(held, mine.id) && forward_of(mine) == forward;
  });
}

// Marks the entries `pick` chooses with `flag` and answers them as they
// were; writes only when something was marked, and answers nothing when
// that write fails.
template <class Pick>
std::vector<HeldForward> mark(const store::Store& store, const std::vector<Rule>& list,
                              bool HeldForward::*flag, Pick pick) {
  std::vector<HeldForward> held = held_forwards(store, list);
  std::vector<HeldForward> marked;
  for (HeldForward& h : held) {
    // Entries that already carry the flag are skipped, which is what makes a second call answer
    // nothing.
    if (h.*flag || !pick(h)) continue;
    // Copied before the flag is set, so the caller sees the entry as it was.
    marked.push_back(h);
    h.*flag = true;
  }
  if (marked.empty() || !write_held(store, held).ok()) return {};
  return marked;
}

}  // namespace

std::vector<HeldForward> held_forwards(const store::Store& store, const std::vector<Rule>& list) {
  std::vector<HeldForward> out;
  auto got = store::get_setting_checked(store, kSyncHeldKey);
  // Only a successful read that finds no value means no holds. A failed read and text that doesn't
  // parse both end in the fallback below.
  if (got.ok() && !*got) return out;
  auto read = got.ok() ? util::json::from_json<std::vector<HeldForward>>(**got)
                       : util::Result<std::vector<HeldForward>>(got.error());
  if (!read.ok()) {
    for (const Rule& rule : list)
      if (const std::string forward = forward_of(rule); !forward.empty())
        out.push_back({rule.id, forward, true, false});
    return out;
  }
  for (HeldForward& h : *read)
    if (has_rule(list, h.id)) out.push_back(std::move(h));
  return out;
}

bool is_held(const std::vector<HeldForward>& held, std::string_view rule_id) {
  return std::any_of(held.begin(), held.end(),
                     [&](const HeldForward& h) { return h.id == rule_id; });
}

util::Status save_synced_rules(const store::Store& store, const std::vector<Rule>& incoming,
                               const std::vector<Rule>& current) {
  TV_ASSIGN(auto tx, store::sql::Transaction::begin(store.db()));
  // Taken from the old rules before anything is written, because both the kept holds and
  // forwarded_here are judged against the state before this sync.
  const std::vector<HeldForward> before = held_forwards(store, current);
  std::vector<HeldForward> after;
  for (const Rule& rule : incoming) {
    const std::string forward = forward_of(rule);
    if (forward.empty()) continue;
    auto was = std::find_if(before.begin(), before.end(),
                            [&](const HeldForward& h) { return h.id == rule.id; });
    if (was != before.end()) {
      // An unchanged forward keeps its noticed and logged flags. A changed one, say from x@y to
      // z@y, becomes a new entry with both flags false, so it is reported again. A rule that
      // arrives without a forward was skipped above and loses its hold.
      after.push_back(was->forward_to == forward ? *was : HeldForward{rule.id, forward});
    } else if (!forwarded_here(rule, forward, current, before)) {
      after.push_back({rule.id, forward});
    }
  }
  // An empty list is still written over an existing value, or old holds would remain for rules
  // that no longer need one.
  if (!after.empty() || stored(store))
    TV_TRY(std::move(write_held(store, after)).context("Couldn't hold the forwarding rules"));
  TV_TRY(save_rules(store, incoming));
  return tx.commit();
}

util::Status release_hold(const store::Store& store, const std::vector<Rule>& list,
                          std::string_view rule_id) {
  if (!stored(store)) return {};
  std::vector<HeldForward> held = held_forwards(store, list);
  // Erasing an id that isn't held changes nothing, so callers needn't check first.
  std::erase_if(held, [&](const HeldForward& h) { return h.id == rule_id; });
  return write_held(store, held);
}

std::vector<HeldForward> take_unnoticed_holds(const store::Store& store) {
  if (!stored(store)) return {};
  return mark(store, load_rules(store), &HeldForward::noticed,
              [](const HeldForward&) { return true; });
}

std::vector<HeldForward> mark_holds_logged(const store::Store& store, const std::vector<Rule>& list,
                                           const std::vector<std::string>& rule_ids) {
  return mark(store, list, &HeldForward::logged, [&](const HeldForward& h) {
    return std::find(rule_ids.begin(), rule_ids.end(), h.id) != rule_ids.end();
  });
}

std::string held_notice(const HeldForward& held) {
  return "A rule from your other computer forwards mail to " + held.forward_to +
         ". It won't forward here until you save it in Rules.";
}

}  // namespace rules

namespace util::json {
namespace {
const auto& held_forward_members() {
  using rules::HeldForward;
  // One table serves both write and read, so the JSON names can't drift apart between them. It is
  // built on first use.
  static const auto table = std::make_tuple(
      member("id", &HeldForward::id), member("forward_to", &HeldForward::forward_to),
      defaulted("noticed", &HeldForward::noticed), defaulted("logged", &HeldForward::logged));
  return table;
}
}  // namespace

void Codec<rules::HeldForward>::write(Writer& w, const rules::HeldForward& v) {
  write_record(w, v, held_forward_members());
}

Result<rules::HeldForward> Codec<rules::HeldForward>::read(const Value& v) {
  return read_record<rules::HeldForward>(v, "struct HeldForward", held_forward_members());
}

}  // namespace util::json
