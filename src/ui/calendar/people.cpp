/*
 * Works out what the contact list shows and what its editor saves. Every split between own and
 * directory contacts goes through is_directory_entry, so counts and rows agree. Rows hold
 * positions into the caller's contact vector, and are valid only while that vector is unchanged.
 */
#include "ui/calendar/people.hpp"

#include <algorithm>

#include "model/recipients.hpp"
#include "ui/calendar/tasks.hpp"
#include "util/unicode.hpp"

namespace ui::calendar {

PeopleCounts count_people(const std::vector<model::Contact>& contacts) {
  PeopleCounts c;
  c.all = contacts.size();
  for (const auto& x : contacts) ++(is_directory_entry(x) ? c.directory : c.own);
  return c;
}

std::string filter_label(PeopleFilter filter, const PeopleCounts& counts) {
  switch (filter) {
    case PeopleFilter::Own:
      return "My contacts " + std::to_string(counts.own);
    case PeopleFilter::Directory:
      return "Address book " + std::to_string(counts.directory);
    case PeopleFilter::All:
      break;
  }
  return "All " + std::to_string(counts.all);
}

PeopleFilter effective_filter(PeopleFilter filter, const PeopleCounts& counts) {
  // Without directory entries the result holds own contacts only, so a filter chosen earlier is
  // set aside rather than applied.
  return counts.directory == 0 ? PeopleFilter::All : filter;
}

namespace {

// The first character's bytes; "" for an empty name. A lower-case ASCII
// letter stands for its capital.
std::string_view first_character(std::string_view name) {
  if (name.empty()) return {};
  const auto c = static_cast<unsigned char>(name[0]);
  if (c >= 'a' && c <= 'z') {
    // Static because the returned view points into it and must outlive the call.
    static const std::string capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return std::string_view(capitals).substr(c - 'a', 1);
  }
  size_t n = 1;
  if (c >= 0xC0) {
    // The lead byte gives the UTF-8 length, capped at the name's end so a cut-off character isn't
    // read past it.
    n = std::min<size_t>(c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2, name.size());
    for (size_t i = 1; i < n; ++i)
      if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) {
        // A byte that doesn't continue the character ends it early, so a malformed lead byte
        // doesn't swallow the next character.
        n = i;
        break;
      }
  }
  return name.substr(0, n);
}

}  // namespace

std::optional<std::string> contact_letter(std::string_view name) {
  if (name.empty()) return std::nullopt;
  return std::string(first_character(name));
}

std::vector<ContactRow> contact_rows(const std::vector<model::Contact>& contacts,
                                     PeopleFilter filter) {
  std::vector<ContactRow> rows;
  // Views the static capitals or a name in `contacts`, both of which outlast the loop.
  std::string_view previous;  // empty: the previous row had no letter
  bool first = true;
  for (size_t i = 0; i < contacts.size(); ++i) {
    const bool directory = is_directory_entry(contacts[i]);
    if (filter == PeopleFilter::Own && directory) continue;
    if (filter == PeopleFilter::Directory && !directory) continue;
    ContactRow row{i, std::nullopt};
    const std::string_view letter = first_character(contacts[i].display_name);
    if (!letter.empty()) {
      if (first || letter != previous) row.heading = std::string(letter);
    } else if (!previous.empty()) {
      // Only the first nameless row after a lettered one gets the empty heading. Names "bob",
      // "Bea", "", "", "Cy" give B, none, empty, none, C.
      row.heading = std::string();
    }
    previous = letter;
    first = false;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string contact_second_line(const model::Contact& contact) {
  if (!contact.job_title.empty())
    return contact.company.empty() ? contact.job_title
                                   : contact.job_title + " \xc2\xb7 " + contact.company;
  return contact.emails.empty() ? std::string() : contact.emails.front();
}

// The pointer goes into `contacts` and dangles once that vector is replaced or grows.
const model::Contact* find_contact(const std::vector<model::Contact>& contacts,
                                   const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const auto& c : contacts)
    if (c.id == *id) return &c;
  return nullptr;
}

std::string joined_list(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : "; ") + i;
  return out;
}

util::Result<std::optional<model::Contact>> contact_to_save(
    const model::Contact& editing, std::string_view emails_text, std::string_view phones_text,
    const std::vector<store::Mailbox>& mailboxes, int64_t now, const model::IdTaken& taken) {
  // A blank name is a success holding nothing, which callers must tell apart from an error.
  if (util::trim_white_space(editing.display_name).empty()) return std::optional<model::Contact>();
  auto addresses = model::parse_recipients(emails_text);
  if (!addresses.ok()) return std::move(addresses).error();
  model::Contact c = editing;
  c.emails.clear();
  // Only the address is kept; a display name typed beside it is dropped.
  for (const auto& r : *addresses) c.emails.push_back(r.address);
  c.phones = split_addresses(phones_text, ";");
  // A contact that already has an id keeps both its id and its mailbox, so saving it doesn't turn
  // it into a new record.
  if (c.id.empty()) {
    c.id = model::new_local_contact_id(now, taken);
    c.mailbox_id = first_primary_mailbox(mailboxes);
  }
  return std::optional<model::Contact>(std::move(c));
}

std::string contact_to_text(const std::string& name, const std::string& address) {
  // The trailing separator leaves the field ready for another recipient.
  return model::recipient_field_text({name, address}) + "; ";
}

}  // namespace ui::calendar
