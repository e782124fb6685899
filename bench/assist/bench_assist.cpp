// Frame time of the reading pane's summary panel while jobs stream (one
// summary plus 50 jobs, each fed 100 pieces a second by a fake engine
// thread), drained and drawn in a headless toolkit frame at 60 frames a
// second, beside the same frame with the summary alone; then Ask's
// start_ask (search words, search, bodies, prompt; the job itself is not
// run) over the 100,000-message cache of mail_generator.hpp.
// Targets (Release): drain plus panels under 1 ms a frame; start_ask under
// 150 ms.
#include <imgui.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "bench_common.hpp"
#include "mail_generator.hpp"
#include "ui/ai_ui/jobs.hpp"
#include "ui/ai_setup_ui/setup.hpp"
#include "ui/ai_ui/setup_window.hpp"
#include "ui/ai_ui/summary.hpp"
#include "ui/ask_ui/ask.hpp"
#include "ui/mod/app.hpp"
#include "util/temp_dir.hpp"

namespace {

using bench::Clock;

constexpr int kFrames = 180;  // three seconds at 60 a second
constexpr int kRounds = 3;

// Owns the producer threads of one round. The threads hold a pointer to this object, so it must
// stay where it is until they are joined.
struct Feeder {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  // A job fed a piece every 10 ms until stopped.
  void feed(ui::mod::App& app, uint64_t id) {
    auto [tx, rx] = util::make_channel<ui::mod::AiJobMessage>();
    // The receiver is in place before the thread starts, so the job can already be drained when
    // its first piece arrives.
    app.assist.ai_jobs[id].rx = std::move(rx);
    threads.emplace_back([this, tx = std::move(tx)] {
      (void)tx.send(ui::mod::AiJobMessage{ui::mod::AiJobMessage::Model{"Claude Opus 5.5"}});
      while (!stop) {
        (void)tx.send(ui::mod::AiJobMessage{ui::mod::AiJobMessage::Text{"word "}});
        // The pause caps a job at about 100 pieces a second. With 51 jobs that is up to 5,100 a
        // second, or some 85 pieces to drain in a frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  // The flag must be set before the joins, since the threads loop until they see it. A thread may
  // still finish its current pause, so this can take about 10 ms.
  ~Feeder() {
    stop = true;
    for (auto& t : threads) t.join();
  }
};

// Median and range of the per-frame work, in ms.
bench::Figures frames(int extra_jobs) {
  bench::Figures out;
  for (int round = 0; round < kRounds; ++round) {
    // A new App for each round, so that text gathered in one round doesn't make the next one's
    // panel longer. It is declared before the feeder and so destroyed after it: the threads are
    // joined while the receivers still exist.
    ui::mod::App app;
    store::Message m;
    m.id = "m";
    // Ties message "m" to job 1. The key must equal m.id, and the number must be the id fed below,
    // or the panel would have no streaming summary to show.
    app.assist.summary_jobs["m"] = 1;
    Feeder feeder;
    feeder.feed(app, 1);
    // The extra jobs take ids from 2 up, clear of the summary's: 50 of them use 2 to 51.
    for (int j = 0; j < extra_jobs; ++j) feeder.feed(app, 2 + static_cast<uint64_t>(j));
    std::vector<double> ms;
    auto next = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
      std::this_thread::sleep_until(next);
      // The next frame is due at a fixed time, not a fixed pause after this one, so a slow frame
      // doesn't shift those after it. The wait lies outside the timed part.
      next += std::chrono::microseconds(16'667);
      const auto start = Clock::now();
      // No platform backend runs here to fill in the frame time, so it is set by hand before each
      // NewFrame.
      ImGui::GetIO().DeltaTime = 1.0f / 60;
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(900, 700));
      ImGui::Begin("pane", nullptr, ImGuiWindowFlags_NoDecoration);
      // Drained before the panel is drawn, so pieces that came since the last frame show in this
      // one, and both costs fall inside the measured time.
      ui::mod::drain_ai_jobs(app.assist);
      ui::ai_ui::reading_pane_ai_bar(app, m);
      ImGui::End();
      ImGui::Render();
      ms.push_back(bench::ms_since(start));
    }
    std::sort(ms.begin(), ms.end());
    // Of 180 sorted times this takes index 90. A round adds only its median, so the range printed
    // later is between rounds, not between frames.
    out.add(ms[ms.size() / 2]);
  }
  return out;
}

// Median of 1,000 frames, in ms: with the set-up window's body drawn (ten
// steps, a check running) or without it.
double setup_frames(bool with_window) {
  ui::mod::App app;
  app.assist.setup = ui::ai_setup_ui::new_setup(ai_engines::EngineKind::Gateway, Clock::now());
  auto& state = *app.assist.setup;
  state.checking = true;
  ui::ai_setup_ui::SetupResults results;
  // Steps 1 to 4 are done, step 5 is being checked and offers two actions, and steps 6 to 10 wait,
  // so the window draws all three states.
  for (int i = 0; i < 10; ++i) {
    selftest::SetupStep step;
    step.title = "Step " + std::to_string(i + 1);
    step.detail = "What this step checks on this computer, and what to do next.";
    step.status = i < 4 ? selftest::StepStatus::Done
                        : i == 4 ? selftest::StepStatus::Checking : selftest::StepStatus::Waiting;
    if (i == 4) step.actions = {selftest::SetupAction::GetYlvan, selftest::SetupAction::GatewayEntry};
    results.checklist.push_back(step);
  }
  const auto look = ui::ai_setup_ui::page_look(app.palette, nullptr);
  std::vector<double> ms;
  // These frames run back to back, with no pacing: nothing streams in, so only the cost of drawing
  // counts.
  for (int f = 0; f < 1000; ++f) {
    const auto start = Clock::now();
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 700));
    // The empty pane is drawn in both cases, which leaves the set-up window as the only difference
    // between them.
    ImGui::Begin("pane", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::End();
    if (with_window) {
      ImGui::SetNextWindowSize(ImVec2(700, 640));
      ImGui::Begin("Set up the assistant");
      ui::ai_setup_ui::setup_window_body(look, state, 700, results);
      ImGui::End();
    }
    ImGui::Render();
    ms.push_back(bench::ms_since(start));
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  ImGui::CreateContext();
  auto& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1400, 900);
  // Keeps the toolkit from reading or writing a settings file, so window positions from an earlier
  // run can't change the layout.
  io.IniFilename = nullptr;
  io.Fonts->AddFontDefault();
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels builds the font atlas, which the frames need and no renderer is here to
  // build. The pixels themselves aren't used.
  io.Fonts->GetTexDataAsAlpha8(&px, &w, &h);
  {
    std::ifstream load("/proc/loadavg");
    std::string line;
    std::getline(load, line);
    std::printf("load average: %s\n", line.c_str());
  }
  {
    bench::Figures without, with, added;
    for (int round = 0; round < kRounds; ++round) {
      const double a = setup_frames(false), b = setup_frames(true);
      without.add(a);
      with.add(b);
      // The difference is taken within a round and its median found afterwards: 0.20 ms without
      // and 0.45 ms with the window add 0.25 ms.
      added.add(b - a);
    }
    std::printf("frame without the set-up window:     median %.3f ms (rounds %s)\n",
                without.median(), without.range().c_str());
    std::printf("frame with it (ten steps, checking): median %.3f ms (rounds %s)\n",
                with.median(), with.range().c_str());
    std::printf("added by the set-up window:          median %.3f ms (rounds %s)  target < 0.5 ms\n",
                added.median(), added.range().c_str());
  }
  auto alone = frames(0);
  auto busy = frames(50);
  std::printf("summary panel frame, no other jobs:  median %.3f ms (rounds %s)\n", alone.median(),
              alone.range().c_str());
  std::printf("summary panel frame, 50 more jobs:   median %.3f ms (rounds %s)  target < 1 ms\n",
              busy.median(), busy.range().c_str());

  util::TempDir dir;
  auto db = bench::must(store::open((dir.path() / "cache.db").string()), "open");
  const auto fill_start = Clock::now();
  bench::fill_cache(db, 100'000, bench::Way{});
  std::printf("filled 100,000 messages in %.1f s\n", bench::seconds_since(fill_start));
  ui::mod::App app;
  // The store moves into the app, so db must not be used from here on.
  app.store.emplace(std::move(db));
  app.data_dir = dir.path();
  // The starter drops the function it is given, so start_ask does its own work on this thread and
  // no job follows. It has to be set before the first question.
  ui::ai_ui::set_thread_starter([](std::function<void()>) {});  // no engine call
  bench::Figures ask;
  const char* questions[] = {"When is the project review meeting?", "zanzibarquokka report",
                             "what did they say about it?"};
  for (const char* q : questions) {
    app.assist.ask.question = q;
    // Seven calls for a question; the number of sources is returned so that it can be printed
    // beside the times.
    auto runs = bench::time_runs(7, [&] {
      ui::ask_ui::start_ask(app);
      return app.assist.ask.sources.size();
    });
    std::printf("start_ask \"%s\": median %.1f ms, first %.1f ms, %zu sources\n", q,
                runs.median_ms, runs.first_ms, runs.last);
    // One median for each question, so the final figure is the middle question's and the range
    // runs from the quickest to the slowest.
    ask.add(runs.median_ms);
  }
  std::printf("start_ask over the three questions: median %.1f ms (range %s)  target < 150 ms\n",
              ask.median(), ask.range().c_str());
  ImGui::DestroyContext();
  return 0;
}
