/*
 * Feeds key presses to match_shortcuts and compares the two lists it returns: the actions to carry
 * out and the presses taken out of the input. Small builders make a press with its modifiers, and
 * acts() runs one press and keeps the actions alone. The result depends on the press and on a
 * KeyContext, whose default means the mail view with nothing open, so each test sets just the
 * fields its rows depend on.
 */
#include "ui/panes/shortcuts.hpp"

#include <gmock/gmock.h>

namespace ui::panes {
namespace {

using S = Shortcut;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The braces fill key, Ctrl, Shift and Alt by position, so a reordered KeyPress would silently
// change what these three build.
KeyPress ctrl(int k, bool shift = false) { return {k, true, shift, false}; }
KeyPress plain(int k, bool shift = false) { return {k, false, shift, false}; }
KeyPress alt(int k) { return {k, false, false, true}; }

std::vector<S> acts(KeyPress p, KeyContext cx = {}) { return match_shortcuts({p}, cx).actions; }

TEST(Shortcuts, EachCombinationReachesItsOwnRow) {
  struct Case {
    const char* what;
    KeyPress press;
    std::vector<S> actions;
  };
  // Shift counts for some rows and not for others: Ctrl+Shift+E must not fall back to the Ctrl+E
  // row, while Shift+H still gives the action of H. The rows with an empty list are known
  // combinations whose condition doesn't hold in the default context.
  const Case cases[] = {
      {"Ctrl+E", ctrl(key::E), {S::FocusSearch}},
      {"Ctrl+Shift+E is not Ctrl+E", ctrl(key::E, true), {S::NewFolder}},
      {"Ctrl+Shift+Tab", ctrl(key::Tab, true), {S::PreviousTab}},
      {"Ctrl+Tab", ctrl(key::Tab), {S::NextTab}},
      {"Ctrl+Shift+]", ctrl(key::RightBracket, true), {S::NextTab}},
      {"Ctrl+Shift+[", ctrl(key::LeftBracket, true), {S::PreviousTab}},
      {"Ctrl+\\", ctrl(key::Backslash), {S::SplitRight}},
      {"Ctrl+Shift+\\", ctrl(key::Backslash, true), {S::SplitDown}},
      {"Ctrl+Shift+Enter", ctrl(key::Enter, true), {S::ToggleZoom}},
      {"Ctrl+W", ctrl(key::W), {S::CloseTab}},
      {"Alt+Right", alt(key::Right), {S::FocusRight}},
      {"Shift+Down extends", plain(key::Down, true), {S::ExtendDown}},
      {"Down moves", plain(key::Down), {S::Down}},
      {"Shift+H still means H", plain(key::H, true), {S::RemindMe}},
      {"Shift+Delete deletes for good", plain(key::Delete, true), {S::DeleteForGood}},
      {"Ctrl+Shift+R", ctrl(key::R, true), {}},  // no open message
      {"Esc without a search", plain(key::Escape), {}},
      {"Shift+F9 outside a folder", plain(key::F9, true), {}},
      {"Ctrl+Shift+M", ctrl(key::M, true), {S::NewMessage}},
      {"Ctrl+N on Mail", ctrl(key::N), {S::NewMessage}},
  };
  for (const auto& c : cases) EXPECT_EQ(acts(c.press), c.actions) << c.what;
}

TEST(Shortcuts, ConditionsOfTheRows) {
  KeyContext folder;
  folder.location_is_folder = true;
  EXPECT_THAT(acts(plain(key::F9, true), folder), ElementsAre(S::SyncFolder));
  EXPECT_THAT(acts(plain(key::F9), folder), ElementsAre(S::SyncAll));

  KeyContext open;
  open.message_open = true;
  EXPECT_THAT(acts(ctrl(key::R, true), open), ElementsAre(S::ReplyAll));
  EXPECT_THAT(acts(ctrl(key::R), open), ElementsAre(S::Reply));

  KeyContext search;
  search.search_shown = true;
  EXPECT_THAT(acts(plain(key::Escape), search), ElementsAre(S::LeaveSearch));

  const struct {
    View view;
    S action;
  } ctrl_n[] = {
      {View::Calendar, S::NewEvent}, {View::People, S::NewContact}, {View::Tasks, S::NewTask}};
  // Ctrl+N follows the view, while Ctrl+Shift+M writes a new message from each of them.
  for (const auto& c : ctrl_n) {
    KeyContext cx;
    cx.view = c.view;
    EXPECT_THAT(acts(ctrl(key::N), cx), ElementsAre(c.action));
    EXPECT_THAT(acts(ctrl(key::M, true), cx), ElementsAre(S::NewMessage));
    EXPECT_THAT(acts(ctrl(key::E, true), cx), IsEmpty()) << "the new-folder dialog is Mail's";
    EXPECT_THAT(acts(plain(key::Delete), cx), IsEmpty()) << "mail keys only on Mail";
  }

  KeyContext compose;
  compose.compose_open = true;
  EXPECT_THAT(acts(ctrl(key::T), compose), IsEmpty());
  // The same press without the open compose window shows that the window, and not the key, held
  // the action back above.
  EXPECT_THAT(acts(ctrl(key::T)), ElementsAre(S::ToggleTagPicker));
}

// While a text field has the keyboard, the mail keys reach it untouched and
// the global group still acts.
TEST(Shortcuts, TypingKeepsTheMailKeysForTheTextField) {
  // Each pass sets just one of the two flags, so typing alone and an open dialog alone must both
  // hold the mail keys back.
  for (bool modal : {false, true}) {
    KeyContext cx;
    cx.typing = !modal;
    cx.modal_open = modal;
    for (KeyPress p : {plain(key::Delete), plain(key::Backspace), plain(key::Down), plain(key::Up),
                       plain(key::Left), plain(key::H), plain(key::J), plain(key::K), ctrl(key::A),
                       ctrl(key::Z)}) {
      // Called directly because acts() drops the consumed list. A press that had no action but was
      // consumed would never reach the text field.
      const auto out = match_shortcuts({p}, cx);
      EXPECT_THAT(out.actions, IsEmpty()) << p.key;
      EXPECT_THAT(out.consumed, IsEmpty()) << p.key;
    }
    EXPECT_THAT(acts(ctrl(key::K), cx), ElementsAre(S::TogglePalette));
    EXPECT_THAT(acts(plain(key::F1), cx), ElementsAre(S::ToggleShortcutsWindow));
    EXPECT_THAT(acts(plain(key::F9), cx), ElementsAre(S::SyncAll));
    EXPECT_THAT(acts(ctrl(key::Num2), cx), ElementsAre(S::ShowCalendar));
  }
}

TEST(Shortcuts, WhatIsTakenOutOfTheInput) {
  // A global combination whose condition fails is still taken; a mail key
  // whose condition fails is left for the widgets.
  const auto out = match_shortcuts(
      {plain(key::F9, true), plain(key::Escape), plain(key::B), ctrl(key::Num1)}, {});
  // Shift+F9 is consumed without an action because the default context has no folder; Escape and B
  // appear in neither list. ElementsAre also fixes the order, which is that of the input.
  EXPECT_THAT(out.consumed, ElementsAre(plain(key::F9, true), ctrl(key::Num1)));
  EXPECT_THAT(out.actions, ElementsAre(S::ShowMail));
}

}  // namespace
}  // namespace ui::panes
