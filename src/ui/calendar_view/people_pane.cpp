// The People view: the search, the filter chips, the list with its letter
// headings, the selected contact's card with its actions, the ribbon groups
// and the contact editor's window.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "store/events.hpp"
#include "ui/calendar/contact_header.hpp"
#include "ui/calendar/people.hpp"
#include "ui/calendar/tasks.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/calendar_view/paint.hpp"
#include "ui/compose/compose.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/menus/dropdowns.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/search.hpp"
#include "ui/mod/workspace.hpp"
#include "ui/richview/mail.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::calendar {

namespace {

using reading::Family;

constexpr const char* kSearch = "\xee\x85\x91";  // U+E151 search
constexpr const char* kUser = "\xee\x86\x9f";    // U+E19F user
// The visibility test, the placeholder and the button of a row share this height, so a row takes
// the same space on screen or off and the scroll range stays steady.
constexpr float kRowHeight = 44;

// A click writes v.filter at once. The list is drawn later in the same frame, sees the new value
// and rebuilds its rows.
void show_people_filter(PeopleView& v, const PeopleCounts& counts) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
  bool first = true;
  for (const PeopleFilter f : {PeopleFilter::All, PeopleFilter::Own, PeopleFilter::Directory}) {
    // std::exchange hands back the old value: true for the first chip, which starts the line, and
    // false for the later ones, which join it.
    if (!std::exchange(first, false)) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(f));
    if (widgets::selectable(filter_label(f, counts), v.filter == f)) v.filter = f;
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

// Rows are drawn by hand over an invisible button. v.rows caches the headings and order as indexes
// into v.contacts, so it must be rebuilt whenever that vector is refilled.
void show_contact_list(mod::App& app) {
  PeopleView& v = app.actions.people;
  const theme::Palette& p = app.palette;
  ImFont* heading = paint::font(Family::Bold, 12);
  const float width = ImGui::GetContentRegionAvail().x;
  // load_people raises v.loads on each reload, so comparing a number is enough to notice new
  // contacts. Without this test, old indexes could point past the end of a shorter list.
  if (!v.rows || v.rows->loads != v.loads || v.rows->filter != v.filter)
    v.rows = PeopleView::Rows{v.loads, v.filter, contact_rows(v.contacts, v.filter)};
  for (const ContactRow& row : v.rows->rows) {
    // A reference is enough here: a click in this loop changes the selection or the editor's copy,
    // not v.contacts itself.
    const model::Contact& c = v.contacts[row.index];
    // The heading comes before the visibility test, so it takes its height even when the row below
    // it is out of sight.
    if (row.heading) {
      ImGui::Dummy(ImVec2(0, 4));
      widgets::text(*row.heading, p.accent_text, heading, 12);
    }
    // Taken before the button, which moves the cursor on; the drawing below is placed relative to
    // this corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (!ImGui::IsRectVisible(at, ImVec2(at.x + width, at.y + kRowHeight))) {
      ImGui::Dummy(ImVec2(width, kRowHeight));  // off screen: only its place
      continue;
    }
    // The index keeps the IDs apart, since the button's own label is the same in each row and two
    // contacts can share a name.
    ImGui::PushID(static_cast<int>(row.index));
    const bool clicked = ImGui::InvisibleButton("##row", ImVec2(width, kRowHeight));
    const bool hovered = ImGui::IsItemHovered();
    // The double click is seen as the second press goes down, while the button reports its click
    // on release. That is why the two are tested separately.
    const bool twice = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    widgets::note_last_item(widgets::DrawnItem::Kind::Button, c.display_name);
    ImGui::PopID();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + width, at.y + kRowHeight);
    const bool selected = v.selected == c.id;
    // The draw list paints in call order, so the fill has to come before the avatar and the texts.
    // Selection wins over hover.
    if (selected)
      dl->AddRectFilled(at, end, theme::im(p.accent_bg), 6);
    else if (hovered)
      dl->AddRectFilled(at, end, theme::im(p.hover), 6);
    mail::initials_avatar(dl, ImVec2(at.x + 22, at.y + kRowHeight / 2), 15, c.display_name);
    const bool directory = is_directory_entry(c);
    // Text starts at 46 and stops 14 short of the right edge. At width 320 that leaves 260, or 238
    // for a directory entry, whose icon ends at 312 while its text ends at 284.
    float text_w = width - 60;
    if (directory) {
      text_w -= 22;
      const ImVec2 g = paint::text_size(Family::Proportional, 12, theme::icon::kPeople);
      paint::text(dl, Family::Proportional, 12,
                  ImVec2(end.x - 8 - g.x, at.y + kRowHeight / 2 - g.y / 2), p.text_faint,
                  theme::icon::kPeople, g.x + 1);
    }
    if (!c.display_name.empty())
      paint::text(dl, Family::Medium, 13.5f, ImVec2(at.x + 46, at.y + 5), p.text, c.display_name,
                  text_w);
    const std::string second = contact_second_line(c);
    if (!second.empty())
      paint::text(dl, Family::Proportional, 12, ImVec2(at.x + 46, at.y + 24), p.text_muted, second,
                  text_w);
    if (clicked || twice) v.selected = c.id;
    // A double click on a directory entry just selects it; the ribbon's "Add to My Contacts" is
    // the way to edit a copy. edit_contact takes its contact by value, so the form works apart
    // from the list.
    if (twice && !directory) edit_contact(app, c);
  }
}

