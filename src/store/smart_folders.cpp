/*
 * Converts smart folders and views to and from JSON and edits their stored lists as wholes. Smart
 * folders have two loaders: load_smart_folders turns a failure into an empty list for showing,
 * while load_smart_folders_checked returns it as an error, so that add, update and remove stop
 * before they write. Those three begin a transaction, load, change the list in memory, save and
 * commit; an early return leaves the stored list as it was.
 */
#include "store/smart_folders.hpp"

#include <algorithm>

#include "store/settings_table.hpp"

namespace util::json {

void Codec<store::SmartFolder>::write(Writer& w, const store::SmartFolder& v) {
  w.begin_object().field("id", v.id).field("name", v.name).field("query", v.query).end_object();
}

// The first field that fails ends the read, so a half-filled folder is never returned.
Result<store::SmartFolder> Codec<store::SmartFolder>::read(const Value& v) {
  RecordReader r(v, "struct SmartFolder", {{"id"}, {"name"}, {"query"}});
  TV_TRY(r.status());
  store::SmartFolder f;
  TV_TRY(r.get("id", f.id));
  TV_TRY(r.get("name", f.name));
  TV_TRY(r.get("query", f.query));
  return f;
}

void Codec<store::View>::write(Writer& w, const store::View& v) {
  w.begin_object().field("id", v.id).field("name", v.name).field("layout", v.layout).end_object();
}

Result<store::View> Codec<store::View>::read(const Value& v) {
  RecordReader r(v, "struct View", {{"id"}, {"name"}, {"layout"}});
  TV_TRY(r.status());
  store::View view;
  TV_TRY(r.get("id", view.id));
  TV_TRY(r.get("name", view.name));
  TV_TRY(r.get("layout", view.layout));
  return view;
}

}  // namespace util::json

