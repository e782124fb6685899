/*
 * Takes a message body to a parsed document from the shared cache and draws it from top to bottom,
 * anew on every frame. show_message_body first sets up the state that show_document relies on: the
 * layout memo, through DocumentScope, and the picture context in app.reading.pictures. The banner
 * and the history button only change sets of message ids in app.reading; those sets are read
 * before the buttons are drawn, so a click shows its effect on the next frame. show_html sends
 * loose HTML down the same path under a key made from its hash, then puts the earlier picture
 * context back.
 */
#include "ui/richview/body.hpp"

#include <algorithm>

#include "team/team.hpp"
#include "ui/doc/cache.hpp"
#include "ui/doc/writers.hpp"
#include "ui/reading/glyphs.hpp"
#include "ui/reading/rules.hpp"
#include "ui/richview/view.hpp"
#include "ui/theme/theme.hpp"
#include "util/sha256.hpp"
#include "util/unicode.hpp"

namespace ui::richview {

using reading::Family;
using reading::glyph;

namespace {

doc::CachedDocument document_of(mod::App& app, const store::MessageBody& body) {
  return doc::cached_document(app.reading.documents, doc::BodySource{body.message_id, body.is_html,
                                                                     body.content, body.text});
}

bool any_remote(const std::vector<doc::Block>& blocks) {
  return std::any_of(blocks.begin(), blocks.end(),
                     [](const doc::Block& b) { return team::has_remote_images(b); });
}

// Both buttons add the message id to pictures_shown, which pictures_allowed hands to the decision
// on the next frame. The second button also stores the sender, so it can count for later messages
// too.
void show_picture_banner(mod::App& app, const store::Message& message, const Roles& r) {
  Frame frame(available_width(), Margins{10, 10, 6, 6}, r.tint, 8);
  // Lower-cased once and used for both the button label and the stored allow list, so that the
  // case of the From address makes no second entry.
  const std::string sender = util::to_lower(message.from_addr);
  const std::string text = glyph(reading::kHiddenPictureGlyph) +
                           "  Pictures from the internet are hidden to protect your privacy.";
  const ButtonLook look{Family::Proportional, 12.5f, r.text, r.card, r.border, 6, false};
  const std::string always = "Always show from " + sender;
  WrapRow row(6, 6);
  {
    // WrapRow has to know the width of an item before it is placed. The text is therefore measured
    // under the same family and size it is drawn with below, and the font is released before
    // drawing.
    SizedFont font(Family::Proportional, 12.5f);
    row.next(ImGui::CalcTextSize(text.c_str()).x);
  }
  colored_text(text, Family::Proportional, 12.5f, r.text_secondary);
  row.next(button_width("Show pictures", look));
  if (styled_button("Show pictures", look)) app.reading.pictures_shown.insert(message.id);
  if (!sender.empty()) {
    row.next(button_width(always, look));
    if (styled_button(always, look)) {
      // Without a store there is no list to extend, but the click still shows the pictures of this
      // message.
      if (app.store) {
        const auto current = store::get_setting(*app.store, "img_allow");
        (void)store::set_setting(*app.store, "img_allow",
                                 reading::allow_list_with(current, sender));
      }
      app.reading.pictures_shown.insert(message.id);
    }
  }
  frame.end();
}

// The return after the switch is for a value outside the enumerators; it gives the same glyph as
// Code.
char32_t kind_glyph(doc::QuickCopyKind kind) {
  switch (kind) {
    case doc::QuickCopyKind::Code:
      return 0xE10B;
    case doc::QuickCopyKind::Reference:
      return 0xE0EF;
    case doc::QuickCopyKind::Phone:
      return 0xE133;
    case doc::QuickCopyKind::Email:
      return 0xE04E;
    case doc::QuickCopyKind::IP:
      return 0xE11D;
    case doc::QuickCopyKind::Tracking:
      return 0xE111;
    case doc::QuickCopyKind::Link:
      return 0xE102;
  }
  return 0xE10B;
}

void show_quick_copy_strip(mod::App& app, const std::vector<doc::QuickCopy>& items,
                           const Roles& r) {
  Frame frame(available_width(), Margins{10, 10, 7, 7}, r.tint, 10, theme::with_alpha(r.accent, 50),
              1);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
  WrapRow row(6, 6);
  const std::string title = glyph(reading::kQuickCopyGlyph) + " Quick copy";
  {
    SizedFont font(Family::Medium, 12);
    row.next(ImGui::CalcTextSize(title.c_str()).x);
  }
  colored_text(title, Family::Medium, 12, r.accent_strong);
  // At most 12 items become buttons; with 15 items the last three are left out.
  for (size_t i = 0; i < std::min<size_t>(items.size(), 12); ++i) {
    const auto& item = items[i];
    const bool code = item.kind == doc::QuickCopyKind::Code;
    const ButtonLook look{code ? Family::Bold : Family::Medium,
                          code ? 13.0f : 12.5f,
                          code ? r.text : r.text_secondary,
                          r.card,
                          code ? r.accent : r.border,
                          7,
                          false};
    // ImGui hides what follows "##" but counts it in the id, so two items with the same text still
    // are two separate buttons.
    const std::string label = glyph(kind_glyph(item.kind)) + " " + item.text + "  " +
                              glyph(reading::kCopyGlyph) + "##qc" + std::to_string(i);
    row.next(button_width(label, look));
    // The click is kept in a variable because tooltip() names no item: it has to come right after
    // the button, before the copy does anything else.
    const bool clicked = styled_button(label, look);
    const std::string kind(doc::quick_copy_label(item.kind));
    tooltip(kind + " · click to copy");
    if (clicked) copy_and_toast(app, util::to_lower(kind), item.text);
  }
  ImGui::PopStyleVar();
  frame.end();
}

// Draws the fold button and, when open, the quoted history below it. The state is read before the
// button, so the label and the content agree within one frame and a click folds or unfolds on the
// next.
void show_history(mod::App& app, const store::Message& message, const doc::Document& document,
                  const Roles& r) {
  ImGui::Dummy(ImVec2(1, 4));
  const bool open = app.reading.history_open.count(message.id) > 0;
  const ButtonLook look{
      Family::Proportional, 12.5f, r.text_secondary, r.tint, std::nullopt, 14, false};
  if (styled_button(reading::history_button_text(open, document.summary) + "##history", look)) {
    if (open)
      app.reading.history_open.erase(message.id);
    else
      app.reading.history_open.insert(message.id);
  }
  tooltip("Quoted reply history");
  if (!open) return;
  Frame frame(available_width(), Margins{14, 4, 2, 2}, theme::Color{}, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 8));
  // Numbers from 10000 up keep history blocks apart from those of the body: the third history
  // block is 10002, the third body block is 2. Shared numbers would share ids and remembered
  // heights.
  for (size_t i = 0; i < document.history.size(); ++i)
    show_document(app, document.history[i], BlockKey{message.id, 10000 + i}, r.text);
  ImGui::PopStyleVar();
  frame.end();
  // The bar runs along the whole history, whose height is known only after the frame has ended.
  theme::fill_rounded_rect(ImGui::GetWindowDrawList(), frame.min(),
                           ImVec2(frame.min().x + 3, frame.min().y + frame.height()), 1.5f,
                           theme::with_alpha(r.accent, 160), theme::with_alpha(r.accent_alt, 120),
                           false);
}

void show_body_footer(mod::App& app, const doc::Document& document, const Roles& r) {
  const ButtonLook look{
      Family::Proportional, 12, r.text_secondary, std::nullopt, std::nullopt, 6, true};
  // Copies the body blocks alone; the quoted history is not part of the text.
  if (styled_button(glyph(reading::kCopyGlyph) + "  Copy text", look))
    copy_and_toast(app, "message text", doc::to_text(document.blocks));
  const std::string tables = reading::tables_label(document.blocks);
  if (!tables.empty()) {
    ImGui::SameLine();
    colored_text(tables, Family::Proportional, 12, r.text_muted);
  }
}

void show_body_column(mod::App& app, const store::Message& message, const doc::Document& document,
                      const Roles& r) {
  const float spacing_x = ImGui::GetStyle().ItemSpacing.x;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing_x, 10));
  // Records whether the signature's tighter spacing was pushed. signature_at may be empty or may
  // match no index, and a pop without its push would unbalance ImGui's style stack.
  bool closer = false;
  for (size_t i = 0; i < document.blocks.size(); ++i) {
    // From this block on the gap shrinks from 10 to 5, with a little extra space before the
    // signature. The change ends before the history and the footer, which go back to 10.
    if (document.signature_at && *document.signature_at == i) {
      ImGui::Dummy(ImVec2(1, 4));
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing_x, 5));
      closer = true;
    }
    show_document(app, document.blocks[i], BlockKey{message.id, i}, r.text);
  }
  if (closer) ImGui::PopStyleVar();
  if (!document.history.empty()) show_history(app, message, document, r);
  ImGui::Dummy(ImVec2(1, 14));
  show_body_footer(app, document, r);
  ImGui::PopStyleVar();
}

}  // namespace

