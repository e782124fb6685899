/*
 * Saves a setting in a fixed order: look at the old value, keep it aside if it can't be read, then
 * write the new one. An error at any step returns before the later ones.
 */
#include "settings/stored.hpp"

namespace settings {

std::string unreadable_key(std::string_view key) { return std::string(key) + ".unreadable"; }

util::Status save_setting_text(SettingsTable& table, std::string_view key, std::string_view text,
                               ReadableCheck readable) {
  auto got = table.get_setting(key);
  if (!got.ok()) return std::move(got).error();
  const std::optional<std::string>& current = *got;
  // An absent or readable value needs no copy and is simply replaced.
  if (current && !readable(*current)) {
    const std::string backup = unreadable_key(key);
    // For "snippets" the copy goes under "snippets.unreadable", the same key each time.
    auto kept = table.set_setting(backup, *current);
    if (!kept.ok())
      return std::move(kept).context("Couldn't keep the unreadable setting " + std::string(key));
    table.log("the setting " + std::string(key) +
              " could not be read; its old value is kept under " + backup);
  }
  return table.set_setting(key, text);
}

}  // namespace settings
