// The team windows and the reading pane's team lines drawn frame by frame
// without a display, from App::team as the drain leaves it (and, where the
// requests matter, against the team service's fake).
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "fixture.hpp"
#include "team/team.hpp"
#include "ui/team_view/team_view.hpp"
#include "ui/widgets/test_window.hpp"
#include "util/json_tree.hpp"

namespace ui::team_ui {
namespace {

using testing::fake;
using testing::TeamApp;
using namespace std::chrono_literals;

const std::string kEye = "\xee\x82\xba", kEyeOff = "\xee\x82\xbb", kTeam = "\xee\x86\xa4";
const std::string kDot = " \xc2\xb7 ";

util::json::Value json(const std::string& text) {
  auto v = util::json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : util::json::Value{};
}

class TeamPanelsTest : public TeamApp {
 protected:
  void SetUp() override {
    TeamApp::SetUp();
    // The panels' own refresh stays out of the way unless a test wants it.
    app_.team.last_list_refresh = host_.clock;
  }
  std::vector<widgets::DrawnItem> frame() { return window_.frame(body_); }
  const widgets::DrawnItem* find(const std::string& text) { return window_.find(text); }
  bool click(const std::string& text) { return window_.click(text, body_); }
  bool shows(const std::string& text) {
    frame();
    return find(text) != nullptr;
  }
  // The close button in a toolkit window's title bar.
  void close_window(const char* name) {
    frame();
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    ASSERT_TRUE(w);
    const ImRect bar = w->TitleBarRect();
    const float size = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    widgets::DrawnItem item;
    item.min = ImVec2(bar.Max.x - style.FramePadding.x - size, bar.Min.y + style.FramePadding.y);
    item.max = ImVec2(item.min.x + size, item.min.y + size);
    window_.click_at(item, body_);
  }
  size_t seen_of(const std::string& request) {
    const auto all = requests();
    return std::count(all.begin(), all.end(), request);
  }

