#include "ui/mailview/mail_view.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/list_source.hpp"
#include "tags/tags.hpp"
#include "store/messages.hpp"
#include "ui/menus/context_menu.hpp"
#include "ui/menus/dropdowns.hpp"
#include "ui/mod/format.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/mod/mail_views.hpp"
#include "ui/mod/search.hpp"
#include "ui/reading/glyphs.hpp"
#include "ui/remind_ui/outbox.hpp"
#include "ui/richview/mail.hpp"
#include "ui/richview/view.hpp"
#include "ui/shell/pane_tree.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/theme.hpp"
#include "util/unicode.hpp"
#include "when/when.hpp"

namespace ui::mail {

namespace {

using mod::App;
using reading::Family;
using theme::Color;
using theme::im;
using theme::with_alpha;

// The drag payload's type: message ids joined by newlines.
constexpr const char* kMessagesPayload = "TV_MESSAGES";

const theme::Fonts* g_fonts = nullptr;
theme::FontAtlas* g_atlas = nullptr;

ImFont* font(Family family, float size) { return richview::font_for(family, size); }
ImFont* icon_font() {
  return g_fonts && g_fonts->icons_small ? g_fonts->icons_small : ImGui::GetFont();
}

ImVec2 text_size(ImFont* f, const std::string& s) {
  return f->CalcTextSizeA(f->FontSize, 1e9f, 0, s.data(), s.data() + s.size());
}
// Text on one line at a point, newlines shown as blanks, cut to a width.
float draw_text(ImDrawList* dl, ImFont* f, ImVec2 at, Color c, std::string s, float width) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  const std::string shown = width > 0 ? shell::title_layout(f, s, width) : s;
  dl->AddText(f, f->FontSize, at, im(c), shown.data(), shown.data() + shown.size());
  return text_size(f, shown).x;
}
// Centred vertically on `mid`.
float text_mid(ImDrawList* dl, ImFont* f, float x, float mid, Color c, const std::string& s,
               float width = 0) {
  return draw_text(dl, f, ImVec2(x, mid - f->FontSize / 2), c, s, width);
}
void glyph_centre(ImDrawList* dl, ImVec2 centre, Color c, char32_t code) {
  ImFont* f = icon_font();
  const std::string g = reading::glyph(code);
  const ImVec2 size = text_size(f, g);
  dl->AddText(f, f->FontSize, ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), im(c),
              g.c_str());
}

// A size the user drags, kept in the App by key.
float stored_size(App& app, const std::string& key, float fallback) {
  auto [it, added] = app.mail_views.sizes.try_emplace(key, fallback);
  return it->second;
}
// A handle along one edge: `at` its top-left, dragging moves the size.
void drag_handle(App& app, const std::string& key, float minimum, ImVec2 at, ImVec2 size,
                 bool horizontal) {
  ImGui::SetCursorScreenPos(at);
  ImGui::InvisibleButton(("##handle-" + key).c_str(), size);
  float& value = app.mail_views.sizes[key];
  if (ImGui::IsItemActive()) {
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    value = std::max(minimum, value + (horizontal ? d.x : d.y));
  }
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) {
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y),
                                              im(with_alpha(app.palette.accent, 90)));
  }
}

