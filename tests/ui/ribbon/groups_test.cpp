// The ribbon's mail and folder groups and the customiser's group buttons,
// drawn in a plain test window and clicked through the toolkit's input.
#include "ui/ribbon/groups.hpp"

#include <gtest/gtest.h>

#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::ribbon {
namespace {

namespace g = theme::icon;
using Kind = GroupAction::Kind;
using testing::TestWindow;

// Items are looked up by their whole text, so the glyph and the two blanks must match what the
// groups draw.
std::string labelled(const char* glyph, const char* label) {
  return std::string(glyph) + "  " + label;
}
// A menu button ends with a chevron after its name, which sets its text apart from a plain
// button's.
std::string menu(const char* glyph, const char* name) {
  return std::string(glyph) + "  " + name + " " + g::kChevronDown;
}

store::Message message(const std::string& id, bool read) {
  store::Message m;
  m.id = id;
  m.is_read = read;
  return m;
}

// A folder without a well-known name counts as the user's own, and only such a folder may be
// renamed or deleted.
store::Folder folder(const std::string& id, const std::string& name,
                     std::optional<std::string> well_known = std::nullopt) {
  store::Folder f;
  f.id = id;
  f.mailbox_id = 1;
  f.name = name;
  f.well_known = std::move(well_known);
  return f;
}

// Two separate rules: any single folder can be the current one, even if it isn't loaded, but
// managing it needs a loaded folder that isn't built in. Lists that span folders allow neither.
TEST(FolderGroups, EnabledFlagsFollowTheShownLocation) {
  const std::map<int64_t, std::vector<store::Folder>> folders = {
      {1, {folder("inbox-1", "Inbox", "inbox"), folder("f-9", "Projects")}}};
  using S = model::ListSource;
  struct Case {
    S source;
    bool current, manage;
  } cases[] = {
      {S{S::Folder{"f-9"}}, true, true},
      {S{S::Folder{"inbox-1"}}, true, false},  // built in: no rename or delete
      {S{S::Folder{"gone"}}, true, false},     // not among the loaded folders
      {S{S::Unified{"inbox"}}, false, false},
      {S{S::Flagged{}}, false, false},
      {S{S::Query{"from:x"}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.diagnostic_text());
    const auto g = folder_groups_for(c.source, folders);
    EXPECT_EQ(g.current_enabled, c.current);
    EXPECT_EQ(g.manage_enabled, c.manage);
    // The folder is handed over exactly when managing is allowed, so the two can't disagree.
    EXPECT_EQ(g.manage_folder.has_value(), c.manage);
  }
}

TEST(FolderGroups, ButtonsAndClicks) {
  TestWindow w;
  std::vector<std::string> favorites;
  GroupAction got;
  // Returns the function that draws one frame. The arguments are copied into it because it runs
  // after this call has ended; favorites and got are shared, so a change to favorites shows in the
  // next frame.
  auto current = [&](bool enabled, std::optional<std::string> id) {
    return [&, enabled, id] {
      auto a = folder_current_group(enabled, id, favorites);
      // A frame without a click returns None, which must not overwrite the action an earlier frame
      // gave.
      if (a.kind != Kind::None) got = a;
    };
  };
  // Greyed, with only Mark All as Read, when no folder is shown.
  w.frame(current(false, std::nullopt));
  EXPECT_EQ(w.texts(), (std::vector<std::string>{labelled(g::kCheck, "Mark All as Read")}));
  EXPECT_TRUE(w.find(labelled(g::kCheck, "Mark All as Read"))->disabled);
  // The click succeeds because the item is found; being greyed shows only in that no action comes
  // back.
  ASSERT_TRUE(w.click(labelled(g::kCheck, "Mark All as Read"), current(false, std::nullopt)));
  EXPECT_EQ(got.kind, Kind::None);

  ASSERT_TRUE(w.click(labelled(g::kCheck, "Mark All as Read"), current(true, "f-9")));
  EXPECT_EQ(got, (GroupAction{Kind::MarkFolderRead, "f-9"}));
  ASSERT_TRUE(w.click(labelled(g::kStar, "Show in Favorites"), current(true, "f-9")));
  EXPECT_EQ(got, (GroupAction{Kind::ToggleFavorite, "f-9"}));
  // The label follows the favourites from the next frame.
  favorites = {"f-9"};
  // Draws again, since the last frame still holds the label from before the change.
  w.frame(current(true, "f-9"));
  EXPECT_TRUE(w.find(labelled(g::kStar, "Remove from Favorites")));

  auto manage = [&](bool enabled, std::optional<store::Folder> f) {
    return [&, enabled, f] {
      auto a = folder_manage_group(enabled, f);
      if (a.kind != Kind::None) got = a;
    };
  };
  got = {};
  const auto projects = folder("f-9", "Projects");
  ASSERT_TRUE(w.click(labelled(g::kPencil, "Rename Folder"), manage(true, projects)));
  // Renaming carries the present name besides the id, while deleting needs the id alone.
  EXPECT_EQ(got, (GroupAction{Kind::RenameFolder, "f-9", "Projects"}));
  ASSERT_TRUE(w.click(labelled(g::kTrash, "Delete Folder"), manage(true, projects)));
  EXPECT_EQ(got, (GroupAction{Kind::DeleteFolder, "f-9"}));
  EXPECT_EQ(w.find(labelled(g::kTrash, "Delete Folder"))->hover,
            "Move the folder to Deleted Items");
  // Clears the last action, so None below proves that the greyed button gave nothing.
  got = {};
  ASSERT_TRUE(w.click(labelled(g::kTrash, "Delete Folder"), manage(false, std::nullopt)));
  EXPECT_TRUE(w.find(labelled(g::kTrash, "Delete Folder"))->disabled);
  EXPECT_EQ(got.kind, Kind::None);
}

TEST(MailGroups, UnreadReadDecision) {
  const std::vector<store::Message> loaded = {message("a", true), message("b", false),
                                              message("c", true)};
  struct Case {
    std::vector<std::string> targets;
    bool read;
  } cases[] = {
      {{"a", "b"}, true},   // mixed: all read
      {{"a", "c"}, false},  // all read: all unread
      {{"x", "a"}, false},  // targets not loaded don't count
      {{"x", "y"}, false}, {{"x", "b"}, true},
  };
  // The result is true as soon as one loaded target is unread. "x" and "b" give true because of b;
  // "x" and "y" give false because neither is loaded.
  for (const auto& c : cases) EXPECT_EQ(marks_read(c.targets, loaded), c.read);
}

TEST(MailGroups, DisabledWithoutTargetsAndActingOnThem) {
  TestWindow w;
  const std::vector<store::Message> loaded = {message("m1", true), message("m2", false)};
  std::vector<std::string> targets;
  bool open = false;
  MailMenus menus;
  std::vector<std::string> tagged;
  bool choose_tag = false;
  // Runs while the menu is open and returns what to do with the targets. An empty function means
  // that nothing has been chosen yet.
  menus.tags = [&]() -> std::function<void(std::vector<std::string>)> {
    if (!choose_tag) return {};
    return [&](std::vector<std::string> ids) { tagged = std::move(ids); };
  };
  std::vector<std::string> moved;
  // Moving reports through this callback instead of an action, which is why the body below takes
  // no result from move_group.
  menus.move = [&](const std::vector<std::string>& ids) { moved = ids; };
  GroupAction got;
  auto body = [&] {
    // A braced list is evaluated from left to right, so the groups are drawn in this order, and
    // the list of texts below depends on it.
    for (auto a : {delete_group(targets), tags_group(targets, loaded, menus), respond_group(open)})
      if (a.kind != Kind::None) got = a;
    move_group(targets, menus);
  };

  w.frame(body);
  for (const auto& item : w.texts()) EXPECT_TRUE(w.find(item)->disabled) << item;
  EXPECT_EQ(w.texts(),
            (std::vector<std::string>{
                labelled(g::kTrash, "Delete"), labelled(g::kArchive, "Archive"),
                labelled(g::kAlarm, "Remind"), labelled(g::kMailOpen, "Unread/Read"),
                menu(g::kTag, "Tag"), menu(g::kFlag, "Follow Up"), labelled(g::kReply, "Reply"),
                labelled(g::kReplyAll, "Reply All"), labelled(g::kForward, "Forward"),
                menu(g::kFolder, "Move"), menu(g::kZap, "Quick Steps")}));
  // Answers depend on the open message, so Reply stays greyed here because open is false, not
  // because there are no targets.
  ASSERT_TRUE(w.click(labelled(g::kReply, "Reply"), body));
  EXPECT_EQ(got.kind, Kind::None);
  EXPECT_EQ(w.find(labelled(g::kAlarm, "Remind"))->hover,
            "Remind me: hide it until you need it  (H)");

  // No selection but a message open: the ribbon hands that one message.
  targets = {"m1"};
  open = true;
  // The first four actions carry the targets. The three answers carry no ids, as they concern the
  // open message. SetRead is false here because m1, the only target, is already read.
  struct Click {
    std::string item;
    GroupAction want;
  } clicks[] = {
      {labelled(g::kTrash, "Delete"), {Kind::Delete, "", "", {"m1"}}},
      {labelled(g::kArchive, "Archive"), {Kind::Archive, "", "", {"m1"}}},
      {labelled(g::kAlarm, "Remind"), {Kind::Remind, "", "", {"m1"}}},
      {labelled(g::kMailOpen, "Unread/Read"), {Kind::SetRead, "", "", {"m1"}, false}},
      {labelled(g::kReply, "Reply"), {Kind::Reply}},
      {labelled(g::kReplyAll, "Reply All"), {Kind::ReplyAll}},
      {labelled(g::kForward, "Forward"), {Kind::Forward}},
  };
  for (const auto& c : clicks) {
    // Cleared for each click, so a button that does nothing can't pass with the action of the one
    // before.
    got = {};
    ASSERT_TRUE(w.click(c.item, body)) << c.item;
    EXPECT_EQ(got, c.want) << c.item;
  }
  // Adding the unread m2 turns the same button round: a mixed selection is marked as read.
  targets = {"m1", "m2"};
  ASSERT_TRUE(w.click(labelled(g::kMailOpen, "Unread/Read"), body));
  EXPECT_EQ(got, (GroupAction{Kind::SetRead, "", "", {"m1", "m2"}, true}));

  // The Tag menu: closed without a choice applies nothing; a choice is
  // applied to the targets after the menu is drawn.
  ASSERT_TRUE(w.click(menu(g::kTag, "Tag"), body));
  w.frame(body);
  EXPECT_TRUE(tagged.empty());
  choose_tag = true;
  // The menu is still open from the click above, so another frame is enough to pick up the choice.
  w.frame(body);
  EXPECT_EQ(tagged, targets);

  // The first click outside closes the Tag menu, the second opens Move.
  ASSERT_TRUE(w.click(menu(g::kFolder, "Move"), body));
  ASSERT_TRUE(w.click(menu(g::kFolder, "Move"), body));
  w.frame(body);
  EXPECT_EQ(moved, targets);
}

TEST(MailGroups, IconsOnlyMode) {
  TestWindow w;
  // With icons only, the glyph is the item's whole text and the label moves to the hover text,
  // together with the shortcut where there is one.
  w.frame([] { (void)delete_group({"m"}, true); });
  ASSERT_TRUE(w.find(g::kArchive));
  EXPECT_EQ(w.find(g::kArchive)->hover, "Archive  (Backspace)");
  w.frame([] { (void)folder_current_group(true, "f", {}, true); });
  EXPECT_EQ(w.find(g::kCheck)->hover, "Mark All as Read");
}

TEST(Customiser, GroupEditButtons) {
  TestWindow w;
  const std::vector<GroupRow> rows = {
      {"mail.delete", "Delete, Archive, Remind", false},
      {"custom.1", "Mine", true},
      {"mail.respond", "Reply, Reply All, Forward", false},
  };
  PendingGroupEdit pending;
  size_t row = 0;
  // Reads row anew at each draw, so setting it moves the same body to another group.
  auto body = [&] { group_edit_buttons(rows[row], row, rows.size(), pending); };

  w.frame(body);
  // A built-in group has no delete button, only the two moves.
  EXPECT_EQ(w.texts(), (std::vector<std::string>{g::kChevronDown, g::kChevronUp}));
  EXPECT_FALSE(w.find(g::kChevronDown)->disabled);
  EXPECT_TRUE(w.find(g::kChevronUp)->disabled);  // the first can't go earlier
  ASSERT_TRUE(w.click(g::kChevronUp, body));
  // A click on the greyed button leaves the pending edit empty, where it started.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(pending));
  ASSERT_TRUE(w.click(g::kChevronDown, body));
  // A move names the row's position and whether it goes later; a deletion names the group's id
  // instead.
  EXPECT_EQ(pending, PendingGroupEdit(GroupMove{0, true}));

  row = 1;
  w.frame(body);
  EXPECT_EQ(w.texts(), (std::vector<std::string>{g::kTrash, g::kChevronDown, g::kChevronUp}));
  EXPECT_EQ(w.find(g::kTrash)->hover, "Delete this group");
  ASSERT_TRUE(w.click(g::kTrash, body));
  EXPECT_EQ(pending, PendingGroupEdit(GroupDeletion{"custom.1"}));
  ASSERT_TRUE(w.click(g::kChevronUp, body));
  // Nothing applies the edits here, so the newer click simply replaces the pending deletion.
  EXPECT_EQ(pending, PendingGroupEdit(GroupMove{1, false}));

  row = 2;
  w.frame(body);
  EXPECT_TRUE(w.find(g::kChevronDown)->disabled);  // the last can't go later
  EXPECT_EQ(w.find(g::kChevronDown)->hover, "Move later");
  EXPECT_EQ(w.find(g::kChevronUp)->hover, "Move earlier");
}

}  // namespace
}  // namespace ui::ribbon
