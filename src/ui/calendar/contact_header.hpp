// The header beside the avatar of the People view's contact details: name,
// job title and company, the note of an organisation's directory entry, and
// the row of contact actions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/event.hpp"
#include "store/records.hpp"
#include "ui/calendar/lists.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/palette.hpp"

namespace ui::calendar {

// The directory entry's note, with the domain of the mailbox it came from
// (empty when that mailbox isn't loaded); nothing for other contacts.
std::optional<std::string> directory_note(const model::Contact& contact,
                                          const std::vector<store::Mailbox>& mailboxes);

// Draws the contact's action row (" Email", " Meeting", " Recent mail"),
// laid out horizontally, given the contact's name and addresses.
using ActionRow =
    std::function<void(const std::string& name, const std::vector<std::string>& emails)>;

void contact_header(const model::Contact& contact, theme::Color muted, theme::Color note,
                    const std::vector<store::Mailbox>& mailboxes, const ActionRow& action_row,
                    const theme::Fonts* fonts = nullptr);

}  // namespace ui::calendar
