// Figures for the rule runner on a sync pass: 25 rules (header terms, text
// terms, a mailbox scope, a move) over a batch of new Inbox messages of which
// about one in ten matches, and the same batch when no rule matches.
//
//   bench_rules [messages] [folder-for-the-cache-file]
#include "bench_common.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rules/rules.hpp"
#include "rules/runner.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "util/temp_dir.hpp"

namespace {

using bench::Clock;
using bench::must;
using bench::ms_since;
using bench::seconds_since;

// Prints r.last as the matched count, so fn is expected to return one. The last figure turns
// milliseconds into microseconds per message: a median of 4 ms over 2,000 messages gives 1000 * 4
// / 2000 = 2 us.
template <class Fn>
void report(const char* what, size_t messages, Fn fn, int runs = 11) {
  auto r = bench::time_runs(runs, fn);
  std::printf("%-40s median %8.3f ms  (%zu messages, %llu matched, %.1f us per message)\n", what, r.median_ms,
              messages, static_cast<unsigned long long>(r.last),
              1000.0 * r.median_ms / static_cast<double>(messages));
}

}  // namespace

int main(int argc, char** argv) {
  const size_t count = argc > 1 ? std::stoul(argv[1]) : 2000;
  const util::TempDir dir =
      must(util::TempDir::create("tv-bench-rules", argc > 2 ? argv[2] : ""), "make a folder");
  auto store = must(store::open(dir.file("cache.db")), "open");
  const int64_t box = must(
      store::add_mailbox(store, "me@bench.test", "Me", store::MailboxKind::Primary, 0), "mailbox");
  store::Folder inbox, archive;
  inbox.id = "in";
  inbox.mailbox_id = box;
  inbox.name = "Inbox";
  inbox.well_known = "inbox";
  // The copy carries mailbox_id over; the three fields set below are the ones that differ.
  archive = inbox;
  archive.id = "arch";
  archive.name = "Archive";
  archive.well_known = "archive";
  if (!store::sync_folders(store, box, {inbox, archive}).ok()) return 1;

  std::vector<store::Message> batch;
  for (size_t i = 0; i < count; ++i) {
    store::Message m;
    m.id = "m" + std::to_string(i);
    m.mailbox_id = box;
    m.folder_id = "in";
    // Indexes 0, 10, 20 and so on get an invoice subject, 200 of the default 2,000, for the query
    // that list[3] takes below.
    m.subject = (i % 10 == 0 ? "Invoice " : "Weekly update ") + std::to_string(i);
    m.from_name = "Sender " + std::to_string(i % 50);
    m.from_addr = "sender" + std::to_string(i % 50) + "@example.com";
    m.received = 1'700'000'000 + static_cast<int64_t>(i);
    m.preview = "Some words of the message body";
    batch.push_back(m);
  }
  if (!store::upsert_messages(store, batch).ok()) return 1;

  auto make_rules = [&](bool matching) {
    std::vector<rules::Rule> list;
    for (int i = 0; i < 25; ++i) {
      rules::Rule r;
      r.id = "r" + std::to_string(i + 1);
      r.name = "Rule " + std::to_string(i);
      // The terms are picked to miss: no generated message holds contract, nobody, nothing or
      // quarterly, and the vendors are at example.org while the senders are at example.com. The 25
      // rules come out as five of each of the first three shapes and ten vendor rules.
      if (i % 5 == 0)
        r.query = "body:contract" + std::to_string(i);
      else if (i % 5 == 1)
        r.query = "(from:nobody" + std::to_string(i) + " OR subject:nothing) -is:flagged";
      else if (i % 5 == 2)
        r.query = "subject:quarterly newer_than:30d";
      else
        r.query = "from:vendor" + std::to_string(i) + "@example.org";
      r.actions.mark_read = true;
      list.push_back(r);
    }
    // Index 3 is a vendor rule (3 % 5 == 3), so the other shapes stay as they are. Its mark_read
    // is still set, so the rule marks as read and moves.
    if (matching) {
      list[3].query = "subject:invoice";
      list[3].actions.dest.v = rules::Dest::Archive{};
    }
    return list;
  };
  // Hands every message the same in-memory text, so this provider adds no store reads to the
  // figures.
  rules::BodyProvider bodies = [](const store::Message&) {
    return std::optional<std::string>("Some words of the message body");
  };

  must(rules::save_rules(store, make_rules(false)), "save the rules");
  report("25 rules, nothing matches", batch.size(),
         [&] { return rules::run_rules(store, batch, bodies).matched; });
  // Saving the rules is part of each timed run here, while the figure above saves them once
  // beforehand, so the gap between the two isn't the cost of matching and moving alone.
  report("25 rules, one in ten matches and moves", batch.size(), [&] {
    must(rules::save_rules(store, make_rules(true)), "save the rules");
    return rules::run_rules(store, batch, bodies).matched;
  });
  return 0;
}
