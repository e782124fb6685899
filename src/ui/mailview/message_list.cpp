/*
 * Draws the message list: a header with title, read filter and split pills, then the scrolling
 * rows, of which only those in view are painted. message_list measures the header, draws it, works
 * out row offsets and calls paint_row with a shared RowContext. Rows see the model as const and
 * queue RowActions, which are applied after the child window has ended, because applying them may
 * change the very rows and messages being walked. The split bar collects its clicks in the same
 * way, and the row menu outlives the frame through app.mail_views.menu_message.
 */
#include "ui/mailview/mail_view.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/list_source.hpp"
#include "store/messages.hpp"
#include "tags/tags.hpp"
#include "ui/mailview/draw.hpp"
#include "ui/menus/context_menu.hpp"
#include "ui/menus/dropdowns.hpp"
#include "ui/mod/format.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/mod/mail_views.hpp"
#include "ui/mod/search.hpp"
#include "ui/probe/probe.hpp"
#include "ui/reading/glyphs.hpp"
#include "ui/remind_ui/outbox.hpp"
#include "ui/richview/mail.hpp"
#include "ui/richview/view.hpp"
#include "ui/shell/pane_tree.hpp"
#include "ui/shell/shell.hpp"
#include "ui/tags_ui/tags_ui.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"
#include "when/when.hpp"

namespace ui::mail {

using namespace draw;

namespace {

// Lives for one message_list call. It holds references, among them one to that call's local action
// queue, so it must not be kept beyond the frame.
struct RowContext {
  App& app;
  const mod::ListModel& m;
  std::vector<mod::RowAction>& actions;
  float message_height;
  // Read once per frame, so that the rows' dates are worked out against the same moment.
  int64_t now;
  bool chips;                               // mailbox chips in lists across mailboxes
  std::optional<std::string> menu_message;  // a row asked for its menu this frame
};

// Returns whether the button was clicked. paint_row asks for the last item's hover state right
// after the call, so no other item may be submitted here after the button.
bool hover_button(const std::string& id, ImVec2 min, char32_t glyph, const char* tip, Color hot,
                  bool selected, const theme::Palette& p) {
  ImGui::SetCursorScreenPos(min);
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(24, 22));
  probe::note_last_item(tip);
  const bool over = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (over) {
    dl->AddRectFilled(min, ImVec2(min.x + 24, min.y + 22), im(selected ? p.raised : p.border), 6);
    ImGui::SetTooltip("%s", tip);
  }
  glyph_centre(dl, ImVec2(min.x + 12, min.y + 11), over ? hot : p.text_muted, glyph);
  return clicked;
}

// Handles input and painting for one row between y0 and y1. The row's own button is submitted
// first and the chevron and hover buttons later, on top of it. Headings take no input and return
// early.
void paint_row(RowContext& cx, const mod::ListRow& row, float y0, float y1, float x0, float x1) {
  const theme::Palette& p = cx.app.palette;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (const auto* heading = std::get_if<mod::HeadingRow>(&row)) {
    ImFont* f = font(Family::Medium, 12);
    text_mid(dl, f, x0 + 14, (y0 + y1) / 2 + 3, p.text_muted, heading->text);
    return;
  }
  const auto* conversation = std::get_if<mod::ConversationRow>(&row);
  // Exactly one of the two pointers is expected to be set from here on: `single` is dereferenced
  // without a test when the row is no conversation. Another kind of row has to be dealt with
  // above, as headings are. A conversation is shown through its newest message.
  const auto* single = std::get_if<mod::MessageRow>(&row);
  const size_t index = conversation ? conversation->newest : single->index;
  // A row whose index lies past the loaded messages paints nothing instead of reading outside the
  // vector.
  if (index >= cx.m.messages.size()) return;
  const store::Message message = cx.m.messages[index];
  const bool compact = cx.app.mail_views.compact;
  const auto& sel = cx.m.selection;
  const bool selected = std::find(sel.begin(), sel.end(), message.id) != sel.end();
  const bool open = cx.m.open_message == message.id;

  // The message id scopes the fixed names below ("msg", "thread", "b0"), which would otherwise
  // clash between rows. It also lets a pressed button keep its identity when the row moves.
  ImGui::PushID(message.id.c_str());
  ImGui::SetCursorScreenPos(ImVec2(x0, y0));
  // The hover buttons and the chevron are drawn over the row later: the
  // row gives way to the one the pointer was over, so a press there is
  // theirs and never starts a drag of the row.
  ImGui::InvisibleButton("msg", ImVec2(std::max(x1 - x0, 1.0f), y1 - y0),
                         static_cast<ImGuiButtonFlags>(ImGuiButtonFlags_AllowItemOverlap));
  if (probe::enabled())
    probe::note_last_item((message.subject.empty() ? "(No subject)" : message.subject) +
                              "##msg:" + message.id,
                          message.from_name.empty() ? message.from_addr : message.from_name);
  // Acts on the last item, so it has to follow the row's button before another item is submitted.
  ImGui::SetItemAllowOverlap();
  // A held button is ImGui's active item and would make a plain hover test fail. The hover buttons
  // are drawn only while `hovered` is true, so without the flag they would vanish between press
  // and release and their click would never complete.
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // The second press of a double click sets both this and `clicked`, which is why the double click
  // is tested first below.
  const bool double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  const bool right_clicked = ImGui::IsItemClicked(ImGuiMouseButton_Right);
  if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
    const ImGuiPayload* current = ImGui::GetDragDropPayload();
    // No payload of this type yet means the drag has just begun, so DragStart is queued once and
    // not in each frame of the drag.
    if (!current || !current->IsDataType(kMessagesPayload))
      cx.actions.push_back({mod::RowAction::Kind::DragStart, message.id});
    // Dragging a selected row takes the whole selection along; dragging an unselected one takes
    // that message alone.
    std::vector<std::string> ids = selected ? sel : std::vector<std::string>{message.id};
    std::string data;
    // Each id is ended by a newline, so "a" and "b" travel as "a\nb\n" and an id must not contain
    // one. ImGui copies the bytes, so the local string may go out of scope.
    for (const auto& id : ids) data += id + "\n";
    ImGui::SetDragDropPayload(kMessagesPayload, data.data(), data.size());
    cx.app.dragging_messages = ids.size();
    ImGui::EndDragDropSource();
  }

