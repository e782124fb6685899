// The smart-folder editor against a scratch cache: the preview and when it
// is worked out, Save (new, edited, vanished, taken over, failing), and
// "Make a rule…", with the form drawn in a plain test window where what it
// shows matters.
#include <gtest/gtest.h>

#include "store/smart_folders.hpp"
#include "ui/dialogs/smart_folder.hpp"
#include "ui/rules_ui/rules_fixture.hpp"
#include "ui/rules_ui/smart_folder_body.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::dialogs {
namespace {

// Runs a smart-folder editor's state through preview, saving and rule making against the fixture's
// store. A test builds the editor from a SmartFolder, where an empty id means a new folder, and
// draw() renders the form, which also works out e.preview. drawn() and the window's clicks then go
// by the text of what was rendered, and stored() reads the result back from the store. Some tests
// call refresh_smart_folder_preview or save_smart_folder directly, where the form itself doesn't
// matter.
class SmartFolderEditor : public rules_ui::testing::Rules {
 protected:
  void sql(const std::string& batch) { ASSERT_TRUE(db().db().exec(batch).ok()) << batch; }
  std::vector<store::SmartFolder> stored() { return store::load_smart_folders(db()); }
  // Null both before a preview exists and when its state holds something else, such as the text of
  // a failed count.
  static const SmartFolderMatches* matches(const mod::SmartFolderEditor& e) {
    return e.preview ? std::get_if<SmartFolderMatches>(&e.preview->state) : nullptr;
  }
  std::vector<widgets::DrawnItem> draw(mod::SmartFolderEditor& e) {
    return window_.frame([&] { rules_ui::smart_folder_form(app_, e); });
  }
  const widgets::DrawnItem* drawn(const std::string& text) { return window_.find(text); }
  testing::TestWindow window_;
};

// The escaped bytes and the two blanks are part of the drawn text, so lookups have to include
// them.
const std::string kSave = "\xee\x81\xac  Save";
const std::string kMakeRule = "\xee\x86\xb4  Make a rule from these conditions\xe2\x80\xa6";

TEST_F(SmartFolderEditor, PreviewCountsAndSamples) {
  struct Case {
    const char* query;
    int64_t count;
    size_t samples;
    const char* line;
  };
  // The count covers every match while the samples stop at five, so the last case has 6 and 5.
  // Only the noun changes with the number; the verb stays "match".
  const Case cases[] = {
      {"subject:a1", 1, 1, "\xee\x83\x9c 1 message match right now"},
      {"subject:nothing-like-it", 0, 0, "\xee\x83\x9c 0 messages match right now"},
      // Both mailboxes, Deleted Items aside: five newest of the six.
      {"from:sender", 6, 5, "\xee\x83\x9c 6 messages match right now"},
  };
  for (const auto& c : cases) {
    mod::SmartFolderEditor e(store::SmartFolder{"", "Name", c.query});
    // Drawing is enough to fill e.preview; no refresh is called here.
    draw(e);
    const auto* m = matches(e);
    ASSERT_NE(m, nullptr) << c.query;
    EXPECT_EQ(m->count, c.count) << c.query;
    EXPECT_EQ(m->samples.size(), c.samples) << c.query;
    EXPECT_NE(drawn(c.line), nullptr) << c.query;
  }
  mod::SmartFolderEditor e(store::SmartFolder{"", "", "subject:a2"});
  refresh_smart_folder_preview(db(), e);
  ASSERT_TRUE(matches(e));
  EXPECT_EQ(matches(e)->samples[0], (std::pair<std::string, std::string>{"Sender", "Subject a2"}));
}

TEST_F(SmartFolderEditor, PreviewIsWorkedOutOncePerQueryChange) {
  mod::SmartFolderEditor e(store::SmartFolder{"", "", "subject:a1"});
  // The result tells whether the preview was worked out again. Only a changed query causes that,
  // so the new name below gives false.
  EXPECT_TRUE(refresh_smart_folder_preview(db(), e));
  EXPECT_FALSE(refresh_smart_folder_preview(db(), e));
  e.name = "Typing a name";
  EXPECT_FALSE(refresh_smart_folder_preview(db(), e));
  e.query = "subject:a2";
  EXPECT_TRUE(refresh_smart_folder_preview(db(), e));
  EXPECT_EQ(e.preview->query, "subject:a2");

  // A failed count hides the preview until the query changes, even once the
  // store would answer again.
  sql("ALTER TABLE messages RENAME TO messages_away");
  // The query has to change here: with "subject:a2" still in place the finished preview would be
  // kept and the missing table never noticed.
  e.query = "subject:a1";
  draw(e);
  ASSERT_TRUE(e.preview);
  EXPECT_TRUE(std::holds_alternative<std::string>(e.preview->state));
  sql("ALTER TABLE messages_away RENAME TO messages");
  for (const auto& d : draw(e)) EXPECT_EQ(d.text.find("match right now"), std::string::npos);
  // The added blank alone counts as a change, so the query is compared as typed, not trimmed.
  e.query = "subject:a1 ";
  draw(e);
  EXPECT_TRUE(matches(e));
}

TEST_F(SmartFolderEditor, SaveNeedsANameAndAQueryThatParses) {
  struct Case {
    const char* name;
    const char* query;
    bool enabled, rule_shown;
  };
  // A name of blanks counts as none. The rule button depends on the query alone, so it stays
  // without a name and goes when the parenthesis is left open.
  const Case cases[] = {
      {"Bills", "subject:bill", true, true},
      {"   ", "subject:bill", false, true},
      {"", "subject:bill", false, true},
      {"Bills", "(subject:bill", false, false},
  };
  for (const auto& c : cases) {
    mod::SmartFolderEditor e(store::SmartFolder{"", c.name, c.query});
    draw(e);
    const auto* save = drawn(kSave);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->disabled, !c.enabled) << c.name << "/" << c.query;
    EXPECT_EQ(drawn(kMakeRule) != nullptr, c.rule_shown) << c.query;
    if (!c.rule_shown) {
      // No preview for a query that doesn't parse.
      for (const auto& d : window_.texts()) EXPECT_EQ(d.find("match right now"), std::string::npos);
    }
  }
}

