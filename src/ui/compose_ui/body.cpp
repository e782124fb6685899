/*
 * Draws the body part of a compose window with ImGui and turns buttons, keys and typing into
 * changes of ComposeState. show_editor_header draws the toolbar, whose controls hand a
 * FormatAction back through the caller's action; show_body_editor draws the text box or the
 * preview, then the signature and the quoted text. The text box works on its own copy while it is
 * active, so an EditorMemory, found by editor id, carries selections between the state and
 * editor_callback and holds the undo history. A command run from the keyboard leaves
 * restore_selection, which apply_pending_selection queues for the next frame.
 */
#include "ui/compose_ui/body.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "markdown/markdown.hpp"
#include "signatures/signatures.hpp"
#include "snippets/snippets.hpp"
#include "store/store.hpp"
#include "ui/assist/assist.hpp"
#include "ui/compose/compose.hpp"
#include "ui/format/history.hpp"
#include "ui/format/markdown_edit.hpp"
#include "ui/mod/settings_open.hpp"
#include "ui/mod/workspace.hpp"
#include "ui/probe/probe.hpp"
#include "ui/richview/body.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"

namespace ui::compose {

// Empty until assigned. show_editor_header tests draft_with_ai_button before calling it, because
// calling an empty std::function throws.
std::function<void(mod::App&, ComposeState&)> draft_with_ai_button;
std::function<void(mod::App&, ComposeState&)> ai_draft_dialog;

namespace {

using format::FormatAction;
using format::LinePrefixKind;

constexpr int kSnippetsPage = 6;
// Compared in whole seconds by cached_snippets: a list 4.9 seconds old counts as 4 and is reused,
// one 5 seconds old is read again.
constexpr auto kSnippetMaxAge = std::chrono::seconds(5);

// An alpha of 255 leaves the colour as it is, including its own alpha; other values go through
// with_alpha.
ImU32 colour(theme::Color c, uint8_t alpha = 255) {
  return theme::straight(alpha == 255 ? c : theme::with_alpha(c, alpha));
}

// The editor's pushed selection and what it last reported, per editor, and
// its undo list with the text and selection it last recorded.
struct EditorMemory {
  // In characters, set by apply_pending_selection and cleared by editor_callback once applied, so
  // it moves the caret a single time.
  std::optional<Selection> push;
  // Asks show_body_editor to give the text box the keyboard. A push depends on it, since ImGui
  // runs the callback only while the box is active.
  bool focus = false;
  // In characters with the smaller end first. It keeps its last value while the box is inactive,
  // so a click on the toolbar doesn't lose the selection.
  std::optional<Selection> reported;
  // Points into the ComposeState being drawn; show_body_editor sets it again before each use of
  // the widget.
  const std::string* body = nullptr;  // the text a push replaces the widget's with
  format::EditHistory history;
  // Unset until the first record_change, so the text a window opens with is a starting point and
  // not a step to undo.
  std::optional<std::string> recorded;
  Selection recorded_selection{0, 0};
  // A reading of editor_memory's call counter, not a time.
  uint64_t used = 0;  // when it was last asked for
};

// Notes the body's change since the last record as one step.
void record_change(EditorMemory& m, const ComposeState& state, format::EditHistory::Kind kind) {
  // When the text is the same, only the remembered selection moves on. The next step therefore
  // pairs the old text with the caret as it stood just before the change, which is where an undo
  // can put it back.
  if (m.recorded && *m.recorded != state.body)
    m.history.record(*m.recorded, m.recorded_selection, state.body, state.selection, kind);
  m.recorded = state.body;
  m.recorded_selection = state.selection;
}

// Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z, over the editor's own list.
bool undo_or_redo(EditorMemory& m, ComposeState& state) {
  std::optional<format::TextEdit> edit;
  if (shell::take_popout_key('Z', true, false))
    edit = m.history.undo(state.body);
  else if (shell::take_popout_key('Y', true, false) || shell::take_popout_key('Z', true, true))
    edit = m.history.redo(state.body);
  if (!edit) return false;
  state.body = std::move(edit->text);
  state.selection = {edit->start, edit->end};
  // Makes show_body_editor push the restored text and selection into the widget, which still holds
  // its own copy.
  state.restore_selection = state.selection;
  // Marks the restored text as already recorded. Without this the next record_change would see a
  // difference and add the undo itself as a new step.
  m.recorded = state.body;
  m.recorded_selection = state.selection;
  return true;
}

// Editors are kept by id, and ids of closed windows never come back: past
// this many, the one left alone longest goes with its undo list.
constexpr size_t kMaxEditors = 64;

EditorMemory& editor_memory(ImGuiID editor) {
  // A std::map keeps references to its entries valid when others are added or erased.
  // show_body_editor relies on this: it holds one while apply_pending_selection looks the same
  // editor up again.
  static std::map<ImGuiID, EditorMemory> all;
  static uint64_t clock = 0;
  EditorMemory& m = all[editor];
  // Stamped before the size check, so the entry being returned has the highest number and can't be
  // the one erased. The 65th editor pushes out the one with the lowest number.
  m.used = ++clock;
  if (all.size() > kMaxEditors) {
    auto oldest = std::min_element(all.begin(), all.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    });
    all.erase(oldest);
  }
  return m;
}

int editor_callback(ImGuiInputTextCallbackData* data) {
  auto* m = static_cast<EditorMemory*>(data->UserData);
  if (m->push) {
    // The widget keeps its own copy while it has the keyboard: a command's
    // text only shows once it is put back here.
    const std::string_view now(data->Buf, static_cast<size_t>(data->BufTextLen));
    // Equal texts are left alone, so a push that only moves the selection doesn't mark the buffer
    // as edited.
    if (m->body && now != *m->body) {
      data->DeleteChars(0, data->BufTextLen);
      data->InsertChars(0, m->body->data(), m->body->data() + m->body->size());
    }
    // Taken afresh, because InsertChars may have moved the buffer and changed its length.
    const std::string_view text(data->Buf, static_cast<size_t>(data->BufTextLen));
    // The state counts characters and ImGui counts UTF-8 bytes. In "éab" the characters 1 to 2 are
    // the bytes 2 to 3, as "é" takes two.
    const int start = static_cast<int>(util::byte_offset_of_char(text, m->push->first));
    const int end = static_cast<int>(util::byte_offset_of_char(text, m->push->second));
    data->SelectionStart = start;
    data->SelectionEnd = data->CursorPos = end;
    m->push.reset();
  }
  const std::string_view text(data->Buf, static_cast<size_t>(data->BufTextLen));
  auto chars = [&text](int bytes) {
    return util::char_count(text.substr(0, static_cast<size_t>(std::max(bytes, 0))));
  };
  // Without a selection its two ends are stale: the caret is the cursor.
  const bool none = data->SelectionStart == data->SelectionEnd;
  const size_t a = chars(none ? data->CursorPos : data->SelectionStart);
  const size_t b = chars(none ? data->CursorPos : data->SelectionEnd);
  // A selection made backwards has its start after its end: dragging from character 5 to 2 is
  // reported as 2 to 5.
  m->reported = Selection{std::min(a, b), std::max(a, b)};
  return 0;
}

bool assistant_allowed(const mod::App& app) {
  // The policy is asked first and can't be overridden by the setting. After that only a stored "0"
  // turns the assistant off; a missing setting or a missing store leaves it on.
  if (signatures::policy_disables_ai()) return false;
  return !app.store ||
         store::get_setting(*app.store, "ai_enabled") != std::optional<std::string>("0");
}

// The keyboard commands in the order they are tried; Ctrl+Shift+7 to 9 are
// the digit keys whatever the layout prints.
std::optional<FormatAction> keyboard_command() {
  // The first match returns, so one call yields one command at most and the later keys aren't
  // asked about.
  auto take = [](int key, bool shift) { return shell::take_popout_key(key, true, shift); };
  if (take('X', true)) return format::strikethrough();
  if (take('7', true)) return format::line_prefix(LinePrefixKind::Numbered);
  if (take('8', true)) return format::line_prefix(LinePrefixKind::Bullet);
  if (take('9', true)) return format::line_prefix(LinePrefixKind::Quote);
  if (take('C', true)) return FormatAction{FormatAction::CodeBlock{}};
  if (take('B', false)) return format::bold();
  if (take('I', false)) return format::italic();
  if (take('E', false)) return format::inline_code();
  if (take('K', false)) return FormatAction{FormatAction::Link{}};
  return std::nullopt;
}

// --- toolbar ---

const char* const kBoldGlyph = "\xee\x81\x9d";       // U+E05D
const char* const kItalicGlyph = "\xee\x83\xbb";     // U+E0FB
const char* const kStrikeGlyph = "\xee\x85\xb7";     // U+E177
const char* const kHeadingGlyph = "\xee\x8e\x84";    // U+E384
const char* const kChevronGlyph = "\xee\x81\xad";    // U+E06D
const char* const kBulletGlyph = "\xee\x84\x86";     // U+E106
const char* const kNumberedGlyph = "\xee\x87\x91";   // U+E1D1
const char* const kQuoteGlyph = "\xee\x92\x9e";      // U+E49E
const char* const kCodeGlyph = "\xee\x82\x93";       // U+E093
const char* const kCodeBlockGlyph = "\xee\x88\x8a";  // U+E20A
const char* const kLinkGlyph = "\xee\x84\x82";       // U+E102
const char* const kTableGlyph = "\xee\x85\xbd";      // U+E17D
const char* const kDividerGlyph = "\xee\x87\x88";    // U+E1C8
const char* const kSnippetGlyph = "\xee\x96\x96";    // U+E596
const char* const kCalendarGlyph = "\xee\x8a\xb9";   // U+E2B9
const char* const kHelpGlyph = "\xee\x82\x82";       // U+E082
const char* const kPenGlyph = "\xee\x93\xb0";        // U+E4F0
const char* const kLockGlyph = "\xee\x84\x8b";       // U+E10B
const char* const kServerGlyph = "\xee\x87\xbf";     // U+E1FF
const char* const kTeamGlyph = "\xee\x86\xa4";       // U+E1A4

void separator(const theme::Palette& p) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(9, 26));
  // Puts the one-pixel line on the middle of a pixel so that it stays sharp: from x = 100.3 it is
  // drawn at 104.5.
  const float x = std::floor(at.x + 4.5f) + 0.5f, mid = at.y + 13;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x, mid - 8), ImVec2(x, mid + 8), colour(p.border), 1);
  ImGui::SameLine(0, 0);
}