std::vector<std::string> payload_ids(const ImGuiPayload* payload) {
  std::vector<std::string> ids;
  const std::string data(static_cast<const char*>(payload->Data),
                         static_cast<size_t>(payload->DataSize));
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    if (end > start) ids.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

// --- folder rows ------------------------------------------------------------

enum class Caret { None, Collapsed, Expanded };

struct RowResult {
  bool clicked = false, caret_clicked = false, hovered = false, right_clicked = false;
  std::vector<std::string> dropped;
};

struct RowLook {
  int indent = 1;
  int64_t count = 0;
  bool selected = false;
  Caret caret = Caret::None;
  bool drop_target = false;
  std::optional<Color> icon_colour;
};

RowResult folder_row(App& app, const std::string& id, const std::string& label, char32_t icon,
                     const RowLook& look) {
  const theme::Palette& p = app.palette;
  RowResult r;
  const float h = app.mail_views.compact ? 24 : 28;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 max(min.x + w, min.y + h);
  ImGui::PushID(id.c_str());
  r.clicked = ImGui::InvisibleButton("row", ImVec2(w, h));
  r.hovered = ImGui::IsItemHovered();
  r.right_clicked = ImGui::IsItemClicked(ImGuiMouseButton_Right);
  if (look.drop_target && ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kMessagesPayload))
      r.dropped = payload_ids(payload);
    ImGui::EndDragDropTarget();
  }
  ImGui::SetItemAllowOverlap();
  const float x0 = min.x + 8 + 14 * static_cast<float>(look.indent);
  const float mid = (min.y + max.y) / 2;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImGuiPayload* dragging = ImGui::GetDragDropPayload();
  if (look.drop_target && r.hovered && dragging && dragging->IsDataType(kMessagesPayload)) {
    dl->AddRectFilled(min, max, im(p.accent_bg), 7);
    dl->AddRect(min, max, im(p.accent), 6, 0, 1.5f);
  } else if (look.selected) {
    dl->AddRectFilled(min, max, im(p.accent_bg_strong), 7);
    dl->AddRectFilledMultiColor(ImVec2(min.x + 1, min.y + 6), ImVec2(min.x + 4, max.y - 6),
                                im(p.accent), im(p.accent), im(p.accent_alt), im(p.accent_alt));
  } else if (r.hovered) {
    dl->AddRectFilled(min, max, im(p.hover), 7);
  }
  if (look.caret != Caret::None) {
    ImGui::SetCursorScreenPos(ImVec2(x0 - 3, mid - 8));
    r.caret_clicked = ImGui::InvisibleButton("caret", ImVec2(16, 16));
    glyph_centre(dl, ImVec2(x0 + 5, mid), p.text_faint,
                 look.caret == Caret::Expanded ? 0xE06D : 0xE06F);
    if (r.caret_clicked) r.clicked = false;
  }
  const Color icon_c = look.icon_colour ? *look.icon_colour
                       : look.selected  ? p.accent_text
                                        : p.text_muted;
  glyph_centre(dl, ImVec2(x0 + 24, mid), icon_c, icon);
  ImFont* label_font =
      look.count > 0 ? font(Family::Medium, 13.5f) : font(Family::Proportional, 13.5f);
  text_mid(dl, label_font, x0 + 36, mid, p.text, label,
           std::max(1.0f, max.x - x0 - 16 - 22 - (look.count > 0 ? 34.0f : 0.0f)));
  if (look.count > 0) {
    ImFont* f = font(Family::Medium, 11.5f);
    const std::string n = std::to_string(look.count);
    const float tw = text_size(f, n).x, pw = std::max(tw + 12, 22.0f);
    const ImVec2 a(max.x - 6 - pw, mid - 9), b(max.x - 6, mid + 9);
    dl->AddRectFilled(a, b, im(look.selected ? with_alpha(p.accent, 60) : p.accent_bg), 9);
    text_mid(dl, f, a.x + (pw - tw) / 2, mid, p.accent_text, n);
  }
  ImGui::PopID();
  ImGui::SetCursorScreenPos(ImVec2(min.x, max.y + 1));
  return r;
}

bool section_header(App& app, const std::string& label, bool folded,
                    bool* right_clicked = nullptr) {
  const theme::Palette& p = app.palette;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 max(min.x + w, min.y + 26);
  const bool clicked = ImGui::InvisibleButton(("section-" + label).c_str(), ImVec2(w, 26));
  if (right_clicked) *right_clicked = ImGui::IsItemClicked(ImGuiMouseButton_Right);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (ImGui::IsItemHovered()) dl->AddRectFilled(min, max, im(p.hover), 6);
  const float mid = (min.y + max.y) / 2;
  glyph_centre(dl, ImVec2(min.x + 14, mid), p.text_faint, folded ? 0xE06F : 0xE06D);
  text_mid(dl, font(Family::Bold, 12.5f), min.x + 24, mid, p.text, label, std::max(1.0f, w - 60));
  ImGui::SetCursorScreenPos(ImVec2(min.x, max.y + 1));
  return clicked;
}

char32_t folder_icon(const store::Folder& f) {
  if (f.well_known) {
    const std::string& w = *f.well_known;
    if (w == "inbox") return 0xE0F7;
    if (w == "drafts") return 0xE4F0;
    if (w == "sentitems") return 0xE4F2;
    if (w == "deleteditems") return 0xE18E;
    if (w == "archive") return 0xE041;
    if (w == "junkemail") return 0xE051;
    if (w == "outbox") return 0xE19E;
    return 0xE0D7;
  }
  const std::string lower = util::to_lower(f.name);
  return lower == "snoozed" || lower == "snoozed mail" ? 0xE03A : 0xE0D7;
}

void space(float h) { ImGui::Dummy(ImVec2(1, h)); }