  const ImVec2 c0(x0 + 6, y0 + 1.5f), c1(x1 - 6, y1 - 1.5f);
  if (selected) {
    dl->AddRectFilled(c0, c1, im(with_alpha(p.accent_bg_strong, 150)), 8);
    dl->AddRect(c0, c1, im(with_alpha(p.accent, 70)), 8);
    // Among several selected rows, the open message gets a second border in the full accent colour
    // to set it apart.
    if (open && sel.size() >= 2) dl->AddRect(c0, c1, im(p.accent), 8);
  } else if (hovered) {
    dl->AddRectFilled(c0, c1, im(p.hover), 8);
  }
  if (!message.is_read)
    dl->AddRectFilled(ImVec2(x0 + 7, c0.y + 10), ImVec2(x0 + 10, c1.y - 10), im(p.accent_alt),
                      1.5f);

  // L is the line height and mid1 to mid3 are the centres of the text lines. For y0 = 0 they fall
  // at 15.5, 33.5 and 51.5 when compact, and at 18, 37 and 56 otherwise; compact rows leave the
  // third unused. The height from mod::message_row_height has to have room for them.
  const float L = compact ? 18 : 19;
  const float t1 = c0.y + (compact ? 5 : 7);
  const float mid1 = t1 + L / 2, mid2 = t1 + L * 1.5f, mid3 = t1 + L * 2.5f;
  const float right = x1 - 16;
  const float xt = x0 + 20 + (single && single->child ? 18 : 0);
  float sender_x = xt;
  bool on_control = false;  // the pointer is on the chevron or a hover button
  if (conversation) {
    // The button spans xt - 4 to xt + 12 around a glyph centred at xt + 4. The sender starts at xt
    // + 14, clear of it.
    ImGui::SetCursorScreenPos(ImVec2(xt + 4 - 8, mid1 - 9));
    if (ImGui::InvisibleButton("thread", ImVec2(16, 18)))
      cx.actions.push_back(
          {mod::RowAction::Kind::ToggleConversation, conversation->conversation_id});
    if (probe::enabled()) probe::note_last_item("##thread:" + conversation->conversation_id);
    on_control |= ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    glyph_centre(dl, ImVec2(xt + 4, mid1), p.text_muted, conversation->expanded ? 0xE06D : 0xE06F);
    sender_x = xt + 14;
  }

