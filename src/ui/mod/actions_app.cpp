// The App's own actions: sign-in and rebuilding the state, the assistant
// gates, unsubscribe, block sender and update checks.
#include <algorithm>
#include <set>
#include <thread>

#include "query/quote.hpp"
#include "rules/rules.hpp"
#include "signatures/signatures.hpp"
#include "store/bodies.hpp"
#include "store/lists.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/actions_internal.hpp"
#include "ui/mod/demo_sign_in.hpp"
#include "ui/mod/remind.hpp"
#include "unsub/unsub.hpp"
#include "util/unicode.hpp"

namespace ui::mod {

namespace {

constexpr size_t kUnsubscribeMemory = 400;
constexpr int64_t kBlockListLimit = 5000;

}  // namespace

bool assistant_off(const App& app) {
  if (signatures::policy_disables_ai()) return true;
  if (!app.store) return false;
  const auto v = store::get_setting(*app.store, "ai_enabled");
  return v && *v == "0";
}

void start_sign_in(App& app, bool device_code) {
  app.actions.sign_in_error.reset();
  app.actions.sign_in_progress.reset();
  if (app.config.mode == "m365") {
    if (app.engine)
      app.engine->sync.send(engine::SyncCommand{engine::SyncCommand::SignIn{device_code, false}});
    app.actions.sign_in_progress = SignInProgress{};
    return;
  }
  // The demo stays on screen until the sign-in has succeeded.
  start_demo_sign_in(app, device_code);
}

void refresh_sign_in(App& app) {
  app.actions.sign_in_error.reset();
  if (app.engine)
    app.engine->sync.send(engine::SyncCommand{engine::SyncCommand::SignIn{false, true}});
  app.actions.sign_in_progress = SignInProgress{};
}

void cancel_sign_in(App& app) {
  cancel_demo_sign_in(app);
  if (app.engine) app.engine->sync.send(engine::SyncCommand{engine::SyncCommand::CancelSignIn{}});
  app.actions.sign_in_progress.reset();
}

void sign_out(App& app) {
  if (app.graph) app.graph->sign_out();
  std::error_code ignored;  // a missing file is already signed out
  std::filesystem::remove(app.data_dir / settings::kTokensFile, ignored);
  app.actions.sign_in_error.reset();
  push_toast(app, "Signed out. Your downloaded mail stays on this computer.");
}

bool signed_in(const App& app) { return app.graph && app.graph->is_signed_in(); }

bool take_rebuild_request(App& app) { return std::exchange(app.actions.rebuild_requested, false); }

namespace {

// What the user wrote and sent survives the rebuild. Compose windows stay
// open; over another cache their mailbox and replied-to message name
// nothing, so the window asks for a mailbox again. Held sends keep their
// hold over the same cache; over another one they are queued in their own
// cache, as at close, and go out when that account runs again.
void carry_over_sends(App& old, App& fresh) {
  const bool same_cache = old.cache_path == fresh.cache_path;
  for (auto& s : old.actions.compose_windows) {
    if (s.closed) continue;
    if (!same_cache) {
      s.from_mailbox = 0;
      s.ask_for_mailbox = true;
      s.reply.reset();
    }
    fresh.actions.compose_windows.push_back(std::move(s));
  }
  fresh.actions.next_compose_id =
      std::max(fresh.actions.next_compose_id, old.actions.next_compose_id);
  auto& held = old.remind.held_sends;
  if (same_cache) {
    fresh.remind.held_sends = std::move(held);
    fresh.remind.next_held_id = old.remind.next_held_id;
    for (auto& t : old.toasts)
      if (t.action) fresh.toasts.push_back(std::move(t));
    return;
  }
  std::vector<std::string> subjects;
  for (const auto& h : held) subjects.push_back(h.outgoing.subject);
  remind_ui::flush_pending_sends(old, nullptr, true);
  for (const auto& subject : subjects)
    push_toast(fresh, "Queued for " + old.backend_kind + ": " +
                          (subject.empty() ? std::string("(no subject)") : subject));
}

}  // namespace

void restart_app_state(std::unique_ptr<App>& app, StartOptions options) {
  App& old = *app;
  // A sign-in begun from the demo data answers the state that started it;
  // a switch made meanwhile ends it.
  if (old.actions.demo_sign_in) {
    cancel_demo_sign_in(old);
    old.actions.sign_in_progress.reset();
  }
  if (old.engine && old.engine->stop) old.engine->stop();
  options.data_dir = old.data_dir;
  options.offline = old.offline;  // the switch outlives the engine
  options.started = std::chrono::steady_clock::now();
  auto rebuilt = create_app(options, *old.host);
  if (!rebuilt.ok()) {
    push_error_toast(old, "Couldn't switch: " + rebuilt.error().full());
    // The window that stays keeps syncing and replaying its queue.
    old.engine.reset();
    if (old.actions.restart_workers) (void)old.actions.restart_workers(old);
    return;
  }
  std::unique_ptr<App> fresh = std::move(rebuilt).value();
  {
    std::scoped_lock lock(old.control_mutex, fresh->control_mutex);
    fresh->control_rx = std::move(old.control_rx);
  }
  // What the user was told just before stays on screen: a new account's
  // toast is shown in the frame that asks for the rebuild. Toasts that act
  // on the old state stay behind.
  for (auto& t : old.toasts)
    if (!t.action && !t.undo) fresh->toasts.push_back(std::move(t));
  carry_over_sends(old, *fresh);
  app = std::move(fresh);
  // What the rebuilt window is connected to, as the status bar names it; a
  // cache with nothing in it yet is connected to nothing.
  if (!app->mailboxes.empty()) push_toast(*app, "Connected to " + account_kinds_text(*app));
  if (app->config.mode == "m365" && app->mailboxes.empty()) start_sign_in(*app, false);
}

void request_settings_sync(App& app) {
  if (app.engine && app.engine->settings_sync) {
    // A worker that has stopped can't sync either; nothing to say.
    (void)app.engine->settings_sync->send(util::Wake{});
    return;
  }
  push_toast(app, "Settings sync needs a Microsoft 365 work account");
}

void open_ask_window(App& app) {
  if (assistant_off(app)) {
    push_toast(app, "Turn the assistant on in Settings \xe2\x96\xb8 Assistant");
    return;
  }
  app.actions.ask_open = true;
  app.actions.ask_focus_pending = true;
}

bool instant_replies_enabled(const App& app) {
  if (assistant_off(app) || !app.store) return false;
  const auto v = store::get_setting(*app.store, "instant_replies");
  return v && *v == "1";
}

std::optional<std::string> unsubscribe_link_for(App& app, const std::string& message_id,
                                                const store::MessageBody* body) {
  auto& memory = app.actions.unsubscribe_links;
  if (auto it = memory.find(message_id); it != memory.end()) return it->second;
  if (!body) return std::nullopt;
  if (memory.size() > kUnsubscribeMemory) memory.clear();
  std::optional<std::string> link;
  if (body->is_html) link = unsub::find_unsubscribe_link(body->content);
  memory.emplace(message_id, link);
  return link;
}

void unsubscribe_message(App& app, const store::Message& message) {
  // The body's link is the way out of a list whose headers offer none; a
  // message not shown yet hasn't been looked at for one.
  std::optional<store::MessageBody> body;
  if (!app.actions.unsubscribe_links.count(message.id) && app.store)
    if (auto stored = store::get_body(*app.store, message.id); stored.ok())
      body = std::move(stored).value();
  const std::optional<std::string> link =
      unsubscribe_link_for(app, message.id, body ? &*body : nullptr);
  send_fast(app, engine::FastCommand::Unsubscribe{message.id, link});
  app.status = "Unsubscribing from " +
               (message.from_name.empty() ? message.from_addr : message.from_name) + "\xe2\x80\xa6";
}

void block_sender(App& app, const model::Recipient& sender) {
  const std::string address = util::to_lower(util::trim_white_space(sender.address));
  if (address.empty() || !app.store) return;
  for (const auto& m : app.mailboxes)
    if (util::ascii_iequals(m.address, address)) return;
  // Quoted as the search language quotes a value, so no address can widen
  // the rule that deletes mail on arrival.
  const std::string query = "from:" + query::quote_value(address, false);
  auto rules_list = rules::load_rules(*app.store);
  const bool exists =
      std::any_of(rules_list.begin(), rules_list.end(), [&](const settings::Rule& r) {
        return util::ascii_iequals(util::trim_white_space(r.query), query) &&
               std::holds_alternative<settings::Dest::Delete>(r.actions.dest.v);
      });
  if (!exists) {
    settings::Rule rule;
    rule.id = rules::new_rule_id(rules_list);
    rule.name = "Block " + address;
    rule.enabled = true;
    rule.query = query;
    rule.actions.dest.v = settings::Dest::Delete{};
    rule.actions.mute = true;
    rule.stop = true;
    rules_list.insert(rules_list.begin(), std::move(rule));
    (void)rules::save_rules(*app.store, rules_list);
  }
  std::set<std::string, std::less<>> inboxes;
  for (const auto& m : app.mailboxes)
    if (const auto* inbox = find_well_known_folder(app, m.id, "inbox")) inboxes.insert(inbox->id);
  std::vector<std::string> ids;
  if (auto listed = store::list_messages(
          *app.store, model::ListSource{model::ListSource::Query{query}}, false, kBlockListLimit);
      listed.ok())
    for (auto& m : *listed)
      if (inboxes.count(m.folder_id)) ids.push_back(std::move(m.id));
  std::string moved;
  if (!ids.empty()) {
    moved = "; " + std::to_string(ids.size()) + " moved to Deleted Items";
    delete_selected(app, std::move(ids), false);
  }
  push_toast(app, "Blocked " + address + ". New mail from them is deleted on arrival" + moved +
                      ". Undo it in Rules.");
}

}  // namespace ui::mod
