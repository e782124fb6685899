// The command table's shape, its icons against the icon font's own list, and
// the ribbon's command search over it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "ui/cmdk/commands.hpp"
#include "ui/cmdk/search.hpp"
#include "util/unicode.hpp"

namespace ui::cmdk {
namespace {

using ::testing::ElementsAre;

// Each command's glyph by its name in the icon font.
const std::map<std::string, std::string>& glyph_names() {
  // Keyed by command id. The tests look ids up with at(), which throws for a missing one, so a new
  // command needs its entry here. Several ids may share one glyph name. The map is built on the
  // first call and lives until the program ends, so the returned reference stays valid.
  static const std::map<std::string, std::string> names = {
      {"new_email", "mail-plus"},
      {"reply", "reply"},
      {"reply_all", "reply-all"},
      {"forward", "forward"},
      {"archive", "archive"},
      {"remind", "alarm-clock"},
      {"event_from_msg", "calendar-plus"},
      {"sender_card", "users"},
      {"unsubscribe", "bell-off"},
      {"block_sender", "ban"},
      {"snippets", "notebook-pen"},
      {"summarize", "sparkles"},
      {"assistant", "sparkles"},
      {"auto_labels", "tag"},
      {"ask_ai", "sparkles"},
      {"ai_setup", "sparkles"},
      {"team", "users"},
      {"save_view", "layout-grid"},
      {"customize_ribbon", "sliders-horizontal"},
      {"upcoming", "calendar-days"},
      {"upcoming_right", "calendar-days"},
      {"upcoming_left", "calendar-days"},
      {"upcoming_top", "calendar-days"},
      {"upcoming_bottom", "calendar-days"},
      {"sync_now", "cloud"},
      {"productivity", "zap"},
      {"recent_opens", "eye"},
      {"unsnooze", "bell"},
      {"scheduled", "clock"},
      {"delete", "trash-2"},
      {"flag", "flag"},
      {"read", "mail-open"},
      {"unread", "mail"},
      {"move", "folder-input"},
      {"undo", "undo-2"},
      {"search", "search"},
      {"sync", "refresh-cw"},
      {"offline", "wifi-off"},
      {"split_right", "columns-2"},
      {"split_down", "rows-2"},
      {"close_tab", "x"},
      {"zoom", "maximize-2"},
      {"folders", "panel-left"},
      {"layout_single", "layout-panel-left"},
      {"layout_mailboxes", "columns-2"},
      {"layout_cal", "calendar-days"},
      {"calendar", "calendar"},
      {"people", "users"},
      {"tasks", "list-todo"},
      {"mail", "inbox"},
      {"add_account", "mail-plus"},
      {"add_shared", "user-plus"},
      {"cache", "hard-drive"},
      {"settings", "settings"},
      {"agents", "sparkles"},
      {"signatures", "pencil-line"},
      {"rules", "zap"},
      {"rule_from_msg", "zap"},
      {"run_rules", "refresh-cw"},
      {"new_smart", "filter"},
      {"tag_msgs", "tag"},
      {"manage_tags", "tags"},
      {"new_folder", "folder-plus"},
      {"check_updates", "refresh-cw"},
      {"theme_dark", "moon"},
      {"theme_light", "sun"},
      {"theme_system", "monitor"},
      {"density", "sliders-horizontal"},
      {"conversations", "message-square"},
      {"pane_right", "panel-right"},
      {"pane_bottom", "rows-2"},
      {"pane_off", "eye-off"},
      {"shortcuts", "keyboard"},
  };
  return names;
}

TEST(Commands, TheTableHoldsItsCountsUniqueIdsAndOneGlyphEach) {
  // The totals in this test are pinned by hand. Adding or removing a command changes this one, and
  // also the shortcut, ellipsis and shared glyph counts if the command touches them.
  EXPECT_EQ(COMMANDS.size(), 73u);
  std::set<std::string_view> ids;
  size_t no_shortcut = 0, ellipsis = 0, ellipsis_inside = 0;
  std::map<std::string_view, int> icons;
  for (const Command& c : COMMANDS) {
    // insert() reports false in second when the id is already in the set, which is how a duplicate
    // shows up, named by the message.
    EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    for (char ch : c.id) EXPECT_TRUE((ch >= 'a' && ch <= 'z') || ch == '_') << c.id;
    if (c.shortcut.empty()) ++no_shortcut;
    // The ellipsis is one character but three bytes in UTF-8, so a label that ends in it has at +
    // 3 equal to its size. In "Remind me… (snooze)" it starts at byte 9, and 12 is not the size of
    // 21, so it counts as inside.
    if (const auto at = c.label.find("\xe2\x80\xa6"); at != std::string_view::npos) {
      ++ellipsis;
      if (at + 3 != c.label.size()) ++ellipsis_inside;
    }
    // One private-use character, three bytes.
    ASSERT_EQ(c.icon.size(), 3u) << c.id;
    // The decoder takes its position by reference, so each icon needs a fresh one starting at 0.
    // Characters in the private-use range always take three bytes, so together with the length
    // check this proves that the icon is one character with nothing after it.
    size_t pos = 0;
    const char32_t cp = util::next_code_point(c.icon, pos);
    EXPECT_TRUE(cp >= 0xE000 && cp <= 0xF8FF) << c.id;
    ++icons[c.icon];
  }
  EXPECT_EQ(no_shortcut, 46u);
  EXPECT_EQ(ellipsis, 26u);
  EXPECT_EQ(ellipsis_inside, 1u);  // "Remind me… (snooze)"
  // Only the glyphs used by more than one command are listed. For example, "calendar-days" stands
  // for the five "upcoming" commands and "layout_cal", which makes six.
  const std::map<std::string, int> shared = {{"calendar-days", 6}, {"sparkles", 5},
                                             {"users", 3},         {"zap", 3},
                                             {"refresh-cw", 3},    {"tag", 2},
                                             {"mail-plus", 2},     {"columns-2", 2},
                                             {"rows-2", 2},        {"sliders-horizontal", 2}};
  for (const auto& [name, count] : shared) {
    // The glyph name leads to a command, and that command's icon bytes lead to the count. If
    // several rows match, the last one wins, but any would do: they should all carry the same
    // bytes, and one that doesn't makes the count come out wrong.
    const Command* row = nullptr;
    for (const Command& c : COMMANDS)
      if (glyph_names().at(std::string(c.id)) == name) row = &c;
    ASSERT_TRUE(row) << name;
    EXPECT_EQ(icons[row->icon], count) << name;
  }
  // The result is a pointer that is null for an unknown id, so following it directly is fine only
  // for ids known to be in the table. The doubled backslash in the source is a single one in the
  // shortcut.
  EXPECT_EQ(find_command("split_right")->shortcut, "Ctrl+\\");
  EXPECT_EQ(find_command("split_down")->shortcut, "Ctrl+Shift+\\");
  EXPECT_EQ(COMMANDS.front().id, "new_email");
  EXPECT_EQ(COMMANDS.back().id, "shortcuts");
}

// Unlike the ribbon search below, the look-up doesn't fold case, and an empty id finds nothing
// instead of everything.
TEST(Commands, LookUpIsExactBytes) {
  EXPECT_TRUE(find_command("theme_dark"));
  EXPECT_FALSE(find_command("Theme_dark"));
  EXPECT_FALSE(find_command("upcoming_LEFT"));
  EXPECT_FALSE(find_command(""));
}

TEST(Commands, EachIconIsItsGlyphInTheFontPackage) {
  // The path is a macro that has to be defined when the test is built. Its file is a JSON object
  // that maps each glyph name to its code point as a number.
  std::ifstream in(LUCIDE_CODEPOINTS);
  ASSERT_TRUE(in) << LUCIDE_CODEPOINTS;
  const auto table = nlohmann::json::parse(in);
  // Equal sizes, together with the at() for each command below, mean that the name map has no
  // missing entries and no leftovers from removed commands, given that the ids are unique.
  ASSERT_EQ(glyph_names().size(), COMMANDS.size());
  for (const Command& c : COMMANDS) {
    const std::string& name = glyph_names().at(std::string(c.id));
    ASSERT_TRUE(table.contains(name)) << name;
    size_t pos = 0;
    // Compares numbers, not bytes: the icon's UTF-8 text is decoded first, and a mismatch names
    // the command whose icon is off.
    EXPECT_EQ(util::next_code_point(c.icon, pos), table[name].get<char32_t>()) << c.id;
  }
}

// The returned views point at the text behind the commands' labels, not into the temporary list of
// matches, so they stay usable after that list is gone.
std::vector<std::string_view> labels(std::string_view search) {
  std::vector<std::string_view> out;
  for (const Command* c : command_search_matches(search)) out.push_back(c->label);
  return out;
}

TEST(CommandSearch, FiltersByTrimmedCaseFreeSubstringInTableOrder) {
  // An empty search filters nothing out, and one made of spaces is trimmed to empty, so both give
  // the whole table.
  EXPECT_EQ(command_search_matches("").size(), 73u);
  EXPECT_EQ(command_search_matches("   ").size(), 73u);
  EXPECT_THAT(labels("folder"),
              ElementsAre("Move to folder\xe2\x80\xa6", "Show / hide folder pane",
                          "New smart folder\xe2\x80\xa6", "New folder\xe2\x80\xa6"));
  // Trimming and case folding together: "  FOLDER " becomes "folder" and gives the same labels in
  // the same order.
  EXPECT_EQ(labels("  FOLDER "), labels("folder"));
  // Letters from separate words are not a match here, unlike the palette.
  EXPECT_TRUE(labels("fp").empty());
  // Only the outer spaces are trimmed. The one inside "& cache" has to match as typed, and so does
  // the ampersand.
  EXPECT_THAT(labels("& cache"), ElementsAre("Mailboxes & cache settings\xe2\x80\xa6"));
}

}  // namespace
}  // namespace ui::cmdk
