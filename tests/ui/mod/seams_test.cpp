// The hooks the panes and the reading pane call reach the real actions.
#include "ui/mod/seams.hpp"
#include "ui/compose/compose.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/mail_views.hpp"
#include "ui/mod/remind.hpp"
#include "ui/mod/search.hpp"

namespace ui::mod::testing {
namespace {

using S = panes::Shortcut;

// Fixture for the hook tests: a test puts ids in list_ or text in app_, calls a hook through
// app_.panes or app_.reading, then checks the stored message or the app's state. The hooks are
// called directly, so no frame is drawn and no key event is needed.
class Seams : public Actions {
 protected:
  void SetUp() override {
    // The base set-up runs first, so the hooks go into an app that is already prepared.
    Actions::SetUp();
    install_seams(app_);
  }
  void press(S s) { app_.panes.mail_shortcut(app_, s); }
  // Sets the id and the header together, so a reply has both the open message and its data.
  void open(const std::string& id) {
    list_.open_message = id;
    list_.open_header = stored(id);
  }
};

TEST_F(Seams, EveryHookButTheMenusIsFilled) {
  const auto& r = app_.reading;
  EXPECT_TRUE(app_.panes.open_compose && app_.panes.mail_shortcut);
  EXPECT_TRUE(r.start_reply && r.compose_to && r.show_query && r.set_categories &&
              r.is_company_domain && r.replying_names && r.when_label);
  EXPECT_FALSE(r.message_menu);  // the menus fill it
  EXPECT_FALSE(r.is_company_domain("gmail.com"));
  EXPECT_FALSE(r.when_label(now_ + 3600).empty());
}

TEST_F(Seams, MailKeysMoveAndMarkTheTargets) {
  struct Case {
    S key;
    std::string id;
    std::string folder;  // where the message ends up
    bool read;
    model::FlagStatus flag;
  };
  // Each row uses its own message, so one key's effect can't hide another's. Archive stays last
  // because the undo after the loop takes back the latest move. The rows for a2 to a4 also show
  // that flagging, deleting and archiving leave a message unread.
  const std::vector<Case> cases = {
      {S::MarkRead, "a1", "inbox-a", true, model::FlagStatus::None},
      {S::ToggleFlag, "a2", "inbox-a", false, model::FlagStatus::Flagged},
      {S::Delete, "a3", "deleted-a", false, model::FlagStatus::None},
      {S::Archive, "a4", "archive-a", false, model::FlagStatus::None},
  };
  for (const auto& c : cases) {
    list_.selection = {c.id};
    press(c.key);
    const auto m = stored(c.id);
    EXPECT_EQ(m.folder_id, c.folder) << c.id;
    EXPECT_EQ(m.is_read, c.read) << c.id;
    EXPECT_EQ(m.flag, c.flag) << c.id;
  }
  // Ctrl+Z takes back the archive, the latest move.
  press(S::Undo);
  EXPECT_EQ(folder_of("a4"), "inbox-a");
  load_list();  // the actions read the loaded headers
  list_.selection = {"a1"};
  press(S::MarkUnread);
  EXPECT_FALSE(stored("a1").is_read);
}

TEST_F(Seams, CtrlShiftVOpensMoveItemsForTheSelection) {
  press(S::MoveDialog);
  EXPECT_FALSE(app_.menus.move_items);  // nothing to move
  list_.selection = {"a1", "a2"};
  // A leftover request with another id and a filled second field: the next press must replace
  // both, not add to them.
  app_.menus.move_items = MoveItemsDialog{{"h1"}, "old"};
  press(S::MoveDialog);
  EXPECT_EQ(app_.menus.move_items, (MoveItemsDialog{{"a1", "a2"}, ""}));
}

TEST_F(Seams, RepliesAndComposeOpenWindows) {
  press(S::Reply);  // nothing open: nothing to answer
  EXPECT_TRUE(app_.actions.compose_windows.empty());
  open("h1");
  // Each key adds a window instead of reusing one, so three presses give indexes 0 to 2, with the
  // Reply at 0.
  for (S key : {S::Reply, S::ReplyAll, S::Forward}) press(key);
  ASSERT_EQ(app_.actions.compose_windows.size(), 3u);
  EXPECT_TRUE(app_.actions.compose_windows[0].reply.has_value());

  app_.panes.open_compose(app_, compose::new_compose(me_, "bob@example.com"));
  app_.reading.compose_to(app_, help_, "carol@example.com");
  ASSERT_EQ(app_.actions.compose_windows.size(), 5u);
  // Two more windows follow the three replies, so index 4 is the one from compose_to, and it must
  // send from the mailbox passed in.
  EXPECT_EQ(app_.actions.compose_windows[4].from_mailbox, help_);
}

TEST_F(Seams, TheRemindPopupHoldsTheLetterKeys) {
  list_.selection = {"a1"};
  press(S::RemindMe);
  ASSERT_TRUE(remind_ui::remind_popup_open(app_));
  press(S::Delete);
  press(S::MarkRead);
  // With the popup closed, Delete would have moved a1 to deleted-a and MarkRead would have set its
  // read flag. Neither change shows, so the popup kept both keys from the list.
  EXPECT_EQ(folder_of("a1"), "inbox-a");
  EXPECT_FALSE(stored("a1").is_read);
}

TEST_F(Seams, InboxSearchAndQueryChangeTheLocation) {
  press(S::OpenInbox);
  EXPECT_EQ(app_.list.list_source, model::ListSource{model::ListSource::Folder{"inbox-a"}});
  EXPECT_EQ(app_.list.list_title, "Inbox");

  app_.list.search_text = "hello";
  run_search(app_);
  // Running a search saves the place the user came from. LeaveSearch goes back there and clears
  // it.
  EXPECT_TRUE(app_.list.saved_location.has_value());
  press(S::LeaveSearch);
  EXPECT_FALSE(app_.list.saved_location.has_value());
  EXPECT_EQ(app_.list.list_source, model::ListSource{model::ListSource::Folder{"inbox-a"}});

  app_.reading.show_query(app_, "is:flagged", "Flagged");
  EXPECT_EQ(app_.list.list_source, model::ListSource{model::ListSource::Query{"is:flagged"}});
  EXPECT_EQ(app_.list.list_title, "Flagged");
}

// An operator the search doesn't know finds nothing; the status line and the
// empty list name it rather than only counting no results.
TEST_F(Seams, SearchNamesAnOperatorItDoesntKnow) {
  press(S::OpenInbox);
  // The first three rows have an operator or value the search can't use: in "from:bob foo:bar" the
  // known from: passes and only foo: is named. The later rows hold a colon too, in an address, a
  // time or quotes, yet must count as plain text.
  const struct {
    const char* text;
    const char* says;  // none: the usual count
  } cases[] = {
      {"has:foo", "\"has:foo\": use has:attachment"},
      {"from:bob foo:bar", "\"foo:\" isn't a search operator"},
      {"Foo:\"two words\"", "\"Foo:\" isn't a search operator"},
      {"zzzunmatched", nullptr},
      {"http://example.test/x", nullptr},
      {"10:30", nullptr},
      {"\"foo:bar\"", nullptr},  // quoted: plain text
  };
  // All rows share one app, so a complaint left in the status by an earlier row would fail the
  // plain rows after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    app_.list.search_text = c.text;
    run_search(app_);
    ASSERT_TRUE(app_.list.messages.empty());
    if (c.says) {
      EXPECT_EQ(app_.status, c.says);
      EXPECT_EQ(empty_list_text(false, true, c.text), c.says) << "the empty list says it too";
    } else {
      // rfind from position 0 can match only at the start, so this is a prefix test; the rest of
      // the status is left open.
      EXPECT_EQ(app_.status.rfind("0 results in ", 0), 0u) << app_.status;
      EXPECT_EQ(empty_list_text(false, true, c.text),
                "No results. Try fewer words, or search All Mailboxes.");
    }
  }
}

// "Find related" and People's "Recent mail" only leave a request; the frame
// runs it over all mailboxes and forgets it.
TEST_F(Seams, ASearchRequestIsRunOnceOverAllMailboxes) {
  press(S::OpenInbox);
  // Starts from the narrower scope, so the switch to all mailboxes shows.
  app_.mail_views.search_scope = SearchScope::ThisFolder;
  app_.menus.search_request = std::pair{std::string("from:bob@example.com"), 2};
  take_search_request(app_);
  EXPECT_FALSE(app_.menus.search_request.has_value());
  EXPECT_EQ(app_.list.search_text, "from:bob@example.com");
  EXPECT_EQ(app_.mail_views.search_scope, SearchScope::AllMailboxes);
  EXPECT_EQ(app_.list.list_source, (model::ListSource{model::ListSource::Search{
                                       "from:bob@example.com", std::nullopt, std::nullopt}}));
  // Emptied so that a second run of the same request would show by filling the text again.
  app_.list.search_text.clear();
  take_search_request(app_);  // nothing asked: the list stays
  EXPECT_TRUE(app_.list.search_text.empty());
}

TEST_F(Seams, CategoriesAndReplyMarks) {
  app_.reading.set_categories(app_, {"a1"}, "Blue", true);
  EXPECT_EQ(stored("a1").categories, std::vector<std::string>{"Blue"});
  // Reloads the headers so the removal starts from a message that already has Blue.
  load_list();
  app_.reading.set_categories(app_, {"a1"}, "Blue", false);
  EXPECT_TRUE(stored("a1").categories.empty());

  // A local copy that is never saved: the hook works from the message it is given.
  store::Message m = stored("h1");
  m.categories = {"Replying: Bob", "Replying: " + user_first_name(app_)};
  // The user's own mark is dropped and the "Replying: " prefix is cut from the other, which leaves
  // just Bob.
  EXPECT_EQ(app_.reading.replying_names(app_, m), std::vector<std::string>{"Bob"});
}

}  // namespace
}  // namespace ui::mod::testing
