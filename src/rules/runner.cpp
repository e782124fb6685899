/*
 * Runs the enabled local rules over a batch of messages and applies what they ask for. run_rules
 * parses the queries once, merges the actions of all matching rules into one Verdict per message,
 * turns that into operations, and queues them through the store. Hit counts and log entries are
 * gathered during the loop and saved together at the end against a freshly read rule list.
 * run_rules_on_inboxes feeds the same path from the stored inboxes, while matching_messages uses
 * the same matching but changes nothing.
 */
#include "rules/runner.hpp"

#include <algorithm>
#include <cstdio>

#include "model/op.hpp"
#include "query/match.hpp"
#include "query/parse.hpp"
#include "rules/held.hpp"
#include "rules/rules.hpp"
#include "settings/lists.hpp"
#include "store/bodies.hpp"
#include "store/changes.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/mailboxes.hpp"
#include "store/settings_table.hpp"
#include "store/sqlite.hpp"
#include "util/log.hpp"
#include "util/unicode.hpp"

namespace rules {

namespace {

// A rule that can run, with its query already parsed. It refers to the rule by index, so the run's
// list must not be reordered or resized while these exist.
struct Runnable {
  size_t index = 0;  // in the run's copy of the list
  query::QueryExpr expr;
  bool needs_body = false;
};

// The merged wishes of all rules that matched one message. A later rule replaces dest and
// category, the switches add up, and the forwards are joined into one recipient text.
struct Verdict {
  Dest dest;
  bool mark_read = false;
  bool flag = false;
  bool mute = false;
  std::string category;
  std::string forward;
  std::vector<size_t> matched;  // rule indexes, in match order
};

bool forwards(const Rule& rule) { return !util::trim_white_space(rule.actions.forward_to).empty(); }

// Says once per held rule that a run matched it and left out its forward.
void log_withheld(const store::Store& store, const std::vector<Rule>& list,
                  const std::vector<std::string>& withheld, const RunOptions& options,
                  int64_t now) {
  // Only holds not logged before come back, so later runs stay silent about the same rule.
  for (const HeldForward& h : mark_holds_logged(store, list, withheld)) {
    auto rule = std::find_if(list.begin(), list.end(), [&](const Rule& r) { return r.id == h.id; });
    const std::string line = "rule \"" + (rule != list.end() ? rule->name : h.id) +
                             "\" came from your other computer: it doesn't forward to " +
                             h.forward_to + " until it is saved in Rules here";
    if (options.log)
      options.log(line);
    else
      std::fputs(util::log_line(now, line).c_str(), stderr);
  }
}

// A mailbox or folder missing from the index leaves its fields as context_of set them; the message
// is still matched.
query::MatchContext context_for(const store::Message& m, const FolderIndex& index) {
  query::MatchContext c = query::context_of(m);
  if (auto mb = index.mailboxes.find(m.mailbox_id); mb != index.mailboxes.end()) {
    c.mailbox_name = mb->second.display_name;
    c.mailbox_address = mb->second.address;
  }
  if (auto f = index.folders.find(m.folder_id); f != index.folders.end()) {
    c.folder_name = f->second.name;
    if (f->second.well_known) c.folder_well_known = *f->second.well_known;
  }
  return c;
}

// An empty mailbox list means the rule applies to every mailbox.
bool in_scope(const Rule& rule, int64_t mailbox_id) {
  return rule.mailboxes.empty() || std::find(rule.mailboxes.begin(), rule.mailboxes.end(),
                                             mailbox_id) != rule.mailboxes.end();
}

// Each mailbox's Archive and Deleted Items folders, found once per run.
struct DestFolders {
  std::unordered_map<int64_t, std::string> archive;
  std::unordered_map<int64_t, std::string> deleted;

