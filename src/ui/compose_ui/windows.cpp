/*
 * Draws each open compose state as a pop-out window and carries out what its form asks for. A
 * source registered with the shell first drops the closed states, then emits one window for each
 * that is left; the window's contents move the state out of the App's list, draw one frame and put
 * it back. Send and Send later only raise flags while the form is drawn, and run_requests acts on
 * them after the last widget. What has to outlast a frame without being part of the message, such
 * as keyboard focus and the file dialog, sits in a side table keyed by the state's id. A message
 * is checked as a whole before its window is marked closed.
 */
#include "ui/compose_ui/windows.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/file_dialog.hpp"
#include "imap/mime.hpp"
#include "markdown/markdown.hpp"
#include "settings/sign_in.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"
#include "ui/compose/compose.hpp"
#include "ui/compose/form.hpp"
#include "ui/compose_ui/body.hpp"
#include "ui/compose_ui/snippets_page.hpp"
#include "ui/compose_ui/team_folder.hpp"
#include "ui/dialogs/settings_window.hpp"
#include "ui/format/toolbar.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/format.hpp"
#include "ui/mod/remind.hpp"
#include "ui/probe/probe.hpp"
#include "ui/remind_ui/when_popup.hpp"
#include "ui/richview/body.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"

namespace ui::compose {

std::function<bool(mod::App&, ComposeState&)> followup_menu;
// open_file_dialog tests this for emptiness before calling it, so clearing it, like a call that
// yields no command, leads to the box of typed paths.
std::function<std::optional<std::vector<std::string>>()> insert_file_command = [] {
  return desktop::fallback_command(insert_file_request());
};

desktop::ChooserRequest insert_file_request() {
  desktop::ChooserRequest request;
  request.title = "Insert File";
  request.multiple = true;
  return request;
}

std::string bar_title(const ComposeState& state) {
  return state.subject.empty() ? "New message" : state.subject;
}

// One file gives "Drop to attach this file", three give "Drop to attach these 3 files". Zero has
// no wording of its own; the overlay is drawn only for a count above it.
std::string drop_caption(size_t files) {
  return files == 1 ? "Drop to attach this file"
                    : "Drop to attach these " + std::to_string(files) + " files";
}

namespace {

// The window system's key codes (letters are their capitals).
constexpr int kKeyEnter = 257, kKeyPadEnter = 335, kKeyEscape = 256, kKeyTab = 258, kKeyDown = 264,
              kKeyUp = 265;
constexpr int kSuggestionLimit = 7;
constexpr float kLabelWidth = 56, kRowHeight = 26;
// Private-use characters written out as UTF-8 bytes, so they show only in a font that carries
// these icons. U+E4F2 splits into 0xE, 0x13 and 0x32, which become ee, 93 and b2.
const char* const kSendGlyph = "\xee\x93\xb2";     // U+E4F2
const char* const kClockGlyph = "\xee\x82\x87";    // U+E087
const char* const kChevronGlyph = "\xee\x81\xad";  // U+E06D
const char* const kBellGlyph = "\xee\x81\x99";     // U+E059
const char* const kClipGlyph = "\xee\x84\xad";     // U+E12D
const char* const kHighGlyph = "\xee\x86\x93";     // U+E193
const char* const kDiscardGlyph = "\xee\x86\x8e";  // U+E18E
const char* const kRemoveGlyph = "\xee\x86\xb2";   // U+E1B2

ImU32 colour(theme::Color c) { return theme::straight(c); }

// A row's label is a button with its three background colours made transparent, so its text lines
// up with the framed field beside it. The click is ignored, and the closing SameLine puts the next
// widget to its right.
void label_box(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(0, 0, 0, 0));
  ImGui::Button(text, ImVec2(kLabelWidth, kRowHeight));
  ImGui::PopStyleColor(3);
  ImGui::SameLine();
}

// Taking a press uses it up, so where two places want the same key, the one that asks first in the
// frame gets it.
bool ctrl_key(int key, bool shift = false) { return shell::take_popout_key(key, true, shift); }

// The pointer leads into the state itself and lasts only as long as the state stays where it is.
// The return after the switch serves values outside the enumeration.
std::string* field_text(ComposeState& s, RecipientField f) {
  switch (f) {
    case RecipientField::To:
      return &s.to;
    case RecipientField::Cc:
      return &s.cc;
    case RecipientField::Bcc:
      return &s.bcc;
  }
  return &s.to;
}

void look_up(const mod::App& app, ComposeState& s, RecipientField field) {
  const std::string query = recipient_query(*field_text(s, field));
  // An unchanged query keeps the highlighted row. It also keeps a list shut that Escape emptied,
  // because Escape leaves the query in place: the list comes back only once the typed recipient
  // changes.
  if (query == s.suggest_query && s.suggest_field == field) return;
  s.suggest_query = query;
  s.suggest_field = field;
  s.suggest_index = 0;
  s.suggestions.clear();
  // With a "<" the address is being written out by hand, so there is nothing to complete. The old
  // suggestions are already gone here, so each early return, a failed search included, leaves the
  // list empty.
  if (query.empty() || query.find('<') != std::string::npos || !app.store) return;
  auto found = store::complete_address(*app.store, query, kSuggestionLimit);
  if (!found.ok()) return;
  for (auto& [name, address] : *found) s.suggestions.push_back({name, address});
}

void accept_suggestion(ComposeState& s, size_t index) {
  // The list can be empty by now: Escape in the same frame as Enter clears it after the choice was
  // noted, and then nothing is applied.
  if (index >= s.suggestions.size()) return;
  std::string* text = field_text(s, s.suggest_field);
  *text = apply_suggestion(*text, s.suggestions[index]);
  s.suggestions.clear();
  // Forgetting the query lets the same name be looked up again if it is typed a second time.
  s.suggest_query.clear();
}

// "Attach File": the desktop's dialog, or where the desktop has none, a box
// of typed paths, one a line.
struct FilePicker {
  bool wanted = false;  // clicked while it wasn't known yet whether the portal answers
  // Set while a dialog is open. follow_file_dialog polls it and resets it when the dialog has
  // answered.
  std::unique_ptr<desktop::DialogRun> run;
  // The box of typed paths is showing, and paths holds its text. Assigning an empty picker closes
  // the box and forgets the text together.
  bool typing = false;
  std::string paths;
};

// The text fields in keyboard order. Tab is read from the window's noted
// presses, which the toolkit can miss when a press and its release arrive
// together, and moves between these.
enum Field : int { kTo = 0, kCc, kBcc, kSubject, kBody, kFields };

// What a window keeps between frames beyond its state.
struct FormMemory {
  FilePicker picker;
  int active = -1;  // the text field that had the keyboard last frame
  int focus = -1;   // the text field to take it this frame
  int seen = -1;    // the field being drawn now had the keyboard
  int to_end = -1;  // the text field whose cursor goes after its text
  // The texts whose characters the atlas was last asked for.
  size_t noted = 0;
};

// Pairs of state id and memory, kept for as long as a state with that id is open;
// drop_closed_compose removes the rest.
std::vector<std::pair<uint64_t, FormMemory>>& memories() {
  static std::vector<std::pair<uint64_t, FormMemory>> all;
  return all;
}

// Makes an empty memory the first time an id is seen. Adding one may move the others, so a
// reference is good for the drawing of one window and must not be kept across frames.
FormMemory& memory_of(uint64_t id) {
  for (auto& [k, m] : memories())
    if (k == id) return m;
  memories().emplace_back(id, FormMemory{});
  return memories().back().second;
}

// Before a text field: takes the keyboard when asked. After it: notes
// whether it holds the keyboard.
void before_field(FormMemory& m, int field) {
  // SetKeyboardFocusHere aims at the widget that comes next, so this has to run directly before
  // the field. The request is cleared as it is used; otherwise the field would seize the keyboard
  // in each frame.
  if (m.focus == field) {
    ImGui::SetKeyboardFocusHere();
    m.focus = -1;
  }
}
void after_field(FormMemory& m, int field) {
  // IsItemActive speaks of the last widget drawn, so no other widget may come between the field
  // and this call.
  if (ImGui::IsItemActive()) m.seen = field;
}

// Steps over Bcc while its row is hidden: forward from Cc (1) passes 2 and lands on Subject (3).
// Past either end the field stays as it was, so going back from To (0) reaches -1 and returns 0.
int next_field(const ComposeState& s, int from, bool back) {
  int f = from;
  do {
    f += back ? -1 : 1;
  } while (f == kBcc && !s.show_bcc);
  return f < 0 || f >= kFields ? from : f;
}

void show_recipient_row(mod::App& app, ComposeState& s, RecipientField field, const char* label) {
  label_box(label);
  const bool owns = s.suggest_field == field && !s.suggestions.empty();
  bool accepted = false;
  // The open list gets these keys before the field is drawn and before the form's own Tab
  // handling. That is why Tab accepts a suggestion here and moves to the next field when no list
  // is open.
  if (owns) {
    // The list isn't empty here, so size() - 1 can't wrap. With three rows the index goes 0, 1, 2
    // and then stays at 2.
    if (shell::take_popout_key(kKeyDown))
      s.suggest_index = std::min(s.suggest_index + 1, s.suggestions.size() - 1);
    if (shell::take_popout_key(kKeyUp) && s.suggest_index > 0) --s.suggest_index;
    if (shell::take_popout_key(kKeyEnter) || shell::take_popout_key(kKeyPadEnter) ||
        shell::take_popout_key(kKeyTab))
      accepted = true;
    if (shell::take_popout_key(kKeyEscape)) s.suggestions.clear();
  }
  // The recipient rows share the "##rcpt" label, so the field number is what keeps their widget
  // ids apart.
  ImGui::PushID(static_cast<int>(field));
  ImGui::SetNextItemWidth(-8);
  FormMemory& m = memory_of(s.id);
  const int index = field == RecipientField::To ? kTo : field == RecipientField::Cc ? kCc : kBcc;
  // The state's wish for focus is handed to the form's memory and cleared, so it works once.
  if (field == RecipientField::To && s.focus_to) {
    m.focus = kTo;
    s.focus_to = false;
  }
  if (accepted) {
    accept_suggestion(s, s.suggest_index);
    // An active field keeps its own copy of the text: let go of it for this
    // frame so the new text shows, and take the keyboard back after.
    ImGui::ClearActiveID();
    m.focus = index;
    m.to_end = index;
  }
  before_field(m, index);
  // Once the field has the keyboard again, its cursor goes after the text.
  auto to_end = [](ImGuiInputTextCallbackData* data) {
    auto* mem = static_cast<FormMemory*>(data->UserData);
    // Putting both ends of the selection at the cursor leaves nothing selected, so the next
    // character typed is added after the text and doesn't replace it.
    data->CursorPos = data->SelectionStart = data->SelectionEnd = data->BufTextLen;
    mem->to_end = -1;
    return 0;
  };
  // In the frame of the acceptance the field has just lost the keyboard, so the cursor can't be
  // moved yet. The wish stays in to_end until the callback, which ImGui runs only for an active
  // field, has done it and cleared it.
  const bool move = m.to_end == index && !accepted;
  if (ImGui::InputTextWithHint("##rcpt", "Type a name or address; separate with ;",
                               field_text(s, field),
                               move ? ImGuiInputTextFlags_CallbackAlways : ImGuiInputTextFlags_None,
                               move ? +to_end : nullptr, &m) &&
      !accepted)
    look_up(app, s, field);
  after_field(m, index);
  ImGui::PopID();
  // Tested again after the field, because an edit may just have filled, emptied or moved the list
  // to this row. It is drawn only under the row it belongs to.
  if (s.suggest_field != field || s.suggestions.empty()) return;
  ImGui::Dummy(ImVec2(64, 0));
  ImGui::SameLine();
  ImGui::BeginGroup();
  for (size_t i = 0; i < s.suggestions.size(); ++i) {
    const auto& r = s.suggestions[i];
    const std::string line = r.name.empty() ? r.address : r.name + "   " + r.address;
    // Two contacts can give the same line of text, so the index makes the ids differ.
    ImGui::PushID(static_cast<int>(i));
    // Accepting empties the list: r refers to nothing after this, and the loop ends at its next
    // test.
    if (ImGui::Selectable(line.c_str(), i == s.suggest_index)) accept_suggestion(s, i);
    ImGui::PopID();
  }
  ImGui::EndGroup();
}

void show_from_row(mod::App& app, ComposeState& s) {
  // Opened while the first start was still reading the mailboxes: the
  // default one, once known, as the window would have had at its opening.
  if (s.from_mailbox == 0 && !s.ask_for_mailbox) s.from_mailbox = mod::default_send_mailbox(app);
  label_box("From");
  std::string shown = "Choose\xe2\x80\xa6";
  // Stays null when the state's mailbox isn't among the App's. The box then reads "Choose…" and
  // the note about the sent copy is left out.
  const store::Mailbox* from = nullptr;
  for (const auto& m : app.mailboxes)
    if (m.id == s.from_mailbox) from = &m;
  if (from) shown = from->display_name + " <" + from->address + ">";
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 4);
  if (ImGui::BeginCombo("##from", shown.c_str())) {
    for (const auto& m : app.mailboxes) {
      const std::string label = m.display_name + " <" + m.address + ">";
      ImGui::PushID(static_cast<int>(m.id));
      if (ImGui::Selectable(label.c_str(), m.id == s.from_mailbox)) {
        s.from_mailbox = m.id;
        // While this flag is set the default mailbox isn't filled in above, so the choice is left
        // to the user; picking one settles it.
        s.ask_for_mailbox = false;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  // This pointer was found before the combo was drawn, so a mailbox picked in this frame changes
  // the note in the next one.
  if (from && from->kind != store::MailboxKind::Primary) {
    ImGui::Dummy(ImVec2(64, 0));
    ImGui::SameLine();
    ImGui::TextUnformatted(
        ("Sending as " + from->display_name + ". The sent copy is saved to its Sent Items.")
            .c_str());
  }
}

// Empty paths are skipped and the others are read first, then attached in one call. If nothing is
// left, the state isn't touched.
void attach_paths(ComposeState& s, const std::vector<std::string>& paths) {
  std::vector<PickedFile> files;
  for (const auto& path : paths)
    if (!path.empty()) files.push_back(read_picked_file(path));
  if (!files.empty()) attach_files(s, files);
}

// The portal's dialog where it answers, else the fallback's, else the box.
void open_file_dialog(FilePicker& picker, bool portal) {
  // Each step runs only if the one before left no dialog, so a portal that can't start one still
  // falls through to the command and then to the box.
  if (portal) picker.run = desktop::DialogRun::portal(insert_file_request());
  if (!picker.run && insert_file_command)
    if (auto command = insert_file_command()) picker.run = desktop::DialogRun::command(*command);
  if (!picker.run) picker.typing = true;
}

// Each frame: starts the dialog once the portal's answer is known, and
// attaches what the dialog chose once it has closed.
void follow_file_dialog(mod::App& app, ComposeState& s, FilePicker& picker) {
  // The click is remembered for as long as the portal's answer is unknown. The inner condition
  // asks only whether there is an answer; the answer itself may be false and is passed on.
  if (picker.wanted) {
    if (const auto portal = assist::portal_answers(app)) {
      picker.wanted = false;
      open_file_dialog(picker, *portal);
    }
  }
  if (!picker.run) return;
  auto choice = picker.run->take();
  // No value means the dialog is still open. The timed repaint brings the next look 200 ms later,
  // even when nothing else makes the window redraw.
  if (!choice) {
    if (app.host) app.host->request_repaint_after(std::chrono::milliseconds(200));
    return;
  }
  // Must come before the failure branch below: open_file_dialog starts a fallback only when no run
  // is held, so a finished one left here would block it.
  picker.run.reset();
  using Outcome = desktop::Choice::Outcome;
  if (choice->outcome == Outcome::Chosen) attach_paths(s, choice->paths);
  // The portal went away: the next best dialog now, and the portal is
  // asked again before the next pick.
  if (choice->outcome == Outcome::Failed) {
    app.snippets_page.portal_answers.reset();
    open_file_dialog(picker, false);
  }
}

void show_file_picker(ComposeState& s, FilePicker& picker) {
  if (!picker.typing) return;
  // Asked for in each frame while typing is set, so that flag decides whether the box is up.
  // CloseCurrentPopup without resetting the picker would see it reopened in the next frame.
  ImGui::OpenPopup("Insert File");
  if (!ImGui::BeginPopupModal("Insert File", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted("Files to attach, one a line:");
  ImGui::InputTextMultiline("##paths", &picker.paths, ImVec2(460, 90));
  // The result is kept so that the button can be noted while it is still the last item drawn;
  // acting on it comes after.
  const bool insert = ImGui::Button("Insert");
  widgets::note_last_item(widgets::DrawnItem::Kind::Button, "Insert");
  if (insert) {
    std::vector<std::string> paths;
    // Each line is copied into a string of its own, since the text it came from goes when the
    // picker is reset.
    for (const auto& line : util::split_trimmed(picker.paths, "\n")) paths.emplace_back(line);
    attach_paths(s, paths);
    picker = {};
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel")) {
    picker = {};
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void show_send_bar(mod::App& app, ComposeState& s, FrameRequests& req) {
  const theme::Palette& p = app.palette;
  ImGui::PushStyleColor(ImGuiCol_Button, colour(p.accent));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
  if (ImGui::Button((std::string(kSendGlyph) + "  Send").c_str())) req.send = true;
  // Only Send wears the accent colour; the buttons after it go back to the theme's.
  ImGui::PopStyleColor(2);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Send  (Ctrl+Enter)");
  ImGui::SameLine();
  if (ImGui::Button((std::string(kClockGlyph) + " " + kChevronGlyph).c_str()))
    req.send_later = true;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Send later\xe2\x80\xa6  (Ctrl+Shift+L)");
  ImGui::SameLine();
  // A negative value takes the stored default. Zero or more is left alone, so a choice made in the
  // menu isn't overwritten by the setting.
  if (s.remind_after < 0 && app.store)
    s.remind_after = parse_followup_default(store::get_setting(*app.store, "followup_default"));
  const std::string length = followup_label(s.remind_after);
  // Shared by all compose windows and holding one state's id, so opening the menu in one window
  // ends it in another.
  static std::optional<uint64_t> menu_open;
  if (ImGui::Button(length.empty() ? kBellGlyph
                                   : (std::string(kBellGlyph) + "  " + length).c_str()))
    menu_open = s.id;
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", length.empty()
                                ? "Remind me if nobody replies"
                                : "You'll be reminded if nobody replies. Click to change.");
  // Draws the menu only in the window that opened it. A missing menu function counts as closed, as
  // does one that returns false.
  if (menu_open == s.id && (!followup_menu || !followup_menu(app, s))) menu_open.reset();
  ImGui::SameLine(0, 8);
  FilePicker& picker = memory_of(s.id).picker;
  {
    // One dialog at a time: the button waits while one is open.
    const widgets::Disabled busy(picker.wanted || picker.run != nullptr);
    if (widgets::icon_button(
            kClipGlyph, "Attach File",
            "Attach files (up to 3 MB each). You can also drag files onto this window."))
      picker.wanted = true;
  }
  // Runs after the button, so a click can open the dialog in the same frame when the portal's
  // answer is already known.
  follow_file_dialog(app, s, picker);
  show_file_picker(s, picker);
  ImGui::SameLine();
  ImGui::TextUnformatted("Importance:");
  ImGui::SameLine();
  using model::Importance;
  // High and Low share one value, so choosing one drops the other, and clicking the one that is
  // already set goes back to Normal.
  if (ImGui::Selectable((std::string(kHighGlyph) + " High").c_str(),
                        s.importance == Importance::High, 0, ImVec2(60, 0)))
    s.importance = s.importance == Importance::High ? Importance::Normal : Importance::High;
  ImGui::SameLine();
  if (ImGui::Selectable((std::string(kChevronGlyph) + " Low").c_str(),
                        s.importance == Importance::Low, 0, ImVec2(60, 0)))
    s.importance = s.importance == Importance::Low ? Importance::Normal : Importance::Low;
  const std::string discard = std::string(kDiscardGlyph) + " Discard";
  // The button's width is worked out before it is drawn, as text plus padding on both sides, so
  // that it can end at the right edge: with the edge at 744 and a width of 90 it starts at 654.
  const float w = ImGui::CalcTextSize(discard.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
  // Takes the same road as a request to close the window, so both are handled alike.
  if (ImGui::Button(discard.c_str())) request_close(s);
}

void show_attachments(mod::App& app, ComposeState& s) {
  const float avail = ImGui::GetContentRegionAvail().x;
  const float indent = avail >= 430 ? 64 : 0;
  // Only noted during the loop and carried out after it: erasing at once would shift the later
  // attachments while they are being drawn.
  std::optional<size_t> remove;
  float x = indent;
  ImGui::Dummy(ImVec2(indent, 0));
  for (size_t i = 0; i < s.attachments.size(); ++i) {
    const auto& a = s.attachments[i];
    const std::string size = mod::format_size(a.size);
    std::string name = a.name;
    // The width a name may take before it is shortened. With 728 available and an indent of 64 the
    // sum is 544, held to 320; with 400 and no indent it is 280.
    const float room = std::clamp(avail - indent - 120, 40.0f, 320.0f);
    name = shell::title_layout(ImGui::GetFont(), name, room);
    const std::string label = std::string(kClipGlyph) + " " + name + "  " + size;
    // Estimated before drawing, because the choice between this line and a new one has to be made
    // first.
    const float chip = ImGui::CalcTextSize(label.c_str()).x + 22 + 20;
    // With 700 available, an indent of 64, chips of 250 and a spacing of 8, the first chip moves x
    // to 322. The second ends at 572 and stays on the line, moving x to 580; the third would end
    // at 830 and starts a new one.
    if (i > 0 && x + chip <= avail)
      ImGui::SameLine();
    else if (i > 0) {
      x = indent;
      ImGui::Dummy(ImVec2(indent, 0));
      ImGui::SameLine();
    } else {
      ImGui::SameLine();
    }
    x += chip + ImGui::GetStyle().ItemSpacing.x;
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton(kRemoveGlyph)) remove = i;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Remove this attachment");
    ImGui::EndGroup();
    // After EndGroup the whole group counts as the last item, so the outline and the hover test
    // below cover name, size and button together.
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(lo.x - 4, lo.y - 1), ImVec2(hi.x + 4, hi.y + 1),
                                        colour(app.palette.border), 7, 0, 1);
    if (ImGui::IsItemHovered() && !remove)
      ImGui::SetTooltip("%s (%s)", a.name.c_str(), size.c_str());
    if (probe::enabled())
      probe::note(a.name + "##attachment" + std::to_string(i), a.name + " (" + size + ")", lo, hi,
                  false);
    ImGui::PopID();
  }
  if (remove) s.attachments.erase(s.attachments.begin() + static_cast<std::ptrdiff_t>(*remove));
}

void show_discard_confirmation(ComposeState& s) {
  ImGui::TextUnformatted("Discard this message?");
  ImGui::SameLine();
  // Only marks the state. It leaves the list, and its memory goes, the next time
  // drop_closed_compose runs.
  if (ImGui::Button("Discard")) s.closed = true;
  ImGui::SameLine();
  if (ImGui::Button("Keep editing")) s.confirm_discard = false;
}

// A pointer press or release in this frame: a selection pushed now would be
// undone by the click that is still going on.
bool pointer_busy() {
  if (ImGui::IsAnyMouseDown()) return true;
  // IsAnyMouseDown is already false in the frame of a release, so presses and releases are looked
  // for separately.
  for (int b = 0; b < ImGuiMouseButton_COUNT; ++b)
    if (ImGui::IsMouseClicked(b) || ImGui::IsMouseReleased(b)) return true;
  return false;
}

}  // namespace

void drop_closed_compose(mod::App& app) {
  auto& list = app.actions.compose_windows;
  // The marks are cleared while the closed states are still in the list, since the reply they
  // answered is read from them. New messages and forwards are passed over, and a message that
  // can't be loaded is left as it is.
  for (const auto& s : list) {
    if (!s.closed || !s.reply || s.reply->first == model::ReplyKind::Forward || !app.store)
      continue;
    auto message = store::get_message(*app.store, s.reply->second);
    if (message.ok() && *message) mod::mark_replying(app, **message, false);
  }
  // A memory goes once no open state has its id, and a file dialog still held in it goes with it.
  std::erase_if(memories(), [&list](const auto& m) {
    return std::none_of(list.begin(), list.end(),
                        [&m](const ComposeState& s) { return s.id == m.first && !s.closed; });
  });
  std::erase_if(list, [](const ComposeState& s) { return s.closed; });
}

void ensure_track_id(const mod::App& app, ComposeState& state, const FrameRequests& requests) {
  if (!(requests.send || requests.send_later) || !state.track_id.empty()) return;
  if (!settings::is_m365(app.config) || !app.store) return;
  // Compared as an optional, so a setting that was not stored differs from "1" and counts as off.
  if (store::get_setting(*app.store, "read_statuses") != std::optional<std::string>("1")) return;
  state.track_id = new_track_id();
}

namespace {

// The fields read leniently as typed; each address is also held to what the
// sending road accepts, so a bad one is fixed here and not found failed in
// the Outbox with only Discard.
util::Result<model::Outgoing> sendable(const ComposeState& state) {
  TV_ASSIGN(model::Outgoing out, to_outgoing(state));
  // One address that is refused in To, Cc or Bcc fails the whole message, and the error goes back
  // to the caller to be shown in the form.
  for (const auto* list : {&out.to, &out.cc, &out.bcc})
    for (const auto& r : *list) TV_TRY(imap::recipient_mailbox(r.name, r.address));
  return out;
}

}  // namespace

void start_send_later(ComposeState& state) {
  // The message is built here only to check it and is then dropped. The form can change while a
  // time is being chosen, so when_answered builds it anew.
  auto out = sendable(state);
  if (!out.ok()) {
    state.error = out.error().full();
    return;
  }
  state.when_popup = std::make_shared<WhenPopup>();
}

void when_answered(mod::App& app, ComposeState& state, WhenOutcome outcome) {
  if (outcome.kind == WhenOutcome::Kind::Open) return;
  // Reset before the form is checked, so the pop-up is gone even when the message turns out
  // invalid and the error is shown instead.
  state.when_popup.reset();
  if (outcome.kind == WhenOutcome::Kind::Cancelled) return;
  auto out = sendable(state);
  if (!out.ok()) {
    state.error = out.error().full();
    return;
  }
  state.closed = true;
  remind_ui::schedule_send(app, std::move(*out), outcome.moment);
}

void send_now(mod::App& app, ComposeState& state) {
  auto out = sendable(state);
  if (!out.ok()) {
    state.error = out.error().full();
    return;
  }
  // Set before the call, which is handed the state as well. A failure takes it back, so the window
  // stays open with its text and says why.
  state.closed = true;
  auto held = remind_ui::send_with_undo(app, std::move(*out), state);
  if (!held.ok()) {
    state.closed = false;
    state.error = held.error().full();
  }
}

void run_requests(mod::App& app, ComposeState& state, FrameRequests requests,
                  std::optional<WhenOutcome> outcome) {
  // Comes first so that whatever is built from the state below finds the id in place. For Send
  // later it is made now, since the frame that brings the answer may carry no request.
  ensure_track_id(app, state, requests);
  if (requests.send_later && !state.when_popup) start_send_later(state);
  // While a time is being chosen Send does nothing, also in the frame the
  // pop-up opened or was answered in.
  const bool popup_shown = state.when_popup != nullptr || outcome.has_value();
  // popup_shown is worked out before this call, which resets the pop-up; read afterwards, an
  // answered pop-up would look like none.
  if (outcome) when_answered(app, state, *outcome);
  // The state can be closed already, for instance by the Discard button earlier in the same frame.
  if (requests.send && !popup_shown && !state.closed) send_now(app, state);
}

namespace {

// While files are dragged over the window: a card over all of it that says
// what a drop does. Painted over everything, so it ignores the form's
// scrolling and clipping.
void drop_overlay(const mod::App& app, theme::FontAtlas& fonts, size_t files) {
  const theme::Palette& p = app.palette;
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const ImVec2 lo(10, 10), hi(size.x - 10, size.y - 10);
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  // An opacity of 225 out of 255 lets the form show faintly through the card.
  dl->AddRectFilled(lo, hi, theme::straight(theme::with_alpha(p.background, 225)), 12);
  dl->AddRect(lo, hi, colour(p.accent), 12, 0, 2);
  const ImVec2 middle((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
  auto centred = [&](ImFont* font, float points, theme::Color c, const std::string& text,
                     float y_middle, const char* id) {
    if (!font) font = ImGui::GetFont();
    // The atlas is asked for the characters of this text here too, because it is drawn straight to
    // the draw list and isn't among the form's texts.
    fonts.note(text);
    const ImVec2 ts = font->CalcTextSizeA(points, FLT_MAX, 0, text.c_str());
    const ImVec2 at(middle.x - ts.x / 2, y_middle - ts.y / 2);
    dl->AddText(font, points, at, colour(c), text.c_str());
    if (probe::enabled())
      probe::note(text + "##" + id, {}, at, ImVec2(at.x + ts.x, at.y + ts.y), false);
  };
  centred(fonts.fonts().bold, 17, p.text, std::string(kClipGlyph) + "  " + drop_caption(files),
          middle.y - 12, "drop");
  centred(fonts.fonts().body, 12.5f, p.text_muted, "Up to 3 MB each", middle.y + 14, "drop-limit");
}

// The text fields draw their characters as every text does: the atlas is
// asked for those it lacks, when a text changed (the body can be long).
void note_characters(theme::FontAtlas& fonts, FormMemory& m, const ComposeState& s) {
  const std::string* texts[] = {&s.subject, &s.to, &s.cc, &s.bcc, &s.body, &s.quoted};
  size_t key = 0;
  // One key covers the six texts, so an unchanged form costs only the hashing, and a change in one
  // has all of them noted again.
  for (const std::string* t : texts) key = key * 31 + std::hash<std::string>{}(*t);
  if (key == m.noted) return;
  m.noted = key;
  for (const std::string* t : texts) fonts.note(*t);
}

}  // namespace

void show_compose_frame(mod::App& app, theme::FontAtlas& fonts, ComposeState& s) {
  // The toolkit's own Tab handling would move a second time.
  ImGui::PushAllowKeyboardFocus(false);
  // Attached before the form is drawn, so the new files already show in this frame.
  if (auto dropped = shell::take_popout_drops(); !dropped.empty()) {
    std::vector<PickedFile> files;
    for (const auto& path : dropped) files.push_back(read_picked_file(path));
    attach_files(s, files);
  }
  if (const size_t dragged = shell::popout_dragged_files()) drop_overlay(app, fonts, dragged);
  FrameRequests req;
  // In the "Draft with AI" pop-up Ctrl+Enter asks for the draft: it must
  // not send the message as well.
  if (ctrl_key(kKeyEnter) || ctrl_key(kKeyPadEnter)) req.send = !s.assist_draft.open;
  // The shortcuts and the send bar's buttons raise the same flags, so both ways end in the one
  // run_requests call below.
  if (ctrl_key('L', true)) req.send_later = true;
  show_send_bar(app, s, req);
  ImGui::Dummy(ImVec2(0, 10));
  show_from_row(app, s);
  show_recipient_row(app, s, RecipientField::To, "To\xe2\x80\xa6");
  show_recipient_row(app, s, RecipientField::Cc, "Cc\xe2\x80\xa6");
  if (s.show_bcc) {
    show_recipient_row(app, s, RecipientField::Bcc, "Bcc\xe2\x80\xa6");
  } else {
    ImGui::Dummy(ImVec2(64, 0));
    ImGui::SameLine();
    if (ImGui::SmallButton("Bcc")) s.show_bcc = true;
  }
  FormMemory& m = memory_of(s.id);
  note_characters(fonts, m, s);
  label_box("Subject");
  ImGui::SetNextItemWidth(-8);
  before_field(m, kSubject);
  ImGui::InputText("##subject", &s.subject);
  after_field(m, kSubject);
  if (!s.attachments.empty()) {
    ImGui::Dummy(ImVec2(0, 2));
    show_attachments(app, s);
  }
  if (s.error) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(app.palette.red));
    // The text goes through "%s" because an error may itself contain percent signs.
    ImGui::TextWrapped("%s", s.error->c_str());
    widgets::note_last_item(widgets::DrawnItem::Kind::Text, *s.error);
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 6));
  if (s.confirm_discard) show_discard_confirmation(s);
  if (ctrl_key('P', true)) {
    s.preview = !s.preview;
    // Going back from the preview to the editor puts the saved selection back.
    if (!s.preview) s.restore_selection = s.selection;
  }
  std::optional<WhenOutcome> outcome;
  if (s.when_popup) {
    // A second owner for the length of the call, so the pop-up outlives its drawing even if the
    // state lets go of it.
    auto popup = s.when_popup;
    outcome = remind_ui::show_when_popup(app.palette, app.dark, fonts.fonts(), *popup,
                                         app.host ? app.host->wall_now() : 0);
    // run_requests takes any value here as an answer given in this frame, so a pop-up that is
    // still open must not count as one.
    if (outcome->kind == WhenOutcome::Kind::Open) outcome.reset();
  }
  std::optional<format::FormatAction> action;
  show_editor_header(app, fonts.fonts(), s, action);
  // Applied before the body is drawn, so the editor below already shows the result.
  if (action) format::toolbar_action(s, *action);
  // An ImGui id depends on where it is asked for, so it is made once, outside the child, and given
  // to both the selection call and the editor.
  const ImGuiID editor = ImGui::GetID(("body" + std::to_string(s.id)).c_str());
  // The body takes the keyboard through its selection and not through before_field, so a request
  // for it becomes a selection to restore.
  if (m.focus == kBody) {
    s.restore_selection = s.selection;
    m.focus = -1;
  }
  if (s.restore_selection) {
    // The selection stays pending while a button is in use, and the repaint makes sure it is tried
    // again soon.
    if (pointer_busy()) {
      if (app.host) app.host->request_repaint();
    } else {
      apply_pending_selection(editor, s.restore_selection->first, s.restore_selection->second);
      s.restore_selection.reset();
    }
  }
  if (ai_draft_dialog) ai_draft_dialog(app, s);
  ImGui::BeginChild("##bodyarea");
  if (show_body_editor(app, fonts.fonts(), s, editor)) m.seen = kBody;
  ImGui::EndChild();
  // Tab and Shift+Tab the rows above didn't take move between the fields.
  m.active = m.seen;
  m.seen = -1;
  // The body is left out, so Tab stays with the editor there. For the other fields the move shows
  // in the next frame, as they have been drawn by now.
  if (m.active >= 0 && m.active != kBody) {
    if (shell::take_popout_key(kKeyTab)) m.focus = next_field(s, m.active, false);
    if (shell::take_popout_key(kKeyTab, false, true)) m.focus = next_field(s, m.active, true);
  }
  run_requests(app, s, req, outcome);
  ImGui::PopAllowKeyboardFocus();
}

void install_compose_windows() {
  dialogs::set_settings_page(mod::SettingsTab::Snippets, &assist::snippets_page);
  // Filled only when empty, so a menu set earlier is kept.
  if (!followup_menu) followup_menu = show_followup_menu;
  shell::popout_sources.push_back([](mod::App& app, std::vector<shell::PopoutWindow>& out) {
    if (!app.panes.open_compose)
      app.panes.open_compose = [](mod::App& a, ComposeState d) {
        mod::open_compose(a, std::move(d));
      };
    // Comes before the loop, so a state closed in the last frame gets no window in this one.
    drop_closed_compose(app);
    for (const auto& s : app.actions.compose_windows) {
      shell::PopoutWindow w;
      // Built from the id, which stays the same while the title follows the subject as it is
      // typed.
      w.key = "compose-" + std::to_string(s.id);
      w.title = window_title(s);
      w.bar_title = bar_title(s);
      w.width = 760;
      w.height = 640;
      w.min_width = 480;
      w.min_height = 360;
      w.margin = 16;
      // The contents run later, when the list may have grown or shrunk, so they keep the id and
      // look the state up again; a reference could point at freed memory.
      const uint64_t id = s.id;
      w.contents = [&app, id](mod::Host&, theme::FontAtlas& fonts, bool close_requested) {
        auto& list = app.actions.compose_windows;
        auto find = [&list, id] {
          return std::find_if(list.begin(), list.end(), [id](const auto& c) { return c.id == id; });
        };
        auto it = find();
        if (it == list.end()) return false;
        // Drawn on a copy: Send may add windows to the list meanwhile.
        ComposeState state = std::move(*it);
        // While the discard question is showing, another close request is ignored and the question
        // stands.
        if (close_requested && !state.confirm_discard) request_close(state);
        show_compose_frame(app, fonts, state);
        const bool open = !state.closed;
        // Searched again because sending may have added to the list and made the old iterator
        // invalid. The emptied entry is still found, as moving a state leaves its number in place.
        it = find();
        // A closed state is put back too: drop_closed_compose needs it there to clear the reply
        // mark.
        if (it != list.end()) *it = std::move(state);
        return open;
      };
      out.push_back(std::move(w));
    }
  });
}

}  // namespace ui::compose
