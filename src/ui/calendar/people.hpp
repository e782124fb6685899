// The People view's state and its rules without drawing: the filter and its
// counts, the list's letter headings and second lines, and the contact the
// editor's form saves. Drawn by src/ui/calendar_view/people_pane.cpp, which
// keeps these `ui::calendar::` names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/event.hpp"
#include "model/local_id.hpp"
#include "store/records.hpp"
#include "ui/calendar/lists.hpp"
#include "util/result.hpp"

namespace ui::calendar {

using PeopleFilter = ContactMode;

// One row of the list: the contact's position and the heading drawn above
// it (an empty text for the empty heading after a lettered row).
struct ContactRow {
  size_t index = 0;
  std::optional<std::string> heading;
  bool operator==(const ContactRow&) const = default;
};

// Kept in the App; survives switching between surfaces. Searches again
// after the App's `people_dirty` is raised.
struct PeopleView {
  std::string search;
  std::vector<model::Contact> contacts;  // the last search's result, in the store's order
  std::string emails_text, phones_text;  // the contact editor's two list boxes
  std::optional<std::string> selected;
  std::optional<model::Contact> editing;    // the contact editor is open while set
  std::optional<std::string> editor_error;  // why the last save was refused
  bool loaded = false;
  bool editor_ready = false;  // the list boxes were filled from `editing`
  PeopleFilter filter = PeopleFilter::All;
  // The list's rows as last worked out, for `contacts` as of `loads` loads
  // and that filter: long lists aren't gone through on every frame.
  uint64_t loads = 0;
  struct Rows {
    uint64_t loads = 0;
    PeopleFilter filter = PeopleFilter::All;
    std::vector<ContactRow> rows;
  };
  std::optional<Rows> rows;
};

struct PeopleCounts {
  size_t all = 0, own = 0, directory = 0;
  bool operator==(const PeopleCounts&) const = default;
};
PeopleCounts count_people(const std::vector<model::Contact>& contacts);
// The chips' labels: "All {}", "My contacts {}", "Address book {}".
std::string filter_label(PeopleFilter filter, const PeopleCounts& counts);
// The filter in force: All when the result holds no directory entry.
PeopleFilter effective_filter(PeopleFilter filter, const PeopleCounts& counts);

// The name's first character, a to z upper-cased (nothing else); nothing
// for an empty name.
std::optional<std::string> contact_letter(std::string_view name);
std::vector<ContactRow> contact_rows(const std::vector<model::Contact>& contacts,
                                     PeopleFilter filter);

// Under the name: "{job} · {company}", the job title alone, else the first
// address; the company alone isn't shown.
std::string contact_second_line(const model::Contact& contact);

// The contact whose id is `id`, among the search's result.
const model::Contact* find_contact(const std::vector<model::Contact>& contacts,
                                   const std::optional<std::string>& id);

// The editor's boxes as the editor opens on a contact.
std::string joined_list(const std::vector<std::string>& items);

// What "Save & Close" saves: the form's contact with its addresses read at
// ";" and "," as the compose form reads its fields, its phones split at ";"
// only (a comma stays inside a number); a new contact (empty id: new, or a
// copy of a directory entry) gets a "local-c" id made at `now` and the
// first primary mailbox. Nothing for a blank name; the compose form's
// sentence for an address it would refuse.
util::Result<std::optional<model::Contact>> contact_to_save(
    const model::Contact& editing, std::string_view emails_text, std::string_view phones_text,
    const std::vector<store::Mailbox>& mailboxes, int64_t now, const model::IdTaken& taken = {});

// The "Email" action's To text: "{name} <{address}>; ", or the bare address
// and "; " for a name the field couldn't read back.
std::string contact_to_text(const std::string& name, const std::string& address);

}  // namespace ui::calendar
