// The pieces other windows host, each against the function its window
// draws with: the rule editor's folder and category lists, the keyboard
// shortcut rows, and the snippet grid's shortcut field.
#include <gtest/gtest.h>

#include "server_rules/describe.hpp"
#include "snippets/snippets.hpp"
#include "ui/dialogs/shortcuts.hpp"
#include "ui/rules_ui/editor.hpp"

namespace ui {
namespace {

// Feeds literal tables to folder_choices, strip_category_suffix and normalize_shortcut and
// compares what comes back, then spot-checks entries of kShortcutRows. No window or store is
// opened. folder() builds input for the first test alone, and the tests share no state, so they
// can run in any order.
store::Folder folder(std::string id, int64_t mailbox, std::string name, int32_t depth,
                     std::optional<std::string> well_known = std::nullopt) {
  store::Folder f;
  f.id = std::move(id);
  f.mailbox_id = mailbox;
  f.name = std::move(name);
  f.nest_level = depth;
  f.well_known = std::move(well_known);
  return f;
}

TEST(HostedPieces, RuleFolderRows) {
  store::Mailbox ada, bea;
  ada.id = 1;
  ada.display_name = "Ada";
  bea.id = 2;
  bea.display_name = "Bea";
  // Bea has no entry in this map, yet her heading is still expected below. Outbox and Drafts are
  // given so that their absence from the rows can be seen.
  const std::map<int64_t, std::vector<store::Folder>> folders{
      {1,
       {folder("in", 1, "Inbox", 0, "inbox"), folder("out", 1, "Outbox", 0, "outbox"),
        folder("dr", 1, "Drafts", 0, "drafts"), folder("p", 1, "Projects", 0),
        folder("q", 1, "Q3", 2), folder("root", 1, "Top", -1)}}};
  const auto rows = rules_ui::folder_choices({ada, bea}, folders);
  struct Row {
    std::string label, id;
  };
  // A folder's label is indented by four blanks for depth + 1: Inbox at 0 gets 4, Q3 at 2 gets 12
  // and Top at -1 gets none. Mailbox headings carry an empty id.
  const std::vector<Row> want{
      {"Ada", ""},     {"    Inbox", "in"}, {"    Projects", "p"}, {"            Q3", "q"},
      {"Top", "root"}, {"Bea", ""},
  };
  // Stops the test on a mismatch, since the loop indexes rows by the size of want.
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rows[i].label, want[i].label) << i;
    EXPECT_EQ(rows[i].folder_id, want[i].id) << i;
  }
}

TEST(HostedPieces, CategoryLabels) {
  // The suffix includes its blank: the bare word stays whole, while " category" is cut to nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"category", "category"},
      {" category", ""},
      {"Blue category", "Blue"},
      {"Blue", "Blue"},
  };
  for (const auto& [name, label] : cases)
    EXPECT_EQ(server_rules::strip_category_suffix(name), label) << name;
}

TEST(HostedPieces, ShortcutRowsAsWritten) {
  // Checked first because the indexes below reach 28, the last of 29 rows.
  ASSERT_EQ(dialogs::kShortcutRows.size(), 29u);
  const std::pair<std::size_t, std::pair<std::string_view, std::string_view>> spot[] = {
      {0, {"New message", "Ctrl+N / Ctrl+Shift+M"}},
      {14, {"Mail, Calendar, People, Tasks", "Ctrl+1 \xe2\x80\xa6 Ctrl+4"}},
      {16, {"Next / previous item", "\xe2\x86\x93 \xe2\x86\x91 (or J / K); Shift extends"}},
      {20, {"Split pane right / down", "Ctrl+\\ / Ctrl+Shift+\\"}},
      {21, {"Move focus between panes", "Alt+\xe2\x86\x90 \xe2\x86\x92 \xe2\x86\x91 \xe2\x86\x93"}},
      {27, {"Zoom", "Ctrl + / Ctrl \xe2\x88\x92"}},
      {28, {"This help", "F1"}},
  };
  for (const auto& [i, row] : spot) EXPECT_EQ(dialogs::kShortcutRows[i], row) << i;
}

TEST(HostedPieces, SnippetShortcutAsStored) {
  // Letters are lowered, and blanks, ";", "." and "!" dropped, while "-", "_" and digits stay. A
  // lone ";" leaves an empty shortcut.
  const std::pair<const char*, const char*> cases[] = {
      {";Thanks", "thanks"}, {"  Re-Ply_2 ", "re-ply_2"}, {"a.b!c", "abc"}, {";", ""}};
  for (const auto& [typed, stored] : cases)
    EXPECT_EQ(snippets::normalize_shortcut(typed), stored) << typed;
}

}  // namespace
}  // namespace ui
