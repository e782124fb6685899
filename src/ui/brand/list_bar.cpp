// The mailing-list bar under the reading pane's header.
#include <imgui.h>

#include <algorithm>

#include "ui/brand/card_rows.hpp"
#include "ui/brand/sender_card.hpp"
#include "ui/mod/actions.hpp"
#include "ui/richview/view.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::brand {

// The bar's content row across the width: what it is, and its two actions
// laid out from the right edge.
void mailing_list_row(const richview::Roles& colours, mod::App& app,
                      const store::Message& message) {
  const float row_left = ImGui::GetCursorScreenPos().x;
  const float width = richview::available_width();
  widgets::text(std::string(theme::icon::kMail) + " Mailing list.", colours.text_secondary);
  ImGui::SameLine();
  widgets::text("Don't want these?", colours.text_muted);
  ImGui::SameLine();
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(
      ImVec2(std::max(after.x, row_left + width - mailing_list_actions_width()), after.y));
  switch (mailing_list_actions()) {
    case ListAction::BlockSender:
      mod::block_sender(app, {message.from_name, message.from_addr});
      break;
    case ListAction::Unsubscribe:
      mod::unsubscribe_message(app, message);
      break;
    case ListAction::None:
      break;
  }
}

}  // namespace ui::brand

namespace ui::assist {

void unsubscribe_bar(mod::App& app, const store::Message& message,
                     const store::MessageBody* body) {
  // The List-Unsubscribe offer the sync kept, else a link in the HTML body.
  if (!message.list_unsubscribe && !mod::unsubscribe_link_for(app, message.id, body)) return;
  const richview::Roles colours = richview::roles(app.palette);
  ImGui::Dummy(ImVec2(1, 4));
  richview::Frame frame(ImGui::GetContentRegionAvail().x, {10, 10, 3, 3}, colours.tint, 6);
  brand::mailing_list_row(colours, app, message);
  frame.end();
}

}  // namespace ui::assist
