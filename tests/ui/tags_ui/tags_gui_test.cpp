// The tag picker in the real window under Xvfb, on the demo account,
// checked in the change queue and the tag list the window writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::press;
using ui::testing::type_text;
using ui::testing::wait_for;

// The list's second row in All Inboxes, opened once its mail is there.
bool open_second_row(GuiApp& app) {
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  if (!wait_for([&] { return !cache_text(app, "SELECT id FROM messages").empty(); },
                ui::testing::kDemoReady))
    return false;
  app.stable_picture();
  app.click(ui::testing::kListX, ui::testing::kSecondRowY);
  app.stable_picture();
  return true;
}

// The folder pane's Tags section: its first row's middle, rows 29 apart,
// and the column of the rows' tag glyphs.
constexpr int kFirstTagY = 424 + ui::testing::kRibbonBand, kTagRowHeight = 29, kGlyphX0 = 96,
              kGlyphX1 = 120;

// Whether a pixel of the glyph column beside the row is coloured (the
// folders' glyphs are grey).
bool coloured_glyph(const GuiApp& app, const ui::testing::Picture& p, int mid) {
  for (int y = mid - 8; y <= mid + 8; ++y)
    for (int x = kGlyphX0; x <= kGlyphX1; ++x) {
      const auto c = app.pixel(p, x, y);
      const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
      if (hi - lo > 60) return true;
    }
  return false;
}

TEST(TagPicker, CreatesAndAppliesThenTogglesWhileItStaysOpen) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(open_second_row(app)) << app.title();
  // The demo's six tags in the folder pane, each glyph in its colour.
  ASSERT_TRUE(
      wait_for([&] { return !cache_text(app, "SELECT v FROM settings WHERE k = 'tags'").empty(); },
               ui::testing::kDemoReady));
  const auto shown = app.stable_picture();
  for (int row = 0; row < 6; ++row)
    EXPECT_TRUE(coloured_glyph(app, shown, kFirstTagY + row * kTagRowHeight)) << row;
  EXPECT_FALSE(coloured_glyph(app, shown, kFirstTagY + 7 * kTagRowHeight + 20));

  // A new name and Enter: made and applied to the open message (the demo
  // replays the queued change at once), and the card closed. Typed again
  // only while no message has it: a loaded machine can drop the first
  // letters typed into a field that just took the keyboard.
  const std::string carrying = "SELECT id FROM messages WHERE categories LIKE '%Zebra%'";
  for (int attempt = 0; attempt < 3 && cache_text(app, carrying).empty(); ++attempt) {
    if (attempt > 0) {
      press(app, "Escape");  // the card of the attempt before, if it stayed
      GuiApp::pause(500);
    }
    press(app, "ctrl+t");
    GuiApp::pause(1500);
    type_text(app, "Zebra");
    press(app, "Return");
    wait_for([&] { return !cache_text(app, carrying).empty(); }, 20s);
  }
  ASSERT_FALSE(cache_text(app, carrying).empty()) << "the new tag isn't on a message";
  const std::string id = cache_text(app, carrying);
  EXPECT_TRUE(has(cache_text(app, "SELECT v FROM settings WHERE k = 'tags'"), "\"Zebra\""));
  auto categories = [&] {
    return cache_text(app, "SELECT categories FROM messages WHERE id = ?1", id);
  };
  const bool had_green = has(categories(), "Green category");

  // A fresh card (a card left open would still hold "Zebra"): Arrow Down
  // and Enter toggle the second tag, Green, and the card stays open for a
  // name typed next.
  press(app, "ctrl+t");
  GuiApp::pause(1500);
  press(app, "Down");
  GuiApp::pause(800);
  press(app, "Return");
  EXPECT_TRUE(wait_for([&] { return has(categories(), "Green category") != had_green; }, 30s))
      << categories();
  EXPECT_TRUE(has(categories(), "Zebra")) << categories();
  GuiApp::pause(1500);
  type_text(app, "Yak");
  press(app, "Return");
  EXPECT_TRUE(wait_for([&] { return has(categories(), "Yak"); }, 30s))
      << "the card closed after the toggle: " << categories();
}

}  // namespace
