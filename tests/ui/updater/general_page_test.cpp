// The General settings page over a scratch cache: what it shows for stored
// values, and that it writes a key only when its control is changed.
#include "ui/dialogs/general_page.hpp"

#include <gtest/gtest.h>

#include "store/store.hpp"
#include "ui/dialogs/settings_window.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::dialogs {
namespace {

// Halves print without trailing zeros, and minus zero must print as "0", so a stored value never
// reads "-0".
TEST(GeneralTexts, FloatsAndUndoChoices) {
  const std::pair<float, const char*> texts[] = {{0, "0"}, {-0.0f, "0"},  {0.5f, "0.5"},
                                                 {1, "1"}, {2.5f, "2.5"}, {10, "10"}};
  for (const auto& [v, text] : texts) EXPECT_EQ(float_text(v), text);
  // Steps are half seconds held between 0 and 10: 2.76 is nearer 3 than 2.5, 0.2 falls to 0, and
  // -1 and 11 stop at the ends.
  const std::pair<float, float> steps[] = {{2.4f, 2.5f}, {2.76f, 3}, {-1, 0}, {11, 10}, {0.2f, 0}};
  for (const auto& [v, step] : steps) EXPECT_EQ(mark_read_step(v), step) << v;
  EXPECT_EQ(undo_send_label(0), "Off");
  EXPECT_EQ(undo_send_label(15), "15 seconds");
  EXPECT_EQ(undo_send_choices().size(), 5u);
}

// Each test draws the page against the base fixture's app and store, then compares three things:
// the text drawn, the key stored and the preference in memory.
class GeneralPage : public mod::testing::Actions {
 protected:
  void SetUp() override {
    // The base runs first, because the next line dereferences the store in app_.
    Actions::SetUp();
    const store::Store& s = *app_.store;
    // Preferences come from the same store the page writes to, so an empty store gives the real
    // defaults instead of values set by hand.
    app_.prefs =
        mod::read_preferences([&s](const std::string& k) { return store::get_setting(s, k); });
    // The hook only counts, so a test can tell how many times a click asked for the logos to be
    // cleared.
    app_.clear_brand_logos_hook = [this](mod::App&) { ++cleared_; };
  }
  void draw() { general_page(app_); }
  // The table fits its columns over the first frames; clicks wait for that.
  void settle(const std::function<void()>& body) {
    for (int i = 0; i < 3; ++i) window_.frame(body);
  }
  // An empty optional means the key was never written, which the tests must tell apart from a
  // stored "0".
  std::optional<std::string> stored(const char* key) {
    return store::get_setting(*app_.store, key);
  }
  void store_value(const char* key, const char* value) {
    ASSERT_TRUE(store::set_setting(*app_.store, key, value).ok());
  }
  bool shown(const std::string& t) { return window_.find(t) != nullptr; }
  testing::TestWindow window_;
  int cleared_ = 0;
};

// Drawing alone must leave the store untouched; otherwise today's defaults would be frozen as if
// the user had chosen them. Several frames are drawn in case a later one writes.
TEST_F(GeneralPage, NothingStoredShowsTheDefaultsAndWritesNothing) {
  for (int i = 0; i < 3; ++i) window_.frame([this] { draw(); });
  EXPECT_EQ(app_.prefs.mark_read_secs, 1);
  EXPECT_TRUE(app_.prefs.notifications);
  EXPECT_TRUE(shown("5 seconds"));
  EXPECT_TRUE(shown("Show verified brand logos (BIMI)"));
  EXPECT_TRUE(shown("Updates"));
  for (const char* key :
       {"mark_read_secs", "notifications", "undo_send_secs", "bimi", "auto_update"})
    EXPECT_FALSE(stored(key)) << key;
  // The notifications box was ticked: a click turns it off.
  ASSERT_TRUE(window_.click("Show a desktop notification", [this] { draw(); }));
  // The click has to reach both the store and the loaded preferences: the first lasts, the second
  // is what the running program reads.
  EXPECT_EQ(stored("notifications"), "0");
  EXPECT_FALSE(app_.prefs.notifications);
}

// Negative and unreadable values fall back to the default of 5 seconds, while "0" is a valid
// choice and shows as Off. The value is changed between frames without reloading the preferences,
// so the page has to read this key from the store as it draws.
TEST_F(GeneralPage, TheUndoSendComboShowsTheStoredDelay) {
  const std::pair<const char*, const char*> cases[] = {
      {"15", "15 seconds"}, {"-5", "5 seconds"}, {"abc", "5 seconds"}, {"0", "Off"}};
  for (const auto& [value, label] : cases) {
    store_value("undo_send_secs", value);
    window_.frame([this] { draw(); });
    EXPECT_TRUE(shown(label)) << value;
  }
  store_value("undo_send_secs", "15");
  ASSERT_TRUE(window_.click("15 seconds", [this] { draw(); }));  // opens the list
  ASSERT_TRUE(window_.click("10 seconds", [this] { draw(); }));
  EXPECT_EQ(stored("undo_send_secs"), "10");
  // The closed combo is found by the text it shows, so after the last pick it has to be clicked as
  // "10 seconds", no longer "15 seconds".
  ASSERT_TRUE(window_.click("10 seconds", [this] { draw(); }));
  ASSERT_TRUE(window_.click("Off", [this] { draw(); }));
  EXPECT_EQ(stored("undo_send_secs"), "0");
}

// The stored "false" counts as on, so the first click turns the logos off and writes "0". The hook
// must run for both directions, hence 1 and then 2.
TEST_F(GeneralPage, BrandLogosCountAnythingButZeroAsOnAndClearTheCache) {
  store_value("bimi", "false");
  settle([this] { draw(); });
  ASSERT_TRUE(window_.click("Show verified brand logos (BIMI)", [this] { draw(); }));
  EXPECT_EQ(stored("bimi"), "0");
  EXPECT_EQ(cleared_, 1);
  ASSERT_TRUE(window_.click("Show verified brand logos (BIMI)", [this] { draw(); }));
  EXPECT_EQ(stored("bimi"), "1");
  EXPECT_EQ(cleared_, 2);
}

TEST_F(GeneralPage, TheSliderWritesItsShortestText) {
  settle([this] { draw(); });
  const auto* slider = window_.find("mark-read");
  ASSERT_TRUE(slider);
  // The slider's far left is 0.
  auto at_left = *slider;
  // Narrowing the box to 2 pixels keeps the click at the very start of the track, wherever in the
  // box it lands.
  at_left.max.x = at_left.min.x + 2;
  window_.click_at(at_left, [this] { draw(); });
  EXPECT_EQ(stored("mark_read_secs"), "0");
  EXPECT_EQ(app_.prefs.mark_read_secs, 0);
  // A quarter of the way along is 2.5 once on its half-second step.
  auto quarter = *slider;
  const float grab = 10;  // the toolkit's smallest grab
  // The grab's centre travels the width less one grab, starting half a grab in. On a slider 210
  // wide that is 5 + 200 * 0.25 = 55 pixels from the left. Equal left and right edges leave the
  // click a single x.
  quarter.min.x = quarter.max.x =
      slider->min.x + grab / 2 + (slider->max.x - slider->min.x - grab) * 0.25f;
  window_.click_at(quarter, [this] { draw(); });
  EXPECT_EQ(stored("mark_read_secs"), "2.5");
  // 2.5 has an exact binary form, so comparing a float with a double is exact here.
  EXPECT_EQ(app_.prefs.mark_read_secs, 2.5);
}

// The whole settings window is drawn here, since the button changes the tab, which the page alone
// wouldn't show.
TEST_F(GeneralPage, ManageSignaturesKeepsTheWindowAndTheConnectionEdits) {
  app_.settings_open = true;
  app_.settings_tab = mod::SettingsTab::General;
  // The form is an edited copy of the configuration. Changing tabs must not rebuild it, or text
  // typed but not yet applied would be lost.
  app_.conn_form = app_.config;
  app_.conn_form->client_id = "typed but not applied";
  settle([this] { settings_window(app_); });
  ASSERT_TRUE(window_.click("\xee\x93\xb0  Manage signatures\xe2\x80\xa6",
                            [this] { settings_window(app_); }));
  EXPECT_EQ(app_.settings_tab, mod::SettingsTab::Signatures);
  EXPECT_TRUE(app_.settings_open);
  ASSERT_TRUE(app_.conn_form);
  EXPECT_EQ(app_.conn_form->client_id, "typed but not applied");
}

TEST_F(GeneralPage, TheStartUpTimeIsShown) {
  app_.startup_ms = 412;
  window_.frame([this] { draw(); });
  EXPECT_TRUE(shown("Startup: cache opened and first view rendered in 412 ms"));
}

}  // namespace
}  // namespace ui::dialogs
