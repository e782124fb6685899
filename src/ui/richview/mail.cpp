/*
 * Draws the reading pane and the single-message tab, rebuilding both on each frame. The pane picks
 * its message from the list model and the tab looks its own up by id; both then draw a card, which
 * holds the header and, below it, the body in a scrolling child. Clicks on tags and on the summary
 * link are only recorded in a HeaderRequests while the sender row draws, and are carried out once
 * it is finished. The optional bars and actions are hooks in app.reading, tested before they are
 * called. Messages read from the store are cached in app.reading too, and are read again when the
 * store generation changes.
 */
#include "ui/richview/mail.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "store/bodies.hpp"
#include "store/messages.hpp"
#include "tags/tags.hpp"
#include "ui/mod/format.hpp"
#include "ui/mod/message_list.hpp"
#include "ui/probe/probe.hpp"
#include "ui/reading/glyphs.hpp"
#include "ui/reading/rules.hpp"
#include "ui/richview/body.hpp"
#include "ui/richview/view.hpp"
#include "ui/theme/theme.hpp"

namespace ui::mail {

using reading::Family;
using reading::glyph;
using richview::ButtonLook;
using richview::colored_text;
using richview::Frame;
using richview::Margins;
using richview::Roles;
using richview::SizedFont;
using richview::styled_button;
using richview::tooltip;
using richview::WidthScope;
using richview::WrapRow;

namespace {

// The recipients a tooltip lists; a header can name thousands.
constexpr size_t kTooltipNames = 40;

// Picked by the mailbox's position modulo 6, so the seventh mailbox shares the first one's colour
// and reordering mailboxes changes their colours.
constexpr uint32_t kMailboxColors[6] = {0x8B5CF6, 0x22D3EE, 0x34D399, 0xF59E0B, 0xEC4899, 0x60A5FA};

theme::Color notice_color(const Roles& r, reading::NoticeColor c) {
  switch (c) {
    case reading::NoticeColor::Danger:
      return r.danger;
    case reading::NoticeColor::Success:
      return r.success;
    case reading::NoticeColor::Flag:
      return r.flag;
    case reading::NoticeColor::Accent:
      return r.accent_strong;
  }
  return r.text;
}

// Alpha is scaled along with the channels: an opaque colour at 0.1 ends with alpha 26, and a red
// of 200 becomes 20. The clamp stops a factor above 1 from wrapping around in the byte.
theme::Color scaled(theme::Color c, float f) {
  auto s = [f](uint8_t v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v * f), 0L, 255L));
  };
  return theme::Color{s(c.r), s(c.g), s(c.b), s(c.a)};
}

// Shared by the width sum in sender_row() and the drawing in reply_buttons(), so the measured and
// the drawn buttons agree.
ButtonLook reply_look(const Roles& r) {
  return ButtonLook{Family::Proportional, 13, r.text, r.card, r.border, 6, false};
}

// A clickable text: no frame, a hand over it.
bool clickable_text(const std::string& text, Family family, float size, theme::Color color) {
  richview::note_text(text);
  SizedFont font(family, size);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 extent = ImGui::CalcTextSize(text.c_str(), nullptr, true);
  ImGui::PushID(text.c_str());
  // The toolkit rejects an invisible button of zero size, so each side is at least 1.
  const bool clicked =
      ImGui::InvisibleButton("##click", ImVec2(std::max(extent.x, 1.0f), std::max(extent.y, 1.0f)));
  richview::probe_item(text);
  ImGui::PopID();
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Painted straight into the draw list at the saved position, since the button has moved the
  // cursor. This adds no item, so the button is still the last one and callers can attach a
  // tooltip to it.
  ImGui::GetWindowDrawList()->AddText(at, theme::im(color), text.c_str());
  return clicked;
}

void paint_avatar(ImDrawList* dl, ImVec2 centre, float radius, const std::string& name) {
  const auto a = mod::avatar_for(name);
  theme::gradient_disc(dl, centre, radius, theme::Color{a.first.r, a.first.g, a.first.b, a.first.a},
                       theme::Color{a.second.r, a.second.g, a.second.b, a.second.a});
  richview::note_text(a.initials);
  ImFont* font = richview::font_for(Family::Medium, 13);
  const float px = 13 * font->FontSize / std::max(font->FontSize, 1.0f);
  // Measured at the pixel size it is drawn with, so subtracting half of each extent puts the
  // initials in the middle of the disc.
  const ImVec2 size = font->CalcTextSizeA(px, FLT_MAX, 0, a.initials.c_str());
  dl->AddText(font, px, ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), IM_COL32_WHITE,
              a.initials.c_str());
}