  // The date, or the snooze and reminder marks.
  std::string date;
  ImFont* date_font = font(Family::Medium, 12);
  Color date_c = p.accent_text;
  // A mark takes the place of the date: a woken one reads as a reminder, a waiting one shows when
  // it is due. Marks keep the accented or red look even on read messages, as only a plain date is
  // muted by reading.
  if (auto mark = cx.m.snoozed_marks.find(message.id); mark != cx.m.snoozed_marks.end()) {
    if (mark->second.woke) {
      date = reading::glyph(0xE059) + " Reminder";
      date_c = p.red;
    } else {
      date = reading::glyph(0xE03A) + " " + when::compact_label(mark->second.due, cx.now);
    }
  } else {
    date = mod::list_date_text(message.received, cx.now);
    if (message.is_read) {
      date_font = font(Family::Proportional, 12);
      date_c = p.text_muted;
    }
  }
  const float date_w = text_size(date_font, date).x;
  // The hover buttons take the date's place, so the date is left out while the pointer is on the
  // row.
  if (!hovered) text_mid(dl, date_font, right - date_w, mid1, date_c, date, 160);

  const std::string sender = mod::sender_text(
      cx.m, message, conversation ? std::optional<size_t>(conversation->count) : std::nullopt);
  // On hover the sender ends at x1 - 152, since right is x1 - 16 and 136 is held back. The
  // leftmost button begins at x1 - 143, which leaves 9 between them.
  text_mid(dl, font(message.is_read ? Family::Proportional : Family::Bold, 14), sender_x, mid1,
           p.text, sender, std::max(1.0f, right - sender_x - (hovered ? 136 : date_w + 10)));

  if (hovered) {
    using K = mod::RowAction::Kind;
    struct Button {
      char32_t glyph;
      const char* tip;
      K kind;
    };
    const bool flagged = message.flag == model::FlagStatus::Flagged;
    const Button buttons[] = {
        {0xE041, "Archive  (Backspace)", K::Archive},
        {0xE03A, "Remind me  (H)", K::RemindMe},
        {0xE18E, "Delete  (Del)", K::Delete},
        {flagged ? char32_t{0xE06C} : char32_t{0xE0D1}, "Flag / complete  (Insert)", K::ToggleFlag},
        {message.is_read ? char32_t{0xE10F} : char32_t{0xE363},
         message.is_read ? "Mark as unread  (Ctrl+U)" : "Mark as read  (Ctrl+Q)", K::ToggleRead},
    };
    // Buttons run leftwards, so the first entry is the rightmost: b = 0 starts at x1 - 39 and b =
    // 4 at x1 - 143, each 24 wide with a gap of 2. Another button needs a larger bound here and
    // more than the 136 held back from the sender.
    for (size_t b = 0; b < 5; ++b) {
      const ImVec2 at(x1 - 39 - 26 * static_cast<float>(b), mid1 - 11);
      if (hover_button("b" + std::to_string(b), at, buttons[b].glyph, buttons[b].tip,
                       buttons[b].kind == K::Delete ? p.red : p.accent_text, selected, p))
        cx.actions.push_back({buttons[b].kind, message.id});
      on_control |= ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    }
  }

