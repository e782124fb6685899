/*
 * Draws the identity block, the close button and the mailing-list buttons with ImGui and hands
 * clicks back as values instead of acting on them. sender_identity takes its texts from
 * identity_lines, then passes the address and phones through address_row and phone_row to
 * copy_row, which pairs a text with its copy button.
 */
#include "ui/brand/card_rows.hpp"

#include <imgui.h>

#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::brand {

namespace {

constexpr float kRowText = 12.5f;

// 2 points between the block's items.
void gap() { ImGui::Dummy(ImVec2(0, 2)); }

ImFont* icons(const theme::Fonts* fonts) { return fonts ? fonts->icons : nullptr; }

// `shown` is what is drawn and `text` what is copied, so a phone row can show its glyph and still
// copy the bare number.
std::optional<CopyRequest> copy_row(const std::string& shown, const std::string& kind,
                                    const std::string& text, theme::Color muted) {
  widgets::text(shown, muted, nullptr, kRowText);
  ImGui::SameLine(0, 2);
  // The rows draw the same copy glyph, so the kind goes on the ID stack to keep their buttons
  // apart.
  ImGui::PushID(kind.c_str());
  const bool clicked = quick_copy_button(kind, muted);
  ImGui::PopID();
  if (!clicked) return std::nullopt;
  return CopyRequest{kind, text};
}

}  // namespace

IdentityLines identity_lines(const Sender& sender, const std::optional<model::Contact>& contact) {
  IdentityLines l;
  if (contact && !contact->display_name.empty())
    l.name = contact->display_name;
  else if (!sender.name.empty())
    l.name = sender.name;
  else
    l.name = sender.address;
  if (contact) {
    std::string role;
    // Joins the parts that aren't empty: "Buyer" and "Sales" give "Buyer · Sales", "Buyer" alone
    // gets no dot, and two empty parts leave the role unset, so sender_identity skips its row.
    for (const auto* part : {&contact->job_title, &contact->company}) {
      if (part->empty()) continue;
      if (!role.empty()) role += " \xc2\xb7 ";
      role += *part;
    }
    if (!role.empty()) l.role = role;
    for (size_t i = 0; i < contact->phones.size() && i < 2; ++i)
      l.phones.push_back(contact->phones[i]);
  }
  l.address = sender.address;
  return l;
}

bool quick_copy_button(const std::string& kind, theme::Color muted, const theme::Fonts* fonts) {
  return widgets::button(theme::icon::kCopy, "Copy " + kind,
                         {.frame_on_hover_only = true,
                          .text_colour = muted,
                          .font = icons(fonts),
                          .size = 12.5f,
                          .min_size = ImVec2(22, 20)});
}

std::optional<CopyRequest> address_row(const std::string& address, theme::Color muted) {
  return copy_row(address, "address", address, muted);
}

std::optional<CopyRequest> phone_row(const std::string& number, theme::Color muted) {
  return copy_row(std::string(theme::icon::kPhone) + " " + number, "phone number", number, muted);
}

std::optional<CopyRequest> sender_identity(const Sender& sender,
                                           const std::optional<model::Contact>& contact,
                                           theme::Color muted, const theme::Fonts* fonts) {
  const IdentityLines l = identity_lines(sender, contact);
  widgets::text(l.name, std::nullopt, fonts ? fonts->bold : nullptr, 16);
  gap();
  if (l.role) {
    widgets::text(*l.role, muted);
    gap();
  }
  std::optional<CopyRequest> copy = address_row(l.address, muted);
  for (size_t i = 0; i < l.phones.size(); ++i) {
    gap();
    // Phone rows share the kind "phone number", so the index tells their buttons apart.
    ImGui::PushID(static_cast<int>(i));
    if (auto c = phone_row(l.phones[i], muted)) copy = c;
    ImGui::PopID();
  }
  return copy;
}

// Writes nothing but Close, so the caller has to set the slot to None itself before it can tell a
// new request from an old one.
void card_close_button(theme::Color colour, CardAction& slot, const theme::Fonts* fonts) {
  if (widgets::button(
          theme::icon::kClose, "",
          {.frame_on_hover_only = true, .text_colour = colour, .font = icons(fonts), .size = 13}))
    slot = CardAction::Close;
  // Checked whether or not the button was clicked; the false turns key repeat off, so holding
  // Escape counts once.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) slot = CardAction::Close;
}

void local_mail_caption(theme::Color muted) {
  widgets::text("From mail kept on this computer", muted);
}

ListAction mailing_list_actions(std::optional<theme::Color> block_fill,
                                std::optional<theme::Color> unsubscribe_fill) {
  ListAction a = ListAction::None;
  if (widgets::button("Unsubscribe",
                      "Asks the list to remove you. Uses one-click unsubscribe when the sender "
                      "supports it.",
                      {.fill = unsubscribe_fill}))
    a = ListAction::Unsubscribe;
  ImGui::SameLine();
  if (widgets::button("Block sender", "Delete everything from this address, now and in future",
                      {.fill = block_fill}))
    a = ListAction::BlockSender;
  return a;
}

// Has to follow mailing_list_actions: both labels, the padding left and right of each button and
// the one gap SameLine leaves. With labels 80 and 85 wide, padding 4 and spacing 8 that is 80 + 85
// + 16 + 8 = 189. A label changed there must be changed here too, or the buttons miss the right
// edge.
float mailing_list_actions_width() {
  const ImGuiStyle& st = ImGui::GetStyle();
  return ImGui::CalcTextSize("Unsubscribe").x + ImGui::CalcTextSize("Block sender").x +
         st.FramePadding.x * 4 + st.ItemSpacing.x;
}

}  // namespace ui::brand
