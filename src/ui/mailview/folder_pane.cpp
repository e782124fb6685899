#include "ui/mailview/mail_view.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/list_source.hpp"
#include "store/messages.hpp"
#include "tags/tags.hpp"
#include "ui/accounts_ui/form.hpp"
#include "ui/mailview/draw.hpp"
#include "ui/menus/context_menu.hpp"
#include "ui/menus/dropdowns.hpp"
#include "ui/menus/folder_menus.hpp"
#include "ui/menus/smart_folder_menu.hpp"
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
  std::string hover;  // none when empty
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
  if (probe::enabled()) probe::note_last_item(label + "##folder:" + id, look.hover);
  r.hovered = ImGui::IsItemHovered();
  if (r.hovered && !look.hover.empty() && !ImGui::GetDragDropPayload())
    ImGui::SetTooltip("%s", look.hover.c_str());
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
  if (probe::enabled()) probe::note_last_item(label + "##section");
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

// A row's menu: opened by its secondary click and drawn while open. The
// pop-up belongs to the pane's window, so it outlives the row's frame.
template <class Draw>
void row_popup(const std::string& id, bool right_clicked, Draw draw) {
  const std::string popup = "menu-" + id;
  if (right_clicked) ImGui::OpenPopup(popup.c_str());
  if (ImGui::BeginPopup(popup.c_str())) {
    draw();
    ImGui::EndPopup();
  }
}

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
  bool any_primary = false;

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
      row_popup("fav-" + f->id, r.right_clicked, [&] { favorite_menu(actions, f->id); });
    }
  }
  space(8);
  if (section_header(app, "Views", folded.count("views"))) toggle("views");
  if (!folded.count("views") && draw::atlas()) shell::views_section(app, *draw::atlas());
  space(8);
  if (section_header(app, "Smart Folders", folded.count("smart"))) toggle("smart");
  if (!folded.count("smart")) {
    mail::SmartFolderSlots smart_slots;
    for (const auto& s : live.smart_folders) {
      RowLook look;
      auto it = live.smart_folder_counts.find(s.id);
      look.count = it == live.smart_folder_counts.end() ? 0 : it->second;
      look.selected = source == Source{Source::Query{s.query}};
      look.hover = "Smart folder: " + s.query;
      RowResult r = folder_row(app, "smart-" + s.id, s.name, 0xE0DC, look);
      if (r.clicked) open(s.name, Source{Source::Query{s.query}}, std::nullopt);
      row_menu(r, {mod::RowMenuTarget::Kind::SmartFolder, s.id, std::nullopt, {}});
      row_popup("smart-" + s.id, r.right_clicked, [&] { smart_folder_menu(s, smart_slots); });
    }
    mail::carry_out_smart_folder_slots(app, smart_slots);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(p.accent_text));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    if (ImGui::Button((reading::glyph(0xE13D) + "  New smart folder\xe2\x80\xa6").c_str()))
      app.mail_views.smart_folder_editor = store::SmartFolder{};
    ImGui::PopStyleColor(2);
  }
  space(8);
  if (section_header(app, "Tags", folded.count("tags"))) toggle("tags");
  if (!folded.count("tags")) {
    const auto* shown = std::get_if<Source::Query>(&source.value);
    auto tag_row = [&](const tags_ui::SectionRow& row) {
      RowLook look;
      look.count = row.count;
      look.selected = row.selected;
      look.drop_target = true;
      look.icon_colour = row.icon_colour;
      const RowResult r = folder_row(app, row.id, row.label, 0xE17F, look);
      return tags_ui::SectionRowResult{r.clicked, r.hovered, r.right_clicked, r.dropped};
    };
    if (auto go = tags_ui::show_tags_section(
            app, tag_row, shown ? std::optional<std::string>(shown->text) : std::nullopt))
      open(go->title, Source{Source::Query{go->query}}, std::nullopt);
  }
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
    if (ImGui::IsItemHovered() && !ImGui::GetDragDropPayload())
      ImGui::SetTooltip("%s", mailbox_hover_text(mb, live.mailbox_providers).c_str());
    row_popup(key, right, [&] { mailbox_menu(actions, mb); });
    any_primary = any_primary || mb.kind == store::MailboxKind::Primary;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float mid = top.y + 13;
    const Color dot = !mb.enabled                          ? p.text_faint
                      : mb.last_error                      ? p.red
                      : app.syncing_mailboxes.count(mb.id) ? p.accent
                                                           : p.green;
    dl->AddCircleFilled(ImVec2(top.x + w - 12, mid), 3.5f, im(dot));
    if (auto badge = mod::mailbox_badge(mb, i, live.mailbox_providers)) {
      ImFont* f =
          draw::fonts() && draw::fonts()->badge ? draw::fonts()->badge : font(Family::Bold, 9);
      const float tw = text_size(f, badge->text).x;
      text_mid(dl, f, top.x + w - 22 - tw, mid, badge->color, badge->text);
    }
    if (!mb_folded) {
      auto it = folders.find(mb.id);
      if (it == folders.end() || it->second.empty()) {
        ImGui::SetCursorScreenPos(ImVec2(top.x + 30, ImGui::GetCursorScreenPos().y));
        const bool loading = app.syncing_mailboxes.count(mb.id) > 0;
        if (loading) {
          widgets::spinner(12, p.text_muted);
          ImGui::SameLine(0, 6);
        }
        const std::string text = loading         ? "Loading folders\xe2\x80\xa6"
                                 : mb.last_error ? reading::glyph(0xE193) + " " + *mb.last_error
                                                 : "No folders yet";
        ImGui::TextColored(theme::im4(mb.last_error && !loading ? p.red : p.text_muted), "%s",
                           text.c_str());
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
          row_popup(f.id, r.right_clicked, [&] { folder_menu(app, actions, f, favorites); });
        }
      }
    }
    space(8);
  }
  space(4);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(p.accent_text));
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  if (ImGui::Button((reading::glyph(0xE13D) + "  Add account\xe2\x80\xa6").c_str()))
    app.add_account_form = accounts_ui::new_account_form("gmail");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Gmail, Proton Mail, Zoho Mail or another IMAP account");
  if (any_primary) {
    if (ImGui::Button((reading::glyph(0xE13D) + "  Add shared mailbox\xe2\x80\xa6").c_str()))
      actions.push_back({A::AddSharedMailbox{}});
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("A Microsoft 365 shared mailbox you have access to");
  }
  ImGui::PopStyleColor(2);
}

}  // namespace

float folder_panel(App& app, theme::FontAtlas& fonts, ImVec2 min, ImVec2 max) {
  draw::use_fonts(fonts);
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

}  // namespace ui::mail