  ui::testing::TestWindow window_;
  std::optional<store::Message> shown_;
  std::optional<store::MessageBody> shown_body_;
  std::function<void()> body_ = [this] {
    if (shown_) {
      read_status_panel(app_, *shown_, shown_body_ ? &*shown_body_ : nullptr);
      share_comments_button(app_, *shown_);
    }
    show_team_window(app_);
  };
};

// --- the share form ---

TEST_F(TeamPanelsTest, ShareFormNamesTheAudienceAndSharesTheNote) {
  open_share_dialog(app_, stored("a1"));
  EXPECT_TRUE(shows("Subject a1"));
  EXPECT_TRUE(
      find("Everyone signed in to Tamsivane with a example.com address can read this "
           "conversation (as text) and comment on it."));
  app_.team.share_form->note = "Please look";
  ASSERT_TRUE(click("Share"));
  EXPECT_FALSE(app_.team.share_form);
  EXPECT_TRUE(app_.team.comment_sending);
  ASSERT_TRUE(settle([&] { return !app_.team.comment_sending; }));
  EXPECT_EQ(app_.toasts.back().text, "Shared with your team");
  ASSERT_EQ(requests(), (std::vector<std::string>{"POST /api/shares"}));
  EXPECT_NE(fake().seen()[0].body.find("\"note\":\"Please look\""), std::string::npos);
  EXPECT_FALSE(shows("Subject a1"));
}

TEST_F(TeamPanelsTest, ShareWithTeamFromTheMessageMenuThenTheRowShows) {
  // The window's own cache is the Microsoft 365 one, where the job notes the
  // share.
  auto m365 = store::open((app_.data_dir / "cache-m365.db").string());
  ASSERT_TRUE(m365.ok());
  ASSERT_TRUE(store::set_setting(*m365, "team_url", team_test::kTeamUrl).ok());
  app_.store.emplace(std::move(*m365));
  attach_team_seams(app_);
  ASSERT_TRUE(app_.menus.share_with_team);
  shown_ = stored("a1");
  app_.menus.share_with_team(app_, *shown_);
  EXPECT_FALSE(shows(kTeam + " Shared with your team"));
  app_.team.share_form->note = "FYI";
  ASSERT_TRUE(click("Share"));
  ASSERT_TRUE(settle([&] { return !app_.team.comment_sending; }));
  EXPECT_EQ(app_.toasts.back().text, "Shared with your team");
  EXPECT_TRUE(shows(kTeam + " Shared with your team"));
  ASSERT_EQ(seen_of("POST /api/shares"), 1u);
  // That cache holds no other message of the conversation (the order of a
  // longer one is the jobs' test).
  const nlohmann::json sent = nlohmann::json::parse(fake().seen()[0].body);
  EXPECT_EQ(sent["note"], "FYI");
  ASSERT_EQ(sent["messages"].size(), 1u);
  EXPECT_EQ(sent["messages"][0]["text"], "preview of a1");
}

TEST_F(TeamPanelsTest, WithoutWorkDomainsTheSentenceKeepsItsGap) {
  exec("UPDATE mailboxes SET address = 'ada@gmail.com' WHERE address = 'ada@example.com'");
  exec("UPDATE mailboxes SET address = 'help@Outlook.com' WHERE address = 'help@example.com'");
  open_share_dialog(app_, stored("a1"));
  EXPECT_TRUE(
      shows("Everyone signed in to Tamsivane with a  address can read this conversation "
            "(as text) and comment on it."));
}

TEST_F(TeamPanelsTest, ClosingTheShareFormSendsNothingAndForgetsTheNote) {
  open_share_dialog(app_, stored("a1"));
  app_.team.share_form->note = "draft note";
  frame();
  EXPECT_EQ(app_.team.share_form->note, "draft note");
  close_window("Share with your team###team-share");
  EXPECT_FALSE(app_.team.share_form);
  EXPECT_FALSE(app_.team.comment_sending);
  EXPECT_TRUE(fake().seen().empty());
}

// --- the Team conversations window ---

TEST_F(TeamPanelsTest, TheListIsAskedForOnOpeningEveryMinuteAndAfterEachDone) {
  app_.team.selected_share = "sh-7";
  open_conversations(app_);
  frame();
  ASSERT_TRUE(seen(2));
  // Two threads: either may reach the service first.
  EXPECT_EQ(seen_of("GET /api/shares"), 1u);
  EXPECT_EQ(seen_of("GET /api/shares/sh-7"), 1u);
  host_.advance(60s);
  frame();
  host_.advance(1s);
  frame();
  ASSERT_TRUE(seen(4));
  EXPECT_EQ(seen_of("GET /api/shares"), 2u);
  app_.team.sender.send({TeamEvent::Done{true, "Comment added"}});
  frame();  // the drain forgets the refresh and reloads the selection
  frame();  // the window asks again
  ASSERT_TRUE(seen(7));
  EXPECT_EQ(seen_of("GET /api/shares"), 3u);
  EXPECT_EQ(seen_of("GET /api/shares/sh-7"), 4u);
  // Closed, it asks for nothing.
  app_.team.conversations_open = false;
  host_.advance(120s);
  frame();
  EXPECT_EQ(fake().seen().size(), 7u);
}

TEST_F(TeamPanelsTest, ShareListPaneByItsSlot) {
  open_conversations(app_);
  app_.team.last_list_refresh = host_.clock;
  app_.team.conversations_open = true;
  frame();
  EXPECT_TRUE(find("spinner"));
  app_.team.share_list = TeamSlot::failed("team service: HTTP 500 Internal Server Error");
  EXPECT_TRUE(shows("team service: HTTP 500 Internal Server Error"));
  app_.team.share_list = TeamSlot::loaded(json(R"({"team":"Support","shares":[]})"));
  EXPECT_TRUE(shows("Shared at Support"));
  EXPECT_TRUE(
      find("Nothing shared yet. Use \xe2\x8b\xaf \xe2\x96\xb8 Share with team on a message."));
  EXPECT_TRUE(find("Pick a conversation."));
  const int64_t now = host_.wall;
  app_.team.share_list = TeamSlot::loaded(
      json(R"({"shares":[{"id":"s1","subject":"Plan","owner_name":"Bo","updated":)" +
           std::to_string(now - 120) +
           R"(,"comments":1},{"id":"s2","subject":"Q","owner_name":"Cy"}]})"));
  frame();
  EXPECT_TRUE(find("Shared at "));
  EXPECT_FALSE(
      find("Nothing shared yet. Use \xe2\x8b\xaf \xe2\x96\xb8 Share with team on a message."));
  const std::string row = "Plan\nBo" + kDot + "2 min ago" + kDot + "1 \xf0\x9f\x92\xac";
  ASSERT_TRUE(find(row));
  // Clicking a row views it: selected, and asked for.
  demo();
  ASSERT_TRUE(click(row));
  EXPECT_EQ(app_.team.selected_share, "s1");
  frame();
  EXPECT_EQ(app_.team.shares.at("s1").error, kNoWorkAccount);
  EXPECT_TRUE(find("spinner"));
}

TEST(ShareRowText, TheCommentsPartFromOneUp) {
  const int64_t now = 1'700'000'000;
  struct Case {
    std::string comments, tail;
  };
  for (const Case& c : {Case{"0", ""}, Case{"-3", ""}, Case{"2.0", ""}, Case{"\"4\"", ""},
                        Case{"18446744073709551615", ""}, Case{"1", " \xc2\xb7 1 \xf0\x9f\x92\xac"},
                        Case{"12", " \xc2\xb7 12 \xf0\x9f\x92\xac"}}) {
    SCOPED_TRACE(c.comments);
    const auto v = json(R"({"subject":"S","owner_name":"O","updated":)" +
                        std::to_string(now - 7200) + R"(,"comments":)" + c.comments + "}");
    EXPECT_EQ(share_row_text(v, now), "S\nO \xc2\xb7 2 h ago" + c.tail);
  }
}

TEST_F(TeamPanelsTest, ConversationPaneShowsMessagesCommentsAndTheOwnersStopSharing) {
  app_.team.conversations_open = true;
  app_.team.share_list = TeamSlot::loaded(json(R"({"shares":[]})"));
  app_.team.selected_share = "s1";
  app_.team.shares["s1"] = TeamSlot::failed("no such share");
  frame();
  EXPECT_TRUE(find("spinner"));
  EXPECT_FALSE(find("no such share"));
  const int64_t now = host_.wall;
  auto conversation = [&](const std::string& owner) {
    return TeamSlot::loaded(json(
        R"({"subject":"Plan","owner":")" + owner + R"(","owner_name":"Ada","at":)" +
        std::to_string(now - 30) + R"(,"note":"Read this",)" +
        R"("body":[{"from":"Bo <bo@x.test>","date":"Mon 3/10/2025 9:00 AM","html":"  \n","text":"  plain words \n"}],)" +
        R"("comments":[{"author_name":"Cy","at":)" + std::to_string(now - 7200) +
        R"(,"text":"Agreed"}]})"));
  };
  app_.team.shares["s1"] = conversation("ada@example.com");
  frame();
  for (const std::string& t :
       std::vector<std::string>{"Plan", "Shared by Ada" + kDot + "just now", "Read this",
                                "Bo <bo@x.test>" + kDot + "Mon 3/10/2025 9:00 AM", "plain words",
                                "Comments", "Cy", "2 h ago", "Agreed", "Stop sharing"})
    EXPECT_TRUE(find(t)) << t;
  // The owner is compared as sent with the lower-cased addresses.
  app_.team.shares["s1"] = conversation("Ada@example.com");
  EXPECT_FALSE(shows("Stop sharing"));
  app_.mailboxes[0].address = "ADA@Example.COM";
  app_.team.shares["s1"] = conversation("ada@example.com");
  EXPECT_TRUE(shows("Stop sharing"));
  // No comments: the heading stays.
  app_.team.shares["s1"] = TeamSlot::loaded(json(R"({"subject":"Bare"})"));
  EXPECT_TRUE(shows("Comments"));

  demo();
  app_.team.shares["s1"] = conversation("ada@example.com");
  ASSERT_TRUE(click("Stop sharing"));
  EXPECT_FALSE(app_.team.selected_share);
  EXPECT_TRUE(shows("Pick a conversation."));
}

TEST_F(TeamPanelsTest, SendWaitsForTheLastCommentAndSkipsBlankOnes) {
  demo();
  app_.team.conversations_open = true;
  app_.team.share_list = TeamSlot::loaded(json(R"({"shares":[]})"));
  app_.team.selected_share = "s1";
  app_.team.shares["s1"] = TeamSlot::loaded(json(R"({"subject":"Plan"})"));
  app_.team.comment_sending = true;
  frame();
  ASSERT_TRUE(find("Send"));
  EXPECT_TRUE(find("Send")->disabled);
  EXPECT_EQ(find("##team-comment")->hover, "Comment for your team");
  app_.team.comment_sending = false;
  app_.team.comment = "   ";
  ASSERT_TRUE(click("Send"));
  EXPECT_EQ(app_.team.comment, "   ");
  EXPECT_FALSE(app_.team.comment_sending);
  EXPECT_TRUE(app_.toasts.empty());
  app_.team.comment = " fine by me ";
  ASSERT_TRUE(click("Send"));
  EXPECT_EQ(app_.team.comment, "");
  EXPECT_TRUE(app_.team.comment_sending);
  // Its Done (here the work-account failure) lets Send go again.
  frame();
  EXPECT_FALSE(app_.team.comment_sending);
  EXPECT_EQ(app_.toasts.back().text, kNoWorkAccount);
  // The Done also reloaded the conversation, which failed without a work
  // account: the pane waits on its spinner.
  EXPECT_TRUE(find("spinner"));
  // (and it asked for the list and the conversation again, which failed too).
  EXPECT_TRUE(shows(std::string(kNoWorkAccount)));
  app_.team.last_list_refresh = host_.clock;
  app_.team.shares["s1"] = TeamSlot::loaded(json(R"({"subject":"Plan"})"));
  frame();
  ASSERT_TRUE(find("Send"));
  EXPECT_FALSE(find("Send")->disabled);
}

// --- the read-status line ---

TEST_F(TeamPanelsTest, ReadStatusTexts) {
  const std::string explain =
      "\n\nAn open is the picture loading: it can't tell which recipient opened it, and some "
      "apps (Apple Mail, Gmail) load pictures on their own.";
  const std::string at = std::to_string(now_ - 120);
  auto opens = [&](int n, const std::string& device) {
    std::string list;
    for (int i = 0; i < n; ++i)
      list +=
          std::string(i ? "," : "") + R"({"at":)" + at + (device.empty() ? "" : "," + device) + "}";
    return "[" + list + "]";
  };
  struct Case {
    std::string owner, opens, headline, hover;
    bool mine;
  };
  const std::string line = "Wed 3/12/2025 10:08 AM" + kDot;
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += (i ? "\n" : "") + line + "Mac";
  const std::vector<Case> cases = {
      {R"("owner":"ada@example.com",)", opens(1, R"("device":"iPhone")"),
       kEye + " Opened" + kDot + "last 2 min ago on iPhone", line + "iPhone" + explain, true},
      {R"("owner":"ADA@example.COM",)", opens(2, R"("device":"iPhone")"),
       kEye + " Opened 2 times" + kDot + "last 2 min ago on iPhone",
       line + "iPhone\n" + line + "iPhone" + explain, true},
      {R"("owner":"bo@example.com",)", opens(20, R"("device":"Mac")"),
       kEye + " Opened 20 times" + kDot + "last 2 min ago on Mac (sent by bo@example.com)",
       twelve + explain, false},
      {R"("owner":"",)", opens(1, ""), kEye + " Opened" + kDot + "last 2 min ago on ? (sent by )",
       line + "?" + explain, false},
      {"", "[]", kEyeOff + " Not opened yet (sent by a teammate)",
       "The read-status picture hasn't loaded anywhere yet. Some mail apps block pictures, so "
       "this can't prove it wasn't read.",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headline);
    const ReadStatus r =
        read_status(json("{" + c.owner + R"("opens":)" + c.opens + "}"),
                    {"ada@example.com", "help@example.com"}, now_, util::local_zone());
    EXPECT_EQ(r.headline, c.headline);
    EXPECT_EQ(r.hover, c.hover);
    EXPECT_EQ(r.mine, c.mine);
  }
}

TEST_F(TeamPanelsTest, ReadStatusLineAsksEveryMinuteOnlyWithAWorkAccount) {
  const std::string track = "00112233445566778899aabbccddeeff";
  {
    team::TeamClient c(team_test::kTeamUrl);
    team::IdTokenSource t = [] { return util::Result<std::string>(std::string(testing::kToken)); };
    ASSERT_TRUE(c.register_track(t, track, "Hello", {"bo@example.com"}).ok());
    fake().forget();
  }
  shown_ = stored("a1");
  store::MessageBody b;
  b.message_id = "a1";
  b.is_html = true;
  // Another service's picture first: only this service's counts.
  b.content = "<p>Hi</p>" +
              team::tracking_pixel_html("https://other.example", std::string(32, 'a')) +
              team::tracking_pixel_html(team_test::kTeamUrl, track);
  shown_body_ = b;
  // No body loaded: nothing at all.
  shown_body_.reset();
  frame();
  EXPECT_TRUE(app_.team.opens.empty());
  shown_body_ = b;

  demo();
  frame();
  EXPECT_TRUE(app_.team.opens.empty());
  app_.graph = std::make_shared<testing::FixedToken>();
  frame();
  ASSERT_TRUE(app_.team.opens.count(track));
  ASSERT_TRUE(settle([&] { return app_.team.opens.at(track).value.has_value(); }));
  frame();
  EXPECT_TRUE(find(kEyeOff + " Not opened yet (sent by me@example.test)"));
  EXPECT_FALSE(find("Recent opens"));
  host_.advance(30s);
  frame();
  EXPECT_EQ(fake().seen().size(), 1u);
  // A minute on it asks again, the last answer shown meanwhile.
  fake().open_track(track, host_.wall - 60, "Pixel");
  host_.advance(31s);
  frame();
  EXPECT_TRUE(find(kEyeOff + " Not opened yet (sent by me@example.test)"));
  ASSERT_TRUE(seen(2));
  EXPECT_EQ(requests(), (std::vector<std::string>(2, "GET /api/opens?ids=" + track)));
  ASSERT_TRUE(settle(
      [&] { return !graph::json_items(*app_.team.opens.at(track).value, "opens").empty(); }));
  frame();
  const auto* headline =
      find(kEye + " Opened" + kDot + "last 1 min ago on Pixel (sent by me@example.test)");
  ASSERT_TRUE(headline);
  EXPECT_NE(headline->hover.find(kDot + "Pixel"), std::string::npos);
}

TEST_F(TeamPanelsTest, RecentOpensLinkOnMineOpensTheWindow) {
  const std::string track = "ffeeddccbbaa99887766554433221100";
  shown_ = stored("a2");
  store::MessageBody b;
  b.message_id = "a2";
  b.is_html = true;
  b.content = team::tracking_pixel_html(team_test::kTeamUrl, track);
  shown_body_ = b;
  app_.team.opens[track] =
      OpensEntry{host_.clock, json(R"({"owner":"Ada@Example.com","opens":[{"at":)" +
                                   std::to_string(host_.wall - 10) + "}]}")};
  demo();
  frame();
  ASSERT_TRUE(find(kEye + " Opened" + kDot + "last just now on ?"));
  ASSERT_TRUE(click("Recent opens"));
  EXPECT_TRUE(app_.team.recent_opens_open);
  // Demo mode: the window shows the work-account failure.
  EXPECT_TRUE(shows(std::string(kNoWorkAccount)));
  app_.team.recent_opens = TeamSlot::loading();
  frame();
  EXPECT_TRUE(find("spinner"));
  app_.team.recent_opens = TeamSlot::loaded(json(R"({"opens":[]})"));
  EXPECT_TRUE(
      shows("No opens in the last two weeks. Turn on read statuses in Settings \xe2\x96\xb8 "
            "Productivity."));
  app_.team.recent_opens =
      TeamSlot::loaded(json(R"({"opens":[{"at":)" + std::to_string(host_.wall - 300) +
                            R"(,"subject":"Hello","recipients":["bo@x.test",3,"cy@x.test"]}]})"));
  frame();
  EXPECT_TRUE(find("5 min ago"));
  EXPECT_TRUE(find("Hello"));
  EXPECT_TRUE(find("bo@x.test, cy@x.test" + kDot));
  close_window((kEye + "  Recent opens###team-recent").c_str());
  EXPECT_FALSE(app_.team.recent_opens_open);
}

// --- the team row ---

TEST(TeamRowText, CommentCounts) {
  const std::string base = kTeam + " Shared with your team";
  EXPECT_EQ(team_row_text(std::nullopt), base);
  EXPECT_EQ(team_row_text(0), base);
  EXPECT_EQ(team_row_text(1), base + kDot + "1 comment");
  EXPECT_EQ(team_row_text(2), base + kDot + "2 comments");
}

TEST_F(TeamPanelsTest, TeamRowAsksOncePerShareAndOpensTheConversation) {
  // A message without a conversation id keeps its share under its own id.
  store::Message m = stored("a1");
  m.conversation_id.clear();
  shown_ = m;
  frame();
  EXPECT_TRUE(app_.team.shares.empty());
  ASSERT_TRUE(store::set_setting(db(), "team_share:a1", "sh-404").ok());
  frame();
  // Read once and remembered until a share finishes.
  EXPECT_FALSE(find(kTeam + " Shared with your team"));
  app_.team.sender.send({TeamEvent::Done{true, "Shared with your team"}});
  frame();
  frame();
  ASSERT_TRUE(find(kTeam + " Shared with your team"));
  EXPECT_EQ(find(kTeam + " Shared with your team")->hover, "Open the team conversation");
  ASSERT_TRUE(settle([&] { return !app_.team.shares.at("sh-404").error.empty(); }));
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /api/shares/sh-404"}));
  EXPECT_TRUE(find(kTeam + " Shared with your team"));
  app_.team.shares["sh-404"] = TeamSlot::loaded(json(R"({"comments":[{},{}]})"));
  EXPECT_TRUE(shows(kTeam + " Shared with your team" + kDot + "2 comments"));

  demo();
  ASSERT_TRUE(click(kTeam + " Shared with your team" + kDot + "2 comments"));
  EXPECT_EQ(app_.team.selected_share, "sh-404");
  EXPECT_TRUE(app_.team.conversations_open);
  // The window asked for the list straight away (demo: its failure shows).
  frame();
  EXPECT_TRUE(find(std::string(kNoWorkAccount)));
}

}  // namespace
}  // namespace ui::team_ui