// --- the folder pane --------------------------------------------------------

void folder_pane(App& app, std::vector<mod::FolderPaneAction>& actions) {
  using A = mod::FolderPaneAction;
  using Source = model::ListSource;
  const theme::Palette& p = app.palette;
  // Copies for the frame: the actions applied afterwards may change these.
  const mod::ListModel& live = app.list;
  const Source source = live.list_source;
  const auto mailboxes = live.mailboxes;
  const auto folders = live.folders;
  const auto favorites = app.actions.favorites;
  const auto folded = app.mail_views.folded;
  const bool dragging = ImGui::GetDragDropPayload() != nullptr;

  auto open = [&](std::string title, Source s, std::optional<int64_t> mailbox) {
    actions.push_back({A::Open{std::move(title), std::move(s), mailbox}});
  };
  auto toggle = [&](std::string key) { actions.push_back({A::ToggleCollapsed{std::move(key)}}); };
  auto drop = [&](const RowResult& r, const std::string& folder_id) {
    if (!r.dropped.empty()) actions.push_back({A::MoveMessages{r.dropped, folder_id}});
  };
  auto row_menu = [&](RowResult& r, mod::RowMenuTarget target) {
    if (r.right_clicked && app.mail_views.row_menu) app.mail_views.row_menu(app, target);
  };
  (void)dragging;

  if (section_header(app, "Favorites", folded.count("fav"))) toggle("fav");
  if (!folded.count("fav")) {
    const Source unified{Source::Unified{"inbox"}}, flagged{Source::Flagged{}},
        sent{Source::Unified{"sentitems"}};
    RowLook look;
    look.count = mod::all_inboxes_count(mailboxes, folders);
    look.selected = source == unified;
    if (folder_row(app, "all-inboxes", "All Inboxes", 0xE3D4, look).clicked)
      open("All Inboxes", unified, std::nullopt);
    look = {};
    look.selected = source == flagged;
    if (folder_row(app, "flagged", "Flagged", 0xE0D1, look).clicked)
      open("Flagged", flagged, std::nullopt);
    look = {};
    look.selected = source == sent;
    if (folder_row(app, "all-sent", "All Sent", 0xE4F2, look).clicked)
      open("All Sent", sent, std::nullopt);
    for (const auto& id : favorites) {
      const store::Folder* f = nullptr;
      for (const auto& [mb, list] : folders)
        for (const auto& candidate : list)
          if (candidate.id == id) f = &candidate;
      if (!f) continue;
      std::string mailbox_name;
      for (const auto& m : mailboxes)
        if (m.id == f->mailbox_id) mailbox_name = m.display_name;
      look = {};
      look.count = *mod::folder_count(*f, true);
      look.selected = source == Source{Source::Folder{f->id}};
      look.drop_target = true;
      RowResult r = folder_row(app, "fav-" + f->id, f->name + "  \xe2\x80\x93  " + mailbox_name,
                               folder_icon(*f), look);
      if (r.clicked) open(f->name, Source{Source::Folder{f->id}}, f->mailbox_id);
      drop(r, f->id);
      row_menu(r, {mod::RowMenuTarget::Kind::Folder, f->id, f->mailbox_id, {}});
    }
  }
  space(8);
  if (section_header(app, "Views", folded.count("views"))) toggle("views");
  if (!folded.count("views") && g_atlas) shell::views_section(app, *g_atlas);
  space(8);
  if (section_header(app, "Smart Folders", folded.count("smart"))) toggle("smart");
  if (!folded.count("smart")) {
    for (const auto& s : live.smart_folders) {
      RowLook look;
      auto it = live.smart_folder_counts.find(s.id);
      look.count = it == live.smart_folder_counts.end() ? 0 : it->second;
      look.selected = source == Source{Source::Query{s.query}};
      RowResult r = folder_row(app, "smart-" + s.id, s.name, 0xE0DC, look);
      if (r.clicked) open(s.name, Source{Source::Query{s.query}}, std::nullopt);
      row_menu(r, {mod::RowMenuTarget::Kind::SmartFolder, s.id, std::nullopt, {}});
    }
  }
  space(8);
  if (section_header(app, "Tags", folded.count("tags"))) toggle("tags");
  space(8);

  for (size_t i = 0; i < mailboxes.size(); ++i) {
    const store::Mailbox& mb = mailboxes[i];
    const std::string key = mod::mailbox_fold_key(mb.id);
    const bool mb_folded = folded.count(key) > 0;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    bool right = false;
    if (section_header(app, mb.display_name.empty() ? mb.address : mb.display_name, mb_folded,
                       &right))
      toggle(key);
    if (right && app.mail_views.row_menu)
      app.mail_views.row_menu(app, {mod::RowMenuTarget::Kind::Mailbox, "", mb.id, {}});
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float mid = top.y + 13;
    const Color dot = !mb.enabled                          ? p.text_faint
                      : mb.last_error                      ? p.red
                      : app.syncing_mailboxes.count(mb.id) ? p.accent
                                                           : p.green;
    dl->AddCircleFilled(ImVec2(top.x + w - 12, mid), 3.5f, im(dot));
    if (auto badge = mod::mailbox_badge(mb, i, live.mailbox_providers)) {
      ImFont* f = g_fonts && g_fonts->badge ? g_fonts->badge : font(Family::Bold, 9);
      const float tw = text_size(f, badge->text).x;
      text_mid(dl, f, top.x + w - 22 - tw, mid, badge->color, badge->text);
    }
    if (!mb_folded) {
      auto it = folders.find(mb.id);
      if (it == folders.end() || it->second.empty()) {
        ImGui::SetCursorScreenPos(ImVec2(top.x + 30, ImGui::GetCursorScreenPos().y));
        const std::string text = app.syncing_mailboxes.count(mb.id) ? "Loading folders\xe2\x80\xa6"
                                 : mb.last_error ? reading::glyph(0xE193) + " " + *mb.last_error
                                                 : "No folders yet";
        ImGui::TextColored(
            theme::im4(mb.last_error && !app.syncing_mailboxes.count(mb.id) ? p.red : p.text_muted),
            "%s", text.c_str());
      } else {
        for (const auto& line : mod::visible_folders(it->second, folded)) {
          const store::Folder& f = it->second[line.index];
          RowLook look;
          look.indent = f.nest_level + 1;
          look.count = mod::folder_count(f, false).value_or(0);
          look.selected = source == Source{Source::Folder{f.id}};
          look.caret = !line.has_children ? Caret::None
                       : line.folded      ? Caret::Collapsed
                                          : Caret::Expanded;
          look.drop_target = true;
          RowResult r = folder_row(app, f.id, f.name, folder_icon(f), look);
          if (r.hovered && !ImGui::GetDragDropPayload())
            ImGui::SetTooltip("%lld items, %lld unread", static_cast<long long>(f.total),
                              static_cast<long long>(f.unread));
          if (r.caret_clicked) toggle(f.id);
          if (r.clicked) open(f.name, Source{Source::Folder{f.id}}, mb.id);
          drop(r, f.id);
          row_menu(r, {mod::RowMenuTarget::Kind::Folder, f.id, mb.id, {}});
        }
      }
    }
    space(8);
  }
  space(4);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(p.accent_text));
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  if (ImGui::Button((reading::glyph(0xE13D) + "  Add account\xe2\x80\xa6").c_str()))
    app.mail_views.add_account_form = true;
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Gmail, Proton Mail, Zoho Mail or another IMAP account");
  ImGui::PopStyleColor(2);
}

}  // namespace

