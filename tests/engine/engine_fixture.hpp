// A real cache in a temporary folder, a scripted backend and an engine
// context over them; events are read back from the context's channel.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "scripted_backend.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"

namespace engine_test {

using namespace std::chrono_literals;
using engine::EngineEvent;

// The name is looked up by the index of the active alternative, so the table has to follow the
// order of EngineEvent::Variant exactly.
inline const char* event_name(const EngineEvent& e) {
  static const char* const kNames[] = {"Status",
                                       "MailboxBusy",
                                       "FoldersChanged",
                                       "MessagesChanged",
                                       "BodyReady",
                                       "BodyFailed",
                                       "EventsChanged",
                                       "ContactsChanged",
                                       "TasksChanged",
                                       "PendingChanged",
                                       "OpFailed",
                                       "NewMessages",
                                       "DeviceCode",
                                       "SignedIn",
                                       "SignInFailed",
                                       "SignInBrowserOpened",
                                       "AdminConsentNeeded",
                                       "MailboxAdded",
                                       "MailboxAddFailed",
                                       "AttachmentSaved",
                                       "AttachmentLoaded",
                                       "ServerRules",
                                       "Notice",
                                       "TagsChanged",
                                       "SettingsSynced",
                                       "UnsubscribeResult",
                                       "RemindersDue",
                                       "ScheduledSent",
                                       "SnoozedFolderReady",
                                       "ServerRuleFailed",
                                       "Error"};
  // Compares only the counts. An alternative added without a name stops the build, but two names
  // in the wrong order would still compile.
  static_assert(std::size(kNames) == std::variant_size_v<EngineEvent::Variant>);
  return kNames[e.value.index()];
}

// Times tests can afford: nothing waits for a real timer.
inline engine::Options fast_options(const std::filesystem::path& dir) {
  // Fields not set here keep the defaults of engine::Options.
  engine::Options o;
  o.timer_interval = 5ms;
  o.replay_idle = 5ms;
  o.replay_hold_off = 40ms;
  o.replay_hold_off_max = 200ms;
  o.settings_sync_interval = 5ms;
  o.unsubscribe_timeout = 5s;
  o.data_dir = dir;
  // Only the path is set here; SetUp creates the folder.
  o.downloads_dir = dir / "downloads";
  return o;
}

// Each test gets its own folder, cache file, backend and channels. Derived fixtures call this
// SetUp first and then fill in the mailbox, options or services. Changes to `options` and
// `services` must come before make_engine, which copies them, while `backend` and `offline` are
// shared and can be changed while an engine is in use.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "tv-engine-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so `dir` can be taken from it only after the
    // call.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
    std::filesystem::create_directories(dir / "downloads");
    // Both variables point into the temporary folder, so code that looks them up stays away from
    // the real home directory. They hold for the whole process, and the next SetUp overwrites
    // them.
    setenv("TAMSIVANE_DATA_DIR", dir.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    cache = (dir / "cache.db").string();
    auto opened = store::open(cache);
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    db = std::make_unique<store::Store>(std::move(opened).value());
    backend = std::make_shared<ScriptedBackend>();
    options = fast_options(dir);
    offline = std::make_shared<std::atomic<bool>>(false);
  }
  void TearDown() override {
    std::error_code ec;
    // With an error code the removal reports a failure instead of throwing, so a leftover file
    // does not fail the test.
    std::filesystem::remove_all(dir, ec);
  }

  // An engine context on its own connection; the sync worker's has a fast
  // sender and an auto-label wake sender.
  engine::Engine make_engine(bool sync_side = true) {
    // A second connection to the file that `db` has open: what a test stores through `db` is what
    // the engine reads, and the other way round.
    auto opened = store::open(cache);
    EXPECT_TRUE(opened.ok());
    // Without the sync side both senders are default-constructed and lead to no channel of the
    // fixture. The repaint callback holds `this`, so an engine must not outlive the fixture.
    engine::Engine e{events_tx,
                     sync_side ? fast_tx : util::Sender<engine::FastCommand>(),
                     sync_side ? wake_tx : util::Sender<util::Wake>(),
                     std::move(opened).value(),
                     offline,
                     backend,
                     std::make_shared<const engine::Repaint>([this] { ++repaints; }),
                     graph,
                     std::make_shared<const engine::Options>(options),
                     std::make_shared<const engine::Services>(services)};
    return e;
  }

