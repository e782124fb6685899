// Smart folders (saved searches) and saved views: user-made lists kept as
// compact JSON in the settings table, read whole and written back whole.
#pragma once

#include <string>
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
// A failure to store the list is dropped; the caller keeps its list in memory.
void save_smart_folders(const Store& store, const std::vector<SmartFolder>& folders);
std::string new_smart_folder_id(const std::vector<SmartFolder>& folders);

std::vector<View> load_views(const Store& store);
void save_views(const Store& store, const std::vector<View>& views);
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
