#include "sync/round.hpp"

#include "settings/autolabel.hpp"
#include "support.hpp"
#include "sync/families.hpp"

namespace sync_test {
namespace {

using namespace settings_sync;
using namespace std::chrono_literals;

struct SignedIn : engine::GraphClient {
  bool is_signed_in() const override { return true; }
};

class Round : public ::testing::Test {
 protected:
  Computer pc;
  FakeService service;
  std::chrono::steady_clock::time_point mono{};
  int passes = 0;
  bool fail = false;
  std::vector<std::string> errors;
  util::Sender<engine::EngineEvent> events_tx;
  util::Receiver<engine::EngineEvent> events_rx;
  util::Sender<util::Wake> label_tx;
  util::Receiver<util::Wake> label_rx;
  engine::SideWorkerContext context;
  std::unique_ptr<SettingsRound> round;

  Round() {
    std::tie(events_tx, events_rx) = util::make_channel<engine::EngineEvent>();
    std::tie(label_tx, label_rx) = util::make_channel<util::Wake>();
  }
  void SetUp() override {
    context.events = events_tx;
    context.wake_autolabel = label_tx;
    context.cache_path = (pc.dir->path() / "cache.db").string();
    context.offline = std::make_shared<std::atomic<bool>>(false);
    context.graph = std::make_shared<SignedIn>();
    RoundOptions options;
    options.monotonic = [this] { return mono; };
    options.wall = [] { return int64_t{7000}; };
    options.error_line = [this](std::string_view line) { errors.emplace_back(line); };
    options.pass = [this](const store::Store& store, engine::GraphClient&, std::string_view device,
                          std::vector<std::string>* replaced) -> util::Result<PassResult> {
      ++passes;
      if (fail) return util::Error("team service: HTTP 503 Service Unavailable");
      return sync_settings(
          store, service, device, [] { return int64_t{7000}; }, replaced);
    };
    round = std::make_unique<SettingsRound>(std::move(options));
  }
  // One wait of the worker ending `after` later.
  void wait(std::chrono::seconds after, bool woken = false) {
    mono += after;
    (*round)(context, woken);
  }
};

TEST_F(Round, FirstPassSpacingAndALocalChange) {
  wait(15s);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(pc.get("sync_status"), status_text(7000, "ok"));
  for (int i = 0; i < 7; ++i) wait(15s);
  EXPECT_EQ(passes, 1) << "defaults recorded: nothing to do until two minutes have passed";
  wait(15s);
  EXPECT_EQ(passes, 2) << "120 s after the first pass";
  pc.set("tags", R"([{"name":"Mine","color":1,"id":""}])");
  wait(15s);
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(service.items.count("tags"), 1u);
  wait(15s, true);
  EXPECT_EQ(passes, 4) << "the window asked";
}

TEST_F(Round, OnlyZeroTurnsItOffAndOfflineRunsNothing) {
  struct Case {
    std::optional<std::string> value;  // none: absent
    bool runs;
  } cases[] = {{std::nullopt, true}, {"1", true}, {"yes", true}, {"0", false}};
  for (const auto& c : cases) {
    SetUp();  // a worker started afresh
    passes = 0;
    if (c.value) pc.set("settings_sync", *c.value);
    wait(15s, true);
    EXPECT_EQ(passes, c.runs ? 1 : 0) << c.value.value_or("(absent)");
  }
  pc.set("settings_sync", "1");
  SetUp();
  passes = 0;
  context.offline->store(true);
  wait(200s, true);
  EXPECT_EQ(passes, 0);
  context.offline->store(false);
  wait(15s);
  EXPECT_EQ(passes, 1);
}

TEST_F(Round, FailuresBackOffButTheWindowStillGetsAPass) {
  fail = true;
  wait(15s);
  ASSERT_EQ(passes, 1);
  EXPECT_EQ(pc.get("sync_status"), status_text(7000, "team service: HTTP 503 Service Unavailable"));
  EXPECT_EQ(errors.back(), "settings sync: team service: HTTP 503 Service Unavailable");
  std::vector<uint64_t> seen{round->backoff_seconds()};
  for (int i = 0; i < 5; ++i) {
    const int before = passes;
    const auto spacing = std::chrono::seconds(std::max<uint64_t>(120, round->backoff_seconds()));
    auto waited = 0s;
    while (passes == before) {
      wait(15s);
      waited += 15s;
      ASSERT_LE(waited, spacing + 15s);
    }
    EXPECT_GE(waited, spacing);
    seen.push_back(round->backoff_seconds());
  }
  EXPECT_EQ(seen, (std::vector<uint64_t>{60, 120, 240, 480, 900, 900}));
  const int before = passes;
  wait(15s, true);
  EXPECT_EQ(passes, before + 1);
  fail = false;
  wait(15s, true);
  EXPECT_EQ(round->backoff_seconds(), 0u);
}

TEST_F(Round, ReplacedFamiliesWakeTheLabelsThenTellTheWindow) {
  settings::AutoLabelConfig remote;
  remote.enabled = true;
  service.items["auto_labels"] = {util::json::to_json(remote), 2, 900};
  service.items["views"] = {R"([{"id":"v1","name":"Wide","layout":"[1]"}])", 1, 900};
  wait(15s);
  ASSERT_TRUE(label_rx.try_recv().has_value());
  auto event = events_rx.try_recv();
  ASSERT_TRUE(event.has_value());
  auto* synced = std::get_if<engine::EngineEvent::SettingsSynced>(&event.value->value);
  ASSERT_NE(synced, nullptr);
  EXPECT_EQ(synced->families, (std::vector<std::string>{"auto_labels", "views"}));

  wait(120s);
  EXPECT_FALSE(events_rx.try_recv().has_value()) << "nothing replaced: no event";
}

}  // namespace
}  // namespace sync_test
