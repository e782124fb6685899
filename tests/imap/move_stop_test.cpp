// A process stopped right after the server moved a queued move's message
// and before the cache took its new id, then the queue replayed again by
// another: the message is found in the destination by its Message-ID and
// the changes queued after the move reach it there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "engine/engine.hpp"
#include "engine/fast.hpp"
#include "imap/backend.hpp"
#include "imap/commands.hpp"
#include "imap/ids.hpp"
#include "imap/secrets.hpp"
#include "servers.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"

namespace imap {
namespace {

using testing::append_message;
using testing::Dovecot;
using testing::TempDir;

class MoveStop : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_DOVECOT();
    ASSERT_TRUE(server_.running()) << server_.log();
    set_default_key_store(fixed_key_store(std::nullopt));
    cache_ = dir_.path() + "/cache.db";
    auto opened = store::open(cache_);
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    store_.emplace(std::move(*opened));
    auto id =
        store::add_mailbox(*store_, "alice@example.test", "Alice", store::MailboxKind::Imap, 0);
    ASSERT_TRUE(id.ok());
    mailbox_ = *id;
    Account a;
    a.provider = "imap";
    a.imap_host = "127.0.0.2";
    a.imap_port = server_.imaps_port();
    a.username = "alice";
    ASSERT_TRUE(save_account(*store_, "alice@example.test", a).ok());
    ASSERT_TRUE(set_account_password(dir_.path(), "alice@example.test", "secret").ok());
    ImapSession admin = server_.admin();
    ASSERT_TRUE(named_command(admin, "CREATE", "Archive").ok());
  }
  void TearDown() override { set_default_key_store(nullptr); }

  // An engine on its own connection to the cache, as a fresh process has.
  engine::Engine engine(std::function<void(std::string_view)> reached = {}) {
    auto opened = store::open(cache_);
    EXPECT_TRUE(opened.ok());
    BackendOptions o;
    o.connect = server_.options();
    o.reached = std::move(reached);
    return engine::Engine{events_.first,
                          {},
                          {},
                          std::move(opened).value(),
                          std::make_shared<std::atomic<bool>>(false),
                          ImapBackend::create(dir_.path(), o),
                          std::make_shared<const engine::Repaint>([] {}),
                          nullptr,
                          std::make_shared<const engine::Options>(),
                          std::make_shared<const engine::Services>()};
  }

  // Appends a message to INBOX on the server and files its row in the cache.
  std::string add_message(const std::string& header_id) {
    ImapSession s = server_.admin();
    append_message(s, "INBOX", header_id, "S");
    auto info = select_folder(s, "INBOX");
    EXPECT_TRUE(info.ok());
    store::Message row;
    row.id = message_id(mailbox_, info->uidvalidity.value_or(0), info->uidnext - 1, "INBOX");
    row.mailbox_id = mailbox_;
    row.folder_id = folder_id(mailbox_, "INBOX");
    EXPECT_TRUE(store::upsert_messages(*store_, {row}).ok());
    return row.id;
  }

  // UID -> flags of `folder` as the server has it now.
  std::map<uint32_t, std::vector<std::string>> on_server(const std::string& folder) {
    ImapSession s = server_.admin();
    std::map<uint32_t, std::vector<std::string>> out;
    EXPECT_TRUE(select_folder(s, folder).ok());
    auto r = s.client.command("UID FETCH 1:* (UID FLAGS)");
    if (r.ok())
      for (const auto& rec : fetch_records(*r))
        if (rec.uid()) out[*rec.uid()] = rec.flags();
    return out;
  }

  uint32_t archive_validity() {
    ImapSession s = server_.admin();
    auto info = select_folder(s, "Archive");
    EXPECT_TRUE(info.ok());
    return info.ok() ? info->uidvalidity.value_or(0) : 0;
  }

  void queue(const model::Op& op) {
    ASSERT_TRUE(store::add_pending_op(*store_, mailbox_, op).ok());
  }