// Paints only; the clickable area comes from toolbar_menu. The inset of 6 is half of the 12 that
// toolbar_menu adds to the label's width.
void menu_glyph_label(const theme::Palette& p, const char* glyph, bool chevron, ImVec2 at) {
  std::string label = glyph;
  if (chevron) label += std::string(" ") + kChevronGlyph;
  const ImVec2 size = ImGui::CalcTextSize(label.c_str());
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 6, at.y + (26 - size.y) / 2), colour(p.text),
                                      label.c_str());
}

}  // namespace

// Draws one 28 by 26 button and stays on the same row, so the caller needs no SameLine after it. A
// disabled button takes the same room but reports no click, which keeps the row from shifting. The
// glyph doubles as the ImGui id, so two buttons in one row can't share a glyph.
bool toolbar_button(const theme::Palette& p, bool enabled, const char* glyph,
                    std::string_view hover) {
  ImGui::PushID(glyph);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##tb", ImVec2(28, 26)) && enabled;
  const bool hovered = enabled && ImGui::IsItemHovered();
  auto* draw = ImGui::GetWindowDrawList();
  const ImVec2 end(at.x + 28, at.y + 26);
  // A button held down is also hovered, so the pressed look is tested first.
  if (enabled && ImGui::IsItemActive())
    draw->AddRectFilled(at, end, colour(p.accent_bg_strong), 6);
  else if (hovered)
    draw->AddRectFilled(at, end, colour(p.hover), 6);
  const ImVec2 size = ImGui::CalcTextSize(glyph);
  const ImVec2 pos(at.x + (28 - size.x) / 2, at.y + (26 - size.y) / 2);
  draw->AddText(pos, enabled ? colour(hovered ? p.accent : p.text) : colour(p.text_faint, 110),
                glyph);
  // A string_view needn't end in a zero byte, so its length is passed along with it.
  if (hovered) ImGui::SetTooltip("%.*s", static_cast<int>(hover.size()), hover.data());
  ImGui::PopID();
  ImGui::SameLine(0, 0);
  return clicked;
}