TEST_F(SmartFolderEditor, SavingANewFolderStoresItTrimmedAndOpensIt) {
  (void)stored();  // the defaults sf1..sf3
  // Leaves sf1 and sf3, a gap in the ids for the new folder to fill. It still goes to the end of
  // the list, not back to the old place of sf2.
  ASSERT_TRUE(store::remove_smart_folder(db(), "sf2").ok());
  mod::SmartFolderEditor e(store::SmartFolder{"", "  Bills \t", "  subject:a1  "});
  draw(e);
  window_.click(kSave, [&] { rules_ui::smart_folder_form(app_, e); });
  EXPECT_TRUE(e.close);
  EXPECT_FALSE(e.save_error);
  const auto list = stored();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.back().id, "sf2") << "the smallest free id";
  EXPECT_EQ(list.back().name, "Bills");
  EXPECT_EQ(list.back().query, "subject:a1");
  // Saving also renews the app's own copy of the list and switches the message list to the trimmed
  // query.
  ASSERT_FALSE(app_.list.smart_folders.empty());
  EXPECT_EQ(app_.list.smart_folders.back().name, "Bills");
  EXPECT_EQ(app_.list.list_source, (model::ListSource{model::ListSource::Query{"subject:a1"}}));
  EXPECT_EQ(app_.list.list_title, "Bills");
  EXPECT_EQ(toast_texts().back(), "Smart folder \"Bills\" saved");
}

