// The week grid's blocks when many events overlap: too narrow to read, they
// merge into one counted block per hour that lists them, and the draw list
// stays as short as the hours shown, however many events they hold. New York
// time, the week of Wednesday, March 12, 2025.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "store/events.hpp"
#include "ui/calendar/view.hpp"
#include "ui/calendar_view/calendar_view.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::calendar {
namespace {

using mod::testing::local_time;
using widgets::DrawnItem;

struct DrawCounts {
  int vertices = 0, commands = 0;
};

// The last frame's draw list of the time grid's scroll area.
DrawCounts grid_counts() {
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("/cal-grid") != std::string_view::npos)
      return {w->DrawList->VtxBuffer.Size, w->DrawList->CmdBuffer.Size};
  ADD_FAILURE() << "no time grid";
  return {};
}

class WeekGrid : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    app_.actions.calendar = new_calendar_view(now_);
  }

  void add(const std::string& id, int64_t start, int64_t end) {
    model::CalEvent e;
    e.id = id;
    e.mailbox_id = me_;
    e.subject = "Subject " + id;
    e.start = start;
    e.end = end;
    events_.push_back(std::move(e));
  }
  // Like the benchmark's week: 200 hour-long events a day from 8:00, five
  // at each quarter hour, so 20 run at once and each hour holds 20 starts.
  void add_crowded_week(int count) {
    for (int n = 0; n < count; ++n) {
      const int64_t start = local_time(2025, 3, 10 + n % 5, 8) + (n / 5 % 40) * 900;
      add("e" + std::to_string(n), start, start + 3600);
      events_.back().subject = "Meeting number " + std::to_string(n);
    }
  }
  void save() {
    ASSERT_TRUE(store::upsert_events(db(), events_).ok());
    events_.clear();
    app_.actions.calendar.dirty = true;
  }
  // Two frames: the first scroll is applied in the second.
  void frames() {
    window_.frame(body_);
    window_.frame(body_);
  }
  // The whole day in sight.
  static void tall() { ImGui::GetIO().DisplaySize = ImVec2(1400, 1700); }

  // Right of the side panel, whose "Upcoming" lists events too.
  std::vector<const DrawnItem*> buttons_from(const std::string& prefix) {
    std::vector<const DrawnItem*> out;
    for (const DrawnItem& i : last_)
      if (i.kind == DrawnItem::Kind::Button && i.text.starts_with(prefix) && i.min.x > 260)
        out.push_back(&i);
    return out;
  }
  bool titled(const std::string& text) const {
    for (const DrawnItem& i : last_)
      if (i.kind == DrawnItem::Kind::Text && i.text == text && i.min.x > 260) return true;
    return false;
  }
  void frame() { last_ = window_.frame(body_); }

  std::vector<model::CalEvent> events_;
  std::vector<DrawnItem> last_;
  ui::testing::TestWindow window_;
  std::function<void()> body_ = [this] { show_calendar_pane(app_); };
};

TEST_F(WeekGrid, AThousandOverlappingEventsDrawAsOneCountedBlockPerHour) {
  tall();
  frames();
  const DrawCounts bare = grid_counts();
  add_crowded_week(600);  // twelve an hour: the counts have as many digits
  save();
  frames();
  const DrawCounts fewer = grid_counts();
  add_crowded_week(1000);
  save();
  frames();
  frame();
  const DrawCounts full = grid_counts();
  ASSERT_EQ(app_.actions.calendar.events.size(), 1000u);

  // The list grows with the hours, not with the events in them: one
  // event's own block alone took some 56 vertices.
  EXPECT_EQ(full.vertices, fewer.vertices);
  EXPECT_LT(full.vertices - bare.vertices, 3 * 1000) << bare.vertices << " " << full.vertices;
  EXPECT_LE(full.commands, bare.commands + 1) << bare.commands << " " << full.commands;

  // 8:00 to 17:00, five days: fifty blocks of twenty, no event on its own.
  const auto merged = buttons_from("+");
  ASSERT_EQ(merged.size(), 50u) << ::testing::PrintToString(window_.texts());
  size_t counted = 0;
  for (const DrawnItem* m : merged) {
    EXPECT_EQ(m->text, "+20");
    counted += std::stoul(m->text.substr(1));
  }
  EXPECT_EQ(counted, 1000u);
  EXPECT_TRUE(buttons_from("Meeting number").empty());
  EXPECT_FALSE(titled("Meeting number 0"));
}