// Draws from v.contacts as loaded at the start of the frame. The filter is settled before the
// chips and the rows read it, so both agree.
void show_people_search(mod::App& app) {
  PeopleView& v = app.actions.people;
  ImGui::SetNextItemWidth(-1);
  const std::string hint = std::string(kSearch) + "  Search people";
  // Typing just marks the list as stale. load_people ran earlier in this frame, so the new results
  // appear in the next one.
  if (ImGui::InputTextWithHint("##people-search", hint.c_str(), &v.search))
    app.actions.people_dirty = true;
  widgets::note_last_item(widgets::DrawnItem::Kind::Text, "Search people");
  ImGui::Dummy(ImVec2(0, 6));
  const PeopleCounts counts = count_people(v.contacts);
  // The counts change with every search, so the stored filter is checked against them again and
  // replaced by the one that applies.
  v.filter = effective_filter(v.filter, counts);
  // With no directory entries there is nothing to choose between, and a plain count takes the
  // place of the chips.
  if (counts.directory > 0)
    show_people_filter(v, counts);
  else
    widgets::text(std::to_string(counts.all) + " contacts", app.palette.text_muted);
  if (ImGui::BeginChild("people-rows", ImVec2(0, 0), false)) show_contact_list(app);
  // ImGui wants EndChild even when BeginChild returned false, so it stands outside the condition.
  ImGui::EndChild();
}

// Lays out the addresses, phones and notes as rows of a two-column table. Empty lists and empty
// notes add no row.
void show_contact_fields(mod::App& app, const model::Contact& c) {
  const theme::Palette& p = app.palette;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(24, 8));
  if (ImGui::BeginTable("contact", 2, ImGuiTableFlags_SizingFixedFit)) {
    // Opens a row, writes the label and leaves the cursor in the second column, so whatever is
    // drawn next becomes the value.
    const auto label = [&p](const char* text) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      widgets::text(text, p.text_muted);
      ImGui::TableNextColumn();
    };
    for (size_t i = 0; i < c.emails.size(); ++i) {
      label("Email");
      // The button's ID comes from its text, so the index is needed to tell apart an address
      // listed twice.
      ImGui::PushID(static_cast<int>(i));
      widgets::ButtonLook link;
      link.frame_on_hover_only = true;
      link.text_colour = p.accent_text;
      // email_contact writes to the first address it is given, so the clicked one is passed as a
      // list of its own.
      if (widgets::button(c.emails[i], "", link)) email_contact(app, c.display_name, {c.emails[i]});
      ImGui::PopID();
    }
    for (const auto& phone : c.phones) {
      label("Phone");
      widgets::text(phone);
    }
    if (!c.notes.empty()) {
      label("Notes");
      // The wrap position counts from the window's left edge, so the column's own start is added
      // to get 420 of usable width.
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420);
      widgets::text(c.notes);
      ImGui::PopTextWrapPos();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

