/*
 * Checks app-wide mail actions on two levels. The first group runs on the shared fixture and
 * covers blocking senders, finding unsubscribe links, the assistant's switches and sign-in
 * requests, reading results from the store or from the command queues. The second builds a whole
 * App in a temporary folder and replaces it through restart_app_state, as happens after a sign-in
 * from the demo data. There the order matters: a sign-in has to finish and ask for a rebuild
 * before the restart, and open windows, held messages and waiting control requests must come
 * through it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "rules/rules.hpp"
#include "signatures/signatures.hpp"
#include "store/scheduled.hpp"
#include "ui/compose/compose.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/demo_sign_in.hpp"
#include "ui/mod/remind.hpp"

namespace ui::mod {
namespace {

using testing::Actions;
using testing::Ids;

class AppActions : public Actions {
 protected:
  // The environment variable and the policy clock belong to the whole process, so both are put
  // back here; a policy left behind would switch the assistant off in later tests.
  void TearDown() override {
    unsetenv("TAMSIVANE_POLICY");
    signatures::set_policy_clock([] { return int64_t{0}; });
    Actions::TearDown();
  }
  // A policy file the next policy read takes.
  void use_policy(const std::string& json) {
    const std::string file = std::filesystem::path(path()).parent_path() / "policy.json";
    // The temporary stream closes at the end of this statement, so the text is fully written
    // before the variable points to it.
    std::ofstream(file) << json;
    setenv("TAMSIVANE_POLICY", file.c_str(), 1);
    // Static, so that the clock moves on with each call in the process: 1000 for the first, 2000
    // for the second. The lambda copies the value and keeps returning it.
    static int64_t tick = 0;
    tick += 1000;
    signatures::set_policy_clock([t = tick] { return t; });
  }
  void add_inbox_mail(const std::string& id, const std::string& from) {
    store::Message m = message(id, me_, "inbox-a", now_ - 5);
    m.from_addr = from;
    upsert({m});
  }
};

TEST_F(AppActions, BlockSenderMakesOneRuleAndClearsTheInboxEachTime) {
  add_inbox_mail("s1", "Spam@Example.com");
  add_inbox_mail("s2", "spam@example.com");
  store::Message archived = message("s3", me_, "archive-a", now_);
  archived.from_addr = "spam@example.com";
  upsert({archived});
  block_sender(app_, {"Spam", "  SPAM@example.com "});
  auto list = rules::load_rules(db());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Block spam@example.com");
  EXPECT_EQ(list[0].query, "from:\"spam@example.com\"");
  EXPECT_TRUE(std::holds_alternative<settings::Dest::Delete>(list[0].actions.dest.v));
  // The rule also mutes and stops later rules, so that none of them acts on mail this one has
  // already deleted.
  EXPECT_TRUE(list[0].actions.mute && list[0].stop && list[0].enabled);
  EXPECT_EQ(folder_of("s1"), "deleted-a");
  EXPECT_EQ(folder_of("s2"), "deleted-a");
  EXPECT_EQ(folder_of("s3"), "archive-a");
  EXPECT_EQ(toast_texts().back(),
            "Blocked spam@example.com. New mail from them is deleted on arrival; 2 moved to "
            "Deleted Items. Undo it in Rules.");
  // Again: the rule stays one, new Inbox mail goes again.
  add_inbox_mail("s4", "spam@example.com");
  block_sender(app_, {"", "spam@example.com"});
  EXPECT_EQ(rules::load_rules(db()).size(), 1u);
  EXPECT_EQ(folder_of("s4"), "deleted-a");
  EXPECT_EQ(toast_texts().back(),
            "Blocked spam@example.com. New mail from them is deleted on arrival; 1 moved to "
            "Deleted Items. Undo it in Rules.");
  // The Inbox holds nothing more from this sender, so the toast leaves out the count instead of
  // saying 0.
  block_sender(app_, {"", "spam@example.com"});
  EXPECT_EQ(
      toast_texts().back(),
      "Blocked spam@example.com. New mail from them is deleted on arrival. Undo it in Rules.");
}

TEST_F(AppActions, BlockSenderLeavesOwnAndEmptyAddressesAlone) {
  // The user's own address is recognised in any case, and blanks trim down to an empty address.
  // Both return without a rule or a toast.
  block_sender(app_, {"", "ADA@example.com"});
  block_sender(app_, {"", "  "});
  EXPECT_TRUE(rules::load_rules(db()).empty());
  EXPECT_TRUE(app_.toasts.empty());
}

// The quoted local part holds a blank: bare, it would make the rule and the
// search match every message from "john" that mentions smith@example.com.
TEST_F(AppActions, BlockSenderQuotesTheAddress) {
  add_inbox_mail("q1", "\"john smith\"@example.com");
  add_inbox_mail("q2", "john@example.com");
  store::Message mention = message("q3", me_, "inbox-a", now_);
  mention.from_addr = "john@other.example";
  mention.subject = "smith@example.com";
  mention.preview = "smith@example.com";
  upsert({mention});
  block_sender(app_, {"", "\"john smith\"@example.com"});
  const auto list = rules::load_rules(db());
  ASSERT_EQ(list.size(), 1u);
  // The inner quotes go and one pair encloses the whole address. The query still finds q1, whose
  // stored address keeps its own quotes.
  EXPECT_EQ(list[0].query, "from:\"john smith@example.com\"");
  EXPECT_EQ(folder_of("q1"), "deleted-a");
  EXPECT_EQ(folder_of("q2"), "inbox-a");
  EXPECT_EQ(folder_of("q3"), "inbox-a");
}

// Look-alike senders keep their mail: the rule names one whole address.
TEST_F(AppActions, BlockSenderMovesOnlyThatSendersMail) {
  // Only b1 is the same address, differing in case. b2 ends with it, b3 starts with it, and b4 has
  // its words in the display name and domain.
  add_inbox_mail("b1", "Bob@X.com");
  add_inbox_mail("b2", "alice.bob@x.com");
  add_inbox_mail("b3", "bob@x.community");
  store::Message named = message("b4", me_, "inbox-a", now_ - 5);
  named.from_name = "Bob X Company";
  named.from_addr = "news@company.example";
  upsert({named});
  add_inbox_mail("b5", "carol@y.org");
  block_sender(app_, {"Bob", "bob@x.com"});
  EXPECT_EQ(folder_of("b1"), "deleted-a");
  for (const char* id : {"b2", "b3", "b4", "b5"}) EXPECT_EQ(folder_of(id), "inbox-a") << id;
}

TEST_F(AppActions, AnExistingBlockRuleIsComparedInItsQuotedForm) {
  settings::Rule rule;
  rule.id = "r1";
  rule.name = "Mine";
  // Differs from the generated query by its capitals and outer blanks only, so it counts as the
  // same rule and no second one is added.
  rule.query = " FROM:\"spam@example.com\" ";
  rule.actions.dest.v = settings::Dest::Delete{};
  ASSERT_TRUE(rules::save_rules(db(), {rule}).ok());
  block_sender(app_, {"", "spam@example.com"});
  EXPECT_EQ(rules::load_rules(db()).size(), 1u);
  // The bare form is another rule's query.
  rule.query = "from:spam2@example.com";
  ASSERT_TRUE(rules::save_rules(db(), {rule}).ok());
  // The quoted query differs from the bare one just saved, so a second rule joins it.
  block_sender(app_, {"", "spam2@example.com"});
  EXPECT_EQ(rules::load_rules(db()).size(), 2u);
}

TEST_F(AppActions, UnsubscribeLinkMemory) {
  store::MessageBody html;
  html.is_html = true;
  html.content = "<p>News</p><a href=\"https://list.example/unsubscribe?u=1\">Unsubscribe</a>";
  store::MessageBody plain;
  plain.content = "https://list.example/unsubscribe";
  store::MessageBody none;
  none.is_html = true;
  none.content = "<p>No links</p>";
  // A body that hasn't been loaded gives no answer and must not be remembered as having no link,
  // or the link would stay hidden once the body arrives.
  EXPECT_EQ(unsubscribe_link_for(app_, "a1", nullptr), std::nullopt);
  EXPECT_TRUE(app_.actions.unsubscribe_links.empty());
  EXPECT_EQ(unsubscribe_link_for(app_, "a1", &html), "https://list.example/unsubscribe?u=1");
  // The address is in the text, but only HTML bodies are searched for a link.
  EXPECT_EQ(unsubscribe_link_for(app_, "a2", &plain), std::nullopt);
  EXPECT_EQ(unsubscribe_link_for(app_, "a3", &none), std::nullopt);
  // Remembered as having none: asked again, the answer comes from memory.
  EXPECT_EQ(unsubscribe_link_for(app_, "a3", &html), std::nullopt);
  EXPECT_EQ(unsubscribe_link_for(app_, "a1", nullptr), "https://list.example/unsubscribe?u=1");
  // a1, a2 and a3 are in the map already, so 398 more ids bring it to 401. Bodies without a link
  // are remembered as well, which is what makes it grow here.
  for (int i = 0; app_.actions.unsubscribe_links.size() < 401; ++i)
    unsubscribe_link_for(app_, "m" + std::to_string(i), &plain);
  unsubscribe_link_for(app_, "newest", &html);
  // With 401 entries held, the next new id empties the whole map before it is added, which bounds
  // the memory without tracking the age of entries.
  EXPECT_EQ(app_.actions.unsubscribe_links.size(), 1u);
  EXPECT_TRUE(app_.actions.unsubscribe_links.count("newest"));

  store::Message m = stored("a1");
  m.from_name = "";
  m.from_addr = "news@list.example";
  // The map was just emptied, so a1's link is forgotten and this command carries none. The lookup
  // that follows fills it again for the second command.
  unsubscribe_message(app_, m);
  unsubscribe_link_for(app_, "a1", &html);
  m.from_name = "The List";
  unsubscribe_message(app_, m);
  const auto commands = fast_commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(std::get<engine::FastCommand::Unsubscribe>(commands[0]).body_link, std::nullopt);
  EXPECT_EQ(std::get<engine::FastCommand::Unsubscribe>(commands[1]).body_link,
            "https://list.example/unsubscribe?u=1");
  EXPECT_EQ(app_.status, "Unsubscribing from The List\xe2\x80\xa6");
}

TEST_F(AppActions, UnsubscribeTakesTheStoredBodysLinkNotLookedAtYet) {
  store::MessageBody body;
  body.message_id = "a2";
  body.is_html = true;
  body.content = "<a href=\"https://list.example/leave?u=2&amp;k=9\">Opt out</a>";
  // Stored but never passed to unsubscribe_link_for, so the action has to load the body and search
  // it by itself.
  ASSERT_TRUE(store::put_body(db(), body).ok());
  unsubscribe_message(app_, stored("a2"));
  unsubscribe_message(app_, stored("a3"));  // no body: nothing to offer
  const auto commands = fast_commands();
  ASSERT_EQ(commands.size(), 2u);
  // The entity in the attribute is decoded: &amp;k=9 in the HTML becomes &k=9 in the link.
  EXPECT_EQ(std::get<engine::FastCommand::Unsubscribe>(commands[0]).body_link,
            "https://list.example/leave?u=2&k=9");
  EXPECT_EQ(std::get<engine::FastCommand::Unsubscribe>(commands[1]).body_link, std::nullopt);
}

TEST_F(AppActions, AssistantGates) {
  // "false" does not switch the assistant off; "0" below does.
  ASSERT_TRUE(store::set_setting(db(), "ai_enabled", "false").ok());
  open_ask_window(app_);
  EXPECT_TRUE(app_.actions.ask_open && app_.actions.ask_focus_pending);
  // Closed by hand, so that the next check shows whether the call opened it again.
  app_.actions.ask_open = false;
  ASSERT_TRUE(store::set_setting(db(), "ai_enabled", "0").ok());
  open_ask_window(app_);
  EXPECT_FALSE(app_.actions.ask_open);
  EXPECT_EQ(toast_texts().back(), "Turn the assistant on in Settings \xe2\x96\xb8 Assistant");
  ASSERT_TRUE(store::set_setting(db(), "ai_enabled", "1").ok());
  EXPECT_FALSE(instant_replies_enabled(app_));
  // Instant replies are off until set, and "true" does not turn them on, only "1" does here.
  ASSERT_TRUE(store::set_setting(db(), "instant_replies", "true").ok());
  EXPECT_FALSE(instant_replies_enabled(app_));
  ASSERT_TRUE(store::set_setting(db(), "instant_replies", "1").ok());
  EXPECT_TRUE(instant_replies_enabled(app_));
  // The policy wins over both settings, which are still "1" at this point.
  use_policy("{\"DisableAI\": true}");
  EXPECT_FALSE(instant_replies_enabled(app_));
}

TEST_F(AppActions, SignInRequests) {
  auto sign_ins = [&] {
    std::vector<std::pair<bool, bool>> out;
    // Drains the queue, keeping the sign-in requests as device code and consent pairs and dropping
    // other commands.
    for (auto c = sync_rx_.try_recv(); c.has_value(); c = sync_rx_.try_recv())
      if (const auto* s = std::get_if<engine::SyncCommand::SignIn>(&c.value->value))
        out.emplace_back(s->device_code, s->consent);
    return out;
  };
  // Refresh sign-in goes to the workers whatever the mode.
  app_.actions.sign_in_error = "old";
  // Asks for consent again and, as it starts, clears the earlier error and shows fresh progress.
  refresh_sign_in(app_);
  EXPECT_EQ(sign_ins(), (std::vector<std::pair<bool, bool>>{{false, true}}));
  EXPECT_EQ(app_.actions.sign_in_progress, SignInProgress{});
  EXPECT_FALSE(app_.actions.sign_in_error);
  app_.config.mode = "m365";
  start_sign_in(app_, true);
  EXPECT_EQ(sign_ins(), (std::vector<std::pair<bool, bool>>{{true, false}}));
  // Outside the demo mode a sign-in is a command to the sync worker; it needs no switch of cache
  // and so no rebuild.
  EXPECT_FALSE(take_rebuild_request(app_));
}

// The whole App built for a data folder, without workers.
class Rebuild : public ::testing::Test {
 protected:
  // The configuration is saved before create_app, which reads it from the data folder. No mode is
  // set, so the App starts on the demo data.
  void SetUp() override {
    settings::SignInConfig config;
    config.client_id = "client-1";
    config.tenant = "tenant-1";
    ASSERT_TRUE(settings::save_config(config, dir_.path()).ok());
    options_.data_dir = dir_.path();
    options_.started = std::chrono::steady_clock::now();
    options_.start_engine = false;
    auto made = create_app(options_, host_);
    ASSERT_TRUE(made.ok()) << made.error().full();
    app_ = std::move(made).value();
  }
  // Members are destroyed in reverse order, so the App goes before the host and the folder that it
  // uses.
  util::TempDir dir_{"tv-rebuild"};
  ui::testing::FakeHost host_;
  StartOptions options_;
  std::unique_ptr<App> app_;

  // A sign-in from the demo data that succeeds, as the real job reports it:
  // the signed-in user's mailbox filed in the cache the switch opens (unless
  // that cache can't be opened), then the success. The window's next frames
  // take the report, which asks for the rebuild.
  bool signed_in_from_demo(bool device_code) {
    app_->actions.sign_in_runner = [](const engine::SignInRequest& r) {
      if (auto s = store::open(r.cache_path); s.ok())
        (void)store::add_mailbox(*s, "ada@example.com", "Ada", store::MailboxKind::Primary, 12);
      (void)r.events.send(engine::EngineEvent{engine::EngineEvent::SignedIn{}});
    };
    start_sign_in(*app_, device_code);
    // Waits at most 2000 rounds of 5 ms, about ten seconds, so a job that never reports makes the
    // test fail instead of hang.
    for (int i = 0; i < 2000 && app_->actions.demo_sign_in; ++i) {
      take_demo_sign_in_reports(*app_);
      if (app_->actions.demo_sign_in) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Taking the request also clears it, so a second take returns false until another rebuild is
    // asked for.
    return take_rebuild_request(*app_);
  }

  // An open compose window with text in it and a message held in its delay.
  int64_t write_and_send() {
    EXPECT_FALSE(app_->mailboxes.empty());
    // Falls back to id 1 because front() on an empty list is undefined; the expectation above has
    // already recorded the failure.
    const int64_t mailbox = app_->mailboxes.empty() ? 1 : app_->mailboxes.front().id;
    auto draft = compose::new_compose(mailbox, "ann@example.com");
    draft.body = "Not finished";
    open_compose(*app_, draft);
    model::Outgoing out;
    out.from_mailbox = mailbox;
    out.to = {{"", "grace@example.com"}};
    out.subject = "Held";
    auto held = remind_ui::send_with_undo(*app_, out, compose::from_outgoing(out));
    EXPECT_TRUE(held.ok()) << held.error().full();
    return mailbox;
  }
};

TEST_F(Rebuild, OverTheSameCacheHeldSendsAndComposeWindowsCarryOver) {
  const int64_t mailbox = write_and_send();
  // Set directly, without a sign-in, so the mode and with it the cache stay the same.
  app_->actions.rebuild_requested = true;
  // Kept for comparing addresses only; it must not be dereferenced after the restart has replaced
  // the App.
  const App* old = app_.get();
  restart_app_state(app_, options_);
  ASSERT_NE(app_.get(), old);
  ASSERT_EQ(app_->actions.compose_windows.size(), 1u);
  EXPECT_EQ(app_->actions.compose_windows[0].body, "Not finished");
  EXPECT_EQ(app_->actions.compose_windows[0].from_mailbox, mailbox);
  ASSERT_EQ(app_->remind.held_sends.size(), 1u);
  // The message is held in two places, the app's list and one row in the cache. Undo has to clear
  // the row, or the message could still go out while it is open for editing again.
  EXPECT_EQ(store::list_scheduled_sends(*app_->store)->size(), 1u);
  // Its Undo still works in the new state.
  remind_ui::undo_last(*app_);
  EXPECT_EQ(app_->actions.compose_windows.size(), 2u);
  // The window that Undo opens must not reuse the id of the one carried over, or the two could not
  // be told apart.
  EXPECT_NE(app_->actions.compose_windows[0].id, app_->actions.compose_windows[1].id);
  EXPECT_TRUE(store::list_scheduled_sends(*app_->store)->empty());
}

// The workers of every start read the one switch the window flips, also
// after the App is built again.
TEST_F(Rebuild, WorkOfflineIsOneSwitchThatOutlivesARebuild) {
  const auto shared = app_->offline;
  shared->store(true);
  app_->actions.rebuild_requested = true;
  restart_app_state(app_, options_);
  // Compares the pointers and not just the values: a copy of the flag would leave workers reading
  // a switch that the window no longer changes.
  EXPECT_EQ(app_->offline, shared);
  EXPECT_TRUE(working_offline(*app_));
}

TEST_F(Rebuild, OverAnotherCacheHeldSendsAreQueuedInTheirOwnCache) {
  write_and_send();
  // Copied now, since the App that owns this path is gone after the restart.
  const std::string demo_cache = app_->cache_path;
  ASSERT_TRUE(signed_in_from_demo(false));
  restart_app_state(app_, options_);
  ASSERT_NE(app_->cache_path, demo_cache);
  EXPECT_TRUE(app_->remind.held_sends.empty());
  ASSERT_EQ(app_->actions.compose_windows.size(), 1u);
  EXPECT_EQ(app_->actions.compose_windows[0].body, "Not finished");
  EXPECT_EQ(app_->actions.compose_windows[0].from_mailbox, 0);  // chosen again
  auto texts = std::vector<std::string>{};
  for (const auto& t : app_->toasts) texts.push_back(t.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Queued for Demo (offline): Held"), texts.end());
  auto demo = store::open(demo_cache);
  ASSERT_TRUE(demo.ok());
  // The held message left the old cache's schedule and became one pending operation there, under
  // the account that wrote it, instead of moving to the new account.
  EXPECT_EQ(store::count_pending_ops(*demo), 1);
  EXPECT_TRUE(store::list_scheduled_sends(*demo)->empty());
}

TEST_F(Rebuild, ASignInFromDemoSwitchesTheModeAndRebuildsOnce) {
  ASSERT_EQ(app_->backend_kind, "Demo (offline)");
  // A code sign-in switches the same way, once it succeeded.
  ASSERT_TRUE(signed_in_from_demo(true));
  // The new mode is on disk before the restart, which builds the App from that configuration. The
  // client and tenant saved earlier must survive the change.
  const auto saved = settings::load_config(dir_.path());
  EXPECT_EQ(saved.mode, "m365");
  EXPECT_EQ(saved.client_id, "client-1");
  EXPECT_EQ(saved.tenant, "tenant-1");
  {
    // control_rx is shared with other threads, so it is touched under its mutex. The request is
    // added before the restart and must still be waiting after it.
    std::lock_guard lock(app_->control_mutex);
    app_->control_rx.push_back(mcp::control::Raise{});
  }
  // The helper has already taken the one request, so nothing is left to start a second rebuild.
  EXPECT_FALSE(take_rebuild_request(*app_));
  const App* old = app_.get();
  restart_app_state(app_, options_);
  ASSERT_NE(app_.get(), old);
  EXPECT_EQ(app_->config.mode, "m365");
  EXPECT_EQ(app_->cache_path, (dir_.path() / "cache-m365.db").string());
  std::vector<std::string> texts;
  for (const auto& t : app_->toasts) texts.push_back(t.text);
  // The whole list is compared, so a lost, repeated or extra toast would fail.
  EXPECT_EQ(texts, (std::vector<std::string>{"Signed in to Microsoft 365",
                                             "Connected to Microsoft 365"}));
  EXPECT_EQ(app_->control_rx.size(), 1u);
  // The signed-in mailbox is there, so no second sign-in starts.
  ASSERT_EQ(app_->mailboxes.size(), 1u);
  EXPECT_EQ(app_->mailboxes[0].address, "ada@example.com");
  EXPECT_FALSE(app_->actions.sign_in_progress);
  EXPECT_FALSE(app_->actions.rebuild_requested);
}

TEST_F(Rebuild, ACacheThatCantBeOpenedKeepsTheOldStateSyncing) {
  int stops = 0, restarts = 0;
  auto [sync_tx, sync_rx] = util::make_channel<engine::SyncCommand>();
  auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
  auto [ev_tx, ev_rx] = util::make_channel<engine::EngineEvent>();
  app_->engine.emplace(EngineLink{sync_tx, fast_tx, std::move(ev_rx), [&] { ++stops; }});
  app_->actions.restart_workers = [&](App& a) -> util::Status {
    ++restarts;
    // The new link has no stop function, so `stops` counts only the stopping of the first one.
    a.engine.emplace(EngineLink{sync_tx, fast_tx, {}, {}});
    return {};
  };
  // A folder with the cache file's name can't be opened as a database. The sign-in job skips
  // filing the mailbox but still reports success, so the failure shows up in the restart.
  std::filesystem::create_directories(dir_.path() / "cache-m365.db");
  ASSERT_TRUE(signed_in_from_demo(false));
  const App* old = app_.get();
  restart_app_state(app_, options_);
  EXPECT_EQ(app_.get(), old);
  ASSERT_FALSE(app_->toasts.empty());
  EXPECT_EQ(app_->toasts.back().text.rfind("Couldn't switch: ", 0), 0u) << app_->toasts.back().text;
  EXPECT_EQ(app_->toasts.back().kind, ToastKind::Error);
  // The workers are stopped for the switch and started again once after it fails; without that,
  // the old state would stay on screen but no longer sync.
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(restarts, 1);
  EXPECT_TRUE(app_->engine);
}

}  // namespace
}  // namespace ui::mod