  explicit DestFolders(const FolderIndex& index) {
    for (const auto& [id, f] : index.folders) {
      if (!f.well_known) continue;
      // emplace keeps the first folder met if a mailbox has two with the same well-known name.
      if (*f.well_known == "archive") archive.emplace(f.mailbox_id, id);
      if (*f.well_known == "deleteditems") deleted.emplace(f.mailbox_id, id);
    }
  }
  static std::optional<std::string> find(const std::unordered_map<int64_t, std::string>& m,
                                         int64_t mailbox_id) {
    auto it = m.find(mailbox_id);
    if (it == m.end()) return std::nullopt;
    return it->second;
  }
};

bool rule_matches(const query::QueryExpr& expr, const query::MatchContext& c, int64_t now) {
  auto r = query::matches(expr, c, now);
  // A query that fails to evaluate counts as no match, so an error never triggers an action.
  return r.ok() && *r;
}

// The operations for one matched message, in the order they are applied.
std::vector<model::Op> operations_for(const store::Message& m, const Verdict& v,
                                      const DestFolders& index, const RunOptions& options,
                                      bool& moved) {
  std::vector<model::Op> ops;
  // Changes the message already has are left out, so running the rules again doesn't queue them
  // twice.
  if (v.mark_read && !m.is_read) ops.push_back({model::Op::MarkRead{{m.id}, true}});
  if (v.flag && m.flag != model::FlagStatus::Flagged)
    ops.push_back({model::Op::Flag{{m.id}, model::FlagStatus::Flagged}});
  if (!v.category.empty() &&
      std::find(m.categories.begin(), m.categories.end(), v.category) == m.categories.end()) {
    // The operation carries a complete category list, so the existing ones are copied first and
    // the new one is added to them.
    std::vector<std::string> categories = m.categories;
    categories.push_back(v.category);
    ops.push_back({model::Op::Categorize{{m.id}, std::move(categories)}});
  }
  if (!v.forward.empty()) {
    // A forward text that doesn't parse adds no operation here, and the message's other operations
    // are still built.
    if (auto to = parse_recipients(v.forward); to.ok()) {
      model::Outgoing out;
      out.from_mailbox = m.mailbox_id;
      out.to = std::move(to).value();
      out.subject = "FW: " + m.subject;
      out.importance = model::Importance::Normal;
      out.reply = std::make_pair(model::ReplyKind::Forward, m.id);
      if (options.signature) {
        if (auto sig = options.signature(m.mailbox_id)) out.signature_html = *sig;
      }
      ops.push_back({std::move(out)});
    }
  }
  std::optional<std::string> target;
  if (const auto* move = std::get_if<Dest::Move>(&v.dest.v)) target = move->folder;
  if (std::holds_alternative<Dest::Archive>(v.dest.v))
    target = DestFolders::find(index.archive, m.mailbox_id);
  if (std::holds_alternative<Dest::Delete>(v.dest.v))
    target = DestFolders::find(index.deleted, m.mailbox_id);
  // No move when the mailbox lacks the wanted folder or the message is already in it. The caller
  // uses this flag to decide whether the message was handled.
  moved = target && *target != m.folder_id;
  if (moved) ops.push_back({model::Op::Move{{m.id}, *target}});
  return ops;
}

// Adds what this run counted to the stored hit counts and appends its log
// entries, in one immediate transaction, so that a rule edited meanwhile in
// another process keeps its edit. A rule list that can't be read is left as
// it is.
void save_counts_and_log(const store::Store& store, const std::vector<Rule>& run_copy,
                         const std::vector<uint64_t>& added, std::vector<LogEntry> entries) {
  // Inside a caller's transaction this is a savepoint of it.
  auto tx = store::sql::Transaction::begin(store.db());
  // By now the messages' operations have been applied, so failing here loses only counts and log
  // entries.
  if (!tx.ok()) return;
  store::StoreSettings table(store);

  auto fresh = settings::load_rules(table);
  if (fresh.presence == settings::Presence::Read) {
    std::vector<Rule> list = std::move(*fresh.value);
    for (auto& rule : list) {
      // Matched by id, since the stored list may have been reordered during the run. A rule
      // removed meanwhile is simply not found, and one added meanwhile gains nothing.
      auto it = std::find_if(run_copy.begin(), run_copy.end(),
                             [&](const Rule& r) { return r.id == rule.id; });
      if (it == run_copy.end()) continue;
      // added runs parallel to run_copy, not to the fresh list, so the position must come from
      // run_copy.
      const uint64_t more = added[static_cast<size_t>(it - run_copy.begin())];
      // Stops at the maximum instead of wrapping round: with hits at UINT64_MAX - 1 and 3 more,
      // hits exceeds UINT64_MAX - 3 and the maximum is stored.
      rule.hits = rule.hits > UINT64_MAX - more ? UINT64_MAX : rule.hits + more;
    }
    (void)settings::save_rules(table, list);
  }

  // An unreadable log is kept aside by the save, and the log starts over.
  std::vector<LogEntry> all = settings::load_rule_log(table).value_or({});
  all.insert(all.end(), std::make_move_iterator(entries.begin()),
             std::make_move_iterator(entries.end()));
  // New entries sit at the end, so trimming the front drops the oldest: 195 stored plus 10 new
  // make 205, and the first 5 go.
  if (all.size() > kLogLimit) all.erase(all.begin(), all.end() - kLogLimit);
  (void)settings::save_rule_log(table, all);
  (void)tx->commit();
}

}  // namespace

// Failures leave gaps instead of stopping: without the mailbox list the index is empty, and a
// mailbox whose folders can't be read keeps only its name and address.
FolderIndex build_folder_index(const store::Store& store) {
  FolderIndex index;
  auto mailboxes = store::list_mailboxes(store);
  if (!mailboxes.ok()) return index;
  for (const auto& mb : *mailboxes) {
    index.mailboxes[mb.id] = {mb.display_name, mb.address};
    auto folders = store::folders_of_mailbox(store, mb.id);
    if (!folders.ok()) continue;
    for (const auto& f : *folders) index.folders[f.id] = {f.name, f.well_known, f.mailbox_id};
  }
  return index;
}

// Splits at semicolons and commas and accepts either a bare address or a name with the address in
// angle brackets. One bad entry rejects the whole text, so callers never get a partial list.
util::Result<std::vector<model::Recipient>> parse_recipients(std::string_view text) {
  std::vector<model::Recipient> out;
  for (const std::string& entry : util::split_trimmed(text, ";,")) {
    std::string_view piece = entry;
    model::Recipient r;
    const size_t open = piece.find('<');
    const size_t close = piece.rfind('>');
    // For "Desk" <x@y> with its quotes, the brackets are at 7 and 11: the name is cut from the
    // first 7 characters and loses its quotes, and the address is the 3 characters between the
    // brackets. Missing or reversed brackets make the whole piece the address.
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
      std::string_view name = util::trim_white_space(piece.substr(0, open));
      while (!name.empty() && (name.front() == '"' || name.front() == ' ')) name.remove_prefix(1);
      while (!name.empty() && (name.back() == '"' || name.back() == ' ')) name.remove_suffix(1);
      r.name = std::string(util::trim_white_space(name));
      r.address = std::string(util::trim_white_space(piece.substr(open + 1, close - open - 1)));
    } else {
      r.address = std::string(piece);
    }
    bool blank = false;
    // Walks by code point, not by byte, so that white space outside ASCII inside an address is
    // refused too. next_code_point advances at.
    for (size_t at = 0; at < r.address.size();) {
      if (util::is_white_space(util::next_code_point(r.address, at))) blank = true;
    }
    if (r.address.find('@') == std::string::npos || blank)
      return util::Error("\"" + r.address + "\" isn't a valid email address");
    out.push_back(std::move(r));
  }
  return out;
}