float folder_panel(App& app, theme::FontAtlas& fonts, ImVec2 min, ImVec2 max) {
  g_fonts = &fonts.fonts();
  g_atlas = &fonts;
  richview::use_fonts(&fonts.fonts(), &fonts);
  if (!app.panes.show_folder_pane) return 0;
  const float width = std::max(170.0f, stored_size(app, "folders", 250));
  ImGui::SetCursorScreenPos(min);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::im4(app.palette.panel));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 1));
  ImGui::BeginChild("folders", ImVec2(width, max.y - min.y), false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding);
  std::vector<mod::FolderPaneAction> actions;
  folder_pane(app, actions);
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x + width, min.y), ImVec2(min.x + width, max.y),
                                      im(app.palette.border));
  drag_handle(app, "folders", 170, ImVec2(min.x + width - 3, min.y), ImVec2(6, max.y - min.y),
              true);
  mod::apply_folder_actions(app, actions);
  return width;
}

// --- the message list -------------------------------------------------------

namespace {

struct RowContext {
  App& app;
  const mod::ListModel& m;
  std::vector<mod::RowAction>& actions;
  float message_height;
  int64_t now;
  bool chips;  // mailbox chips in lists across mailboxes
  std::optional<std::string> menu_message;  // a row asked for its menu this frame
};

bool hover_button(const std::string& id, ImVec2 min, char32_t glyph, const char* tip, Color hot,
                  bool selected, const theme::Palette& p) {
  ImGui::SetCursorScreenPos(min);
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(24, 22));
  const bool over = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (over) {
    dl->AddRectFilled(min, ImVec2(min.x + 24, min.y + 22), im(selected ? p.raised : p.border), 6);
    ImGui::SetTooltip("%s", tip);
  }
  glyph_centre(dl, ImVec2(min.x + 12, min.y + 11), over ? hot : p.text_muted, glyph);
  return clicked;
}

