// The Upcoming pane drawn frame by frame without a display, over the
// actions' scratch cache (New York time, Wednesday, March 12, 2025, 10:10).
// The worker's channels are the test's, so no scan replaces the items the
// test gives the pane.
#include <gtest/gtest.h>

#include <algorithm>

#include "store/events.hpp"
#include "ui/calendar/view.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/agenda.hpp"
#include "ui/mod/settle.hpp"
#include "ui/theme/icons.hpp"
#include "ui/upcoming/upcoming.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::agenda_ui {
namespace {

using namespace std::chrono_literals;
using settings::Dock;

class UpcomingPane : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    app_.actions.calendar = calendar::new_calendar_view(now_);
    auto [requests, request_rx] = util::make_channel<util::Wake>();
    auto [result_tx, results] = util::make_channel<ItemList>();
    app_.agenda.requests = std::move(requests);
    app_.agenda.results = std::move(results);
    requests_ = std::move(request_rx);
    results_ = std::move(result_tx);
  }

  model::CalEvent event(std::string id, int64_t start, int64_t end) {
    model::CalEvent e;
    e.id = std::move(id);
    e.mailbox_id = me_;
    e.subject = "Subject " + e.id;
    e.start = start;
    e.end = end;
    e.response = model::EventResponse::Accepted;
    return e;
  }
  void save(const std::vector<model::CalEvent>& events) {
    ASSERT_TRUE(store::upsert_events(db(), events).ok());
  }
  agenda::AgendaItem item(std::string id, int64_t start) {
    agenda::AgendaItem i;
    i.message_id = std::move(id);
    i.title = "Found " + i.message_id;
    i.who = "Ann";
    i.snippet = "Shall we meet?";
    i.start = start;
    i.end = start + 1'800;
    return i;
  }
  void frame() { window_.frame(body_); }
  const widgets::DrawnItem* find(const std::string& text) { return window_.find(text); }
  bool click(const std::string& text) { return window_.click(text, body_); }
  // A button by its text, in a fresh frame: the card shows the subject too.
  std::optional<widgets::DrawnItem> button(const std::string& text) {
    for (const auto& i : window_.frame(body_))
      if (i.kind == widgets::DrawnItem::Kind::Button && i.text == text) return i;
    return std::nullopt;
  }

  util::Receiver<util::Wake> requests_;
  util::Sender<ItemList> results_;
  ImVec2 left_min_, left_max_;
  ui::testing::TestWindow window_;
  std::function<void()> body_ = [this] {
    left_min_ = ImVec2(0, 0);
    left_max_ = ImVec2(1400, 500);
    show_upcoming_pane(app_, left_min_, left_max_);
  };
};

TEST_F(UpcomingPane, ListsTodayAtTheRightAndAsksForAFrameWhenTheCardChanges) {
  save({event("standup", now_ + 3'600, now_ + 5'400),
        event("tomorrow", now_ + 86'400, now_ + 90'000)});
  frame();
  EXPECT_TRUE(find("Today"));
  EXPECT_TRUE(find("Tomorrow"));
  EXPECT_TRUE(find("Subject standup"));
  EXPECT_TRUE(find("Next \xc2\xb7 in 1 h"));
  EXPECT_EQ(left_max_.x, 1400 - 292);
  EXPECT_EQ(left_min_.x, 0);
  // "in 1 h" becomes "in 59 min" a minute later.
  EXPECT_EQ(host_.delayed_repaints.back(), 60s);
  // Docked at the bottom, the day sections are columns of the wide layout.
  app_.agenda.dock = Dock::Bottom;
  frame();
  EXPECT_EQ(left_max_.x, 1400);
  EXPECT_EQ(left_max_.y, 500 - 190);
  EXPECT_TRUE(find("Subject tomorrow"));
  app_.agenda.dock = Dock::Left;
  frame();
  EXPECT_EQ(left_min_.x, 292);
}