// Rules are tried in list order for each message, and nothing is applied until all of them have
// been judged. The result carries an error only when the rule list can't be read, in which case no
// message is touched.
RuleRunResult run_rules(const store::Store& store, const std::vector<store::Message>& messages,
                        const BodyProvider& bodies, const RunOptions& options) {
  RuleRunResult result;
  auto loaded = load_rules_checked(store);
  if (!loaded.ok()) {
    result.error = std::move(loaded).error();
    return result;
  }
  std::vector<Rule> list = loaded->value_or(std::vector<Rule>{});

  std::vector<Runnable> runnable;
  for (size_t i = 0; i < list.size(); ++i) {
    const Rule& rule = list[i];
    // Rules marked for the server are left out here, as are rules whose actions would change
    // nothing.
    if (!rule.enabled || rule.server || !has_action(rule)) continue;
    auto parsed = query::parse(rule.query);
    // A query that doesn't parse, or that yields no expression, takes its rule out of the run
    // without failing the others.
    if (!parsed.ok() || !*parsed) continue;
    const bool needs_body = query::has_text_terms(**parsed);
    runnable.push_back({i, std::move(**parsed), needs_body});
  }
  // Taken once, so every message is matched and logged against the same moment.
  const int64_t now = options.clock ? options.clock() : store::unix_now();
  if (messages.empty() || runnable.empty()) return result;
  std::vector<HeldForward> held;
  // The holds are read only if some runnable rule forwards; otherwise nothing below depends on
  // them.
  if (std::any_of(runnable.begin(), runnable.end(),
                  [&](const Runnable& r) { return forwards(list[r.index]); }))
    held = held_forwards(store, list);
  std::vector<std::string> withheld;

  const FolderIndex index = build_folder_index(store);
  const DestFolders dest_folders(index);
  std::vector<uint64_t> added(list.size(), 0);
  std::vector<LogEntry> entries;

  for (const auto& message : messages) {
    Verdict v;
    // Kept apart from body so that a provider that answers nothing is asked only once per message.
    bool body_asked = false;
    std::optional<std::string> body;
    query::MatchContext context = context_for(message, index);
    for (const auto& r : runnable) {
      const Rule& rule = list[r.index];
      if (!in_scope(rule, message.mailbox_id)) continue;
      if (const auto* move = std::get_if<Dest::Move>(&rule.actions.dest.v)) {
        auto target = index.folders.find(move->folder);
        // A folder id belongs to one mailbox, so a rule that moves into another mailbox's folder
        // is skipped whole for this message: its other actions, its count and its stop don't
        // apply. A folder the index doesn't know is let through.
        if (target != index.folders.end() && target->second.mailbox_id != message.mailbox_id)
          continue;
      }
      // Bodies are fetched only when the first rule that searches text is reached. Later rules
      // reuse the text already placed in the context.
      if (r.needs_body && !body_asked) {
        body_asked = true;
        if (bodies) body = bodies(message);
        if (body) context.body_text = *body;
      }
      // The context isn't updated between rules, so a rule sees the message as it arrived, not as
      // an earlier rule would leave it.
      if (!rule_matches(r.expr, context, now)) continue;

      v.matched.push_back(r.index);
      const Actions& a = rule.actions;
      // If rule 1 flags and moves to A, and rule 2 marks read and moves to B, the message ends up
      // flagged, read and moved once, to B. A rule that stays doesn't cancel an earlier
      // destination.
      if (!std::holds_alternative<Dest::Stay>(a.dest.v)) v.dest = a.dest;
      v.mark_read = v.mark_read || a.mark_read;
      v.flag = v.flag || a.flag;
      v.mute = v.mute || a.mute;
      if (!a.category.empty()) v.category = a.category;
      if (auto fwd = util::trim_white_space(a.forward_to); !fwd.empty()) {
        // Only the forward of a held rule is withheld; its other actions were merged above. Its id
        // is noted once per run, however many messages it matches.
        if (!is_held(held, rule.id)) {
          if (!v.forward.empty()) v.forward += "; ";
          v.forward += fwd;
        } else if (std::find(withheld.begin(), withheld.end(), rule.id) == withheld.end()) {
          withheld.push_back(rule.id);
        }
      }
      // Reached only after a match, so a stop rule that doesn't match lets the later rules run.
      if (rule.stop) break;
    }
    if (v.matched.empty()) continue;

    ++result.matched;
    bool moved = false;
    std::vector<model::Op> ops = operations_for(message, v, dest_folders, options, moved);
    // Mute has no operation of its own; its effect here is to put the message among the handled
    // ones. A message that was only flagged, categorized or forwarded isn't added.
    if (moved || v.mute || v.mark_read) result.handled.insert(message.id);
    // A change that can't be applied and queued is left out whole; the
    // message's other changes still go.
    for (const auto& op : ops) (void)store::apply_and_queue(store, message.mailbox_id, op);
    // Hits and log entries are kept per rule, unlike result.matched: a message that two rules
    // match gives two entries but counts once.
    for (size_t i : v.matched) {
      ++added[i];
      entries.push_back({now, list[i].name, message.subject,
                         message.from_name.empty() ? message.from_addr : message.from_name});
    }
  }

  if (result.matched > 0) save_counts_and_log(store, list, added, std::move(entries));
  if (!withheld.empty()) log_withheld(store, list, withheld, options, now);
  return result;
}

