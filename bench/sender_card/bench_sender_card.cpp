// Figures for the sender card over a cache of 100,000 messages and 20,000
// events: one gathering of its data (the five reads), one card frame from
// the kept record beside an empty frame (target: under 2 ms), the card's
// frames while its worker gathers afresh (target: at most 4 ms), and
// rendering a 100 KB SVG logo at 128 × 128.
//
//   bench_sender_card [folder-for-the-cache-file]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.hpp"
#include "mail_generator.hpp"
#include "store/events.hpp"
#include "store/mailboxes.hpp"
#include "ui/brand/card_data.hpp"
#include "ui/brand/logos.hpp"
#include "ui/brand/sender_card.hpp"
#include "ui/mod/app.hpp"
#include "ui/support/fake_host.hpp"
#include "ui/widgets/test_window.hpp"
#include "util/temp_dir.hpp"

namespace {

using bench::Clock;
using bench::ms_since;
using bench::must;

// Odd, so that ms[kRuns / 2] in report, index 10 of 21, is the true middle value. It also sets the
// number of rounds in the gathering loop of main.
constexpr int kRuns = 21;

// A target_ms of 0 prints no target. A target is only printed beside the figure; missing it
// doesn't change the exit code.
template <class Fn>
void report(const char* what, Fn fn, double target_ms = 0) {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    fn();
    ms.push_back(ms_since(start));
  }
  // After sorting, front and back are the fastest and slowest runs.
  std::sort(ms.begin(), ms.end());
  std::printf("%-40s median %8.3f ms  (range %.3f - %.3f)", what, ms[kRuns / 2], ms.front(),
              ms.back());
  if (target_ms > 0) std::printf("  target < %.0f ms", target_ms);
  std::printf("\n");
}

// About 100 KB of paths and shapes.
std::string large_svg() {
  // The fixed seed gives the same logo on every run with the same standard library, so figures
  // stay comparable.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> v(0, 1000);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 800\">";
  // The size is tested before each path, so the result ends a little over 100,000 bytes, with the
  // last path whole.
  while (svg.size() < 100'000) {
    // The colour is a decimal number from 100000 to 900000, so it has six digits whatever v gives,
    // and six decimal digits also read as a hex colour.
    svg += "<path fill=\"#" + std::to_string(100000 + v(rng) * 800) + "\" d=\"M" +
           std::to_string(v(rng)) + " " + std::to_string(v(rng));
    // Each C command takes three points, hence six numbers a curve.
    for (int k = 0; k < 6; ++k)
      svg += " C" + std::to_string(v(rng)) + " " + std::to_string(v(rng)) + " " +
             std::to_string(v(rng)) + " " + std::to_string(v(rng)) + " " + std::to_string(v(rng)) +
             " " + std::to_string(v(rng));
    svg += "Z\"/>";
  }
  return svg + "</svg>";
}

}  // namespace