namespace {

// How a toolbar menu's pop-up is placed: under the button from its left
// edge, or (for a button at the row's right end) from its right edge, so
// the pop-up stays inside the window.
struct MenuPlace {
  bool chevron = true;
  bool from_right = false;
  // 0 sets no lower limit on the pop-up's width.
  float min_width = 0;
};

// A button that opens the menu `id`; true while the menu is drawn.
bool toolbar_menu(const theme::Palette& p, bool enabled, const char* id, const char* glyph,
                  std::string_view hover, MenuPlace place = {}) {
  const bool chevron = place.chevron;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  std::string label = glyph;
  if (chevron) label += std::string(" ") + kChevronGlyph;
  // Measured with the chevron included, plus 6 on either side.
  const float width = ImGui::CalcTextSize(label.c_str()).x + 12;
  ImGui::PushID(id);
  const bool clicked = ImGui::InvisibleButton("##menu", ImVec2(width, 26)) && enabled;
  if (probe::enabled())
    probe::note(label + "##" + id, hover, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                !enabled);
  const bool hovered = enabled && ImGui::IsItemHovered();
  if (hovered) {
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + width, at.y + 26), colour(p.hover),
                                              6);
    ImGui::SetTooltip("%.*s", static_cast<int>(hover.size()), hover.data());
  }
  ImGui::PopID();
  // Opened outside the button's id, where BeginPopup looks for it.
  if (clicked) ImGui::OpenPopup(id);
  if (enabled) {
    menu_glyph_label(p, glyph, chevron, at);
  } else {
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 6, at.y + (26 - size.y) / 2),
                                        colour(p.text_faint, 110), label.c_str());
  }
  // The pivot (1, 0) places the pop-up's top right corner at the button's right edge. In both
  // cases 28 is the button's height of 26 and a gap of 2.
  if (place.from_right)
    ImGui::SetNextWindowPos(ImVec2(at.x + width, at.y + 28), ImGuiCond_Always, ImVec2(1, 0));
  else
    ImGui::SetNextWindowPos(ImVec2(at.x, at.y + 28));
  if (place.min_width > 0)
    ImGui::SetNextWindowSizeConstraints(ImVec2(place.min_width, 0), ImVec2(FLT_MAX, FLT_MAX));
  // The caller calls EndPopup only after true. Unlike toolbar_button, this leaves the row, so a
  // caller that wants to go on in it adds SameLine.
  const bool open = enabled && ImGui::BeginPopup(id);
  return open;
}

}  // namespace

// Writes action only when a row is chosen and leaves it untouched otherwise. The caller has the
// pop-up open already and closes it with EndPopup.
void heading_menu(const theme::Fonts& fonts, std::optional<FormatAction>& action) {
  const struct {
    const char* label;
    float size;
  } rows[] = {{"Heading 1", 18}, {"Heading 2", 15.5f}, {"Heading 3", 14}};
  for (uint8_t level = 1; level <= 3; ++level) {
    const auto& r = rows[level - 1];
    // The font is baked at one size: each row scales it to its own.
    if (fonts.bold) ImGui::PushFont(fonts.bold);
    // With a font baked at 16, the 18 of "Heading 1" gives a scale of 1.125. The scale belongs to
    // the window and stays in force until it is set back to 1 below.
    ImGui::SetWindowFontScale(r.size / ImGui::GetFont()->FontSize);
    const bool chosen = widgets::selectable(r.label, false);
    ImGui::SetWindowFontScale(1.0f);
    if (fonts.bold) ImGui::PopFont();
    if (chosen) action = format::line_prefix(LinePrefixKind::Heading, level);
  }
  ImGui::Separator();
  // The "Normal text" row uses the same heading command with level 0.
  if (widgets::selectable("Normal text", false))
    action = format::line_prefix(LinePrefixKind::Heading, 0);
}