// Lists the messages a rule's query and mailboxes select, without applying or logging anything. It
// doesn't look at the rule's switch or actions, so a disabled rule can be tried too. A query that
// doesn't parse selects nothing.
std::vector<std::string> matching_messages(const store::Store& store, const settings::Rule& rule,
                                           const std::vector<store::Message>& messages) {
  auto parsed = query::parse(rule.query);
  if (!parsed.ok()) return {};
  const FolderIndex index = build_folder_index(store);
  const int64_t now = store::unix_now();
  const bool needs_body = *parsed && query::has_text_terms(**parsed);
  std::vector<std::string> out;
  for (const auto& m : messages) {
    if (!in_scope(rule, m.mailbox_id)) continue;
    // Without an expression the mailbox scope alone decides and each message in scope is listed,
    // whereas run_rules leaves such a rule out.
    if (*parsed) {
      query::MatchContext c = context_for(m, index);
      std::optional<std::string> text;
      if (needs_body) {
        auto body = store::get_body(store, m.id);
        if (body.ok() && *body) text = std::move((*body)->text);
        if (text) c.body_text = *text;
      }
      if (!rule_matches(**parsed, c, now)) continue;
    }
    out.push_back(m.id);
  }
  return out;
}

// Collects the stored inbox messages of the given mailboxes into one batch, up to kRunNowLimit
// from each. A mailbox whose inbox is missing or can't be listed is passed over, and the others
// still run.
RuleRunResult run_rules_on_inboxes(const store::Store& store,
                                   const std::vector<int64_t>& mailbox_ids,
                                   const RunOptions& options) {
  std::vector<store::Message> messages;
  for (int64_t id : mailbox_ids) {
    auto inbox = store::folder_by_well_known(store, id, "inbox");
    if (!inbox.ok() || !*inbox) continue;
    auto listed = store::list_messages(store, model::ListSource{model::ListSource::Folder{**inbox}},
                                       false, kRunNowLimit);
    if (!listed.ok()) continue;
    messages.insert(messages.end(), std::make_move_iterator(listed->begin()),
                    std::make_move_iterator(listed->end()));
  }
  // Reads bodies from the store only. A message without a stored body is matched with no body
  // text.
  BodyProvider cached = [&](const store::Message& m) -> std::optional<std::string> {
    auto body = store::get_body(store, m.id);
    if (!body.ok() || !*body) return std::nullopt;
    return std::move((*body)->text);
  };
  return run_rules(store, messages, cached, options);
}

std::string run_now_summary(uint64_t matched) {
  if (matched == 0) return "Rules ran: no Inbox messages matched";
  return "Rules acted on " + std::to_string(matched) + " message" + (matched == 1 ? "" : "s");
}

}  // namespace rules
