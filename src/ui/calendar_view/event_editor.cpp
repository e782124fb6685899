// The event editor's window: "New Appointment" or "New Meeting" over the
// Calendar view's draft, its form and its save.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "store/events.hpp"
#include "ui/assist/assist.hpp"
#include "ui/calendar/event_save.hpp"
#include "ui/calendar/view.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/calendar_view/paint.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/mod/actions.hpp"
#include "ui/widgets/keys.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::calendar {

namespace {

bool ctrl_enter() {
  return widgets::take_key(ImGui::GetKeyIndex(ImGuiKey_Enter), true) ||
         widgets::take_key(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), true);
}

}  // namespace

model::IdTaken cached_id_taken(const mod::App& app, store::RecordKind kind) {
  return [&app, kind](std::string_view id) {
    if (!app.store) return false;
    auto t = store::record_id_taken(*app.store, kind, id);
    return !t.ok() || *t;
  };
}

void form_row(const char* label) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  widgets::text(label);
  ImGui::TableNextColumn();
}

std::vector<ChoiceRow> mailbox_rows(const std::vector<store::Mailbox>& mailboxes,
                                    int64_t mailbox_id) {
  std::vector<ChoiceRow> rows;
  for (const auto& m : mailboxes) rows.push_back({m.display_name, m.id == mailbox_id});
  return rows;
}

std::vector<ChoiceRow> duration_rows(int64_t minutes) {
  std::vector<ChoiceRow> rows;
  for (const int64_t choice : kDurationChoices)
    rows.push_back({assist::minutes_text(choice), choice == minutes});
  return rows;
}

std::vector<ChoiceRow> show_as_rows(const std::string& show_as) {
  std::vector<ChoiceRow> rows;
  for (const std::string_view choice : kShowAsChoices)
    rows.push_back({std::string(choice), choice == show_as});
  return rows;
}

namespace {

// A drop-down over rows; answers the row chosen this frame.
std::optional<size_t> choice_list(const char* id, const std::string& shown,
                                  const std::vector<ChoiceRow>& rows) {
  std::optional<size_t> chosen;
  const bool open = ImGui::BeginCombo((std::string("##") + id).c_str(), shown.c_str());
  widgets::note_last_item(widgets::DrawnItem::Kind::Button, id, shown);
  if (!open) return chosen;
  for (size_t i = 0; i < rows.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (widgets::selectable(rows[i].label, rows[i].selected)) chosen = i;
    ImGui::PopID();
  }
  ImGui::EndCombo();
  return chosen;
}

}  // namespace

void mailbox_choice(const std::vector<store::Mailbox>& mailboxes, int64_t& mailbox_id) {
  const store::Mailbox* current = find_mailbox(mailboxes, mailbox_id);
  if (auto i = choice_list("ev-mb", current ? current->display_name : std::string(),
                           mailbox_rows(mailboxes, mailbox_id)))
    mailbox_id = mailboxes[*i].id;
}

void duration_choice(int64_t& minutes) {
  if (auto i = choice_list("ev-dur", assist::minutes_text(minutes), duration_rows(minutes)))
    minutes = kDurationChoices[*i];
}

void show_as_choice(std::string& show_as) {
  if (auto i = choice_list("ev-show", show_as, show_as_rows(show_as)))
    show_as = std::string(kShowAsChoices[*i]);
}

