/*
 * Checks how a mailbox's folder list is refreshed, ordered, looked up and counted. sync() hands
 * over the complete list of folders, and the tests then read single folders, the flattened tree or
 * raw row counts. A second sync() in the same test stands for a later refresh, so what it leaves
 * out matters as much as what it holds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store_fixture.hpp"

namespace store::testing {
namespace {

using ::testing::ElementsAre;

class FoldersTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    mb = add_mailbox("a@example.com");
  }
  static Folder folder(const std::string& id, const std::string& name,
                       std::optional<std::string> well_known = {},
                       std::optional<std::string> parent = {}) {
    Folder f;
    f.id = id;
    f.name = name;
    f.well_known = std::move(well_known);
    f.parent_id = std::move(parent);
    return f;
  }
  // The list is the mailbox's whole state: a folder missing from it is deleted. A failed ASSERT
  // leaves this helper, not the test that called it.
  void sync(const std::vector<Folder>& list) {
    auto st = sync_folders(db(), mb, list);
    ASSERT_TRUE(st.ok()) << st.error().full();
  }
  // Renders each folder as its nesting level and name, so one comparison covers both order and
  // depth.
  std::vector<std::string> tree() {
    auto list = folders_of_mailbox(db(), mb);
    EXPECT_TRUE(list.ok());
    std::vector<std::string> out;
    for (const auto& f : *list) out.push_back(std::to_string(f.nest_level) + " " + f.name);
    return out;
  }
  int64_t mb = 0;
};

TEST_F(FoldersTest, RefreshMovesAndRenamesButKeepsTheTokenAndWellKnownName) {
  sync({folder("in", "Inbox", "inbox"), folder("p", "Projects"), folder("x", "X", {}, "p")});
  ASSERT_TRUE(set_folder_delta(db(), "x", "token-1").ok());
  ASSERT_TRUE(set_folder_delta(db(), "in", "token-2").ok());
  Folder moved = folder("x", "Renamed", {}, "in");
  moved.unread = 4;
  moved.total = 9;
  moved.mailbox_id = 12345;  // the argument's mailbox counts, not the record's
  // Inbox arrives without its well-known name this time; the stored "inbox" must survive that, as
  // must both delta tokens.
  sync({folder("in", "Inbox"), folder("p", "Projects"), moved});
  // The first star opens the result, the second the optional inside it. Use both just where the
  // folder must exist; a missing one is compared with nullopt after one star.
  auto x = **get_folder(db(), "x");
  EXPECT_EQ(x.name, "Renamed");
  EXPECT_EQ(x.parent_id, "in");
  EXPECT_EQ(x.delta, "token-1");
  EXPECT_EQ(x.unread, 4);
  EXPECT_EQ(x.total, 9);
  EXPECT_EQ(x.mailbox_id, mb);
  auto in = **get_folder(db(), "in");
  EXPECT_EQ(in.well_known, "inbox");
  EXPECT_EQ(in.delta, "token-2");
  EXPECT_EQ(*get_folder(db(), "nope"), std::nullopt);
}

TEST_F(FoldersTest, RefreshThatOmitsAFolderDeletesItsMail) {
  sync({folder("in", "Inbox", "inbox"), folder("old", "Old")});
  // One message in each folder, and a body for the one about to vanish. Dropping "old" has to take
  // its message, that message's body and its search index row.
  upsert({message("m1", mb, "old", 1), message("m2", mb, "in", 1)});
  ASSERT_TRUE(put_body(db(), MessageBody{"m1", false, "b", "b", {}}).ok());
  sync({folder("in", "Inbox", "inbox")});
  EXPECT_EQ(*get_folder(db(), "old"), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bodies"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 1);
  // An empty list is taken at its word and clears the mailbox, so a caller must not pass one for a
  // failed download.
  sync({});
  EXPECT_EQ(count("SELECT COUNT(*) FROM folders"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 0);
}

TEST_F(FoldersTest, FolderOfAnotherMailboxKeepsItsOwner) {
  int64_t other = add_mailbox("b@example.com");
  ASSERT_TRUE(sync_folders(db(), other, {folder("shared", "Shared")}).ok());
  // The id already belongs to the other mailbox. The refresh updates the name but does not move
  // the folder over.
  sync({folder("shared", "Shared here")});
  auto f = **get_folder(db(), "shared");
  EXPECT_EQ(f.mailbox_id, other);
  EXPECT_EQ(f.name, "Shared here");
}

TEST_F(FoldersTest, FailedRefreshChangesNothing) {
  sync({folder("in", "Inbox", "inbox"), folder("old", "Old")});
  // The refresh below both renames Inbox and drops "old". The trigger aborts the delete, and the
  // rename has to be undone with it.
  exec("CREATE TRIGGER no_delete BEFORE DELETE ON folders BEGIN SELECT RAISE(ABORT, 'nope'); END");
  EXPECT_FALSE(sync_folders(db(), mb, {folder("in", "Renamed inbox", "inbox")}).ok());
  EXPECT_EQ((**get_folder(db(), "in")).name, "Inbox");
  EXPECT_TRUE(get_folder(db(), "old")->has_value());
}

TEST_F(FoldersTest, TreeOrder) {
  // Well-known folders lead in a fixed order, then the rest by name, with children right below
  // their parent. A folder whose parent is missing moves to the top level. Two folders that are
  // each other's parent are left out, so eleven go in and nine come out. "Älter" sorts after
  // "zebra", not under A.
  sync({folder("p", "Projects"), folder("a", "Archive", "archive"), folder("y", "2024", {}, "p"),
        folder("s", "Sent Items", "sentitems"), folder("in", "Inbox", "inbox"),
        folder("z", "zebra"), folder("orphan", "Orphan", {}, "missing"),
        folder("c1", "Cycle 1", {}, "c2"), folder("c2", "Cycle 2", {}, "c1"), folder("b", "Älter"),
        folder("y2", "2023", {}, "p")});
  EXPECT_THAT(tree(), ElementsAre("0 Inbox", "0 Sent Items", "0 Archive", "0 Orphan", "0 Projects",
                                  "1 2023", "1 2024", "0 zebra", "0 Älter"));
}

TEST_F(FoldersTest, NamesCompareLowerCased) {
  // Plain byte order would put "beta" last, since capitals come before small letters.
  sync({folder("b", "beta"), folder("a", "Alpha"), folder("c", "Gamma")});
  EXPECT_THAT(tree(), ElementsAre("0 Alpha", "0 beta", "0 Gamma"));
}

TEST_F(FoldersTest, WellKnownLookup) {
  sync({folder("in", "Inbox", "inbox"), folder("s", "Sent", "sentitems")});
  EXPECT_EQ(**folder_by_well_known(db(), mb, "sentitems"), "s");
  // The well-known name is matched with its case, unlike the snoozed folder's display name below.
  EXPECT_EQ(*folder_by_well_known(db(), mb, "Inbox"), std::nullopt);
  EXPECT_EQ(*folder_by_well_known(db(), mb + 1, "inbox"), std::nullopt);
}

TEST_F(FoldersTest, SnoozedFolder) {
  // A name that is exactly "snoozed", in whatever case, beats one that merely contains the word;
  // the longer name is used when nothing better exists.
  sync({folder("a", "snoozed mail"), folder("b", "SNOOZED")});
  EXPECT_EQ(find_snoozed_folder(db(), mb), "b");
  sync({folder("a", "snoozed mail")});
  EXPECT_EQ(find_snoozed_folder(db(), mb), "a");
  // A folder that carries a well-known name is passed over even when its display name fits.
  sync({folder("w", "Snoozed", "snoozed")});
  EXPECT_EQ(find_snoozed_folder(db(), mb), std::nullopt);
  // A failing query also reads as no folder, so callers can't tell the two apart.
  exec("DROP TABLE folders");
  EXPECT_EQ(find_snoozed_folder(db(), mb), std::nullopt);
}

TEST_F(FoldersTest, RecountAndDelta) {
  Folder in = folder("in", "Inbox", "inbox");
  // Counts that disagree with the cache on purpose: recounting replaces 50 and 70 with the 2
  // unread and 3 stored messages. The folder with no messages must get zeros.
  in.unread = 50;
  in.total = 70;
  sync({in, folder("empty", "Empty")});
  auto read = message("m1", mb, "in", 1);
  read.is_read = true;
  upsert({read, message("m2", mb, "in", 2), message("m3", mb, "in", 3)});
  ASSERT_TRUE(recount_folder(db(), "in").ok());
  ASSERT_TRUE(recount_folder(db(), "empty").ok());
  auto f = **get_folder(db(), "in");
  EXPECT_EQ(f.unread, 2);
  EXPECT_EQ(f.total, 3);
  auto e = **get_folder(db(), "empty");
  EXPECT_EQ(e.unread, 0);
  EXPECT_EQ(e.total, 0);
  ASSERT_TRUE(set_folder_delta(db(), "in", "t").ok());
  // Clearing the token stores NULL, not an empty string.
  ASSERT_TRUE(set_folder_delta(db(), "in", std::nullopt).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM folders WHERE id='in' AND delta IS NULL"), 1);
}

}  // namespace
}  // namespace store::testing