  // Line 2: marks from the right, then the subject.
  float cursor = right, used = 0;
  // `cursor` is the right edge of the next mark and `used` the width taken so far, and the two
  // must move together. A flagged message with an attachment uses 32, which is then taken off the
  // subject's width.
  auto mark = [&](char32_t g, Color c) {
    glyph_centre(dl, ImVec2(cursor - 7, mid2), c, g);
    cursor -= 16;
    used += 16;
  };
  if (message.flag == model::FlagStatus::Flagged) mark(0xE0D1, p.red);
  if (message.flag == model::FlagStatus::Complete) mark(0xE06C, p.green);
  if (message.has_attachments) mark(0xE12D, p.text_muted);
  if (message.importance == model::Importance::High) mark(0xE193, p.red);
  // At most three category squares are drawn, so a message with many tags still has room for its
  // subject.
  for (size_t c = 0; c < message.categories.size() && c < 3; ++c) {
    const tags::Rgb rgb = tags::tag_color(message.categories[c]);
    // The colour is unpacked from the lowest byte up: 0x332211 gives 0x11, 0x22 and 0x33 for the
    // first three members.
    const Color colour{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                       static_cast<uint8_t>(rgb >> 16), 255};
    dl->AddRectFilled(ImVec2(cursor - 10, mid2 - 5), ImVec2(cursor, mid2 + 5), im(colour), 2);
    cursor -= 14;
    used += 14;
  }
  if (cx.chips) {
    // The mailbox's place in the list picks its colour, so the index is kept along with the
    // pointer. A mailbox that isn't found gets no chip, and neither does one of the Primary kind.
    size_t position = 0;
    const store::Mailbox* mb = nullptr;
    for (size_t i = 0; i < cx.m.mailboxes.size(); ++i)
      if (cx.m.mailboxes[i].id == message.mailbox_id) {
        mb = &cx.m.mailboxes[i];
        position = i;
      }
    if (mb && mb->kind != store::MailboxKind::Primary) {
      ImFont* f = font(Family::Medium, 10);
      const std::string name = mb->display_name.substr(0, 18);
      const float tw = std::min(text_size(f, name).x, 120.0f);
      const ImVec2 a(cursor - tw - 10, t1 + L + 2), b(cursor, t1 + 2 * L - 2);
      dl->AddRect(a, b, im(mod::mailbox_color(position)), 4);
      text_mid(dl, f, a.x + 5, (a.y + b.y) / 2, p.text, name, 120);
      // The chip is the last mark, so only `used` grows: for a text width of 50 the box is 60 wide
      // and, with a gap of 6, takes 66.
      used += tw + 10 + 6;
    }
  }
  const std::string subject = message.subject.empty() ? "(No subject)" : message.subject;
  text_mid(dl, font(message.is_read ? Family::Proportional : Family::Medium, 13), xt, mid2,
           message.is_read ? p.text : p.accent_text, subject,
           std::max(1.0f, right - used - xt - 4));
  if (!compact)
    text_mid(dl, font(Family::Proportional, 12.5f), xt, mid3, p.text_muted, message.preview,
             std::max(1.0f, right - xt));

  // A primary click on a control is the control's alone.
  if (double_clicked && !on_control) {
    cx.actions.push_back({mod::RowAction::Kind::Open, message.id});
  } else if (clicked && !on_control) {
    const ImGuiIO& io = ImGui::GetIO();
    cx.actions.push_back({mod::RowAction::Kind::Click, message.id, io.KeyCtrl, io.KeyShift});
  } else if (right_clicked) {
    // The click on an unselected row is only queued, so `sel` still holds the old selection here.
    // That is why the menu's targets are chosen by `selected`: the whole selection, or just this
    // message.
    if (!selected) cx.actions.push_back({mod::RowAction::Kind::Click, message.id});
    cx.menu_message = message.id;
    if (cx.app.mail_views.row_menu)
      cx.app.mail_views.row_menu(cx.app,
                                 {mod::RowMenuTarget::Kind::Message, message.id, message.mailbox_id,
                                  selected ? sel : std::vector<std::string>{message.id}});
  }
  ImGui::PopID();
}

// Turns a list source into text for the scrolling child's id, so that each folder, search or query
// keeps its own scroll position. The prefixes keep a folder and a query apart even when their
// texts are equal.
std::string source_key(const model::ListSource& s) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, model::ListSource::Folder>) return "folder:" + v.id;
        if constexpr (std::is_same_v<T, model::ListSource::Unified>)
          return "unified:" + v.well_known;
        if constexpr (std::is_same_v<T, model::ListSource::Flagged>) return "flagged";
        if constexpr (std::is_same_v<T, model::ListSource::Search>) return "search:" + v.query;
        if constexpr (std::is_same_v<T, model::ListSource::Query>) return "query:" + v.text;
        return "";
      },
      s.value);
}

constexpr float kPillHeight = 22, kPillGap = 4, kChevronWidth = 22;

// Adds 9 of padding on each side. Placing and drawing both take the width from here under the
// current font, so a pill's clickable area matches the place reserved for it.
float pill_width(const std::string& text) { return text_size(ImGui::GetFont(), text).x + 18; }

