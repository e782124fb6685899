/*
 * Checks local rules, server rules and tags against the demo data by saving settings, running or
 * pushing them, and comparing the outcome with the store. rule_check works on the store alone and
 * is called from store_checks, while server_rule_group and tag_group need running workers and read
 * their event queue. The two rule checks save their own rule list and clear it at the end, so
 * neither sees the other's rule. A check that fails returns at once and leaves its settings in the
 * store.
 */
#include "selftest/rule_checks.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "demo/content.hpp"
#include "model/list_source.hpp"
#include "rules/rules.hpp"
#include "rules/runner.hpp"
#include "selftest/selftest.hpp"
#include "server_rules/graph.hpp"
#include "server_rules/server_rules.hpp"
#include "store/changes.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/messages.hpp"
#include "tags/tags.hpp"
#include "util/json.hpp"
#include "util/unicode.hpp"

namespace selftest {

using util::Error;
using util::Result;
using util::Status;
using Clock = std::chrono::steady_clock;

namespace {

// A nested folder without a well-known name can't be the Inbox, so a message found there must have
// been moved.
Result<store::Folder> target_folder(const store::Store& db, int64_t primary) {
  TV_ASSIGN(auto folders, store::folders_of_mailbox(db, primary));
  auto target = first_nested_user_folder(folders);
  if (!target) return Error("no nested folder to move mail into");
  return *target;
}

// A missing Inbox is a failure here, so an empty list means that the folder exists and holds
// nothing.
Result<std::vector<store::Message>> inbox_of(const store::Store& db, int64_t mailbox, int64_t limit) {
  TV_ASSIGN(auto id, store::folder_by_well_known(db, mailbox, "inbox"));
  if (!id) return Error("the inbox folder is missing");
  return store::list_messages(db, model::ListSource{model::ListSource::Folder{*id}}, false, limit);
}

// The rules used here test sender and subject, so run_rules can be told that no body is available.
const rules::BodyProvider kNoBodies = [](const store::Message&) -> std::optional<std::string> { return std::nullopt; };


std::string lower(std::string_view s) { return util::to_lower(s); }

}  // namespace

// Saves one rule that moves, flags, categorises and mutes mail from one person, runs it over two
// mailboxes, and checks the messages, the result, the hit counter and the log. The matching mail
// really leaves the primary Inbox, so later steps see a smaller Inbox.
Status rule_check(store::Store& db, Fixture& fx) {
  const std::string first = demo::PEOPLE[0].first_name();
  TV_ASSIGN(auto target, target_folder(db, fx.primary));
  settings::Rule rule;
  rule.id = "r1";
  rule.name = first + " to project";
  rule.enabled = true;
  rule.query = "from:" + lower(first);
  rule.actions.dest = settings::Dest{settings::Dest::Move{target.id}};
  rule.actions.flag = true;
  rule.actions.category = "Blue category";
  rule.actions.mute = true;
  rule.stop = true;
  TV_TRY(rules::save_rules(db, {rule}));

  TV_ASSIGN(auto inbox, inbox_of(db, fx.primary, 50000));
  std::vector<std::string> senders;
  // The expected matches are worked out without the query language, by a plain search in the
  // sender's name, so the rule engine isn't checked against itself.
  for (const auto& m : inbox)
    if (m.from_name.find(first) != std::string::npos) senders.push_back(m.id);
  if (senders.empty()) return Error("need " + first + " mail");
  TV_ASSIGN(auto desk, inbox_of(db, fx.helpdesk, 50));
  std::vector<store::Message> input = inbox;
  // Help-desk mail is mixed in as a counter-example: its messages from the same person must not be
  // touched, because the target folder belongs to the primary mailbox.
  input.insert(input.end(), desk.begin(), desk.end());

  rules::RuleRunResult run;
  TV_TRY(timed("rules over " + std::to_string(input.size()) + " messages", [&]() -> Status {
    run = rules::run_rules(db, input, kNoBodies);
    // The error inside the run is turned into a Status, so that timed sees the failure and prints
    // no timing line for it.
    if (run.error) return *run.error;
    return {};
  }));
  std::printf("      \u2192 acted on %llu\n", static_cast<unsigned long long>(run.matched));
  // If the primary Inbox has 30 messages from this person and the help desk 2, the count must be
  // 30; 32 would mean that the rule crossed into the other mailbox.
  if (run.matched != senders.size())
    return Error("rule acted " + std::to_string(run.matched) + " vs " + std::to_string(senders.size()) + " " + first +
                 " messages in primary");

  TV_ASSIGN(auto moved, store::get_message(db, senders[0]));
  if (!moved) return Error("message " + senders[0] + " is missing");
  const bool categorised = std::find(moved->categories.begin(), moved->categories.end(), "Blue category") !=
                           moved->categories.end();
  if (moved->folder_id != target.id || moved->flag != model::FlagStatus::Flagged || !categorised)
    return Error("rule actions applied");
  if (!run.handled.count(senders[0])) return Error("moved mail is muted");
  for (const auto& m : desk) {
    if (m.from_name.find(first) == std::string::npos) continue;
    auto now = store::get_message(db, m.id);
    if (!now.ok() || !*now || (*now)->folder_id == target.id) return Error("move rule stays in its mailbox");
  }
  // The rules are loaded again because the hit counter is written to the stored rule, not to the
  // local variable.
  auto saved = rules::load_rules(db);
  if (saved.empty() || saved[0].hits != senders.size() || rules::load_log(db).empty()) return Error("hits + log");
  TV_TRY(rules::save_rules(db, {}));
  return {};
}

// Reads events until a list for this mailbox has the wanted length, and returns its rules as JSON
// texts. Lists of another mailbox or length are skipped: after a delete, a late list that still
// holds one rule doesn't satisfy a wait for 0. Any server-rule error ends the wait, whichever
// mailbox it concerns. The 20-second limit is tested when the queue is empty.
Result<std::vector<std::string>> wait_server_rules(engine::EngineHandle& engine, int64_t mailbox_id, size_t count) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    auto ev = engine.events.try_recv();
    if (!ev.has_value()) {
      if (Clock::now() >= deadline) return Error("server rules timeout");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const auto& v = ev.value->value;
    if (const auto* r = std::get_if<engine::EngineEvent::ServerRules>(&v)) {
      if (r->error) return Error("server rules: " + *r->error);
      if (r->mailbox_id == mailbox_id && r->rules.size() == count) return r->rules;
    } else if (const auto* f = std::get_if<engine::EngineEvent::ServerRuleFailed>(&v)) {
      return Error("server rules: " + f->error);
    }
  }
}