  // Replays the queue in a child process killed once the server moved.
  void replay_stopped_after_move() {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto e = engine([](std::string_view step) {
        if (step == "moved") ::kill(::getpid(), SIGKILL);
      });
      (void)engine::replay_pending_ops(e);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }

  Dovecot server_;
  TempDir dir_;
  std::string cache_;
  std::optional<store::Store> store_;
  int64_t mailbox_ = 0;
  std::pair<util::Sender<engine::EngineEvent>, util::Receiver<engine::EngineEvent>> events_ =
      util::make_channel<engine::EngineEvent>();
};

TEST_F(MoveStop, ChangesQueuedAfterTheMoveReachTheMovedMessage) {
  const std::string stays = add_message("stays@test");
  const std::string moves = add_message("moves@test");
  queue(model::Op{model::Op::Move{{moves}, folder_id(mailbox_, "Archive")}});
  queue(model::Op{model::Op::Flag{{moves}, model::FlagStatus::Flagged}});

  replay_stopped_after_move();
  ASSERT_EQ(on_server("INBOX").size(), 1u);
  ASSERT_EQ(on_server("Archive").size(), 1u);
  ASSERT_EQ(store::list_pending_ops(*store_)->size(), 2u);  // nothing local changed

  auto e = engine();
  (void)engine::replay_pending_ops(e);
  EXPECT_TRUE(store::list_pending_ops(*store_)->empty());
  auto archive = on_server("Archive");
  ASSERT_EQ(archive.size(), 1u);
  const auto& [uid, flags] = *archive.begin();
  EXPECT_NE(std::find(flags.begin(), flags.end(), "\\Flagged"), flags.end());
  for (const auto& [inbox_uid, inbox_flags] : on_server("INBOX"))
    EXPECT_EQ(std::find(inbox_flags.begin(), inbox_flags.end(), "\\Flagged"), inbox_flags.end());
  // The cache took the new id; the message that stayed kept its own.
  const uint32_t validity = archive_validity();
  EXPECT_TRUE(*store::get_message(*store_, message_id(mailbox_, validity, uid, "Archive")));
  EXPECT_FALSE(*store::get_message(*store_, moves));
  EXPECT_TRUE(*store::get_message(*store_, stays));
}

// A delete queued after the move removes the moved message, and the same
// delete carried out a second time (a stop before its row left the queue)
// changes nothing else.
TEST_F(MoveStop, ADeleteQueuedAfterTheMoveRemovesTheMovedMessageOnce) {
  const std::string older = add_message("older@test");
  const std::string moves = add_message("moves@test");
  queue(model::Op{model::Op::Move{{older}, folder_id(mailbox_, "Archive")}});
  auto older_moved = engine();
  (void)engine::replay_pending_ops(older_moved);
  ASSERT_EQ(on_server("Archive").size(), 1u);
  queue(model::Op{model::Op::Move{{moves}, folder_id(mailbox_, "Archive")}});
  queue(model::Op{model::Op::Delete{{moves}}});

  replay_stopped_after_move();
  auto archived = on_server("Archive");
  ASSERT_EQ(archived.size(), 2u);
  const uint32_t older_uid = archived.begin()->first;
  const uint32_t validity = archive_validity();
  const std::string moved = message_id(mailbox_, validity, archived.rbegin()->first, "Archive");

  auto e = engine();
  (void)engine::replay_pending_ops(e);
  EXPECT_TRUE(store::list_pending_ops(*store_)->empty());
  archived = on_server("Archive");
  ASSERT_EQ(archived.size(), 1u);
  EXPECT_EQ(archived.begin()->first, older_uid);
  EXPECT_EQ(on_server("INBOX").size(), 0u);

  queue(model::Op{model::Op::Delete{{moved}}});
  EXPECT_FALSE(engine::replay_pending_ops(e).retry_later);
  EXPECT_TRUE(store::list_pending_ops(*store_)->empty());
  archived = on_server("Archive");
  ASSERT_EQ(archived.size(), 1u);
  EXPECT_EQ(archived.begin()->first, older_uid);
}

}  // namespace
}  // namespace imap