// Where the bar's items go: the chevron, the pills, the hidden splits'
// label. Expanded, a pill that doesn't fit starts a new line.
std::vector<ImVec2> split_bar_places(const mod::SplitBarLayout& bar, bool collapsed, float width) {
  // The order is a contract with split_bar: index 0 is the chevron, pill i is at i + 1, and the
  // hidden label, if there is one, comes last.
  std::vector<float> widths{kChevronWidth};
  for (const auto& pill : bar.pills) widths.push_back(pill_width(pill.text));
  if (!bar.hidden_text.empty()) widths.push_back(text_size(ImGui::GetFont(), bar.hidden_text).x);
  std::vector<ImVec2> out;
  float x = 0, y = 0;
  for (float w : widths) {
    // With width 200 and items of 22, 90 and 100, the second starts at 26 and leaves x at 120; the
    // third would reach 220, so it goes to (0, 26). The x > 0 test keeps an item wider than the
    // bar from leaving an empty line behind. Collapsed, nothing wraps.
    if (!collapsed && x > 0 && x + w > width) {
      x = 0;
      y += kPillHeight + kPillGap;
    }
    out.emplace_back(x, y);
    x += w + kPillGap;
  }
  return out;
}

// Repeats the bar's layout without drawing, because the header's child window needs its height
// before it begins. The chevron is always placed, so back() is valid. One line gives 22, two give
// 48.
float split_bar_height(const mod::ListModel& m, bool collapsed, float width) {
  const auto places = split_bar_places(
      mod::split_bar_layout(m.split_counts, m.split_tab, collapsed), collapsed, width);
  return places.back().y + kPillHeight;
}

bool pill(const mod::SplitPill& pill, ImVec2 at, const theme::Palette& p, bool& double_click) {
  const float w = pill_width(pill.text);
  ImGui::SetCursorScreenPos(at);
  // Reacts on press instead of release: ImGui reports a double click only in the frame of the
  // second press, so both have to be seen together.
  const bool pressed =
      ImGui::InvisibleButton(("pill-" + pill.id).c_str(), ImVec2(w, kPillHeight),
                             static_cast<int>(ImGuiButtonFlags_PressedOnClick) |
                                 static_cast<int>(ImGuiButtonFlags_MouseButtonLeft));
  double_click = pressed && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (pill.selected)
    dl->AddRectFilled(at, ImVec2(at.x + w, at.y + kPillHeight), im(with_alpha(p.accent, 36)), 10);
  text_mid(dl, ImGui::GetFont(), at.x + 9, at.y + kPillHeight / 2,
           pill.selected ? p.accent : p.text_muted, pill.text);
  return pressed;
}

