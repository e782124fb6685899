#include "ui/ai_ui/engine.hpp"

#include "store/store.hpp"
#include "ui/mod/app.hpp"

namespace ui::ai_ui {

ai_engines::EngineKind effective_engine(const mod::App& app) {
  std::optional<std::string> stored;
  if (app.store) stored = store::get_setting(*app.store, "ai_engine");
  return ai_engines::engine_in_use(stored);
}

}  // namespace ui::ai_ui