void event_editor_body(EventDraft& d, const std::vector<store::Mailbox>& mailboxes,
                       theme::Color accent, theme::Color danger, bool& save) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 8));
  if (ImGui::BeginTable("event-form", 2, ImGuiTableFlags_SizingFixedFit)) {
    form_row("Calendar");
    ImGui::SetNextItemWidth(360);
    mailbox_choice(mailboxes, d.mailbox_id);

    form_row("Title");
    // Not while a list is open, which the focus would close, nor while
    // another window has the focus, nor while the form waits for an answer.
    if (d.subject.empty() && !ImGui::IsAnyItemActive() &&
        (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0 &&
        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) &&
        ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows))
      ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(360);
    ImGui::InputText("##ev-title", &d.subject);

    if (d.is_meeting) {
      form_row("Required");
      ImGui::SetNextItemWidth(360);
      ImGui::InputTextWithHint("##ev-attendees", "name@example.com; \xe2\x80\xa6", &d.attendees);
    }

    form_row("Start");
    ImGui::SetNextItemWidth(100);
    ImGui::InputText("##ev-date", &d.date_text);
    if (!d.all_day) {
      ImGui::SameLine();
      ImGui::SetNextItemWidth(70);
      ImGui::InputText("##ev-time", &d.time_text);
    }
    ImGui::SameLine();
    widgets::check_box("All day", d.all_day);

    if (!d.all_day) {
      form_row("Duration");
      ImGui::SetNextItemWidth(160);
      duration_choice(d.duration_min);
    }

    form_row("Location");
    ImGui::SetNextItemWidth(240);
    ImGui::InputText("##ev-location", &d.location);
    ImGui::SameLine();
    widgets::check_box("Teams meeting", d.online);

    form_row("Show as");
    ImGui::SetNextItemWidth(160);
    show_as_choice(d.show_as);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();

  ImGui::InputTextMultiline(
      "##ev-notes", &d.body,
      ImVec2(-1, ImGui::GetTextLineHeight() * 6 + ImGui::GetStyle().FramePadding.y * 2));
  widgets::note_last_item(widgets::DrawnItem::Kind::Text, "Notes");
  if (d.body.empty() && !ImGui::IsItemActive()) {
    const ImVec2 at = ImGui::GetItemRectMin();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + pad.x, at.y + pad.y),
                                        ImGui::GetColorU32(ImGuiCol_TextDisabled), "Notes");
  }
  if (d.error) {
    ImGui::PushTextWrapPos(0.0f);  // a long sentence from the cache wraps
    widgets::text(*d.error, danger);
    ImGui::PopTextWrapPos();
  }

  widgets::ButtonLook primary;
  primary.fill = accent;
  primary.text_colour = theme::Color{255, 255, 255, 255};
  if (widgets::button(d.is_meeting ? "Send" : "Save & Close", "", primary)) save = true;
  if (!d.is_meeting) {
    ImGui::SameLine();
    if (widgets::button("Invite attendees", "")) d.is_meeting = true;
  }
}

namespace {

// Another opener's draft waits: the changed form stays until the user says.
void waiting_question(CalendarView& view, const theme::Palette& p) {
  widgets::text("This event has changes that aren't saved. Discard them for the new one?", p.amber);
  if (widgets::button("Discard", "")) {
    discard_for_waiting_draft(view);
  } else {
    ImGui::SameLine();
    if (widgets::button("Keep editing", "")) keep_editing_draft(view);
  }
  ImGui::Separator();
}

}  // namespace

void show_event_editor(mod::App& app, const theme::Fonts* fonts) {
  (void)fonts;
  CalendarView& view = app.actions.calendar;
  if (!view.editor) {
    close_event_editor(view);
    return;
  }
  // A form put in place without an opener counts from its first frame.
  if (!view.editor_opened) view.editor_opened = view.editor;
  const bool asking = view.waiting_draft.has_value();
  // Read before the form, so the notes box doesn't see the key as well.
  bool save = ctrl_enter() && !asking;
  bool open = true;
  const char* title =
      view.editor->is_meeting ? "New Meeting###event-editor" : "New Appointment###event-editor";
  // The question comes to the front when it is first asked.
  if (asking && !view.waiting_shown) ImGui::SetNextWindowFocus();
  view.waiting_shown = asking;
  if (dialogs::modal_window(title, &open, 580, 480)) {
    widgets::note_item(widgets::DrawnItem::Kind::Text,
                       view.editor->is_meeting ? "New Meeting" : "New Appointment", "",
                       ImGui::GetWindowPos(), ImGui::GetWindowPos());
    if (asking) waiting_question(view, app.palette);
    widgets::Disabled answer_first(asking);
    // A copy while asking: Discard may put another draft in place.
    if (asking) {
      EventDraft shown = *view.editor;
      bool ignored = false;
      event_editor_body(shown, app.mailboxes, app.palette.accent, app.palette.red, ignored);
    } else {
      event_editor_body(*view.editor, app.mailboxes, app.palette.accent, app.palette.red, save);
    }
    if (dialogs::escape_closes()) open = false;
  }
  ImGui::End();
  if (!open) {
    close_event_editor(view);
    return;
  }
  if (save) save_event_draft(app);
}

void save_event_draft(mod::App& app) {
  CalendarView& view = app.actions.calendar;
  if (!view.editor) return;
  auto built = validate_and_build(*view.editor, paint::now(app), util::current_zone(),
                                  cached_id_taken(app, store::RecordKind::Event));
  if (!built.ok()) {
    view.editor->error = built.error().full();
    return;
  }
  const model::CalEvent event = std::move(built).value();
  // The form stays open until the cache took the event.
  auto queued = mod::queue_op(app, event.mailbox_id, model::Op{event});
  if (!queued.ok()) {
    view.editor->error = std::move(queued).error().context("Couldn't save the event").full();
    return;
  }
  view.date = today(event.start);
  view.dirty = true;
  close_event_editor(view);
  mod::push_toast(app, "Saved");
}

}  // namespace ui::calendar
