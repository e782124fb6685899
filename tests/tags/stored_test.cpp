// The "tags" and "auto_labels" settings in a real cache.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "tags/autolabel.hpp"
#include "tags/tags.hpp"

namespace tags {
namespace {

// Gives each test a real store in a temporary folder of its own.
class StoredTagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tv-tags-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    // Copied only after mkdtemp, which writes the final name over the XXXXXX in place.
    dir_ = tmpl;
    auto opened = store::open(dir_ + "/cache.db");
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    store_.emplace(std::move(opened).value());
  }
  void TearDown() override {
    // The store is closed before its folder is deleted. The error_code overload then keeps a
    // failed delete from throwing out of the teardown.
    store_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const store::Store& db() { return *store_; }
  void set(const std::string& key, const std::string& value) {
    ASSERT_TRUE(store::set_setting(db(), key, value).ok());
  }

  std::string dir_;
  std::optional<store::Store> store_;
};

TEST_F(StoredTagsTest, LoadDefaultsEmptyAndSorted) {
  std::vector<Tag> defaults = default_tags();
  // load_tags returns a sorted list, so the defaults must be sorted before they can be compared.
  sort_tags(defaults);
  EXPECT_EQ(load_tags(db()), defaults);
  set("tags", "not json");
  EXPECT_EQ(load_tags(db()), defaults);
  set("tags", "[]");
  // An empty list is a valid choice by the user and doesn't bring the defaults back.
  EXPECT_TRUE(load_tags(db()).empty());
  set("tags",
      R"([{"name":"Purple category","color":8,"id":"p","extra":1},{"name":"blue","color":1}])");
  // The unknown field "extra" and the missing id of "blue" do no harm to the rest of the list.
  auto list = load_tags(db());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "blue");
  EXPECT_EQ(list[1].id, "p");
  EXPECT_EQ(registered_color("PURPLE CATEGORY"), palette_color(8));  // published by the load
}

TEST_F(StoredTagsTest, SaveWritesSortedAndPublishes) {
  ASSERT_TRUE(save_tags(db(), {{"Zed", 2, ""}, {"alpha", 25, "x"}}).ok());
  // The order ignores case: by plain bytes "Zed" would come before "alpha".
  EXPECT_EQ(store::get_setting(db(), "tags"),
            R"([{"name":"alpha","color":25,"id":"x"},{"name":"Zed","color":2,"id":""}])");
  EXPECT_EQ(registered_color("zed"), palette_color(2));
  EXPECT_EQ(tag_color("alpha"), kNoColorGrey);
}

// Only an absent value gets the defaults. One that doesn't read is shown as
// the defaults but never taken for them: the checked read says so, and a
// save keeps the old text aside.
TEST_F(StoredTagsTest, UnreadableTagsAreKept) {
  std::vector<Tag> defaults = default_tags();
  sort_tags(defaults);
  auto absent = load_tags_checked(db());
  ASSERT_TRUE(absent.ok());
  EXPECT_EQ(*absent, defaults);

  set("tags", "[{\"name\":");
  auto unreadable = load_tags_checked(db());
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().message(), "Couldn't read the tags");
  ASSERT_TRUE(save_tags(db(), {{"Mine", 1, ""}}).ok());
  // The new list is saved all the same, and the text it replaced is kept unchanged under a second
  // key.
  EXPECT_EQ(store::get_setting(db(), "tags.unreadable"), "[{\"name\":");
}

TEST_F(StoredTagsTest, AutoLabelSettings) {
  AutoLabelConfig absent = load_autolabel_settings(db());
  EXPECT_FALSE(absent.enabled);
  EXPECT_EQ(absent.since, 0);
  EXPECT_EQ(absent.labels, standard_labels());
  ASSERT_EQ(absent.labels.size(), 5u);
  EXPECT_EQ(absent.labels[1].name, "Cold pitch");

  set("auto_labels", "{}");
  // Missing fields take their defaults, the standard labels among them. A list that is present but
  // empty, as in the next value, stays empty.
  EXPECT_EQ(load_autolabel_settings(db()), AutoLabelConfig{});
  set("auto_labels", R"({"enabled":true,"labels":[]})");
  EXPECT_TRUE(load_autolabel_settings(db()).enabled);
  EXPECT_TRUE(load_autolabel_settings(db()).labels.empty());
  set("auto_labels",
      R"({"enabled":true,"labels":[{"id":"a","name":"A","description":"d","action":"Archive"}]})");
  // One action that can't be read rejects the whole value, so even its "enabled":true is lost and
  // labelling counts as off.
  EXPECT_EQ(load_autolabel_settings(db()), AutoLabelConfig{});
  EXPECT_TRUE(store::get_setting(db(), "auto_labels")->find("Archive") !=
              std::string::npos);  // never written
  set("auto_labels",
      R"({"labels":[{"id":"a","name":"A","description":"d","action":{"TagRead":null}}]})");
  // An action may also be stored as an object whose key is its name. The label's missing enabled
  // and color become true and 0.
  auto one = load_autolabel_settings(db());
  ASSERT_EQ(one.labels.size(), 1u);
  EXPECT_TRUE(one.labels[0].enabled);
  EXPECT_EQ(one.labels[0].action, LabelAction::TagRead);
  EXPECT_EQ(one.labels[0].color, 0);

  save_autolabel_settings(db(), AutoLabelConfig{});
  const std::string text = *store::get_setting(db(), "auto_labels");
  // rfind with position 0 can match just at the start, so this checks the prefix and with it the
  // order of the fields.
  EXPECT_EQ(text.rfind(
                R"({"enabled":false,"since":0,"labels":[{"id":"marketing","name":"Marketing",)", 0),
            0u);
  // Written as a plain string, not in the object form accepted above.
  EXPECT_NE(text.find(R"("action":"Tag")"), std::string::npos);
  EXPECT_EQ(load_autolabel_settings(db()), AutoLabelConfig{});
}

TEST(NewLabelId, SmallestFree) {
  auto labels = [](std::initializer_list<const char*> ids) {
    std::vector<Label> out;
    for (const char* id : ids) out.push_back(Label{id, "n", "d"});
    return out;
  };
  EXPECT_EQ(new_label_id({}), "custom1");
  // The first gap is filled, not the number after the highest.
  EXPECT_EQ(new_label_id(labels({"custom1", "custom3"})), "custom2");
  // Ids are compared as exact text: neither "Custom1" nor "custom01" takes "custom1".
  EXPECT_EQ(new_label_id(labels({"Custom1", "custom01"})), "custom1");
  AutoLabelConfig c;
  c.labels = labels({"a", "b"});
  // A label with a blank name isn't active, which leaves one of the two.
  c.labels[1].name = "  ";
  EXPECT_EQ(active_labels(c).size(), 1u);
}

}  // namespace
}  // namespace tags