void paint_row(RowContext& cx, const mod::ListRow& row, float y0, float y1, float x0, float x1) {
  const theme::Palette& p = cx.app.palette;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (const auto* heading = std::get_if<mod::HeadingRow>(&row)) {
    ImFont* f = font(Family::Medium, 12);
    text_mid(dl, f, x0 + 14, (y0 + y1) / 2 + 3, p.text_muted, heading->text);
    return;
  }
  const auto* conversation = std::get_if<mod::ConversationRow>(&row);
  const auto* single = std::get_if<mod::MessageRow>(&row);
  const size_t index = conversation ? conversation->newest : single->index;
  if (index >= cx.m.messages.size()) return;
  const store::Message message = cx.m.messages[index];
  const bool compact = cx.app.mail_views.compact;
  const auto& sel = cx.m.selection;
  const bool selected = std::find(sel.begin(), sel.end(), message.id) != sel.end();
  const bool open = cx.m.open_message == message.id;

  ImGui::PushID(message.id.c_str());
  ImGui::SetCursorScreenPos(ImVec2(x0, y0));
  ImGui::InvisibleButton("msg", ImVec2(std::max(x1 - x0, 1.0f), y1 - y0));
  ImGui::SetItemAllowOverlap();
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  const bool double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  const bool right_clicked = ImGui::IsItemClicked(ImGuiMouseButton_Right);
  if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
    const ImGuiPayload* current = ImGui::GetDragDropPayload();
    if (!current || !current->IsDataType(kMessagesPayload))
      cx.actions.push_back({mod::RowAction::Kind::DragStart, message.id});
    std::vector<std::string> ids = selected ? sel : std::vector<std::string>{message.id};
    std::string data;
    for (const auto& id : ids) data += id + "\n";
    ImGui::SetDragDropPayload(kMessagesPayload, data.data(), data.size());
    cx.app.dragging_messages = ids.size();
    ImGui::EndDragDropSource();
  }

  const ImVec2 c0(x0 + 6, y0 + 1.5f), c1(x1 - 6, y1 - 1.5f);
  if (selected) {
    dl->AddRectFilled(c0, c1, im(with_alpha(p.accent_bg_strong, 150)), 8);
    dl->AddRect(c0, c1, im(with_alpha(p.accent, 70)), 8);
    if (open && sel.size() >= 2) dl->AddRect(c0, c1, im(p.accent), 8);
  } else if (hovered) {
    dl->AddRectFilled(c0, c1, im(p.hover), 8);
  }
  if (!message.is_read)
    dl->AddRectFilled(ImVec2(x0 + 7, c0.y + 10), ImVec2(x0 + 10, c1.y - 10), im(p.accent_alt),
                      1.5f);

  const float L = compact ? 18 : 19;
  const float t1 = c0.y + (compact ? 5 : 7);
  const float mid1 = t1 + L / 2, mid2 = t1 + L * 1.5f, mid3 = t1 + L * 2.5f;
  const float right = x1 - 16;
  const float xt = x0 + 20 + (single && single->child ? 18 : 0);
  float sender_x = xt;
  if (conversation) {
    ImGui::SetCursorScreenPos(ImVec2(xt + 4 - 8, mid1 - 9));
    if (ImGui::InvisibleButton("thread", ImVec2(16, 18)))
      cx.actions.push_back(
          {mod::RowAction::Kind::ToggleConversation, conversation->conversation_id});
    glyph_centre(dl, ImVec2(xt + 4, mid1), p.text_muted, conversation->expanded ? 0xE06D : 0xE06F);
    sender_x = xt + 14;
  }

  // The date, or the snooze and reminder marks.
  std::string date;
  ImFont* date_font = font(Family::Medium, 12);
  Color date_c = p.accent_text;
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
  if (!hovered) text_mid(dl, date_font, right - date_w, mid1, date_c, date, 160);

  const std::string sender = mod::sender_text(
      cx.m, message, conversation ? std::optional<size_t>(conversation->count) : std::nullopt);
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
    for (size_t b = 0; b < 5; ++b) {
      const ImVec2 at(x1 - 39 - 26 * static_cast<float>(b), mid1 - 11);
      if (hover_button("b" + std::to_string(b), at, buttons[b].glyph, buttons[b].tip,
                       buttons[b].kind == K::Delete ? p.red : p.accent_text, selected, p))
        cx.actions.push_back({buttons[b].kind, message.id});
    }
  }

  // Line 2: marks from the right, then the subject.
  float cursor = right, used = 0;
  auto mark = [&](char32_t g, Color c) {
    glyph_centre(dl, ImVec2(cursor - 7, mid2), c, g);
    cursor -= 16;
    used += 16;
  };
  if (message.flag == model::FlagStatus::Flagged) mark(0xE0D1, p.red);
  if (message.flag == model::FlagStatus::Complete) mark(0xE06C, p.green);
  if (message.has_attachments) mark(0xE12D, p.text_muted);
  if (message.importance == model::Importance::High) mark(0xE193, p.red);
  for (size_t c = 0; c < message.categories.size() && c < 3; ++c) {
    const tags::Rgb rgb = tags::tag_color(message.categories[c]);
    const Color colour{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                       static_cast<uint8_t>(rgb >> 16), 255};
    dl->AddRectFilled(ImVec2(cursor - 10, mid2 - 5), ImVec2(cursor, mid2 + 5), im(colour), 2);
    cursor -= 14;
    used += 14;
  }
  if (cx.chips) {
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

  if (double_clicked) {
    cx.actions.push_back({mod::RowAction::Kind::Open, message.id});
  } else if (clicked) {
    const ImGuiIO& io = ImGui::GetIO();
    cx.actions.push_back({mod::RowAction::Kind::Click, message.id, io.KeyCtrl, io.KeyShift});
  } else if (right_clicked) {
    if (!selected) cx.actions.push_back({mod::RowAction::Kind::Click, message.id});
    cx.menu_message = message.id;
    if (cx.app.mail_views.row_menu)
      cx.app.mail_views.row_menu(cx.app,
                                 {mod::RowMenuTarget::Kind::Message, message.id, message.mailbox_id,
                                  selected ? sel : std::vector<std::string>{message.id}});
  }
  ImGui::PopID();
}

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

