/*
 * Runs the engine's server actions (server rules, folder changes and the snoozed folder) against a
 * scripted backend, and checks the events they send. A test sets up folders, failures or the
 * offline flag, calls an action, and then drains the events to compare their order and text. Where
 * it matters, the backend's recorded calls show whether the server was reached, and the store
 * shows what was kept locally.
 */
#include "engine/fast.hpp"

#include "engine_fixture.hpp"

namespace engine_test {
namespace {

class ServerActions : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    primary = add_mailbox("me@example.test");
    shared = add_mailbox("team@example.test", store::MailboxKind::Shared);
    hosted = add_mailbox("me@vintrelay.test", store::MailboxKind::Imap);
    plain = add_mailbox("me@plain.test", store::MailboxKind::Imap);
    // Of the two IMAP mailboxes only one has server rules, so the plain one shows that the mailbox
    // kind alone isn't enough.
    services.imap_has_server_rules = [](const store::Store&, const store::Mailbox& mailbox) {
      return mailbox.address == "me@vintrelay.test";
    };
    set_folders(primary,
                {folder(primary, "inbox", "Inbox", "inbox"), folder(primary, "proj", "Projects")});
  }
  int64_t primary = 0, shared = 0, hosted = 0, plain = 0;
};

TEST_F(ServerActions, ServerRuleMailboxesAreThePrimaryAndHostedAccounts) {
  backend->server_rules[primary] = {R"({"displayName":"a"})"};
  auto engine = make_engine(false);
  engine::refresh_server_rules(engine);
  auto rules = only<EngineEvent::ServerRules>(drain());
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].mailbox_id, primary);
  EXPECT_EQ(rules[0].rules, std::vector<std::string>{R"({"displayName":"a"})"});
  // The hosted mailbox has no scripted rules and still gets its own event, after the primary one.
  EXPECT_EQ(rules[1].mailbox_id, hosted);
}

TEST_F(ServerActions, PushRulesOfflineIsRefusedThenRefreshed) {
  // Set before the action, so the push is refused with one failure event. A rules event for each
  // of the two rule mailboxes follows, carrying the offline error.
  offline->store(true);
  auto engine = make_engine(false);
  engine::push_rules(engine, {});
  auto events = drain();
  EXPECT_EQ(names(events),
            (std::vector<std::string>{"ServerRuleFailed", "ServerRules", "ServerRules"}));
  EXPECT_EQ(
      only<EngineEvent::ServerRuleFailed>(events)[0].error,
      "Working offline: the rule will be sent to the server when you reconnect and save it again.");
  for (const auto& r : only<EngineEvent::ServerRules>(events))
    EXPECT_EQ(r.error, "Working offline");
}

