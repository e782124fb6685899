// Calendar figures: the load of a week and of a month from a cache of
// 100,000 events over five years in three mailboxes, beside the bare store
// query; and, under this process's own Xvfb, the frame of a work week with
// 1,000 overlapping events and of a month with 5,000, beside a bare toolkit
// frame painting as many rectangles. Five runs each: median and range; after
// each frame figure, what the last frame's draw list held.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "bench_common.hpp"
#include "frame_figures.hpp"
#include "store/events.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "ui/calendar/view.hpp"
#include "ui/calendar_view/calendar_view.hpp"
#include "ui/mod/app.hpp"
#include "ui/support/fake_host.hpp"
#include "ui/support/gl_window.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace date::literals;
using bench::Clock;
using bench::ms_since;
using bench::must;

constexpr int kRuns = bench::kFigureRuns;
using bench::Figure;
using bench::figure;
using bench::frames;
using bench::print;
using bench::runs;

// Derives everything but the times and mailbox from n, so a given n makes the same event in each
// part. For n = 150: "Meeting number 150", no location as 150 divides by 3, marked all-day as it
// divides by 50, and accepted. Times are in seconds, the length in minutes.
model::CalEvent event(int64_t n, int64_t mailbox, int64_t start, int64_t minutes) {
  model::CalEvent e;
  char text[64];
  std::snprintf(text, sizeof text, "e%lld", static_cast<long long>(n));
  e.id = text;
  e.mailbox_id = mailbox;
  std::snprintf(text, sizeof text, "Meeting number %lld", static_cast<long long>(n));
  e.subject = text;
  std::snprintf(text, sizeof text, "Room %lld", static_cast<long long>(n % 40));
  if (n % 3) e.location = text;
  e.start = start;
  e.end = start + minutes * 60;
  e.all_day = n % 50 == 0;
  e.response = n % 7 == 0 ? model::EventResponse::NotResponded : model::EventResponse::Accepted;
  return e;
}

// The last frame's draw list: its vertices and commands over all windows.
void print_draw_list() {
  // The toolkit keeps this data only until the next frame begins, so the figures belong to
  // whichever frames ran last; call this straight after them.
  const ImDrawData* d = ImGui::GetDrawData();
  int commands = 0;
  for (int i = 0; i < d->CmdListsCount; ++i) commands += d->CmdLists[i]->CmdBuffer.Size;
  std::printf("  %-56s %8d vertices, %d commands\n", "draw list", d->TotalVtxCount, commands);
}

}  // namespace

