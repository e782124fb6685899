/*
 * Draws the signature settings as one immediate-mode pass over a freshly loaded copy of the prefs.
 * signatures_page advances a running import, then hands that copy to the buttons, the list, the
 * editor and the defaults grid in turn, so an edit made by one is seen by those drawn after it.
 * They share app.signatures.selected, an index into prefs.items that has to be brought back into
 * range whenever the list may have shrunk. Any change sets prefs_dirty, and the copy is saved
 * once, after everything is drawn.
 */
#include "ui/sigs/page.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "signatures/signatures.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/dialogs/settings_window.hpp"
#include "ui/mod/seams.hpp"
#include "ui/richview/body.hpp"
#include "ui/sigs/fields.hpp"
#include "ui/sigs/import.hpp"
#include "ui/sigs/text.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::sigs {

namespace icon = theme::icon;

namespace {

constexpr float kPageHeight = 560;
constexpr float kHeadingSize = 14;

// Takes a pointer to member, so callers can name a font before the settings window has any; the
// result is null then.
ImFont* font_of(ImFont* theme::Fonts::*member) {
  const theme::Fonts* f = dialogs::settings_fonts();
  return f ? f->*member : nullptr;
}

void heading(std::string_view text) {
  widgets::text(text, std::nullopt, font_of(&theme::Fonts::medium), kHeadingSize);
}

void small(std::string_view text, theme::Color colour) {
  widgets::text(text, colour, font_of(&theme::Fonts::small));
}

std::optional<store::Mailbox> preview_mailbox(const mod::App& app) {
  if (const store::Mailbox* m = mod::primary_mailbox(app)) return *m;
  return std::nullopt;
}

// A framed box as wide as the column around the content, drawn behind it
// at the size the content had in the last frame; a new size asks for one
// more frame. The content is never clipped to a stale size.
void card(mod::App& app, const char* id, theme::Color fill, std::optional<theme::Color> border,
          float rounding, ImVec2 padding, const std::function<void()>& content) {
  // The last height is kept in ImGui's per-window storage under the card's ID, so each card in a
  // window needs its own id.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID(id);
  const float height = storage->GetFloat(key, 0);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 end(start.x + width, start.y + height);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Nothing is known in the first frame, so only the content appears. The box has to be drawn
  // before the content, as a draw list paints in order and a later fill would cover it.
  if (height > 0) {
    dl->AddRectFilled(start, end, theme::im(fill), rounding);
    if (border) dl->AddRect(start, end, theme::im(*border), rounding, 0, 1.0f);
  }
  ImGui::SetCursorScreenPos(ImVec2(start.x + padding.x, start.y + padding.y));
  ImGui::BeginGroup();
  ImGui::PushID(id);
  content();
  ImGui::PopID();
  ImGui::EndGroup();
  // The group's bottom plus the lower padding: content ending at y 150 in a card that starts at
  // 100 with padding 10 needs a height of 60.
  const float needed = ImGui::GetItemRectMax().y + padding.y - start.y;
  // Going back to the start and placing a dummy of the full size makes the layout count the
  // padding too, so what follows starts below the box.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(width, needed));
  // The tolerance keeps rounding differences from asking for a repaint frame after frame.
  if (std::abs(needed - height) > 0.5f) {
    storage->SetFloat(key, needed);
    if (app.host) app.host->request_repaint();
  }
}

// The HTML filled in for the first primary mailbox, shown in a card.
void preview_card(mod::App& app, const std::string& html, const char* id, bool outlined) {
  const theme::Palette& p = app.palette;
  // Filled in anew each frame, so typing in the editor shows in the preview at once. The lambda
  // below may hold it by reference because card calls it before returning.
  const std::string filled =
      signatures::fill_template(html, signatures::load_profile(*app.store), preview_mailbox(app));
  card(app, id, p.raised, outlined ? std::optional(p.border) : std::nullopt, 6, ImVec2(10, 10),
       [&] { richview::show_html(app, filled, true); });
}

// The text plus the frame padding on both sides, which is how ImGui sizes a button by default;
// signature_buttons needs the width before it draws.
float button_width(std::string_view label) {
  const std::string text(label);
  return ImGui::CalcTextSize(text.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
}

void my_signatures_row(settings::Prefs& prefs, mod::App& app, bool& prefs_dirty) {
  heading("My signatures");
  ImGui::SameLine();
  signature_buttons(prefs, app, prefs_dirty);
}

void it_help(const theme::Palette& p) {
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(p.text_muted));
  // What follows "###" alone makes the header's ID, so its open state survives a change of the
  // wording.
  const bool open = ImGui::CollapsingHeader("For IT: managing signatures centrally###sig-it");
  ImGui::PopStyleColor();
  widgets::note_last_item(widgets::DrawnItem::Kind::Button,
                          "For IT: managing signatures centrally");
  if (!open) return;
  // Here the policy comes from the file TAMSIVANE_POLICY names.
  widgets::text(
      "Set TAMSIVANE_POLICY for every user to a policy file (JSON, or a property list) with "
      "these keys:\n"
      "\xe2\x80\xa2 OrgSignatureHTML: the template; use {{displayName}}, {{jobTitle}}, "
      "{{mobilePhone}}\xe2\x80\xa6 or your transport rule's %%DisplayName%%-style tokens\n"
      "\xe2\x80\xa2 OrgSignatureName: what users see it called\n"
      "\xe2\x80\xa2 SignatureMode: client (Tamsivane inserts it), server (a transport rule, "
      "Exclaimer or CodeTwo adds it on send), or off\n"
      "\xe2\x80\xa2 LockSignature: true to stop users changing it",
      p.text_muted);
}

}  // namespace

