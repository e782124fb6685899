/*
 * Settles each family by comparing three things: the local export, the state recorded at the last
 * agreement, and the entry the service returned. The entries are fetched once, then a Pass object
 * takes the families one at a time and keeps the first local failure for the end. State keys are
 * written only after the matching save or push went through, so an interrupted turn is simply
 * decided again by the next pass.
 */
#include "sync/pass.hpp"

#include <chrono>
#include <optional>

#include "sync/families.hpp"
#include "util/unicode.hpp"

namespace settings_sync {
namespace {

using util::json::Kind;
using util::json::Value;

// Members that are missing or of the wrong type keep these defaults, so an entry without "value"
// still counts as a remote copy, with empty text.
struct Remote {
  std::string value;
  int64_t rev = 0;
  int64_t updated = 0;
};

int64_t int_member(const Value& entry, std::string_view name) {
  const Value* v = entry.find(name);
  return v && v->kind == Kind::Int ? v->integer : 0;
}

// None means the service has no copy of the family, which the caller answers differently from a
// copy at revision 0. Null `items` gives none for every family.
std::optional<Remote> remote_entry(const Value& items, std::string_view family) {
  if (items.kind != Kind::Object) return std::nullopt;
  const Value* entry = items.find(family);
  if (!entry || entry->kind != Kind::Object) return std::nullopt;
  Remote out;
  if (const Value* v = entry->find("value"); v && v->kind == Kind::String) out.value = v->text;
  out.rev = int_member(*entry, "rev");
  out.updated = int_member(*entry, "updated");
  return out;
}

// An absent key and text that isn't a number both give none, so storing "" is enough to clear a
// number.
std::optional<int64_t> stored_number(const store::Store& store, const std::string& key) {
  auto text = store::get_setting(store, key);
  return text ? parse_i64(*text) : std::nullopt;
}

// What one family's turn ends with.
enum class Turn { Done, Replaced };

class Pass {
 public:
  Pass(const store::Store& store, ConfigService& service, std::string_view device,
       const WallClock& now)
      : store_(store), service_(service), device_(device), now_(now) {}

  // A failure of the pull or a push; a family's own failure is kept in
  // `first_failure` and the pass goes on.
  util::Result<Turn> family(std::string_view family, const Value& items) {
    std::optional<std::string> local = export_family(store_, family);
    if (!local) {
      note(util::Error("Couldn't read this computer's " + util::ascii_lower(family_label(family)) +
                       "."));
      return Turn::Done;
    }
    const std::string hash = sha256_hex(*local);
    const std::optional<int64_t> stored = stored_number(store_, state_key("sync_rev", family));
    const auto hash_key = store::get_setting(store_, state_key("sync_hash", family));
    // A hash that was never recorded counts as a change too.
    const bool changed = !hash_key || *hash_key != hash;
    int64_t dirty_at = 0;
    if (changed) {
      const std::string dirty_key = state_key("sync_dirty_at", family);
      // The time a change was first noticed is kept across passes, so a delayed push doesn't make
      // an old edit look new. Noticed at 1000 and still unpushed at 1200, it stays 1000 and loses
      // to a remote value updated at 1100.
      if (auto known = stored_number(store_, dirty_key)) {
        dirty_at = *known;
      } else {
        dirty_at = now_();
        (void)store::set_setting(store_, dirty_key, std::to_string(dirty_at));
      }
    }
    const std::optional<Remote> remote = remote_entry(items, family);

    if (stored) {
      if (!remote) return push(family, *local, 0);
      // Differing revisions mean the service moved on since this computer last agreed. With 3
      // stored and 4 remote, updated at 500, a change noticed at 600 is pushed on base 4; one
      // noticed at 500 is not later, so the remote value is taken.
      if (*stored != remote->rev) {
        if (changed && dirty_at > remote->updated) return push(family, *local, remote->rev);
        return pull(family, *local, *remote);
      }
      if (changed) return push(family, *local, *stored);
      return Turn::Done;
    }

    // From here on the family has no recorded revision, so this is its first synchronisation. A
    // default list is not treated as the user's choice: it is neither pushed to an empty service
    // nor merged into a remote copy.
    const bool is_default = *local == default_text(family);
    if (!remote) {
      if (!is_default) return push(family, *local, 0);
      // Recording the hash stops the untouched default from counting as a change. No revision is
      // written, so a remote copy that appears later still goes through the first synchronisation.
      if (changed) {
        (void)store::set_setting(store_, state_key("sync_hash", family), hash);
        (void)store::set_setting(store_, state_key("sync_dirty_at", family), "");
      }
      return Turn::Done;
    }
    const std::string merged = is_default || *local == remote->value
                                   ? remote->value
                                   : merge_family(family, *local, remote->value);
    Turn turn = Turn::Done;
    if (merged != *local) {
      if (!apply(family, *local, merged)) return Turn::Done;
      turn = Turn::Replaced;
    }
    // Saving parses the text, so the export can differ from `merged`. What is compared and pushed
    // must be the text that later hashes are taken from.
    std::optional<std::string> again = export_family(store_, family);
    if (!again) {
      note(util::Error("Couldn't read this computer's " + util::ascii_lower(family_label(family)) +
                       "."));
      return turn;
    }
    if (*again == remote->value) {
      record_synced_state(store_, family, remote->rev);
      return turn;
    }
    // Returns `turn` rather than the push's own result, which is Done even when the merge has
    // replaced the local list.
    auto pushed = push(family, *again, remote->rev);
    if (!pushed.ok()) return std::move(pushed).error();
    return turn;
  }