TEST_F(WeekGrid, ACountedBlockListsItsEventsAndPicksOne) {
  tall();
  add_crowded_week(1000);
  save();
  frames();
  // Monday 8:00 to 9:00 comes first: the starts at 8:00, 8:15, 8:30, 8:45.
  ASSERT_TRUE(window_.click("+20", body_));
  frame();
  const auto rows = buttons_from("8:");
  ASSERT_EQ(rows.size(), 20u) << ::testing::PrintToString(window_.texts());
  EXPECT_EQ(rows.front()->text, "8:00 AM  Meeting number 0");
  EXPECT_EQ(rows.back()->text, "8:45 AM  Meeting number 815");
  const auto row = buttons_from("8:15 AM  Meeting number 205");
  ASSERT_EQ(row.size(), 1u);
  window_.click_at(*row.front(), body_);
  EXPECT_EQ(app_.actions.calendar.selected, "e205");
  EXPECT_FALSE(app_.actions.calendar.editor);
  frame();
  EXPECT_TRUE(buttons_from("8:15 AM").empty());  // the list closed
}

TEST_F(WeekGrid, AMergedClusterOverMidnightIsCountedOnBothDays) {
  tall();
  for (int i = 0; i < 12; ++i)
    add("late" + std::to_string(i), local_time(2025, 3, 11, 23), local_time(2025, 3, 12, 1));
  save();
  frames();
  frame();
  const auto merged = buttons_from("+");
  ASSERT_EQ(merged.size(), 2u);
  // Tuesday from 23:00 to its end, Wednesday from its start to 1:00.
  EXPECT_EQ(merged[0]->text, "+12");
  EXPECT_EQ(merged[1]->text, "+12");
  EXPECT_LT(merged[0]->min.x, merged[1]->min.x);
  EXPECT_NEAR(merged[0]->max.y - merged[0]->min.y, 46 - 2, 0.5);
  EXPECT_NEAR(merged[1]->max.y - merged[1]->min.y, 46 - 2, 0.5);
  EXPECT_NEAR(merged[1]->min.y + 23 * 46, merged[0]->min.y, 0.5);
}

// How a few overlapping events draw at 9:00 on Wednesday: each column of a
// 213-pixel day is (213 − 6) / n wide.
TEST_F(WeekGrid, AFewOverlappingEventsKeepTheirOwnBlocks) {
  struct Case {
    int overlapping;
    bool own_blocks, titled;
  };
  for (const Case c : {Case{2, true, true}, Case{6, true, false}, Case{12, false, false}}) {
    SCOPED_TRACE(c.overlapping);
    app_.actions.calendar = new_calendar_view(now_);
    exec("DELETE FROM events");
    for (int i = 0; i < c.overlapping; ++i)
      add("w" + std::to_string(c.overlapping) + "-" + std::to_string(i), local_time(2025, 3, 12, 9),
          local_time(2025, 3, 12, 10));
    save();
    frames();
    frame();
    const std::string first = "Subject w" + std::to_string(c.overlapping) + "-0";
    EXPECT_EQ(buttons_from("Subject w").size(), c.own_blocks ? size_t(c.overlapping) : 0u);
    EXPECT_EQ(titled(first), c.titled);
    const auto merged = buttons_from("+");
    if (c.own_blocks) {
      EXPECT_TRUE(merged.empty());
    } else {
      ASSERT_EQ(merged.size(), 1u);
      EXPECT_EQ(merged[0]->text, "+" + std::to_string(c.overlapping));
    }
  }
}

}  // namespace
}  // namespace ui::calendar
