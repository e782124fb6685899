/*
 * Applies folder pane actions to the fixture's app and checks their effects: stored changes,
 * dialog requests, pane events, toasts and commands queued for the sync worker. An action that
 * needs an answer from the user leaves a request in the app state instead of changing the store.
 * Mailbox settings have to agree in two places, the stored row and the app's own mailbox list, so
 * both are read. The hover text is tested apart from this, from a mailbox built by hand.
 */
#include "ui/menus/folder_menus.hpp"

#include <gtest/gtest.h>

#include "store/mailboxes.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/format.hpp"

namespace ui::mail {
namespace {

using A = FolderPaneAction;
using mod::testing::Ids;

class FolderPane : public mod::testing::Actions {
 protected:
  // Wraps one action in a list, the form the pane hands over after a frame.
  void run(A action) { mod::apply_folder_actions(app_, {std::move(action)}); }
  // Empties the queue as it reads, so a later call returns just the commands sent since the
  // previous one.
  std::vector<engine::SyncCommand::Variant> sync_commands() {
    std::vector<engine::SyncCommand::Variant> out;
    for (auto c = sync_rx_.try_recv(); c.has_value(); c = sync_rx_.try_recv())
      out.push_back(c.value->value);
    return out;
  }
  // Reads the stored row, not the app's list. The two dereferences unwrap the result and then the
  // optional, so the mailbox must exist in the store.
  store::Mailbox mailbox(int64_t id) { return **store::get_mailbox(db(), id); }
};

TEST_F(FolderPane, EveryActionDoesItsOneThing) {
  run({A::MarkAllRead{"inbox-a"}});
  EXPECT_TRUE(stored("a1").is_read && stored("a4").is_read);
  EXPECT_FALSE(stored("h1").is_read);

  run({A::ToggleFavorite{"projects-a"}});
  EXPECT_EQ(app_.actions.favorites, Ids{"projects-a"});
  run({A::ToggleFavorite{"projects-a"}});
  EXPECT_TRUE(app_.actions.favorites.empty());

  run({A::SyncFolder{"projects-a"}});
  run({A::SyncMailbox{help_}});
  run({A::RebuildMailbox{help_}});
  // The three commands are still queued and come out in the order they were run.
  auto sent = sync_commands();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(std::get<engine::SyncCommand::SyncFolder>(sent[0]).folder_id, "projects-a");
  EXPECT_EQ(std::get<engine::SyncCommand::SyncMailbox>(sent[1]).mailbox_id, help_);
  EXPECT_EQ(std::get<engine::SyncCommand::RebuildMailbox>(sent[2]).mailbox_id, help_);

  run({A::AskRemoveMailbox{help_}});
  EXPECT_EQ(app_.menus.remove_mailbox, help_);
  EXPECT_TRUE(*store::get_mailbox(db(), help_));  // only once confirmed

  // Zero months is a real choice, "All mail", not an unset value. Changing the range also queues a
  // sync of that mailbox.
  run({A::SetCacheMonths{help_, 0}});
  EXPECT_EQ(mailbox(help_).cache_months, 0);
  sent = sync_commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<engine::SyncCommand::SyncMailbox>(sent[0]).mailbox_id, help_);

  run({A::SetInAllInboxes{help_, false}});
  EXPECT_FALSE(mailbox(help_).in_unified);
  // The list in memory must follow the store, or the panes would go on using the old value.
  for (const auto& mb : app_.mailboxes)
    if (mb.id == help_) {
      EXPECT_FALSE(mb.in_unified);
    }