int main(int argc, char** argv) {
  util::TempDir scratch{"tv-bench-card"};
  const std::string dir = argc > 1 ? argv[1] : scratch.path().string();
  const std::string path = dir + "/cache.db";
  store::Store db = must(store::open(path), "open cache");
  const auto start = Clock::now();
  bench::fill_cache(db, 100'000, bench::Way{});
  // A fixed clock: the events are spread around it, the gathering is given it and host.wall is set
  // to it, so the split into past and coming meetings doesn't shift with the day of the run.
  const int64_t now = 1765800000;
  std::mt19937 rng(11);
  // Start times fall up to 400 days to either side of now, at 86,400 seconds a day.
  std::uniform_int_distribution<int64_t> when(now - 400 * 86400, now + 400 * 86400);
  // 20,000 events with one organiser and four attendees make 100,000 draws from 2,000 people,
  // about 50 for each, person7 among them.
  std::uniform_int_distribution<int> person(0, 1999);
  auto mailboxes = must(store::list_mailboxes(db), "mailboxes");
  std::vector<int64_t> ids;
  for (const auto& m : mailboxes) ids.push_back(m.id);
  std::vector<model::CalEvent> events;
  for (int i = 0; i < 20'000; ++i) {
    model::CalEvent e;
    e.id = "ev" + std::to_string(i);
    // Deals the events out to the mailboxes in turn; the modulo needs fill_cache to have left at
    // least one.
    e.mailbox_id = ids[size_t(i) % ids.size()];
    e.subject = "Meeting " + std::to_string(i);
    e.start = when(rng);
    e.end = e.start + 1800;
    e.organizer = {"Organiser", "person" + std::to_string(person(rng)) + "@corp.example"};
    for (int k = 0; k < 4; ++k)
      e.attendees.push_back({"", "person" + std::to_string(person(rng)) + "@corp.example"});
    events.push_back(std::move(e));
  }
  must(store::upsert_events(db, events), "events");
  std::printf("cache of 100,000 messages and 20,000 events filled in %.1f s\n",
              bench::seconds_since(start));

  const ui::brand::Sender who{"Person 7", "person7@corp.example"};
  // Declared outside the lambda so that the last run's record is there for the counts printed
  // below.
  ui::brand::SenderCardData kept;
  report("gathering the card's data (five reads)",
         [&] { kept = ui::brand::gather_card_data(db, who, ids, now); });
  std::printf("  %lld received, %lld sent, %zu recent, %zu meetings\n", (long long)kept.received,
              (long long)kept.sent, kept.recent.size(), kept.meetings.size());

  ui::testing::TestWindow window;  // a headless toolkit context
  ui::testing::FakeHost host;
  host.wall = now;
  ui::mod::App app;
  app.host = &host;
  // The app gets a connection of its own to the same file, as db stays open in main.
  app.store.emplace(must(store::open(path), "second connection"));
  app.mailboxes = mailboxes;
  app.reading.sender_card = ui::reading::SenderCardRequest{who.name, who.address};
  const auto card = [&] { ui::brand::show_sender_card(app); };
  // The card draws from its first record, which its worker gathers.
  const auto first = Clock::now();
  // Frames have to keep coming, since drawing the card is what starts the gathering and takes in
  // its result. The sleep leaves the worker time to run, and the wait ends after 60 seconds.
  while (!app.sender_card_data && ms_since(first) < 60'000) {
    window.frame(card);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < 3; ++i) window.frame(card);
  // The baseline: the card's own cost is the next figure less this one.
  report("an empty frame", [&] { window.frame([] {}); });
  report("a card frame from the kept record", [&] { window.frame(card); }, 2);

  // Mail changed: the card asks its worker and draws the last record on every
  // frame until the new one is in. Each round times those frames.
  std::vector<double> during;
  double slowest = 0;
  int gathers = 0;
  for (int round = 0; round < kRuns; ++round) {
    // Raising the generation makes the kept record out of date. The round is over once a record
    // carrying the wanted number has replaced it, so nothing else may raise the counter meanwhile.
    ++app.reading.people_generation;
    const uint64_t wanted = app.reading.people_generation;
    const auto began = Clock::now();
    while (app.sender_card_data->generation != wanted && ms_since(began) < 60'000) {
      const auto frame = Clock::now();
      // There is no sleep between these frames, so they run back to back and compete with the
      // worker as closely as they can.
      window.frame(card);
      const double ms = ms_since(frame);
      during.push_back(ms);
      slowest = std::max(slowest, ms);
    }
    ++gathers;
  }
  std::sort(during.begin(), during.end());
  // With no frames timed there would be no middle element to read.
  if (!during.empty())
    std::printf("%-40s median %8.3f ms  (slowest %.3f, %zu frames over %d gathers)  target <= 4 ms\n",
                "a card frame while a gather runs", during[during.size() / 2], slowest,
                during.size(), gathers);

  const std::string svg = large_svg();
  std::printf("logo of %zu bytes\n", svg.size());
  report("rendering it at 128 x 128", [&] {
    // A logo that fails to render ends the program, so the time of a failed attempt is never
    // printed as a figure.
    if (!ui::brand::rasterize_logo(svg)) {
      std::fprintf(stderr, "the logo didn't render\n");
      std::exit(1);
    }
  });
  return 0;
}
