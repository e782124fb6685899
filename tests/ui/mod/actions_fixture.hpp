// A scratch cache shaped like the demo's, an App over it with the fake
// host, and channels in place of the workers, for the action tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store/store_fixture.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/local_time.hpp"
#include "ui/support/fake_host.hpp"
#include "util/unicode.hpp"

namespace ui::mod::testing {

using Ids = std::vector<std::string>;

// A scratch cache shaped like the demo's: the user's own mailbox with
// Inbox, Archive, Deleted Items and a folder of their own, and a shared
// mailbox without an Archive folder. The App has its own connection, the
// fake host and channels in place of the workers.
class Actions : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    testing::use_zone();
    // After the zone is set: each case may run in a process of its own.
    now_ = local_time(2025, 3, 12, 10, 10);
    me_ = *store::add_mailbox(db(), "ada@example.com", "Ada Lovelace", store::MailboxKind::Primary,
                              12);
    help_ =
        *store::add_mailbox(db(), "help@example.com", "Help Desk", store::MailboxKind::Shared, 6);
    const auto folder = &Actions::make_folder;
    ASSERT_TRUE(store::sync_folders(db(), me_,
                                    {folder("inbox-a", me_, "inbox", "Inbox"),
                                     folder("archive-a", me_, "archive", "Archive"),
                                     folder("deleted-a", me_, "deleteditems", "Deleted Items"),
                                     folder("projects-a", me_, std::nullopt, "Projects")})
                    .ok());
    ASSERT_TRUE(store::sync_folders(db(), help_,
                                    {folder("inbox-h", help_, "inbox", "Inbox"),
                                     folder("deleted-h", help_, "deleteditems", "Deleted Items")})
                    .ok());
    std::vector<store::Message> ms;
    for (int i = 1; i <= 4; ++i)
      ms.push_back(message("a" + std::to_string(i), me_, "inbox-a", now_ - 60 * i));
    ms.push_back(message("a5", me_, "deleted-a", now_ - 600));
    ms.push_back(message("h1", help_, "inbox-h", now_ - 30));
    ms.push_back(message("h2", help_, "inbox-h", now_ - 700));
    upsert(ms);

    auto opened = store::open(path());
    ASSERT_TRUE(opened.ok());
    app_.store.emplace(std::move(opened).value());
    app_.host = &host_;
    host_.wall = now_;
    app_.data_dir = std::filesystem::path(path()).parent_path();
    auto [sync_tx, sync_rx] = util::make_channel<engine::SyncCommand>();
    auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
    auto [ev_tx, ev_rx] = util::make_channel<engine::EngineEvent>();
    sync_rx_ = std::move(sync_rx);
    fast_rx_ = std::move(fast_rx);
    events_ = ev_tx;
    app_.engine.emplace(EngineLink{sync_tx, fast_tx, std::move(ev_rx), [this] { ++stops_; }});
    app_.actions.list = &list_;
    reload_mailboxes(app_);
    load_list();
  }

  static store::Folder make_folder(std::string id, int64_t mailbox,
                                   std::optional<std::string> well_known, std::string name) {
    store::Folder f;
    f.id = std::move(id);
    f.mailbox_id = mailbox;
    f.name = std::move(name);
    f.well_known = std::move(well_known);
    return f;
  }

  // The list shows every cached message, newest first, one row each.
  void load_list() {
    list_.messages.clear();
    for (const char* f :
         {"inbox-a", "archive-a", "deleted-a", "projects-a", "inbox-h", "deleted-h"}) {
      auto in =
          store::list_messages(db(), model::ListSource{model::ListSource::Folder{f}}, false, 1000);
      ASSERT_TRUE(in.ok());
      for (auto& m : *in) list_.messages.push_back(std::move(m));
    }
    std::sort(list_.messages.begin(), list_.messages.end(),
              [](const auto& a, const auto& b) { return a.received > b.received; });
    list_.rows.clear();
    for (size_t i = 0; i < list_.messages.size(); ++i) list_.rows.push_back(MessageRow{i});
  }

  store::Message stored(const std::string& id) {
    auto m = store::get_message(db(), id);
    EXPECT_TRUE(m.ok() && *m) << id;
    return m.ok() && *m ? **m : store::Message{};
  }
  std::string folder_of(const std::string& id) { return stored(id).folder_id; }
  bool cached(const std::string& id) {
    auto m = store::get_message(db(), id);
    return m.ok() && m->has_value();
  }

  std::vector<store::PendingOp> queued() { return *store::list_pending_ops(db()); }
  std::vector<std::string> toast_texts() const {
    std::vector<std::string> out;
    for (const auto& t : app_.toasts) out.push_back(t.text);
    return out;
  }
  size_t replays() {
    size_t n = 0;
    for (auto c = fast_rx_.try_recv(); c.has_value(); c = fast_rx_.try_recv())
      if (std::holds_alternative<engine::FastCommand::ReplayQueue>(c.value->value)) ++n;
    return n;
  }
  std::vector<engine::FastCommand::Variant> fast_commands() {
    std::vector<engine::FastCommand::Variant> out;
    for (auto c = fast_rx_.try_recv(); c.has_value(); c = fast_rx_.try_recv())
      if (!std::holds_alternative<engine::FastCommand::ReplayQueue>(c.value->value))
        out.push_back(c.value->value);
    return out;
  }

  int64_t now_ = 0;
  int64_t me_ = 0, help_ = 0;
  ui::testing::FakeHost host_;
  App app_;
  ListModel list_;
  util::Receiver<engine::SyncCommand> sync_rx_;
  util::Receiver<engine::FastCommand> fast_rx_;
  util::Sender<engine::EngineEvent> events_;
  int stops_ = 0;
};

}  // namespace ui::mod::testing