// One line cut to the width with "…".
// The toolkit stops measuring at the first character past the width, so a
// frame measures what it shows, however long the text.
std::string fit_line(const std::string& text, float width) {
  // Measures with the current font, so the caller must have the SizedFont it will draw with in
  // force.
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* fits = begin;
  font->CalcTextSizeA(size, width, 0, begin, end, &fits);
  if (fits == end) return text;
  const char* ellipsis = "…";
  // The second pass leaves space for the ellipsis: with a width of 100 and an ellipsis of 10, the
  // text gets 90. If not even the ellipsis fits, the result is the ellipsis alone.
  const float room = width - font->CalcTextSizeA(size, FLT_MAX, 0, ellipsis).x;
  fits = begin;
  if (room > 0) font->CalcTextSizeA(size, room, 0, begin, end, &fits);
  return std::string(begin, fits) + ellipsis;
}

// Searches the folders of each mailbox in turn. The pointer leads into app.folders, so use it
// before that changes; null means the id is unknown, and the caller then leaves the label out.
const store::Folder* folder_of(const mod::App& app, const std::string& folder_id) {
  for (const auto& [mailbox, folders] : app.folders)
    for (const auto& f : folders)
      if (f.id == folder_id) return &f;
  return nullptr;
}

// Lays out three parts from one top edge: the avatar, a text column starting 46 to its right, and
// the reply buttons against the right edge when they fit. Sender card and copy clicks act at once,
// while tag and summary clicks go into requests.
void sender_row(mod::App& app, const store::Message& message, const reading::HeaderWidths& w,
                bool with_buttons, HeaderRequests& requests, const Roles& r) {
  const float row_left = ImGui::GetCursorScreenPos().x;
  const float row_width = richview::available_width();
  const ImVec2 avatar_at = ImGui::GetCursorScreenPos();
  ImGui::PushID("avatar");
  // The brand logo's refresh badge sits on the avatar and takes its clicks.
  const bool avatar_clicked = ImGui::InvisibleButton("##avatar", ImVec2(36, 36));
  ImGui::SetItemAllowOverlap();
  // Read now, because the badge and the texts drawn later replace the last item.
  const bool avatar_hovered = ImGui::IsItemHovered();
  richview::probe_item("avatar");
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 centre(avatar_at.x + 18, avatar_at.y + 18);
  // The logo hook returns a tooltip text when it has drawn a logo. Without a hook or a logo the
  // initials are painted in its place, at the same centre and radius.
  const auto logo_tip = app.reading.brand_logo
                            ? app.reading.brand_logo(app, message, centre.x, centre.y, 17)
                            : std::nullopt;
  if (!logo_tip)
    paint_avatar(dl, centre, 17, message.from_name.empty() ? message.from_addr : message.from_name);
  bool on_badge = false;
  const bool badge_clicked =
      app.reading.brand_badge &&
      app.reading.brand_badge(app, message, avatar_at.x, avatar_at.y, logo_tip.has_value(), on_badge);
  if (avatar_hovered && !logo_tip)
    dl->AddCircle(centre, 18.5f, theme::im(theme::with_alpha(r.accent, 160)), 0, 1.5f);
  if (avatar_hovered && !on_badge) tooltip(logo_tip ? *logo_tip : "About this sender");
  // The badge lies on top of the avatar, so one press could count for both; a badge click must not
  // also open the sender card.
  if (avatar_clicked && !badge_clicked)
    app.reading.sender_card = reading::SenderCardRequest{message.from_name, message.from_addr};

  // The middle column.
  const float column = std::max(row_width - 46 - w.reserved, 120.0f);
  ImGui::SetCursorScreenPos(ImVec2(avatar_at.x + 46, avatar_at.y));
  ImGui::BeginGroup();
  {
    // Opened once the cursor is at the column's left edge, since a scope measures from the cursor.
    // It keeps the wrapping row and the texts from running under the buttons.
    WidthScope scope(column);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 2));
    const std::string name = message.from_name.empty() ? message.from_addr : message.from_name;
    colored_text(name, Family::Medium, 14.5f, r.text);
    if (!message.from_name.empty() && message.from_name != message.from_addr) {
      ImGui::SameLine();
      SizedFont font(Family::Proportional, 12.5f);
      // Holds back 34 for the copy button that follows on this line, which is 22 wide plus the
      // spacing of 6. A long address is cut instead of pushing the button out, and the tooltip
      // shows it whole.
      const float left = std::max(richview::available_width() - 34, 20.0f);
      const std::string shown = fit_line(message.from_addr, left);
      colored_text(shown, Family::Proportional, 12.5f, r.text_secondary);
      tooltip(message.from_addr);
    }
    ImGui::SameLine();
    quick_copy_button(app, "address", message.from_addr);

    {
      // In force for both the measuring callback and fit_line(), which use the current font.
      SizedFont font(Family::Proportional, 13);
      const std::string line = reading::fitted_recipients_line(
          message.to, message.cc, message.more_recipients, column, [](std::string_view text) {
            return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
          });
      const std::string shown = fit_line(line, column);
      colored_text(shown, Family::Proportional, 13, r.text_secondary);
      if (probe::enabled()) probe::note_last_item(shown + "##recipients");
      // The tooltip text is built only while hovered, so a long recipient list is not joined on
      // each frame.
      if (ImGui::IsItemHovered())
        tooltip(reading::recipients_tooltip(message.to, message.cc, message.more_recipients,
                                            kTooltipNames));
    }

    WrapRow row(6, 4);
    const std::string date = mod::full_date_text(message.received);
    {
      // Needed just for measuring, as colored_text() sets its own font. The same pattern repeats
      // for the labels below.
      SizedFont font(Family::Proportional, 13);
      row.next(ImGui::CalcTextSize(date.c_str()).x);
    }
    colored_text(date, Family::Proportional, 13, r.text_muted);
    // Walks by index because the colour depends on the position. A message in the primary mailbox
    // gets no label.
    for (size_t i = 0; i < app.mailboxes.size(); ++i) {
      const auto& m = app.mailboxes[i];
      if (m.id != message.mailbox_id) continue;
      if (m.kind != store::MailboxKind::Primary) {
        const std::string label = "in " + m.display_name;
        SizedFont font(Family::Proportional, 13);
        row.next(ImGui::CalcTextSize(label.c_str()).x);
        colored_text(label, Family::Proportional, 13, theme::rgb(kMailboxColors[i % 6]));
      }
      break;
    }
    if (const auto* folder = folder_of(app, message.folder_id)) {
      const std::string label = "· " + folder->name;
      SizedFont font(Family::Proportional, 13);
      row.next(ImGui::CalcTextSize(label.c_str()).x);
      colored_text(label, Family::Proportional, 13, r.text_muted);
    }
    for (const auto& category : message.categories) {
      const std::string name =
          glyph(reading::kTagGlyph) + " " + reading::tag_display_name(category);
      SizedFont font(Family::Proportional, 13);
      // The chip's width before it exists: the name, 12 for the side margins, a gap of 4 and 14
      // allowed for the remove glyph, which tag_chip() measures itself.
      row.next(ImGui::CalcTextSize(name.c_str()).x + 12 + 4 + 14);
      // Each chip has the same remove glyph as its click id, so the category must be on the id
      // stack to tell them apart.
      ImGui::PushID(category.c_str());
      const tags::Rgb c = tags::tag_color(category);
      // The packed colour has red in its lowest byte: 0x332211 gives red 0x11, green 0x22 and blue
      // 0x33.
      tag_chip(category,
               theme::Color{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                            static_cast<uint8_t>(c >> 16), 255},
               requests);
      ImGui::PopID();
    }
    if (!message.categories.empty()) {
      const std::string label = glyph(reading::kAddTagGlyph) + " Tag";
      SizedFont font(Family::Proportional, 13);
      row.next(ImGui::CalcTextSize(label.c_str()).x);
      if (clickable_text(label, Family::Proportional, 13, r.text_muted))
        requests.tag_to_show = std::string();
      tooltip("Add a tag (Ctrl+T)");
    }
    if (requests.summary_offered) {
      const std::string label = glyph(0xE412) + " Summarize";
      SizedFont font(Family::Proportional, 13);
      row.next(ImGui::CalcTextSize(label.c_str()).x);
      if (clickable_text(label, Family::Proportional, 13, r.accent_strong))
        requests.summary_requested = true;
      richview::probe_item("Summarize");
      tooltip("Sends this thread to " + requests.summary_engine + " and shows a short summary here");
    }
    ImGui::PopStyleVar();
  }
  ImGui::EndGroup();
  // After EndGroup the last item is the whole column. Taking the taller of it and the avatar's 36
  // keeps the next row clear of both.
  const float bottom = std::max(ImGui::GetItemRectMax().y, avatar_at.y + 36);

  if (with_buttons && w.room_for_buttons) {
    // Laid out from the right: menu, Forward, Reply All, Reply.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    // Each button counts with a gap of 4 after it, matching the item spacing pushed above. Widths
    // of 60, 80, 80 and 30 add up to 266, so the last button ends 4 short of the right edge. The
    // labels must use the same compact flag as the drawing call.
    float total = 0;
    for (int i = 0; i < 4; ++i)
      total += richview::button_width(reading::reply_button(i, w.narrow).label, reply_look(r)) + 4;
    ImGui::SetCursorScreenPos(ImVec2(row_left + row_width - total, avatar_at.y));
    reply_buttons(app, message, false, w.narrow);
    ImGui::PopStyleVar();
  }
  // The buttons left the cursor at the right, so layout resumes at the row's left edge, under its
  // tallest part.
  ImGui::SetCursorScreenPos(ImVec2(row_left, bottom));
  ImGui::Dummy(ImVec2(1, 0));
}

}  // namespace

