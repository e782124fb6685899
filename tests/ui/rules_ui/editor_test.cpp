/*
 * Checks the rule editor as plain functions over a settings::Rule, with no drawing involved. An
 * opener builds a RuleEditor, the settle and tick functions bring its rule in line with the
 * mailboxes that exist, refresh_preview counts matches, and save_rule writes the list. The save
 * tests follow one path: store a list, open an editor, change e.rule, save, then compare the
 * stored rules, the requests sent to the engine and the toasts. The fixture's app_ and db() carry
 * the state between those steps, so a list stored after the editor was opened stands for a change
 * made elsewhere during the edit.
 */
#include <gtest/gtest.h>

#include "rules/held.hpp"
#include "server_rules/server_rules.hpp"
#include "ui/mod/format.hpp"
#include "ui/rules_ui/editor.hpp"
#include "ui/rules_ui/rules_fixture.hpp"

namespace ui::rules_ui {
namespace {

using testing::Rules;
using D = settings::Dest;

// A chip shows an example, but only its operator goes into the query: "from:mireth" adds "from:"
// and "A OR B" adds "OR " with a blank for the next term. An empty query gets no leading blank,
// and "subject:a " keeps its single blank before "to:".
TEST(QueryBox, ChipsAppendTheirOperatorWithOneBlankBefore) {
  struct Case {
    std::string query, chip, want;
  };
  const Case cases[] = {
      {"", "from:mireth", "from:"},
      {"from:", "from:mireth", "from: from:"},
      {"from:x", "A OR B", "from:x OR "},
      {"from:x OR ", "-term", "from:x OR  -"},
      {"subject:a", "( \xe2\x80\xa6 )", "subject:a ()"},
      {"subject:a ", "to:osvin", "subject:a to:"},
      {"is:unread", "body:\"wire transfer\"", "is:unread body:"},
  };
  // Query and chip are printed on failure, because the loop would otherwise not tell which row
  // broke.
  for (const auto& c : cases) EXPECT_EQ(add_chip(c.query, c.chip), c.want) << c.query << c.chip;
  EXPECT_EQ(operator_chips().size(), 15u);
  // A sample is sender and subject joined by the \x1f character. Text without it still yields a
  // pair, with both halves empty, so the result keeps one entry per sample.
  EXPECT_EQ((split_samples({"Mireth\x1fInvoice 7", "no separator"})),
            (std::vector<std::pair<std::string, std::string>>{{"Mireth", "Invoice 7"}, {"", ""}}));
}

TEST_F(Rules, StartingStatesOfEachOpener) {
  const RuleEditor fresh = new_rule_editor();
  EXPECT_TRUE(fresh.is_new);
  EXPECT_TRUE(fresh.rule.enabled && fresh.rule.stop && !fresh.rule.server);
  EXPECT_TRUE(fresh.rule.name.empty() && fresh.rule.query.empty() && fresh.rule.mailboxes.empty());
  EXPECT_EQ(fresh.rule.actions, settings::Actions{});
  // NotComputed is what makes the first refresh_preview do its work even though nothing has been
  // edited yet.
  EXPECT_TRUE(std::holds_alternative<MatchPreview::NotComputed>(fresh.preview.state));

  store::Message m = message("q1", me_, "inbox-a", now_);
  // With no sender name the rule is named after the address. The quote character stays in the name
  // but is dropped from the query, where it would end the quoted phrase early.
  m.from_name = "";
  m.from_addr = "o\"neil@example.com";
  const RuleEditor from_message = editor_for_message(m);
  EXPECT_EQ(from_message.rule.name, "From o\"neil@example.com");
  // Quoted, so the address adds no terms of its own.
  EXPECT_EQ(from_message.rule.query, "from:\"oneil@example.com\"");
  EXPECT_EQ(from_message.rule.mailboxes, std::vector<int64_t>{me_});
  EXPECT_TRUE(from_message.is_new && from_message.rule.stop && from_message.rule.enabled);

  const RuleEditor from_query = editor_for_query("is:unread has:attachment");
  EXPECT_EQ(from_query.rule.query, "is:unread has:attachment");
  EXPECT_TRUE(from_query.rule.mailboxes.empty() && from_query.rule.name.empty());

  // A stored rule keeps every field; it is not new.
  settings::Rule stored = linked("r4", bea_, "S9");
  // Values an opener could easily reset, so that comparing the whole rule below catches a lost
  // field.
  stored.hits = 3;
  stored.mailbox_addrs = {"bea@example.com"};
  const RuleEditor edit = editor_for_rule(stored);
  EXPECT_EQ(edit.rule, stored);
  EXPECT_FALSE(edit.is_new);
}

TEST_F(Rules, ServerRowForNoneOneAndSeveralServerMailboxes) {
  // Later tests rely on this order: index 0 is Ada's mailbox, 1 is Bea's and 2 is the Vintrelay
  // account.
  const auto servers = server_mailboxes(app_);
  std::vector<int64_t> ids;
  for (const auto& mb : servers) ids.push_back(mb.id);
  // The shared mailbox never holds server rules.
  EXPECT_EQ(ids, (std::vector<int64_t>{me_, bea_, vin_}));
  EXPECT_EQ(kind_word(servers[2]), "Vintrelay");
  EXPECT_EQ(product_word(servers[0]), "Outlook");

  settings::Rule r = rule("r1");
  r.server = true;
  // settle_server_row edits the rule it is given: with no mailbox to run in, it returns nothing
  // and also clears the server flag.
  EXPECT_FALSE(settle_server_row(r, {}));
  EXPECT_FALSE(r.server);

  // Set again because the call above cleared it. The Help Desk mailbox can't hold server rules, so
  // the single candidate replaces it as the rule's scope.
  r.server = true;
  r.mailboxes = {help_};
  auto chosen = settle_server_row(r, {servers[2]});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, vin_);
  EXPECT_EQ(r.mailboxes, std::vector<int64_t>{vin_});
  EXPECT_EQ(server_row_label({servers[2]}), "Run on the Vintrelay server");
  EXPECT_EQ(server_row_label(servers), "Run on the server");
  // Only the first 43 characters are compared, up to "even", which leaves the rest of the hover
  // text free to change.
  EXPECT_EQ(server_row_hover(servers[1]).substr(0, 43),
            "Exchange runs the rule for Bea Okafor, even");

