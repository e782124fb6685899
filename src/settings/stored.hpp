// Reading and writing the records that live in the store's settings table,
// without depending on the store: the store hands over a SettingsTable.
//
// A stored value is absent, unreadable or read. An unreadable value is never
// lost by the next save: save_setting first keeps the old text under
// "<key>.unreadable" and logs that it did.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/codec.hpp"

namespace settings {

// What the settings table offers; the store implements it over its
// store::get_setting_checked and store::set_setting.
class SettingsTable {
 public:
  virtual ~SettingsTable() = default;
  // The value text, none when the key was never written, or the error of a
  // read that failed (so that a save never writes over a value it couldn't
  // see).
  virtual util::Result<std::optional<std::string>> get_setting(std::string_view key) = 0;
  virtual util::Status set_setting(std::string_view key, std::string_view value) = 0;
  // One line for the program's log.
  virtual void log(std::string_view line) = 0;
};

enum class Presence { Absent, Unreadable, Read };

template <class T>
struct Loaded {
  Presence presence = Presence::Absent;
  std::optional<T> value;            // set when Read
  std::optional<util::Error> error;  // set when Unreadable (or the read failed)
  // The value read, or the fallback when absent or unreadable.
  T value_or(T fallback) const { return value ? *value : std::move(fallback); }
};

// The key a save moves an unreadable value to.
std::string unreadable_key(std::string_view key);

// Reads the value under key with parse (text -> Result<T>).
template <class T, class Parse>
Loaded<T> load_setting_with(SettingsTable& table, std::string_view key, Parse parse) {
  Loaded<T> out;
  auto got = table.get_setting(key);
  if (!got.ok()) {
    out.presence = Presence::Unreadable;
    out.error = std::move(got).error();
    return out;
  }
  const std::optional<std::string>& text = *got;
  if (!text) return out;
  util::Result<T> r = parse(std::string_view(*text));
  if (r.ok()) {
    out.presence = Presence::Read;
    out.value = std::move(r).value();
  } else {
    out.presence = Presence::Unreadable;
    out.error = std::move(r).error();
  }
  return out;
}

// Reads the value under key as a T.
template <class T>
Loaded<T> load_setting(SettingsTable& table, std::string_view key) {
  return load_setting_with<T>(table, key, read_record<T>);
}

// Writes text under key. When the value now there is present but `readable`
// refuses it, it is first kept under unreadable_key(key); if that fails, or
// the value now there can't be read from the table at all, the save is
// refused, so the old text survives.
using ReadableCheck = bool (*)(std::string_view text);
util::Status save_setting_text(SettingsTable& table, std::string_view key, std::string_view text,
                               ReadableCheck readable);

template <class T>
bool readable_as(std::string_view text) {
  return read_record<T>(text).ok();
}

// Writes value (compact JSON) under key by the rule above.
template <class T>
util::Status save_setting(SettingsTable& table, std::string_view key, const T& value) {
  return save_setting_text(table, key, util::json::to_json(value), readable_as<T>);
}

}  // namespace settings