void org_signature_box(const settings::Policy& policy, const theme::Palette& palette,
                       mod::App& app) {
  heading(std::string(icon::kShieldCheck) + "  Managed by your organization");
  if (policy.LockSignature) {
    ImGui::SameLine();
    small(std::string(icon::kLock) + " locked", palette.text_faint);
  }
  widgets::text(policy_sentence(policy), palette.text_muted);
  // The template is dereferenced behind this test alone, so org_preview_shown must be true only
  // for a policy that has one.
  if (org_preview_shown(policy)) {
    ImGui::Dummy(ImVec2(0, 6));
    preview_card(app, *policy.OrgSignatureHTML, "##sig-org-preview", false);
  }
  small("Source: " + policy.path, palette.text_faint);
}

void signature_defaults_grid(const std::vector<SignatureChoice>& choices, settings::Prefs& prefs,
                             const settings::Policy& policy, mod::App& app, bool& prefs_dirty) {
  const theme::Palette& p = app.palette;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 4));
  if (!ImGui::BeginTable("sig-defaults", 3,
                         ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    // The style variable is pushed before BeginTable and has to be popped on this path as well,
    // while EndTable belongs only to a table that began.
    ImGui::PopStyleVar();
    return;
  }
  // No row has been started yet, so the first TableNextColumn opens one and these labels form an
  // ordinary first row.
  for (const char* h : {"Mailbox", "New messages", "Replies and forwards"}) {
    ImGui::TableNextColumn();
    small(h, p.text_muted);
  }
  // A copy, so the loop's references stay valid even if app.mailboxes changes while the rows are
  // drawn.
  const std::vector<store::Mailbox> mailboxes = app.mailboxes;
  for (const auto& mailbox : mailboxes) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    widgets::text(mailbox.display_name);
    for (const bool reply : {false, true}) {
      ImGui::TableNextColumn();
      // What applies now, with the policy taken into account, rather than just the entry stored
      // for this mailbox.
      const std::string current = signatures::choose_signature_id(prefs, policy, mailbox.id, reply);
      const std::string shown = choice_name(choices, current);
      // Mailbox 7 gets "##sigdef7-0" for new messages and "##sigdef7-1" for replies; the drawn
      // item is noted without the "##".
      const std::string id =
          "##sigdef" + std::to_string(mailbox.id) + "-" + std::to_string(reply ? 1 : 0);
      ImGui::SetNextItemWidth(200);
      const bool open = ImGui::BeginCombo(id.c_str(), shown.c_str());
      widgets::note_last_item(widgets::DrawnItem::Kind::Menu, shown, id.substr(2));
      // EndCombo may be called only when BeginCombo returned true, so a closed combo goes straight
      // to the next column.
      if (!open) continue;
      for (const auto& c : choices) {
        // The signature's id keeps apart two choices that have the same name.
        ImGui::PushID(c.id.c_str());
        if (widgets::selectable(c.name, c.id == current)) {
          set_default(prefs, mailbox.id, reply, c.id);
          prefs_dirty = true;
        }
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

void signature_list(const settings::Prefs& prefs, mod::App& app) {
  ImGui::BeginGroup();
  for (size_t i = 0; i < prefs.items.size(); ++i) {
    // The position is part of the ID, so signatures with equal names can each be clicked.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(prefs.items[i].name.c_str(), i == app.signatures.selected, 0,
                          ImVec2(170, 0)))
      app.signatures.selected = i;
    widgets::note_last_item(widgets::DrawnItem::Kind::Button, prefs.items[i].name);
    ImGui::PopID();
  }
  ImGui::Dummy(ImVec2(170, 0));
  ImGui::EndGroup();
}

void signature_editor(settings::Prefs& prefs, mod::App& app, const theme::Palette& palette,
                      bool& prefs_dirty) {
  const size_t at = app.signatures.selected;
  // Leaves before BeginGroup, so no group stays open when the index points past the list.
  if (at >= prefs.items.size()) return;
  ImGui::BeginGroup();
  ImGui::AlignTextToFramePadding();
  widgets::text("Name");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(220);
  if (ImGui::InputText("##sig-name", &prefs.items[at].name)) prefs_dirty = true;
  ImGui::SameLine();
  if (widgets::button(std::string(icon::kPlus) + " Insert field", {}))
    ImGui::OpenPopup("sig-fields");
  // The popup must be looked up under the same ID stack as the OpenPopup call above, so neither
  // may move into a PushID scope alone.
  if (ImGui::BeginPopup("sig-fields")) {
    insert_field_menu(prefs, at, prefs_dirty);
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  if (widgets::icon_button(icon::kTrash, "Delete", {})) {
    delete_signature(prefs, at);
    // The old index may now be past the end or mean another signature, so the selection returns to
    // the first.
    app.signatures.selected = 0;
    prefs_dirty = true;
  }

  // Read again because the delete above may have changed it; with the last signature gone, 0 is
  // out of range too and the rest is skipped.
  const size_t shown = app.signatures.selected;
  if (shown < prefs.items.size()) {
    // The box under the name is the signature's text: what is typed there
    // goes into its HTML, line by line, and the preview shows it filled in.
    std::string text = signature_text(prefs.items[shown].html);
    // The index in the ID gives each position its own box, so ImGui doesn't carry the text being
    // edited over to another signature.
    const std::string box = "##sig-text" + std::to_string(shown);
    if (ImGui::InputTextMultiline(
            box.c_str(), &text,
            ImVec2(-1, ImGui::GetTextLineHeight() * 4 + ImGui::GetStyle().FramePadding.y * 2))) {
      // Goes through the old HTML so that its markup stays: with "<p>Ann</p><p>Sales</p>" the box
      // reads "Ann" and "Sales", and typing "Sales lead" in the second line gives
      // "<p>Ann</p><p>Sales lead</p>".
      prefs.items[shown].html = edit_signature_text(prefs.items[shown].html, text);
      prefs_dirty = true;
    }
    widgets::note_last_item(widgets::DrawnItem::Kind::Text, "Signature text");
    const std::string id = "##sig-preview" + std::to_string(shown);
    preview_card(app, prefs.items[shown].html, id.c_str(), true);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(palette.text_muted));
    const std::string title =
        std::string(icon::kCode) + "  Edit HTML###sig-html" + std::to_string(shown);
    const bool open = ImGui::CollapsingHeader(title.c_str());
    ImGui::PopStyleColor();
    widgets::note_last_item(widgets::DrawnItem::Kind::Button,
                            std::string(icon::kCode) + "  Edit HTML");
    if (open) {
      small(
          "Fields like {{jobTitle}} (or Exchange-style %%Title%%) fill in from each sender's "
          "Microsoft 365 profile; a line whose field is empty is left out.",
          palette.text_faint);
      ImFont* mono = font_of(&theme::Fonts::mono);
      // Pushed before the size is worked out, so the six lines are measured in this font. The pop
      // below repeats the same test to stay balanced.
      if (mono) ImGui::PushFont(mono);
      const std::string editor = "##sig-html-edit" + std::to_string(shown);
      // Edits the stored HTML directly; the text box and preview above were already drawn, so they
      // follow in the next frame.
      if (ImGui::InputTextMultiline(
              editor.c_str(), &prefs.items[shown].html,
              ImVec2(-1, ImGui::GetTextLineHeight() * 6 + ImGui::GetStyle().FramePadding.y * 2)))
        prefs_dirty = true;
      if (mono) ImGui::PopFont();
    }
  }
  ImGui::EndGroup();
}

void signature_buttons(settings::Prefs& prefs, mod::App& app, bool& prefs_dirty) {
  const theme::Palette& p = app.palette;
  // Read once, before the buttons: a click on import below changes the state, but the spinner and
  // the disabled look start with the next frame.
  const bool running = app.signatures.import.has_value();
  const std::string import = std::string(icon::kDownload) + "  Import from Outlook";
  const std::string add = std::string(icon::kPlus) + "  New";
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  // With buttons 60 and 170 wide and a gap of 8, the row takes 238, or 260 with the spinner and
  // its extra gap.
  const float width = button_width(add) + gap + (running ? 14 + gap : 0) + button_width(import);
  const float right = ImGui::GetWindowContentRegionMax().x;
  // Never moves left of the cursor, so in a narrow window the row runs off to the right instead of
  // covering the heading.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width));
  if (widgets::button(add, {})) {
    app.signatures.selected = add_new_signature(prefs);
    prefs_dirty = true;
  }
  if (running) {
    ImGui::SameLine();
    widgets::spinner(14, p.text_muted);
  }
  ImGui::SameLine();
  // Declared after "New" is drawn and in force until the function ends, so only the import button
  // is disabled.
  widgets::Disabled busy(running);
  if (widgets::button(import,
                      "Finds the signature your Outlook has been adding to your recent sent mail"))
    start_import(app);
}

void signatures_page(mod::App& app) {
  if (!app.store) return;
  const theme::Palette& p = app.palette;
  const settings::Policy policy = signatures::load_policy();
  settings::Prefs prefs = signatures::load_prefs(*app.store);
  bool prefs_dirty = false;
  // Runs before anything is drawn, so a signature that finishes importing is listed in this frame
  // and saved at its end.
  import_step(app, prefs, prefs_dirty);

  // At most the page height and at least 100: 700 available gives 560, and 40 gives 100.
  const float height = std::min(kPageHeight, std::max(ImGui::GetContentRegionAvail().y, 100.0f));
  ImGui::BeginChild("##sig-page", ImVec2(0, height), false);
  if (policy_speaks(policy)) {
    card(app, "##sig-org", p.tint, std::nullopt, 10, ImVec2(12, 12),
         [&] { org_signature_box(policy, p, app); });
    ImGui::Dummy(ImVec2(0, 12));
  }

  my_signatures_row(prefs, app, prefs_dirty);
  if (const auto& status = app.signatures.status)
    small(status->text, status->success ? p.green : p.amber);

  if (!prefs.items.empty()) {
    // The stored list may have become shorter since the last frame; clamping before the list and
    // the editor gives both the same valid index.
    app.signatures.selected = clamp_selected(app.signatures.selected, prefs.items.size());
    signature_list(prefs, app);
    ImGui::SameLine();
    // The divider's place is taken here, but the line waits until the editor's height is known.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(1, 1));
    ImGui::SameLine();
    signature_editor(prefs, app, p, prefs_dirty);
    // signature_editor ends with its group, so the last item's rectangle is that of the whole
    // editor.
    const float bottom = ImGui::GetItemRectMax().y;
    ImGui::GetWindowDrawList()->AddLine(top, ImVec2(top.x, std::max(bottom, top.y + 40)),
                                        theme::im(p.border));
  } else {
    widgets::text("No signatures yet. Create one, or import the one Outlook uses.", p.text_faint);
  }

  ImGui::Dummy(ImVec2(0, 14));
  heading("Use by default");
  const bool locked = choice_locked(policy);
  {
    // The inner scope ends the disabled state right after the grid, so the note and the help below
    // are drawn normally.
    widgets::Disabled inert(locked);
    // The choices are built after the editor has run, so a name typed or a signature deleted in
    // this frame is already taken into account.
    signature_defaults_grid(signature_choices(prefs, policy), prefs, policy, app, prefs_dirty);
  }
  if (locked)
    small(std::string(icon::kLock) + "  Your organization manages which signature is used.",
          p.text_faint);
  it_help(p);
  // ImGui wants EndChild after every BeginChild, whatever that returned, so nothing in between may
  // return early.
  ImGui::EndChild();

  if (prefs_dirty) {
    std::vector<int64_t> mailboxes;
    for (const auto& m : app.mailboxes) mailboxes.push_back(m.id);
    // Has to come before save_prefs, since it changes the copy that is about to be written.
    store_shown_new_mail_defaults(prefs, policy, mailboxes);
    signatures::save_prefs(*app.store, prefs);
  }
}

void install_signatures_page() {
  dialogs::set_settings_page(mod::SettingsTab::Signatures, &signatures_page);
}

}  // namespace ui::sigs
