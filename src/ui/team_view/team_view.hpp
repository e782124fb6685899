// Draws `ui::mod::App::team`: the "Share with your team" form, the Team
// conversations window, the Recent opens window, and the reading pane's
// team lines (a sent message's read status, a shared conversation's row).
// The state is src/ui/team_ui/panels.hpp; the requests are the team jobs of
// src/ui/team_jobs/jobs.hpp, and what a frame's controls ask for is carried
// out after its window is drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/records.hpp"
#include "ui/mod/app.hpp"
#include "util/json.hpp"
#include "util/time.hpp"

namespace ui::team_ui {

// Makes the shell draw the team windows each frame, and connects the reading
// pane's team lines, the message menu's "Share with team…" and the
// commands that open the team windows.
void install_team_views();
void attach_team_seams(mod::App& app);

// One frame: the drain of the team channel, then the share form, the Recent
// opens window and the Team conversations window while each is open.
void show_team_window(mod::App& app);

// The reading pane's team lines for the message shown, at the cursor.
void read_status_panel(mod::App& app, const store::Message& message,
                       const store::MessageBody* body);
void share_comments_button(mod::App& app, const store::Message& message);

// What the read-status line says about one TrackOpens answer.
struct ReadStatus {
  std::string headline, hover;
  bool opened = false;  // at least one open
  bool mine = false;    // sent from one of `own` (ASCII case ignored)
};
ReadStatus read_status(const util::json::Value& opens, const std::vector<std::string>& own,
                       int64_t now, util::Zone zone = util::local_zone());

// The team row's label for a comment count (none: not known yet).
std::string team_row_text(std::optional<size_t> comments);

// A share list row: "{subject}\n{owner} · {ago}{ · n 💬}".
std::string share_row_text(const util::json::Value& summary, int64_t now);

}  // namespace ui::team_ui
