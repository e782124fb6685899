// The Auto labels page drawn in the headless test window over a scratch
// cache: the assistant switched off, the first tick, the week link, what each
// frame saves and when it wakes the worker, the label list's buttons and the
// last failure.
#include "ui/autolabel_ui/page.hpp"

#include <gtest/gtest.h>

#include "store/assistant.hpp"
#include "store/store.hpp"
#include "tags/autolabel.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/support/policy_env.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::autolabel_ui {
namespace {

using settings::AutoLabelConfig;
using settings::Label;

// Controls are found and clicked by their exact drawn text, so these must change together with the
// page.
constexpr const char* kTick = "Label new Inbox mail automatically";
constexpr const char* kWeekLink = "Label the last 7 days of Inbox mail too";
// This one is compared with an item's hover text, not its drawn text.
constexpr const char* kRemove = "Remove this label (tagged mail keeps its tag)";

// Draws the page frame by frame, then checks what was drawn, what was saved and how often the
// worker was woken. The configuration is read back from the store each time, so a change that was
// only held in memory would fail.
class AutoLabelsPage : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(1400, 1600);
    // Comes after the base set-up because the policy environment uses the directory that holds the
    // fixture's store.
    policy_.emplace(std::filesystem::path(path()).parent_path());
    auto [tx, rx] = util::make_channel<util::Wake>();
    // The test takes the worker's place: the page sends its wakes into this channel and the test
    // keeps the receiving end to count them.
    app_.engine->autolabel = tx;
    wakes_ = std::move(rx);
  }
  void TearDown() override {
    // Reverse of the set-up order, so the policy environment is gone before the base fixture is
    // torn down.
    policy_.reset();
    Actions::TearDown();
  }
  void use_policy(const std::string& json) { policy_->use(json); }
  std::function<void()> body() {
    return [this] { show_auto_labels_page(app_); };
  }
  // Draws a new frame before looking. A plain window_.find reads the frame drawn last, so call
  // this first whenever the state has changed.
  bool shows(const std::string& text) {
    window_.frame(body());
    return window_.find(text) != nullptr;
  }
  AutoLabelConfig stored() { return tags::load_autolabel_settings(db()); }
  void save(const AutoLabelConfig& config) { tags::save_autolabel_settings(db(), config); }
  // Empties the channel as it counts, so each call returns the wakes since the previous one.
  size_t wakes() {
    size_t n = 0;
    while (wakes_.try_recv().value) ++n;
    return n;
  }
  // Also draws a frame. Items come back in drawing order, which lets a test take the first label's
  // button as element 0.
  std::vector<widgets::DrawnItem> drawn_with_hover(const std::string& hover) {
    std::vector<widgets::DrawnItem> out;
    for (const auto& i : window_.frame(body()))
      if (i.hover == hover) out.push_back(i);
    return out;
  }

  std::optional<ui::testing::PolicyEnv> policy_;
  util::Receiver<util::Wake> wakes_;
  ui::testing::TestWindow window_;
};

TEST_F(AutoLabelsPage, TheAssistantTurnedOffLeavesOnlyTheNoticeAndItsLink) {
  // The two ways the assistant is turned off: by policy, or by the user's own setting at "0". A
  // null second value leaves that setting untouched.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"DisableAI": true})", nullptr},
      {"", "0"},
  };
  for (const auto& [policy, ai_enabled] : cases) {
    use_policy(policy);
    if (ai_enabled) {
      ASSERT_TRUE(store::set_setting(db(), "ai_enabled", ai_enabled).ok());
    }
    window_.frame(body());
    // Comparing the complete list of texts also proves that the tick, the label list and the
    // buttons are absent.
    EXPECT_EQ(window_.texts(),
              (std::vector<std::string>{
                  "New Inbox mail is sorted into labels by AI. A label is a tag, so it also shows "
                  "in Outlook, and each label can mark mail read or archive it.",
                  "Auto labels use the assistant, which is turned off.", "Assistant settings"}));
    // Put back each time round, because the previous click left the tab on Assistant and the check
    // below would pass without any click.
    app_.settings_tab = mod::SettingsTab::AutoLabels;
    ASSERT_TRUE(window_.click("Assistant settings", body()));
    EXPECT_EQ(app_.settings_tab, mod::SettingsTab::Assistant);
    EXPECT_FALSE(store::get_setting(db(), "auto_labels")) << "nothing saved";
  }
}