void initials_avatar(ImDrawList* dl, ImVec2 centre, float radius, const std::string& name) {
  paint_avatar(dl, centre, radius, name);
}

// The kind serves as the widget id as well as the wording, so two copy buttons in one id scope
// need different kinds.
void quick_copy_button(mod::App& app, const std::string& kind, const std::string& text) {
  const Roles r = richview::roles(app.palette);
  ImGui::PushID(kind.c_str());
  ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.5f, 0.5f));
  const ButtonLook look{Family::Proportional, 12.5f, r.text_muted, std::nullopt,
                        std::nullopt,         4,     true};
  const std::string label = glyph(reading::kCopyGlyph);
  richview::note_text(label);
  bool clicked;
  {
    SizedFont font(Family::Proportional, 12.5f);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::im(look.text));
    // Zero is fully transparent, so the button shows no fill at rest but keeps the style's hover
    // and pressed colours.
    ImGui::PushStyleColor(ImGuiCol_Button, 0);
    clicked = ImGui::Button(label.c_str(), ImVec2(22, 20));
    richview::probe_item("Copy " + kind);
    ImGui::PopStyleColor(2);
  }
  ImGui::PopStyleVar();
  tooltip("Copy " + kind);
  ImGui::PopID();
  if (clicked) richview::copy_and_toast(app, kind, text);
}

