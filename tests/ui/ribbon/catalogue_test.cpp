// The ribbon's configuration as stored, the group list of a tab, new group
// ids, the reset of a tab and the customiser's edits, without drawing.
#include "ui/ribbon/catalogue.hpp"

#include <gtest/gtest.h>

#include "store/store_fixture.hpp"
#include "ui/ribbon/config.hpp"

namespace ui::ribbon {
namespace {

using Ids = std::vector<std::string>;

// Reduces the rows to their ids, so one comparison checks both which groups are listed and their
// order.
Ids ids(const std::vector<GroupRow>& rows) {
  Ids out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

// Builds a group without buttons. The tab is taken as given, so a test can also name one that
// doesn't exist, such as "Mail".
CustomGroup own(std::string id, std::string tab, std::string name = "Mine") {
  return CustomGroup{std::move(id), std::move(name), std::move(tab), {}};
}

class Stored : public store::testing::StoreTest {};

// A text is taken whole or not at all: the group without a name comes with a valid hidden list,
// and that list is dropped too. Only a repeated key inside "order" is accepted, and there the last
// one counts.
TEST_F(Stored, UnreadableTextsGiveTheDefaultAndNothingOfThemIsKept) {
  RibbonCfg icons;
  icons.icons_only = true;
  RibbonCfg last_order;
  last_order.order["view"] = {"view.zoom"};
  struct Case {
    const char* name;
    std::optional<std::string> text;
    RibbonCfg want;
  } cases[] = {
      {"absent", std::nullopt, {}},
      {"icons only", R"({"icons_only":true})", icons},
      {"group without name",
       R"({"hidden":["mail.rules"],"groups":[{"id":"custom.1","tab":"mail"}]})",
       {}},
      {"null hidden", R"({"hidden":null})", {}},
      {"duplicate member", R"({"icons_only":true,"icons_only":false})", {}},
      {"tab twice in order", R"({"order":{"view":["view.layout"],"view":["view.zoom"]}})",
       last_order},
      {"not JSON", "ribbon", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts every case without a row, so no text from the case before can stand in for this one.
    exec("DELETE FROM settings WHERE k = 'ribbon'");
    // No value means no row at all, which is a different case from a stored text that can't be
    // read.
    if (c.text) {
      ASSERT_TRUE(store::set_setting(db(), "ribbon", *c.text).ok());
    }
    EXPECT_EQ(load_ribbon_config(db()), c.want);
  }
}

TEST_F(Stored, ASavedConfigurationReadsBackAndTheDefaultIsWrittenCompact) {
  save_ribbon_config({}, db());
  // Compares the text itself, so all four members must be written even when empty, in this order
  // and without blanks.
  EXPECT_EQ(store::get_setting(db(), "ribbon"),
            R"({"hidden":[],"order":{},"groups":[],"icons_only":false})");
  RibbonCfg c;
  c.hidden = {"mail.rules", "custom.1"};
  c.order["mail"] = {"mail.tags", "custom.1"};
  // An unknown command and an empty label must come back unchanged: loading doesn't filter
  // buttons, and a group that lists "bogus" still counts as readable.
  c.groups = {CustomGroup{"custom.1", "Go", "mail", {{"mail", "Go"}, {"bogus", ""}}}};
  save_ribbon_config(c, db());
  EXPECT_EQ(load_ribbon_config(db()), c);
}

TEST(Catalogue, EveryTabInDefaultOrderWithoutAConfiguration) {
  EXPECT_EQ(ids(group_catalogue({}, "view")),
            (Ids{"view.layout", "view.reading", "view.conversations", "view.density", "view.theme",
                 "view.zoom"}));
  EXPECT_EQ(ids(group_catalogue({}, "mail")),
            (Ids{"mail.new", "mail.delete", "mail.respond", "mail.move", "mail.tags", "mail.rules",
                 "mail.undo"}));
  EXPECT_EQ(ids(group_catalogue({}, "calendar")),
            (Ids{"calendar.new", "calendar.today", "calendar.view"}));
  // An id that is no tab gives an empty list instead of an error. The loop below shows that every
  // real tab has at least one group.
  EXPECT_TRUE(group_catalogue({}, "custom").empty());
  for (const auto& tab : kRibbonTabs) EXPECT_FALSE(group_catalogue({}, tab.id).empty()) << tab.id;
}

TEST(Catalogue, OrderListsOwnGroupsAndTabsByExactName) {
  RibbonCfg c;
  // Traced: view.zoom comes first, "bogus" is unknown and skipped, view.layout is second, the
  // repeated view.zoom adds nothing, and mail.new belongs to another tab. The four groups not
  // named then follow in their default order.
  c.order["view"] = {"view.zoom", "bogus", "view.layout", "view.zoom", "mail.new"};
  EXPECT_EQ(ids(group_catalogue(c, "view")),
            (Ids{"view.zoom", "view.layout", "view.reading", "view.conversations", "view.density",
                 "view.theme"}));

  c = {};
  // Tab names are compared with their case, so of these three only custom.1 belongs to "mail".
  c.groups = {own("custom.1", "mail"), own("custom.2", "Mail"), own("custom.3", "view")};
  c.order["mail"] = {"mail.tags"};
  const auto rows = group_catalogue(c, "mail");
  // A partial order only pulls its groups to the front. The other built-in groups keep their
  // default order, and an own group that the order doesn't name comes after them.
  EXPECT_EQ(ids(rows), (Ids{"mail.tags", "mail.new", "mail.delete", "mail.respond", "mail.move",
                            "mail.rules", "mail.undo", "custom.1"}));
  EXPECT_TRUE(rows.back().custom);
  EXPECT_EQ(rows.back().caption, "Mine");
  // "Mail" is no tab: its group shows nowhere.
  for (const auto& tab : kRibbonTabs)
    for (const auto& r : group_catalogue(c, tab.id)) EXPECT_NE(r.id, "custom.2");
}

// Gaps are filled before the count goes on: with 1 and 3 taken the next is 2, and with only 2
// taken it is 1.
TEST(Catalogue, NextIdIsTheSmallestFreeNumber) {
  struct Case {
    Ids taken;
    std::string next;
  } cases[] = {
      {{}, "custom.1"},
      {{"custom.1", "custom.3"}, "custom.2"},
      {{"custom.1", "custom.2", "custom.3"}, "custom.4"},
      {{"custom.2"}, "custom.1"},
  };
  for (const auto& c : cases) {
    RibbonCfg cfg;
    // Spreads the taken ids over two tabs, because the numbers are shared by all tabs and not
    // counted for each.
    for (size_t i = 0; i < c.taken.size(); ++i)
      cfg.groups.push_back(own(c.taken[i], i % 2 ? "view" : "mail"));
    EXPECT_EQ(next_custom_group_id(cfg), c.next);
  }
}

TEST(Catalogue, ResetOfOneTabLeavesTheOthers) {
  RibbonCfg c;
  c.groups = {own("custom.1", "mail"), own("custom.2", "view"), own("custom.3", "mail")};
  // Holds mail.rules twice, and the ids of own groups from both tabs. A reset of "mail" must
  // remove both copies and custom.1, whose group it deletes, but keep custom.2, which stands on
  // "view".
  c.hidden = {"mail.rules", "view.zoom", "custom.1", "mail.rules", "custom.2"};
  c.order = {{"mail", {"mail.undo"}}, {"view", {"view.zoom"}}};
  c.icons_only = true;
  reset_tab(c, "mail");
  EXPECT_EQ(c.hidden, (Ids{"view.zoom", "custom.2"}));
  ASSERT_EQ(c.groups.size(), 1u);
  EXPECT_EQ(c.groups[0].id, "custom.2");
  // The tab's entry is erased, not left as an empty list; the comparison with an empty order at
  // the end depends on that.
  EXPECT_EQ(c.order.count("mail"), 0u);
  EXPECT_EQ(c.order.at("view"), Ids{"view.zoom"});
  EXPECT_TRUE(c.icons_only);

  reset_tab(c, "view");
  // With both tabs reset only icons_only is left, as it belongs to no single tab.
  EXPECT_EQ(c, (RibbonCfg{{}, {}, {}, true}));
}

TEST(Catalogue, ShownTabFollowsTheChoiceThenTheFocusedView) {
  struct Case {
    int chosen, kind;
    std::string_view tab;
  } cases[] = {{1, 0, "mail"},     {1, 1, "calendar"}, {0, 2, "people"}, {7, 3, "tasks"},
               {2, 1, "sendrecv"}, {3, 0, "folder"},   {4, 2, "view"}};
  // In these cases a choice of 0, 1 or 7 leaves the tab to the kind of view, so choice 1 gives
  // mail for kind 0 and calendar for kind 1. Choices 2, 3 and 4 give a tab of their own.
  for (const auto& c : cases) EXPECT_EQ(shown_tab_id(c.chosen, c.kind), c.tab);
  EXPECT_EQ(customize_state_for(3, 0), (RibbonCustomizeState{"", 5}));
  EXPECT_EQ(tab_at(9), "view");
}

TEST(Edits, HidingAppendsAndShowingRemovesEveryCopy) {
  RibbonCfg c;
  c.hidden = {"mail.rules", "view.zoom", "mail.rules"};
  // Hiding first drops the copies already there and then appends one, so the list ends with a
  // single mail.rules after view.zoom.
  set_group_shown(c, "mail.rules", false);
  EXPECT_EQ(c.hidden, (Ids{"view.zoom", "mail.rules"}));
  set_group_shown(c, "mail.rules", true);
  EXPECT_EQ(c.hidden, Ids{"view.zoom"});
  EXPECT_FALSE(group_shown(c, "view.zoom"));
}

TEST(Edits, MovesWriteTheWholeOrderAndStayInsideTheList) {
  RibbonCfg c;
  c.groups = {own("custom.1", "view")};
  // The six built-in view groups take positions 0 to 5, so the own group is at 6. Nothing was
  // stored for "view" before, and the edit writes all seven ids, not just the two that change
  // places.
  apply_group_edit(c, "view", GroupMove{6, false});  // the own group, one earlier
  EXPECT_EQ(c.order.at("view"), (Ids{"view.layout", "view.reading", "view.conversations",
                                     "view.density", "view.theme", "custom.1", "view.zoom"}));
  apply_group_edit(c, "view", GroupMove{0, true});
  EXPECT_EQ(c.order.at("view")[0], "view.reading");
  // A move past either end must change nothing. The whole configuration is compared, so a
  // rewritten order would show as well.
  const RibbonCfg before = c;
  apply_group_edit(c, "view", GroupMove{0, false});  // earlier than the first
  apply_group_edit(c, "view", GroupMove{6, true});   // later than the last
  EXPECT_EQ(c, before);
}

TEST(Edits, OwnGroupsComeDeleteAndComeBackWithTheFreedId) {
  RibbonCfg c;
  EXPECT_EQ(add_own_group(c, "mail"), "custom.1");
  EXPECT_EQ(add_own_group(c, "mail"), "custom.2");
  EXPECT_EQ(c.groups[1].name, "My buttons");
  c.hidden = {"custom.1"};
  // The seven built-in mail groups take 0 to 6, so position 7 is custom.1 although it is hidden,
  // and it changes places with custom.2.
  apply_group_edit(c, "mail", GroupMove{7, true});  // writes the order with custom.1 in it
  apply_group_edit(c, "mail", GroupDeletion{"custom.1"});
  // Deleting a group also clears its hidden mark. Otherwise the next group to get the id custom.1
  // would start out hidden.
  EXPECT_TRUE(c.hidden.empty());
  ASSERT_EQ(c.groups.size(), 1u);
  // The order keeps the deleted id. The catalogue skips ids it doesn't know, and a new group with
  // the same id takes up the old place.
  EXPECT_NE(std::find(c.order.at("mail").begin(), c.order.at("mail").end(), "custom.1"),
            c.order.at("mail").end());
  EXPECT_EQ(add_own_group(c, "mail"), "custom.1");
}

TEST(Edits, ChangesAreTakenOnlyWhenSomethingDiffers) {
  RibbonCfg live, edited;
  EXPECT_FALSE(take_changes(live, edited));
  edited.groups = {CustomGroup{"custom.1", "", "mail", {{"mail", ""}}}};
  EXPECT_TRUE(take_changes(live, edited));
  EXPECT_EQ(live, edited);
  // A change deep inside one button counts as a difference, and taking it makes the two equal
  // again, so the second call returns false.
  edited.groups[0].buttons[0].label = "Go";
  EXPECT_TRUE(take_changes(live, edited));
  EXPECT_FALSE(take_changes(live, edited));
}

TEST(Edits, EmptiedNamesAndLabelsFallBack) {
  struct Case {
    const char* label;
    const char* shown;
  } cases[] = {{"Go", "Go"}, {"", "Go to Mail"}, {"   ", "Go to Mail"}, {"  Go  ", "Go"}};
  // Blanks around a label are trimmed for display, and a label with nothing left falls back to the
  // command's own text.
  for (const auto& c : cases)
    EXPECT_EQ(button_caption({"mail", c.label}, "Go to Mail"), c.shown) << '"' << c.label << '"';
  EXPECT_EQ(menu_caption(""), "Untitled group");
  EXPECT_EQ(menu_caption("Later"), "Later");
}

TEST(Zoom, StepsStayWithinTheRangeAndAreStoredAtOneDecimal) {
  struct Case {
    float from;
    bool in;
    const char* stored;
  } cases[] = {{0.7f, false, "0.7"}, {0.8f, false, "0.7"}, {1.95f, true, "2.0"},
               {2.0f, true, "2.0"},  {1.0f, true, "1.1"},  {1.0f, false, "0.9"}};
  // A step is 0.1 and is then held within 0.7 to 2.0: from 1.95 up would be 2.05 and gives 2.0.
  // The bounds allow a tiny margin because these are floats.
  for (const auto& c : cases) {
    const float z = zoom_step(c.from, c.in);
    EXPECT_GE(z, 0.7f - 1e-6f);
    EXPECT_LE(z, 2.0f + 1e-6f);
    EXPECT_EQ(zoom_text(z), c.stored) << c.from;
  }
  EXPECT_EQ(zoom_percent(1.1f), "110%");
}

}  // namespace
}  // namespace ui::ribbon
