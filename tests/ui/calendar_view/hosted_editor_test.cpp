// The pieces the event editor's window hosts: its three drop-down lists as
// tables of slot values, and the form body's meeting switch and Ctrl+Enter,
// drawn frame by frame over the actions' scratch cache.
#include <gtest/gtest.h>

#include "ui/calendar/event_save.hpp"
#include "ui/calendar/view.hpp"
#include "ui/calendar_view/editor_fixture.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/ribbon_view/effects.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::calendar {
namespace {

using Rows = std::vector<ChoiceRow>;

// Returns the selected labels in row order, so an empty result means that the slot matched nothing
// and two labels would expose a double selection.
std::vector<std::string> selected_labels(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    if (r.selected) out.push_back(r.label);
  return out;
}

// The match is exact and minds the case: "Busy" and "elsewhere" select nothing. The list still
// offers its five words then, so the user can pick a valid one.
TEST(EventLists, TheShowAsListSelectsOnlyOneOfItsFiveWords) {
  using V = std::vector<std::string>;
  const struct {
    const char* slot;
    V selected;
  } cases[] = {{"busy", {"busy"}},
               {"workingElsewhere", {"workingElsewhere"}},
               {"elsewhere", {}},
               {"Busy", {}},
               {"", {}}};
  for (const auto& c : cases) {
    const auto rows = show_as_rows(c.slot);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].label, "free");
    EXPECT_EQ(rows[4].label, "workingElsewhere");
    EXPECT_EQ(selected_labels(rows), c.selected) << c.slot;
  }
}

// The slot is in minutes: 90 selects "1.5 hours" and 480 selects "8 hours". 20 and 0 aren't
// offered, so nothing is selected, and no extra row is added for them.
TEST(EventLists, TheDurationListOffersItsNineValuesWhateverTheSlot) {
  const std::vector<std::string> labels = {"15 minutes", "30 minutes", "45 minutes",
                                           "1 hour",     "1.5 hours",  "2 hours",
                                           "3 hours",    "4 hours",    "8 hours"};
  using V = std::vector<std::string>;
  const struct {
    int64_t slot;
    V selected;
  } cases[] = {{20, {}}, {90, {"1.5 hours"}}, {480, {"8 hours"}}, {0, {}}};
  for (const auto& c : cases) {
    const auto rows = duration_rows(c.slot);
    std::vector<std::string> shown;
    for (const auto& r : rows) shown.push_back(r.label);
    EXPECT_EQ(shown, labels);
    EXPECT_EQ(selected_labels(rows), c.selected) << c.slot;
  }
}

// Rows keep the order of the mailboxes and show the display name, not the address. Selection goes
// by id, so 0, which neither box has, selects none.
TEST(EventLists, TheMailboxListHoldsEveryMailboxByName) {
  std::vector<store::Mailbox> boxes(2);
  boxes[0] = {4, "help@x", "Help", store::MailboxKind::Shared};
  boxes[1] = {9, "me@x", "Me", store::MailboxKind::Primary};
  EXPECT_EQ(mailbox_rows(boxes, 9), (Rows{{"Help", false}, {"Me", true}}));
  EXPECT_EQ(mailbox_rows(boxes, 0), (Rows{{"Help", false}, {"Me", false}}));
  EXPECT_TRUE(mailbox_rows({}, 0).empty());
}

using EventBody = testing::EditorFrames;

// A draft may hold values its lists don't offer. Choosing a row must overwrite them.
TEST_F(EventBody, ChoosingFromAListReplacesAValueOutsideIt) {
  ribbon::new_appointment(app_);
  view().editor->show_as = "elsewhere";
  view().editor->duration_min = 20;
  frame();
  // The first click opens the list by its id, and the second picks a row from it.
  ASSERT_TRUE(window_.click("ev-show", body_));
  ASSERT_TRUE(window_.click("oof", body_));
  EXPECT_EQ(view().editor->show_as, "oof");
  ASSERT_TRUE(window_.click("ev-dur", body_));
  ASSERT_TRUE(window_.click("1.5 hours", body_));
  // The label is turned back into minutes: 1.5 hours is 90.
  EXPECT_EQ(view().editor->duration_min, 90);
}

// The button that makes the switch disappears with it, so the form offers no way back.
TEST_F(EventBody, InviteAttendeesTurnsTheFormIntoAMeetingForGood) {
  ribbon::new_appointment(app_);
  frame();
  EXPECT_TRUE(window_.find("New Appointment"));
  EXPECT_FALSE(window_.find("Required"));
  ASSERT_TRUE(window_.click("Invite attendees", body_));
  // The labels are read after a fresh frame, since the click changed the draft that they are drawn
  // from.
  frame();
  EXPECT_TRUE(view().editor->is_meeting);
  EXPECT_TRUE(window_.find("New Meeting"));
  EXPECT_TRUE(window_.find("Send"));
  EXPECT_TRUE(window_.find("Required"));
  EXPECT_FALSE(window_.find("Save & Close"));
  EXPECT_FALSE(window_.find("Invite attendees"));
}

// Ctrl+Enter must save even while a multi-line box has the keyboard, where Enter could be taken as
// text.
TEST_F(EventBody, CtrlEnterSavesFromTheNotesBox) {
  ribbon::new_appointment(app_);
  view().editor->subject = "Standup";
  frame();
  const auto* notes = window_.find("Notes");
  ASSERT_TRUE(notes);
  // Clicking the box gives it the keyboard, so the character below goes to the notes and not to
  // the title.
  window_.click_at(*notes, body_);
  auto& io = ImGui::GetIO();
  io.AddInputCharacter('x');
  frame();
  ASSERT_TRUE(view().editor);
  EXPECT_EQ(view().editor->body, "x");
  // Ctrl is held just around the Enter and let go right after, so it doesn't colour later input.
  io.KeyCtrl = true;
  window_.key(ImGuiKey_Enter, body_);
  io.KeyCtrl = false;
  EXPECT_FALSE(view().editor);
  const auto events = queued_events();
  ASSERT_EQ(events.size(), 1u);
  // Still just "x": the key that saved the form added no line break to the notes.
  EXPECT_EQ(events[0].body, "x");
}

}  // namespace
}  // namespace ui::calendar
