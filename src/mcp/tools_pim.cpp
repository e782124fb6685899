// Calendar, contacts and tasks: events are listed and answered, people are
// found among contacts and recent correspondents, tasks are listed, created
// and completed. Answers and task changes go through the queue like mail.
#include <algorithm>

#include <date/tz.h>

#include "mcp/tools.hpp"
#include "store/events.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "util/unicode.hpp"

namespace mcp {

namespace {

// Seven days of 86400 seconds. tool_list_events adds it to the start when no end is given, so that
// window is measured in elapsed seconds, not in calendar days.
constexpr int64_t kWeek = 604800;
// Upper end of the range tool_respond_to_event searches. It is about half of what int64_t holds,
// so adding a moderate number of seconds to it can't overflow.
constexpr int64_t kAllTime = 4611686018427387903LL;  // 2^62 - 1

// Reads fixed fields of a date/time text, the whole text or nothing.
class Fields {
 public:
  // Keeps a view, not a copy: the text must outlive the reader.
  explicit Fields(std::string_view t) : t_(t) {}
  // Takes digits greedily up to max_digits, then reports whether there were at least min_digits.
  // With (1, 2), "123" gives 12 and leaves the 3 for the next check to refuse. On failure the
  // position may have moved and out is overwritten, so a caller that wants to try another form
  // starts a new Fields. max_digits must stay at 9 or below for v to fit an int.
  bool number(int min_digits, int max_digits, int& out) {
    int digits = 0;
    int v = 0;
    while (pos_ < t_.size() && digits < max_digits && t_[pos_] >= '0' && t_[pos_] <= '9') {
      v = v * 10 + (t_[pos_] - '0');
      ++pos_;
      ++digits;
    }
    out = v;
    return digits >= min_digits;
  }
  // Moves on when the character matches and stays put otherwise, which is why callers can also use
  // it to test for an optional part such as a fraction or a sign.
  bool lit(char c) {
    if (pos_ < t_.size() && t_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool lit_any(const char* set) {
    if (pos_ < t_.size() && std::string_view(set).find(t_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Readers must ask this last; without it, trailing text after a good date would be accepted.
  bool done() const { return pos_ == t_.size(); }
  size_t pos() const { return pos_; }

 private:
  std::string_view t_;
  size_t pos_ = 0;
};

// A date with its time of day, in no particular zone. The zeros matter: a text without a time
// reads as midnight, while month 0 and day 0 are not valid, so an unfilled date doesn't pass.
struct Civil {
  int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
  // Checks upper bounds alone for the time, since Fields::number can't produce a negative.
  // ymd.ok() knows month lengths and leap years: 2023-02-29 fails and 2024-02-29 passes. A leap
  // second written as :60 is refused.
  bool valid() const {
    date::year_month_day ymd{date::year(y), date::month(static_cast<unsigned>(m)),
                             date::day(static_cast<unsigned>(d))};
    return ymd.ok() && hh <= 23 && mm <= 59 && ss <= 59;
  }
  // Call it after valid() has said yes; the conversion to days is not meaningful for a date
  // outside the calendar.
  date::local_seconds local() const {
    date::year_month_day ymd{date::year(y), date::month(static_cast<unsigned>(m)),
                             date::day(static_cast<unsigned>(d))};
    return date::local_days(ymd) + std::chrono::hours(hh) + std::chrono::minutes(mm) +
           std::chrono::seconds(ss);
  }
};

// The year needs exactly four digits but month and day may have one, so 2024-3-5 reads like
// 2024-03-05. Stops right after the day, leaving any time for the caller.
bool read_date(Fields& f, Civil& c) {
  return f.number(4, 4, c.y) && f.lit('-') && f.number(1, 2, c.m) && f.lit('-') &&
         f.number(1, 2, c.d);
}

// RFC 3339 with an offset or Z; a fraction of a second is dropped.
std::optional<int64_t> read_rfc3339(std::string_view text) {
  Fields f(text);
  Civil c;
  if (!read_date(f, c) || !f.lit_any("Tt") || !f.number(2, 2, c.hh) || !f.lit(':') ||
      !f.number(2, 2, c.mm) || !f.lit(':') || !f.number(2, 2, c.ss))
    return std::nullopt;
  // The dot needs at least one digit after it. Longer fractions are eaten in runs of up to nine,
  // the most an int holds: twelve digits take one run of nine here and one of three in the loop,
  // which ends when no digit is left.
  if (f.lit('.')) {
    int ignored = 0;
    if (!f.number(1, 9, ignored)) return std::nullopt;
    while (f.number(1, 9, ignored)) {
    }
  }
  int offset = 0;
  if (!f.lit_any("Zz")) {
    // Zero stands for no sign at all. Such a text has no offset, so it is refused here and
    // parse_time_arg goes on to read it as local time.
    int sign = f.lit('+') ? 1 : f.lit('-') ? -1 : 0;
    int oh = 0, om = 0;
    if (sign == 0 || !f.number(2, 2, oh) || !f.lit(':') || !f.number(2, 2, om) || oh > 23 ||
        om > 59)
      return std::nullopt;
    // Seconds east of UTC: +02:00 gives 7200 and -05:30 gives -19800.
    offset = sign * (oh * 3600 + om * 60);
  }
  if (!f.done() || !c.valid()) return std::nullopt;
  // Counts the written time as if it were UTC, then takes the offset away:
  // 1970-01-01T02:00:00+02:00 is 7200 - 7200 = 0.
  return c.local().time_since_epoch().count() - offset;
}

// Unix seconds of a local time. A time the clock change skips becomes the
// instant of the jump and one it repeats the earlier instant, as the default
// event window reads a day's start: an agent's date is never dropped.
int64_t local_instant(const Civil& c) {
  return util::local_to_unix(agent_zone(), c.local(),
                             {util::SkippedTime::JumpInstant, util::RepeatedTime::Earlier});
}

std::string response_name(model::EventResponse r) { return util::ascii_lower(model::to_string(r)); }

std::string importance_name(model::Importance i) { return util::ascii_lower(model::to_string(i)); }

// The event query takes an explicit list of mailboxes, so a search across all of them has to name
// each one.
Result<std::vector<int64_t>> all_mailbox_ids(const McpServer& s) {
  TV_ASSIGN(auto mailboxes, store::list_mailboxes(s.store));
  std::vector<int64_t> ids;
  for (const auto& mb : mailboxes) ids.push_back(mb.id);
  return ids;
}

}  // namespace

// Three outcomes: an empty optional for a missing or blank text, so the caller can apply its own
// default; an instant; or an error for a text that can't be read. Forms with an offset are tried
// first, and the rest are read in the agent's zone.
Result<std::optional<int64_t>> parse_time_arg(const std::optional<std::string>& text,
                                              bool end_of_day) {
  if (!text) return std::optional<int64_t>{};
  std::string_view t = util::trim_white_space(*text);
  if (t.empty()) return std::optional<int64_t>{};
  if (auto instant = read_rfc3339(t)) return std::optional<int64_t>(*instant);

  // Local date and time: "T" or a blank before hours and minutes, seconds
  // only after a "T".
  for (int form = 0; form < 3; ++form) {
    Fields f(t);
    Civil c;
    const char sep = form == 1 ? ' ' : 'T';
    if (!read_date(f, c) || !f.lit(sep) || !f.number(1, 2, c.hh) || !f.lit(':') ||
        !f.number(1, 2, c.mm))
      continue;
    if (form == 2 && (!f.lit(':') || !f.number(1, 2, c.ss))) continue;
    if (!f.done() || !c.valid()) continue;
    return std::optional<int64_t>(local_instant(c));
  }
  {
    Fields f(t);
    Civil c;
    if (read_date(f, c) && f.done() && c.valid()) {
      // Applies to a bare date alone; a text that names a time keeps it. With end_of_day,
      // 2024-03-05 means 23:59:59 that day, so a range or due date includes the day it names.
      if (end_of_day) {
        c.hh = 23;
        c.mm = 59;
        c.ss = 59;
      }
      return std::optional<int64_t>(local_instant(c));
    }
  }
  return Error("can't read date/time " + quote_text(excerpt(t)) + "; use YYYY-MM-DD or RFC 3339");
}

Json event_json(const model::CalEvent& e, const MailboxNames& mailboxes) {
  Json o = Json::object();
  o["all_day"] = e.all_day;
  o["attendees"] = Json::array();
  for (const auto& a : e.attendees) o["attendees"].push_back(recipient_json(a));
  o["end"] = local_rfc3339(e.end);
  o["id"] = e.id;
  o["location"] = e.location;
  // A mailbox without an entry in the names gives null rather than failing the whole list.
  auto mb = mailboxes.find(e.mailbox_id);
  o["mailbox"] = mb == mailboxes.end() ? Json(nullptr) : Json(mb->second);
  o["my_response"] = response_name(e.response);
  o["online_meeting_url"] = e.join_url.empty() ? Json(nullptr) : Json(e.join_url);
  o["organizer"] = recipient_json(e.organizer);
  o["recurring"] = e.recurring;
  o["show_as"] = e.show_as;
  o["start"] = local_rfc3339(e.start);
  o["subject"] = e.subject;
  return o;
}

Json task_json(const model::Task& t) {
  Json o = Json::object();
  o["completed"] = t.completed;
  o["due"] = t.due ? Json(local_rfc3339(*t.due)) : Json(nullptr);
  o["id"] = t.id;
  o["importance"] = importance_name(t.importance);
  o["notes"] = t.body;
  o["title"] = t.title;
  return o;
}

// Returns a copy, so the caller may change the task and move it into an op while the list stays as
// it was.
std::optional<model::Task> find_task_by_id(const std::vector<model::Task>& tasks,
                                           std::string_view id) {
  for (const auto& t : tasks)
    if (t.id == id) return t;
  return std::nullopt;
}

Result<Json> tool_list_events(McpServer& s, const Json& args) {
  TV_ASSIGN(auto start, parse_time_arg(string_arg(args, "start"), false));
  if (!start) {
    // Today's first instant; on a day whose midnight is skipped or repeated
    // that is the jump or the earlier midnight, never the epoch.
    util::Zone zone = agent_zone();
    start = util::start_of_local_day(zone, util::local_day_of(zone, store::unix_now()));
  }
  // A bare end date covers that whole day: the same date as start and end lists one day from its
  // first instant to 23:59:59.
  TV_ASSIGN(auto end, parse_time_arg(string_arg(args, "end"), true));
  // Counted from the start in use, not from now, so a lone start in the past or future still gets
  // a week.
  if (!end) end = *start + kWeek;
  std::vector<int64_t> ids;
  // The id is passed on as given, without a check here that such a mailbox exists.
  if (auto only = int_arg(args, "mailbox_id")) {
    ids.push_back(*only);
  } else {
    TV_ASSIGN(ids, all_mailbox_ids(s));
  }
  MailboxNames names = mailbox_names(s.store);
  TV_ASSIGN(auto events, store::events_in_range(s.store, *start, *end, ids));
  Json list = Json::array();
  for (const auto& e : events) list.push_back(event_json(e, names));
  Json o = Json::object();
  o["events"] = std::move(list);
  // The window actually used is reported back, so the caller can see which defaults were filled
  // in.
  o["from"] = local_rfc3339(*start);
  o["to"] = local_rfc3339(*end);
  return o;
}

Result<Json> tool_respond_to_event(McpServer& s, const Json& args) {
  // Comes before any argument is looked at, since accepting, declining or answering tentatively
  // each sends mail.
  if (!agents_may_send(s))
    return Error(
        "Meeting responses send mail to the organizer, which is turned off for AI agents. Ask the "
        "user to respond, or to enable \"Let AI agents send mail\" in Account Settings.");
  auto id = string_arg(args, "id");
  if (!id) return Error("id is required");
  auto text = string_arg(args, "response");
  model::EventResponse response;
  // Comparing whole optionals lets a missing response fall through to the error along with unknown
  // words. The match is exact, so "Accept" is refused.
  if (text == std::optional<std::string>("accept"))
    response = model::EventResponse::Accepted;
  else if (text == std::optional<std::string>("tentative"))
    response = model::EventResponse::Tentative;
  else if (text == std::optional<std::string>("decline"))
    response = model::EventResponse::Declined;
  else
    return Error("response must be accept, tentative or decline");
  TV_ASSIGN(auto ids, all_mailbox_ids(s));
  // The event is looked up by id within a range query, so the range is made as wide as possible,
  // from the epoch on, across every mailbox.
  TV_ASSIGN(auto events, store::events_in_range(s.store, 0, kAllTime, ids));
  auto it = std::find_if(events.begin(), events.end(),
                         [&](const model::CalEvent& e) { return e.id == *id; });
  if (it == events.end()) return Error("no event " + excerpt(*id));
  TV_TRY(check_text_arg(args, "comment", kMaxTextChars));
  std::string comment = string_arg(args, "comment").value_or("");
  // The op goes to the mailbox that holds the event, which the caller doesn't name. The comment is
  // moved away here; the id is copied, as the audit line still needs it.
  TV_TRY(apply_op(s, it->mailbox_id,
                  model::Op{model::Op::RespondEvent{it->id, response, std::move(comment)}}));
  audit(s, "respond_to_event", it->id + " " + std::string(model::to_string(response)));
  return change_result(s.data_dir, 1);
}

Result<Json> tool_search_contacts(McpServer& s, const Json& args) {
  TV_TRY(check_text_arg(args, "query", kMaxQueryChars));
  std::string query = string_arg(args, "query").value_or("");
  int64_t limit = clamped_count(args, "limit", 20, 1, 100);
  TV_ASSIGN(auto contacts, store::search_contacts(s.store, query));
  Json list = contacts_json(contacts, size_t(limit));
  // Counts what went into the list, not what the store found, so the room left is right after the
  // limit was applied.
  int64_t kept = static_cast<int64_t>(list.size());
  // Correspondents fill the places contacts left free: with a limit of 20 and 15 contacts, 5 are
  // asked for. Very short queries skip this step.
  if (kept < limit && query.size() >= 2) {
    auto entries = store::complete_address(s.store, query, limit - kept);
    // A failed lookup is passed over on purpose of the contacts already found, which are still
    // returned.
    if (entries.ok()) {
      for (const auto& [name, address] : *entries) {
        Json o = Json::object();
        o["display_name"] = name;
        o["email"] = address;
        o["source"] = "recent correspondents";
        list.push_back(std::move(o));
      }
    }
  }
  Json o = Json::object();
  o["contacts"] = std::move(list);
  return o;
}

Result<Json> tool_list_tasks(McpServer& s, const Json& args) {
  bool include_completed = bool_arg(args, "include_completed").value_or(false);
  TV_ASSIGN(auto tasks, store::list_tasks(s.store));
  Json list = Json::array();
  for (const auto& t : tasks)
    if (include_completed || !t.completed) list.push_back(task_json(t));
  Json o = Json::object();
  o["tasks"] = std::move(list);
  return o;
}

Result<Json> tool_create_task(McpServer& s, const Json& args) {
  auto title = string_arg(args, "title");
  if (!title || util::trim_white_space(*title).empty()) return Error("title is required");
  TV_TRY(check_text_arg(args, "title", kMaxTextChars));
  TV_TRY(check_text_arg(args, "notes", kMaxTextChars));
  TV_ASSIGN(auto mailboxes, store::list_mailboxes(s.store));
  if (mailboxes.empty()) return Error("no mailboxes");
  // New tasks go to the primary mailbox, or to the first one when there is no primary. The check
  // for an empty list above is what makes begin() usable.
  auto mb = std::find_if(mailboxes.begin(), mailboxes.end(), [](const store::Mailbox& m) {
    return m.kind == store::MailboxKind::Primary;
  });
  if (mb == mailboxes.end()) mb = mailboxes.begin();
  TV_ASSIGN(auto tasks, store::list_tasks(s.store));

  // Two tasks made within one second must not share an id: the second would
  // replace the first in the cache.
  std::string base = "local-t" + std::to_string(store::unix_now());
  std::string id = base;
  // The first clash gets "-2", the next "-3", and so on until an id is free.
  for (int n = 2; find_task_by_id(tasks, id); ++n) id = base + "-" + std::to_string(n);

  model::Task task;
  task.id = id;
  task.mailbox_id = mb->id;
  task.list_id = "default";
  // Joins the list of the first task found in this mailbox; "default" remains when the mailbox has
  // no tasks yet.
  for (const auto& t : tasks)
    if (t.mailbox_id == mb->id) {
      task.list_id = t.list_id;
      break;
    }
  task.title = std::string(util::trim_white_space(*title));
  // A bare due date means the end of that day. An unreadable one returns here, before anything is
  // queued.
  TV_ASSIGN(task.due, parse_time_arg(string_arg(args, "due"), true));
  task.importance = string_arg(args, "importance") == std::optional<std::string>("high")
                        ? model::Importance::High
                        : model::Importance::Normal;
  task.completed = false;
  task.body = string_arg(args, "notes").value_or("");
  TV_TRY(apply_op(s, task.mailbox_id, model::Op{task}));
  audit(s, "create_task", *title);
  Json r = change_result(s.data_dir, 1);
  r["task_id"] = id;
  return r;
}

Result<Json> tool_complete_task(McpServer& s, const Json& args) {
  auto id = string_arg(args, "id");
  if (!id) return Error("id is required");
  TV_ASSIGN(auto tasks, store::list_tasks(s.store));
  auto task = find_task_by_id(tasks, *id);
  if (!task) return Error("no task " + excerpt(*id));
  // Passing completed as false reopens a task; leaving it out completes it.
  task->completed = bool_arg(args, "completed").value_or(true);
  // Read beforehand because the call below moves the task away, and the order in which arguments
  // are evaluated is not fixed.
  int64_t mailbox = task->mailbox_id;
  // The op carries the whole task, the same kind tool_create_task queues, so the other fields must
  // be those just read from the store.
  TV_TRY(apply_op(s, mailbox, model::Op{std::move(*task)}));
  audit(s, "complete_task", *id);
  return change_result(s.data_dir, 1);
}

}  // namespace mcp
