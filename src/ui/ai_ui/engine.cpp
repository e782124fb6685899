#include "ui/ai_ui/engine.hpp"

#include "store/store.hpp"
#include "ui/mod/app.hpp"

namespace ui::ai_ui {

ai_engines::EngineKind effective_engine(const mod::App& app) {
  std::optional<std::string> stored;
  if (app.store) stored = store::get_setting(*app.store, "ai_engine");
  const auto kind = ai_engines::parse_engine(stored.value_or(""));
  if (ai_engines::check_policy(kind)) return ai_engines::EngineKind::Gateway;
  return kind;
}

}  // namespace ui::ai_ui
