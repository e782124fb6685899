/*
 * Both functions walk the compose windows and pass over those already closed or without changes.
 * One turns each window left into a question for the person, the other into a stored draft.
 */
#include "ui/mod/closing.hpp"

#include <cstdio>

#include "engine/fast.hpp"
#include "ui/compose/compose.hpp"
#include "ui/compose/form.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/actions_internal.hpp"
#include "ui/mod/app.hpp"

namespace ui::mod {

namespace {

bool unsaved(const compose::ComposeState& s) { return !s.closed && compose::has_changes(s); }

}  // namespace

bool ask_to_close(App& app) {
  bool refused = false;
  for (auto& s : app.actions.compose_windows) {
    if (!unsaved(s)) continue;
    // No early return here: one attempt to close raises the question in every window with unsaved
    // work.
    refused = true;
    s.confirm_discard = true;
  }
  if (!refused) return true;
  push_toast(app, "Discard or keep editing your unsent messages first");
  if (app.host) app.host->request_repaint();
  return false;
}

size_t keep_compose_work(App& app) {
  size_t kept = 0;
  for (auto& s : app.actions.compose_windows) {
    if (!unsaved(s)) continue;
    const model::Outgoing draft = compose::to_draft(s);
    std::string where;
    if (app.store)
      where = engine::keep_unsent(*app.store, app.data_dir, app.host ? app.host->wall_now() : 0,
                                  acting_mailbox(app), draft, static_cast<int64_t>(s.id));
    std::fprintf(stderr, "The window closed on the unsent message \"%s\".%s\n", s.subject.c_str(),
                 where.empty() ? " It couldn't be kept." : where.c_str());
    if (!where.empty()) ++kept;
    // Set even when nothing could be kept, so unsaved() passes over this window afterwards and a
    // second call neither stores nor counts it again.
    s.closed = true;
  }
  return kept;
}

}  // namespace ui::mod