TEST_F(ServerActions, PushRulesSavesEachRuleAndReportsTheFirstFailure) {
  std::vector<std::pair<std::string, std::string>> stored_ids;
  std::vector<int32_t> positions;
  services.load_rules = [&](store::Store&) {
    // Each rule takes its own path: r1 is never exported, r2 names a mailbox without server rules,
    // r3 names none and goes to the primary mailbox, r4 fails in the export, and r5 names the
    // hosted mailbox.
    return util::Result<std::vector<engine::LocalRule>>(
        std::vector<engine::LocalRule>{{"r1", "Local only", {}, false, ""},
                                       {"r2", "Shared one", {shared}, true, ""},
                                       {"r3", "Anywhere", {}, true, "old-srv"},
                                       {"r4", "Bad", {}, true, ""},
                                       {"r5", "Hosted", {hosted}, true, ""}});
  };
  services.export_rule = [&](store::Store&, const engine::LocalRule& rule, const store::Mailbox&,
                             int32_t pos, const std::vector<store::Folder>& folders,
                             const std::vector<std::string>&) {
    // Only r3, r4 and r5 get as far as the export, but they keep their places in the full list,
    // hence 3, 4, 5 and not 1, 2, 3.
    positions.push_back(pos);
    if (rule.id == "r4") return util::Result<engine::ServerRuleJson>(Error("it can't be done"));
    return util::Result<engine::ServerRuleJson>(
        "{\"id\":\"" + rule.id + "\",\"folders\":" + std::to_string(folders.size()) + "}");
  };
  services.store_rule_server_ids =
      [&](store::Store&, const std::vector<std::pair<std::string, std::string>>& ids) {
        stored_ids = ids;
        return util::Status();
      };
  auto engine = make_engine(false);
  engine::push_rules(engine, {});
  auto failed = only<EngineEvent::ServerRuleFailed>(drain());
  ASSERT_EQ(failed.size(), 1u);
  // Both r2 and r4 fail, and only the earlier one is reported. Neither keeps r5 from being saved.
  EXPECT_EQ(failed[0].error, "\"Shared one\": the mailbox it runs in isn't on this computer.");
  EXPECT_EQ(positions, (std::vector<int32_t>{3, 4, 5})) << "rules are numbered among all rules";
  auto saves = backend->calls();
  // The refresh records calls too, so only the saves are kept for the comparison.
  std::erase_if(saves, [](const std::string& c) { return c.rfind("save_server_rule", 0) != 0; });
  // r3 goes out with the server id it already had and sees the two folders of the primary mailbox.
  // r5 has no id yet, which leaves the empty part between the colons, and its mailbox has no
  // folders.
  EXPECT_EQ(
      saves,
      (std::vector<std::string>{
          "save_server_rule:" + std::to_string(primary) + ":old-srv:{\"id\":\"r3\",\"folders\":2}",
          "save_server_rule:" + std::to_string(hosted) + "::{\"id\":\"r5\",\"folders\":0}"}));
  EXPECT_EQ(stored_ids.size(), 2u);
  // The id is stored again for r3 even though it had one, since the server may answer a save with
  // a new id.
  EXPECT_EQ(stored_ids[0].first, "r3");
  EXPECT_EQ(stored_ids[1].first, "r5");
}

TEST_F(ServerActions, DeleteAndSaveNeedAServerRuleMailbox) {
  auto engine = make_engine(false);
  // Refused because of the mailbox, while the save on the primary one goes through.
  engine::delete_server_rule(engine, "srv-1", plain);
  engine::save_server_rule(engine, "srv-1", "{}", primary);
  auto events = drain();
  auto failed = only<EngineEvent::ServerRuleFailed>(events);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].error, "That mailbox has no server rules");
  EXPECT_EQ(backend->count("save_server_rule"), 1u);
  // Two actions times two rule mailboxes, so the refused delete refreshes the lists as well.
  EXPECT_EQ(only<EngineEvent::ServerRules>(events).size(), 4u) << "each one refreshes";
}

TEST_F(ServerActions, FolderChanges) {
  auto engine = make_engine(false);
  // The four changes build on each other: the delete at the end finds "new-Receipts" only if the
  // folder list was stored again after the create.
  engine::folder_action(engine, {engine::FolderChange::Create{"Receipts", std::nullopt, primary}});
  engine::folder_action(engine, {engine::FolderChange::Rename{"proj", "Clients"}});
  engine::folder_action(engine, {engine::FolderChange::Rename{"no-such", "X"}});
  engine::folder_action(engine, {engine::FolderChange::Delete{"new-Receipts"}});
  auto events = drain();
  auto n = names(events);
  // Only the events of the first change are compared in order; its notice comes last.
  EXPECT_EQ(std::vector<std::string>(n.begin(), n.begin() + 3),
            (std::vector<std::string>{"FoldersChanged", "MessagesChanged", "Notice"}));
  auto notices = only<EngineEvent::Notice>(events);
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_EQ(notices[0].text, "Folder \"Receipts\" created");
  EXPECT_FALSE(notices[0].error);
  EXPECT_EQ(notices[1].text, "Renamed to \"Clients\"");
  // An unknown id gives an error notice and doesn't stand in the way of the delete after it.
  EXPECT_EQ(notices[2].text, "Folder not found");
  EXPECT_TRUE(notices[2].error);
  EXPECT_EQ(notices[3].text, "\"Receipts\" moved to Deleted Items");
  EXPECT_EQ((*store::get_folder(*db, "proj"))->name, "Clients");
  // The local store has to follow the server, so the deleted folder is gone from it as well.
  EXPECT_FALSE((*store::get_folder(*db, "new-Receipts")).has_value());
}

