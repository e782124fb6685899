// The window's update steps with a scripted job: when checks start on
// their own, what each answer does to the state and which toasts it shows,
// and the guards of a check asked for by the user.
#include "ui/mod/updates.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "ui/mod/app.hpp"
#include "ui/support/fake_host.hpp"

namespace ui::mod {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;

update::Available release(const std::string& version, uint64_t size) {
  update::Available a;
  a.release.version = version;
  a.asset.size = size;
  return a;
}

// What the scripted job answers; shared with the job's thread, which may
// outlive a test's fixture by a moment.
struct Script {
  std::vector<UpdateMsg::Variant> messages;
  bool hold = false;  // a job still downloading keeps its sending end
  std::mutex mutex;
  std::optional<util::Sender<UpdateMsg>> held;
};

struct UpdateFixture {
  FakeHost host;
  App app;
  std::shared_ptr<Script> script = std::make_shared<Script>();
  bool disabled = false;

  UpdateFixture() {
    app.host = &host;
    app.updates.policy_disables = [this] { return disabled; };
    app.updates.job = [s = script](util::Sender<UpdateMsg> tx, std::function<void()>) {
      std::lock_guard lock(s->mutex);
      for (auto& m : s->messages) tx.send({m});
      if (s->hold) s->held = std::move(tx);
    };
    app.updates.repaint = {};  // no tick thread in tests
  }
  void answer(std::vector<UpdateMsg::Variant> messages, bool hold = false) {
    std::lock_guard lock(script->mutex);
    script->messages = std::move(messages);
    script->hold = hold;
  }
  // Starts counting from the first frame.
  void first_frame() { update_step(app); }
  // Runs steps until the job's answers are in.
  void settle() {
    for (int i = 0; i < 200 && app.updates.rx; ++i) {
      update_step(app);
      if (app.updates.rx) std::this_thread::sleep_for(5ms);
    }
  }
  bool checking() const {
    return std::holds_alternative<UpdateState::Checking>(app.updates.state.value);
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& t : app.toasts) out.push_back(t.text);
    return out;
  }
};

// The first automatic check 20 s after the first frame, the next 21,600 s
// after the previous one started.
TEST(Updates, AutomaticChecksFollowTheTimer) {
  UpdateFixture f;
  f.answer({UpdateMsg::Checked{UpdateMsg::NoUpdate{}}});
  f.first_frame();
  f.host.advance(20s - 1ns);
  update_step(f.app);
  EXPECT_FALSE(f.app.updates.last_check);
  f.host.advance(1ns);
  update_step(f.app);
  ASSERT_TRUE(f.app.updates.last_check);
  const auto started = *f.app.updates.last_check;
  f.settle();
  EXPECT_TRUE(std::holds_alternative<UpdateState::UpToDate>(f.app.updates.state.value));
  EXPECT_TRUE(f.toasts().empty());  // an automatic check that finds nothing says nothing
  f.host.advance(21600s - 1ns - (f.host.clock - started));
  update_step(f.app);
  EXPECT_EQ(*f.app.updates.last_check, started);
  f.host.advance(1ns);
  update_step(f.app);
  EXPECT_GT(*f.app.updates.last_check, started);
}

TEST(Updates, PolicyOrSettingTurnsAutomaticChecksOff) {
  UpdateFixture f;
  f.disabled = true;
  f.first_frame();
  f.host.advance(100000s);
  update_step(f.app);
  EXPECT_FALSE(f.app.updates.last_check);
  EXPECT_FALSE(auto_update_enabled(f.app));
  // Asked for: the managed sentence, and still no check.
  start_update_check(f.app, true);
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"Updates are managed by your IT department"});
  EXPECT_FALSE(f.app.updates.last_check);
}