  // The first listed mailbox when it holds server rules, else the first primary.
  r.mailboxes = {bea_};
  EXPECT_EQ(settle_server_row(r, servers)->id, bea_);
  r.mailboxes = {help_};
  EXPECT_EQ(settle_server_row(r, servers)->id, me_);
}

TEST_F(Rules, MailboxRowPinsTheScope) {
  settings::Rule r = rule("r1");
  // An empty mailbox list means all mailboxes. `fixed` stays empty while the user may still
  // choose, and otherwise holds the text that explains why the scope is set.
  MailboxRow row = settle_mailbox_row(app_, r, std::nullopt);
  EXPECT_TRUE(row.all);
  EXPECT_FALSE(row.fixed);
  tick_all_mailboxes(r, false);  // unticking an empty list keeps it empty
  EXPECT_TRUE(r.mailboxes.empty());
  tick_mailbox(r, bea_, true);
  EXPECT_FALSE(settle_mailbox_row(app_, r, std::nullopt).all);
  // Ticking "all" empties the list instead of filling it with every id, so it undoes the single
  // tick on Bea's mailbox.
  tick_all_mailboxes(r, true);
  EXPECT_TRUE(r.mailboxes.empty());

  // A duplicated id from stored data: one untick removes both.
  r.mailboxes = {me_, bea_, me_};
  tick_mailbox(r, me_, false);
  EXPECT_EQ(r.mailboxes, std::vector<int64_t>{bea_});

  // A move to a folder of Bea's while watching Ada's: the scope becomes Bea's.
  r.mailboxes = {me_};
  r.actions.dest.v = D::Move{"billing-b"};
  row = settle_mailbox_row(app_, r, std::nullopt);
  EXPECT_EQ(row.fixed, "Bea Okafor (the mailbox of the folder it moves to)");
  EXPECT_EQ(r.mailboxes, std::vector<int64_t>{bea_});

  // A server rule names its mailbox.
  r.server = true;
  // The rule still moves to billing-b, so both reasons for a fixed scope apply here. The expected
  // text shows that the server's reason wins over the folder's.
  const auto servers = server_mailboxes(app_);
  row = settle_mailbox_row(app_, r, servers[1]);
  EXPECT_EQ(row.fixed, "Bea Okafor (Exchange rules run in that mailbox)");

  // The label carries the mailbox name as well as the folder name, and an unknown id gives a
  // placeholder instead of an empty label.
  EXPECT_EQ(folder_label(app_, "billing-b"), "Bea Okafor \xe2\x80\xba Billing");
  EXPECT_EQ(folder_label(app_, "nowhere"), "(missing folder)");
}

TEST_F(Rules, ServerCheckRefusesWhatTheServerCantKeep) {
  const auto servers = server_mailboxes(app_);
  settings::Rule r = rule("r1");
  r.server = true;
  r.mailboxes = {me_};
  // No value means the server can keep the rule; otherwise the result is the sentence shown to the
  // user.
  EXPECT_EQ(server_check(app_, r, servers[0]), std::nullopt);
  // The folder is Bea's while the rule would run in Ada's mailbox.
  r.actions.dest.v = D::Move{"billing-b"};
  EXPECT_EQ(server_check(app_, r, servers[0]),
            "Exchange rules can only move mail within Ada Lovelace.");
  // Each refused setting is undone before the next one is tried, so each sentence has one cause.
  r.actions.dest.v = D::Archive{};
  r.actions.flag = true;
  EXPECT_EQ(server_check(app_, r, servers[0]),
            "Exchange rules can't flag messages. Untick \"Flag it\" or run this rule in "
            "Tamsivane.");
  r.actions.flag = false;
  r.actions.forward_to = "a@example.com";
  r.mailboxes = {vin_};
  EXPECT_EQ(server_check(app_, r, servers[2]),
            "Vintrelay rules can't forward mail yet. Untick \"Forward to\" or run this rule in "
            "Tamsivane.");
  r.server = false;  // a local rule is never checked
  EXPECT_EQ(server_check(app_, r, servers[2]), std::nullopt);
}

TEST_F(Rules, PreviewIsComputedOnlyWhenQueryOrMailboxesChange) {
  store::Message m = message("o1", bea_, "inbox-b", now_ - 5);
  m.from_name = "Mireth Orvane";
  m.from_addr = "billing@orvane.example";
  m.subject = "Invoice 7";
  upsert({m});
  RuleEditor e = editor_for_query("from:orvane");
  // True means the preview was computed by this call, false that the earlier one was kept.
  ASSERT_TRUE(refresh_preview(app_, e));
  auto count = std::get<MatchPreview::Count>(e.preview.state);
  EXPECT_EQ(count.matched, 1u);
  EXPECT_EQ(count.scanned, 7u);  // Ada's four, Help Desk's two, Bea's one
  EXPECT_EQ(count.samples, std::vector<std::string>{"Mireth Orvane\x1fInvoice 7"});
  EXPECT_EQ(preview_line(count), "Would match 1 of the 7 newest Inbox messages");

  // New mail shows only after the next edit.
  m.id = "o2";
  upsert({m});
  // Two messages match by now, but neither query nor mailboxes changed, so the old count of 1
  // stands.
  EXPECT_FALSE(refresh_preview(app_, e));
  EXPECT_EQ(std::get<MatchPreview::Count>(e.preview.state).matched, 1u);
  e.rule.mailboxes = {bea_};
  ASSERT_TRUE(refresh_preview(app_, e));
  // `count` is a copy, so it has to be read again. With the scope cut to Bea's Inbox, both scanned
  // messages match.
  count = std::get<MatchPreview::Count>(e.preview.state);
  EXPECT_EQ(count.matched, 2u);
  EXPECT_EQ(count.scanned, 2u);

  // The quote is never closed. The refresh still returns true, because the error replaces the old
  // count.
  e.rule.query = "from:\"open";
  ASSERT_TRUE(refresh_preview(app_, e));
  EXPECT_TRUE(std::holds_alternative<MatchPreview::QueryError>(e.preview.state));
}

// Each row breaks an otherwise valid rule and names the one error expected. The second row shows
// the order: it lacks both a condition and a folder, and the condition is reported first.
TEST_F(Rules, SaveChecksInOrder) {
  struct Case {
    std::function<void(settings::Rule&)> edit;
    std::string error;
  };
  const Case cases[] = {
      {[](settings::Rule& r) { r.query = "   "; },
       "Add at least one condition (a rule with none would act on every message)."},
      {[](settings::Rule& r) {
         r.query = "";
         r.actions.dest.v = D::Move{};
       },
       "Add at least one condition (a rule with none would act on every message)."},
      {[](settings::Rule& r) { r.actions.dest.v = D::Move{}; }, "Choose the folder to move to."},
      {[](settings::Rule& r) {
         r.actions.dest.v = D::Stay{};
         r.actions.forward_to = "a@example.com; b c@example.com";
       },
       ""},  // the recipient parser's own sentence
      {[](settings::Rule& r) {
         r.actions.dest.v = D::Stay{};
         // A forward address of blanks counts as none, so the rule is left without an action.
         r.actions.forward_to = " ";
       },
       "Choose at least one thing for the rule to do."},
      {[](settings::Rule& r) {
         r.actions.dest.v = D::Stay{};
         // Stopping later rules is not an action by itself.
         r.stop = true;
       },
       "Choose at least one thing for the rule to do."},
  };
  for (const auto& c : cases) {
    // A fresh editor for each row keeps an error from one row out of the next.
    RuleEditor e = new_rule_editor();
    e.rule = rule("");
    e.rule.id.clear();
    c.edit(e.rule);
    const SaveOutcome out = save_rule(app_, e);
    EXPECT_FALSE(out.saved);
    ASSERT_TRUE(e.error);
    // An empty expectation stands for the recipient parser's message, taken from the parser itself
    // so the two can't drift apart.
    if (c.error.empty())
      EXPECT_EQ(*e.error, mod::parse_recipients(e.rule.actions.forward_to).error().message());
    else
      EXPECT_EQ(*e.error, c.error);
  }
  // No value, rather than an empty list: none of the failed saves wrote the setting at all.
  EXPECT_EQ(raw_rules(), std::nullopt);
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(toast_texts().empty());

  // Mute alone is an action.
  RuleEditor mute = new_rule_editor();
  mute.rule.query = "from:x";
  mute.rule.actions.mute = true;
  EXPECT_TRUE(save_rule(app_, mute).saved);
}

TEST_F(Rules, SaveNamesNumbersAndAppendsANewRule) {
  // The gap between r1 and r3 matters: the new rule takes the first free number, r2, yet goes to
  // the end of the list.
  store_rules({rule("r1"), rule("r3")});
  RuleEditor e = new_rule_editor();
  // A blank name is replaced by the first 40 characters of the query, which here cuts the word
  // "on" in half.
  e.rule.name = "  ";
  e.rule.query = "subject:\"a very long subject that goes on\" from:someone@example.com";
  e.rule.actions.dest.v = D::Archive{};
  e.rule.actions.forward_to = "  boss@example.com ";
  const SaveOutcome out = save_rule(app_, e);
  ASSERT_TRUE(out.saved);
  const auto list = stored_rules();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].id, "r2");
  EXPECT_EQ(list[2].name, "subject:\"a very long subject that goes o");
  EXPECT_EQ(list[2].name.size(), 40u);
  EXPECT_EQ(list[2].actions.forward_to, "boss@example.com");
  EXPECT_EQ(toast_texts(),
            std::vector<std::string>{"Rule \"subject:\"a very long subject that goes o\" saved"});
  EXPECT_TRUE(app_.menus.rules_window);
  EXPECT_TRUE(sent().empty());  // a local rule pushes nothing
}

