// The when pop-up: its choices, keys, place and texts, and a few frames of
// the real drawing on a toolkit context without a window.
#include <gtest/gtest.h>

#include "ui/mod/local_time.hpp"
#include "ui/remind_ui/headless.hpp"
#include "ui/remind_ui/when_popup.hpp"

namespace ui::remind_ui {
namespace {

using compose::WhenOutcome;
using compose::WhenPopup;
using Kind = WhenOutcome::Kind;
using testing::Headless;

// Checks the pop-up in two layers. The choices, key handling, card place, texts and icons are
// called as plain functions with a fixed now_, so the expected times can be written out. Then
// show_when_popup is drawn in Headless frames, where typed text, keys and clicks have to pass
// through the toolkit and come back as a WhenOutcome. The WhenPopup object carries phrase,
// highlight and focus from one frame to the next, so the order of the frames matters.
class WhenPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zone is set before any local time is worked out, so now_ and the expected times share
    // it.
    mod::testing::use_zone();
    now_ = mod::testing::local_time(2025, 3, 12, 10, 10);  // a Wednesday morning
  }
  // Keeps the labels only; a phrase read as a time shows up here as one empty string.
  std::vector<std::string> labels(std::string_view phrase) {
    std::vector<std::string> out;
    for (const auto& c : when_choices(phrase, now_)) out.push_back(c.label);
    return out;
  }
  int64_t now_ = 0;
};

TEST_F(WhenPopupTest, ChoicesFollowThePhrase) {
  std::vector<std::string> presets;
  for (const auto& c : when::quick_choices(now_)) presets.push_back(c.label);
  ASSERT_GE(presets.size(), 4u);
  EXPECT_EQ(labels(""), presets);
  // Spaces alone count as no phrase.
  EXPECT_EQ(labels("   "), presets);
  // A phrase that reads is the only row, even where a label holds it.
  const auto typed = when_choices("tomorrow 9am", now_);
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].label, "");
  EXPECT_EQ(typed[0].at, mod::testing::local_time(2025, 3, 13, 9, 0));
  // Not a time, so it filters the labels, ignoring case and outer spaces. It matches inside words
  // too: "weekend" and "weeks" both pass.
  EXPECT_EQ(labels(" WEEK "),
            (std::vector<std::string>{"This weekend", "Next week", "In two weeks"}));
  // Neither a time nor part of a label, so there are no rows at all.
  EXPECT_EQ(labels("zzz"), std::vector<std::string>{});
}

TEST_F(WhenPopupTest, KeysMoveTheHighlightRoundAndChoose) {
  const auto choices = when_choices("", now_);
  const size_t n = choices.size();
  WhenPopup popup;
  // Up from row 0 wraps to the last row, and the Down after it wraps back to 0. One more Down
  // gives row 1, which is why Enter returns choices[1].
  EXPECT_EQ(when_keys(popup, choices, {.up = true}).kind, Kind::Open);
  EXPECT_EQ(popup.highlighted, n - 1);
  when_keys(popup, choices, {.down = true});
  EXPECT_EQ(popup.highlighted, 0u);
  when_keys(popup, choices, {.down = true});
  const auto chosen = when_keys(popup, choices, {.enter = true});
  EXPECT_EQ(chosen.kind, Kind::Chosen);
  EXPECT_EQ(chosen.moment, choices[1].at);
  EXPECT_EQ(when_keys(popup, choices, {.escape = true}).kind, Kind::Cancelled);

  // A shorter list pulls the highlight to its last row; none leaves 0.
  popup.highlighted = n - 1;
  const auto week = when_choices("week", now_);
  // No key is pressed: the highlight is pulled into range on each call, here from n - 1 to 2, as
  // "week" leaves three rows.
  when_keys(popup, week, {});
  EXPECT_EQ(popup.highlighted, week.size() - 1);
  // With no rows, Up has nowhere to wrap to and Enter has nothing to choose, so the pop-up stays
  // open. Escape still works.
  EXPECT_EQ(when_keys(popup, {}, {.up = true, .enter = true}).kind, Kind::Open);
  EXPECT_EQ(popup.highlighted, 0u);
  EXPECT_EQ(when_keys(popup, {}, {.escape = true}).kind, Kind::Cancelled);
}

