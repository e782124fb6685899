// Entries of the small selectable menus, clicked in a plain test window:
// what each records and which one shows as current.
#include <gtest/gtest.h>

#include "ui/menus/dropdowns.hpp"
#include "ui/menus/folder_menus.hpp"
#include "ui/menus/smart_folder_menu.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::mail {
namespace {

// The menus lay their entries out one line each; a separator takes its
// spacing and one pixel. `rows` lists each line's kind from the top. The
// font's size is known once a frame has run.
enum class Line { Entry, Separator };
// Finds where an entry is drawn by adding up the heights of the lines above it. `entry` counts
// entries only: in {Entry, Entry, Entry, Separator, Entry}, entry 3 lies below three text lines
// and one separator. An index past the last entry gives a place below the menu, so callers must
// keep it in range.
widgets::DrawnItem line_item(testing::TestWindow& window, const std::vector<Line>& rows,
                             size_t entry) {
  window.frame([] {});
  const ImGuiStyle& style = ImGui::GetStyle();
  const float line = ImGui::GetFontSize() + style.ItemSpacing.y;
  float y = style.WindowPadding.y;
  size_t seen = 0;
  for (Line kind : rows) {
    if (kind == Line::Separator) {
      y += 1 + style.ItemSpacing.y;
      continue;
    }
    // Stops before adding this line's own height, which leaves y at the top of the wanted entry.
    if (seen++ == entry) break;
    y += line;
  }
  widgets::DrawnItem item;
  item.min = ImVec2(style.WindowPadding.x, y);
  // The height is the font's alone, without the spacing below, so a click in the box stays on the
  // text.
  item.max = ImVec2(style.WindowPadding.x + 60, y + ImGui::GetFontSize());
  return item;
}

TEST(MenuEntries, UpcomingRecordsDockRangeRescanAndHide) {
  using A = agenda_ui::AgendaAction;
  using L = Line;
  // Captions count as lines; they record nothing.
  const std::vector<L> rows = {L::Entry,     L::Entry, L::Entry, L::Entry, L::Entry,
                               L::Separator, L::Entry, L::Entry, L::Entry, L::Entry,
                               L::Separator, L::Entry, L::Entry};
  struct Case {
    size_t entry;
    A::SetDock dock{};
    std::optional<int64_t> days;
    int kind;  // variant index
  };
  // Entry numbers include the captions but skip separators, so "Show" is entry 5 although it is
  // the seventh item in `rows`. A kind of -1 means that the click must record nothing.
  const Case cases[] = {
      {0, {}, {}, -1},  // "Dock"
      {1, {settings::Dock::Right}, {}, 8},
      {2, {settings::Dock::Left}, {}, 8},
      {3, {settings::Dock::Top}, {}, 8},
      {4, {settings::Dock::Bottom}, {}, 8},
      {5, {}, {}, -1},  // "Show"
      {6, {}, 7, 10},
      {7, {}, 14, 10},
      {8, {}, 30, 10},
      {9, {}, {}, 11},  // "Look through mail again"
      {10, {}, {}, 9},  // "Hide this pane"
  };
  for (const auto& c : cases) {
    // A new window for each case keeps the click and menu state of one case out of the next.
    testing::TestWindow window;
    std::vector<A> actions;
    const settings::Saved saved;
    window.click_at(line_item(window, rows, c.entry),
                    [&] { agenda_ui::upcoming_menu(theme::rgb(0x777777), saved, actions); });
    if (c.kind < 0) {
      EXPECT_TRUE(actions.empty()) << c.entry;
      continue;
    }
    ASSERT_EQ(actions.size(), 1u) << c.entry;
    // The index is the alternative's position in the action's variant, so reordering or inserting
    // alternatives there means changing the numbers in the table.
    EXPECT_EQ(static_cast<int>(actions[0].value.index()), c.kind) << c.entry;
    if (const auto* d = std::get_if<A::SetDock>(&actions[0].value)) {
      EXPECT_EQ(d->side, c.dock.side);
    }
    if (const auto* d = std::get_if<A::SetDays>(&actions[0].value)) {
      EXPECT_EQ(d->days, c.days);
    }
  }
}

TEST(MenuEntries, KeepMailOfflineRecordsTheMonthsChosen) {
  const std::vector<Line> rows(6, Line::Entry);
  // In the order of the menu's lines, shortest first; the final 0 stands for keeping all mail.
  const uint32_t months[] = {1, 3, 6, 12, 24, 0};
  for (size_t i = 0; i < 6; ++i) {
    testing::TestWindow window;
    FolderPaneActions actions;
    // 2 months is no preset: nothing is current, every entry still records.
    window.click_at(line_item(window, rows, i), [&] { keep_mail_menu(actions, 7, 2); });
    ASSERT_EQ(actions.size(), 1u) << i;
    const auto& a = std::get<mod::FolderPaneAction::SetCacheMonths>(actions[0].value);
    EXPECT_EQ(a.mailbox_id, 7);
    EXPECT_EQ(a.months, months[i]);
  }
}

TEST(MenuEntries, SmartFolderMenuFillsOneSlotPerEntry) {
  using L = Line;
  const std::vector<L> rows = {L::Entry, L::Entry, L::Entry, L::Separator, L::Entry};
  const store::SmartFolder folder{"sf2", "Attachments", "has:attachment"};
  for (size_t entry = 0; entry < 4; ++entry) {
    testing::TestWindow window;
    SmartFolderSlots slots;
    window.click_at(line_item(window, rows, entry), [&] { smart_folder_menu(folder, slots); });
    // All four slots are checked after each click, so an entry that also filled a neighbour's slot
    // would fail. The rule slot takes the folder's query and the remove slot its id.
    EXPECT_EQ(slots.edit.has_value(), entry == 0) << entry;
    EXPECT_EQ(slots.open.has_value(), entry == 1) << entry;
    EXPECT_EQ(slots.rule, entry == 2 ? std::optional<std::string>("has:attachment") : std::nullopt);
    EXPECT_EQ(slots.remove, entry == 3 ? std::optional<std::string>("sf2") : std::nullopt);
  }
}

TEST(MenuEntries, ScopeChangesOnlyToAnotherScope) {
  using S = mod::SearchScope;
  const std::vector<Line> rows(3, Line::Entry);
  struct Case {
    S before;
    size_t entry;
    S after;
    bool changed;
  };
  // The last case picks the scope that is already set: the value stays and no change is reported,
  // so a caller has no reason to search again.
  const Case cases[] = {{S::AllMailboxes, 0, S::ThisFolder, true},
                        {S::AllMailboxes, 1, S::ThisMailbox, true},
                        {S::AllMailboxes, 2, S::AllMailboxes, false}};
  for (const auto& c : cases) {
    testing::TestWindow window;
    S scope = c.before;
    bool changed = false;
    // `|=` keeps a true result if the body is drawn again in a later frame, where the menu returns
    // false.
    window.click_at(line_item(window, rows, c.entry), [&] { changed |= search_scope_menu(scope); });
    EXPECT_EQ(scope, c.after) << c.entry;
    EXPECT_EQ(changed, c.changed) << c.entry;
  }
}

}  // namespace
}  // namespace ui::mail