void tag_chip(const std::string& category, theme::Color color, HeaderRequests& requests) {
  // The tag's colour at 18 percent with a matching alpha, 46 of 255: a red of 200 becomes 36.
  const theme::Color fill{static_cast<uint8_t>(std::lround(color.r * 0.18)),
                          static_cast<uint8_t>(std::lround(color.g * 0.18)),
                          static_cast<uint8_t>(std::lround(color.b * 0.18)), 46};
  SizedFont font(Family::Proportional, 13);
  const std::string name = glyph(reading::kTagGlyph) + " " + reading::tag_display_name(category);
  const std::string remove = glyph(reading::kRemoveTagGlyph);
  // The 12 is the frame's left and right margins of 6, and the 4 is the gap passed to SameLine
  // below. Change them together, or the fill no longer fits the text.
  const float width =
      ImGui::CalcTextSize(name.c_str()).x + 4 + ImGui::CalcTextSize(remove.c_str()).x + 12;
  Frame frame(width, Margins{6, 6, 0, 0}, fill, 4);
  if (clickable_text(name, Family::Proportional, 13, color)) requests.tag_to_show = category;
  tooltip("Show everything with this tag");
  ImGui::SameLine(0, 4);
  if (clickable_text(remove, Family::Proportional, 13, scaled(color, 0.8f)))
    requests.tag_to_remove = category;
  tooltip("Remove tag");
  // Leaves the whole chip as the last item, which is what the caller's wrapping row measures from.
  frame.end();
}