TEST_F(Rules, SaveHandlesTheOldServerCopy) {
  struct Case {
    const char* what;
    std::function<void(settings::Rule&)> edit;
    bool drop_servers;  // no mailbox can hold server rules any more
    std::vector<std::string> sent;
    std::string server_id;
    std::string toast;
  };
  const auto me = std::to_string(me_);
  // The stored rule starts linked to S1 in Ada's mailbox. Moving it to the Vintrelay account
  // deletes S1 there first, then pushes r1, and clears the server id because S1 belongs to the old
  // mailbox.
  const Case cases[] = {
      {"same mailbox",
       [](settings::Rule& r) { r.name = "Renamed"; },
       false,
       {"push r1"},
       "S1",
       "Rule \"Renamed\" saved \xe2\x80\x94 sending to Exchange"},
      {"other mailbox",
       [this](settings::Rule& r) { r.mailboxes = {vin_}; },
       false,
       {"delete S1 @" + me, "push r1"},
       "",
       "Rule \"Rule r1\" saved \xe2\x80\x94 sending to Vintrelay"},
      {"turned off",
       [](settings::Rule& r) { r.server = false; },
       false,
       {"delete S1 @" + me},
       "",
       "Rule \"Rule r1\" saved"},
      {"no server mailbox", [](settings::Rule&) {}, true, {}, "", "Rule \"Rule r1\" saved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store_rules({linked("r1", me_, "S1")});
    // Each row expects exactly one toast, so those of the row before must go.
    app_.toasts.clear();
    const auto mailboxes = app_.mailboxes;
    // Only shared mailboxes remain, and these never hold server rules, so the save makes the rule
    // local and sends nothing. The copy above restores the list for later use.
    if (c.drop_servers)
      std::erase_if(app_.mailboxes,
                    [](const store::Mailbox& m) { return m.kind != store::MailboxKind::Shared; });
    RuleEditor e = editor_for_rule(stored_rules()[0]);
    c.edit(e.rule);
    ASSERT_TRUE(save_rule(app_, e).saved);
    app_.mailboxes = mailboxes;
    EXPECT_EQ(sent(), c.sent);
    ASSERT_EQ(stored_rules().size(), 1u);
    EXPECT_EQ(stored_rules()[0].server_id, c.server_id);
    EXPECT_EQ(toast_texts(), std::vector<std::string>{c.toast});
  }
}

TEST_F(Rules, SaveNeverWritesOverAnUnreadableList) {
  // JSON cut off in the middle. Saving a list built from it would lose whatever rules the text
  // still holds.
  store_raw_rules("[{\"id\":");
  RuleEditor e = new_rule_editor();
  e.rule.query = "from:x";
  e.rule.actions.dest.v = D::Archive{};
  const SaveOutcome out = save_rule(app_, e);
  EXPECT_FALSE(out.saved);
  ASSERT_TRUE(e.error);
  // rfind from position 0 tests for a prefix; the detail after it is left open.
  EXPECT_EQ(e.error->rfind("Couldn't read your rules: ", 0), 0u) << *e.error;
  EXPECT_EQ(raw_rules(), "[{\"id\":");
  EXPECT_EQ(store::get_setting(db(), "rules.unreadable"), std::nullopt);
  EXPECT_TRUE(toast_texts().empty());
  EXPECT_FALSE(app_.menus.rules_window);

  // The same for an edited rule.
  RuleEditor edit = editor_for_rule(linked("r1", me_, "S1"));
  EXPECT_FALSE(save_rule(app_, edit).saved);
  EXPECT_EQ(raw_rules(), "[{\"id\":");
  EXPECT_TRUE(sent().empty());
}

TEST_F(Rules, SaveOfARuleDeletedMeanwhileWritesItBack) {
  store_rules({rule("r1"), rule("r2")});
  RuleEditor e = editor_for_rule(stored_rules()[1]);
  e.rule.name = "Kept";
  store_rules({rule("r1")});  // r2 deleted from the Rules window meanwhile
  // The id r2 is free again, so the rule is appended under its old id.
  ASSERT_TRUE(save_rule(app_, e).saved);
  auto list = stored_rules();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].id, "r2");
  EXPECT_EQ(list[1].name, "Kept");

  // Another rule took the id meanwhile: the edited one comes under a new id.
  RuleEditor again = editor_for_rule(list[1]);
  again.rule.name = "Mine";
  // Same id but another name and query. Saving over it would destroy a rule the user never opened
  // here.
  settings::Rule other = rule("r2", "from:other");
  store_rules({rule("r1"), other});
  ASSERT_TRUE(save_rule(app_, again).saved);
  list = stored_rules();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], other);
  EXPECT_EQ(list[2].id, "r3");
  EXPECT_EQ(list[2].name, "Mine");
  EXPECT_EQ(toast_texts().back(), "Rule \"Mine\" saved");
}