// The split inbox's pills under the title; what they ask for is applied
// once the bar is drawn.
void split_bar(App& app, mod::ListModel& m, bool collapsed, float width) {
  const theme::Palette& p = app.palette;
  const mod::SplitBarLayout bar = mod::split_bar_layout(m.split_counts, m.split_tab, collapsed);
  const auto places = split_bar_places(bar, collapsed, width);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  auto at = [&](size_t i) { return ImVec2(origin.x + places[i].x, origin.y + places[i].y); };
  mod::SplitBarOutput out;
  ImDrawList* dl = ImGui::GetWindowDrawList();

  ImGui::SetCursorScreenPos(at(0));
  if (ImGui::InvisibleButton("split-chevron", ImVec2(kChevronWidth, kPillHeight)))
    out.toggle = true;
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", collapsed ? "Show all splits" : "Collapse the splits");
  glyph_centre(dl, ImVec2(at(0).x + kChevronWidth / 2, at(0).y + kPillHeight / 2), p.text_muted,
               collapsed ? 0xE06F : 0xE06D);

  for (size_t i = 0; i < bar.pills.size(); ++i) {
    const mod::SplitPill& each = bar.pills[i];
    bool double_click = false;
    const bool pressed = pill(each, at(i + 1), p, double_click);
    if (!each.id.empty() && ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", mod::split_hover_text(each.id).c_str());
    if (!pressed) continue;
    // The pill with an empty id has no tooltip and no double-click handling; it sets the choice
    // directly.
    if (each.id.empty())
      out.chosen = std::string();
    else
      mod::split_pill_clicked(out, app.mail_views.split_before_click, m.split_tab, each.id,
                              double_click);
  }
  if (!bar.hidden_text.empty()) {
    const ImVec2 a = at(bar.pills.size() + 1);
    ImGui::SetCursorScreenPos(a);
    if (ImGui::InvisibleButton("split-hidden",
                               ImVec2(text_size(ImGui::GetFont(), bar.hidden_text).x, kPillHeight)))
      out.toggle = true;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Show all splits");
    text_mid(dl, ImGui::GetFont(), a.x, a.y + kPillHeight / 2, p.text_muted, bar.hidden_text);
  }
  // The items above were placed by absolute position. The cursor is moved below the last line and
  // an empty item submitted, so that whatever follows starts under the bar.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + places.back().y + kPillHeight));
  ImGui::Dummy(ImVec2(0, 0));
  mod::apply_split_bar(app, out);
}

// `collapsed`: the split bar's state as this frame began.
void list_header(App& app, mod::ListModel& m, bool collapsed) {
  const theme::Palette& p = app.palette;
  // A saved location is what marks a search as running, here and in message_list.
  const bool searching = m.saved_location.has_value();
  std::string title = m.list_title;
  if (const auto* s = std::get_if<model::ListSource::Search>(&m.list_source.value))
    title = "Results for \xe2\x80\x9c" + s->query + "\xe2\x80\x9d";
  const float w = ImGui::GetContentRegionAvail().x;
  ImFont* tf = font(Family::Bold, 17);
  ImGui::PushFont(tf);
  ImGui::TextColored(theme::im4(p.text), "%s",
                     shell::title_layout(tf, title, std::max(1.0f, w - 150)).c_str());
  ImGui::PopFont();
  ImGui::SameLine(std::max(0.0f, ImGui::GetWindowContentRegionMax().x - 90));
  // The reload waits until the header is drawn, so title, pills and result count come from the
  // same state of the model.
  bool reload = false;
  if (ImGui::Selectable("All", !m.unread_only, 0, ImVec2(30, 0))) {
    m.unread_only = false;
    reload = true;
  }
  ImGui::SameLine();
  if (ImGui::Selectable("Unread", m.unread_only, 0, ImVec2(50, 0))) {
    m.unread_only = true;
    reload = true;
  }
  // The conditions must agree with those message_list uses for the header's height, or the bar
  // would be cut off or leave a gap.
  if (!m.split_counts.empty() && !searching) {
    space(2);
    split_bar(app, m, collapsed, w);
  }
  if (searching) {
    ImGui::TextColored(theme::im4(p.text_muted), "%zu results", m.messages.size());
    ImGui::SameLine();
    if (ImGui::SmallButton("Clear search (Esc)")) {
      mod::end_search(app);
      // Leaves at once, so nothing more of the header is drawn for a search that has just ended.
      return;
    }
    ImGui::SameLine();
    if (ImGui::SmallButton((reading::glyph(0xE0DC) + " Save as smart folder").c_str())) {
      // Only a draft is handed to the editor; nothing is stored here.
      store::SmartFolder draft;
      draft.query = m.search_text;
      app.mail_views.smart_folder_editor = draft;
    }
  }
  if (reload) mod::reload_live_list(app);
}

}  // namespace