  std::optional<util::Error> first_failure;

 private:
  void note(util::Error error) {
    if (!first_failure) first_failure = std::move(error);
  }

  // On false the failure is already noted and the caller must leave the state keys alone;
  // recording the revision would mark a value as taken that was never saved.
  bool apply(std::string_view family, const std::string& local, const std::string& value) {
    util::Status saved = backup_before_apply(store_, family, local, value);
    if (!saved.ok()) {
      note(std::move(saved).error().context("Couldn't take the " +
                                            util::ascii_lower(family_label(family)) +
                                            " from your other computer."));
      return false;
    }
    return true;
  }

  util::Result<Turn> pull(std::string_view family, const std::string& local, const Remote& remote) {
    if (!apply(family, local, remote.value)) return Turn::Done;
    // Must follow the save, since the recorded hash comes from a fresh export of the local value.
    record_synced_state(store_, family, remote.rev);
    return Turn::Replaced;
  }

  // `base` is the remote revision this value is meant to replace, 0 when the service has no entry.
  // The revision answered is recorded as the new agreement.
  util::Result<Turn> push(std::string_view family, const std::string& value, int64_t base) {
    auto outcome = service_.put_config(family, value, base, device_);
    if (!outcome.ok()) return std::move(outcome).error();
    // A conflict writes nothing: the next pass sees the revisions differ.
    if (const int64_t* rev = std::get_if<int64_t>(&*outcome))
      record_synced_state(store_, family, *rev);
    return Turn::Done;
  }

  // The store, service and clock are held by reference and must outlive the Pass, which lives only
  // inside sync_settings.
  const store::Store& store_;
  ConfigService& service_;
  std::string device_;
  const WallClock& now_;
};

}  // namespace

util::Result<Value> TeamConfigService::get_config() { return client_.get_config(id_token_); }

util::Result<team::PutOutcome> TeamConfigService::put_config(std::string_view family,
                                                             std::string_view value,
                                                             int64_t base_rev,
                                                             std::string_view device) {
  return client_.put_config(id_token_, family, value, base_rev, device);
}

int64_t wall_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

util::Result<PassResult> sync_settings(const store::Store& store, ConfigService& service,
                                       std::string_view device, const WallClock& now,
                                       std::vector<std::string>* replaced) {
  auto items = service.get_config();
  if (!items.ok()) return std::move(items).error();
  Pass pass(store, service, device, now);
  PassResult out;
  for (std::string_view family : kFamilies) {
    auto turn = pass.family(family, *items);
    // The replaced name is handed out as soon as its turn ends, because an error returned by a
    // later family carries no list.
    if (turn.ok() && *turn == Turn::Replaced) {
      out.updated.emplace_back(family);
      if (replaced) replaced->emplace_back(family);
    }
    if (!turn.ok()) return std::move(turn).error();
  }
  if (pass.first_failure) return std::move(*pass.first_failure);
  return out;
}

}  // namespace settings_sync
