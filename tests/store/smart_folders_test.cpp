/*
 * Checks how the lists of smart folders and views are kept as JSON text in the settings table, and
 * how new ids are chosen. A load returns a plain list with no error, so an absent, an empty and an
 * unreadable value can only be told apart by what the table holds afterwards; the tests therefore
 * look at both. Defaults are written only when nothing is stored, and a save looks at the old
 * value before it replaces it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/smart_folders.hpp"
#include "store_fixture.hpp"

namespace store::testing {
namespace {

using ::testing::IsEmpty;

class SmartFoldersTest : public StoreTest {};

// Compared as a whole string, so the order of the members and the absence of spaces are part of
// what is expected.
const char* kDefaultsJson =
    R"([{"id":"sf1","name":"Unread everywhere","query":"is:unread"},)"
    R"({"id":"sf2","name":"Attachments this week","query":"has:attachment newer_than:7d"},)"
    R"({"id":"sf3","name":"Needs attention","query":"(is:flagged OR is:important) -is:complete"}])";

std::vector<std::string> ids_of(const std::vector<SmartFolder>& list) {
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(f.id);
  return out;
}

TEST_F(SmartFoldersTest, FreshStoreGetsTheDefaultsSavedAtOnce) {
  auto first = load_smart_folders(db());
  EXPECT_THAT(ids_of(first), ::testing::ElementsAre("sf1", "sf2", "sf3"));
  EXPECT_EQ(get_setting(db(), kSmartFoldersKey), kDefaultsJson);
  // The second load reads the saved text, which shows that what was written can be read back.
  EXPECT_EQ(ids_of(load_smart_folders(db())), ids_of(first));
}

TEST_F(SmartFoldersTest, DeletedDefaultsStayDeleted) {
  // An empty array is a stored value, unlike a missing one, so the defaults must not come back.
  ASSERT_TRUE(set_setting(db(), kSmartFoldersKey, "[]").ok());
  EXPECT_THAT(load_smart_folders(db()), IsEmpty());
  EXPECT_EQ(get_setting(db(), kSmartFoldersKey), "[]");
}

TEST_F(SmartFoldersTest, UnreadableTextGivesAnEmptyListAndStaysStored) {
  // In turn: an array that isn't closed, an object where the array belongs, a missing query, an
  // array entry that is too short, and a null query.
  for (const char* text : {R"([{"id":"sf1","name":"A","query":"x"})", R"({"id":"sf1"})",
                           R"([{"id":"sf1","name":"A"}])", R"([["sf1","A"]])",
                           R"([{"id":"sf1","name":"A","query":null}])"}) {
    ASSERT_TRUE(set_setting(db(), kSmartFoldersKey, text).ok());
    EXPECT_THAT(load_smart_folders(db()), IsEmpty()) << text;
    EXPECT_EQ(get_setting(db(), kSmartFoldersKey), text);
  }
}

TEST_F(SmartFoldersTest, FailedReadNeverWritesTheDefaults) {
  exec("INSERT INTO settings(k,v) VALUES('smart_folders', X'5b5d')");  // unreadable as text
  EXPECT_THAT(load_smart_folders(db()), IsEmpty());
  // Still a blob, so nothing was written over it: saved defaults would have made the value text.
  EXPECT_EQ(count("SELECT typeof(v)='blob' FROM settings WHERE k='smart_folders'"), 1);
}

TEST_F(SmartFoldersTest, ArrayFormAndUnknownMembersRead) {
  ASSERT_TRUE(
      set_setting(
          db(), kSmartFoldersKey,
          R"([["sf4","Four","from:x"],{"query":"q","extra":[1,{"a":2}],"name":"N","id":"sf2"}])")
          .ok());
  // An entry may be an array, read by position as id, name and query, or an object with its
  // members in any order. Unknown members are skipped, nested values included.
  auto list = load_smart_folders(db());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].query, "from:x");
  EXPECT_EQ(list[1].name, "N");
  // Saving always writes the object form with its members in a fixed order, so the array entry is
  // converted and "extra" is dropped.
  ASSERT_TRUE(save_smart_folders(db(), list).ok());
  EXPECT_EQ(get_setting(db(), kSmartFoldersKey),
            R"([{"id":"sf4","name":"Four","query":"from:x"},{"id":"sf2","name":"N","query":"q"}])");
}

TEST_F(SmartFoldersTest, Views) {
  EXPECT_THAT(load_views(db()), IsEmpty());
  // Views have no defaults, so loading an absent list stores nothing.
  EXPECT_EQ(get_setting(db(), kViewsKey), std::nullopt);
  // The layout is itself JSON but is carried as a plain string: its quotes are escaped in the
  // stored text and it comes back unchanged.
  std::vector<View> views{{"v1", "Focus", R"([{"tabs":[]}])"}};
  ASSERT_TRUE(save_views(db(), views).ok());
  EXPECT_EQ(get_setting(db(), kViewsKey),
            R"([{"id":"v1","name":"Focus","layout":"[{\"tabs\":[]}]"}])");
  auto back = load_views(db());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].layout, views[0].layout);
  ASSERT_TRUE(set_setting(db(), kViewsKey, R"([{"id":"v1","name":"x"}])").ok());
  EXPECT_THAT(load_views(db()), IsEmpty());
}

TEST_F(SmartFoldersTest, FailedSaveIsAnError) {
  exec("DROP TABLE settings");
  EXPECT_FALSE(save_smart_folders(db(), default_smart_folders()).ok());
  EXPECT_FALSE(save_views(db(), {}).ok());
  EXPECT_THAT(load_smart_folders(db()), IsEmpty());
}

// A save over a list that doesn't read keeps the old text aside first, and
// one that can't see the stored value at all writes nothing.
TEST_F(SmartFoldersTest, SaveKeepsAnUnreadableListAside) {
  ASSERT_TRUE(set_setting(db(), kSmartFoldersKey, "[{broken").ok());
  ASSERT_TRUE(save_smart_folders(db(), default_smart_folders()).ok());
  EXPECT_EQ(get_setting(db(), "smart_folders.unreadable"), "[{broken");
  EXPECT_EQ(load_smart_folders(db()).size(), 3u);

  exec("UPDATE settings SET v=X'5b5d' WHERE k='smart_folders'");  // not text: the read fails
  EXPECT_FALSE(save_smart_folders(db(), {}).ok());
  EXPECT_EQ(count("SELECT typeof(v)='blob' FROM settings WHERE k='smart_folders'"), 1);
  // Adding a folder needs the current list, so it fails as well while the stored value can't be
  // read.
  EXPECT_FALSE(add_smart_folder(db(), "Mine", "is:unread").ok());
}

TEST(SmartFolderIds, FirstFreeNumber) {
  auto folders = [](std::vector<std::string> ids) {
    std::vector<SmartFolder> out;
    for (auto& id : ids) out.push_back({id, "", ""});
    return out;
  };
  EXPECT_EQ(new_smart_folder_id({}), "sf1");
  EXPECT_EQ(new_smart_folder_id(folders({"sf1", "sf2"})), "sf3");
  EXPECT_EQ(new_smart_folder_id(folders({"sf2"})), "sf1");
  // The lowest gap is filled before the numbers go on: sf1 and sf3 are taken, so the result is sf2
  // and not sf4.
  EXPECT_EQ(new_smart_folder_id(folders({"sf1", "sf3"})), "sf2");
  // Only the exact form counts as taken; a leading zero, other letter case or a trailing letter
  // doesn't use up number 1.
  EXPECT_EQ(new_smart_folder_id(folders({"sf01", "SF1", "x1", "sf1a"})), "sf1");
  std::vector<View> views{{"v1", "", ""}, {"v2", "", ""}, {"v4", "", ""}};
  EXPECT_EQ(new_view_id(views), "v3");
  EXPECT_EQ(new_view_id({}), "v1");
}

}  // namespace
}  // namespace store::testing
