#include "engine/fast.hpp"

#include "engine/sync.hpp"
#include "engine_fixture.hpp"

namespace engine_test {
namespace {

using engine::TagEntry;

TEST(TagMerge, ServerWinsAndNewLocalTagsAreCreated) {
  std::vector<TagEntry> local = {{"URGENT", 3, ""},        // becomes the server's Urgent
                                 {"Gone", 1, "cat-gone"},  // deleted on the server
                                 {"Renamed here", 2, "cat-1"},
                                 {"Fresh", -1, ""}};
  std::vector<engine::MasterCategory> server = {{"cat-1", "Blue category", "preset7"},
                                                {"cat-2", "Urgent", "preset25"}};
  auto [merged, create] = engine::merge_master_categories(local, server);
  EXPECT_EQ(merged,
            (std::vector<TagEntry>{
                {"Blue category", 7, "cat-1"}, {"Fresh", -1, ""}, {"Urgent", -1, "cat-2"}}));
  EXPECT_EQ(create, (std::vector<TagEntry>{{"Fresh", -1, ""}}));
}

TEST(TagMerge, ColourTexts) {
  EXPECT_EQ(engine::parse_color("preset0"), 0);
  EXPECT_EQ(engine::parse_color("preset24"), 24);
  for (const char* bad : {"preset25", "preset", "none", "Preset3", "preset-1", "preset3x", ""}) {
    EXPECT_EQ(engine::parse_color(bad), -1) << bad;
  }
  EXPECT_EQ(engine::color_text(-1), "none");
  EXPECT_EQ(engine::color_text(12), "preset12");
}

class Categories : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    add_mailbox("me@example.test");
    services.load_tags = [this](store::Store&) -> util::Result<std::vector<TagEntry>> {
      if (unreadable)
        return Error("invalid JSON at line 1 column 2").context("Couldn't read the tags");
      return tags;
    };
    services.save_tags = [this](store::Store&, const std::vector<TagEntry>& t) -> util::Status {
      tags = t;
      ++saves;
      return {};
    };
  }
  std::vector<TagEntry> tags{{"Red category", 0, ""}};
  bool unreadable = false;
  int saves = 0;
};

TEST_F(Categories, FirstReconciliationCreatesTheDefaultTagAndStoresItsId) {
  auto engine = make_engine(false);
  ASSERT_TRUE(engine::sync_categories(engine).ok());
  EXPECT_EQ(backend->count("create_category:Red category:preset0"), 1u);
  EXPECT_EQ(tags, (std::vector<TagEntry>{{"Red category", 0, "cat-Red category"}}));
  EXPECT_EQ(names(drain()), std::vector<std::string>{"TagsChanged"});

  // Nothing differs the second time: no write, no event.
  ASSERT_TRUE(engine::sync_categories(engine).ok());
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(drain().empty());
}

TEST_F(Categories, AccountWithoutCategoriesOrPrimaryLeavesTagsAlone) {
  backend->categories.reset();
  auto engine = make_engine(false);
  ASSERT_TRUE(engine::sync_categories(engine).ok());
  EXPECT_EQ(saves, 0);

  engine::Engine no_primary = make_engine(false);
  ASSERT_TRUE(store::remove_mailbox(*db, (*store::list_mailboxes(*db))[0].id).ok());
  auto outcome = engine::sync_categories(no_primary);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message(), "Sign in first");
}

// Tags that can't be read are never replaced by the server's list nor
// pushed as defaults: the pass leaves them and says why.
TEST_F(Categories, UnreadableTagsAreLeftAloneAndTheReasonShown) {
  unreadable = true;
  auto engine = make_engine(false);
  ASSERT_TRUE(engine::sync_categories(engine).ok());
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(backend->count("create_category:"), 0u);
  auto shown = only<EngineEvent::Status>(drain());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Couldn't read the tags: invalid JSON at line 1 column 2");
}

TEST_F(Categories, ChangeCommands) {
  backend->categories = std::vector<engine::MasterCategory>{{"cat-1", "Red category", "preset0"}};
  tags = {{"Red category", 0, "cat-1"}};
  auto engine = make_engine(false);
  engine::sync_categories_command(engine, {engine::CategoryChange::SetColor{"cat-1", 5}});
  EXPECT_EQ(backend->count("update_category:cat-1:preset5"), 1u);
  EXPECT_EQ(names(drain()), std::vector<std::string>{"TagsChanged"});

  backend->failures.emplace("update_category", Error("HTTP 403: no"));
  engine::sync_categories_command(engine, {engine::CategoryChange::SetColor{"cat-1", 6}});
  auto events = drain();
  EXPECT_EQ(names(events), (std::vector<std::string>{"Status", "TagsChanged"}));
  EXPECT_EQ(only<EngineEvent::Status>(events)[0].text, "HTTP 403: no");
  EXPECT_EQ(backend->count("list_categories"), 1u) << "no reconciliation after a refusal";

  offline->store(true);
  engine::sync_categories_command(engine, {engine::CategoryChange::Delete{"cat-1"}});
  EXPECT_EQ(names(drain()), std::vector<std::string>{"TagsChanged"});
  EXPECT_EQ(backend->count("delete_category"), 0u);
}

}  // namespace
}  // namespace engine_test