void reply_buttons(mod::App& app, const store::Message& message, bool reversed, bool compact) {
  const Roles r = richview::roles(app.palette);
  const ButtonLook look = reply_look(r);
  for (int n = 0; n < 4; ++n) {
    // Reversing changes the order on screen only: n = 0 draws button 3. The id is the index, so a
    // button keeps it in either order.
    const int index = reversed ? 3 - n : n;
    const auto b = reading::reply_button(index, compact);
    if (n) ImGui::SameLine();
    ImGui::PushID(index);
    const bool clicked = styled_button(b.label, look);
    tooltip(b.tooltip);
    if (clicked) {
      // A button without a reply kind is the menu button, and it opens the popup.
      if (b.kind) {
        if (app.reading.start_reply) app.reading.start_reply(app, message, *b.kind);
      } else {
        ImGui::OpenPopup("message-menu");
      }
    }
    // Runs on each frame, not just after the click, since an open popup has to be submitted again
    // to stay up. It must share the id scope of the OpenPopup call, or the names would not match.
    if (!b.kind && ImGui::BeginPopup("message-menu")) {
      if (app.reading.message_menu) app.reading.message_menu(app, message);
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
}

void header_notice(const std::string& text, theme::Color color) {
  ImGui::Dummy(ImVec2(1, 4));
  // The frame's own width scope makes the text wrap inside the margins: 400 available gives lines
  // of at most 380. The box then grows to the wrapped height.
  Frame frame(richview::available_width(), Margins{10, 10, 4, 4}, scaled(color, 0.1f), 6);
  colored_text(text, Family::Proportional, 13, color, true);
  frame.end();
}

void attachment_row(mod::App& app, const store::Message& message,
                    const std::vector<model::Attachment>& attachments, bool indent) {
  const Roles r = richview::roles(app.palette);
  ImGui::Dummy(ImVec2(1, 4));
  const float left = ImGui::GetCursorScreenPos().x;
  // Moved before the WrapRow is made, because the row takes its left edge from the cursor and
  // returns to it on each wrap.
  if (indent) ImGui::SetCursorScreenPos(ImVec2(left + 46, ImGui::GetCursorScreenPos().y));
  WrapRow row(6, 4);
  for (size_t i = 0; i < attachments.size(); ++i) {
    const auto& a = attachments[i];
    const std::string size = mod::format_size(a.size);
    float size_w, name_max;
    {
      SizedFont font(Family::Proportional, 11);
      size_w = ImGui::CalcTextSize(size.c_str()).x;
    }
    // Caps a name at 300 and lets it shrink to 40. With 500 available and a size text of 40 it
    // would be 436, so 300 applies.
    name_max = std::clamp(richview::available_width() - 24 - size_w, 40.0f, 300.0f);
    std::string name = glyph(reading::kAttachmentGlyph) + " " + a.name;
    richview::note_text(name);
    float name_w;
    {
      SizedFont font(Family::Medium, 12.5f);
      name = fit_line(name, name_max);
      name_w = ImGui::CalcTextSize(name.c_str()).x;
    }
    // The 24 is three gaps of 8: before the name, between name and size, and after the size. The
    // offsets in the drawing below rely on it.
    const float width = name_w + size_w + 24;
    row.next(width);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The button and menu ids are the same for each attachment, and two files can share a name, so
    // the index separates them.
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ImGui::InvisibleButton("##attachment", ImVec2(width, 24));
    richview::probe_item("attachment:" + a.name);
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, ImVec2(at.x + width, at.y + 24), theme::im(hovered ? r.hover : r.window),
                      6);
    dl->AddRect(at, ImVec2(at.x + width, at.y + 24), theme::im(r.border), 6);
    {
      ImFont* f = richview::font_for(Family::Medium, 12.5f);
      dl->AddText(f, 12.5f * f->FontSize / 13.0f, ImVec2(at.x + 8, at.y + (24 - 12.5f) / 2 - 1),
                  theme::im(r.text), name.c_str());
      ImFont* s = richview::font_for(Family::Proportional, 11);
      dl->AddText(s, 11 * s->FontSize / 11.5f,
                  ImVec2(at.x + width - 8 - size_w, at.y + (24 - 11) / 2 - 1),
                  theme::im(r.text_secondary), size.c_str());
    }
    tooltip(a.name + "\nClick to open · right-click to save");
    // A click sends open as true, the menu entry sends false. Without an engine nothing is sent,
    // and the result of the send is not looked at.
    auto send = [&](bool open) {
      if (app.engine)
        (void)app.engine->fast.send(
            engine::FastCommand{engine::FastCommand::SaveAttachment{message.id, a, open}});
    };
    if (clicked) send(true);
    if (ImGui::BeginPopupContextItem("##attachment-menu")) {
      const bool save = ImGui::Selectable("Save to Downloads");
      richview::probe_item("Save to Downloads");
      if (save) send(false);
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
}

// Called after sender_row() has returned, so a tag is not removed while the chips are still being
// drawn from the same list. For tag_to_show, no value does nothing, an empty string opens the
// picker, and a name shows that tag's messages.
void apply_tag_requests(mod::App& app, const store::Message& message,
                        const HeaderRequests& requests) {
  if (requests.tag_to_show) {
    if (!requests.tag_to_show->empty()) {
      if (app.reading.show_query)
        app.reading.show_query(app, tags::tag_query(*requests.tag_to_show),
                               reading::tag_display_name(*requests.tag_to_show));
    } else {
      app.reading.tag_picker = reading::TagPickerRequest{{message.id}, "", {0, 0}};
    }
  }
  if (requests.tag_to_remove && app.reading.set_categories)
    app.reading.set_categories(app, {message.id}, *requests.tag_to_remove, false);
}

// Returns the cached entry, reading the store only on the first use or after the generation has
// moved on. The reference leads into the shared cache, and a later call for the same id may
// overwrite what it holds.
const reading::StoredMessage& stored_message(mod::App& app, const std::string& message_id) {
  auto& entry = app.reading.stored[message_id];
  if (!entry.loaded || entry.generation != app.reading.store_generation) {
    // Marked before the reads, so a missing message or a failed read is remembered as well and
    // does not hit the store again on each frame.
    entry.loaded = true;
    entry.generation = app.reading.store_generation;
    // Cleared first, so a message that has since been deleted does not keep its old content.
    entry.message.reset();
    entry.body.reset();
    if (app.store) {
      auto m = store::get_message(*app.store, message_id);
      if (m.ok() && *m) entry.message = std::move(**m);
      auto b = store::get_body(*app.store, message_id);
      if (b.ok() && *b) entry.body = std::move(**b);
    }
  }
  return entry;
}

// Draws top to bottom, so the order of the calls is the order on screen. The body may be absent
// throughout, and the hooks that take it are handed null in that case.
void reading_pane_header(mod::App& app, const store::Message& message, bool with_reply_buttons) {
  const Roles r = richview::roles(app.palette);
  // Puts the message on the id stack, so widget state such as the body's scroll position belongs
  // to one message and does not carry over to the next.
  ImGui::PushID(message.id.c_str());
  // The body: the open message's from the list, else the store's.
  const store::MessageBody* body = nullptr;
  mod::ListModel* list = app.reading.list;
  // The ids are compared because the list can still hold the body of another message.
  if (list && list->open_body && list->open_body->message_id == message.id)
    body = &*list->open_body;
  else if (const auto& stored = stored_message(app, message.id); stored.body)
    body = &*stored.body;

  // Subject row.
  {
    const std::string subject = reading::subject_text(message.subject);
    SizedFont font(Family::Bold, 17);
    const float width = richview::available_width();
    const float copy = 26;
    richview::note_text(subject);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::im(r.text));
    // Wraps 26 early, which leaves room for the copy button of 22 placed after the text. The floor
    // of 40 keeps a very narrow pane readable.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(width - copy, 40.0f));
    ImGui::TextUnformatted(subject.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::SameLine();
    quick_copy_button(app, "subject", subject);
    ImGui::Dummy(ImVec2(1, 6));
  }

  HeaderRequests requests;
  if (app.reading.summary_offer)
    if (auto engine = app.reading.summary_offer(app, message, body)) {
      requests.summary_offered = true;
      requests.summary_engine = std::move(*engine);
    }
  const auto widths = reading::header_widths(richview::available_width(), with_reply_buttons);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, ImGui::GetStyle().ItemSpacing.y));
  sender_row(app, message, widths, with_reply_buttons, requests, r);
  ImGui::PopStyleVar();
  // When the buttons don't fit beside the sender they go on a line below, pushed in by 46 to meet
  // the text column and with the compact labels.
  if (with_reply_buttons && !widths.room_for_buttons) {
    ImGui::Dummy(ImVec2(46, 1));
    ImGui::SameLine(0, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    reply_buttons(app, message, false, true);
    ImGui::PopStyleVar();
  }
  if (requests.summary_requested && app.reading.start_summary)
    app.reading.start_summary(app, message);
  apply_tag_requests(app, message, requests);

  for (const auto& n : reading::header_notices(message.importance, message.flag))
    header_notice(n.text, notice_color(r, n.color));
  if (list) {
    if (auto it = list->snoozed_marks.find(message.id); it != list->snoozed_marks.end()) {
      // A recorded wake time means the snooze is over, which switches the colour, the wording and
      // the buttons the hook is asked for.
      const bool woken = it->second.woke.has_value();
      const std::string due = app.reading.when_label ? app.reading.when_label(it->second.due)
                                                     : mod::full_date_text(it->second.due);
      const theme::Color color = woken ? r.flag : r.accent_strong;
      ImGui::Dummy(ImVec2(1, 4));
      Frame frame(richview::available_width(), Margins{10, 10, 3, 3}, scaled(color, 0.1f), 6);
      colored_text(reading::snooze_text(woken, due), Family::Proportional, 13, color);
      if (app.reading.snooze_bar_buttons) {
        ImGui::SameLine();
        app.reading.snooze_bar_buttons(app, message.id, woken);
      }
      frame.end();
    }
  }
  if (body) {
    std::vector<model::Attachment> files;
    // Inline parts are left out of the file row, and with nothing else attached no row is drawn.
    for (const auto& a : body->attachments)
      if (!a.inline_) files.push_back(a);
    if (!files.empty())
      attachment_row(app, message, files, !widths.narrow || widths.room_for_buttons);
  }
  const auto names = app.reading.replying_names ? app.reading.replying_names(app, message)
                                                : reading::replying_names(message.categories, "");
  if (auto n = reading::replying_notice(names)) header_notice(n->text, notice_color(r, n->color));
  if (app.reading.unsubscribe_bar) app.reading.unsubscribe_bar(app, message, body);
  if (app.reading.followup_reminder_bar) app.reading.followup_reminder_bar(app, message);
  if (app.reading.read_status_panel) app.reading.read_status_panel(app, message, body);
  if (app.reading.share_comments_button) app.reading.share_comments_button(app, message);
  if (app.reading.reading_pane_ai_bar) app.reading.reading_pane_ai_bar(app, message);
  if (app.reading.ai_draft_bar) app.reading.ai_draft_bar(app, message);
  if (app.reading.instant_replies) app.reading.instant_replies(app, message, body);

  // Rule, then the body in its own scroll area.
  ImGui::Dummy(ImVec2(1, 6));
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + richview::available_width(), p.y),
                                      theme::im(r.border), 1);
  ImGui::Dummy(ImVec2(1, 8));
  const float width = richview::available_width();
  // The child takes the height left under the header, at least 40, so the body scrolls while the
  // header stays in place.
  ImGui::BeginChild("body", ImVec2(width, std::max(ImGui::GetContentRegionAvail().y, 40.0f)),
                    false);
  {
    WidthScope scope(ImGui::GetContentRegionAvail().x);
    message_body_area(app, message, body, r.text_secondary, r.danger);
  }
  ImGui::EndChild();
  ImGui::PopID();
}

