/*
 * Checks how the local tag list is brought into line with the server's categories. The pure
 * functions for merging and colour texts come first, then whole passes of sync_categories against
 * the scripted backend, then single change commands. The Categories fixture plays the part of the
 * tag storage: the engine's load_tags and save_tags services read and replace its `tags` vector.
 * Those callbacks reach the fixture through `this`, so a test can change its fields after the
 * engine is made and the next read sees it.
 */
#include "engine/fast.hpp"

#include <functional>

#include "engine/sync.hpp"
#include "engine_fixture.hpp"

namespace engine_test {
namespace {

using engine::TagEntry;

// Tags are matched by id, or by name without regard to case when they have no id: "URGENT" takes
// the name and id of "Urgent", and "Renamed here" takes back the name "Blue category" through
// cat-1. A tag whose id the server no longer lists is dropped. "Fresh" matches nothing, so it
// stays without an id and is also returned in the second list, which holds what has to be created
// on the server.
TEST(TagMerge, ServerWinsAndNewLocalTagsAreCreated) {
  std::vector<TagEntry> local = {{"URGENT", 3, ""},        // becomes the server's Urgent
                                 {"Gone", 1, "cat-gone"},  // deleted on the server
                                 {"Renamed here", 2, "cat-1"},
                                 {"Fresh", -1, ""}};
  // "preset25" lies one past the highest colour that parse_color accepts, so the merged Urgent
  // gets -1 and the local colour 3 does not survive.
  std::vector<engine::MasterCategory> server = {{"cat-1", "Blue category", "preset7"},
                                                {"cat-2", "Urgent", "preset25"}};
  auto [merged, create] = engine::merge_master_categories(local, server);
  EXPECT_EQ(merged,
            (std::vector<TagEntry>{
                {"Blue category", 7, "cat-1"}, {"Fresh", -1, ""}, {"Urgent", -1, "cat-2"}}));
  EXPECT_EQ(create, (std::vector<TagEntry>{{"Fresh", -1, ""}}));
}

TEST(TagMerge, ColourTexts) {
  // The accepted numbers run from 0 to 24, both ends included.
  EXPECT_EQ(engine::parse_color("preset0"), 0);
  EXPECT_EQ(engine::parse_color("preset24"), 24);
  // The whole text has to match, in lower case and with nothing before or after the digits.
  // Anything else gives -1, the same value that color_text turns into "none".
  for (const char* bad : {"preset25", "preset", "none", "Preset3", "preset-1", "preset3x", ""}) {
    EXPECT_EQ(engine::parse_color(bad), -1) << bad;
  }
  EXPECT_EQ(engine::color_text(-1), "none");
  EXPECT_EQ(engine::color_text(12), "preset12");
}

class Categories : public EngineFixture {
 protected:
  void SetUp() override {
    // The base step opens the database that add_mailbox writes to, so it has to come first.
    EngineFixture::SetUp();
    add_mailbox("me@example.test");
    // make_engine copies `services`, so both callbacks have to be set before a test makes its
    // engine.
    services.load_tags = [this](store::Store&) -> util::Result<std::vector<TagEntry>> {
      if (unreadable)
        return Error("invalid JSON at line 1 column 2").context("Couldn't read the tags");
      // The second read is the one just before the save: what the window
      // changed while the server was asked shows there.
      if (++loads == 2 && meanwhile) meanwhile(tags);
      // Returned after the hook has run, so the second read already contains the change made in
      // the meantime.
      return tags;
    };
    // Replaces the whole list, as the pass hands over complete contents and not single changes.
    services.save_tags = [this](store::Store&, const std::vector<TagEntry>& t) -> util::Status {
      tags = t;
      ++saves;
      return {};
    };
  }
  // One tag without an id, the state before a first reconciliation.
  std::vector<TagEntry> tags{{"Red category", 0, ""}};
  bool unreadable = false;
  int saves = 0;
  int loads = 0;
  std::function<void(std::vector<TagEntry>&)> meanwhile;
};

TEST_F(Categories, FirstReconciliationCreatesTheDefaultTagAndStoresItsId) {
  auto engine = make_engine(false);
  ASSERT_TRUE(engine::sync_categories(engine).ok());
  EXPECT_EQ(backend->count("create_category:Red category:preset0"), 1u);
  // The id given by the server is written back to the tag. That is what keeps the second pass from
  // creating the category again.
  EXPECT_EQ(tags, (std::vector<TagEntry>{{"Red category", 0, "cat-Red category"}}));
  EXPECT_EQ(names(drain()), std::vector<std::string>{"TagsChanged"});

  // Nothing differs the second time: no write, no event.
  ASSERT_TRUE(engine::sync_categories(engine).ok());
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(drain().empty());
}

// What the window did to the tags while a pass asked the server stands,
// and a category the pass made for a tag gone since leaves the server too.
TEST_F(Categories, ChangesMadeHereDuringThePassStand) {
  using Tags = std::vector<TagEntry>;
  // `meanwhile` edits the tags at the second read, `after` is what must be stored at the end, and
  // `deletes` counts the server deletes made by the pass itself.
  struct Case {
    const char* what;
    Tags before;
    std::vector<engine::MasterCategory> server;
    std::function<void(Tags&)> meanwhile;
    Tags after;
    std::vector<std::string> left_on_server;
    size_t deletes;
  };
  // Used by the case where Blue is deleted here. The pass leaves cat-b on the server, hence no
  // delete call: it takes back only categories it has just created.
  const std::vector<engine::MasterCategory> blue = {{"cat-b", "Blue", "preset7"}};
  // The pass creates "cat-Red category", then finds at the second read that no tag of that name is
  // left. It deletes the new category again, and Crimson stays without an id.
  const std::vector<Case> cases = {
      {"renamed while made",
       {{"Red category", 0, ""}},
       {},
       [](Tags& t) {
         t = {{"Crimson", 0, ""}};
       },
       {{"Crimson", 0, ""}},
       {},
       1},
      {"deleted while made", {{"Red category", 0, ""}}, {}, [](Tags& t) { t.clear(); }, {}, {}, 1},
      {"a synced tag deleted, its own delete queued",
       {{"Blue", 7, "cat-b"}, {"Red category", 0, ""}},
       blue,
       [](Tags& t) { std::erase_if(t, [](const TagEntry& e) { return e.name == "Blue"; }); },
       {{"Red category", 0, "cat-Red category"}},
       {"cat-b", "cat-Red category"},
       0},
      {"a tag added",
       {{"Red category", 0, ""}},
       {},
       [](Tags& t) {
         // This tag was not there when the pass began, so it is kept but gets neither a category
         // nor an id in this pass.
         t.push_back({"Later", 2, ""});
       },
       {{"Red category", 0, "cat-Red category"}, {"Later", 2, ""}},
       {"cat-Red category"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tags = c.before;
    backend->categories = c.server;
    // Without the reset the counter would carry on from the previous case, and the hook, which
    // runs only when it reaches 2, would be skipped.
    loads = 0;
    meanwhile = c.meanwhile;
    auto engine = make_engine(false);
    // The backend is shared by all the cases and its call record keeps growing, so only the
    // difference belongs to this case.
    const size_t deletes_before = backend->count("delete_category");
    ASSERT_TRUE(engine::sync_categories(engine).ok());
    EXPECT_EQ(tags, c.after);
    std::vector<std::string> on_server;
    for (const auto& category : *backend->categories) on_server.push_back(category.id);
    EXPECT_EQ(on_server, c.left_on_server);
    EXPECT_EQ(backend->count("delete_category") - deletes_before, c.deletes);
    (void)drain();
  }
}

TEST_F(Categories, AccountWithoutCategoriesOrPrimaryLeavesTagsAlone) {
  // An empty optional stands for an account that has no category list at all, unlike an empty
  // vector, which is a list with nothing in it.
  backend->categories.reset();
  auto engine = make_engine(false);
  ASSERT_TRUE(engine::sync_categories(engine).ok());
  EXPECT_EQ(saves, 0);

  engine::Engine no_primary = make_engine(false);
  // Removed through the fixture's connection. The engine has its own connection to the same cache
  // file and finds the mailbox gone there.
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
  // The pass still counts as successful. The failure reaches the user only as a Status event,
  // whose text is the context followed by the message.
  ASSERT_TRUE(engine::sync_categories(engine).ok());
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(backend->count("create_category:"), 0u);
  auto shown = only<EngineEvent::Status>(drain());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Couldn't read the tags: invalid JSON at line 1 column 2");
}

TEST_F(Categories, ChangeCommands) {
  // Server and tags start out in agreement, so what follows comes from the commands alone.
  backend->categories = std::vector<engine::MasterCategory>{{"cat-1", "Red category", "preset0"}};
  tags = {{"Red category", 0, "cat-1"}};
  auto engine = make_engine(false);
  engine::sync_categories_command(engine, {engine::CategoryChange::SetColor{"cat-1", 5}});
  EXPECT_EQ(backend->count("update_category:cat-1:preset5"), 1u);
  EXPECT_EQ(names(drain()), std::vector<std::string>{"TagsChanged"});

  // The key names the call without an id, so it also hits the update of cat-1 below.
  backend->failures.emplace("update_category", Error("HTTP 403: no"));
  engine::sync_categories_command(engine, {engine::CategoryChange::SetColor{"cat-1", 6}});
  auto events = drain();
  EXPECT_EQ(names(events), (std::vector<std::string>{"Status", "TagsChanged"}));
  EXPECT_EQ(only<EngineEvent::Status>(events)[0].text, "HTTP 403: no");
  // The one listing is from the first command, which reconciled after its update was accepted.
  EXPECT_EQ(backend->count("list_categories"), 1u) << "no reconciliation after a refusal";

  // The flag is shared with the engine already made, so the change takes effect without a new one.
  offline->store(true);
  engine::sync_categories_command(engine, {engine::CategoryChange::Delete{"cat-1"}});
  EXPECT_EQ(names(drain()), std::vector<std::string>{"TagsChanged"});
  EXPECT_EQ(backend->count("delete_category"), 0u);
}

}  // namespace
}  // namespace engine_test