// Draws the card as a bordered child at most 640 wide: the avatar, the header beside it, then the
// fields below both. The contact must outlive a click on one of the actions, so the caller passes
// a copy.
void show_contact_card(mod::App& app, const model::Contact& c, const theme::Fonts* fonts) {
  const theme::Palette& p = app.palette;
  const float width = std::min(ImGui::GetContentRegionAvail().x, 640.0f);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::im4(p.raised));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::im4(p.border));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 18));
  if (ImGui::BeginChild("contact-card", ImVec2(width, 0), true,
                        ImGuiWindowFlags_AlwaysUseWindowPadding)) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Reserves the avatar's square in the layout, because drawing on the draw list takes no space.
    // A radius of 34 around the centre at 36 leaves a margin of 2 on each side.
    ImGui::Dummy(ImVec2(72, 72));
    mail::initials_avatar(ImGui::GetWindowDrawList(), ImVec2(at.x + 36, at.y + 36), 34,
                          c.display_name);
    ImGui::SameLine();
    // The group keeps the header's lines to the right of the avatar; without it the second line
    // would fall back to the card's left edge.
    ImGui::BeginGroup();
    contact_header(
        c, p.text_muted, p.text_faint, app.mailboxes,
        [&app](const std::string& name, const std::vector<std::string>& emails) {
          show_contact_actions(app, name, emails);
        },
        fonts);
    ImGui::EndGroup();
    ImGui::Dummy(ImVec2(0, 14));
    show_contact_fields(app, c);
  }
  ImGui::EndChild();
  // Two variables and two colours were pushed above; the counts must follow if a push is added or
  // removed.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
}

// Looks the selection up in v.contacts, not in the filtered rows, so switching chips doesn't take
// the card away. When the lookup finds nothing, a hint is centred in the pane.
void show_contact_details(mod::App& app, const theme::Fonts* fonts) {
  PeopleView& v = app.actions.people;
  if (const model::Contact* c = find_contact(v.contacts, v.selected)) {
    const model::Contact shown = *c;  // an action may reload the list
    show_contact_card(app, shown, fonts);
    return;
  }
  const std::string text = "Select a contact";
  const ImVec2 size = paint::text_size(Family::Proportional, 13.5f, text);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  paint::text(ImGui::GetWindowDrawList(), Family::Proportional, 13.5f,
              ImVec2(at.x + (avail.x - size.x) / 2, at.y + (avail.y - size.y) / 2),
              app.palette.text_faint, text, size.x + 1);
}

// A row of the contact form: its label and a field 320 wide.
void contact_row(const char* label) {
  form_row(label);
  ImGui::SetNextItemWidth(320);
}

}  // namespace

// Runs the search again just when the list was never loaded or was marked stale, so it is cheap to
// call each frame. With no store, or when the search fails, the list stays empty and isn't tried
// again until something marks it stale.
void load_people(mod::App& app) {
  PeopleView& v = app.actions.people;
  if (v.loaded && !app.actions.people_dirty) return;
  app.actions.people_dirty = false;
  v.loaded = true;
  // Raised before any early return, so rows cached for the old contacts are dropped even when the
  // new list stays empty.
  ++v.loads;
  v.contacts.clear();
  if (!app.store) return;
  if (auto found = store::search_contacts(*app.store, v.search); found.ok())
    v.contacts = std::move(found).value();
}

// Loads first, so both halves show the same contacts, then draws the list, the details and the
// draggable edge between them. Positions are set from the origin rather than by layout, which
// would add spacing between the halves.
void show_people_pane(mod::App& app, const theme::Fonts* fonts) {
  load_people(app);
  const theme::Palette& p = app.palette;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float height = std::max(avail.y, 1.0f);
  // The default of 340 applies when no width is stored yet. The reference points into the map, so
  // clamping and dragging update the stored width directly.
  float& list_w = app.mail_views.sizes.try_emplace("people-list", 340.0f).first->second;
  // Leaves at least 96 to each side where there is room: 800 available gives a range of 96 to 704.
  // At 150 the upper bound would be 54, below the lower one, which std::clamp doesn't allow, so
  // the inner max raises it to 96.
  list_w = std::clamp(list_w, 96.0f, std::max(96.0f, avail.x - 96));

  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::im4(p.panel));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 10));
  if (ImGui::BeginChild("people-list", ImVec2(list_w, height), false,
                        ImGuiWindowFlags_AlwaysUseWindowPadding))
    show_people_search(app);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();

  ImGui::SetCursorScreenPos(ImVec2(origin.x + list_w, origin.y));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::im4(p.background));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24, 24));
  if (ImGui::BeginChild("people-details", ImVec2(std::max(avail.x - list_w, 1.0f), height), false,
                        ImGuiWindowFlags_AlwaysUseWindowPadding))
    show_contact_details(app, fonts);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();

  // The list's edge can be dragged.
  ImGui::SetCursorScreenPos(ImVec2(origin.x + list_w - 2, origin.y));
  // A strip 4 wide, lying 2 on each side of the edge. It stays active while the button is held,
  // even when the mouse runs ahead of it.
  ImGui::InvisibleButton("##edge-people-list", ImVec2(4, height));
  // The new width is used from the next frame, where the clamp above brings it back into range.
  if (ImGui::IsItemActive()) list_w += ImGui::GetIO().MouseDelta.x;
  if (ImGui::IsItemHovered() || ImGui::IsItemActive())
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  // Leaves the cursor below the whole pane, as if it had been one item, for whatever the caller
  // draws next.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + height));
}