// Tries in turn the body, a download error with a retry button, and last the preview with a
// spinner for a body still to come.
void message_body_area(mod::App& app, const store::Message& message, const store::MessageBody* body,
                       theme::Color secondary, theme::Color error) {
  if (body) {
    richview::show_message_body(app, message, *body);
    return;
  }
  mod::ListModel* list = app.reading.list;
  // The error is stored with its message id, so a failure for one message is not shown under
  // another.
  if (list && list->body_error && list->body_error->first == message.id) {
    colored_text("Couldn't download this message: " + list->body_error->second,
                 Family::Proportional, 13.5f, error, true);
    const bool again = ImGui::Button("Try again");
    richview::probe_item("Try again");
    if (again)
      reading::try_again(list->body_error, list->fetching_bodies, message.id,
                         app.engine ? &app.engine->fast : nullptr);
    return;
  }
  if (!message.preview.empty()) {
    colored_text(message.preview, Family::Proportional, 13.5f, secondary, true);
    ImGui::Dummy(ImVec2(1, 8));
  }
  // A small turning arc stands for the spinner.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(14, 14));
  // Six radians a second is about one turn per second. The arc covers 4.2 radians, roughly two
  // thirds of the circle.
  const float t = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(ImVec2(at.x + 7, at.y + 7), 6, t, t + 4.2f, 16);
  dl->PathStroke(theme::im(secondary), 0, 2);
  ImGui::SameLine();
  colored_text("Downloading…", Family::Proportional, 13.5f, secondary);
  // Asks for another frame in 50 milliseconds, about 20 a second, so the arc keeps turning without
  // any input.
  if (app.host) app.host->request_repaint_after(std::chrono::milliseconds(50));
}