namespace {

void table_size_picker(const theme::Palette& p, std::optional<FormatAction>& action) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // One button covers the whole grid, and the cell is worked out from the mouse. Six cells of 20
  // at a pitch of 24 take 5 * 24 + 20 = 140.
  const bool clicked = ImGui::InvisibleButton("##cells", ImVec2(140, 140));
  probe::note_last_item("##cells", "Table size");
  std::optional<std::pair<unsigned, unsigned>> hovered;  // columns, rows
  if (ImGui::IsItemHovered()) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    auto count = [](float offset) {
      // An offset of 50 gives floor(2.08) + 1 = 3. The gap after a cell counts as that cell, and
      // the clamp keeps the result from 1 to 6 at the grid's edges.
      return static_cast<unsigned>(std::clamp(std::floor(offset / 24) + 1, 1.0f, 6.0f));
    };
    hovered = std::pair{count(m.x - at.x), count(m.y - at.y)};
  }
  auto* draw = ImGui::GetWindowDrawList();
  for (unsigned r = 0; r < 6; ++r)
    for (unsigned c = 0; c < 6; ++c) {
      const ImVec2 lo(at.x + static_cast<float>(c) * 24, at.y + static_cast<float>(r) * 24);
      const ImVec2 hi(lo.x + 20, lo.y + 20);
      // Marks the whole block from the top left cell to the one under the mouse; its first row is
      // drawn stronger, as the header.
      const bool in = hovered && c < hovered->first && r < hovered->second;
      draw->AddRectFilled(lo, hi, in ? colour(p.accent, r == 0 ? 150 : 80) : colour(p.field), 4);
      draw->AddRect(lo, hi, in ? colour(p.accent) : colour(p.border), 4, 0, 1);
    }
  ImGui::Dummy(ImVec2(0, 4));
  if (hovered) {
    const auto [cols, rows] = *hovered;
    // A table has at least two rows, the header and one below it. Hovering the third cell of the
    // top row reads "3 columns × 2 rows", and the action uses the same minimum, so the caption
    // matches what is inserted.
    const std::string caption = std::to_string(cols) + " column" + (cols == 1 ? "" : "s") +
                                " \xc3\x97 " + std::to_string(std::max(rows, 2u)) +
                                " rows (with header)";
    ImGui::TextUnformatted(caption.c_str());
    if (clicked) {
      action = FormatAction{FormatAction::Table{std::max(rows, 2u), cols}};
      // An InvisibleButton doesn't close a pop-up by itself, as a Selectable directly in one does.
      ImGui::CloseCurrentPopup();
    }
  } else {
    ImGui::TextUnformatted("Pick a size");
  }
}

void snippets_menu(mod::App& app, const ComposeState& state, std::optional<FormatAction>& action) {
  // Holding the shared pointer keeps this list alive while it is drawn, even if the cache is
  // refilled in the meantime.
  const auto list = cached_snippets(app);
  // An item of no height that makes the pop-up at least 240 wide, even with no snippets.
  ImGui::Dummy(ImVec2(240, 0));
  if (list->empty()) widgets::text("No snippets yet.", app.palette.text_muted);
  // Grows by 26 a row up to 320 and scrolls beyond that: 12 snippets take 316, while 13 would need
  // 342 and are capped.
  ImGui::BeginChild("##snippets",
                    ImVec2(0, std::min(320.0f, 26.0f * static_cast<float>(list->size()) + 4)));
  for (size_t i = 0; i < list->size(); ++i) {
    const auto& snip = (*list)[i];
    std::string label = snip.from_team ? std::string(kTeamGlyph) + " " + snip.name : snip.name;
    if (!snip.shortcut.empty()) label += "    ;" + snip.shortcut;
    // The index is the id, so two snippets with the same label stay separate rows.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(label.c_str())) {
      action = FormatAction{FormatAction::Snippet{insert_snippet(app.mailboxes, state, snip)}};
      // The row sits in a child window, where a Selectable doesn't close the surrounding pop-up,
      // so it is closed here.
      ImGui::CloseCurrentPopup();
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", std::string(util::first_chars(snip.body, 240)).c_str());
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::Separator();
  if (ImGui::Selectable((std::string(kPenGlyph) + "  Manage snippets\xe2\x80\xa6").c_str())) {
    mod::open_settings(app, mod::SettingsTab::Snippets);
    if (app.host) mod::raise_window(app);
    ImGui::CloseCurrentPopup();
  }
}

}  // namespace

theme::Color example_colour(const theme::Palette& p) { return p.accent_text; }