  std::vector<EngineEvent> drain() {
    std::vector<EngineEvent> out;
    // Takes what is in the channel now and does not wait. With a worker still running, later
    // events would be missed, so tests join it or use wait_for first.
    for (auto got = events_rx.try_recv(); got.has_value(); got = events_rx.try_recv()) {
      out.push_back(std::move(*got.value));
    }
    return out;
  }
  static std::vector<std::string> names(const std::vector<EngineEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.emplace_back(event_name(e));
    return out;
  }
  // Copies the events of one type in the order they were sent, so an index into the result matches
  // the order of the commands that caused them.
  template <class T>
  static std::vector<T> only(const std::vector<EngineEvent>& events) {
    std::vector<T> out;
    for (const auto& e : events) {
      if (auto* v = std::get_if<T>(&e.value)) out.push_back(*v);
    }
    return out;
  }
  // Waits (bounded) for an event of type T from a running worker.
  template <class T>
  std::optional<T> wait_for(std::chrono::milliseconds limit = 5s) {
    // Polls in steps of at most 10 ms until the limit has passed. Each event taken on the way, the
    // match included, moves to `seen` and is no longer there for drain. Events behind the match
    // stay in the channel for the next call.
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      auto got = events_rx.recv_for(10ms);
      // A closed channel can bring nothing more, so there is no point in waiting out the limit.
      if (got.closed()) return std::nullopt;
      if (got.has_value()) {
        seen.push_back(*got.value);
        if (auto* v = std::get_if<T>(&got.value->value)) return *v;
      }
    }
    return std::nullopt;
  }

  int64_t add_mailbox(const std::string& address,
                      store::MailboxKind kind = store::MailboxKind::Primary, int32_t months = 0) {
    auto id = store::add_mailbox(*db, address, address.substr(0, address.find('@')), kind, months);
    EXPECT_TRUE(id.ok());
    // A failure is recorded by the line above and the test goes on with 0 as the id.
    return id.ok() ? *id : 0;
  }
  static store::Folder folder(int64_t mailbox, const std::string& id, const std::string& name,
                              std::optional<std::string> well_known = std::nullopt) {
    store::Folder f;
    f.id = id;
    f.mailbox_id = mailbox;
    f.name = name;
    f.well_known = std::move(well_known);
    return f;
  }
  static store::Message message(int64_t mailbox, const std::string& folder_id,
                                const std::string& id, int64_t received, bool read = false) {
    store::Message m;
    m.id = id;
    m.mailbox_id = mailbox;
    m.folder_id = folder_id;
    m.conversation_id = "conv-" + id;
    m.subject = "Subject " + id;
    m.from_name = "Sender " + id;
    m.from_addr = id + "@example.test";
    m.received = received;
    m.is_read = read;
    return m;
  }
  // Stores folders for a mailbox both on the scripted server and in the cache.
  void set_folders(int64_t mailbox, const std::vector<store::Folder>& list) {
    // Both sides get the same list, so that server and cache start out in agreement. The assertion
    // on the next line leaves only this helper, not the test that called it.
    backend->folders[mailbox] = list;
    ASSERT_TRUE(store::sync_folders(*db, mailbox, list).ok());
  }

  std::filesystem::path dir;
  std::string cache;
  std::unique_ptr<store::Store> db;
  std::shared_ptr<ScriptedBackend> backend;
  engine::Options options;
  engine::Services services;
  // Null unless a test sets it before make_engine.
  std::shared_ptr<engine::GraphClient> graph;
  std::shared_ptr<std::atomic<bool>> offline;
  // Atomic because the engine may call the repaint callback from a worker thread.
  std::atomic<int> repaints{0};

  util::Sender<EngineEvent> events_tx;
  util::Receiver<EngineEvent> events_rx;
  util::Sender<engine::FastCommand> fast_tx;
  util::Receiver<engine::FastCommand> fast_rx;
  util::Sender<util::Wake> wake_tx;
  util::Receiver<util::Wake> wake_rx;
  std::vector<EngineEvent> seen;

 public:
  EngineFixture() {
    // The fixture keeps a sender of its own, so the event channel outlives the engines, and events
    // can still be read after a worker has ended.
    std::tie(events_tx, events_rx) = util::make_channel<EngineEvent>();
    std::tie(fast_tx, fast_rx) = util::make_channel<engine::FastCommand>();
    std::tie(wake_tx, wake_rx) = util::make_channel<util::Wake>();
  }
};

}  // namespace engine_test
