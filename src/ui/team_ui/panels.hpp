// The window's team state: the channel the team jobs answer on, what each
// request brought back (kept as the service's JSON, read key by key while
// drawing) and the team windows' own fields. The App holds one as `team`;
// the jobs and the drain are src/ui/team_jobs, the windows and the reading
// pane's team lines src/ui/team_view.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "store/records.hpp"
#include "util/channel.hpp"
#include "util/json.hpp"

namespace ui::team_ui {

using Instant = std::chrono::steady_clock::time_point;

// One request's outcome on the channel: the reply, or the error's own text
// (its causes left out).
using Outcome = std::variant<util::json::Value, std::string>;

// What a team job posts when its request is done.
struct TeamEvent {
  struct Opens {
    std::string track_id;
    Outcome outcome;
  };
  struct RecentOpens {
    Outcome outcome;
  };
  struct ShareList {
    Outcome outcome;
  };
  struct Share {
    std::string share_id;
    Outcome outcome;
  };
  // A share, comment or unshare: the toast's text, or the error.
  struct Done {
    bool ok = false;
    std::string text;
  };
  struct Me {
    Outcome outcome;
  };
  using Variant = std::variant<Opens, RecentOpens, ShareList, Share, Done, Me>;
  Variant v;
};

// One outcome as the window keeps it.
struct TeamSlot {
  enum class Kind { Loading, Failed, Loaded };
  Kind kind = Kind::Loading;
  std::string error;        // Failed
  util::json::Value value;  // Loaded

  static TeamSlot loading() { return {}; }
  static TeamSlot failed(std::string text) { return {Kind::Failed, std::move(text), {}}; }
  static TeamSlot loaded(util::json::Value v) { return {Kind::Loaded, {}, std::move(v)}; }
  static TeamSlot of(Outcome outcome);
  bool is_loaded() const { return kind == Kind::Loaded; }
};

// The "Share with your team" form: the message it starts from and the note.
struct ShareForm {
  store::Message message;
  std::string note;
};

// A tracking id's opens: when they were asked for or stored, and the reply's
// entry (none while nothing came or the last request failed).
struct OpensEntry {
  Instant fetched;
  std::optional<util::json::Value> value;
};

struct TeamPanels {
  util::Sender<TeamEvent> sender;
  util::Receiver<TeamEvent> receiver;
  std::string comment;
  std::optional<std::string> selected_share;
  std::optional<ShareForm> share_form;
  std::optional<Instant> last_list_refresh;
  TeamSlot recent_opens, share_list, me;
  std::map<std::string, OpensEntry, std::less<>> opens;
  // Always Loaded or Failed; a Failed with an empty text is a request under
  // way that has no earlier answer.
  std::map<std::string, TeamSlot, std::less<>> shares;
  bool recent_opens_open = false;
  bool conversations_open = false;
  bool comment_sending = false;

  // The reading pane's memory, so its lines don't read the store or scan a
  // body every frame: the "team_share:" value per settings key (dropped
  // when a share finishes), and the tracking id found per message id and
  // body length.
  std::map<std::string, std::string, std::less<>> share_keys;
  std::map<std::string, std::pair<size_t, std::optional<std::string>>, std::less<>> track_ids;
};

TeamPanels new_team_panels();

// The settings key under which a message's conversation keeps its share id:
// "team_share:" and the conversation id, or the message id without one.
std::string share_key(const store::Message& message);

}  // namespace ui::team_ui