namespace {

void centred_text(const std::string& text, float size, theme::Color color) {
  // Set before measuring, so the extent matches the text drawn at this size. With 400 available
  // and a text of 160 the left offset is 120, and text larger than the region starts at its
  // corner.
  SizedFont font(Family::Proportional, size);
  const ImVec2 extent = ImGui::CalcTextSize(text.c_str());
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(at.x + std::max((avail.x - extent.x) / 2, 0.0f),
                                   at.y + std::max((avail.y - extent.y) / 2, 0.0f)));
  colored_text(text, Family::Proportional, size, color);
  richview::probe_item(text);
}

void card(mod::App& app, const store::Message& message, Margins inner, float radius) {
  const Roles r = richview::roles(app.palette);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 min(at.x + 14, at.y + 14), max(at.x + avail.x - 14, at.y + avail.y - 14);
  // The outer gap takes 14 on each side, so a region narrower or lower than 68 draws no card.
  if (max.x - min.x < 40 || max.y - min.y < 40) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, theme::im(r.card), radius);
  dl->AddRect(min, max, theme::im(r.border), radius);
  ImGui::SetCursorScreenPos(ImVec2(min.x + inner.left, min.y + inner.top));
  // The card's fill is painted on the parent beforehand, so the child has no background of its
  // own. It shows no scrollbar either, as the nested body area does the scrolling.
  ImGui::BeginChild(
      "card",
      ImVec2(max.x - min.x - inner.left - inner.right, max.y - min.y - inner.top - inner.bottom),
      false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
  {
    WidthScope scope(ImGui::GetContentRegionAvail().x);
    reading_pane_header(app, message, true);
  }
  ImGui::EndChild();
}