// Docked at the top or bottom, each day is a column of its own width, its
// summary at the column's right end rather than the pane's.
TEST_F(UpcomingPane, DockedAtTheBottomTheDaysStandSideBySide) {
  save({event("standup", now_ + 3'600, now_ + 9'000),
        event("tomorrow", now_ + 86'400, now_ + 90'000),
        event("friday", now_ + 2 * 86'400, now_ + 2 * 86'400 + 1'800)});
  app_.agenda.dock = Dock::Bottom;
  // The toolkit sizes a column's group from what the frame before drew.
  frame();
  frame();
  std::vector<widgets::DrawnItem> headers;
  for (const char* label : {"Today", "Tomorrow", "Friday"}) {
    const auto* h = find(label);
    ASSERT_TRUE(h) << label;
    headers.push_back(*h);
  }
  for (size_t i = 1; i < headers.size(); ++i) {
    EXPECT_NEAR(headers[i].min.x - headers[i - 1].min.x, 260, 4) << headers[i].text;
    EXPECT_NEAR(headers[i].min.y, headers[0].min.y, 1) << headers[i].text;
  }
  // Each day's summary ends within its own column.
  const auto* summary = find("1 \xc2\xb7 30m");
  ASSERT_TRUE(summary);
  EXPECT_GT(summary->min.x, headers[2].min.x);
  EXPECT_LE(summary->max.x, headers[2].min.x + 252);
  const auto* row = find("Subject friday");
  ASSERT_TRUE(row);
  EXPECT_NEAR(row->min.x, headers[2].min.x - 2, 4);
}

// The pane follows the ticks of My Calendars at once, not at its next
// reload.
TEST_F(UpcomingPane, ListsOnlyTheTickedCalendars) {
  auto shared = event("desk", now_ + 7'200, now_ + 9'000);
  shared.mailbox_id = help_;
  save({event("standup", now_ + 3'600, now_ + 5'400), shared});
  frame();
  ASSERT_TRUE(find("Subject desk"));
  app_.actions.calendar.hidden.insert(help_);
  frame();
  EXPECT_FALSE(find("Subject desk"));
  EXPECT_TRUE(find("Subject standup"));
  app_.actions.calendar.hidden.erase(help_);
  frame();
  EXPECT_TRUE(find("Subject desk"));
}

TEST_F(UpcomingPane, CollapsesToItsStripAndExpandsFromIt) {
  save({event("standup", now_ + 1'200, now_ + 5'400)});
  ASSERT_TRUE(click("Collapse"));
  EXPECT_TRUE(app_.agenda.collapsed);
  EXPECT_EQ(store::get_setting(db(), settings::kAgendaKey),
            R"({"show":true,"dock":"Right","collapsed":true,"days":7})");
  frame();
  const auto* strip = find("agenda-collapsed");
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->max.x - strip->min.x, 34);
  EXPECT_EQ(strip->hover,
            "Upcoming: click to expand\nSubject standup \xc2\xb7 10:30 AM \xe2\x80\x93 11:40 AM\n"
            "1 left today");
  EXPECT_TRUE(find("20m"));
  EXPECT_EQ(left_max_.x, 1400 - 34);
  app_.agenda.dock = Dock::Top;
  frame();
  EXPECT_EQ(find("agenda-collapsed")->max.y - find("agenda-collapsed")->min.y, 26);
  ASSERT_TRUE(click("agenda-collapsed"));
  EXPECT_FALSE(app_.agenda.collapsed);
}

TEST_F(UpcomingPane, NotAnEventDismissesWithoutOpeningTheMessage) {
  app_.agenda.items = {item("m1", now_ + 7'200), item("m2", now_ + 9'000)};
  frame();
  ASSERT_TRUE(find("Found m1"));
  // The row's buttons show while the pointer is over it.
  window_.click_at(*find("Found m1"), body_);
  EXPECT_EQ(app_.panes.pane_events.size(), 1u);
  app_.panes.pane_events.clear();
  ASSERT_TRUE(find("Not an event: don't show this again"));
  window_.click_at(*find("Not an event: don't show this again"), body_);
  EXPECT_TRUE(app_.panes.pane_events.empty());
  EXPECT_EQ(app_.agenda.dismissed,
            (std::vector<std::string>{"m1|" + std::to_string(now_ + 7'200)}));
  EXPECT_EQ(store::get_setting(db(), kDismissedKey),
            "[\"m1|" + std::to_string(now_ + 7'200) + "\"]");
  frame();
  EXPECT_FALSE(find("Found m1"));
  EXPECT_TRUE(find("Found m2"));
}

TEST_F(UpcomingPane, NewEventAndAddToMyCalendarOpenTheEventEditor) {
  app_.agenda.items = {item("m1", now_ + 7'200)};
  frame();
  ASSERT_TRUE(find("New event"));
  window_.click_at(*find("New event"), body_);
  ASSERT_TRUE(app_.actions.calendar.editor);
  EXPECT_TRUE(app_.actions.calendar.editor->subject.empty());
  app_.actions.calendar.editor.reset();

  window_.click_at(*find("Found m1"), body_);  // its buttons show under the pointer
  ASSERT_TRUE(find("Add to my calendar\xe2\x80\xa6"));
  window_.click_at(*find("Add to my calendar\xe2\x80\xa6"), body_);
  ASSERT_TRUE(app_.actions.calendar.editor);
  EXPECT_EQ(app_.actions.calendar.editor->subject, "Found m1");
  // The editor's window shows the draft.
  window_.frame([this] { calendar::show_event_editor(app_); });
  EXPECT_TRUE(window_.find("New Appointment"));
  EXPECT_TRUE(window_.find("Save & Close"));
}

TEST_F(UpcomingPane, DetailsOpenInPlaceAndJoinDoesNotToggleThem) {
  auto e = event("call", now_ + 300, now_ + 3'900);
  e.join_url = "https://meet.example/call";
  e.body = "Numbers\n\n and plans";
  for (int i = 1; i <= 8; ++i) e.attendees.push_back({"P" + std::to_string(i), ""});
  save({e});
  frame();
  // Five minutes away: the row's join button is the primary one.
  ASSERT_TRUE(click("Join the meeting"));
  EXPECT_EQ(host_.opened, (std::vector<std::string>{"https://meet.example/call"}));
  EXPECT_FALSE(app_.agenda.expanded);
  const auto row = button("Subject call");
  ASSERT_TRUE(row);
  window_.click_at(*row, body_);
  EXPECT_EQ(app_.agenda.expanded, "call");
  frame();
  EXPECT_TRUE(find(std::string(theme::icon::kPeople) + "  P1, P2, P3, P4, P5, P6 +2"));
  EXPECT_TRUE(find("Numbers and plans"));
  ASSERT_TRUE(click("Open in calendar"));
  EXPECT_EQ(app_.actions.calendar.selected, "call");
  EXPECT_EQ(app_.actions.calendar.mode, calendar::CalMode::Day);
}

// Nothing shown moves until midnight: the pane's reloads and the worker's
// answers in between draw no frame unless they bring something new.
TEST_F(UpcomingPane, AnIdlePaneDrawsOnlyWhenWhatItShowsChanges) {
  save({event("review", now_ + 2 * 86'400, now_ + 2 * 86'400 + 3'600)});
  app_.agenda.items = {item("m1", now_ + 3 * 86'400)};
  frame();
  ASSERT_TRUE(find("Subject review"));
  ASSERT_TRUE(find("Found m1"));
  EXPECT_EQ(host_.delayed_repaints.back(), 13h + 50min);  // 10:10 to midnight
  host_.delayed_repaints.clear();
  ASSERT_TRUE(requests_.try_recv().has_value());  // the first scan
  for (int step = 1; step <= 30; ++step) {        // ten minutes
    host_.advance(20s);
    host_.wall += 20;
    if (step == 10) {
      ASSERT_TRUE(results_.send(ItemList(app_.agenda.items)));
    }
    EXPECT_FALSE(mod::take_due_between_frames(app_)) << step;
    EXPECT_FALSE(settle_upcoming(app_)) << step;
  }
  EXPECT_TRUE(requests_.try_recv().has_value()) << "scans go on";
  EXPECT_TRUE(host_.delayed_repaints.empty());

  // A new event is drawn after the next reload; a new item when it comes.
  save({event("call", now_ + 3'600, now_ + 5'400)});
  host_.advance(21s);
  host_.wall += 21;
  EXPECT_TRUE(mod::take_due_between_frames(app_));
  frame();
  EXPECT_TRUE(find("Subject call"));
  ASSERT_TRUE(results_.send(ItemList{item("m1", now_ + 3 * 86'400), item("m2", now_ + 7'200)}));
  EXPECT_TRUE(settle_upcoming(app_));
  frame();
  EXPECT_TRUE(find("Found m2"));
}

TEST_F(UpcomingPane, AHiddenPaneDrawsAndAsksNothing) {
  app_.agenda.show = false;
  app_.agenda.requests.reset();
  app_.agenda.results.reset();
  frame();
  EXPECT_TRUE(window_.texts().empty());
  EXPECT_TRUE(host_.delayed_repaints.empty());
  EXPECT_FALSE(app_.agenda.requests);
  EXPECT_EQ(left_max_.x, 1400);
}

}  // namespace
}  // namespace ui::agenda_ui