// Gathers what the decision depends on: earlier clicks, the two stored settings, the sender and
// the user's own addresses. Without a store both settings keep their default values. The set of
// shown messages is passed by pointer and has to outlive only this call.
bool pictures_allowed(mod::App& app, const store::Message& message) {
  reading::PictureDecisionInput in;
  in.message_id = message.id;
  in.from_addr = message.from_addr;
  in.pictures_shown = &app.reading.pictures_shown;
  if (app.store) {
    in.remote_images = store::get_setting(*app.store, "remote_images");
    in.img_allow = store::get_setting(*app.store, "img_allow");
  }
  for (const auto& m : app.mailboxes) in.own_addresses.push_back(m.address);
  in.is_company_domain = app.reading.is_company_domain;
  return reading::remote_pictures_allowed(in);
}

void show_message_body(mod::App& app, const store::Message& message,
                       const store::MessageBody& body) {
  const Roles r = roles(app.palette);
  const auto cached = document_of(app, body);
  const doc::Document& document = *cached.document;
  // Has to stay alive until the last block is drawn: while it does, show_inline_text keeps its
  // layouts with this document.
  DocumentScope scope(cached.document);
  const bool allowed = pictures_allowed(app, message);
  // Rebuilt on every frame so that the count of "cid:" pictures starts at 0 again. show_picture
  // raises it in drawing order, and a count carried over would pair pictures with the wrong
  // position.
  app.reading.pictures = reading::PictureContext{message.id, body.attachments, 0, allowed};

  // insert().second is true only when the id is new to the set, so later frames do not ask for the
  // same body again.
  if (reading::needs_cid_refetch(body) && app.reading.cid_refetched.insert(message.id).second &&
      app.engine)
    (void)app.engine->fast.send(engine::FastCommand{engine::FastCommand::FetchBody{message.id}});

  if (!allowed && (any_remote(document.blocks) || any_remote(document.history))) {
    show_picture_banner(app, message, r);
    ImGui::Dummy(ImVec2(1, 8));
  }
  if (!cached.quick_copies->empty()) {
    show_quick_copy_strip(app, *cached.quick_copies, r);
    ImGui::Dummy(ImVec2(1, 10));
  }
  ImGui::BeginGroup();
  {
    // Lines stop growing at 900 wide, while the banner and the strip above still use the full
    // width.
    WidthScope width(std::min(available_width(), 900.0f));
    show_body_column(app, message, document, r);
  }
  ImGui::EndGroup();
}

void show_html(mod::App& app, const std::string& html, bool remote_allowed) {
  // Loose HTML has no message id, so its hash serves as one: the same text finds its cached
  // document again, and changed text gets a new key.
  const auto digest = util::sha256(html);
  static const char* kHex = "0123456789abcdef";
  std::string key = "preview:";
  for (uint8_t b : digest) {
    // Two hex digits per byte, high half first: 0xA5 adds "a5".
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  const auto cached =
      doc::cached_document(app.reading.documents, doc::BodySource{key, true, html, ""});
  DocumentScope scope(cached.document);
  // A preview can be drawn while a message has its own picture context. That context is set aside
  // and restored at the end, so its position count and its permission are not disturbed.
  auto saved = std::move(app.reading.pictures);
  app.reading.pictures = reading::PictureContext{key, {}, 0, remote_allowed};
  const Roles r = roles(app.palette);
  // show_preview_blocks: the blocks only, 5 points apart.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 5));
  for (size_t i = 0; i < cached.document->blocks.size(); ++i)
    show_document(app, cached.document->blocks[i], BlockKey{key, i}, r.text);
  ImGui::PopStyleVar();
  app.reading.pictures = std::move(saved);
}

}  // namespace ui::richview