void list_header(App& app, mod::ListModel& m) {
  const theme::Palette& p = app.palette;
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
  if (!m.split_counts.empty() && !searching) {
    space(2);
    for (const auto& [tab, unread] : m.split_counts) {
      const std::string label = unread > 0 ? tab + " " + std::to_string(unread) : tab;
      if (ImGui::Selectable(label.c_str(), m.split_tab == tab, 0,
                            ImVec2(text_size(ImGui::GetFont(), label).x + 8, 0))) {
        m.split_tab = tab;
        reload = true;
      }
      ImGui::SameLine();
    }
    ImGui::NewLine();
  }
  if (searching) {
    ImGui::TextColored(theme::im4(p.text_muted), "%zu results", m.messages.size());
    ImGui::SameLine();
    if (ImGui::SmallButton("Clear search (Esc)")) {
      mod::end_search(app);
      return;
    }
    ImGui::SameLine();
    if (ImGui::SmallButton((reading::glyph(0xE0DC) + " Save as smart folder").c_str())) {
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
  if (!ImGui::GetDragDropPayload()) app.dragging_messages = 0;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 10));
  ImGui::BeginChild("list-header", ImVec2(0, m.saved_location || !m.split_counts.empty() ? 76 : 46),
                    false, ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar);
  list_header(app, m);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  const ImVec2 line = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::GetWindowDrawList()->AddLine(line, ImVec2(line.x + width, line.y), im(p.border));

  if (m.rows.empty()) {
    space(40);
    const std::string text = mod::empty_list_text(m.unread_only, m.saved_location.has_value());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    const float tw = std::min(text_size(ImGui::GetFont(), text).x, width);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - tw) / 2));
    ImGui::TextColored(theme::im4(p.text_muted), "%s", text.c_str());
    ImGui::PopTextWrapPos();
    return;
  }
  const bool compact = app.mail_views.compact;
  const std::vector<float> offsets = mod::row_offsets(m.rows, compact);
  const float row_h = mod::message_row_height(compact);
  const std::string id = "list#" + std::to_string(surface) + "#" + source_key(m.list_source);
  ImGui::BeginChild(id.c_str(), ImVec2(0, 0), false);
  const float visible = ImGui::GetWindowHeight();
  if (m.scroll_to_selection) {
    m.scroll_to_selection = false;
    if (auto to = mod::scroll_to_open(m, offsets, row_h, ImGui::GetScrollY(), visible))
      ImGui::SetScrollY(*to);
  }
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float x1 = origin.x + ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(1, offsets.back()));
  std::vector<mod::RowAction> actions;
  bool chips = false;
  if (!std::holds_alternative<model::ListSource::Folder>(m.list_source.value) &&
      !std::holds_alternative<model::ListSource::Query>(m.list_source.value))
    chips = m.mailboxes.size() > 1;
  RowContext cx{app, m, actions, row_h, app.host ? app.host->wall_now() : store::unix_now(), chips};
  const float scroll = ImGui::GetScrollY();
  for (size_t i = mod::first_visible_row(offsets, scroll);
       i < m.rows.size() && offsets[i] < scroll + visible; ++i)
    paint_row(cx, m.rows[i], origin.y + offsets[i], origin.y + offsets[i + 1], origin.x, x1);
  // The row menu stays open over later frames for the row that asked for it.
  if (cx.menu_message) {
    app.mail_views.menu_message = *cx.menu_message;
    ImGui::OpenPopup("message-row-menu");
  }
  if (ImGui::BeginPopup("message-row-menu")) {
    auto message = app.store ? store::get_message(*app.store, app.mail_views.menu_message)
                             : util::Result<std::optional<store::Message>>(std::nullopt);
    if (message.ok() && message->has_value()) {
      const std::string row = app.mail_views.menu_message;
      ui::mail::message_context_menu(app, **message, [&actions, row] {
        actions.push_back({mod::RowAction::Kind::Click, row});
      });
    } else {
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  ImGui::EndChild();
  if (!actions.empty()) {
    const mod::ListContext lcx = mod::list_context(app);
    mod::apply_row_actions(app, m, lcx, actions, ImGui::GetIO().KeyShift);
    mod::refresh_list_counts(app);
  }
}

void mail_view(App& app, uint32_t surface) {
  if (!app.reading.snooze_bar_buttons)
    app.reading.snooze_bar_buttons = [](App& a, const std::string& id, bool woken) {
      remind_ui::snooze_bar_buttons(a, id, woken, a.palette.accent);
    };
  if (!app.reading.message_menu) app.reading.message_menu = &ui::mail::message_more_menu;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const mod::MailLayout layout = mod::mail_layout(app.mail_views.reading_pane, avail.x, avail.y);
  const std::string n = std::to_string(surface);
  const theme::Palette& p = app.palette;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::im4(p.background));
  if (layout.kind == mod::MailLayout::Kind::ListOnly) {
    ImGui::BeginChild(("msglist-only#" + n).c_str(), avail, false);
    message_list(app, surface);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    return;
  }
  const bool side = layout.kind == mod::MailLayout::Kind::Side;
  const std::string key = (side ? "msglist#" : "msglist-top#") + n;
  const float size = std::max(layout.list_min, stored_size(app, key, layout.list_default));
  const ImVec2 list_size = side ? ImVec2(size, avail.y) : ImVec2(avail.x, size);
  ImGui::BeginChild(key.c_str(), list_size, false, ImGuiWindowFlags_NoScrollbar);
  message_list(app, surface);
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (side) {
    dl->AddLine(ImVec2(at.x + size, at.y), ImVec2(at.x + size, at.y + avail.y), im(p.border));
    drag_handle(app, key, layout.list_min, ImVec2(at.x + size - 3, at.y), ImVec2(6, avail.y), true);
    ImGui::SetCursorScreenPos(ImVec2(at.x + size + 1, at.y));
  } else {
    dl->AddLine(ImVec2(at.x, at.y + size), ImVec2(at.x + avail.x, at.y + size), im(p.border));
    drag_handle(app, key, layout.list_min, ImVec2(at.x, at.y + size - 3), ImVec2(avail.x, 6),
                false);
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + size + 1));
  }
  ImGui::BeginChild(("reading#" + n).c_str(), ImVec2(0, 0), false);
  reading_pane(app);
  ImGui::EndChild();
}

