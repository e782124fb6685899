// The Upcoming worker and the refresh step over real scratch caches. The
// fake host's clock drives the intervals; the worker's own clock is a gate
// the test opens scan by scan, so nothing waits real seconds and every
// in-flight state can be looked at.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "agenda/agenda_fixture.hpp"
#include "store/bodies.hpp"
#include "store/events.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "ui/mod/agenda.hpp"
#include "ui/support/fake_host.hpp"
#include "util/temp_dir.hpp"
#include "util/thread.hpp"

namespace ui::agenda_ui {
namespace {

using namespace std::chrono_literals;
using agenda::testing::local;
using agenda::testing::zone;

// Monday June 1, 2026, 9:00 UTC.
const int64_t kNow = local(zone("UTC"), 2026, 6, 1, 9);

// The worker's clock: each scan reads it once and waits there until the
// test has allowed that many scans.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int scans = 0, allowed = 0;
  int64_t enter() {
    std::unique_lock lock(mutex);
    const int mine = ++scans;
    changed.notify_all();
    changed.wait_for(lock, 60s, [&] { return allowed >= mine; });
    return kNow;
  }
  void allow(int n) {
    std::lock_guard lock(mutex);
    allowed = n;
    changed.notify_all();
  }
  int count() {
    std::lock_guard lock(mutex);
    return scans;
  }
};

// Waits, with a generous bound, for a condition another thread brings about.
template <class F>
bool eventually(F condition) {
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

store::Store make_cache(const std::string& path) {
  auto opened = store::open(path);
  EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().full());
  return std::move(opened).value();
}

store::Message mail(const std::string& id, int64_t mailbox, const std::string& folder,
                    int64_t received, const std::string& subject, const std::string& preview) {
  store::Message m;
  m.id = id;
  m.mailbox_id = mailbox;
  m.folder_id = folder;
  m.conversation_id = "conv-" + id;
  m.subject = subject;
  m.from_addr = "ann@example.org";
  m.received = received;
  m.preview = preview;
  return m;
}

// A cache with an Inbox and Sent Items: mail with and without bodies, and
// one message three weeks old.
void fill(const store::Store& s, const std::string& prefix) {
  const int64_t mb =
      *store::add_mailbox(s, "me@example.com", "Me", store::MailboxKind::Primary, 12);
  store::Folder inbox{prefix + "inbox", mb, std::nullopt, "Inbox", "inbox"};
  store::Folder sent{prefix + "sent", mb, std::nullopt, "Sent Items", "sentitems"};
  ASSERT_TRUE(store::sync_folders(s, mb, {inbox, sent}).ok());
  ASSERT_TRUE(
      store::upsert_messages(
          s, {mail(prefix + "body", mb, inbox.id, kNow - 3'600, "Hi", "no date here"),
              mail(prefix + "preview", mb, inbox.id, kNow - 7'200, "Review",
                   "Review on June 5 at 10am"),
              mail(prefix + "blank", mb, inbox.id, kNow - 10'800, "Call", "Call June 6 at 10am"),
              mail(prefix + "old", mb, inbox.id, kNow - 22 * 86'400, "Meeting",
                   "Meeting June 4 at 10am"),
              mail(prefix + "sent", mb, sent.id, kNow - 1'800, "Lunch",
                   "Lunch meeting June 8 at noon")})
          .ok());
  ASSERT_TRUE(
      store::put_body(s, {prefix + "body", false, "", "Can we meet tomorrow at 3pm?", {}}).ok());
  ASSERT_TRUE(store::put_body(s, {prefix + "blank", false, "", "  \n ", {}}).ok());
  ASSERT_TRUE(store::put_body(s, {prefix + "old", false, "", "Meeting June 4 at 10am", {}}).ok());
}

class Upcoming : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    demo_.emplace(make_cache(dir_.file("cache-demo.db")));
    fill(*demo_, "d-");
    app_.host = &host_;
    host_.wall = kNow;
    app_.data_dir = dir_.path();
    app_.store.emplace(make_cache(dir_.file("cache-demo.db")));
    app_.mailboxes = *store::list_mailboxes(*app_.store);
    app_.repaint = [this] { ++wakes_; };
    options_.wall_now = [gate = gate_] { return gate->enter(); };
  }
  void TearDown() override { gate_->allow(1'000'000); }

  void refresh() { refresh_upcoming(app_, hidden_, options_); }
  // Refreshes until the answer to the request in flight came in.
  bool answered() {
    return eventually([&] {
      refresh();
      return !app_.agenda.scanning;
    });
  }
  std::set<std::string> item_ids() {
    std::set<std::string> ids;
    for (const auto& i : app_.agenda.items) ids.insert(i.message_id);
    return ids;
  }

  util::TempDir dir_{"tamsivane-upcoming"};
  std::optional<store::Store> demo_;
  testing::FakeHost host_;
  mod::App app_;
  std::set<int64_t> hidden_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  UpcomingOptions options_;
  std::atomic<int> wakes_{0};
};

TEST_F(Upcoming, OneRequestAtATimeThenTheIntervals) {
  EXPECT_FALSE(app_.agenda.requests);  // never shown: no worker
  refresh();
  ASSERT_TRUE(app_.agenda.requests);
  EXPECT_TRUE(app_.agenda.scanning);
  const auto first = host_.clock;
  EXPECT_EQ(app_.agenda.last_scan_at, first);
  EXPECT_FALSE(app_.agenda.scan_soon);
  // The step keeps when its next timer is due, the events' reload, and asks
  // for no frame: the window runs it between frames.
  EXPECT_EQ(upcoming_refresh_in(app_), std::optional<std::chrono::nanoseconds>(20'001ms));
  EXPECT_TRUE(host_.delayed_repaints.empty());

  // In flight: no further request, however long it takes.
  host_.advance(400s);
  refresh();
  EXPECT_EQ(app_.agenda.last_scan_at, first);
  ASSERT_TRUE(eventually([&] { return gate_->count() == 1; }));

  gate_->allow(1);
  ASSERT_TRUE(eventually([&] {
    refresh();
    return !app_.agenda.items.empty();
  }));
  EXPECT_GE(wakes_.load(), 1);
  // The answer came 400 s after the request: the next one left at once.
  EXPECT_TRUE(app_.agenda.scanning);
  EXPECT_EQ(app_.agenda.last_scan_at, host_.clock);
  gate_->allow(2);
  ASSERT_TRUE(answered());
  const auto second = host_.clock;

  host_.advance(300s);
  refresh();
  EXPECT_EQ(app_.agenda.last_scan_at, second);
  EXPECT_FALSE(app_.agenda.scanning);
  host_.advance(1ms);
  refresh();
  EXPECT_EQ(app_.agenda.last_scan_at, host_.clock);
  EXPECT_TRUE(app_.agenda.scanning);
}

TEST_F(Upcoming, AChangedFolderShortensTheNextIntervalOnce) {
  gate_->allow(1'000);
  refresh();
  ASSERT_TRUE(answered());
  const auto asked = host_.clock;
  mod::handle_engine_event(app_, engine::EngineEvent::FoldersChanged{});
  EXPECT_TRUE(app_.agenda.scan_soon);
  host_.advance(20s);
  refresh();
  EXPECT_EQ(app_.agenda.last_scan_at, asked);
  host_.advance(1ms);
  refresh();
  EXPECT_EQ(app_.agenda.last_scan_at, host_.clock);
  ASSERT_TRUE(answered());
  // Back to the long interval.
  const auto again = *app_.agenda.last_scan_at;
  host_.advance(21s);
  refresh();
  EXPECT_EQ(app_.agenda.last_scan_at, again);

  // Changed events ask at the next frame.
  mod::handle_engine_event(app_, engine::EngineEvent::EventsChanged{});
  refresh();
  EXPECT_EQ(app_.agenda.last_scan_at, host_.clock);
}

TEST_F(Upcoming, TheScanReadsRecentMailThroughBodiesOrPreviews) {
  gate_->allow(1);
  refresh();
  ASSERT_TRUE(answered());
  // The body's text, the previews of a message without a body and of one
  // with a blank body, and Sent Items; not the message 22 days old.
  EXPECT_EQ(item_ids(), (std::set<std::string>{"d-body", "d-preview", "d-blank", "d-sent"}));
  // Newest message first.
  ASSERT_EQ(app_.agenda.items.size(), 4u);
  EXPECT_EQ(app_.agenda.items[0].message_id, "d-sent");
  EXPECT_EQ(app_.agenda.items[1].message_id, "d-body");
  // shown is ordered by start.
  ASSERT_EQ(app_.agenda.shown.size(), 4u);
  EXPECT_EQ(app_.agenda.shown[0].message_id, "d-body");
}

TEST_F(Upcoming, DismissedItemsStayHiddenAfterEveryScan) {
  const std::string key = "d-body|" + std::to_string(local(zone("UTC"), 2026, 6, 2, 15));
  ASSERT_TRUE(store::set_setting(*app_.store, "agenda_dismissed", "[\"" + key + "\"]").ok());
  ASSERT_TRUE(store::set_setting(*app_.store, "agenda",
                                 R"({"show":false,"dock":"Left","collapsed":true,"days":14})")
                  .ok());
  app_.agenda = load_agenda_state(*app_.store);
  EXPECT_EQ(app_.agenda.dismissed, std::vector<std::string>{key});
  EXPECT_EQ(saved_layout(app_.agenda), (settings::Saved{false, settings::Dock::Left, true, 14}));
  EXPECT_TRUE(app_.agenda.scan_soon);
  gate_->allow(2);
  for (int scan = 0; scan < 2; ++scan) {
    app_.agenda.last_scan_at.reset();
    refresh();
    ASSERT_TRUE(answered());
    EXPECT_TRUE(item_ids().count("d-body"));
    for (const auto& shown : app_.agenda.shown) EXPECT_NE(shown.message_id, "d-body");
    EXPECT_EQ(app_.agenda.shown.size(), 3u);
  }
  // An unreadable list is an empty one.
  ASSERT_TRUE(store::set_setting(*app_.store, "agenda_dismissed", "[1]").ok());
  EXPECT_TRUE(load_agenda_state(*app_.store).dismissed.empty());
}

TEST_F(Upcoming, TheSignInModePicksTheCache) {
  {
    auto m365 = make_cache(dir_.file("cache-m365.db"));
    fill(m365, "m-");
  }
  app_.config.mode = "m365";
  gate_->allow(1);
  refresh();
  ASSERT_TRUE(answered());
  EXPECT_EQ(item_ids(), (std::set<std::string>{"m-body", "m-preview", "m-blank", "m-sent"}));
}

TEST_F(Upcoming, CalendarEventsLeaveOutDeclinedAndHiddenOnes) {
  const int64_t mb = app_.mailboxes.at(0).id;
  const int64_t other =
      *store::add_mailbox(*app_.store, "team@example.com", "Team", store::MailboxKind::Shared, 12);
  auto event = [&](const std::string& id, int64_t mailbox, model::EventResponse response) {
    model::CalEvent e;
    e.id = id;
    e.mailbox_id = mailbox;
    e.subject = id;
    e.start = kNow + 3'600;
    e.end = kNow + 7'200;
    e.response = response;
    return e;
  };
  ASSERT_TRUE(
      store::upsert_events(*app_.store, {event("accepted", mb, model::EventResponse::Accepted),
                                         event("declined", mb, model::EventResponse::Declined),
                                         event("hidden", other, model::EventResponse::Accepted)})
          .ok());
  app_.mailboxes = *store::list_mailboxes(*app_.store);
  hidden_ = {other};
  refresh();
  ASSERT_EQ(app_.agenda.events.size(), 1u);
  EXPECT_EQ(app_.agenda.events[0].id, "accepted");
  // Not read again within 20 s, then read again.
  ASSERT_TRUE(
      store::upsert_events(*app_.store, {event("later", mb, model::EventResponse::None)}).ok());
  host_.advance(20s);
  refresh();
  EXPECT_EQ(app_.agenda.events.size(), 1u);
  host_.advance(1ms);
  refresh();
  EXPECT_EQ(app_.agenda.events.size(), 2u);
}

TEST_F(Upcoming, AWorkerThatCouldNotOpenItsCacheIsReplaced) {
  gate_->allow(1'000);
  app_.data_dir = dir_.path() / "missing";
  refresh();
  // The worker ends without answering; the step notices and lets it go.
  ASSERT_TRUE(eventually([&] {
    refresh();
    return !app_.agenda.scanning && !app_.agenda.requests && !app_.agenda.results;
  }));
  app_.data_dir = dir_.path();
  host_.advance(299s);
  refresh();
  EXPECT_FALSE(app_.agenda.requests);  // not due yet
  host_.advance(2s);
  refresh();
  ASSERT_TRUE(app_.agenda.requests);
  ASSERT_TRUE(answered());
  EXPECT_EQ(item_ids().size(), 4u);
}

TEST_F(Upcoming, QueuedRequestsShareOneScanAndTheWorkerEndsWithItsSender) {
  auto [requests, request_rx] = util::make_channel<util::Wake>();
  auto [result_tx, results] = util::make_channel<ItemList>();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(requests.send(util::Wake{}));
  gate_->allow(1'000);
  ASSERT_TRUE(util::spawn_named("tamsivane-upcoming", [rx = std::move(request_rx),
                                                       tx = std::move(result_tx),
                                                       path = dir_.file("cache-demo.db"),
                                                       options = options_]() mutable {
                upcoming_worker(std::move(rx), std::move(tx), path, {}, options);
              }).ok());
  auto first = results.recv_for(30s);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first.value->size(), 4u);
  ASSERT_TRUE(requests.send(util::Wake{}));
  ASSERT_TRUE(results.recv_for(30s).has_value());
  // No answer is left for the two requests that waited with the first.
  requests.reset();
  EXPECT_TRUE(results.recv_for(30s).closed());
  EXPECT_EQ(gate_->count(), 2);
}

}  // namespace
}  // namespace ui::agenda_ui
