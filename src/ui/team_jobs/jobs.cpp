#include "ui/team_jobs/jobs.hpp"

#include <algorithm>
#include <functional>
#include <thread>

#include "graph/json_read.hpp"
#include "settings/sign_in.hpp"
#include "store/messages.hpp"
#include "team/team.hpp"
#include "ui/team_ui/share_json.hpp"
#include "util/json_tree.hpp"

namespace ui::team_ui {

namespace {

using Body = std::function<TeamEvent(team::TeamClient&, const team::IdTokenSource&)>;
// The starter's own event carrying a failure text.
using Failure = std::function<TeamEvent(std::string)>;

Outcome outcome_of(util::Result<util::json::Value> r) {
  if (r.ok()) return std::move(r).value();
  return r.error().message();
}

// The replies of comments and unshares aren't read.
TeamEvent done_of(const util::Result<util::json::Value>& reply, std::string success) {
  if (reply.ok()) return {TeamEvent::Done{true, std::move(success)}};
  return {TeamEvent::Done{false, reply.error().message()}};
}

void wake(mod::App& app) {
  if (app.host) app.host->request_repaint();
}

// The starter's steps: the sending end, the base address, the work-account
// check, then one detached thread that owns everything it uses.
void start(mod::App& app, Body body, Failure failure) {
  util::Sender<TeamEvent> sender = app.team.sender;
  engine::Repaint repaint = app.repaint;
  const std::string base = app.store ? team::base_url(*app.store) : team::base_url_from("");
  if (!app.graph) {
    (void)sender.send(failure(std::string(kNoWorkAccount)));
    wake(app);
    return;
  }
  std::shared_ptr<engine::GraphClient> graph = app.graph;
  auto run = [sender, repaint, base, graph, body = std::move(body), failure]() {
    try {
      team::TeamClient client(base);
      const team::IdTokenSource token = [graph] { return graph->id_token(); };
      (void)sender.send(body(client, token));
    } catch (...) {
      (void)sender.send(failure("The team request failed."));
    }
    try {
      if (repaint) repaint();
    } catch (...) {
    }
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (...) {
    (void)sender.send(failure("Couldn't start the team request."));
    wake(app);
  }
}

Failure failed_done() {
  return [](std::string text) { return TeamEvent{TeamEvent::Done{false, std::move(text)}}; };
}

util::Result<util::json::Value> get(team::TeamClient& client, const team::IdTokenSource& token,
                                    const util::Result<std::string>& path) {
  if (!path.ok()) return path.error();
  return client.request(token, http::Method::Get, *path);
}

}  // namespace

void start_check_me(mod::App& app) {
  app.team.me = TeamSlot::loading();
  start(app, &job_fetch_me, [](std::string e) { return TeamEvent{TeamEvent::Me{std::move(e)}}; });
}

void start_list_shares(mod::App& app) {
  start(app, &job_list_shares,
        [](std::string e) { return TeamEvent{TeamEvent::ShareList{std::move(e)}}; });
}

void start_load_share(mod::App& app, const std::string& share_id) {
  start(
      app,
      [share_id](team::TeamClient& c, const team::IdTokenSource& t) {
        return job_fetch_share(c, t, share_id);
      },
      [share_id](std::string e) {
        return TeamEvent{TeamEvent::Share{share_id, std::move(e)}};
      });
}

void start_load_recent_opens(mod::App& app) {
  app.team.recent_opens_open = true;
  app.team.recent_opens = TeamSlot::loading();
  start(app, &job_fetch_recent_opens,
        [](std::string e) { return TeamEvent{TeamEvent::RecentOpens{std::move(e)}}; });
}

void start_load_opens(mod::App& app, const std::string& track_id) {
  start(
      app,
      [track_id](team::TeamClient& c, const team::IdTokenSource& t) {
        return job_fetch_opens(c, t, track_id);
      },
      [track_id](std::string e) {
        return TeamEvent{TeamEvent::Opens{track_id, std::move(e)}};
      });
}

void start_share_conversation(mod::App& app, const store::Message& message,
                              const std::string& note) {
  app.team.comment_sending = true;
  if (!app.graph) {
    start(app, Body{}, failed_done());
    return;
  }
  auto share = std::make_shared<const ShareRequest>(collect_share(app, message, note));
  start(
      app,
      [share](team::TeamClient& c, const team::IdTokenSource& t) {
        return job_share_conversation(c, t, *share);
      },
      failed_done());
}

void start_add_comment(mod::App& app, const std::string& share_id, const std::string& text) {
  start(
      app,
      [share_id, text](team::TeamClient& c, const team::IdTokenSource& t) {
        return job_add_comment(c, t, share_id, text);
      },
      failed_done());
}

void start_unshare(mod::App& app, const std::string& share_id) {
  start(
      app,
      [share_id](team::TeamClient& c, const team::IdTokenSource& t) {
        return job_unshare(c, t, share_id);
      },
      failed_done());
}

void open_share_dialog(mod::App& app, const store::Message& message) {
  if (!app.graph) {
    mod::push_error_toast(app, std::string(kShareNeedsWorkAccount));
    return;
  }
  app.team.share_form = ShareForm{message, ""};
}

void open_conversations(mod::App& app) {
  app.team.conversations_open = true;
  app.team.last_list_refresh.reset();
}

ShareRequest collect_share(const mod::App& app, const store::Message& message,
                           const std::string& note) {
  std::vector<store::Message> messages;
  if (!message.conversation_id.empty() && app.store) {
    auto read = store::conversation_messages(*app.store, message.conversation_id, 20);
    if (read.ok()) messages = std::move(*read);
  }
  std::erase_if(messages, [](const store::Message& m) { return m.is_draft; });
  if (std::none_of(messages.begin(), messages.end(),
                   [&](const store::Message& m) { return m.id == message.id; }))
    messages.push_back(message);
  std::stable_sort(messages.begin(), messages.end(),
                   [](const auto& a, const auto& b) { return a.received < b.received; });

  ShareRequest share;
  share.subject = message.subject;
  share.note = note;
  size_t budget = kShareHtmlBudget;
  if (app.store)
    for (const auto& m : messages)
      share.messages.push_back(share_message_json(*app.store, m, budget));
  share.settings_key = share_key(message);
  share.cache_path = (app.data_dir / settings::cache_file_name(app.config)).string();
  return share;
}

TeamEvent job_fetch_me(team::TeamClient& client, const team::IdTokenSource& token) {
  return {TeamEvent::Me{outcome_of(client.request(token, http::Method::Get, "/api/me"))}};
}

TeamEvent job_list_shares(team::TeamClient& client, const team::IdTokenSource& token) {
  return {
      TeamEvent::ShareList{outcome_of(client.request(token, http::Method::Get, "/api/shares"))}};
}

TeamEvent job_fetch_share(team::TeamClient& client, const team::IdTokenSource& token,
                          const std::string& share_id) {
  return {TeamEvent::Share{share_id, outcome_of(get(client, token, team::share_path(share_id)))}};
}

TeamEvent job_fetch_recent_opens(team::TeamClient& client, const team::IdTokenSource& token) {
  return {TeamEvent::RecentOpens{
      outcome_of(client.request(token, http::Method::Get, "/api/opens/recent"))}};
}

TeamEvent job_fetch_opens(team::TeamClient& client, const team::IdTokenSource& token,
                          const std::string& track_id) {
  auto reply = client.request(token, http::Method::Get, team::opens_path(track_id));
  if (!reply.ok()) return {TeamEvent::Opens{track_id, reply.error().message()}};
  const util::json::Value* entry = graph::json_member(*reply, track_id);
  return {TeamEvent::Opens{track_id, entry ? *entry : util::json::Value{}}};
}

TeamEvent job_share_conversation(team::TeamClient& client, const team::IdTokenSource& token,
                                 const ShareRequest& share) {
  using namespace util::json;
  Value body = make_object();
  set_member(body, "subject", make_string(share.subject));
  set_member(body, "note", make_string(share.note));
  set_member(body, "messages", make_array(share.messages));
  auto reply = client.request(token, http::Method::Post, "/api/shares", body);
  if (!reply.ok()) return {TeamEvent::Done{false, reply.error().message()}};
  const Value* id = graph::json_member(*reply, "id");
  if (!id || id->kind != Kind::String) return {TeamEvent::Done{false, "no share id"}};
  // The window's Store stays on its thread: this one opens its own. The share
  // exists either way; without its key the message just doesn't lead to it.
  auto db = store::open(share.cache_path);
  util::Status noted = db.ok() ? store::set_setting(*db, share.settings_key, id->text)
                               : util::Status(db.error());
  if (!noted.ok())
    return {TeamEvent::Done{true, "Shared with your team, but it won't show under this message "
                                  "here: " + noted.error().full()}};
  return {TeamEvent::Done{true, "Shared with your team"}};
}

TeamEvent job_add_comment(team::TeamClient& client, const team::IdTokenSource& token,
                          const std::string& share_id, const std::string& text) {
  auto path = team::share_comments_path(share_id);
  if (!path.ok()) return {TeamEvent::Done{false, path.error().message()}};
  util::json::Value body = util::json::make_object();
  util::json::set_member(body, "text", util::json::make_string(text));
  auto reply = client.request(token, http::Method::Post, *path, body);
  return done_of(reply, "Comment added");
}

TeamEvent job_unshare(team::TeamClient& client, const team::IdTokenSource& token,
                      const std::string& share_id) {
  auto path = team::share_path(share_id);
  if (!path.ok()) return {TeamEvent::Done{false, path.error().message()}};
  auto reply = client.request(token, http::Method::Delete, *path);
  return done_of(reply, "No longer shared");
}

void drain_team_events(mod::App& app) {
  TeamPanels& t = app.team;
  for (;;) {
    auto got = t.receiver.try_recv();
    if (got.status != util::RecvStatus::Value) break;
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, TeamEvent::Opens>) {
            OpensEntry entry{app.host ? app.host->now() : std::chrono::steady_clock::now(), {}};
            if (auto* v = std::get_if<util::json::Value>(&e.outcome)) entry.value = std::move(*v);
            t.opens[e.track_id] = std::move(entry);
          } else if constexpr (std::is_same_v<E, TeamEvent::RecentOpens>) {
            t.recent_opens = TeamSlot::of(std::move(e.outcome));
          } else if constexpr (std::is_same_v<E, TeamEvent::ShareList>) {
            t.share_list = TeamSlot::of(std::move(e.outcome));
          } else if constexpr (std::is_same_v<E, TeamEvent::Share>) {
            t.shares[e.share_id] = TeamSlot::of(std::move(e.outcome));
          } else if constexpr (std::is_same_v<E, TeamEvent::Done>) {
            t.comment_sending = false;
            if (e.ok)
              mod::push_toast(app, e.text);
            else
              mod::push_error_toast(app, e.text);
            t.last_list_refresh.reset();
            // A share may have written a "team_share:" key the rows remember.
            t.share_keys.clear();
            if (t.selected_share) start_load_share(app, *t.selected_share);
          } else if constexpr (std::is_same_v<E, TeamEvent::Me>) {
            t.me = TeamSlot::of(std::move(e.outcome));
          }
        },
        got.value->v);
  }
}

}  // namespace ui::team_ui
