// The Calendar view in the real window under Xvfb, over the demo cache with
// events added at fixed old dates: the test moves the view through a file
// the test program reads (see calendar_window.cpp) and reads back what the
// window drew, there and in what the window reports of its controls.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/events.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "ui/calendar_view/window_items.hpp"
#include "ui/support/gui_harness.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::Rgb;

using Item = ui::testing::WindowItem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds timeout = 15s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    GuiApp::pause(100);
  }
  return true;
}

int unread_in(const std::string& title) {
  const auto open = title.rfind('(');
  return open == std::string::npos ? -1 : std::atoi(title.c_str() + open + 1);
}

// The calendar colours of the first two mailboxes.
const Rgb kFirst = ui::testing::hex(0x8B5CF6), kSecond = ui::testing::hex(0x22D3EE);
const Rgb kDanger = ui::testing::hex(0xE11D48);

class CalendarWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(ui::testing::ensure_display());
    // One start seeds the demo mailboxes; the events are added after it.
    seed_ = new GuiApp();
    ASSERT_TRUE(seed_->find_window());
    // The demo's first pass takes several times longer on a loaded machine.
    seed_->wait_title([](const std::string& t) { return unread_in(t) > 0; }, 120s);
    // Its first mail shows long before its calendar is stored.
    ASSERT_TRUE(
        ui::testing::wait_for([] { return ui::testing::demo_seeded(seed_->data_dir()); }, 120s));
    ASSERT_TRUE(seed_->click_on({"Close##window", "main"}));
    ASSERT_TRUE(seed_->wait_exit(10s));
  }
  static void TearDownTestSuite() {
    delete seed_;
    seed_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(seed_);
    // Each test starts from a copy of the seeded folder.
    dir_ = ui::testing::scratch_dir("calendar");
    fs::copy(seed_->data_dir(), dir_, fs::copy_options::recursive);
    auto s = store::open((dir_ / "cache-demo.db").string());
    ASSERT_TRUE(s.ok());
    auto boxes = store::list_mailboxes(*s);
    ASSERT_TRUE(boxes.ok() && boxes->size() >= 2);
    first_ = (*boxes)[0];
    second_ = (*boxes)[1];
    // Monday, March 3, 2025: old enough for no sync to touch it, and no
    // week of today's.
    std::vector<model::CalEvent> events = {event("standup", first_.id, 9, 0, 10, 0),
                                           event("review", second_.id, 9, 30, 10, 30),
                                           event("lunch", first_.id, 12, 0, 13, 0, 4)};
    for (int i = 0; i < 6; ++i)
      events.push_back(event("busy" + std::to_string(i), first_.id, 8 + i, 0, 9 + i, 0, 2));
    ASSERT_TRUE(store::upsert_events(*s, events).ok());
    ASSERT_TRUE(store::set_setting(*s, "workspace",
                                   R"([{"root":{"Leaf":{"id":1,"tabs":[2],"active":2}},)"
                                   R"("surfaces":[{"id":2,"kind":"Calendar","title":""}],)"
                                   R"("focused":1,"next":3,"zoomed":null},{},true])")
                    .ok());
    start();
  }
  void start() {
    // What an earlier window drew is no report of this one's.
    for (const char* drawn : {"drawn", "items.txt", "state.txt"}) fs::remove_all(dir_ / drawn);
    app_ = std::make_unique<GuiApp>(dir_);
    ASSERT_TRUE(app_->find_window());
    const auto size = app_->geometry();
    width_ = size.width;
    height_ = size.height;
  }
  void TearDown() override {
    if (app_)
      ui::testing::keep_picture(*app_,
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    app_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // An event on March 3 + day_offset, 2025, New York time unless TZ says otherwise.
  static model::CalEvent event(std::string id, int64_t mailbox, int h0, int m0, int h1, int m1,
                               int day_offset = 0) {
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = 2;
    tm.tm_mday = 3 + day_offset;
    tm.tm_hour = h0;
    tm.tm_min = m0;
    tm.tm_isdst = -1;
    model::CalEvent e;
    e.id = id;
    e.mailbox_id = mailbox;
    e.subject = "Subject " + id;
    e.start = std::mktime(&tm);
    tm.tm_hour = h1;
    tm.tm_min = m1;
    tm.tm_isdst = -1;
    e.end = std::mktime(&tm);
    e.response = model::EventResponse::Organizer;
    return e;
  }

  std::vector<Item> items() const { return ui::testing::read_window_items(dir_ / "items.txt"); }
  std::optional<Item> item(const std::string& text) const {
    for (const auto& i : items())
      if (i.text == text) return i;
    return std::nullopt;
  }
  std::optional<Item> item_starting(const std::string& text) const {
    for (const auto& i : items())
      if (i.text.rfind(text, 0) == 0) return i;
    return std::nullopt;
  }
  std::string state() const { return read_file(dir_ / "state.txt"); }

  // Moves the view and waits until the window drew it. The program takes
  // the order and writes its files between frames: the pointer, moved to
  // and fro over the status bar, brings them.
  void go(const std::string& day, const std::string& mode, int mode_number) {
    std::ofstream(dir_ / "calendar-go.part") << day << ' ' << mode << '\n';
    fs::rename(dir_ / "calendar-go.part", dir_ / "calendar-go");
    const std::string want = std::to_string(mode_number) + " " + day + " ";
    ASSERT_TRUE(wait_for([&] {
      app_->move_to(width_ / 2 + (nudge_++ % 2), height_ - 20);
      return state().rfind(want, 0) == 0;
    })) << state();
  }
  bool shows(const std::string& text) const { return item(text).has_value(); }
  // The block's left bar, in the full calendar colour.
  Rgb bar_pixel(const Item& block) const {
    const auto p = app_->stable_picture();
    return app_->pixel(p, block.x0 + 1, block.cy());
  }

  static inline GuiApp* seed_ = nullptr;
  fs::path dir_;
  std::unique_ptr<GuiApp> app_;
  store::Mailbox first_, second_;
  int width_ = 0, height_ = 0;
  int nudge_ = 0;
};

TEST_F(CalendarWindow, EachModeDrawsTheEventsInTheirCalendarColours) {
  go("2025-03-04", "WorkWeek", 1);
  ASSERT_TRUE(wait_for([&] { return shows("Subject standup") && shows("Subject review"); }));
  const Item standup = *item("Subject standup"), review = *item("Subject review");
  EXPECT_TRUE(ui::testing::near(bar_pixel(standup), kFirst, 6))
      << ui::testing::to_string(bar_pixel(standup));
  EXPECT_TRUE(ui::testing::near(bar_pixel(review), kSecond, 6))
      << ui::testing::to_string(bar_pixel(review));
  // Overlapping: side by side in one column.
  EXPECT_LT(standup.x1, review.x0 + 1);
  // No current-time line on a week of the past.
  const auto p = app_->stable_picture();
  int red = 0;
  for (int y = standup.y0 - 200; y < standup.y1 + 200; ++y)
    for (int x = 0; x < width_; x += 2)
      if (y > 0 && y < height_ && ui::testing::near(app_->pixel(p, x, y), kDanger, 8)) ++red;
  EXPECT_EQ(red, 0);

  go("2025-03-03", "Day", 0);
  ASSERT_TRUE(wait_for([&] { return shows("Subject standup") && !shows("Subject lunch"); }));
  EXPECT_TRUE(ui::testing::near(bar_pixel(*item("Subject standup")), kFirst, 6));

  go("2025-03-05", "Week", 2);
  ASSERT_TRUE(wait_for([&] { return shows("Subject lunch") && shows("Subject busy0"); }));
  EXPECT_TRUE(ui::testing::near(bar_pixel(*item("Subject lunch")), kFirst, 6));

  go("2025-03-05", "Month", 3);
  ASSERT_TRUE(wait_for([&] { return item_starting("9:00am Subject standup").has_value(); }));
  // A timed line's dot is in the calendar colour.
  const Item line = *item_starting("9:00am Subject standup");
  const auto month = app_->stable_picture();
  EXPECT_TRUE(ui::testing::near(app_->pixel(month, line.x0 + 5, line.cy()), kFirst, 10))
      << ui::testing::to_string(app_->pixel(month, line.x0 + 5, line.cy()));
}

TEST_F(CalendarWindow, ClickingABlockOpensTheDetailPanel) {
  go("2025-03-04", "WorkWeek", 1);
  ASSERT_TRUE(wait_for([&] { return shows("Subject standup"); }));
  const Item standup = *item("Subject standup");
  app_->click(standup.cx(), standup.cy());
  ASSERT_TRUE(wait_for([&] {
    return state().find(" standup ") != std::string::npos && shows("\xee\x86\x8e Delete");
  })) << state();
}

TEST_F(CalendarWindow, MoreLineOpensItsDay) {
  go("2025-03-05", "Month", 3);
  ASSERT_TRUE(wait_for([&] { return item_starting("+").has_value(); }));
  const Item more = *item_starting("+");
  EXPECT_NE(more.text.find(" more"), std::string::npos) << more.text;
  app_->click(more.cx(), more.cy());
  ASSERT_TRUE(wait_for([&] { return state().rfind("0 2025-03-05 ", 0) == 0; })) << state();
  ASSERT_TRUE(wait_for([&] {
    for (int i = 0; i < 6; ++i)
      if (!shows("Subject busy" + std::to_string(i))) return false;
    return true;
  }));
}

TEST_F(CalendarWindow, UntickingACalendarRemovesItsBlocks) {
  go("2025-03-04", "WorkWeek", 1);
  ASSERT_TRUE(wait_for([&] { return shows("Subject review"); }));
  const ui::testing::Find tick{second_.display_name, "main"};
  const auto ticked = app_->find(tick);
  ASSERT_TRUE(ticked) << app_->describe_controls();
  EXPECT_TRUE(ticked->checked);
  ASSERT_TRUE(app_->click_on(tick));
  ASSERT_TRUE(wait_for([&] { return !shows("Subject review"); }));
  EXPECT_TRUE(shows("Subject standup"));
  const auto unticked = app_->find(tick);
  ASSERT_TRUE(unticked);
  EXPECT_FALSE(unticked->checked);
}

// As in the demo: an invitation answered from its detail panel is answered in
// the cache at once, whatever the server's queue does with it afterwards.
TEST_F(CalendarWindow, AcceptingADemoInvitationAnswersIt) {
  app_.reset();  // the cache is read before the window starts
  std::optional<model::CalEvent> invite;
  {
    auto s = store::open((dir_ / "cache-demo.db").string());
    ASSERT_TRUE(s.ok());
    const int64_t now = std::time(nullptr);
    auto found = store::events_in_range(*s, now, now + 60 * 86400, {first_.id, second_.id});
    ASSERT_TRUE(found.ok());
    for (const auto& e : *found)
      if (!e.all_day && e.response == model::EventResponse::NotResponded) {
        invite = e;
        break;
      }
  }
  if (!invite) GTEST_SKIP() << "the demo seeded no invitation in the next 60 days";
  start();
  std::tm tm{};
  const time_t starts = static_cast<time_t>(invite->start);
  localtime_r(&starts, &tm);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
  go(day, "Day", 0);
  ASSERT_TRUE(wait_for([&] { return shows(invite->subject); })) << invite->subject;
  const Item block = *item(invite->subject);
  app_->click(block.cx(), block.cy());
  ASSERT_TRUE(wait_for([&] { return shows("\xee\x81\xac Accept"); }));
  const Item accept = *item("\xee\x81\xac Accept");
  app_->click(accept.cx(), accept.cy());
  ASSERT_TRUE(wait_for([&] {
    auto s = store::open((dir_ / "cache-demo.db").string());
    if (!s.ok()) return false;
    auto now = store::events_in_range(*s, invite->start, invite->end, {invite->mailbox_id});
    if (!now.ok()) return false;
    for (const auto& e : *now)
      if (e.id == invite->id) return e.response == model::EventResponse::Accepted;
    return false;
  }));
}

}  // namespace