// Email needs an address and is left out without one. The other two are drawn in any case: a
// meeting then opens with no attendee, and recent mail does nothing.
void show_contact_actions(mod::App& app, const std::string& name,
                          const std::vector<std::string>& emails) {
  bool first = true;
  const auto next = [&first] {
    if (!std::exchange(first, false)) ImGui::SameLine();
  };
  if (!emails.empty()) {
    next();
    if (widgets::button(std::string(theme::icon::kMail) + " Email", ""))
      email_contact(app, name, emails);
  }
  next();
  if (widgets::button(std::string(theme::icon::kCalendar) + " Meeting", ""))
    meeting_with(app, emails);
  next();
  if (widgets::button(std::string(kSearch) + " Recent mail", "")) recent_mail_from(app, emails);
}

// Called with one group's ID at a time; an ID not known here draws nothing. The contact group is
// also empty while no contact is found for the selection.
void people_ribbon_groups(mod::App& app, std::string_view group_id) {
  PeopleView& v = app.actions.people;
  const bool io = app.ribbon_memory.icons_only;
  if (group_id == "people.new") {
    if (widgets::icon_button(kUser, "New Contact", "Ctrl+N", io)) edit_contact(app, {});
  } else if (group_id == "people.contact") {
    const model::Contact* found = find_contact(v.contacts, v.selected);
    if (!found) return;
    // Copied because the pointer leads into v.contacts, and the buttons below go on using the
    // contact after an action has run.
    const model::Contact c = *found;
    if (widgets::icon_button(theme::icon::kMail, "Email", "", io))
      email_contact(app, c.display_name, c.emails);
    ImGui::SameLine();
    if (widgets::icon_button(theme::icon::kCalendar, "Meeting", "", io))
      meeting_with(app, c.emails);
    ImGui::SameLine();
    // Both buttons call edit_contact, which clears a directory entry's ID. The same form thus
    // makes a new contact from the entry but changes the user's own in place.
    if (is_directory_entry(c)) {
      if (widgets::icon_button(
              kUser, "Add to My Contacts",
              "Keep your own copy of this address book entry, which you can then edit", io))
        edit_contact(app, c);
    } else if (widgets::icon_button(theme::icon::kPencil, "Edit", "", io)) {
      edit_contact(app, c);
    }
  }
}

// Edits the contact in place, except for the emails and phones, which stay plain text until
// save_contact hands them over to be turned into lists. The save flag is set but not cleared here,
// so the caller must start it at false.
void contact_editor_body(model::Contact& c, std::string& emails_text, std::string& phones_text,
                         bool& save, bool opening, const std::optional<std::string>& error,
                         theme::Color danger) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 8));
  if (ImGui::BeginTable("contact-form", 2, ImGuiTableFlags_SizingFixedFit)) {
    contact_row("Full name");
    // A new contact's first keys, typed as the window opens, belong in its
    // first field in this very frame (a focus request would take two).
    // Not over a name already there, which the keys would replace.
    if (opening && c.display_name.empty()) GImGui->NavActivateInputId = ImGui::GetID("##c-name");
    ImGui::InputText("##c-name", &c.display_name);
    contact_row("Email");
    ImGui::InputText("##c-emails", &emails_text);
    contact_row("Company");
    ImGui::InputText("##c-company", &c.company);
    contact_row("Job title");
    ImGui::InputText("##c-job", &c.job_title);
    contact_row("Phone");
    ImGui::InputText("##c-phones", &phones_text);
    contact_row("Notes");
    // Three lines of text plus the frame's padding above and below, so the third line isn't cut.
    ImGui::InputTextMultiline(
        "##c-notes", &c.notes,
        ImVec2(320, ImGui::GetTextLineHeight() * 3 + ImGui::GetStyle().FramePadding.y * 2));
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  if (error) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420);
    widgets::text(*error, danger);
    ImGui::PopTextWrapPos();
  }
  if (widgets::button("Save & Close", "")) save = true;
}