void formatting_help(mod::App& app, const theme::Fonts& fonts, ComposeState& state) {
  const theme::Palette& p = app.palette;
  // Named once because the probe records the check box under the same label and hover text that
  // are shown.
  const char* const kSwitch = "Format messages with Markdown";
  const char* const kSwitchHover = "Off: the message is sent exactly as typed, as plain text.";
  // A failed write keeps this window's switch; only the default for new
  // windows stays as it was.
  if (widgets::check_box(kSwitch, state.markdown) && app.store)
    (void)store::set_setting(*app.store, "compose_markdown", state.markdown ? "1" : "0");
  widgets::hover_text(kSwitchHover);
  probe::note_last_item(kSwitch, kSwitchHover);
  ImGui::Separator();
  widgets::text("Type it, or use the toolbar", p.text, fonts.medium, 12.5f);
  const std::pair<const char*, const char*> rows[] = {
      {"**bold**   *italic*   ~~strike~~", "Emphasis"},
      {"# Title   ## Section", "Headings"},
      {"- item      1. item", "Lists"},
      {"> text", "Quote"},
      {"`code`   or   ``` fenced ```", "Code"},
      {"[text](https://\xe2\x80\xa6)", "Link"},
      {"| A | B |  then  |---|---|", "Table"},
      {"---", "Divider"},
  };
  // 14 between the columns and 4 between the rows: half of each on either
  // side of a cell.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 2));
  if (ImGui::BeginTable("md-help", 2, ImGuiTableFlags_SizingFixedFit)) {
    for (const auto& [example, name] : rows) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      widgets::text(example, example_colour(p), fonts.mono, 11.5f);
      ImGui::TableNextColumn();
      widgets::text(name, p.text_muted);
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0, 4));
  // Position 0 wraps at the window's right edge instead of letting the sentence run on in one
  // line.
  ImGui::PushTextWrapPos(0);
  widgets::text("Recipients get normal formatted email; they never see the symbols.", p.text_muted);
  ImGui::PopTextWrapPos();
}

namespace {

// The mailboxes whose calendars go into the availability text, in the order of app.mailboxes;
// other kinds are left out.
std::vector<int64_t> primary_mailboxes(const mod::App& app) {
  std::vector<int64_t> ids;
  for (const auto& m : app.mailboxes)
    if (m.kind == store::MailboxKind::Primary) ids.push_back(m.id);
  return ids;
}

// Draws the row of commands without touching the body: a click stores its command in action, and
// with no click action keeps what it held. When enabled is false the row looks the same but faint
// and reports nothing.
void show_markdown_toolbar(mod::App& app, const theme::Fonts& fonts, bool enabled,
                           ComposeState& state, std::optional<FormatAction>& action) {
  const theme::Palette& p = app.palette;
  auto button = [&](const char* glyph, std::string_view hover, FormatAction a) {
    if (toolbar_button(p, enabled, glyph, hover)) action = std::move(a);
  };
  button(kBoldGlyph, "Bold  (Ctrl+B)", format::bold());
  button(kItalicGlyph, "Italic  (Ctrl+I)", format::italic());
  button(kStrikeGlyph, "Strikethrough  (Ctrl+Shift+X)", format::strikethrough());
  separator(p);
  if (toolbar_menu(p, enabled, "heading", kHeadingGlyph, "Heading")) {
    heading_menu(fonts, action);
    ImGui::EndPopup();
  }
  // toolbar_menu doesn't continue the row as toolbar_button does, hence the SameLine after each
  // menu.
  ImGui::SameLine(0, 0);
  button(kBulletGlyph, "Bulleted list  (Ctrl+Shift+8)",
         format::line_prefix(LinePrefixKind::Bullet));
  button(kNumberedGlyph, "Numbered list  (Ctrl+Shift+7)",
         format::line_prefix(LinePrefixKind::Numbered));
  button(kQuoteGlyph, "Quote  (Ctrl+Shift+9)", format::line_prefix(LinePrefixKind::Quote));
  separator(p);
  button(kCodeGlyph, "Inline code  (Ctrl+E)", format::inline_code());
  button(kCodeBlockGlyph, "Code block  (Ctrl+Shift+C)", {FormatAction::CodeBlock{}});
  button(kLinkGlyph, "Link  (Ctrl+K)", {FormatAction::Link{}});
  if (toolbar_menu(p, enabled, "table", kTableGlyph, "Table")) {
    table_size_picker(p, action);
    ImGui::EndPopup();
  }
  ImGui::SameLine(0, 0);
  button(kDividerGlyph, "Divider line", {FormatAction::Divider{}});
  separator(p);
  if (toolbar_menu(p, enabled, "snippets", kSnippetGlyph,
                   "Snippets: text you send often. Or type ;shortcut and a space.")) {
    snippets_menu(app, state, action);
    ImGui::EndPopup();
  }
  ImGui::SameLine(0, 0);
  // The button is drawn without a store too, but a click then has no effect. The text is built on
  // the click, not on every frame.
  if (toolbar_button(p, enabled, kCalendarGlyph, "Insert my availability for the next few days") &&
      app.store) {
    const int64_t now = app.host ? app.host->wall_now() : store::unix_now();
    action = FormatAction{FormatAction::InsertBlock{
        assist::availability_text(*app.store, primary_mailboxes(app), now)}};
  }
}

void preview_switch(const mod::App& app, const theme::Fonts& fonts, ComposeState& state) {
  const theme::Palette& p = app.palette;
  // value is the state.preview that the segment stands for, so a click on the segment already
  // selected changes nothing.
  auto segment = [&](const char* label, const char* hover, bool value) {
    const bool selected = state.preview == value;
    widgets::ButtonLook look;
    if (selected)
      look.fill = p.raised;
    else
      look.frame_on_hover_only = true;
    look.text_colour = selected ? p.text : p.text_muted;
    look.font = selected ? fonts.medium : nullptr;
    look.size = 12;
    if (widgets::button(label, hover, look) && !selected) {
      state.preview = value;
      // The text box wasn't drawn during the preview, so the selection is handed back for it to be
      // restored.
      if (!value) state.restore_selection = state.selection;
    }
  };
  segment("Preview", "See it as the recipient will  (Ctrl+Shift+P)", true);
  ImGui::SameLine(0, 2);
  segment("Write", "Back to editing  (Ctrl+Shift+P)", false);
}

void show_mode_switch(mod::App& app, const theme::Fonts& fonts, ComposeState& state) {
  const theme::Palette& p = app.palette;
  // The switch's frame goes under its buttons once their size is known.
  auto* draw = ImGui::GetWindowDrawList();
  draw->ChannelsSplit(2);
  // The buttons are drawn first, into the upper channel, and the frame later into channel 0, which
  // the merge puts beneath them. Split and merge must stay paired on this draw list, so nothing
  // between them may return early.
  draw->ChannelsSetCurrent(1);
  // Leaves the margin of 2 that the frame extends past the buttons.
  ImGui::SetCursorScreenPos(
      ImVec2(ImGui::GetCursorScreenPos().x + 2, ImGui::GetCursorScreenPos().y + 2));
  ImGui::BeginGroup();
  preview_switch(app, fonts, state);
  ImGui::EndGroup();
  const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
  draw->ChannelsSetCurrent(0);
  draw->AddRectFilled(ImVec2(lo.x - 2, lo.y - 2), ImVec2(hi.x + 2, hi.y + 2), colour(p.panel), 7);
  draw->ChannelsMerge();
  ImGui::SameLine(0, 4);
  // At the row's right end: the pop-up opens leftwards from the button.
  if (toolbar_menu(p, true, "help", kHelpGlyph, "Formatting help",
                   {.chevron = false, .from_right = true, .min_width = 300})) {
    formatting_help(app, fonts, state);
    ImGui::EndPopup();
  }
}

// Plain text and Markdown take the same path, with state.markdown telling body_to_html which it
// is. A body of nothing but white space shows the placeholder.
void show_preview(mod::App& app, const ComposeState& state) {
  ImGui::BeginChild("##preview",
                    ImVec2(0, std::max(240.0f, ImGui::GetContentRegionAvail().y * 0.6f)));
  if (util::trim_white_space(state.body).empty())
    widgets::text("Nothing to preview yet.", app.palette.text_faint);
  else
    richview::show_html(app, markdown::body_to_html(state.body, state.markdown), true);
  ImGui::EndChild();
}

void show_signature_html(mod::App& app, const std::string& html) {
  // Pushed before BeginChild, which reads the border, rounding and padding when the child starts.
  // The count popped at the end must match the pushes here.
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 10));
  ImGui::BeginChild("##signature", ImVec2(0, 0), true,
                    ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_AlwaysAutoResize);
  richview::show_html(app, html, true);
  ImGui::EndChild();
  ImGui::PopStyleVar(3);
}

