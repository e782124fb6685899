/*
 * Turns each settings family in the local cache into one JSON text that can travel between
 * computers, and back again. export_family writes that text, merge_family combines a local and a
 * remote one without touching the store, and backup_before_apply keeps the earlier text and saves
 * the incoming one. record_synced_state then notes the revision and a hash of a fresh export.
 * Because the hash covers the text itself, exports leave out what belongs to one computer and put
 * tags and rule addresses in a fixed order.
 */
#include "sync/families.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <functional>
#include <vector>

#include "rules/held.hpp"
#include "rules/rules.hpp"
#include "settings/codec.hpp"
#include "settings/lists.hpp"
#include "store/mailboxes.hpp"
#include "store/settings_table.hpp"
#include "store/smart_folders.hpp"
#include "tags/autolabel.hpp"
#include "tags/tags.hpp"
#include "util/hex.hpp"
#include "util/json.hpp"
#include "util/sha256.hpp"
#include "util/unicode.hpp"

namespace settings_sync {
namespace {

using settings::AutoLabelConfig;
using settings::Label;
using settings::Rule;
using settings::Tag;
using store::SmartFolder;
using store::View;

// The value under key: the fallback when absent, none when the read fails
// or the text doesn't parse.
template <class T>
std::optional<T> read_local(const store::Store& store, std::string_view key, T fallback) {
  // A failed read or an unparsable text must not turn into the fallback: export_family would then
  // pass defaults off as the user's own settings.
  auto got = store::get_setting_checked(store, key);
  if (!got.ok()) return std::nullopt;
  if (!*got) return fallback;
  auto parsed = settings::read_record<T>(**got);
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed).value();
}

// The sort is stable, so tags whose names differ only in case keep the order they had.
void sort_by_lower_name(std::vector<Tag>& list) {
  std::stable_sort(list.begin(), list.end(), [](const Tag& a, const Tag& b) {
    return util::to_lower(a.name) < util::to_lower(b.name);
  });
}

std::vector<store::Mailbox> mailboxes_or_none(const store::Store& store) {
  auto listed = store::list_mailboxes(store);
  return listed.ok() ? std::move(listed).value() : std::vector<store::Mailbox>{};
}

// Mailbox ids and hit counts belong to this computer: the export names
// mailboxes by address and counts nothing.
std::vector<Rule> portable_rules(std::vector<Rule> list,
                                 const std::vector<store::Mailbox>& mailboxes) {
  for (Rule& rule : list) {
    // Addresses come from two places: the mailboxes the ids name, and those local_rules could not
    // bind here and left in mailbox_addrs. Keeping the second kind means that a computer without a
    // mailbox doesn't strip it from the rule for the others. Lowering, sorting and removing
    // repeats makes the text independent of the order in which the ids were chosen.
    std::vector<std::string> addrs;
    for (int64_t id : rule.mailboxes)
      for (const auto& m : mailboxes)
        if (m.id == id) addrs.push_back(util::to_lower(m.address));
    for (const auto& a : rule.mailbox_addrs) addrs.push_back(util::to_lower(a));
    std::sort(addrs.begin(), addrs.end());
    addrs.erase(std::unique(addrs.begin(), addrs.end()), addrs.end());
    rule.mailbox_addrs = std::move(addrs);
    rule.mailboxes.clear();
    rule.hits = 0;
  }
  return list;
}

// The incoming rules bound to this computer's mailboxes by address, keeping
// the local hit counts by id.
std::vector<Rule> local_rules(std::vector<Rule> incoming,
                              const std::vector<store::Mailbox>& mailboxes,
                              const std::vector<Rule>& current) {
  for (Rule& rule : incoming) {
    std::vector<std::string> taken = std::move(rule.mailbox_addrs);
    rule.mailbox_addrs.clear();
    rule.mailboxes.clear();
    for (const auto& addr : taken) {
      auto m = std::find_if(mailboxes.begin(), mailboxes.end(), [&](const store::Mailbox& mb) {
        return util::ascii_iequals(mb.address, addr);
      });
      // An address without a mailbox here goes back into mailbox_addrs, so the next export still
      // carries it. With two addresses of which one is mailbox 3, the rule gets mailboxes {3} and
      // keeps the other address; with neither known, it gets {-1} and keeps both.
      if (m != mailboxes.end())
        rule.mailboxes.push_back(m->id);
      else
        rule.mailbox_addrs.push_back(addr);
    }
    // An empty list would mean every mailbox.
    if (!taken.empty() && rule.mailboxes.empty()) rule.mailboxes = {-1};
    // Exports carry a count of 0, so the count is taken from the local rule with the same id; a
    // rule new to this computer starts at 0.
    rule.hits = 0;
    for (const Rule& old : current)
      if (old.id == rule.id) rule.hits = old.hits;
  }
  return incoming;
}

// A text that doesn't parse returns its error before save runs, so the stored family stays as it
// was. Callers name T themselves, as it can't be deduced from a lambda passed for a std::function.
template <class T>
util::Status parse_and(std::string_view value, const std::function<util::Status(T)>& save) {
  auto parsed = settings::read_record<T>(value);
  if (!parsed.ok()) return std::move(parsed).error();
  return save(std::move(parsed).value());
}

// Remote items first, then each local item that duplicates none already
// merged, under a new id when its id is taken.
template <class T, class Same, class NewId>
std::vector<T> union_of(std::vector<T> merged, const std::vector<T>& local, Same same,
                        NewId new_id) {
  // Each item is compared with the list as it grows, so a repeat within the local list is dropped
  // as well. Where two items match, the remote one stays with all its fields.
  for (T item : local) {
    if (std::any_of(merged.begin(), merged.end(), [&](const T& m) { return same(m, item); }))
      continue;
    // Passing nullptr for new_id merges a type without looking at an id; the branch is then not
    // compiled, so T needs no such member.
    if constexpr (!std::is_same_v<NewId, std::nullptr_t>) {
      // new_id is given the merged list so far, which includes the local items already added, not
      // just the remote ones.
      if (std::any_of(merged.begin(), merged.end(), [&](const T& m) { return m.id == item.id; }))
        item.id = new_id(merged);
    }
    merged.push_back(std::move(item));
  }
  return merged;
}

// When either text fails to parse there is nothing to combine, and the remote text is returned
// unchanged. The merge function takes the remote value first, the order union_of expects.
template <class T, class Merge>
std::string merge_as(std::string_view local, std::string_view remote, Merge merge) {
  auto l = settings::read_record<T>(local);
  auto r = settings::read_record<T>(remote);
  if (!l.ok() || !r.ok()) return std::string(remote);
  return util::json::to_json(merge(std::move(r).value(), std::move(l).value()));
}

// Ids are not compared, so the same rule made separately on two computers counts as one. The
// address lists must agree in order and case too, which holds for exported rules because
// portable_rules lowers and sorts them.
bool same_rule(const Rule& a, const Rule& b) {
  return a.name == b.name && a.query == b.query && a.actions == b.actions &&
         a.mailbox_addrs == b.mailbox_addrs;
}

}  // namespace