namespace store {

namespace {

// Picks the lowest free number from 1 up: with sf1 and sf3 in the list the answer is sf2, and an
// empty list gives sf1. A deleted record's id is therefore handed out again, which
// update_smart_folder has to allow for.
template <class Record>
std::string first_free_id(const std::vector<Record>& list, const std::string& prefix) {
  for (uint64_t n = 1;; ++n) {
    std::string candidate = prefix + std::to_string(n);
    bool taken = false;
    for (const Record& r : list)
      if (r.id == candidate) {
        taken = true;
        break;
      }
    if (!taken) return candidate;
  }
}

template <class Record>
Status save_list(const Store& store, const char* key, const std::vector<Record>& list) {
  StoreSettings table(store);
  return settings::save_setting(table, key, list);
}

}  // namespace

std::vector<SmartFolder> default_smart_folders() {
  // These ids follow the pattern of new_smart_folder_id, so the first folder added to the
  // untouched defaults becomes sf4.
  return {
      {"sf1", "Unread everywhere", "is:unread"},
      {"sf2", "Attachments this week", "has:attachment newer_than:7d"},
      {"sf3", "Needs attention", "(is:flagged OR is:important) -is:complete"},
  };
}

std::vector<SmartFolder> load_smart_folders(const Store& store) {
  auto stored = get_setting_checked(store, kSmartFoldersKey);
  // A failed read is not an absent key: writing the defaults now would
  // replace the user's smart folders with them.
  if (!stored.ok()) return {};
  if (!stored->has_value()) {
    auto defaults = default_smart_folders();
    (void)save_smart_folders(store, defaults);  // shown either way; saved again next time
    return defaults;
  }
  // The first star opens the Result and the second the optional; both were checked above.
  auto parsed = util::json::from_json<std::vector<SmartFolder>>(**stored);
  if (!parsed.ok()) return {};
  return std::move(parsed).value();
}

Status save_smart_folders(const Store& store, const std::vector<SmartFolder>& folders) {
  return save_list(store, kSmartFoldersKey, folders);
}

namespace {

// The stored list inside the caller's transaction; an error while the text
// can't be read, which a write would wipe.
Result<std::vector<SmartFolder>> load_smart_folders_checked(const Store& store) {
  StoreSettings table(store);
  // Unlike a plain read, this tells an absent list from an unreadable one: the first may be
  // replaced by the defaults, the second must stop the caller's save.
  auto stored = settings::load_setting<std::vector<SmartFolder>>(table, kSmartFoldersKey);
  if (stored.presence == settings::Presence::Unreadable)
    return Error(stored.error ? *stored.error : Error("unreadable"))
        .context("Couldn't read the smart folders");
  // A new store starts from the defaults, as the list would have shown them.
  return stored.value_or(default_smart_folders());
}

}  // namespace

Result<SmartFolder> add_smart_folder(const Store& store, std::string name, std::string query) {
  // Begins before the list is read. Otherwise two callers could both load sf1 to sf3, both pick
  // sf4, and the later save would drop the other's folder.
  TV_ASSIGN(auto tx, sql::Transaction::begin(store.db()));
  TV_ASSIGN(auto list, load_smart_folders_checked(store));
  SmartFolder folder{new_smart_folder_id(list), std::move(name), std::move(query)};
  list.push_back(folder);
  TV_TRY(save_smart_folders(store, list).context("Couldn't save the smart folders"));
  TV_TRY(tx.commit());
  return folder;
}

Result<SmartFolder> update_smart_folder(const Store& store, const SmartFolder& opened,
                                        std::string name, std::string query) {
  TV_ASSIGN(auto tx, sql::Transaction::begin(store.db()));
  TV_ASSIGN(auto list, load_smart_folders_checked(store));
  SmartFolder folder{opened.id, std::move(name), std::move(query)};
  // Because ids are reused, the id alone doesn't prove this is the folder that was opened; its
  // name and query must match too. If sf4 was deleted and a new folder took sf4, the edit is
  // appended as sf5 and the new one stays. A folder changed elsewhere since it was opened counts
  // as different as well, so both versions are kept.
  auto at = std::find_if(list.begin(), list.end(),
                         [&](const SmartFolder& f) { return f.id == opened.id; });
  if (at != list.end() && at->name == opened.name && at->query == opened.query) {
    *at = folder;
  } else {
    // Gone, or the id now names a folder made after this one was deleted.
    if (at != list.end() || folder.id.empty()) folder.id = new_smart_folder_id(list);
    list.push_back(folder);
  }
  TV_TRY(save_smart_folders(store, list).context("Couldn't save the smart folders"));
  TV_TRY(tx.commit());
  return folder;
}

Status remove_smart_folder(const Store& store, std::string_view id) {
  TV_ASSIGN(auto tx, sql::Transaction::begin(store.db()));
  TV_ASSIGN(auto list, load_smart_folders_checked(store));
  // An unknown id removes nothing and still succeeds. With no stored list, removing sf2 saves the
  // other two defaults, so the removed one doesn't come back at the next load.
  std::erase_if(list, [&](const SmartFolder& f) { return f.id == id; });
  TV_TRY(save_smart_folders(store, list).context("Couldn't save the smart folders"));
  return tx.commit();
}

std::string new_smart_folder_id(const std::vector<SmartFolder>& folders) {
  return first_free_id(folders, "sf");
}

// Views have no defaults: an absent list is simply empty, and nothing is written here. Text that
// doesn't parse gives an empty list too.
std::vector<View> load_views(const Store& store) {
  auto stored = get_setting(store, kViewsKey);
  if (!stored) return {};
  auto parsed = util::json::from_json<std::vector<View>>(*stored);
  if (!parsed.ok()) return {};
  return std::move(parsed).value();
}

Status save_views(const Store& store, const std::vector<View>& views) {
  return save_list(store, kViewsKey, views);
}

std::string new_view_id(const std::vector<View>& views) { return first_free_id(views, "v"); }

}  // namespace store