TEST_F(SmartFolderEditor, AnEditedFolderIsNeverLost) {
  (void)stored();
  // What the editor held when it was opened, written out here so that changes to the store don't
  // reach it.
  const store::SmartFolder opened{"sf2", "Attachments this week", "has:attachment newer_than:7d"};
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    std::vector<std::string> ids;  // the list afterwards
    std::string saved_id;
  };
  const Case cases[] = {
      {"unchanged", [] {}, {"sf1", "sf2", "sf3"}, "sf2"},
      {"deleted meanwhile",
       [&] { ASSERT_TRUE(store::remove_smart_folder(db(), "sf2").ok()); },
       {"sf1", "sf3", "sf2"},
       "sf2"},
      {"deleted and its id taken",
       [&] {
         // Removing sf2 frees its id and "Other" receives it. The save must then not overwrite
         // that folder just because the id matches, so the edited one is added as sf4.
         ASSERT_TRUE(store::remove_smart_folder(db(), "sf2").ok());
         ASSERT_TRUE(store::add_smart_folder(db(), "Other", "from:x").ok());
       },
       {"sf1", "sf3", "sf2", "sf4"},
       "sf4"},
  };
  for (const auto& c : cases) {
    // Puts the three defaults back, since each case leaves a changed list behind.
    ASSERT_TRUE(store::save_smart_folders(db(), store::default_smart_folders()).ok());
    c.meanwhile();
    // Built from the earlier copy after the store has changed, which is the state of an editor
    // left open meanwhile.
    mod::SmartFolderEditor e(opened);
    e.name = " Files ";
    e.query = "has:attachment";
    ASSERT_TRUE(save_smart_folder(app_, e)) << c.what;
    std::vector<std::string> ids;
    for (const auto& f : stored()) {
      ids.push_back(f.id);
      if (f.id == c.saved_id) {
        EXPECT_EQ(f.name, "Files") << c.what;
        EXPECT_EQ(f.query, "has:attachment") << c.what;
      }
    }
    EXPECT_EQ(ids, c.ids) << c.what;
    // Index 2 is where sf2 stands in this case's list; its name shows that the other folder was
    // left alone.
    if (c.saved_id == "sf4") {
      EXPECT_EQ(stored()[2].name, "Other");
    }
    EXPECT_EQ(toast_texts().back(), "Smart folder \"Files\" saved");
    EXPECT_TRUE(e.close);
  }
}

TEST_F(SmartFolderEditor, AFailedSaveKeepsTheEditorOpenWithTheReason) {
  // Counted before both failures, so that the last check shows neither of them raised a toast.
  const size_t toasts = toast_texts().size();
  // The stored list can't be read: refused and kept as it is.
  ASSERT_TRUE(store::set_setting(db(), store::kSmartFoldersKey, "{not a list").ok());
  mod::SmartFolderEditor e(store::SmartFolder{"", "Bills", "subject:a1"});
  EXPECT_FALSE(save_smart_folder(app_, e));
  // An unreadable list must not be taken for an empty one, or the save would replace it with the
  // new folder alone.
  EXPECT_EQ(store::get_setting(db(), store::kSmartFoldersKey), "{not a list");
  ASSERT_TRUE(e.save_error);
  // Searching from position 0 backwards makes this a test for the prefix; the reason after it is
  // left open.
  EXPECT_EQ(e.save_error->rfind("Couldn't save the smart folder: ", 0), 0u) << *e.save_error;
  EXPECT_FALSE(e.close);

  // A write that fails.
  ASSERT_TRUE(store::save_smart_folders(db(), store::default_smart_folders()).ok());
  // Both kinds of write are blocked, so the test doesn't depend on which one a save uses. The
  // triggers come after the defaults are stored, as that write would be refused too.
  sql("CREATE TRIGGER no_updates BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'disk "
      "full'); END; CREATE TRIGGER no_inserts BEFORE INSERT ON settings BEGIN SELECT "
      "RAISE(ABORT, 'disk full'); END");
  // Cleared so that the error found below can only come from the second failure.
  e.save_error.reset();
  draw(e);
  window_.click(kSave, [&] { rules_ui::smart_folder_form(app_, e); });
  EXPECT_FALSE(e.close);
  ASSERT_TRUE(e.save_error);
  // The reason has to be on show after the click itself, with no further draw().
  EXPECT_NE(drawn(*e.save_error), nullptr);
  // The three defaults are still there and nothing was added.
  EXPECT_EQ(stored().size(), 3u);
  EXPECT_EQ(toast_texts().size(), toasts);
}

TEST_F(SmartFolderEditor, MakeARuleTwiceLeavesOneDraftWithTheLatestQuery) {
  mod::SmartFolderEditor e(store::SmartFolder{"sf1", "Unread", "is:unread"});
  auto body = [&] { rules_ui::smart_folder_form(app_, e); };
  draw(e);
  window_.click(kMakeRule, body);
  // Changed between the clicks, so a draft kept from the first one would show the old query below.
  e.query = "is:unread from:ada";
  draw(e);
  window_.click(kMakeRule, body);
  ASSERT_TRUE(app_.rules.editor);
  EXPECT_EQ(app_.rules.editor->rule.query, "is:unread from:ada");
  EXPECT_TRUE(app_.rules.editor->is_new);
  // The click leaves a draft in rules.editor without setting this flag.
  EXPECT_FALSE(app_.menus.rule_editor);
  EXPECT_FALSE(e.close) << "the smart-folder editor stays open";
}

}  // namespace
}  // namespace ui::dialogs
