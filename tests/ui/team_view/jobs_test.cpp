// The team jobs and the drain over a headless App: what each starter asks the
// service, the event that comes back and the slot it fills; the work-account
// check of demo mode; what a share sends and where it notes its id.
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "graph/json_read.hpp"
#include "ui/team_ui/share_json.hpp"
#include "util/json_tree.hpp"

namespace ui::team_ui {
namespace {

using testing::fake;
using testing::TeamApp;
using Json = nlohmann::json;

class TeamJobs : public TeamApp {};

std::vector<std::string> toasts(const mod::App& app) {
  std::vector<std::string> out;
  for (const auto& t : app.toasts)
    out.push_back((t.kind == mod::ToastKind::Error ? "error: " : "") + t.text);
  return out;
}

TEST_F(TeamJobs, DemoModeAnswersEveryStarterAtOnceAndAsksNothing) {
  demo();
  const std::string no(kNoWorkAccount);
  start_check_me(app_);
  start_list_shares(app_);
  start_load_share(app_, "sh-1");
  start_load_recent_opens(app_);
  start_load_opens(app_, "0123456789abcdef0123456789abcdef");
  start_share_conversation(app_, stored("a1"), "note");
  EXPECT_TRUE(app_.team.comment_sending);
  start_add_comment(app_, "sh-1", "hi");
  start_unshare(app_, "sh-1");
  // Everything is on the channel already: one drain takes it all.
  drain_team_events(app_);
  EXPECT_EQ(app_.team.me.error, no);
  EXPECT_EQ(app_.team.share_list.error, no);
  EXPECT_EQ(app_.team.shares.at("sh-1").error, no);
  EXPECT_EQ(app_.team.recent_opens.error, no);
  EXPECT_TRUE(app_.team.recent_opens_open);
  const auto& opens = app_.team.opens.at("0123456789abcdef0123456789abcdef");
  EXPECT_FALSE(opens.value);
  EXPECT_EQ(opens.fetched, host_.clock);
  EXPECT_FALSE(app_.team.comment_sending);
  EXPECT_EQ(toasts(app_), (std::vector<std::string>(3, "error: " + no)));

  open_share_dialog(app_, stored("a1"));
  EXPECT_FALSE(app_.team.share_form);
  EXPECT_EQ(app_.toasts.back().text, kShareNeedsWorkAccount);
  EXPECT_EQ(app_.toasts.back().kind, mod::ToastKind::Error);
  EXPECT_TRUE(fake().seen().empty());
}

TEST_F(TeamJobs, EachStarterAsksOnceAndFillsItsSlot) {
  const std::string track = "0123456789abcdef0123456789abcdef";
  // A share and a registered, opened tracking id on the service.
  {
    team::TeamClient c(team_test::kTeamUrl);
    team::IdTokenSource t = [] { return util::Result<std::string>(std::string(testing::kToken)); };
    ASSERT_TRUE(c.register_track(t, track, "Hello", {"bo@example.com"}).ok());
    fake().open_track(track, host_.wall - 120, "iPhone");
    fake().forget();
  }
  start_check_me(app_);
  EXPECT_EQ(app_.team.me.kind, TeamSlot::Kind::Loading);
  ASSERT_TRUE(settle([&] { return app_.team.me.is_loaded(); }));
  EXPECT_EQ(graph::json_str(app_.team.me.value, "email"), "me@example.test");

  start_load_recent_opens(app_);
  EXPECT_TRUE(app_.team.recent_opens_open);
  EXPECT_EQ(app_.team.recent_opens.kind, TeamSlot::Kind::Loading);
  ASSERT_TRUE(settle([&] { return app_.team.recent_opens.is_loaded(); }));
  const auto& recent = graph::json_items(app_.team.recent_opens.value, "opens");
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(graph::json_str(recent[0], "subject"), "Hello");

  start_load_opens(app_, track);
  ASSERT_TRUE(settle([&] { return app_.team.opens.count(track); }));
  const auto& entry = app_.team.opens.at(track);
  ASSERT_TRUE(entry.value);
  EXPECT_EQ(graph::json_str(*entry.value, "owner"), "me@example.test");
  EXPECT_EQ(graph::json_items(*entry.value, "opens").size(), 1u);
  // An id the service doesn't know answers null.
  start_load_opens(app_, "ffffffffffffffffffffffffffffffff");
  ASSERT_TRUE(settle([&] { return app_.team.opens.count("ffffffffffffffffffffffffffffffff"); }));
  ASSERT_TRUE(app_.team.opens.at("ffffffffffffffffffffffffffffffff").value);
  EXPECT_TRUE(app_.team.opens.at("ffffffffffffffffffffffffffffffff").value->is_null());

  start_list_shares(app_);
  ASSERT_TRUE(settle([&] { return app_.team.share_list.is_loaded(); }));
  EXPECT_EQ(graph::json_str(app_.team.share_list.value, "team"), "Support");

  EXPECT_EQ(requests(),
            (std::vector<std::string>{
                "GET /api/me", "GET /api/opens/recent", "GET /api/opens?ids=" + track,
                "GET /api/opens?ids=ffffffffffffffffffffffffffffffff", "GET /api/shares"}));
  for (const auto& s : fake().seen()) EXPECT_EQ(s.bearer, std::string("Bearer ") + testing::kToken);
  // Every job asked for a frame after its event.
  EXPECT_TRUE(settle([&] { return repaints_->load() >= 5; }));
}

TEST_F(TeamJobs, ShareCommentAndUnshareEndInToastsAndRefreshes) {
  body("a1", "", "first");
  body("a2", "<p>second</p>", "second");
  // One conversation of two, the draft left out.
  exec("UPDATE messages SET conversation_id='conv-x' WHERE id IN ('a1','a2','a3')");
  exec("UPDATE messages SET is_draft=1 WHERE id='a3'");
  app_.team.last_list_refresh = host_.clock;
  start_share_conversation(app_, stored("a1"), "Look at this");
  EXPECT_TRUE(app_.team.comment_sending);
  ASSERT_TRUE(settle([&] { return !app_.team.comment_sending; }));
  EXPECT_EQ(toasts(app_), (std::vector<std::string>{"Shared with your team"}));
  EXPECT_FALSE(app_.team.last_list_refresh);
  ASSERT_EQ(requests(), (std::vector<std::string>{"POST /api/shares"}));
  const Json sent = Json::parse(fake().seen()[0].body);
  EXPECT_EQ(sent["subject"], "Subject a1");
  EXPECT_EQ(sent["note"], "Look at this");
  ASSERT_EQ(sent["messages"].size(), 2u);
  // Oldest first: a2 was received before a1.
  EXPECT_EQ(sent["messages"][0]["text"], "second");
  EXPECT_EQ(sent["messages"][0]["html"], "<p>second</p>");
  EXPECT_EQ(sent["messages"][1]["text"], "first");
  EXPECT_EQ(sent["messages"][1]["html"], "");
  // The job's own connection wrote the key into the Microsoft 365 cache.
  auto m365 = store::open((app_.data_dir / "cache-m365.db").string());
  ASSERT_TRUE(m365.ok());
  EXPECT_EQ(store::get_setting(*m365, "team_share:conv-x"), "sh-1");

  // A comment while the conversation is selected: its Done reloads it.
  fake().forget();
  app_.team.selected_share = "sh-1";
  app_.team.comment_sending = true;
  start_add_comment(app_, "sh-1", "  ok?  ");
  ASSERT_TRUE(settle([&] { return app_.team.shares.count("sh-1") > 0; }));
  EXPECT_FALSE(app_.team.comment_sending);
  EXPECT_EQ(app_.toasts.back().text, "Comment added");
  ASSERT_TRUE(app_.team.shares.at("sh-1").is_loaded());
  const auto& comments = graph::json_items(app_.team.shares.at("sh-1").value, "comments");
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(graph::json_str(comments[0], "text"), "  ok?  ");
  EXPECT_EQ(requests(),
            (std::vector<std::string>{"POST /api/shares/sh-1/comments", "GET /api/shares/sh-1"}));

  // Stop sharing keeps the conversation's key.
  app_.team.selected_share.reset();
  start_unshare(app_, "sh-1");
  ASSERT_TRUE(settle([&] { return app_.toasts.back().text == "No longer shared"; }));
  EXPECT_EQ(store::get_setting(*m365, "team_share:conv-x"), "sh-1");
}

// A cache that can't take the share's key: the share exists on the service,
// and the toast says it won't be found from the message here.
TEST_F(TeamJobs, AShareWhoseKeyCantBeWrittenSaysSo) {
  exec("UPDATE messages SET conversation_id='conv-x' WHERE id='a1'");
  std::filesystem::create_directories(app_.data_dir / "cache-m365.db");
  start_share_conversation(app_, stored("a1"), "");
  ASSERT_TRUE(settle([&] { return !app_.team.comment_sending; }));
  ASSERT_EQ(requests(), (std::vector<std::string>{"POST /api/shares"}));
  const auto said = toasts(app_);
  ASSERT_EQ(said.size(), 1u);
  const std::string lead = "Shared with your team, but it won't show under this message here: ";
  EXPECT_EQ(said[0].rfind(lead, 0), 0u) << said[0];
  EXPECT_GT(said[0].size(), lead.size()) << "the reason follows";
}

// What the service answers wrongly lands as the slot's failure or an error
// toast, and nothing is written.
TEST_F(TeamJobs, BadAnswersFailInTheirSlots) {
  struct Case {
    const char* route;
    team_test::Fault fault;
    std::function<void()> start;
    std::function<bool()> arrived;
    std::function<std::string()> shown;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"GET /api/shares",
       {500, "", 0},
       [&] { start_list_shares(app_); },
       [&] { return app_.team.share_list.kind == TeamSlot::Kind::Failed; },
       [&] { return app_.team.share_list.error; },
       "team service: HTTP 500 Internal Server Error"},
      {"GET /api/shares/sh-9",
       {404, R"({"error":"no such share"})", 0},
       [&] { start_load_share(app_, "sh-9"); },
       [&] { return app_.team.shares.count("sh-9") > 0; },
       [&] { return app_.team.shares.at("sh-9").error; },
       "no such share"},
      // A 2xx that isn't JSON carries no id.
      {"POST /api/shares",
       {200, "<html>hello</html>", 0},
       [&] { start_share_conversation(app_, stored("a1"), ""); },
       [&] { return !app_.team.comment_sending; },
       [&] { return app_.toasts.back().text; },
       "no share id"},
      {"POST /api/shares",
       {201, R"({"ok":true})", 0},
       [&] { start_share_conversation(app_, stored("a2"), ""); },
       [&] { return !app_.team.comment_sending; },
       [&] { return app_.toasts.back().text; },
       "no share id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    fake().clear_faults();
    fake().fault(c.route, c.fault);
    c.start();
    ASSERT_TRUE(settle(c.arrived));
    EXPECT_EQ(c.shown(), c.expected);
  }
  EXPECT_EQ(app_.toasts.back().kind, mod::ToastKind::Error);
  auto m365 = store::open((app_.data_dir / "cache-m365.db").string());
  ASSERT_TRUE(m365.ok());
  EXPECT_FALSE(store::get_setting(*m365, "team_share:conv-a1"));
  EXPECT_FALSE(store::get_setting(*m365, "team_share:conv-a2"));
}

TEST_F(TeamJobs, ResultsLandInArrivalOrder) {
  auto& tx = app_.team.sender;
  tx.send({TeamEvent::ShareList{util::json::make_int(2)}});
  tx.send({TeamEvent::ShareList{std::string("later failure")}});
  tx.send({TeamEvent::Share{"s", std::string("")}});
  tx.send({TeamEvent::Share{"s", util::json::make_int(7)}});
  drain_team_events(app_);
  EXPECT_EQ(app_.team.share_list.error, "later failure");
  ASSERT_TRUE(app_.team.shares.at("s").is_loaded());
  EXPECT_EQ(app_.team.shares.at("s").value.integer, 7);
  // A Done without a selection asks for nothing.
  tx.send({TeamEvent::Done{true, "Comment added"}});
  drain_team_events(app_);
  EXPECT_TRUE(fake().seen().empty());
  EXPECT_EQ(toasts(app_), (std::vector<std::string>{"Comment added"}));
}

TEST_F(TeamJobs, OpenShareDialogReplacesTheForm) {
  open_share_dialog(app_, stored("a1"));
  app_.team.share_form->note = "typed";
  open_share_dialog(app_, stored("a2"));
  ASSERT_TRUE(app_.team.share_form);
  EXPECT_EQ(app_.team.share_form->message.id, "a2");
  EXPECT_EQ(app_.team.share_form->note, "");
}

// The messages of a share: which go, in what order, with how much HTML.
class ShareCollect : public TeamApp {
 protected:
  store::Message in_conv(const std::string& id, int64_t received, bool draft = false) {
    store::Message m = message(id, me_, "inbox-a", received);
    m.conversation_id = "c";
    m.is_draft = draft;
    return m;
  }
  std::vector<std::string> ids(const ShareRequest& share) {
    std::vector<std::string> out;
    for (const auto& m : share.messages) out.push_back(graph::json_str(m, "text"));
    return out;
  }
};

TEST_F(ShareCollect, AMessageWithoutConversationGoesAloneUnderItsOwnId) {
  store::Message m = stored("a1");
  m.conversation_id.clear();
  const ShareRequest share = collect_share(app_, m, "n");
  EXPECT_EQ(share.settings_key, "team_share:a1");
  EXPECT_EQ(ids(share), (std::vector<std::string>{"preview of a1"}));
  EXPECT_EQ(share.cache_path, (app_.data_dir / "cache-m365.db").string());
  demo();
  EXPECT_EQ(collect_share(app_, m, "n").cache_path, (app_.data_dir / "cache-demo.db").string());
}

TEST_F(ShareCollect, DraftsAreDroppedAndTheGivenMessageAddedBack) {
  upsert({in_conv("d", now_ - 10, true), in_conv("x", now_ - 20)});
  const ShareRequest share = collect_share(app_, stored("d"), "");
  EXPECT_EQ(share.settings_key, "team_share:c");
  EXPECT_EQ(ids(share), (std::vector<std::string>{"preview of x", "preview of d"}));
}

TEST_F(ShareCollect, TheTwentyNewestAndAnOlderGivenMessage) {
  std::vector<store::Message> ms;
  for (int i = 0; i < 25; ++i) ms.push_back(in_conv("m" + std::to_string(i), now_ - 1000 + i));
  upsert(ms);
  const ShareRequest share = collect_share(app_, stored("m0"), "");
  const auto got = ids(share);
  ASSERT_EQ(got.size(), 21u);
  EXPECT_EQ(got.front(), "preview of m0");
  EXPECT_EQ(got[1], "preview of m5");
  EXPECT_EQ(got.back(), "preview of m24");
}

TEST_F(ShareCollect, HtmlFitsThePerMessageCapAndTheShareBudget) {
  struct Case {
    int count;
    size_t size;
    std::vector<bool> with_html;
  };
  for (const Case& c : {Case{3, 400'000, {false, false, false}},
                        Case{5, 250'000, {true, true, true, true, false}}}) {
    SCOPED_TRACE(c.size);
    exec("DELETE FROM messages WHERE conversation_id='c'");
    std::vector<store::Message> ms;
    for (int i = 0; i < c.count; ++i) ms.push_back(in_conv("h" + std::to_string(i), now_ + i));
    upsert(ms);
    for (int i = 0; i < c.count; ++i)
      body("h" + std::to_string(i), "<p>" + std::string(c.size - 7, 'x') + "</p>",
           "text " + std::to_string(i));
    const ShareRequest share = collect_share(app_, stored("h0"), "");
    ASSERT_EQ(share.messages.size(), size_t(c.count));
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(graph::json_str(share.messages[i], "html").size(), c.with_html[i] ? c.size : 0u)
          << i;
      EXPECT_EQ(graph::json_str(share.messages[i], "text"), "text " + std::to_string(i));
    }
  }
}

TEST_F(ShareCollect, MessageFields) {
  store::Message m = stored("a1");
  m.from_name.clear();
  m.to = {{"Bo", "bo@example.com"}, {"", "cy@example.com"}};
  m.cc = {{"Di", "di@example.com"}};
  upsert({m});
  body("a1", "", " \n\t ");
  size_t budget = kShareHtmlBudget;
  const util::json::Value v = share_message_json(db(), stored("a1"), budget, util::local_zone());
  EXPECT_EQ(util::json::write_sorted(v),
            R"({"date":"Wed 3/12/2025 10:09 AM","from":"sender@example.com <sender@example.com>",)"
            R"("html":"","text":"preview of a1","to":"Bo, cy@example.com, Di"})");
  EXPECT_EQ(budget, kShareHtmlBudget);
}

}  // namespace
}  // namespace ui::team_ui
