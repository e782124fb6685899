/*
 * Draws the text beside a contact's picture from top to bottom and ends with the caller's row of
 * actions, if one is given; a directory entry also gets a note naming the domain of its mailbox.
 */
#include "ui/calendar/contact_header.hpp"

#include <imgui.h>

#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::calendar {

std::optional<std::string> directory_note(const model::Contact& contact,
                                          const std::vector<store::Mailbox>& mailboxes) {
  if (!is_directory_entry(contact)) return std::nullopt;
  std::string domain;
  for (const auto& m : mailboxes)
    if (m.id == contact.mailbox_id) {
      // Takes the part after the last "@"; an address without one is used whole.
      const auto at = m.address.rfind('@');
      domain = at == std::string::npos ? m.address : m.address.substr(at + 1);
      break;
    }
  return std::string(theme::icon::kPeople) + "  From the " + domain +
         " address book. It is kept up to date by the server and can't be edited here.";
}

void contact_header(const model::Contact& contact, theme::Color muted, theme::Color note,
                    const std::vector<store::Mailbox>& mailboxes, const ActionRow& action_row,
                    const theme::Fonts* fonts) {
  widgets::text(contact.display_name, std::nullopt, fonts ? fonts->bold : nullptr, 22);
  // Drawn even when both are empty, so the header keeps its height.
  widgets::text(contact.job_title + "  " + contact.company, muted);
  if (auto n = directory_note(contact, mailboxes)) widgets::text(*n, note);
  // An empty ActionRow is skipped, since calling it would throw.
  if (action_row) action_row(contact.display_name, contact.emails);
}

}  // namespace ui::calendar
