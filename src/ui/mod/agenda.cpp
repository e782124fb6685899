#include "ui/mod/agenda.hpp"

#include "ui/mod/actions.hpp"
#include "util/json.hpp"
#include "util/unicode.hpp"

namespace ui::agenda_ui {

std::optional<settings::Dock> parse_dock_side(std::string_view text) {
  using settings::Dock;
  static constexpr std::pair<std::string_view, Dock> kSides[] = {
      {"top", Dock::Top}, {"left", Dock::Left}, {"right", Dock::Right}, {"bottom", Dock::Bottom}};
  for (const auto& [name, side] : kSides)
    if (util::ascii_iequals(text, name)) return side;
  return std::nullopt;
}

}  // namespace ui::agenda_ui

namespace ui::mod {

void save_agenda_layout(App& app) {
  save_setting(app, settings::kAgendaKey, util::json::to_json(app.agenda));
}

}  // namespace ui::mod