// Follows one rule through its whole life on the server: push, list, import, export, delete. The
// waits in between matter, since the stored server id is there to read only after the push has
// been answered.
Status server_rule_group(store::Store& db, Fixture& fx, engine::EngineHandle& engine) {
  const auto start = Clock::now();
  const std::string a = util::ascii_lower(demo::kCompanies[0]), b = util::ascii_lower(demo::kCompanies[1]);
  TV_ASSIGN(auto target, target_folder(db, fx.primary));
  settings::Rule rule;
  rule.id = "r1";
  rule.name = "Invoices on server";
  rule.enabled = true;
  rule.query = "(from:" + a + " OR from:" + b + ") subject:invoice -subject:newsletter";
  rule.actions.dest = settings::Dest{settings::Dest::Move{target.id}};
  rule.actions.mark_read = true;
  rule.stop = true;
  rule.server = true;
  TV_TRY(rules::save_rules(db, {rule}));

  engine.fast.send(engine::FastCommand{engine::FastCommand::PushRules{}});
  TV_ASSIGN(auto listed, wait_server_rules(engine, fx.primary, 1));
  auto stored = rules::load_rules(db);
  if (stored.empty()) return Error("the saved rule is missing");
  TV_ASSIGN(auto body, util::json::parse(listed[0]));
  const auto* id = body.find("id");
  // The id in the server's list must equal the one saved with the local rule, because the delete
  // below finds the rule by that id.
  if (stored[0].server_id.empty() || !id || id->kind != util::json::Kind::String || id->text != stored[0].server_id)
    return Error("server id recorded");

  // Each lookup passes a missing parent on as null, so a body without conditions or actions fails
  // the check below instead of being dereferenced. The pointers refer into body, which has to
  // outlive them.
  const util::json::Value* conditions = body.find("conditions");
  const util::json::Value* sender = conditions ? conditions->find("senderContains") : nullptr;
  const util::json::Value* actions = body.find("actions");
  const util::json::Value* move = actions ? actions->find("moveToFolder") : nullptr;
  // The two OR branches of the query must become one array of two senders, in the order in which
  // they were written.
  const bool sender_ok = sender && sender->kind == util::json::Kind::Array && sender->items.size() == 2 &&
                         sender->items[0].text == a && sender->items[1].text == b;
  if (!sender_ok || !move || move->kind != util::json::Kind::String || move->text != target.id)
    return Error("server rule body");

  TV_ASSIGN(auto inbox, inbox_of(db, fx.primary, 50000));
  // The Inbox can hold mail that fits the query, yet nothing may match: a rule marked as server is
  // left to the server, or its actions would run twice.
  auto local = rules::run_rules(db, inbox, kNoBodies);
  if (local.matched != 0) return Error("server rules don't also run locally");

  TV_ASSIGN(auto folders, store::folders_of_mailbox(db, fx.primary));
  auto parsed = server_rules::parse_server_rule(body);
  // The server's form is turned into a local rule and back. The conditions are compared as JSON
  // values and must survive unchanged; the other parts aren't compared.
  TV_ASSIGN(auto imported, server_rules::import_server_rule(parsed, fx.primary, folders, {}));
  TV_ASSIGN(auto exported, server_rules::to_graph_rule(imported, 1, std::nullopt));
  const util::json::Value* round = exported.find("conditions");
  if (!round || !conditions || !util::json::same_value(*round, *conditions))
    return Error("import round trip");

  engine.fast.send(engine::FastCommand{engine::FastCommand::DeleteServerRule{stored[0].server_id, fx.primary}});
  TV_TRY(wait_server_rules(engine, fx.primary, 0));
  TV_TRY(rules::save_rules(db, {}));
  print_group("server rules: push, list, delete", start);
  return {};
}

