#include "ui/team_ui/panels.hpp"

namespace ui::team_ui {

TeamSlot TeamSlot::of(Outcome outcome) {
  if (auto* v = std::get_if<util::json::Value>(&outcome)) return loaded(std::move(*v));
  return failed(std::move(std::get<std::string>(outcome)));
}

TeamPanels new_team_panels() {
  TeamPanels panels;
  auto [sender, receiver] = util::make_channel<TeamEvent>();
  panels.sender = std::move(sender);
  panels.receiver = std::move(receiver);
  return panels;
}

std::string share_key(const store::Message& message) {
  return "team_share:" + (message.conversation_id.empty() ? message.id : message.conversation_id);
}

}  // namespace ui::team_ui