void fill_window(const Roles& r) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + avail.x, at.y + avail.y),
                                            theme::im(r.window));
}

}  // namespace

void reading_pane(mod::App& app) {
  const Roles r = richview::roles(app.palette);
  fill_window(r);
  mod::ListModel* list = app.reading.list;
  // A selection of two or more wins over an open message, so the pane shows the count even while a
  // header is set.
  if (list && list->selection.size() >= 2) {
    centred_text(std::to_string(list->selection.size()) + " items selected", 16, r.text_secondary);
  } else if (list && list->open_header) {
    card(app, *list->open_header, Margins{22, 22, 18, 12}, 10);
  } else {
    centred_text("Select an item to read", 16, r.text_muted);
  }
}

void message_tab(mod::App& app, const std::string& message_id) {
  const Roles r = richview::roles(app.palette);
  fill_window(r);
  // The prefix keeps this tab's widgets apart from those of the same message in the reading pane.
  ImGui::PushID(("tab" + message_id).c_str());
  const auto& stored = stored_message(app, message_id);
  // Empty whenever the lookup gave no message, and the notice then takes the place of the card.
  if (stored.message) {
    // A copy: the entry may be read again while the header draws.
    const store::Message message = *stored.message;
    card(app, message, Margins{24, 24, 18, 12}, 12);
  } else {
    centred_text("This message was moved or deleted.", 13.5f, r.text_muted);
  }
  ImGui::PopID();
}

}  // namespace ui::mail
