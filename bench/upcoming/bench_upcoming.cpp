// Figures for the Upcoming pane at its worst: 400 Inbox and 150 Sent
// messages of the last three weeks whose bodies are 6,000 characters of
// dates, times and meeting words, and two months of 2,000 calendar events.
// Prints the worker's whole scan, find_events per message beside the floor
// of one pass of the date pattern over the same texts, and the two steps the
// window runs: the list's rebuild and the 30-day list built every frame.
//
//   bench_upcoming [folder-for-the-cache-file]
#include "bench_common.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "agenda/agenda.hpp"
#include "store/bodies.hpp"
#include "store/events.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "ui/agenda_ui/day_list.hpp"
#include "util/temp_dir.hpp"

namespace {

using bench::Clock;
using bench::ms_since;
using bench::must;

// Odd, so that the middle one of the sorted times, index 2, is the median itself.
constexpr int kRuns = 5;

// Five timed runs: the median and the range.
template <class Fn>
void report(const char* what, Fn fn, double target_ms = 0, double per = 1,
            const char* unit = "ms") {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    fn();
    // Times are kept in milliseconds per unit of work: a run of 1,100 ms over 550 messages is
    // stored as 2 and, with the unit "us", printed as 2000.
    ms.push_back(ms_since(start) / per);
  }
  std::sort(ms.begin(), ms.end());
  // Made a string so that the text is compared and not two pointers.
  const double scale = std::string(unit) == "us" ? 1000.0 : 1.0;
  std::printf("%-44s median %9.3f %s  (range %.3f - %.3f)", what, ms[kRuns / 2] * scale, unit,
              ms.front() * scale, ms.back() * scale);
  // A target of 0 means none. The target is printed in milliseconds whatever the unit, so calls
  // that report in "us" pass 0.
  if (target_ms > 0) std::printf("  target < %.0f ms", target_ms);
  std::printf("\n");
}

