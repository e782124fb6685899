#include "ui/menus/folder_menus.hpp"

#include <gtest/gtest.h>

#include "store/mailboxes.hpp"
#include "ui/mod/actions_fixture.hpp"

namespace ui::mail {
namespace {

using A = FolderPaneAction;
using mod::testing::Ids;

class FolderPane : public mod::testing::Actions {
 protected:
  void run(A action) {
    FolderPaneActions actions{std::move(action)};
    apply_folder_pane_actions(app_, actions);
    EXPECT_TRUE(actions.empty());
  }
  std::vector<engine::SyncCommand::Variant> sync_commands() {
    std::vector<engine::SyncCommand::Variant> out;
    for (auto c = sync_rx_.try_recv(); c.has_value(); c = sync_rx_.try_recv())
      out.push_back(c.value->value);
    return out;
  }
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

  run({A::UpdateFolder{"projects-a", me_}});
  run({A::SyncMailbox{help_}});
  run({A::RebuildCache{help_}});
  auto sent = sync_commands();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(std::get<engine::SyncCommand::SyncFolder>(sent[0]).folder_id, "projects-a");
  EXPECT_EQ(std::get<engine::SyncCommand::SyncMailbox>(sent[1]).mailbox_id, help_);
  EXPECT_EQ(std::get<engine::SyncCommand::RebuildMailbox>(sent[2]).mailbox_id, help_);

  run({A::RemoveMailbox{help_}});
  EXPECT_EQ(app_.menus.remove_mailbox, help_);
  EXPECT_TRUE(*store::get_mailbox(db(), help_));  // only once confirmed

  run({A::SetCacheMonths{help_, 0}});
  EXPECT_EQ(mailbox(help_).cache_months, 0);
  sent = sync_commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<engine::SyncCommand::SyncMailbox>(sent[0]).mailbox_id, help_);

  run({A::IncludeInAllInboxes{help_, false}});
  EXPECT_FALSE(mailbox(help_).in_unified);
  for (const auto& mb : app_.mailboxes)
    if (mb.id == help_) {
      EXPECT_FALSE(mb.in_unified);
    }

  run({A::OpenInNewPane{"projects-a", "Projects", me_}});
  ASSERT_EQ(app_.panes.pane_events.size(), 1u);
  const auto& pane = std::get<mod::pane_event::OpenInNewPane>(app_.panes.pane_events[0]);
  EXPECT_EQ(pane.title, "Projects");
  EXPECT_EQ(pane.mailbox, me_);
  EXPECT_EQ(std::get<model::ListSource::Folder>(pane.source.value).id, "projects-a");
}

TEST_F(FolderPane, FolderNameAndDeleteRequests) {
  using K = mod::FolderTarget::Kind;
  run({A::NewFolder{help_, std::nullopt}});
  ASSERT_TRUE(app_.actions.new_folder);
  EXPECT_EQ(app_.actions.new_folder->target, (mod::FolderTarget{K::TopLevel, {}}));
  EXPECT_EQ(app_.actions.new_folder->mailbox, help_);
  run({A::NewFolder{me_, "projects-a"}});
  EXPECT_EQ(app_.actions.new_folder->target, (mod::FolderTarget{K::Subfolder, "projects-a"}));
  EXPECT_EQ(app_.actions.new_folder->name, "");

  run({A::RenameFolder{"projects-a"}});
  EXPECT_EQ(app_.actions.new_folder->target, (mod::FolderTarget{K::Rename, "projects-a"}));
  EXPECT_EQ(app_.actions.new_folder->name, "Projects");
  app_.actions.new_folder.reset();
  run({A::RenameFolder{"gone"}});
  EXPECT_FALSE(app_.actions.new_folder);

  run({A::DeleteFolder{"projects-a"}});
  ASSERT_TRUE(app_.actions.delete_folder);
  EXPECT_EQ(app_.actions.delete_folder->name, "Projects");
  app_.actions.delete_folder.reset();
  run({A::DeleteFolder{"inbox-a"}});
  EXPECT_FALSE(app_.actions.delete_folder);
  EXPECT_EQ(toast_texts(), Ids{"Outlook's built-in folders can't be deleted."});
}

TEST_F(FolderPane, ActionsRunInListOrder) {
  FolderPaneActions actions{{A::ToggleFavorite{"inbox-h"}},
                            {A::ToggleFavorite{"inbox-a"}},
                            {A::ToggleFavorite{"inbox-h"}}};
  apply_folder_pane_actions(app_, actions);
  EXPECT_EQ(app_.actions.favorites, Ids{"inbox-a"});
}

}  // namespace
}  // namespace ui::mail
