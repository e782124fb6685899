// `tamsivane vnr-check`: proves every road a Vintrelay account takes, from
// the command line. One result a line on standard output, each led by a
// label of seven characters; the first failure on standard error with its
// causes; nothing stored locally. Lines are flushed as they are printed, so
// whoever reads the output (a person, a test driving the browser sign-in)
// sees the sign-in address while the command waits.
#include "ews/check.hpp"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "ews/ews.hpp"
#include "ews/vintrelay.hpp"
#include "imap/registry.hpp"
#include "server_rules/describe.hpp"
#include "server_rules/server_rules.hpp"
#include "store/store.hpp"
#include "util/debug_text.hpp"
#include "util/json_get.hpp"
#include "util/json_tree.hpp"
#include "util/open_address.hpp"
#include "util/unicode.hpp"
#include "vnr_rules/vnr_rules.hpp"

namespace ews {

namespace {

// The text "in the next 120 days" printed by run is written out by hand, so a change of this
// number has to be made there too.
constexpr int64_t kCountWindow = 10'368'000;  // 120 days
constexpr int64_t kWriteLead = 259'200;       // the test items start in three days
// Limits the entries printed, not those fetched; the total is still shown.
constexpr size_t kBookLines = 8;
// The bare path serves GET and POST; for one rule "/" and its id are added, as in
// "/mail/api/app/rules/42", for PUT and DELETE.
constexpr const char* kRules = "/mail/api/app/rules";
// Handed to both export_rule and import_rule, and its one entry is the same text as the category
// in test_rule. Change the two together.
const std::vector<std::string> kCheckTags{"Tamsivane check"};

void line(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

const char* yes_no(bool b) { return b ? "yes" : "no"; }
const char* bool_text(bool b) { return b ? "true" : "false"; }

// An unset variable and one that isn't valid UTF-8 both give nullopt, while one set to nothing
// gives an empty string. The value is copied because a later getenv or setenv may overwrite the
// buffer.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !util::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

struct Counts {
  size_t events = 0, tasks = 0, contacts = 0;
};

// The first failing query ends the count with its error, so a caller gets three true numbers or
// none. Events are limited to the window that starts at now; tasks and contacts have no window.
Result<Counts> count_items(Service& service, const EwsClient& client, int64_t now) {
  Counts c;
  TV_ASSIGN(auto events, service.find_events(client, 1, now, now + kCountWindow));
  c.events = events.size();
  TV_ASSIGN(auto tasks, service.find_tasks(client, 1));
  c.tasks = tasks.size();
  TV_ASSIGN(auto contacts, service.find_contacts(client, 1));
  c.contacts = contacts.size();
  return c;
}

// Returns a pointer into the caller's vector, null when the id isn't there. The list must outlive
// the pointer, which is why callers keep each listing in a named variable.
template <class T>
const T* with_id(const std::vector<T>& items, const std::string& id) {
  for (const auto& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

// A null pointer prints as an empty quoted string, just like an empty field; the created= value on
// the same line tells the two apart.
std::string quoted(const std::string* text) { return util::debug_quoted(text ? *text : ""); }

// The op carries an id made up locally; what comes back is the id the server gave, and later
// updates, lookups and deletes must use that one.
Result<std::string> create_item(Service& service, const EwsClient& client, model::Op op) {
  TV_ASSIGN(auto pairs, service.apply_item_op(client, op, false));
  return first_new_id(pairs);
}

// Creates, lists, deletes and lists again, so both answers rest on what the server shows rather
// than on its reply to the write. A mismatch is printed as false and isn't an error; a call that
// fails is.
Status write_event(Service& service, const EwsClient& client, const std::string& tag,
                   int64_t start) {
  model::CalEvent event;
  event.id = "local-e-" + tag;
  event.subject = tag;
  event.location = "Room 1";
  event.start = start;
  event.end = start + 1'800;
  event.body = "notes";
  TV_ASSIGN(std::string id, create_item(service, client, model::Op{event}));
  // The window runs from one hour before the start to two hours after. With start 1,000,000 it is
  // 996,400 to 1,007,200, and the half-hour event ends at 1,001,800, well inside. The second
  // listing uses the same window, so a missing id there means deleted, not out of range.
  TV_ASSIGN(auto listed, service.find_events(client, 1, start - 3'600, start + 7'200));
  const auto* found = with_id(listed, id);
  bool created = found && found->subject == tag && found->start == start;
  TV_TRY(service.apply_item_op(client, model::Op{model::op::DeleteEvent{id}}, false));
  TV_ASSIGN(auto after, service.find_events(client, 1, start - 3'600, start + 7'200));
  line(std::string("write  event: created=") + bool_text(created) +
       " deleted=" + bool_text(!with_id(after, id)));
  return {};
}

// Two listings feed the printed line: created and due_kept come from the one after the create,
// while updated, completed and due_cleared come from the one after the update.
Status write_task(Service& service, const EwsClient& client, const std::string& tag,
                  int64_t start) {
  model::Task task;
  task.id = "local-t-" + tag;
  task.title = tag;
  task.due = start;
  task.body = "notes";
  TV_ASSIGN(std::string id, create_item(service, client, model::Op{task}));
  TV_ASSIGN(auto listed, service.find_tasks(client, 1));
  std::optional<model::Task> first;
  if (const auto* t = with_id(listed, id)) first = *t;

  // Built afresh instead of copied from the first task, so that its due date is unset: that is
  // what lets due_cleared test whether an update can remove a date.
  model::Task done;
  done.id = id;
  done.title = tag + " done";
  done.completed = true;
  done.body = "notes";
  TV_TRY(service.apply_item_op(client, model::Op{done}, false));
  TV_ASSIGN(auto again, service.find_tasks(client, 1));
  const auto* second = with_id(again, id);
  // The size test must come first, since size() - 4 would wrap round for a shorter title. For
  // "tvn-check-1700000000 done", 25 characters, the comparison starts at 21.
  bool updated = second && second->title.size() >= 4 &&
                 second->title.compare(second->title.size() - 4, 4, "done") == 0;
  bool completed = second && second->completed;
  // A task that has vanished from the list counts as false here too, not as a cleared date.
  bool due_cleared = second && !second->due;

  TV_TRY(service.apply_item_op(client, model::Op{model::op::DeleteTask{id, "tasks"}}, false));
  TV_ASSIGN(auto after, service.find_tasks(client, 1));
  line(std::string("write  task: created=") + bool_text(first.has_value()) +
       " due_kept=" + bool_text(first && first->due) + " updated=" + bool_text(updated) +
       " completed=" + bool_text(completed) + " due_cleared=" + bool_text(due_cleared) +
       " deleted=" + bool_text(!with_id(after, id)));
  return {};
}

Status write_contact(Service& service, const EwsClient& client, const std::string& tag) {
  model::Contact contact;
  contact.id = "local-c-" + tag;
  contact.display_name = "Tvn Check";
  // example.com is reserved for examples, so the address belongs to nobody; the tag makes it
  // differ from run to run.
  contact.emails = {tag + "@example.com"};
  contact.company = "Example";
  contact.job_title = "Tester";
  contact.phones = {"555-0100"};
  TV_ASSIGN(std::string id, create_item(service, client, model::Op{contact}));
  TV_ASSIGN(auto listed, service.find_contacts(client, 1));
  std::optional<model::Contact> first;
  if (const auto* c = with_id(listed, id)) first = *c;

  // Starts from the full contact, so the company is the one field that changes, and takes the
  // server's id in place of the local one.
  model::Contact changed = contact;
  changed.id = id;
  changed.company = "Changed";
  // Kept in a variable instead of passed to TV_TRY: a refused update becomes the update= text, and
  // the contact is still listed and deleted afterwards.
  auto update = service.apply_item_op(client, model::Op{changed}, false);
  std::string update_text = update.ok() ? "ok" : update.error().message();
  TV_ASSIGN(auto again, service.find_contacts(client, 1));
  const auto* second = with_id(again, id);

  TV_TRY(service.call(client, delete_body(id, "SendToNone")).reply);
  TV_ASSIGN(auto after, service.find_contacts(client, 1));
  line("write  contact: created=" + std::string(bool_text(first.has_value())) +
       " name=" + quoted(first ? &first->display_name : nullptr) +
       " email=" + bool_text(first && !first->emails.empty()) +
       " phone=" + bool_text(first && !first->phones.empty()) +
       " company=" + quoted(first ? &first->company : nullptr) + " update=" + update_text +
       " company_after=" + quoted(second ? &second->company : nullptr) +
       " deleted=" + bool_text(!with_id(after, id)));
  return {};
}

// The context borrows the service by pointer, so the service has to outlive it. Sharing one
// service lets the connection test and the item calls work through the same object.
imap::RegistryContext registry(Service& service) {
  imap::RegistryContext context;
  context.ews = &service;
  return context;
}

// The rule the round trip creates: it can't match real mail (its sender is
// under .invalid) and says in its name that it may go.
settings::Rule test_rule() {
  settings::Rule rule;
  rule.name = "Tamsivane rules check (safe to delete)";
  rule.enabled = true;
  rule.query = "subject:\"tamsivane rules check\" from:a@test.invalid in:inbox";
  // The same mailbox number is passed to export_rule and import_rule.
  rule.mailboxes = {1};
  rule.actions.dest.v = settings::Dest::Archive{};
  rule.actions.mark_read = true;
  rule.actions.category = "Tamsivane check";
  // same_actions insists on this flag in the rule that comes back.
  rule.stop = true;
  rule.server = true;
  return rule;
}

// Compares the actions one by one, and asks of the returned rule that stop is set without looking
// at the sent one. Name and query aren't compared. A new kind of action has to be added here, or
// its loss on the way would go unnoticed.
bool same_actions(const settings::Rule& back, const settings::Rule& sent) {
  const auto& a = back.actions;
  const auto& b = sent.actions;
  return a.mark_read == b.mark_read && a.flag == b.flag && a.mute == b.mute && a.dest == b.dest &&
         a.category == b.category && a.forward_to == b.forward_to && back.stop;
}

// The pointer leads into the answer, which must stay alive while it is used. Callers read null as
// no rules.
const util::json::Value* rules_of(const util::json::Value& answer) {
  return util::json::json_array(answer, "rules");
}

// Takes null so that a member lookup can be passed straight in. A number in quotes, such as "42",
// gives nullopt: the id must be a JSON integer.
std::optional<int64_t> integer_id(const util::json::Value* v) {
  if (v == nullptr || v->kind != util::json::Kind::Int) return std::nullopt;
  return v->integer;
}

// Steps that follow a created rule; every outcome still deletes it.
Status after_create(const settings::Account& account, const std::string& password, int64_t id,
                    const settings::Rule& sent) {
  TV_ASSIGN(auto listing,
            vnr_request(account.ews_url, account.username, password, "GET", kRules, std::nullopt));
  const util::json::Value* listed = nullptr;
  // The id is compared as an optional, so a rule without an integer id is nullopt and can't equal
  // the one sought.
  if (const auto* rules = rules_of(listing))
    for (const auto& rule : rules->items)
      if (integer_id(util::json::json_member(rule, "id")) == id) {
        // Points into listing, which therefore has to live until the query is compared further
        // down.
        listed = &rule;
        break;
      }
  if (listed == nullptr) return util::Error("the new rule isn't listed");
  auto back = vnr_rules::import_rule(std::to_string(id), *listed, 1, {}, kCheckTags);
  if (!back.ok()) return util::Error("import: " + back.error().message());
  if (!same_actions(*back, sent))
    return util::Error("the rule came back different: " + settings::debug_text(back->actions));
  line("  created rule " + std::to_string(id) + ": " + vnr_rules::describe_rule(*listed));

  // The body is just {"enabled":false}; the query is left out on purpose of the test, which is
  // that the server keeps what wasn't sent.
  auto off = util::json::make_object();
  util::json::set_member(off, "enabled", util::json::make_bool(false));
  TV_ASSIGN(auto put, vnr_request(account.ews_url, account.username, password, "PUT",
                                  std::string(kRules) + "/" + std::to_string(id),
                                  util::json::write_sorted(off)));
  // Stands for a missing query, so that two answers without one compare as equal.
  const util::json::Value null;
  const auto* rule = util::json::json_member(put, "rule");
  const auto* enabled = rule ? util::json::json_member(*rule, "enabled") : nullptr;
  const auto* query = rule ? util::json::json_member(*rule, "query") : nullptr;
  const auto* listed_query = util::json::json_member(*listed, "query");
  // Needs a JSON boolean that is false; a missing member or a 0 doesn't count. The query in the
  // answer must equal the one listed before the switch.
  bool switched =
      enabled && enabled->kind == util::json::Kind::Bool && !enabled->boolean &&
      util::json::same_value(query ? *query : null, listed_query ? *listed_query : null);
  if (!switched) return util::Error("switching it off changed more than that");
  line("  switched it off");
  return {};
}

}  // namespace

const char* const kVnrCheckUsage =
    "usage: VNR_PASSWORD=... tamsivane vnr-check you@example.com [--write-test] [--shared] "
    "[--rules] [--gal]\n"
    "       tamsivane vnr-check you@example.com --browser [--write-test] [--shared] [--rules] "
    "[--gal]   (passkey, Microsoft 365)\n";

// Two kinds of nothing give the same error: no result at all and an empty list. In each pair the
// second value is the new id.
Result<std::string> first_new_id(const std::optional<IdPairs>& result) {
  if (!result || result->empty()) return util::Error("no id came back");
  return result->front().second;
}

// The address is printed before the browser is tried, so a failed opening can be ignored: the user
// can still copy it. Setting the variable to any value, even an empty one, stops the opening.
void open_sign_in_page(const std::string& address) {
  line("open   " + address);
  if (std::getenv("TAMSIVANE_VNR_NO_OPEN") == nullptr) (void)util::open_address(address);
}

// One time gives both the tag and the start: now = 1,700,000,000 makes "tvn-check-1700000000" and
// 1,700,259,200. The first part to fail ends the test, so a contact is written only after event
// and task went through.
Status check_write(Service& service, const EwsClient& client, int64_t now) {
  const std::string tag = "tvn-check-" + std::to_string(now);
  const int64_t start = now + kWriteLead;
  TV_TRY(write_event(service, client, tag, start));
  TV_TRY(write_task(service, client, tag, start));
  return write_contact(service, client, tag);
}

Status check_shared_mailboxes(Service& service, const settings::Account& account,
                              const std::string& password) {
  TV_ASSIGN(auto shared, list_shared_mailboxes(account.ews_url, account.username, password));
  line("shared " + std::to_string(shared.size()) + " mailbox(es)");
  for (const auto& mailbox : shared) {
    // The copy keeps the server and takes a user name made from the owner's name and the shared
    // address; the owner's password opens it. The caller's account stays as it was.
    settings::Account copy = account;
    copy.username = imap::shared_mailbox_key(account.username, mailbox.address);
    TV_ASSIGN(size_t folders, imap::test_connection(copy, password, registry(service)));
    TV_ASSIGN(auto client, service.client_for_mailbox(copy.ews_url, copy.username, password));
    int64_t now = store::unix_now();
    TV_ASSIGN(Counts counts, count_items(service, client, now));
    line("  " + mailbox.address + " (" + mailbox.display_name + "): " + std::to_string(folders) +
         " folders, " + std::to_string(counts.events) + " events, " + std::to_string(counts.tasks) +
         " tasks, " + std::to_string(counts.contacts) + " contacts");
    // Writing to shared mailboxes has its own switch in the environment: --write-test alone leaves
    // them untouched.
    if (std::getenv("VNR_SHARED_WRITE") != nullptr) TV_TRY(check_write(service, client, now));
  }
  return {};
}

// An absent book is an answer, not a failure: it is printed and the check succeeds. An empty book
// is different and prints 0 entries.
Status check_address_book(const settings::Account& account, const std::string& password,
                          const std::string& address) {
  TV_ASSIGN(auto book, fetch_address_book(account.ews_url, account.username, password, 0, address));
  if (!book) {
    line("gal    this server doesn't offer its address book to mail programs yet");
    return {};
  }
  line("gal    " + std::to_string(book->size()) + " entries");
  // Both limits are needed, as the book may be shorter than kBookLines. With 11 entries, 8 are
  // printed and the closing line says 3 more.
  for (size_t i = 0; i < book->size() && i < kBookLines; ++i) {
    const auto& c = (*book)[i];
    line("  " + c.display_name + " <" + (c.emails.empty() ? "" : c.emails.front()) + ">" +
         (c.job_title.empty() ? "" : "  (" + c.job_title + ")"));
  }
  if (book->size() > kBookLines)
    line("  \u2026 and " + std::to_string(book->size() - kBookLines) + " more");
  return {};
}

// Without round_trip this only reads and lists. With it, a rule is created, read back, switched
// off and deleted.
Status check_rules(const settings::Account& account, const std::string& password, bool round_trip) {
  TV_ASSIGN(auto listing,
            vnr_request(account.ews_url, account.username, password, "GET", kRules, std::nullopt));
  const auto* rules = rules_of(listing);
  line("rules  " + std::to_string(rules ? rules->items.size() : 0) + " on the server");
  if (rules)
    for (const auto& raw : rules->items) {
      auto rule = server_rules::parse_server_rule(raw);
      line("  " + rule.name + (rule.enabled ? "" : " (off)") + ": " +
           server_rules::describe_graph_rule(rule));
    }
  if (!round_trip) return {};

  const settings::Rule sent = test_rule();
  TV_ASSIGN(auto exported, vnr_rules::export_rule(sent, 1, "this mailbox", 1, kCheckTags));
  TV_ASSIGN(auto created, vnr_request(account.ews_url, account.username, password, "POST", kRules,
                                      util::json::write_sorted(exported)));
  const auto* rule = util::json::json_member(created, "rule");
  auto id = integer_id(rule ? util::json::json_member(*rule, "id") : nullptr);
  // Without an id there is nothing to address a delete to, so the whole answer goes into the error
  // to show what the server said.
  if (!id) return util::Error("no rule id in " + util::json::write_in_order(created));

  // Held back instead of returned at once, so the delete runs first.
  Status outcome = after_create(account, password, *id, sent);
  auto deleted = vnr_request(account.ews_url, account.username, password, "DELETE",
                             std::string(kRules) + "/" + std::to_string(*id), std::nullopt);
  // A failed delete takes precedence over the outcome of the steps before it, since it means the
  // test rule may still be on the server.
  if (!deleted.ok()) return std::move(deleted).error();
  line("  deleted it");
  return outcome;
}

namespace {

// Three ways of signing in each fill account and client, and the checks below them are shared.
// VNR_LOGIN comes first, then --browser, then autodiscover with the password. Needs at least one
// argument, which vnr_check_main ensures.
Status run(const std::vector<std::string>& args) {
  const std::string& address = args.front();
  // Flags are looked up as whole words, so their order and repeats don't matter, and an unknown
  // one is passed over in silence.
  std::set<std::string> words(args.begin(), args.end());
  auto has = [&](const char* word) { return words.count(word) > 0; };
  std::string password = env_text("VNR_PASSWORD").value_or("");
  std::optional<std::string> login = env_text("VNR_LOGIN");
  // A login without '!' is treated as unset, and the choice falls to the other two ways.
  if (login && login->find('!') == std::string::npos) login.reset();

  Service service;
  settings::Account account;
  EwsClient client;
  std::string book_address = address;
  if (login) {
    TV_ASSIGN(auto server, discover_vintrelay_server(address));
    std::string host = server.base;
    while (host.rfind("https://", 0) == 0) host.erase(0, 8);
    account = imap::preset_account("vintrelay", address, "", false);
    account.imap_host = host;
    account.username = *login;
    account.ews_url = "https://" + host + "/EWS/Exchange.asmx";
    TV_ASSIGN(size_t folders, imap::test_connection(account, password, registry(service)));
    line("mail   " + std::to_string(folders) + " folders over IMAP");
    TV_ASSIGN(client, service.client_for_mailbox(account.ews_url, *login, password));
  } else if (has("--browser")) {
    TV_ASSIGN(auto server, discover_vintrelay_server(address));
    line("server " + server.base + "  (Microsoft 365: " + yes_no(server.microsoft) +
         ", passkeys: " + yes_no(server.passkeys) + ")");
    // The sign-in takes a flag that can cancel it; nothing here sets it, so the command waits
    // until the sign-in itself ends.
    std::atomic<bool> never{false};
    TV_ASSIGN(auto connection, vintrelay_browser_sign_in(server, open_sign_in_page, never));
    // Prints just the part of the user name before '!'; without a '!' the whole name is shown.
    line("signed in as " + connection.email + " (" + connection.name +
         "), this computer's sign-in: " + connection.user.substr(0, connection.user.find('!')));
    // With the base overridden, the check ends as a success once signed in, before any mailbox is
    // opened; the other flags have no effect then.
    if (vnr_base_override()) return {};
    account = imap::preset_account("vintrelay", connection.email, "", false);
    account.imap_host = connection.host;
    account.imap_port = connection.port;
    account.username = connection.user;
    account.ews_url = connection.url;
    // Replaces the password from the environment, so the shared, address book and rules checks
    // below use the one the sign-in gave.
    password = connection.password;
    book_address = connection.email;
    TV_ASSIGN(size_t folders, imap::test_connection(account, password, registry(service)));
    line("mail   " + std::to_string(folders) + " folders over IMAP");
    TV_ASSIGN(client, service.client_for_mailbox(connection.url, connection.user, password));
  } else {
    TV_ASSIGN(auto found, autodiscover(address, password));
    line("server " + found.host + "  (" + found.ews_url + ")");
    line("name   " + (found.display_name.empty() ? std::string("(none)") : found.display_name));
    account = imap::preset_account("vintrelay", address, "", false);
    account.imap_host = found.host;
    account.ews_url = found.ews_url;
    TV_ASSIGN(size_t folders, imap::test_connection(account, password, registry(service)));
    line("mail   " + std::to_string(folders) + " folders over IMAP");
    client = EwsClient{found.ews_url, address, password, ""};
  }

  const int64_t now = store::unix_now();
  TV_ASSIGN(auto events, service.find_events(client, 1, now, now + kCountWindow));
  line("events " + std::to_string(events.size()) + " in the next 120 days");
  TV_ASSIGN(auto tasks, service.find_tasks(client, 1));
  line("tasks  " + std::to_string(tasks.size()));
  TV_ASSIGN(auto contacts, service.find_contacts(client, 1));
  line("people " + std::to_string(contacts.size()));

  if (has("--write-test")) TV_TRY(check_write(service, client, now));
  if (has("--shared")) TV_TRY(check_shared_mailboxes(service, account, password));
  if (has("--gal")) TV_TRY(check_address_book(account, password, book_address));
  // The round trip needs both flags; --rules alone changes nothing on the server.
  if (has("--rules")) TV_TRY(check_rules(account, password, has("--write-test")));
  return {};
}

}  // namespace

// Exit codes: 0 when all checks asked for went through, 1 when one failed, 2 when no address was
// given.
int vnr_check_main(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fputs(kVnrCheckUsage, stderr);
    return 2;
  }
  auto outcome = run(args);
  if (outcome.ok()) return 0;
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", outcome.error().full().c_str());
  return 1;
}

}  // namespace ews
