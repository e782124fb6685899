#include "ui/mod/closing.hpp"

#include <algorithm>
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
  auto& closing = app.closing;
  for (auto& s : app.actions.compose_windows) {
    if (!unsaved(s)) continue;
    closing.waiting = true;
    if (s.confirm_discard) continue;  // already asking on its own
    s.confirm_discard = true;
    closing.asked.push_back(s.id);
  }
  if (!closing.waiting) return true;
  push_toast(app, "Discard or keep editing your unsent messages first");
  if (app.host) app.host->request_repaint();
  return false;
}

bool close_answered(App& app) {
  auto& closing = app.closing;
  if (!closing.waiting) return false;
  auto& list = app.actions.compose_windows;
  const bool kept_editing = std::any_of(
      list.begin(), list.end(), [](const auto& s) { return unsaved(s) && !s.confirm_discard; });
  if (kept_editing) {
    // Keep editing in one window calls the whole close off.
    for (auto& s : list)
      if (std::find(closing.asked.begin(), closing.asked.end(), s.id) != closing.asked.end())
        s.confirm_discard = false;
    closing = {};
    return false;
  }
  if (std::any_of(list.begin(), list.end(), unsaved)) return false;
  closing = {};
  return true;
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
    s.closed = true;
  }
  return kept;
}

}  // namespace ui::mod