std::string family_label(std::string_view family) {
  if (family == "rules") return "Rules";
  if (family == "tags") return "Tags";
  if (family == "smart_folders") return "Smart folders";
  if (family == "auto_labels") return "Auto labels";
  if (family == "views") return "Saved views";
  return "Settings";
}

// None means that the family is there but could not be read; the empty text means that the family
// name is unknown. An absent key is neither: it exports the defaults.
std::optional<std::string> export_family(const store::Store& store, std::string_view family) {
  using util::json::to_json;
  if (family == "rules") {
    auto list = read_local<std::vector<Rule>>(store, "rules", {});
    if (!list) return std::nullopt;
    return to_json(portable_rules(std::move(*list), mailboxes_or_none(store)));
  }
  if (family == "tags") {
    auto list = read_local<std::vector<Tag>>(store, "tags", tags::default_tags());
    if (!list) return std::nullopt;
    sort_by_lower_name(*list);
    return to_json(*list);
  }
  if (family == "smart_folders") {
    auto list = read_local<std::vector<SmartFolder>>(store, store::kSmartFoldersKey,
                                                     store::default_smart_folders());
    if (!list) return std::nullopt;
    return to_json(*list);
  }
  if (family == "auto_labels") {
    auto config = read_local<AutoLabelConfig>(store, settings::kAutoLabelsKey, {});
    if (!config) return std::nullopt;
    return to_json(*config);
  }
  if (family == "views") {
    auto list = read_local<std::vector<View>>(store, store::kViewsKey, {});
    if (!list) return std::nullopt;
    return to_json(*list);
  }
  return std::string();
}

// Matches what export_family gives while the family's key is absent, which is why the default tags
// are sorted here too. A change to a fallback there needs the same change here.
std::string default_text(std::string_view family) {
  using util::json::to_json;
  if (family == "tags") {
    auto list = tags::default_tags();
    sort_by_lower_name(list);
    return to_json(list);
  }
  if (family == "smart_folders") return to_json(store::default_smart_folders());
  if (family == "auto_labels") return to_json(AutoLabelConfig{});
  if (family == "rules" || family == "views") return "[]";
  return std::string();
}

std::string sha256_hex(std::string_view text) {
  const util::Sha256Digest digest = util::sha256(text);
  return util::hex_lower(std::span<const uint8_t>(digest.data(), digest.size()));
}

// The environment goes before the system's host name, and a variable that is set but empty still
// counts as found.
std::string device_name() {
  for (const char* name : {"COMPUTERNAME", "HOSTNAME"})
    if (const char* value = std::getenv(name)) return value;
  // The buffer starts zeroed and the call is offered 255 of its 256 bytes, so the text ends in a
  // NUL even when a long name is cut without one.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return std::string();
  return host;
}

