// Figures for the rule editor's match preview and the Rules window's frame:
// three mailboxes of 50,000 messages each, half of them with cached bodies,
// 60 rules and a 200-entry log. The preview of a `from:` and of a `body:`
// query over the three Inboxes is printed beside the bare count of the same
// query in the store.
//
//   bench_rules_ui [messages-per-mailbox] [folder-for-the-cache-file]
#include "bench_common.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "rules/rules.hpp"
#include "settings/lists.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/settings_table.hpp"
#include "ui/rules_ui/editor.hpp"
#include "ui/rules_ui/rules_window.hpp"
#include "util/temp_dir.hpp"

namespace {

using bench::Clock;
using bench::must;

constexpr int kRuns = 5;

// Median and range of five runs.
template <class Fn>
void report(const char* what, Fn fn) {
  const bench::Figure f = bench::figure(bench::round_ms(kRuns, fn));
  std::printf("%-44s median %9.3f ms  range %9.3f .. %9.3f ms\n", what, f.median, f.low, f.high);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t per_mailbox = argc > 1 ? std::stoul(argv[1]) : 50000;
  const util::TempDir dir =
      must(util::TempDir::create("tv-bench-rules-ui", argc > 2 ? argv[2] : ""), "make a folder");
  auto store = must(store::open(dir.file("cache.db")), "open");

  ui::mod::App app;
  for (int b = 0; b < 3; ++b) {
    // The suffix keeps ids apart between the mailboxes: folder in0 and message m0-5 in the first,
    // in1 and m1-5 in the second.
    const std::string n = std::to_string(b);
    const int64_t box = must(store::add_mailbox(store, "me" + n + "@bench.test", "Me " + n,
                                                store::MailboxKind::Primary, 0),
                             "mailbox");
    store::Folder inbox;
    inbox.id = "in" + n;
    inbox.mailbox_id = box;
    inbox.name = "Inbox";
    inbox.well_known = "inbox";
    must(store::sync_folders(store, box, {inbox}), "folders");
    std::vector<store::Message> batch;
    for (size_t i = 0; i < per_mailbox; ++i) {
      store::Message m;
      m.id = "m" + n + "-" + std::to_string(i);
      m.mailbox_id = box;
      m.folder_id = inbox.id;
      // Built from the id set above, so each message is a conversation of its own.
      m.conversation_id = "c" + m.id;
      m.subject = (i % 10 == 0 ? "Invoice " : "Weekly update ") + std::to_string(i);
      // Fifty senders take turns. With the default count, sender7, queried below, has indexes 7,
      // 57, 107 and so on: 1,000 messages a mailbox, 3,000 over the three.
      m.from_name = "Sender " + std::to_string(i % 50);
      m.from_addr = "sender" + std::to_string(i % 50) + "@example.com";
      m.received = 1'700'000'000 + static_cast<int64_t>(i);
      m.preview = "Some words of the message body";
      batch.push_back(std::move(m));
    }
    must(store::upsert_messages(store, batch), "messages");
    // Even indexes get a body, and each of those bodies holds the phrase "wire transfer", so by
    // default 25,000 messages a mailbox carry it. The ids are read from batch because each m has
    // been moved into it.
    for (size_t i = 0; i < per_mailbox; i += 2) {
      store::MessageBody body;
      body.message_id = batch[i].id;
      body.content = body.text = "Please find the wire transfer details for order " +
                                 std::to_string(i) + " below. Regards, accounts.";
      must(store::put_body(store, body), "body");
    }
    // The app gets the mailbox as the store returns it, and app.folders is keyed by the same id.
    auto loaded = must(store::get_mailbox(store, box), "mailbox read");
    if (loaded) app.mailboxes.push_back(*loaded);
    app.folders[box] = {inbox};
  }

  std::vector<settings::Rule> list;
  for (int i = 0; i < 60; ++i) {
    settings::Rule r;
    r.id = "r" + std::to_string(i + 1);
    r.name = "Rule " + std::to_string(i);
    r.query = "from:sender" + std::to_string(i % 50) + " subject:invoice";
    r.actions.dest.v = settings::Dest::Archive{};
    list.push_back(r);
  }
  must(rules::save_rules(store, list), "rules");
  std::vector<settings::LogEntry> log;
  // The modulo keeps each entry's rule name among the 60 saved above: entry 61 names Rule 1.
  for (int i = 0; i < 200; ++i)
    log.push_back({1'700'000'000 + i, "Rule " + std::to_string(i % 60),
                   "Invoice " + std::to_string(i), "Sender " + std::to_string(i % 50)});
  store::StoreSettings table(store);
  must(settings::save_rule_log(table, log), "log");
  // The local store is moved from here, so whatever is written through it or through table has to
  // come before this line. The code below reads by way of app.store.
  app.store.emplace(std::move(store));

  // One query looks at the sender, which every message has, the other at body text, which half of
  // them have.
  for (const char* query : {"from:sender7", "body:\"wire transfer\""}) {
    size_t matched = 0;
    const std::string label = std::string("preview ") + query;
    report(label.c_str(), [&] {
      // A new editor for each run means that no preview kept in an earlier one can be reused.
      ui::rules_ui::RuleEditor editor = ui::rules_ui::editor_for_query(query);
      ui::rules_ui::refresh_preview(app, editor);
      // std::get throws if the preview ended in a state other than Count, so a query that gives no
      // count stops the program instead of yielding a time. The last run's count outlives the
      // lambda for the line printed below.
      matched = std::get<ui::mod::MatchPreview::Count>(editor.preview.state).matched;
    });
    int64_t counted = 0;
    const std::string bare = std::string("store::count_messages ") + query;
    report(bare.c_str(),
           [&] { counted = must(store::count_messages(*app.store, query, false), "count"); });
    // The two counts needn't agree, since the preview's is held to the newest messages and the
    // store's isn't.
    std::printf("  (preview matched %zu of the newest 1500; the store counts %lld in all)\n",
                matched, static_cast<long long>(counted));
  }
  report("Rules window frame (60 rules, 200-entry log)", [&] {
    // The time covers begin_frame and a fresh load of the log.
    ui::rules_ui::RulesFrame frame = ui::rules_ui::begin_frame(app);
    const auto entries = rules::load_log(*app.store);
    // These sizes repeat the bounds of the loops that made the rules and the log; change one
    // without the other and the program exits with 1.
    if (frame.rule_list.size() != 60 || entries.size() != 200) std::exit(1);
  });
  return 0;
}
