/*
 * Sorts contacts into directory entries and the mailbox's own by id prefix, copying matches in
 * their original order.
 */
#include "ui/calendar/lists.hpp"

#include "util/unicode.hpp"

namespace ui::calendar {

bool is_directory_entry(const model::Contact& contact) { return contact.id.starts_with("gal:"); }

std::vector<model::Contact> filter_contacts(const std::vector<model::Contact>& contacts,
                                            ContactMode mode) {
  std::vector<model::Contact> out;
  for (const auto& c : contacts) {
    const bool directory = is_directory_entry(c);
    // The equality serves both narrow modes: under Own its left side is false, so only contacts
    // that aren't directory entries pass.
    if (mode == ContactMode::All || (mode == ContactMode::Directory) == directory) out.push_back(c);
  }
  return out;
}

std::vector<std::string> split_addresses(std::string_view text, std::string_view separators) {
  return util::split_trimmed(text, separators);
}

}  // namespace ui::calendar
