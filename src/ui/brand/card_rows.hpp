// What the sender card draws of its own: the sender's identity block with
// copyable address and phone rows, the close button, the caption under the
// recent mail and the two mailing-list actions. The card lays them out and
// carries out what they answer once it has been drawn.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/event.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/palette.hpp"

namespace ui::brand {

struct Sender {
  std::string name;
  std::string address;
};

// The texts of the identity block, top to bottom.
struct IdentityLines {
  std::string name;                 // the contact's name, else the sender's, else the address
  std::optional<std::string> role;  // "job title · company", only with a contact
  std::string address;
  std::vector<std::string> phones;  // the contact's first two
};
IdentityLines identity_lines(const Sender& sender, const std::optional<model::Contact>& contact);

// A copy button's click: the kind ("address", "phone number") and the text.
struct CopyRequest {
  std::string kind;
  std::string text;
  bool operator==(const CopyRequest&) const = default;
};

// The identity block; answers the copy asked for, if any.
std::optional<CopyRequest> sender_identity(const Sender& sender,
                                           const std::optional<model::Contact>& contact,
                                           theme::Color muted, const theme::Fonts* fonts = nullptr);
std::optional<CopyRequest> address_row(const std::string& address, theme::Color muted);
std::optional<CopyRequest> phone_row(const std::string& number, theme::Color muted);

// The copy button beside a row: the copy glyph alone, its frame shown only
// on hover, hover text "Copy {kind}".
bool quick_copy_button(const std::string& kind, theme::Color muted,
                       const theme::Fonts* fonts = nullptr);

enum class CardAction { None, Close };
// The card's close button; it and Escape write Close into the slot.
void card_close_button(theme::Color colour, CardAction& slot, const theme::Fonts* fonts = nullptr);

void local_mail_caption(theme::Color muted);

enum class ListAction { None, BlockSender, Unsubscribe };
// "Unsubscribe" and, right of it, "Block sender" in the mailing-list
// banner; both act at once, without a confirmation. Plain buttons without
// fills.
ListAction mailing_list_actions(std::optional<theme::Color> block_fill = std::nullopt,
                                std::optional<theme::Color> unsubscribe_fill = std::nullopt);
// Their width on one row, for laying them out from the right edge.
float mailing_list_actions_width();

}  // namespace ui::brand