int main() {
  // Fixed before the first day is worked out, so that local midnights don't depend on the
  // machine's own time zone.
  setenv("TZ", "America/New_York", 1);
  tzset();
  const util::TempDir dir;
  const auto store = must(store::open(dir.file("cache.db")), "open the cache");
  std::vector<store::Mailbox> mailboxes;
  for (int m = 0; m < 3; ++m) {
    const std::string address = "user" + std::to_string(m) + "@example.com";
    const int64_t id = must(store::add_mailbox(store, address, "Calendar " + std::to_string(m),
                                               store::MailboxKind::Primary, 12),
                            "add a mailbox");
    mailboxes.push_back({id, address, "Calendar " + std::to_string(m)});
  }
  const int64_t first = ui::calendar::day_start(2021_y / 1 / 1);
  // 2021 to 2025 are 1,826 days, or 175,296 quarter hours to choose a start from.
  const int64_t span = ui::calendar::day_start(2026_y / 1 / 1) - first;
  // The fixed seed gives the same events on each run, so the ranges hold the same number of them
  // and figures can be compared.
  std::mt19937_64 rng(7);
  std::vector<model::CalEvent> events;
  const auto fill_start = Clock::now();
  for (int64_t n = 0; n < 100'000; ++n) {
    // Picks a whole quarter hour counted from the first day; the remainder keeps the start before
    // 2026.
    const int64_t start =
        first + static_cast<int64_t>(rng() % static_cast<uint64_t>(span / 900)) * 900;
    // The length is 15 minutes plus 0 to 11 further quarter hours, so 15 to 180 minutes.
    events.push_back(
        event(n, mailboxes[n % 3].id, start, 15 + static_cast<int64_t>(rng() % 12) * 15));
    // Events are stored only when a batch is full. 100,000 is 20 batches exactly, so nothing is
    // left over; a total that isn't a multiple of 5,000 would need one more write after the loop.
    if (events.size() == 5000) {
      must(store::upsert_events(store, events), "store events");
      events.clear();
    }
  }
  std::printf("cache: 100000 events over five years in 3 mailboxes, written in %.0f ms\n",
              ms_since(fill_start));

  ui::calendar::CalendarView view;
  view.date = 2023_y / 6 / 14;
  std::vector<int64_t> ids;
  for (const auto& m : mailboxes) ids.push_back(m.id);
  for (auto mode : {ui::calendar::CalMode::WorkWeek, ui::calendar::CalMode::Month}) {
    view.mode = mode;
    const bool month = mode == ui::calendar::CalMode::Month;
    const auto range = ui::calendar::view_range(view.date, mode);
    size_t loaded = 0;
    const Figure load = runs([&] {
      // Set inside the timed call, so that each load starts with the flag in the same state,
      // whatever the run before did to it.
      view.dirty = true;
      ui::calendar::load_visible_range(view, store, mailboxes);
      loaded = view.events.size();
    });
    // The same range and the same mailboxes as the view's load, so the difference between the two
    // figures is the view's own work.
    const Figure bare =
        runs([&] { must(store::events_in_range(store, range.from, range.to, ids), "query"); });
    std::printf("%s range: %zu events\n", month ? "month" : "work week", loaded);
    print(month ? "  view load of a month" : "  view load of a work week", load,
          month ? "   target < 50 ms" : "");
    print("  bare store::events_in_range of the same range", bare);
  }

  // The store figures above need no display. Without one the frames are skipped and the program
  // still ends with 0.
  ui::testing::GlWindow window(1440, 900);
  if (!window.ok()) {
    std::printf("frames: no display, skipped\n");
    return 0;
  }
#ifdef NDEBUG
  const char* build = "optimised";
#else
  const char* build = "Debug, unoptimised";
#endif
  std::printf("frames: 1440 x 900, %s build, load %s\n", build, bench::load_average().c_str());
  ui::testing::FakeHost host;
  ui::mod::App app;
  app.host = &host;
  app.mailboxes = mailboxes;
  // The host's clock is held at 10:00 on 14 June 2023, inside the week and month drawn below, so
  // the view doesn't change with the day of the run.
  host.wall = ui::calendar::day_start(2023_y / 6 / 14) + 10 * 3600;
  auto& cal = app.actions.calendar;
  // The pane's own drawing, apart from the toolkit's rendering of it.
  std::vector<double> pane_ms;
  // Adds one time for each call to pane_ms, while the frame figure itself covers the whole frame.
  auto show = [&app, &pane_ms] {
    const auto start = Clock::now();
    ui::calendar::show_calendar_pane(app);
    pane_ms.push_back(ms_since(start));
  };
  // Hands over the times gathered so far and leaves the list empty for the next figure. It needs
  // at least one frame drawn with show since the list was last emptied, because figure takes the
  // middle of the list.
  auto pane_part = [&pane_ms] {
    std::vector<double> ms = std::move(pane_ms);
    pane_ms.clear();
    return figure(ms);
  };
  // A work week of 1,000 timed events, 200 a day, all overlapping in
  // clusters of up to 40 at once; first without them, for what the grid
  // itself costs.
  cal.date = 2023_y / 6 / 14;
  cal.mode = ui::calendar::CalMode::WorkWeek;
  // The app is given no store here; the events are put into cal.events by hand, and with dirty off
  // the pane has no reload to ask for.
  cal.dirty = false;
  cal.events.clear();
  print("frame: work week without events", frames(window, show));
  print_draw_list();
  // Drops the times of the empty week, which would otherwise count in the pane figure for 1,000
  // events.
  pane_ms.clear();
  const auto week = ui::calendar::days_in_view(cal.date, cal.mode);
  for (int64_t n = 0; n < 1000; ++n) {
    const int64_t day = ui::calendar::day_start(week[static_cast<size_t>(n % 5)]);
    // Goes round the five days, and moves on a quarter hour after each round, through 40 starts
    // from 8:00 to 17:45. Event 7 falls on the third day, from 8:15 to 9:15.
    cal.events.push_back(event(n, mailboxes[n % 3].id, day + 8 * 3600 + (n / 5 % 40) * 900, 60));
    // event() marks each fiftieth as all-day; cleared here so that all 1,000 are timed events in
    // the grid.
    cal.events.back().all_day = false;
  }
  // The loop fills the days in turn, so the list isn't in order of time until it is sorted.
  std::sort(cal.events.begin(), cal.events.end(),
            [](const auto& a, const auto& b) { return a.start < b.start; });
  auto bare_rects = [](size_t count) {
    // Holds the count by value, because the function it came from has returned by the time a frame
    // calls it.
    return [count] {
      ImDrawList* dl = ImGui::GetWindowDrawList();
      for (size_t i = 0; i < count; ++i) {
        // Forty columns by thirty rows make 1,200 places; after that the rectangles start again at
        // the top left. Number 1,200 lands on number 0, so a count of 5,000 paints over itself
        // about four times.
        const float x = static_cast<float>(i % 40) * 30, y = static_cast<float>(i / 40 % 30) * 28;
        dl->AddRectFilled(ImVec2(x, y), ImVec2(x + 28, y + 26), 0x40f65c8b, 4);
      }
    };
  };
  print("frame: work week, 1000 overlapping events", frames(window, show), "   target < 16 ms");
  print_draw_list();
  // Must follow the frames with events directly. The bare rectangles below never call show, so
  // they add nothing to the list.
  print("  of which the pane's drawing calls", pane_part());
  print("  bare toolkit frame, 1000 rectangles", frames(window, bare_rects(1000)));
  print_draw_list();

  cal.mode = ui::calendar::CalMode::Month;
  cal.events.clear();
  const auto month = ui::calendar::days_in_view(cal.date, cal.mode);
  for (int64_t n = 0; n < 5000; ++n) {
    // Needs the month view to give 42 days, six full weeks. 5,000 events make 119 a day, with one
    // more on the first two days.
    const int64_t day = ui::calendar::day_start(month[static_cast<size_t>(n % 42)]);
    // Each round of 42 days starts a quarter hour later, from 7:00 to 18:45, then from 7:00 again.
    // Event 100 falls on day 17 at 7:30 for half an hour. The all-day marks stay here, on 100 of
    // the 5,000.
    cal.events.push_back(event(n, mailboxes[n % 3].id, day + 7 * 3600 + (n / 42 % 48) * 900, 30));
  }
  std::sort(cal.events.begin(), cal.events.end(),
            [](const auto& a, const auto& b) { return a.start < b.start; });
  print("frame: month, 5000 events in 42 days", frames(window, show), "   target < 16 ms");
  print_draw_list();
  print("  of which the pane's drawing calls", pane_part());
  print("  bare toolkit frame, 5000 rectangles", frames(window, bare_rects(5000)));
  print_draw_list();
  std::printf("load after: %s\n", bench::load_average().c_str());
  return 0;
}
