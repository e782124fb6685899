// Smart folders (saved searches) and saved views: user-made lists kept as
// compact JSON in the settings table, read whole and written back whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/records.hpp"
#include "store/store.hpp"
#include "util/json.hpp"

namespace store {

inline constexpr const char* kSmartFoldersKey = "smart_folders";
inline constexpr const char* kViewsKey = "views";

std::vector<SmartFolder> default_smart_folders();
// A fresh store gets the defaults, saved at once. Unreadable stored text
// gives an empty list and is left in place; so does a failed read, which
// never brings the defaults back over the user's list.
std::vector<SmartFolder> load_smart_folders(const Store& store);
// Writes the whole list. An unreadable old value is first kept aside under
// "smart_folders.unreadable"; a value that can't be read from the store at
// all is never written over.
Status save_smart_folders(const Store& store, const std::vector<SmartFolder>& folders);
std::string new_smart_folder_id(const std::vector<SmartFolder>& folders);
// Appends a smart folder under the next free id, the list read and written
// in one immediate transaction. Refused while the stored list can't be read,
// which a save would wipe. Answers the folder as saved.
Result<SmartFolder> add_smart_folder(const Store& store, std::string name, std::string query);

// Gives the smart folder `opened` (as an editor read it) a new name and
// query, the list read and written in one immediate transaction. When its id
// has gone from the list the folder is appended under that id, and under a
// new one when another folder holds the id now, so an edit is never lost.
// Refused while the stored list can't be read. Answers the folder as saved.
Result<SmartFolder> update_smart_folder(const Store& store, const SmartFolder& opened,
                                        std::string name, std::string query);

// Drops the smart folder with that id, the list read and written in one
// immediate transaction. Refused while the stored list can't be read; an
// absent list is the defaults, as it shows.
Status remove_smart_folder(const Store& store, std::string_view id);

std::vector<View> load_views(const Store& store);
// Saved by the rule of save_smart_folders.
Status save_views(const Store& store, const std::vector<View>& views);
std::string new_view_id(const std::vector<View>& views);

}  // namespace store

namespace util::json {

template <>
struct Codec<store::SmartFolder> {
  static void write(Writer& w, const store::SmartFolder& v);
  static Result<store::SmartFolder> read(const Value& v);
};
template <>
struct Codec<store::View> {
  static void write(Writer& w, const store::View& v);
  static Result<store::View> read(const Value& v);
};

}  // namespace util::json