TEST_F(Rules, SaveKeepsHitsCountedWhileEditing) {
  store_rules({rule("r1")});
  RuleEditor e = editor_for_rule(stored_rules()[0]);
  e.rule.name = "Edited";
  // The stored count moves on while the editor holds an older copy. A save that wrote e.rule whole
  // would take it back, so hits come from the stored list and the edited fields from the editor.
  settings::Rule counted = rule("r1");
  counted.hits = 4;
  store_rules({counted});
  ASSERT_TRUE(save_rule(app_, e).saved);
  EXPECT_EQ(stored_rules()[0].hits, 4u);
  EXPECT_EQ(stored_rules()[0].name, "Edited");
}

TEST_F(Rules, SavingAHeldRuleHereLetsItForward) {
  settings::Rule first = rule("r1"), second = rule("r2");
  first.actions.forward_to = second.actions.forward_to = "out@elsewhere.test";
  store_rules({first, second});
  // Both rules begin as held, each entry pairing a rule id with its forward address. Saving r2
  // unchanged releases r2 alone.
  ASSERT_TRUE(store::set_setting(db(), rules::kSyncHeldKey,
                                 R"([{"id":"r1","forward_to":"out@elsewhere.test"},)"
                                 R"({"id":"r2","forward_to":"out@elsewhere.test"}])")
                  .ok());
  RuleEditor e = editor_for_rule(stored_rules()[1]);
  ASSERT_TRUE(save_rule(app_, e).saved);  // saved as it came
  auto held = rules::held_forwards(db(), stored_rules());
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].id, "r1") << "only the saved rule forwards";
}

}  // namespace
}  // namespace ui::rules_ui