TEST_F(AutoLabelsPage, TheFirstTickStartsNowAndTheWeekLinkReachesBack) {
  EXPECT_FALSE(shows("Nothing labelled in the last 7 days yet."));
  EXPECT_TRUE(
      window_.find("Sends the sender, subject and first lines of each new Inbox message to your "
                   "organization's YLVAN gateway."));
  ASSERT_TRUE(window_.click(kTick, body()));
  EXPECT_TRUE(stored().enabled);
  // Labelling starts from the moment of the tick, taken from the fake host's clock, so older mail
  // is left alone. The same save writes out the standard labels.
  EXPECT_EQ(stored().since, host_.wall);
  EXPECT_EQ(stored().labels, tags::standard_labels());
  EXPECT_EQ(wakes(), 1u);
  EXPECT_TRUE(shows("Nothing labelled in the last 7 days yet."));
  const auto* week = window_.find(kWeekLink);
  ASSERT_TRUE(week);
  EXPECT_EQ(week->hover, "Also sorts mail that arrived in the week before you turned this on");

  ASSERT_TRUE(window_.click(kWeekLink, body()));
  // 604800 seconds are 7 days of 86400. The wake after it counts 1, not 2, because the earlier
  // count emptied the channel.
  EXPECT_EQ(stored().since, host_.wall - 604800);
  EXPECT_EQ(wakes(), 1u);
  // Once the start has moved back, the link has nothing more to do and disappears.
  EXPECT_FALSE(shows(kWeekLink));

  // Unticking keeps the moment and wakes nobody; the list stays editable.
  ASSERT_TRUE(store::set_setting(db(), "auto_labels_error",
                                 std::to_string(host_.wall - 60) + "\x1f"
                                                                   "Stopped")
                  .ok());
  // The stored failure is a time in seconds, the separator \x1f and the message. It is one minute
  // old here, so it is shown.
  EXPECT_TRUE(shows("Last try failed: Stopped. It retries on its own."));
  ASSERT_TRUE(window_.click(kTick, body()));
  EXPECT_FALSE(stored().enabled);
  EXPECT_EQ(stored().since, host_.wall - 604800);
  EXPECT_EQ(wakes(), 0u);
  EXPECT_FALSE(shows("Nothing labelled in the last 7 days yet."));
  // Looks at the frame that the line above has just drawn. With labelling off, neither the week's
  // counts nor the failure appears, though the failure is still stored.
  EXPECT_FALSE(window_.find("Last try failed: Stopped. It retries on its own."));
  EXPECT_EQ(drawn_with_hover("Label name").size(), 5u);

  // Ticked again it resumes from the old moment, and wakes the worker.
  ASSERT_TRUE(window_.click(kTick, body()));
  // Still a week back: only a first tick sets the start to now. Resetting it here would skip mail
  // that arrived while labelling was off.
  EXPECT_EQ(stored().since, host_.wall - 604800);
  EXPECT_EQ(wakes(), 1u);
}

TEST_F(AutoLabelsPage, TheWeekShowsWhatWasLabelled) {
  // Starts an hour ago, less than a week, so the week link is still offered.
  save({true, host_.wall - 3600, tags::standard_labels()});
  ASSERT_TRUE(store::set_autolabel(db(), "a1", "News").ok());
  ASSERT_TRUE(store::set_autolabel(db(), "a2", "News").ok());
  ASSERT_TRUE(store::set_autolabel(db(), "a3", "Receipts").ok());
  ASSERT_TRUE(store::set_autolabel(db(), "a4", "").ok());
  window_.frame(body());
  const auto texts = window_.texts();
  const auto at = std::find(texts.begin(), texts.end(), "Last 7 days:");
  ASSERT_NE(at, texts.end());
  EXPECT_EQ(*(at + 1), "News 2");
  EXPECT_EQ(*(at + 2), "Receipts 1");
  // The link follows directly after Receipts, so the fourth message adds no entry to the counts.
  EXPECT_EQ(*(at + 3), kWeekLink);
  EXPECT_EQ(wakes(), 0u) << "drawing alone neither saves nor wakes";
}

TEST_F(AutoLabelsPage, AddedLabelsAreCustomCranberryAndLabelOnly) {
  const std::string add = "\xee\x84\xbd  Add a label";
  ASSERT_TRUE(window_.click(add, body()));
  ASSERT_TRUE(window_.click(add, body()));
  const auto labels = stored().labels;
  // Nothing was saved before the first click, yet 7 labels are stored: adding one saves the 5
  // standard labels along with it.
  ASSERT_EQ(labels.size(), 7u);
  for (size_t i = 5; i < 7; ++i) {
    // Indexes 5 and 6 give custom1 and custom2, so the second label doesn't reuse the first one's
    // id.
    EXPECT_EQ(labels[i].id, "custom" + std::to_string(i - 4));
    EXPECT_EQ(labels[i].name, "");
    EXPECT_EQ(labels[i].description, "");
    EXPECT_TRUE(labels[i].enabled);
    EXPECT_EQ(labels[i].color, 9);
    EXPECT_EQ(labels[i].action, settings::LabelAction::Tag);
  }
  EXPECT_TRUE(tags::active_labels(stored()).size() == 5u) << "unnamed labels aren't offered";
  // The action box is found by a hover value ending in the label's id, which picks out the second
  // added label.
  const auto combos = drawn_with_hover("al-actioncustom2");
  ASSERT_EQ(combos.size(), 1u);
  EXPECT_EQ(combos[0].text, "Label only");
  EXPECT_EQ(wakes(), 0u) << "off: nothing to wake for";
}

