// To Do and People figures over a cache of 5,000 tasks, 500 flagged messages
// and 20,000 contacts (a quarter of them directory entries): the grouping
// of one To Do frame, and the filter counts and letter headings of one
// People frame, beside the bare store::list_tasks and store::search_contacts
// reads; then each view's whole frame in the headless test window, lists
// already loaded. Five runs each after a warm-up: median and range.
#include <cstdio>
#include <vector>

#include "bench_common.hpp"
#include "frame_figures.hpp"
#include "store/events.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"
#include "ui/calendar/people.hpp"
#include "ui/calendar/tasks.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/mod/app.hpp"
#include "ui/support/fake_host.hpp"
#include "ui/widgets/test_window.hpp"
#include "util/temp_dir.hpp"

namespace {

using bench::Figure;
using bench::must;
using bench::print;
using bench::runs;


}  // namespace

int main() {
  // The zone is pinned so that anything worked out in local time gives the same result on every
  // machine; tzset makes the C library pick it up.
  setenv("TZ", "America/New_York", 1);
  tzset();
  // Declared before both stores, so it is destroyed after them: locals go in reverse order.
  const util::TempDir dir;
  const auto store = must(store::open(dir.file("cache.db")), "open the cache");
  const int64_t mailbox =
      must(store::add_mailbox(store, "me@example.com", "Me", store::MailboxKind::Primary, 12),
           "add a mailbox");
  // A fixed clock in seconds. Due dates, received times and the fake host's wall time all hang on
  // it, so the groups don't shift from day to day.
  const int64_t now = 1'765'000'000;

  std::vector<model::Task> tasks;
  for (int i = 0; i < 5000; ++i) {
    model::Task t;
    t.id = "t" + std::to_string(i);
    t.mailbox_id = mailbox;
    t.list_id = "tasks";
    t.title = "Task number " + std::to_string(i);
    // Every fifth task has no due date. The others lie an hour apart around now, from 2,499 hours
    // before it (i = 1) to 2,499 hours after it (i = 4999), about 104 days each way.
    if (i % 5) t.due = now + (i - 2500) * 3600;
    t.completed = i % 7 == 0;
    t.importance = i % 11 == 0 ? model::Importance::High : model::Importance::Normal;
    tasks.push_back(std::move(t));
  }
  must(store::upsert_tasks(store, tasks), "store the tasks");
  std::vector<store::Message> flagged;
  for (int i = 0; i < 500; ++i) {
    store::Message m;
    m.id = "m" + std::to_string(i);
    m.mailbox_id = mailbox;
    m.folder_id = "inbox";
    m.subject = "Flagged message " + std::to_string(i);
    m.from_name = "Sender " + std::to_string(i % 40);
    m.from_addr = "sender" + std::to_string(i % 40) + "@example.com";
    m.received = now - i * 600;
    m.flag = model::FlagStatus::Flagged;
    flagged.push_back(std::move(m));
  }
  must(store::upsert_messages(store, flagged), "store the flagged mail");
  std::vector<model::Contact> contacts;
  for (int i = 0; i < 20'000; ++i) {
    model::Contact c;
    c.id = (i % 4 == 0 ? "gal:" : "c") + std::to_string(i);
    c.mailbox_id = mailbox;
    // The first letter cycles through the alphabet, so 27 gives "Bperson 27" and each letter gets
    // about 769 contacts.
    c.display_name =
        std::string(1, static_cast<char>('A' + i % 26)) + "person " + std::to_string(i);
    c.emails = {"person" + std::to_string(i) + "@example.com"};
    c.job_title = i % 3 ? "Engineer" : "";
    c.company = "Example";
    contacts.push_back(std::move(c));
  }
  must(store::upsert_contacts(store, contacts), "store the contacts");

  // The buffer is static because its pointer outlives the lambda. It keeps "?" when the file can't
  // be opened, and the line read brings its own newline, so the format has none.
  std::printf("load average: %s", [] {
    static char buf[128] = "?\n";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
      if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
      std::fclose(f);
    }
    return buf;
  }());

  std::vector<model::Task> listed;
  // The list read here stays in listed, which the grouping below works on, so this has to run
  // first.
  print("store::list_tasks (5,000 tasks)",
        runs([&] { listed = must(store::list_tasks(store), "list the tasks"); }));
  // Collects result sizes and is read by the return at the end, so the compiler can't drop the
  // timed work as unused.
  size_t sink = 0;
  print("To Do grouping of one frame (5,000 tasks)",
        runs([&] { sink += ui::calendar::group_tasks(listed, now)[1].size(); }));
  std::vector<model::Contact> found;
  print("store::search_contacts \"\" (20,000 contacts)",
        runs([&] { found = must(store::search_contacts(store, ""), "search the contacts"); }));
  print("People counts and headings of one frame (20,000)", runs([&] {
          const auto counts = ui::calendar::count_people(found);
          sink += ui::calendar::contact_rows(found, ui::calendar::PeopleFilter::All).size() +
                  counts.own;
        }));

  // The whole frames, drawn headless with the lists loaded.
  ui::mod::App app;
  ui::testing::FakeHost host;
  host.wall = now;
  app.host = &host;
  // A second handle on the same cache file, which by now holds all the rows written through the
  // first.
  app.store.emplace(must(store::open(dir.file("cache.db")), "open the window's cache"));
  app.mailboxes = {{mailbox, "me@example.com", "Me", store::MailboxKind::Primary}};
  ui::testing::TestWindow window;
  // GetIO needs a current ImGui context, so this comes after the test window is made.
  ImGui::GetIO().DisplaySize = ImVec2(1400, 900);
  // Loaded once outside the timed lambda, so the figure covers the frame and not this call.
  ui::calendar::load_tasks(app);
  app.actions.tasks.show_completed = true;
  print("To Do frame, headless (5,000 tasks, 500 flagged)",
        runs([&] { window.frame([&] { ui::calendar::show_tasks_pane(app); }); }));
  ui::calendar::load_people(app);
  print("People frame, headless (20,000 contacts)",
        runs([&] { window.frame([&] { ui::calendar::show_people_pane(app); }); }));
  return sink == 0xFFFFFFFF ? 1 : 0;
}