void message_list(App& app, uint32_t surface) {
  mod::ListModel& m = app.list;
  const theme::Palette& p = app.palette;
  // paint_row only ever sets this count during a drag. Clearing it whenever no payload exists
  // covers both a drop and a cancelled drag.
  if (!ImGui::GetDragDropPayload()) app.dragging_messages = 0;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 10));
  float header = 46;
  // Read once and used for both measuring and drawing, so a toggle during this frame can't make
  // the two disagree.
  const bool collapsed = !m.split_counts.empty() && mod::split_bar_collapsed(app);
  // A search has a fixed height. Otherwise one line of pills gives 46 + 6 + 22 = 74 and two give
  // 100. The 28 taken off the width is the child's padding of 14 on both sides, so wrapping is
  // measured at the width it is drawn in.
  if (m.saved_location)
    header = 76;
  else if (!m.split_counts.empty())
    header += 6 + split_bar_height(m, collapsed, ImGui::GetContentRegionAvail().x - 28);
  ImGui::BeginChild("list-header", ImVec2(0, header), false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar);
  list_header(app, m, collapsed);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  const ImVec2 line = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::GetWindowDrawList()->AddLine(line, ImVec2(line.x + width, line.y), im(p.border));

  // An empty list ends here, so the code below can count on at least one row.
  if (m.rows.empty()) {
    space(40);
    const std::string text =
        mod::empty_list_text(m.unread_only, m.saved_location.has_value(), m.search_text,
                             mod::first_pass_running(m, app.syncing_mailboxes));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    const float tw = std::min(text_size(ImGui::GetFont(), text).x, width);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - tw) / 2));
    ImGui::TextColored(theme::im4(p.text_muted), "%s", text.c_str());
    widgets::note_last_item(widgets::DrawnItem::Kind::Text, text);
    ImGui::PopTextWrapPos();
    return;
  }
  const bool compact = app.mail_views.compact;
  // Needs one entry more than there are rows: offsets[i + 1] is the bottom of row i, and the last
  // entry is the full height.
  const std::vector<float> offsets = mod::row_offsets(m.rows, compact);
  const float row_h = mod::message_row_height(compact);
  const std::string id = "list#" + std::to_string(surface) + "#" + source_key(m.list_source);
  ImGui::BeginChild(id.c_str(), ImVec2(0, 0), false);
  const float visible = ImGui::GetWindowHeight();
  if (m.scroll_to_selection) {
    // The request is used up even when scroll_to_open finds no need to move, so it can't pull the
    // list back later while the user scrolls.
    m.scroll_to_selection = false;
    if (auto to = mod::scroll_to_open(m, offsets, row_h, ImGui::GetScrollY(), visible))
      ImGui::SetScrollY(*to);
  }
  // Inside the child the cursor already includes scrolling. With the window's top at 200 and a
  // scroll of 300, origin.y is -100, and a row at offset 340 lands at 240.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float x1 = origin.x + ImGui::GetContentRegionAvail().x;
  // Claims the full height, so the scrollbar fits the whole list although only the rows in view
  // are submitted.
  ImGui::Dummy(ImVec2(1, offsets.back()));
  std::vector<mod::RowAction> actions;
  bool chips = false;
  if (!std::holds_alternative<model::ListSource::Folder>(m.list_source.value) &&
      !std::holds_alternative<model::ListSource::Query>(m.list_source.value))
    chips = m.mailboxes.size() > 1;
  RowContext cx{app, m, actions, row_h, app.host ? app.host->wall_now() : store::unix_now(), chips};
  const float scroll = ImGui::GetScrollY();
  // Starts at the first row in view and stops at the first one that begins below the window, so
  // the cost follows the window's height and not the list's length.
  for (size_t i = mod::first_visible_row(offsets, scroll);
       i < m.rows.size() && offsets[i] < scroll + visible; ++i)
    paint_row(cx, m.rows[i], origin.y + offsets[i], origin.y + offsets[i + 1], origin.x, x1);
  // The row menu stays open over later frames for the row that asked for it.
  if (cx.menu_message) {
    // Opened outside the rows' PushID scope: a popup's id depends on the ID stack and must match
    // the BeginPopup below.
    app.mail_views.menu_message = *cx.menu_message;
    ImGui::OpenPopup("message-row-menu");
  }
  if (ImGui::BeginPopup("message-row-menu")) {
    // The message is looked up again in each frame the menu is open. If it is gone, can't be read
    // or there is no store, the menu closes.
    auto message = app.store ? store::get_message(*app.store, app.mail_views.menu_message)
                             : util::Result<std::optional<store::Message>>(std::nullopt);
    if (message.ok() && message->has_value()) {
      const std::string row = app.mail_views.menu_message;
      // The callback refers to the local queue, so it may run only before message_list returns. It
      // carries its own copy of the row's id.
      ui::mail::message_context_menu(
          app, **message, [&actions, row] { actions.push_back({mod::RowAction::Kind::Click, row}); },
          [&app](const std::vector<std::string>& targets) {
            return tags_ui::show_tags_menu(app, targets);
          });
    } else {
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  ImGui::EndChild();
  // Runs once the child has ended and no row is being read any more. The counts are refreshed
  // last, so that they take in what the actions changed.
  if (!actions.empty()) {
    const mod::ListContext lcx = mod::list_context(app);
    mod::apply_row_actions(app, m, lcx, actions, ImGui::GetIO().KeyShift);
    mod::refresh_list_counts(app);
  }
}

}  // namespace ui::mail