void search_box(App& app, ImVec2 min, ImVec2 max) {
  const theme::Palette& p = app.palette;
  mod::ListModel& m = app.list;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool focused = app.mail_views.search_focused;
  if (focused) {
    dl->AddRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2),
                im(with_alpha(p.accent, 40)), 11, 0, 3);
    dl->AddRectFilled(min, max, im(p.raised), 9);
    dl->AddRect(min, max, im(with_alpha(p.accent, 200)), 9);
  } else {
    dl->AddRectFilled(min, max, im(with_alpha(p.text, app.dark ? 12 : 9)), 9);
    dl->AddRect(min, max, im(with_alpha(p.border, 160)), 9);
  }
  const float mid = (min.y + max.y) / 2;
  glyph_centre(dl, ImVec2(min.x + 20, mid), focused ? p.accent_text : p.text_muted, 0xE151);

  // The right end, laid out leftwards: scope, clear button or key hint.
  float right = max.x - 4;
  ImFont* small = font(Family::Proportional, 12);
  const std::string scope = std::string(mod::search_scope_label(app.mail_views.search_scope)) +
                            " " + reading::glyph(0xE06D);
  const float sw = text_size(small, scope).x;
  right -= sw + 8;
  ImGui::SetCursorScreenPos(ImVec2(right, min.y + 3));
  if (ImGui::InvisibleButton("search-scope", ImVec2(sw + 8, max.y - min.y - 6)) &&
      app.mail_views.scope_menu)
    app.mail_views.scope_menu(app);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Where to search");
  text_mid(dl, small, right + 4, mid, p.text_muted, scope);
  dl->AddLine(ImVec2(right - 4, min.y + 8), ImVec2(right - 4, max.y - 8),
              im(with_alpha(p.border, 200)));
  right -= 8;
  if (!m.search_text.empty()) {
    right -= 28;
    ImGui::SetCursorScreenPos(ImVec2(right, mid - 11));
    if (ImGui::InvisibleButton("search-clear", ImVec2(24, 22))) mod::end_search(app);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Clear search  (Esc)");
    glyph_centre(dl, ImVec2(right + 12, mid), p.text_muted, 0xE1B2);
  } else if (!focused) {
    ImFont* hint = font(Family::Medium, 11);
    const float hw = text_size(hint, "Ctrl+E").x;
    right -= 52;
    const ImVec2 a(right + 6, mid - hint->FontSize / 2 - 1),
        b(right + 6 + hw + 12, mid + hint->FontSize / 2 + 1);
    dl->AddRectFilled(a, b, im(with_alpha(p.text, 14)), 5);
    text_mid(dl, hint, a.x + 6, mid, p.text_muted, "Ctrl+E");
  }

  // The field itself.
  char buffer[512];
  const size_t n = std::min(m.search_text.size(), sizeof buffer - 1);
  m.search_text.copy(buffer, n);
  buffer[n] = 0;
  ImGui::SetCursorScreenPos(ImVec2(min.x + 34, mid - ImGui::GetFontSize() / 2 - 3));
  ImGui::PushItemWidth(std::max(1.0f, right - 10 - (min.x + 34)));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, theme::im4(p.text_muted));
  if (app.panes.keys.focus_search) {
    ImGui::SetKeyboardFocusHere();
    app.panes.keys.focus_search = false;
  }
  const bool changed =
      ImGui::InputTextWithHint("##main-search", "Search mail", buffer, sizeof buffer);
  const int esc = ImGui::GetKeyIndex(ImGuiKey_Escape);
  const bool escape = ImGui::IsKeyPressed(esc, false) || shell::pressed_this_frame(esc);
  const bool active = ImGui::IsItemActive();
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Filters: from:  to:  subject:  has:attachment  is:unread  is:flagged");
  ImGui::PopStyleColor(2);
  ImGui::PopItemWidth();
  // Esc makes the field put back its first text and report a change: that
  // frame leaves the search instead of searching for the old text.
  if (escape && (active || focused)) {
    mod::end_search(app);
    ImGui::ClearActiveID();
    app.mail_views.search_focused = false;
    return;
  }
  app.mail_views.search_focused = active;
  if (changed) {
    m.search_text = buffer;
    if (app.panes.current_view != 0) mod::show_surface(app, 0);
    mod::run_search(app);
  }
}

void install_mail_views() {
  shell::search_slot = [](App& app, ImVec2 min, ImVec2 max) { search_box(app, min, max); };
  shell::side_panel = [](App& app, theme::FontAtlas& fonts, ImVec2 min, ImVec2 max) {
    return folder_panel(app, fonts, min, max);
  };
  shell::mail_tab_body = [](App& app, uint32_t list, bool) { mail_view(app, list); };
  shell::message_tab_body = [](App& app, const std::string& id) { message_tab(app, id); };
}

}  // namespace ui::mail
