// Where the assistant plugs into the main window: the windows drawn over it
// (the Ask window, then the set-up panel of the set-up window) and the
// reading pane's offer, bars and message-menu entry, filled for each App on
// its first frame the way the other views fill theirs.
#include <imgui.h>

#include "signatures/signatures.hpp"
#include "ui/ai_setup_ui/setup.hpp"
#include "ui/ai_ui/assistant_settings.hpp"
#include "ui/ai_ui/compose_draft.hpp"
#include "ui/ai_ui/engine.hpp"
#include "ui/ai_ui/jobs.hpp"
#include "ui/ai_ui/reply_bars.hpp"
#include "ui/ai_ui/setup_window.hpp"
#include "ui/ai_ui/summary.hpp"
#include "ui/ask_ui/ask.hpp"
#include "ui/compose_ui/body.hpp"
#include "ui/dialogs/settings_window.hpp"
#include "ui/mod/app.hpp"
#include "ui/richview/view.hpp"
#include "ui/shell/shell.hpp"

namespace ui::ask_ui {

void install_reading_seams(mod::App& app) {
  auto& r = app.reading;
  if (r.summary_offer) return;
  r.summary_offer = [](mod::App& a, const store::Message& m,
                       const store::MessageBody* body) -> std::optional<std::string> {
    if (ai_ui::assistant_off(a) || a.assist.summary_jobs.count(m.id)) return std::nullopt;
    if (!ai_ui::worth_summarizing(a, m, body)) return std::nullopt;
    return std::string(ai_engines::label(ai_ui::effective_engine(a)));
  };
  r.start_summary = ai_ui::start_summary;
  r.followup_reminder_bar = assist::followup_reminder_bar;
  r.reading_pane_ai_bar = ai_ui::reading_pane_ai_bar;
  r.ai_draft_bar = assist::ai_draft_bar;
  r.instant_replies = assist::instant_replies;
  app.menus.start_summary = ai_ui::start_summary;
  if (!app.ai_setup_hook)
    app.ai_setup_hook = [](mod::App& a) { ai_setup_ui::open_setup(a, std::nullopt); };
}

void install_assistant_windows() {
  dialogs::set_settings_page(mod::SettingsTab::Assistant, &ai_ui::assistant_settings);
  compose::draft_with_ai_button = ai_ui::compose_draft_button;
  compose::ai_draft_dialog = ai_ui::draft_dialog;
  shell::assistant_windows = [](mod::App& app, theme::FontAtlas& fonts) {
    richview::use_fonts(&fonts.fonts(), &fonts);
    install_reading_seams(app);
    ai_setup_ui::open_requested_setup(app);
    ask_window(app);
    ai_setup_ui::assistant_panel(app, &fonts.fonts());
  };
}

}  // namespace ui::ask_ui