TEST_F(ServerActions, FolderListThatCantBeReadAfterwardsIsTheNotice) {
  // Fails the listing and not the creation. The folder is made on the server, but the user is told
  // of the failed listing in place of "created".
  backend->failures.emplace("list_folders:" + std::to_string(primary), Error("listing failed"));
  auto engine = make_engine(false);
  engine::folder_action(engine, {engine::FolderChange::Create{"Receipts", std::nullopt, primary}});
  auto notices = only<EngineEvent::Notice>(drain());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].error);
  EXPECT_EQ(notices[0].text, "listing failed");
}

TEST_F(ServerActions, FolderChangesOffline) {
  offline->store(true);
  auto engine = make_engine(false);
  engine::folder_action(engine, {engine::FolderChange::Delete{"proj"}});
  auto events = drain();
  // The two change events are sent even though nothing was changed, and the notice still comes
  // last.
  EXPECT_EQ(names(events),
            (std::vector<std::string>{"FoldersChanged", "MessagesChanged", "Notice"}));
  EXPECT_EQ(only<EngineEvent::Notice>(events)[0].text,
            "You're working offline. Folders can be changed once you reconnect.");
  EXPECT_EQ(backend->count("delete_folder"), 0u);
}

TEST_F(ServerActions, SnoozedFolderIsFoundOrCreated) {
  // The name is in lower case, so finding it shows that the match ignores case. Nothing is created
  // then.
  set_folders(primary,
              {folder(primary, "inbox", "Inbox", "inbox"), folder(primary, "sm", "snoozed mail")});
  auto engine = make_engine(false);
  engine::ensure_snoozed_folder(engine, primary);
  auto ready = only<EngineEvent::SnoozedFolderReady>(drain());
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].folder_id, "sm");
  EXPECT_EQ(backend->count("create_folder"), 0u);

  // The server refuses "Snoozed" but takes "Snoozed Mail".
  set_folders(primary, {folder(primary, "inbox", "Inbox", "inbox")});
  // Refuses the first name only. The second attempt succeeds, and its id "new-Snoozed Mail" tells
  // which name was taken.
  backend->failures.emplace("create_folder:Snoozed", Error("name taken"));
  engine::ensure_snoozed_folder(engine, primary);
  auto events = drain();
  EXPECT_EQ(names(events), (std::vector<std::string>{"FoldersChanged", "SnoozedFolderReady"}));
  EXPECT_EQ(only<EngineEvent::SnoozedFolderReady>(events)[0].folder_id, "new-Snoozed Mail");
}

TEST_F(ServerActions, SnoozedFolderOfflineOrRefused) {
  // Both names are refused, and the error reported is that of the second attempt.
  backend->failures.emplace("create_folder:Snoozed", Error("no"));
  backend->failures.emplace("create_folder:Snoozed Mail", Error("still no"));
  auto engine = make_engine(false);
  engine::ensure_snoozed_folder(engine, primary);
  // Switched after the engine was made, so the flag has to be read at the time of the action.
  offline->store(true);
  engine::ensure_snoozed_folder(engine, primary);
  auto ready = only<EngineEvent::SnoozedFolderReady>(drain());
  // A failure comes as the same event with its error set, so each request gets an answer.
  ASSERT_EQ(ready.size(), 2u);
  EXPECT_EQ(ready[0].error, "still no");
  EXPECT_EQ(ready[1].error,
            "You're working offline. The first reminder on a mailbox needs a connection to create "
            "its Snoozed folder.");
}

}  // namespace
}  // namespace engine_test