  run({A::OpenInNewPane{"Projects", {model::ListSource::Folder{"projects-a"}}, me_}});
  ASSERT_EQ(app_.panes.pane_events.size(), 1u);
  const auto& pane = std::get<mod::pane_event::OpenInNewPane>(app_.panes.pane_events[0]);
  EXPECT_EQ(pane.title, "Projects");
  EXPECT_EQ(pane.mailbox, me_);
  EXPECT_EQ(std::get<model::ListSource::Folder>(pane.source.value).id, "projects-a");
}

TEST_F(FolderPane, FolderNameAndDeleteRequests) {
  using K = mod::FolderTarget::Kind;
  // Without a parent folder the target is the top level, and the mailbox tells where the folder
  // goes.
  run({A::NewFolder{std::nullopt, help_}});
  ASSERT_TRUE(app_.actions.new_folder);
  EXPECT_EQ(app_.actions.new_folder->target, (mod::FolderTarget{K::TopLevel, {}}));
  EXPECT_EQ(app_.actions.new_folder->mailbox, help_);
  run({A::NewFolder{"projects-a", me_}});
  EXPECT_EQ(app_.actions.new_folder->target, (mod::FolderTarget{K::Subfolder, "projects-a"}));
  EXPECT_EQ(app_.actions.new_folder->name, "");

  run({A::RenameFolder{"projects-a"}});
  EXPECT_EQ(app_.actions.new_folder->target, (mod::FolderTarget{K::Rename, "projects-a"}));
  // A rename starts from the folder's present name, while a new folder starts empty.
  EXPECT_EQ(app_.actions.new_folder->name, "Projects");
  // Dropped so that the request left by the rename above can't be mistaken for one made by the
  // unknown id below.
  app_.actions.new_folder.reset();
  run({A::RenameFolder{"gone"}});
  EXPECT_FALSE(app_.actions.new_folder);

  run({A::DeleteFolder{"projects-a"}});
  ASSERT_TRUE(app_.actions.delete_folder);
  EXPECT_EQ(app_.actions.delete_folder->name, "Projects");
  app_.actions.delete_folder.reset();
  // A built-in folder is refused before any request is made, and a toast gives the reason.
  run({A::DeleteFolder{"inbox-a"}});
  EXPECT_FALSE(app_.actions.delete_folder);
  EXPECT_EQ(toast_texts(), Ids{"Outlook's built-in folders can't be deleted."});
}

TEST_F(FolderPane, MailboxChangesNeedAMailboxStillListed) {
  run({A::AddSharedMailbox{}});
  EXPECT_TRUE(app_.menus.shared_mailbox.open());

  // Gone between drawing and applying: no write, no sync.
  app_.mailboxes.erase(std::remove_if(app_.mailboxes.begin(), app_.mailboxes.end(),
                                      [&](const store::Mailbox& m) { return m.id == help_; }),
                       app_.mailboxes.end());
  run({A::SetCacheMonths{help_, 1}});
  run({A::SetInAllInboxes{help_, false}});
  // The row is still in the store with its earlier values, which shows that the check goes by the
  // app's list and not by the database.
  EXPECT_EQ(mailbox(help_).cache_months, 6);
  EXPECT_TRUE(mailbox(help_).in_unified);
  EXPECT_TRUE(sync_commands().empty());
}

// A mailbox setting the cache refuses to store says so; nothing changes.
TEST_F(FolderPane, AMailboxSettingThatCantBeSavedSaysSo) {
  // With query_only on, SQLite refuses writes on this connection but still answers reads, so the
  // action fails just where it saves.
  auto lock = app_.store->db().prepare("PRAGMA query_only = 1");
  ASSERT_TRUE(lock.ok() && lock->step().ok());
  run({A::SetInAllInboxes{help_, false}});
  auto unlock = app_.store->db().prepare("PRAGMA query_only = 0");
  ASSERT_TRUE(unlock.ok() && unlock->step().ok());
  EXPECT_TRUE(mailbox(help_).in_unified);
  ASSERT_FALSE(app_.toasts.empty());
  EXPECT_EQ(app_.toasts.back().kind, mod::ToastKind::Error);
  // rfind with position 0 tests for a prefix; the rest is the database's own message and is left
  // open.
  EXPECT_EQ(app_.toasts.back().text.rfind("Couldn't save the mailbox's settings: ", 0), 0u)
      << app_.toasts.back().text;
}

TEST(MailboxHoverText, KindMonthsSyncAndError) {
  store::Mailbox m;
  m.id = 4;
  m.address = "ada@example.com";
  m.cache_months = 12;
  struct Case {
    store::MailboxKind kind;
    int32_t months;
    bool provider;
    std::optional<std::string> error;
    std::string want;
  };
  const std::string e193 = "\xee\x86\x93";
  // An IMAP mailbox shows its provider's name if one is known and "IMAP account" otherwise. A last
  // error adds one more line at the end.
  const Case cases[] = {
      {store::MailboxKind::Primary, 12, false, std::nullopt,
       "ada@example.com\nYour mailbox\nCache: Last 12 months\nLast sync: never"},
      {store::MailboxKind::Shared, 0, false, std::nullopt,
       "ada@example.com\nShared mailbox\nCache: All mail\nLast sync: never"},
      {store::MailboxKind::Delegate, 3, false, "Sign-in expired",
       "ada@example.com\nDelegate mailbox\nCache: Last 3 months\nLast sync: never\n" + e193 +
           " Sign-in expired"},
      {store::MailboxKind::Imap, 6, true, std::nullopt,
       "ada@example.com\nProton Mail\nCache: Last 6 months\nLast sync: never"},
      {store::MailboxKind::Imap, 6, false, std::nullopt,
       "ada@example.com\nIMAP account\nCache: Last 6 months\nLast sync: never"},
  };
  for (const auto& c : cases) {
    m.kind = c.kind;
    m.cache_months = c.months;
    m.last_error = c.error;
    std::map<int64_t, std::string> providers;
    // The map is keyed by mailbox id, here the 4 given to m above.
    if (c.provider) providers[4] = "Proton Mail";
    EXPECT_EQ(mailbox_hover_text(m, providers), c.want);
  }
  m.last_sync = 1700000000;
  m.last_error.reset();
  const std::string text = mailbox_hover_text(m, {});
  // The expected date comes from the same formatter, so the check doesn't depend on how dates are
  // written. Taking the text to its end also shows that the cleared error leaves no line behind.
  EXPECT_EQ(text.substr(text.rfind("Last sync: ")),
            "Last sync: " + mod::full_date_text(1700000000));
}

TEST_F(FolderPane, ActionsRunInListOrder) {
  // The favorites go from inbox-h, to inbox-h and inbox-a, to inbox-a alone: a repeated toggle in
  // one batch counts again and is not merged with the first.
  mod::apply_folder_actions(app_, {{A::ToggleFavorite{"inbox-h"}},
                                   {A::ToggleFavorite{"inbox-a"}},
                                   {A::ToggleFavorite{"inbox-h"}}});
  EXPECT_EQ(app_.actions.favorites, Ids{"inbox-a"});
}

}  // namespace
}  // namespace ui::mail