// Needs an open store, which it uses unchecked; show_body_editor calls it only with one. Prefs and
// policy are loaded on each call, so a change to either shows in the next frame.
void show_signature_picker(mod::App& app, ComposeState& state) {
  const theme::Palette& p = app.palette;
  const auto prefs = signatures::load_prefs(*app.store);
  const auto policy = signatures::load_policy();
  const bool managed = signature_managed(policy);
  const auto options = signature_options(prefs, policy);
  ImGui::AlignTextToFramePadding();
  widgets::text(std::string(kPenGlyph) + "  Signature", p.text_muted, nullptr, 12.5f);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(240);
  // A managed signature still shows its name, but the list can't be opened.
  ImGui::BeginDisabled(managed);
  const std::string combo = "##sig" + std::to_string(state.id);
  if (ImGui::BeginCombo(combo.c_str(), signature_label(options, state.signature_choice).c_str())) {
    for (const auto& o : options) {
      // Signatures may share a name, so rows are told apart by id.
      ImGui::PushID(o.id.c_str());
      if (ImGui::Selectable(o.name.c_str(), o.id == state.signature_choice)) {
        render_signature_choice(state, *app.store, o.id);
        // Marks the choice as the user's own, which stops follow_sending_mailbox from replacing it
        // when the sending mailbox changes.
        state.keep_signature = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  if (managed) {
    ImGui::SameLine();
    widgets::text(std::string(kLockGlyph) + " Managed by your organization", p.text_muted);
  }
  // For this choice a note takes the place of the preview, since the signature is added on
  // sending.
  if (state.signature_choice == signatures::kServerSignature) {
    widgets::text(std::string(kServerGlyph) +
                      "  Your organization's mail server adds your signature when this is sent.",
                  p.text_muted);
  } else if (!state.signature_html.empty()) {
    show_signature_html(app, state.signature_html);
  }
}

}  // namespace

// Returns the list shared by the snippets menu and shortcut expansion. A refresh puts a new list
// in the cache and doesn't alter the old one, so a caller may keep the pointer it got.
std::shared_ptr<const std::vector<settings::Snippet>> cached_snippets(mod::App& app) {
  const auto now = app.host ? app.host->now() : std::chrono::steady_clock::now();
  auto& cache = app.compose_snippets;
  if (cache.list && cache.read_at &&
      std::chrono::duration_cast<std::chrono::seconds>(now - *cache.read_at) < kSnippetMaxAge)
    return cache.list;
  // Without a store an empty list is cached in the same way, so snippets can take up to 5 seconds
  // to appear once a store is there.
  cache.list = std::make_shared<const std::vector<settings::Snippet>>(
      app.store ? snippets::all_snippets(*app.store) : std::vector<settings::Snippet>{});
  cache.read_at = now;
  return cache.list;
}

// Expects a bare caret in state.selection and a body that already holds the typed text. Returns
// false with the state unchanged when no shortcut ends at the caret.
bool expand_snippet_shortcut(ComposeState& state, const std::vector<settings::Snippet>& list,
                             const std::vector<store::Mailbox>& mailboxes) {
  const size_t cursor = state.selection.second;
  const auto match = snippets::match_shortcut(state.body, cursor, list);
  if (!match) return false;
  FormatAction action{FormatAction::Snippet{insert_snippet(mailboxes, state, match->snippet)}};
  // Selects the shortcut from its first character to the caret, so the snippet command works on
  // that range and not just at the caret.
  state.selection = {match->position, cursor};
  format::toolbar_action(state, action);
  return true;
}

// Runs after the widget has put in the line break. It takes the break out again, asks
// format::continue_list what Enter should do at that place, and uses the answer in its stead. For
// "- a" and Enter the caret is 4, and continue_list is given "- a" with the caret at 3. When it
// has no answer, the body keeps its plain line break.
bool continue_list_after_enter(ComposeState& state) {
  const size_t cursor = state.selection.second;
  // Also keeps cursor - 1 below from wrapping round at 0.
  if (cursor == 0 || state.selection.first != cursor) return false;
  // The caret counts characters, while the string is cut by bytes.
  const size_t at = util::byte_offset_of_char(state.body, cursor - 1);
  if (at >= state.body.size() || state.body[at] != '\n') return false;
  const std::string without = state.body.substr(0, at) + state.body.substr(at + 1);
  auto edit = format::continue_list(without, cursor - 1);
  if (!edit) return false;
  state.body = std::move(edit->text);
  state.selection = {edit->start, edit->end};
  state.restore_selection = state.selection;
  return true;
}

std::vector<SignatureOption> signature_options(const settings::Prefs& prefs,
                                               const settings::Policy& policy) {
  // The same "No signature" is passed in signature_label, so the closed box and the list name the
  // empty choice alike.
  return sigs::signature_choices(prefs, policy, "No signature");
}

std::string signature_label(const std::vector<SignatureOption>& options, std::string_view choice) {
  return sigs::choice_name(options, choice, "No signature");
}

bool signature_managed(const settings::Policy& policy) { return sigs::choice_locked(policy); }

// Looks up the signature when the sending mailbox differs from the one it was last worked out for.
// Going from mailbox 0 to 3 does one lookup, and later frames find them equal and do none.
void follow_sending_mailbox(const store::Store& store, ComposeState& state) {
  if (state.from_mailbox != state.signature_mailbox && !state.keep_signature) {
    const auto chosen =
        signatures::signature_for(store, state.from_mailbox, state.reply.has_value());
    state.signature_choice = chosen.id;
    state.signature_html = chosen.html;
  }
  // Updated even when the user's own choice was kept, so the field follows the mailbox either way.
  state.signature_mailbox = state.from_mailbox;
}

// Meant to be called on each frame while the menu is wanted; false means it has closed and the
// caller can stop. The static remembers which window's menu was opened, one at a time.
bool show_followup_menu(mod::App& app, ComposeState& state) {
  static std::optional<uint64_t> opened;
  const std::string id = "followup" + std::to_string(state.id);
  // OpenPopup runs once per opening. Repeating it on every frame would bring the menu back as soon
  // as a click elsewhere closed it.
  if (opened != state.id) {
    ImGui::OpenPopup(id.c_str());
    opened = state.id;
  }
  if (!ImGui::BeginPopup(id.c_str())) {
    // Forgetting the window here lets the same one open its menu again later.
    opened.reset();
    return false;
  }
  widgets::text("Remind me if nobody replies in", app.palette.text_muted);
  for (const auto& c : kFollowUpChoices)
    if (ImGui::Selectable(c.label, state.remind_after == c.seconds)) state.remind_after = c.seconds;
  ImGui::Separator();
  if (widgets::button("Use this for every new message",
                      "Sets the default in this window and new ones") &&
      app.store) {
    // A failed write keeps the window's own length; nothing to tell.
    (void)store::set_setting(*app.store, "followup_default", std::to_string(state.remind_after));
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
  return true;
}

// Takes character positions. Nothing moves yet: show_body_editor uses the focus request when it
// next draws the text box, and editor_callback then applies the selection. During a preview both
// wait until the box is back.
void apply_pending_selection(ImGuiID editor, size_t start, size_t end) {
  EditorMemory& m = editor_memory(editor);
  m.push = Selection{start, end};
  m.focus = true;
}

void show_editor_header(mod::App& app, const theme::Fonts& fonts, ComposeState& state,
                        std::optional<FormatAction>& action) {
  if (assistant_allowed(app) && draft_with_ai_button) {
    draft_with_ai_button(app, state);
    ImGui::SameLine();
  }
  // In the preview, or with Markdown off, the toolbar stays in place but is disabled.
  show_markdown_toolbar(app, fonts, state.markdown && !state.preview, state, action);
  const float right = 150;
  // Keeps 150 at the right for the mode switch: in a row ending at 900 it starts at 750. If the
  // toolbar reaches further than that, the switch follows it with a gap of 8.
  ImGui::SameLine(
      std::max(ImGui::GetCursorPosX() + 8, ImGui::GetWindowContentRegionMax().x - right));
  show_mode_switch(app, fonts, state);
}

// Draws the text box, reads back its text and selection, then applies at most one of undo,
// snippet, keyboard command and list continuation, in that order. Returns whether the text box has
// the keyboard, which is false in the preview. The signature and quoted text follow in both modes.
bool show_body_editor(mod::App& app, const theme::Fonts& fonts, ComposeState& state,
                      ImGuiID editor) {
  const theme::Palette& p = app.palette;
  EditorMemory& m = editor_memory(editor);
  bool focused = false;
  if (state.preview) {
    show_preview(app, state);
  } else {
    if (m.focus) {
      // Applies to the next widget, so it has to come before the text box.
      ImGui::SetKeyboardFocusHere();
      m.focus = false;
    }
    // While the assistant's job runs, the text box is read-only and the undo keys are left alone.
    const bool busy = state.assist_draft.job.has_value();
    // A toolbar command or anything else that changed the body since the
    // last frame is a step of its own.
    record_change(m, state, format::EditHistory::Kind::Command);
    // The toolkit's undo list knows only its own keystrokes; ours knows the
    // commands too.
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_NoUndoRedo;
    if (busy) flags |= ImGuiInputTextFlags_ReadOnly;
    // Set before the widget runs, because editor_callback reads it during that call.
    m.body = &state.body;
    if (fonts.body) ImGui::PushFont(fonts.body);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 12);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 8));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(p.border));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, colour(p.field));
    // At least 14 lines, plus 16 for the padding of 8 above and below, or 55% of the room left if
    // that is more. Measured after PushFont, so the line height is that of the body font.
    const float rows =
        std::max(ImGui::GetTextLineHeight() * 14 + 16, ImGui::GetContentRegionAvail().y * 0.55f);
    // The window's id is part of the widget's, so two compose windows don't share a caret or
    // scroll position.
    const std::string id = "##body" + std::to_string(state.id);
    const bool changed = ImGui::InputTextMultiline(id.c_str(), &state.body, ImVec2(-1, rows), flags,
                                                   editor_callback, &m);
    // Refers to the last item, so it must stay directly after the text box.
    focused = ImGui::IsItemActive();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    if (fonts.body) ImGui::PopFont();
    if (state.body.empty()) {
      const ImVec2 at = ImGui::GetItemRectMin();
      // Painted over the empty box, so the hint doesn't become part of the body.
      ImGui::GetWindowDrawList()->AddText(
          ImVec2(at.x + ImGui::GetStyle().FramePadding.x, at.y + ImGui::GetStyle().FramePadding.y),
          colour(p.text_faint),
          state.markdown ? "Write your message. Use the toolbar, or type Markdown: **bold**, - "
                           "lists, > quotes, | tables |"
                         : "Write your message");
    }
    // Done before record_change so that a typing step is stored with the caret as it stands after
    // the typing.
    if (m.reported) state.selection = *m.reported;
    record_change(m, state, format::EditHistory::Kind::Typing);
    bool edited = focused && !busy && undo_or_redo(m, state);
    // Looking for a ";" first avoids fetching the snippets for text that can't hold a shortcut.
    // Requiring changed keeps a mere caret move next to one from expanding it.
    if (!edited && focused && changed && state.selection.first == state.selection.second &&
        state.body.find(';') != std::string::npos)
      edited = expand_snippet_shortcut(state, *cached_snippets(app), app.mailboxes);
    if (!edited && focused && state.markdown) {
      if (auto command = keyboard_command()) {
        format::toolbar_action(state, *command);
        edited = true;
      }
    }
    // The key itself is checked, so a line break that arrives by pasting doesn't continue a list.
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
    if (!edited && focused && state.markdown && changed && enter)
      edited = continue_list_after_enter(state);
    // The typing was recorded above, so this step holds just the command's change, and one undo
    // takes back the command but leaves the typed text. After an undo the texts are equal and
    // nothing is added.
    record_change(m, state, format::EditHistory::Kind::Command);
    if (edited && state.restore_selection) {
      // The widget has already run in this frame, so the new text and caret reach it in the next
      // one; the repaint makes that frame come without further input.
      apply_pending_selection(editor, state.restore_selection->first,
                              state.restore_selection->second);
      state.restore_selection.reset();
      if (app.host) app.host->request_repaint();
    }
    // A reply opens with the caret in the body, unless a field has the keyboard.
    if (state.reply && util::trim_white_space(state.body).empty() && !state.focus_to && !focused &&
        ImGui::GetActiveID() == 0)
      m.focus = true;
  }
  if (app.store) {
    // Comes before the picker, so a changed mailbox shows its signature in the same frame.
    follow_sending_mailbox(*app.store, state);
    ImGui::Dummy(ImVec2(0, 8));
    show_signature_picker(app, state);
  }
  if (!state.quoted.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::PushStyleColor(ImGuiCol_Text, colour(p.text_muted));
    // Passed as an argument and not as the format, since quoted mail may contain percent signs.
    ImGui::TextWrapped("%s", state.quoted.c_str());
    ImGui::PopStyleColor();
  }
  return focused;
}

}  // namespace ui::compose