// Each outcome, asked for or automatic: the state it leaves and the toasts.
TEST(Updates, AnswersMoveTheStateAndToastWhenAskedFor) {
  settings::Release r;
  r.version = "0.4.0";
  struct Case {
    const char* name;
    std::vector<UpdateMsg::Variant> script;
    bool manual;
    bool still_downloading;
    size_t state;  // UpdateState's alternative
    std::vector<std::string> toasts;
    bool dialog;
  };
  const std::filesystem::path file = "/tmp/update.bin";
  const Case cases[] = {
      {"up to date, asked",
       {UpdateMsg::Checked{UpdateMsg::NoUpdate{}}},
       true,
       false,
       2,
       {"Tamsivane 0.3.6 is up to date"},
       false},
      {"check failed, asked",
       {UpdateMsg::Checked{std::string("no network")}},
       true,
       false,
       5,
       {"Couldn't check for updates: no network"},
       false},
      {"check failed, automatic",
       {UpdateMsg::Checked{std::string("no network")}},
       false,
       false,
       5,
       {},
       false},
      {"found and downloading",
       {UpdateMsg::Checked{release("0.4.0", 900)}, UpdateMsg::Progress{300, 900}},
       false,
       true,
       3,
       {},
       false},
      {"downloaded, asked",
       {UpdateMsg::Checked{release("0.4.0", 900)}, UpdateMsg::Downloaded{r, file}},
       true,
       false,
       4,
       {"Tamsivane 0.4.0 is ready to install"},
       true},
      {"downloaded, automatic",
       {UpdateMsg::Checked{release("0.4.0", 900)}, UpdateMsg::Downloaded{r, file}},
       false,
       false,
       4,
       {"Tamsivane 0.4.0 is ready to install"},
       false},
      {"download failed, automatic",
       {UpdateMsg::Checked{release("0.4.0", 900)},
        UpdateMsg::Downloaded{r, std::string("disk full")}},
       false,
       false,
       5,
       {"Update download failed: disk full"},
       false},
  };
  for (const auto& c : cases) {
    UpdateFixture f;
    f.first_frame();
    f.answer(c.script, c.still_downloading);
    start_update_check(f.app, c.manual);
    EXPECT_TRUE(f.checking()) << c.name;
    // A download in progress keeps the channel; give its messages time.
    for (int i = 0; i < 100; ++i) {
      update_step(f.app);
      if (f.app.updates.state.value.index() == c.state) break;
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(f.app.updates.state.value.index(), c.state) << c.name;
    EXPECT_EQ(f.toasts(), c.toasts) << c.name;
    EXPECT_EQ(f.app.updates.dialog_requested, c.dialog) << c.name;
    if (auto* d = std::get_if<UpdateState::Downloading>(&f.app.updates.state.value)) {
      EXPECT_EQ(d->version, "0.4.0");
      EXPECT_EQ(d->done, 300u);
      EXPECT_EQ(d->total, 900u);
    }
    // Only a download still running keeps the channel.
    EXPECT_EQ(f.app.updates.rx.has_value(), c.still_downloading) << c.name;
  }
}

// While a check runs nothing starts; a ready update only opens the dialog
// when asked for; a job that ends without its answer leaves a failed check.
TEST(Updates, GuardsOfAStart) {
  UpdateFixture f;
  f.first_frame();
  f.answer({UpdateMsg::Checked{release("0.4.0", 900)}}, true);
  start_update_check(f.app, false);
  const auto first = *f.app.updates.last_check;
  for (int i = 0; i < 100 && f.app.updates.state.value.index() != 3; ++i) {
    update_step(f.app);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(std::holds_alternative<UpdateState::Downloading>(f.app.updates.state.value));
  f.host.advance(1s);
  start_update_check(f.app, true);
  EXPECT_EQ(*f.app.updates.last_check, first);
  // The job ends without its last message.
  {
    std::lock_guard lock(f.script->mutex);
    f.script->held.reset();
  }
  f.settle();
  EXPECT_TRUE(std::holds_alternative<UpdateState::Failed>(f.app.updates.state.value));
  EXPECT_FALSE(f.app.updates.rx);

  f.app.updates.state.value = UpdateState::Ready{};
  start_update_check(f.app, false);
  EXPECT_FALSE(f.app.updates.dialog_requested);
  start_update_check(f.app, true);
  EXPECT_TRUE(f.app.updates.dialog_requested);
  EXPECT_EQ(*f.app.updates.last_check, first);
}

// The thread that wakes the timer is named, so it can be told apart among
// the process's threads (the kernel keeps 15 bytes of the name).
TEST(UpdateTick, RunsOnANamedThread) {
  auto named = [] {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::ifstream in(task.path() / "comm");
      std::string name;
      std::getline(in, name);
      if (name == "tamsivane-updat") return true;
    }
    return false;
  };
  start_update_tick([] {});
  bool found = false;
  for (int i = 0; i < 500 && !found; ++i) {
    found = named();
    if (!found) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace ui::mod