// v.editing holding a contact is what keeps the window open, and v.editor_ready tells whether the
// text fields were filled from it. Call this each frame; it draws nothing while v.editing is
// empty.
void show_contact_editor(mod::App& app, const theme::Fonts* fonts) {
  (void)fonts;
  PeopleView& v = app.actions.people;
  if (!v.editing) {
    v.editor_ready = false;
    return;
  }
  const bool opening = !v.editor_ready;
  // Filled once per opening. Doing it each frame would overwrite what the user types, since
  // v.editing keeps the old lists meanwhile.
  if (opening) {
    v.emails_text = joined_list(v.editing->emails);
    v.phones_text = joined_list(v.editing->phones);
    v.editor_ready = true;
  }
  bool open = true, save = false;
  const bool existing = !v.editing->id.empty();
  // Fitted to the form every frame: a refusal's sentence mustn't push the
  // button out of sight.
  if (dialogs::modal_window(
          existing ? "Edit Contact###contact-editor" : "New Contact###contact-editor", &open, 460,
          0, ImGuiWindowFlags_AlwaysAutoResize)) {
    widgets::note_item(widgets::DrawnItem::Kind::Text, existing ? "Edit Contact" : "New Contact",
                       "", ImGui::GetWindowPos(), ImGui::GetWindowPos());
    contact_editor_body(*v.editing, v.emails_text, v.phones_text, save, opening, v.editor_error,
                        app.palette.red);
  }
  ImGui::End();
  // Closing throws the edits away and comes before the save, so a frame with both signals saves
  // nothing.
  if (!open) {
    v.editing.reset();
    v.editor_ready = false;
    v.editor_error.reset();
    return;
  }
  // Saving waits until the form is drawn, because success empties v.editing, which the form's body
  // uses by reference.
  if (save) save_contact(app);
}

void edit_contact(mod::App& app, model::Contact contact) {
  PeopleView& v = app.actions.people;
  // A directory entry's copy becomes a contact of the user's own.
  if (is_directory_entry(contact)) contact.id.clear();
  // Replaces whatever was being edited. Clearing editor_ready makes the next show_contact_editor
  // fill the text fields from this contact, and an old error doesn't carry over.
  v.editing = std::move(contact);
  v.editor_ready = false;
  v.editor_error.reset();
}

// Checks the form, queues the contact and then closes the editor. Each early return leaves
// v.editing and the typed texts in place, so the user can correct them and try again.
void save_contact(mod::App& app) {
  PeopleView& v = app.actions.people;
  if (!v.editing) return;
  auto saved = contact_to_save(*v.editing, v.emails_text, v.phones_text, app.mailboxes,
                               paint::now(app), cached_id_taken(app, store::RecordKind::Contact));
  if (!saved.ok()) {
    v.editor_error = saved.error().full();
    return;
  }
  if (!*saved) return;
  // Refers into saved, not v.editing, so it stays valid when the editor's contact is reset below.
  const model::Contact& contact = **saved;
  // The form stays open until the cache took the contact.
  auto queued = mod::queue_op(app, contact.mailbox_id, model::Op{contact});
  if (!queued.ok()) {
    v.editor_error = std::move(queued).error().context("Couldn't save the contact").full();
    return;
  }
  // Selecting by ID works before the list is reloaded: the card appears once v.contacts holds the
  // contact.
  v.selected = contact.id;
  v.editing.reset();
  v.editor_ready = false;
  v.editor_error.reset();
}

// Just the first address is used; with none, no message is started.
void email_contact(mod::App& app, const std::string& name, const std::vector<std::string>& emails) {
  if (emails.empty()) return;
  mod::compose_to_address(app, contact_to_text(name, emails.front()));
}

// Starts from the calendar's usual new-event draft and turns it into a meeting with the first
// address as attendee. Without an address the attendee field is left blank for the user to fill
// in.
void meeting_with(mod::App& app, const std::vector<std::string>& emails) {
  CalendarView& view = app.actions.calendar;
  EventDraft draft = new_event_draft(app.mailboxes, view.hidden, std::nullopt, paint::now(app));
  draft.is_meeting = true;
  draft.attendees = emails.empty() ? std::string() : emails.front();
  open_event_draft(view, std::move(draft));
}

void recent_mail_from(mod::App& app, const std::vector<std::string>& emails) {
  if (emails.empty()) return;
  // The request is stored first because take_search_request receives nothing but the app and has
  // to find it there.
  app.menus.search_request = std::pair{mail::same_sender_query(emails.front()), 2};
  mod::take_search_request(app);
}

}  // namespace ui::calendar
