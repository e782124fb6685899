// The team jobs: every team-service request the window makes, run off the
// interface thread. A starter (on the interface thread) checks for a work
// account, gathers its inputs and starts one detached thread; the body on
// that thread makes its one request, posts one TeamEvent on the App's team
// channel and asks for a repaint. drain_team_events takes the events into
// `App::team` each frame. Drawn by src/ui/team_view.
//
// Without a Microsoft 365 client a starter posts its own event with
// kNoWorkAccount at once and starts nothing. Results land in arrival order:
// a later answer for the same slot simply replaces an earlier one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/records.hpp"
#include "team/client.hpp"
#include "ui/mod/app.hpp"
#include "ui/team_ui/panels.hpp"

namespace ui::team_ui {

inline constexpr std::string_view kNoWorkAccount =
    "Team features need a Microsoft 365 work account.";
inline constexpr std::string_view kShareNeedsWorkAccount =
    "Sharing with your team needs a Microsoft 365 work account.";

// Starters.
void start_check_me(mod::App& app);
void start_list_shares(mod::App& app);
void start_load_share(mod::App& app, const std::string& share_id);
void start_load_recent_opens(mod::App& app);
void start_load_opens(mod::App& app, const std::string& track_id);
void start_share_conversation(mod::App& app, const store::Message& message,
                              const std::string& note);
void start_add_comment(mod::App& app, const std::string& share_id, const std::string& text);
void start_unshare(mod::App& app, const std::string& share_id);

// "Share with team…" on a message: the share form, or the error toast
// without a work account.
void open_share_dialog(mod::App& app, const store::Message& message);
// Shows the Team conversations window; its list is asked for on the next
// frame.
void open_conversations(mod::App& app);

// Takes every waiting event into App::team without blocking.
void drain_team_events(mod::App& app);

// What the share job sends and where it notes the share id.
struct ShareRequest {
  std::string subject, note;
  std::vector<util::json::Value> messages;  // oldest first
  std::string cache_path, settings_key;
};
// The conversation of `message` as it goes to the service: its 20 newest
// cached messages without drafts, the message itself when not among them,
// oldest first, on one HTML budget.
ShareRequest collect_share(const mod::App& app, const store::Message& message,
                           const std::string& note);

// The bodies, each one request on the client it is given.
TeamEvent job_fetch_me(team::TeamClient& client, const team::IdTokenSource& token);
TeamEvent job_list_shares(team::TeamClient& client, const team::IdTokenSource& token);
TeamEvent job_fetch_share(team::TeamClient& client, const team::IdTokenSource& token,
                          const std::string& share_id);
TeamEvent job_fetch_recent_opens(team::TeamClient& client, const team::IdTokenSource& token);
TeamEvent job_fetch_opens(team::TeamClient& client, const team::IdTokenSource& token,
                          const std::string& track_id);
TeamEvent job_share_conversation(team::TeamClient& client, const team::IdTokenSource& token,
                                 const ShareRequest& share);
TeamEvent job_add_comment(team::TeamClient& client, const team::IdTokenSource& token,
                          const std::string& share_id, const std::string& text);
TeamEvent job_unshare(team::TeamClient& client, const team::IdTokenSource& token,
                      const std::string& share_id);

}  // namespace ui::team_ui