TEST_F(AutoLabelsPage, RestoreAddsBackOnlyWhatWasRemoved) {
  auto config = stored();
  // Label 0 keeps its id under a new name, and label 1 keeps its name under a new id. Either match
  // is enough for a standard label to count as present, so restoring must change nothing.
  config.labels[0].name = "Promotions";
  config.labels[1].id = "mine";  // Cold pitch kept under another id
  save(config);
  const char* restore = "Restore the standard labels";
  window_.frame(body());
  EXPECT_EQ(window_.find(restore)->hover,
            "Adds back any of Marketing, Cold pitch, Social, News and Receipts that you removed");
  ASSERT_TRUE(window_.click(restore, body()));
  EXPECT_EQ(stored(), config) << "a renamed or re-identified label still counts";

  // Remove the first (Promotions, id marketing) and restore it.
  const auto removes = drawn_with_hover(kRemove);
  ASSERT_EQ(removes.size(), 5u);
  // Removes the first label for good: neither its id nor its name is left in the list, so the next
  // restore sees it as missing.
  window_.click_at(removes[0], body());
  ASSERT_EQ(stored().labels.size(), 4u);
  EXPECT_EQ(stored().labels[0].name, "Cold pitch");
  ASSERT_TRUE(window_.click(restore, body()));
  const auto labels = stored().labels;
  ASSERT_EQ(labels.size(), 5u);
  // The label returns at the end of the list, not in its old place, and in its standard form: the
  // name "Promotions" is not brought back.
  EXPECT_EQ(labels.back(), tags::standard_labels()[0]);
  EXPECT_EQ(labels[0].id, "mine");
}

TEST_F(AutoLabelsPage, AFailureShowsForHalfAnHour) {
  save({true, host_.wall - 3600, tags::standard_labels()});
  struct Case {
    std::string stored;
    bool shown;
  };
  // Builds the stored form up to the separator, for a failure that happened the given number of
  // seconds ago.
  const auto at = [&](int64_t ago) { return std::to_string(host_.wall - ago) + "\x1f"; };
  // The limit is 1800 seconds: 1799 still shows and 31 minutes, 1860 seconds, doesn't. A leading
  // "+" is accepted in the time, but a word in its place or a missing separator hides the failure.
  // A message that already ends in a full stop doesn't get a second one.
  const Case cases[] = {
      {at(29 * 60) + "the AI's answer couldn't be read", true},
      {at(1799) + "the AI's answer couldn't be read", true},
      {at(31 * 60) + "the AI's answer couldn't be read", false},
      {"+" + at(60) + "the AI's answer couldn't be read", true},
      {"soon\x1f"
       "the AI's answer couldn't be read",
       false},
      {"the AI's answer couldn't be read", false},
      {at(60) + "the AI's answer couldn't be read.", true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store::set_setting(db(), "auto_labels_error", c.stored).ok());
    EXPECT_EQ(shows("Last try failed: the AI's answer couldn't be read. It retries on its own."),
              c.shown)
        << c.stored;
  }
}

TEST_F(AutoLabelsPage, ThePrivacyLineNamesTheEffectiveEngine) {
  ASSERT_TRUE(store::set_setting(db(), "ai_engine", "codex-subscription").ok());
  EXPECT_TRUE(
      shows("Sends the sender, subject and first lines of each new Inbox message to "
            "OpenAI, through Codex on this computer."));
  // The policy outranks the engine the user chose. The stored choice stays codex-subscription, so
  // a line built from the setting alone would name the wrong receiver.
  use_policy(R"({"AIGatewayOnly": true})");
  EXPECT_TRUE(
      shows("Sends the sender, subject and first lines of each new Inbox message to your "
            "organization's YLVAN gateway."));
  ASSERT_TRUE(window_.click("Change", body()));
  EXPECT_EQ(app_.settings_tab, mod::SettingsTab::Assistant);
}

}  // namespace
}  // namespace ui::autolabel_ui