// Takes the generator by reference, so each call goes on in the sequence and the bodies differ
// from one another.
std::string body_text(std::mt19937& rng) {
  static const char* kPieces[] = {"Can we meet tomorrow at 3pm? ",
                                  "Lunch on Friday at noon works for me. ",
                                  "The review moved to June 3, 10am-12pm. ",
                                  "Invoice due March 5. ",
                                  "Call 3/15 at 2:30 - 3:30 please. ",
                                  "Standup next Tuesday 9:15am. ",
                                  "Flight departs Friday 7:45am, hotel check in 4pm. ",
                                  "Deadline 2026-06-04 17:00. ",
                                  "Maintenance window 11-1pm on the 12th of June. ",
                                  "See you 12/31/2026 at 10-11pm. ",
                                  "1/2/3/4/5 6/7 8.9 ",
                                  "Notes from the workshop, nothing scheduled. ",
                                  "Reply by Thursday or the offer expires. ",
                                  "The kickoff is on Monday. "};
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::string text;
  while (text.size() < 6'000) {
    text += kPieces[pick(rng)];
    // A second draw decides on the line break: indexes 0, 5 and 10 of the 14 give one, about one
    // piece in five.
    if (pick(rng) % 5 == 0) text += "\n";
  }
  // The loop stops at or past 6,000, so the cut may fall inside the last piece. The pieces are
  // plain ASCII, so no character is split.
  text.resize(6'000);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const util::TempDir dir =
      must(util::TempDir::create("tv-bench-upcoming", argc > 1 ? argv[1] : ""), "make a folder");
  auto store = must(store::open(dir.file("cache-demo.db")), "open");
  const int64_t box = must(
      store::add_mailbox(store, "me@bench.test", "Me", store::MailboxKind::Primary, 0), "mailbox");
  store::Folder inbox{"in", box, std::nullopt, "Inbox", "inbox"};
  store::Folder sent{"sent", box, std::nullopt, "Sent Items", "sentitems"};
  must(store::sync_folders(store, box, {inbox, sent}), "folders");

  const int64_t now = std::time(nullptr);
  // The fixed seed repeats the same draws in every run with the same standard library; the times
  // still move, as they are counted from the current clock.
  std::mt19937 rng(47);
  // The oldest message can be 1,810,800 s old, an hour short of three weeks, measured from the
  // same now the scans are given.
  std::uniform_int_distribution<int64_t> age(0, 21 * 86'400 - 3'600);
  std::vector<store::Message> messages;
  std::vector<store::MessageBody> bodies;
  std::vector<std::string> texts;
  for (int i = 0; i < 550; ++i) {
    store::Message m;
    m.id = "m" + std::to_string(i);
    m.mailbox_id = box;
    m.folder_id = i < 400 ? inbox.id : sent.id;
    // 550 messages over 180 conversations make three or four in each, and some span both folders:
    // c0 holds m0, m180 and m360 from the Inbox and m540 from Sent.
    m.conversation_id = "c" + std::to_string(i % 180);
    m.subject = i % 3 ? "Project sync" : "RE: Planning review";
    m.from_addr = i % 7 ? "colleague@bench.test" : "me@bench.test";
    m.from_name = "Colleague";
    m.received = now - age(rng);
    // texts and messages grow in step, as find_events below takes both by the same index.
    texts.push_back(body_text(rng));
    m.preview = texts.back().substr(0, 200);
    messages.push_back(m);
    bodies.push_back({m.id, false, "", texts.back(), {}});
  }
  must(store::upsert_messages(store, messages), "messages");
  must(store::put_bodies(store, bodies), "bodies");

  std::vector<model::CalEvent> events;
  // From a day before now to 61 days after it, so the 30-day view has events on both sides of its
  // range to pass over.
  std::uniform_int_distribution<int64_t> when(-86'400, 61 * 86'400);
  std::uniform_int_distribution<int64_t> length(15, 120);
  for (int i = 0; i < 2'000; ++i) {
    model::CalEvent e;
    e.id = "e" + std::to_string(i);
    e.mailbox_id = box;
    // Three events in four carry the subject that two thirds of the messages have.
    e.subject = i % 4 ? "Project sync" : "Customer review " + std::to_string(i);
    e.all_day = i % 25 == 0;
    // Whole-number division rounds down to a quarter of an hour: 10,000 s becomes 9,900.
    e.start = (now + when(rng)) / 900 * 900;
    // Reads all_day and start, so both must be set first. A timed event lasts 15 to 120 minutes,
    // an all-day one exactly 86,400 s.
    e.end = e.start + (e.all_day ? 86'400 : length(rng) * 60);
    e.show_as = i % 9 ? "busy" : "free";
    events.push_back(e);
  }
  must(store::upsert_events(store, events), "events");
  std::printf("cache: 400 Inbox and 150 Sent messages with 6,000-character bodies, 2,000 events\n");

  std::vector<agenda::AgendaItem> items;
  report(
      "scan_recent_mail (550 messages)", [&] { items = agenda::scan_recent_mail(store, now); },
      1000);
  std::printf("  items found: %zu\n", items.size());
  // The worker's later scans: every message read as it was.
  agenda::ScanMemo memo;
  (void)agenda::scan_recent_mail(store, now, util::current_zone(), {}, &memo);
  report("scan_recent_mail again, readings kept",
         [&] { items = agenda::scan_recent_mail(store, now, util::current_zone(), {}, &memo); });

  const std::vector<std::string> own = {"me@bench.test"};
  report(
      "find_events per message",
      [&] {
        for (size_t i = 0; i < messages.size(); ++i)
          (void)agenda::find_events(messages[i], texts[i], now, own);
      },
      0, static_cast<double>(messages.size()), "us");
  // Same texts and same divisor as the figure above, so the two lines can be compared directly.
  report(
      "floor: date pattern alone, per message",
      [&] {
        for (const auto& t : texts) (void)agenda::date_mentions(t);
      },
      0, static_cast<double>(messages.size()), "us");

  std::vector<agenda::AgendaItem> shown;
  // Works on the items left by the last scan with the memo; its own result feeds the pane below.
  report("finalise_items (items against 2,000 events)",
         [&] { shown = agenda::finalise_items(items, events); });
  std::printf("  shown: %zu\n", shown.size());

  // Filled by hand with what the steps above produced, so the view is timed without a worker or a
  // window.
  ui::agenda_ui::AgendaPane pane;
  pane.events = events;
  pane.shown = shown;
  pane.days = 30;
  const std::vector<store::Mailbox> mailboxes = must(store::list_mailboxes(store), "mailboxes");
  size_t rows = 0;
  report(
      "build_upcoming_view (30 days)",
      [&] {
        const auto view = ui::agenda_ui::build_upcoming_view(pane, mailboxes, now);
        // Starts again in each run, so the number printed is the rows of one view and not the sum
        // of five.
        rows = 0;
        for (const auto& s : view.sections) rows += s.rows.size();
      },
      2);
  std::printf("  rows: %zu\n", rows);
  return 0;
}