TEST_F(WhenPopupTest, CardPlace) {
  const auto narrow = when_card(400, 900);
  // 400 less 16 on each side is 368. On a width of 1600 the card stops at 460.
  EXPECT_EQ(narrow.width, 368);
  EXPECT_EQ(narrow.x, 16);
  EXPECT_EQ(narrow.y, 120);
  // A top of 80 on a height of 500 is 16 percent. The same share would give 48 on 300 and 144 on
  // 900, but the card is held at 56 and 120 there.
  EXPECT_EQ(when_card(400, 300).y, 56);
  EXPECT_EQ(when_card(1600, 500).y, 80);
  EXPECT_EQ(when_card(1600, 500).width, 460);
}

TEST_F(WhenPopupTest, TextsAndIcons) {
  WhenPopup popup;
  // Without message_ids the pop-up is for sending later; once they are set it speaks of snoozing,
  // and the wording depends on how many there are.
  EXPECT_EQ(when_explanation(popup),
            "Sent from this computer at that time, so it needs to be on. You can change or cancel "
            "it from the status bar.");
  EXPECT_EQ(when_hint(popup), "Send later\xe2\x80\xa6  try \xe2\x80\x9ctomorrow 9am\xe2\x80\x9d");
  popup.message_ids = std::vector<std::string>{"a"};
  EXPECT_EQ(when_explanation(popup),
            "The message leaves your inbox and comes back, unread, at that time.");
  popup.message_ids = std::vector<std::string>{"a", "b", "c"};
  EXPECT_EQ(when_explanation(popup),
            "3 messages leave the inbox and come back, unread, at that time.");

  const int64_t eight = mod::testing::local_time(2025, 3, 19, 8, 0);
  const int64_t seven_pm = mod::testing::local_time(2025, 3, 19, 19, 0);
  // Label and hour both count. "In a month" at 19:00 gets the same icon as "This evening" does
  // even at 8:00, while an empty label, a typed time, has its own.
  EXPECT_EQ(when_choice_icon({"Next week", eight}), 0xE2B9u);
  EXPECT_EQ(when_choice_icon({"In a month", seven_pm}), 0xE11Eu);
  EXPECT_EQ(when_choice_icon({"This evening", eight}), 0xE11Eu);
  EXPECT_EQ(when_choice_icon({"Tomorrow morning", eight}), 0xE178u);
  EXPECT_EQ(when_choice_icon({"", eight}), 0xE03Au);
}

TEST_F(WhenPopupTest, DrawnFramesPlaceTheCardAndTakeTheKeys) {
  Headless h(400, 900);
  const theme::Fonts fonts;
  const auto palette = theme::light_palette();
  WhenPopup popup;
  popup.message_ids = std::vector<std::string>{"a"};
  WhenOutcome out;
  bool later_saw_enter = false;
  auto draw = [&] {
    out = show_when_popup(palette, false, fonts, popup, now_);
    // What the window draws after the pop-up no longer sees its keys.
    later_saw_enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
  };
  // The same 400 by 900 display as in CardPlace, so the drawn window must match the numbers worked
  // out there.
  h.frame(draw);
  EXPECT_EQ(out.kind, Kind::Open);
  EXPECT_TRUE(popup.focus_requested);
  const auto card = testing::window_rect("when");
  EXPECT_EQ(card.Min.x, 16);
  EXPECT_EQ(card.Min.y, 120);
  EXPECT_EQ(card.GetWidth(), 368);

  // Moves off row 0 first, so that the reset by typing can be seen.
  h.frame(draw, ImGuiKey_DownArrow);
  EXPECT_EQ(popup.highlighted, 1u);
  h.frame(draw, ImGuiKey_COUNT, "2h");
  EXPECT_EQ(popup.phrase, "2h");
  EXPECT_EQ(popup.highlighted, 0u);  // typing goes back to the first row
  h.frame(draw, ImGuiKey_Enter);
  // Were Enter still visible after the pop-up, the window beneath would act on the same press.
  EXPECT_FALSE(later_saw_enter);
  EXPECT_EQ(out.kind, Kind::Chosen);
  // "2h" counts from now_: 7200 seconds on, 12:10.
  EXPECT_EQ(out.moment, now_ + 2 * 3600);
}

TEST_F(WhenPopupTest, AClickOnTheBackdropCancels) {
  Headless h(800, 600);
  const theme::Fonts fonts;
  WhenPopup popup;
  WhenOutcome out;
  auto draw = [&] { out = show_when_popup(theme::dark_palette(), true, fonts, popup, now_); };
  h.frame(draw);
  // The point is near the lower left corner, outside the card. The press alone cancels; no frame
  // with the button released is needed.
  h.frame(draw, ImGuiKey_COUNT, "", ImVec2(10, 580), true);
  EXPECT_EQ(out.kind, Kind::Cancelled);
}

}  // namespace
}  // namespace ui::remind_ui