// Adds a tag, asks the engine to synchronise and waits for the result in the store, then checks
// that a tag query matches whole names.
Status tag_group(store::Store& db, Fixture& fx, engine::EngineHandle& engine) {
  const auto start = Clock::now();
  auto list = tags::load_tags(db);
  // The tag is saved with an empty id. The wait below takes a filled id as the sign that the push
  // has gone through.
  list.push_back(settings::Tag{"Selftest Clients", 7, ""});
  TV_TRY(tags::save_tags(db, list));
  engine.fast.send(engine::FastCommand{
      engine::FastCommand::SyncCategories{engine::CategoryChange{engine::CategoryChange::Refresh{}}}});
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (bool pushed = false; !pushed;) {
    // Events are thrown away unread, errors included, because the stored tag is what decides. A
    // refused push therefore shows up as "tag not pushed" after 20 seconds.
    while (engine.events.try_recv().has_value()) {
    }
    for (const auto& t : tags::load_tags(db))
      if (t.name == "Selftest Clients" && !t.id.empty()) pushed = true;
    if (pushed) break;
    if (Clock::now() >= deadline) return Error("tag not pushed");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Asked for in lower case although the tag was saved with capitals, so the lookup has to ignore
  // case. The expected value packs 0 into the lowest byte, 120 into the second and 212 into the
  // third, which makes 13924352.
  auto color = tags::registered_color("selftest clients");
  if (!color || *color != tags::Rgb(0 | 120 << 8 | 212 << 16)) return Error("tag colour");

  TV_ASSIGN(auto newest, inbox_of(db, fx.primary, 1));
  if (newest.empty()) return Error("the primary inbox is empty");
  // One message gets two tags, the second of which contains the first in full, to tell whole-name
  // matching from substring matching.
  TV_TRY(store::apply_op_locally(
      db, model::Op{model::op::Categorize{{newest[0].id}, {"Selftest Clients", "Dark Selftest Clients"}}}));
  auto query = [&](const std::string& name) {
    return store::list_messages(db, model::ListSource{model::ListSource::Query{tags::tag_query(name)}}, false, 50000);
  };
  TV_ASSIGN(auto exact, query("Selftest Clients"));
  if (std::none_of(exact.begin(), exact.end(), [&](const store::Message& m) { return m.id == newest[0].id; }))
    return Error("exact tag query finds it");
  TV_ASSIGN(auto longer, query("Dark Selftest Clients"));
  // The longer name was given to a single message, so exactly one result is right.
  if (longer.size() != 1) return Error("exact tag query isn't a substring match");
  print_group("tags: sync to master list, exact queries", start);
  return {};
}

}  // namespace selftest