std::string state_key(std::string_view word, std::string_view family) {
  return std::string(word) + ":" + std::string(family);
}

std::optional<int64_t> parse_i64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int64_t out = 0;
  // from_chars takes a minus sign but no plus, hence the one stripped above. The whole text must
  // be used up: "+12" gives 12, while "12a", "12 " and a number beyond 64 bits give none.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

void record_synced_state(const store::Store& store, std::string_view family, int64_t revision) {
  (void)store::set_setting(store, state_key("sync_rev", family), std::to_string(revision));
  // The hash is of what the store exports now, not of the text received, so this must run after
  // the family has been saved. If the export can't be read, the earlier hash stays.
  if (auto local = export_family(store, family))
    (void)store::set_setting(store, state_key("sync_hash", family), sha256_hex(*local));
  (void)store::set_setting(store, state_key("sync_dirty_at", family), "");
}

// Applies the value as well as backing up: the previous text goes under sync_backup first, then
// the value is parsed as the family's type and handed to that family's own save function.
util::Status backup_before_apply(const store::Store& store, std::string_view family,
                                 std::string_view previous, std::string_view value) {
  (void)store::set_setting(store, state_key("sync_backup", family), previous);
  if (family == "tags")
    return parse_and<std::vector<Tag>>(
        value, [&](std::vector<Tag> list) { return tags::save_tags(store, list); });
  if (family == "views")
    return parse_and<std::vector<View>>(
        value, [&](std::vector<View> list) { return store::save_views(store, list); });
  if (family == "smart_folders")
    return parse_and<std::vector<SmartFolder>>(value, [&](std::vector<SmartFolder> list) {
      return store::save_smart_folders(store, list);
    });
  if (family == "auto_labels")
    return parse_and<AutoLabelConfig>(value, [&](AutoLabelConfig config) {
      store::StoreSettings table(store);
      return settings::save_auto_labels(table, config);
    });
  if (family == "rules")
    return parse_and<std::vector<Rule>>(value, [&](std::vector<Rule> list) {
      // A forward that arrives this way waits for the user here.
      const std::vector<Rule> current = rules::load_rules(store);
      // The rules loaded before the save serve twice: local_rules takes the hit counts from them,
      // and save_synced_rules receives them as the state being replaced.
      return rules::save_synced_rules(
          store, local_rules(std::move(list), mailboxes_or_none(store), current), current);
    });
  return util::Error("unknown setting " + std::string(family));
}

std::string merge_family(std::string_view family, std::string_view local, std::string_view remote) {
  // Names match without regard to ASCII case: a local "work" is dropped when the remote side has
  // "Work", whatever else differs between the two.
  auto same_name = [](const auto& a, const auto& b) { return util::ascii_iequals(a.name, b.name); };
  if (family == "rules")
    return merge_as<std::vector<Rule>>(local, remote, [](auto r, const auto& l) {
      // A rule whose query was edited on one side is no longer a duplicate, so both versions stay:
      // the remote one under its id, the local one under a new id.
      return union_of(std::move(r), l, same_rule, rules::new_rule_id);
    });
  if (family == "tags")
    return merge_as<std::vector<Tag>>(local, remote, [&](auto r, const auto& l) {
      auto merged = union_of(std::move(r), l, same_name, nullptr);
      // union_of appends the local tags at the end; sorting again restores the order export_family
      // writes.
      sort_by_lower_name(merged);
      return merged;
    });
  if (family == "smart_folders")
    return merge_as<std::vector<SmartFolder>>(local, remote, [](auto r, const auto& l) {
      // Folders are matched by query alone: equal queries under different names become one with
      // the remote name, while equal names with different queries both stay.
      return union_of(
          std::move(r), l, [](const auto& a, const auto& b) { return a.query == b.query; },
          store::new_smart_folder_id);
    });
  if (family == "auto_labels")
    return merge_as<AutoLabelConfig>(local, remote, [&](AutoLabelConfig r, AutoLabelConfig l) {
      AutoLabelConfig merged;
      merged.labels = union_of(std::move(r.labels), l.labels, same_name, tags::new_label_id);
      merged.enabled = r.enabled || l.enabled;
      // A since of 0 counts as not set and gives way to the other side; otherwise the earlier one
      // is kept. Local 0 and remote 500 give 500, 300 and 500 give 300, and two zeros stay 0.
      merged.since = l.since == 0 ? r.since : r.since == 0 ? l.since : std::min(l.since, r.since);
      return merged;
    });
  if (family == "views")
    return merge_as<std::vector<View>>(local, remote, [&](auto r, const auto& l) {
      return union_of(std::move(r), l, same_name, store::new_view_id);
    });
  return std::string(remote);
}

}  // namespace settings_sync
