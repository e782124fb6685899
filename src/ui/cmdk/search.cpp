/*
 * Filters the command table by the typed text and draws the hits as a list of buttons. The filter
 * runs again on each draw, after the text box, so a keystroke takes effect in the same frame.
 * Drawing must happen inside an open popup, since a choice closes the current one.
 */
#include "ui/cmdk/search.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"

namespace ui::cmdk {

std::vector<const Command*> command_search_matches(std::string_view search) {
  const std::string filter = util::to_lower(util::trim_white_space(search));
  std::vector<const Command*> out;
  for (const Command& c : COMMANDS)
    if (filter.empty() || util::to_lower(c.label).find(filter) != std::string::npos)
      out.push_back(&c);
  return out;
}

void command_search(std::string& search, std::vector<settings::CustomButton>& buttons) {
  constexpr float kWidth = 330;
  ImGui::SetNextItemWidth(kWidth);
  ImGui::InputTextWithHint("##command-search", "Search commands", &search);
  const auto matches = command_search_matches(search);
  const float row_h = ImGui::GetFrameHeightWithSpacing();
  // The list grows with its rows up to 260: at a row height of 27, four matches give 112, ten are
  // held at 260.
  const float height = std::min(260.0f, row_h * static_cast<float>(matches.size()) + 4);
  ImGui::BeginChild("command-search-list", ImVec2(kWidth, std::max(height, 1.0f)), false);
  for (const Command* c : matches) {
    const std::string label = std::string(c->icon) + "  " + std::string(c->label);
    if (widgets::button(label, {}, {.min_size = ImVec2(kWidth - 12, 0)})) {
      buttons.push_back(settings::CustomButton{std::string(c->id), ""});
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndChild();
}

}  // namespace ui::cmdk
