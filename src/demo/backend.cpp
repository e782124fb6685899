/*
 * Plays a mail server offline: it seeds folders, invents incoming mail and answers requests from
 * the local store. sync_folder hands a new message to the engine's page callback and stores its
 * body itself, while apply_op writes a sent message straight to the store. Rules and categories
 * are JSON texts in the settings, and each change reads the whole list, edits it and writes it
 * back. Folder changes likewise pass the full list to store::sync_folders. Two atomics are shared
 * between calls: counter_ numbers messages and seeds the random content, and last_delivery_ paces
 * the deliveries.
 */
#include "demo/backend.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "demo/content.hpp"
#include "markdown/markdown.hpp"
#include "model/html_text.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "util/unicode.hpp"

namespace demo {

using engine::Bytes;
using engine::IdRenames;
using engine::MasterCategory;
using util::Error;

namespace {

constexpr const char* kSharedRulesRefusal =
    "Exchange rules can only be managed for your own mailbox (Microsoft Graph doesn't allow it for shared "
    "mailboxes).";

bool is_shared(const store::Mailbox& m) { return m.kind != store::MailboxKind::Primary; }

// Gives the text up to its first space, or all of it when there is none: "Help Desk" becomes
// "Help".
std::string before_space(std::string_view s) {
  auto sp = s.find(' ');
  return std::string(sp == std::string_view::npos ? s : s.substr(0, sp));
}

// The first n code points.
std::string first_chars(std::string_view s, size_t n) {
  size_t pos = 0;
  // Steps by code point, so the cut never falls inside a UTF-8 sequence; a text shorter than n
  // comes back whole.
  for (size_t i = 0; i < n && pos < s.size(); ++i) util::next_code_point(s, pos);
  return std::string(s.substr(0, pos));
}

// Turns plain text into HTML element content. Each input character is looked at once, so the
// ampersands of the entities written here aren't escaped again. Quotation marks stay as they are,
// so the result doesn't suit an attribute value.
std::string escape_quoted(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
  return out;
}

int64_t sequence_of(const nlohmann::json& rule) {
  auto it = rule.find("sequence");
  // A rule with no whole number here counts as 0 and so sorts ahead of those with a positive
  // sequence.
  if (it == rule.end() || !it->is_number_integer()) return 0;
  return it->get<int64_t>();
}

// The stored rules, or none when the value is absent or isn't an array.
std::vector<nlohmann::json> stored_rules(store::Store& db) {
  auto text = store::get_setting(db, kServerRulesKey);
  if (!text) return {};
  // With exceptions turned off, unreadable text gives a discarded value, which isn't an array and
  // so ends as an empty list.
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (!parsed.is_array()) return {};
  return std::vector<nlohmann::json>(parsed.begin(), parsed.end());
}

util::Status write_rules(store::Store& db, std::vector<nlohmann::json> rules) {
  // The stable sort keeps rules of equal sequence in list order. save_server_rule appends, so a
  // rule saved with sequence 1 lands after the others that have 1.
  std::stable_sort(rules.begin(), rules.end(),
                   [](const nlohmann::json& a, const nlohmann::json& b) { return sequence_of(a) < sequence_of(b); });
  nlohmann::json array = nlohmann::json::array();
  for (auto& r : rules) array.push_back(std::move(r));
  // The replace handler writes a substitute character for invalid UTF-8, where the default one
  // would throw out of dump.
  return store::set_setting(db, kServerRulesKey, array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void remove_rule(std::vector<nlohmann::json>& rules, const std::string& id) {
  std::erase_if(rules, [&](const nlohmann::json& r) {
    // A stored rule without a text id matches nothing and is kept.
    auto it = r.find("id");
    return it != r.end() && it->is_string() && it->get<std::string>() == id;
  });
}

// Falls back to the defaults when nothing is stored, and also when a single entry is malformed, so
// a partly readable list is never returned. A stored empty array is valid and stays empty:
// deleting the last tag doesn't bring the defaults back.
std::vector<DemoCategory> stored_categories(store::Store& db) {
  auto text = store::get_setting(db, kCategoriesKey);
  if (!text) return default_categories();
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (!parsed.is_array()) return default_categories();
  std::vector<DemoCategory> out;
  for (const auto& e : parsed) {
    if (!e.is_array() || e.size() != 3 || !e[0].is_string() || !e[1].is_string() || !e[2].is_string())
      return default_categories();
    out.push_back({e[0].get<std::string>(), e[1].get<std::string>(), e[2].get<std::string>()});
  }
  return out;
}

}  // namespace

std::vector<DemoCategory> default_categories() {
  // Indexed by the position in CATEGORIES, so that list may hold at most six names unless colours
  // are added here.
  static const char* colors[] = {"preset0", "preset1", "preset3", "preset4", "preset7", "preset8"};
  std::vector<DemoCategory> out;
  for (size_t i = 0; i < CATEGORIES.size(); ++i)
    out.push_back({"demo-cat-" + std::to_string(i), std::string(CATEGORIES[i]), colors[i]});
  return out;
}

// Writes each category as an array of id, name and color. stored_categories accepts exactly this
// shape, so a change here needs one there, and lists already stored must still be readable.
std::string write_categories(const std::vector<DemoCategory>& list) {
  util::json::Writer w;
  w.begin_array();
  for (const auto& c : list) w.begin_array().str(c.id).str(c.name).str(c.color).end_array();
  w.end_array();
  return w.take();
}

DemoBackend::DemoBackend() : DemoBackend(Options{}) {}

DemoBackend::DemoBackend(Options options) : options_(std::move(options)) {
  // Starting from the clock instead of zero keeps new message ids apart from those an earlier run
  // left in the store, as long as that run numbered fewer messages than seconds have passed since
  // it started.
  counter_.store(static_cast<uint64_t>(now()));
  // The first new message therefore comes a full delivery interval after construction, not at the
  // first sync.
  last_delivery_.store(now());
}

int64_t DemoBackend::now() const { return options_.clock ? options_.clock() : store::unix_now(); }

std::string DemoBackend::kind_name() const { return "Demo (offline)"; }

util::Result<engine::SignedInUser> DemoBackend::signed_in_user() {
  return engine::SignedInUser{std::string(kUserAddress), std::string(kUserName)};
}

util::Result<engine::UserProfile> DemoBackend::my_profile() {
  // The given name ends at the first space and the surname starts after the last one, so middle
  // names appear only in displayName. With no space, both are the whole name.
  const std::string name(kUserName);
  return engine::UserProfile{
      {"displayName", name},
      {"givenName", name.substr(0, name.find(' '))},
      {"surname", name.substr(name.rfind(' ') + 1)},
      {"jobTitle", std::string(kUserTitle)},
      {"department", std::string(kUserDepartment)},
      {"companyName", std::string(kOrgName)},
      {"officeLocation", std::string(kOrgCity)},
      {"city", std::string(kOrgCity)},
      {"state", std::string(kOrgState)},
      {"mail", std::string(kUserAddress)},
      {"businessPhone", std::string(kUserPhone)},
  };
}

util::Result<std::string> DemoBackend::resolve_shared_mailbox(const std::string& address) {
  auto at = address.find('@');
  if (at == std::string::npos) return Error("'" + address + "' is not an email address");
  // Addresses are compared without regard to ASCII case, and the display name is what a match
  // returns. The two shared mailboxes are tried before the people.
  if (util::ascii_iequals(address, kHelpdeskAddress)) return std::string(kHelpdeskName);
  if (util::ascii_iequals(address, kBillingAddress)) return std::string(kBillingName);
  // Colleagues in the sample organisation may have shared theirs; any other
  // address has no mailbox behind it, as the real service would answer.
  for (const Person& person : PEOPLE)
    if (person.domain == kOrgDomain && util::ascii_iequals(address, person.address()))
      return std::string(person.name);
  return Error("There's no mailbox at " + address +
               " that you have Full Access to. Check the address.");
}

util::Result<std::vector<store::Folder>> DemoBackend::list_folders(const store::Mailbox& mailbox,
                                                                  store::Store& db) {
  return seed_mailbox(mailbox, db);
}

util::Result<std::optional<std::string>> DemoBackend::sync_folder(const store::Mailbox& mailbox,
                                                                  const store::Folder& folder,
                                                                  std::optional<int64_t>, int64_t,
                                                                  store::Store& db,
                                                                  const engine::PageFn& on_page) {
  // The token is the same on each call and the one passed in is ignored: whether something new
  // arrives depends on the clock, not on how far the caller has read. Folders other than the inbox
  // never receive anything here.
  const std::optional<std::string> token = std::string("demo");
  if (folder.well_known != std::optional<std::string>("inbox")) return token;
  // Unsigned, so a clock set back counts as a long time.
  const uint64_t elapsed = static_cast<uint64_t>(now() - last_delivery_.load());
  if (elapsed < static_cast<uint64_t>(options_.delivery_interval_s)) return token;
  // Moved on before the message is built, so a delivery that fails below also waits a full
  // interval. After a clock set back by 10 seconds, elapsed is 2^64 - 10, one message is
  // delivered, and counting resumes from the new time.
  last_delivery_.store(now());

  // The lowest bit is set so that the seed is never zero. The subject, its filled-in parts, the
  // sender and the body all draw on this one generator, so adding or moving a draw changes what
  // follows it.
  DemoRng rng(counter_.load() | 1);
  const uint64_t x1 = rng.next();
  const uint64_t x2 = rng.next();
  std::string tmpl;
  // The remainders are table positions: % 20 gives 0 to 19, so each divisor must not exceed the
  // length of its subject table.
  switch (kind_of(mailbox)) {
    case DemoKind::Primary: tmpl = PRIMARY_SUBJECTS[x2 % 20]; break;
    case DemoKind::Billing: tmpl = BILLING_SUBJECTS[x2 % 8]; break;
    case DemoKind::HelpDesk: tmpl = std::string(HELPDESK_SUBJECTS[x2 % 10]); break;
  }
  const std::string subject = expand_template(tmpl, rng);
  const Person& sender = PEOPLE[x1 % 20];
  const std::string greeting = before_space(mailbox.display_name);
  const std::string html = body_html(rng, greeting, sender.name, subject);
  const std::string text = model::html_to_text(html);

  // fetch_add returns the old value and moves on in one step, so two calls at the same time can't
  // get the same number. apply_op takes its numbers from the same counter.
  const uint64_t n = counter_.fetch_add(1);
  store::Message m;
  m.id = "demo-" + std::to_string(mailbox.id) + "-m" + std::to_string(n);
  m.mailbox_id = mailbox.id;
  m.folder_id = folder.id;
  // Its own id as conversation id makes the message start a new conversation; a reply sent from
  // apply_op takes this value over.
  m.conversation_id = m.id;
  m.subject = subject;
  m.from_name = std::string(sender.name);
  m.from_addr = sender.address();
  m.to = {{mailbox.display_name, mailbox.address}};
  m.received = now();
  // The preview skips the first line of the text and joins the others with spaces: "Hello", "a"
  // and "b" on three lines give "a b". A text of one line leaves it empty.
  std::string rest;
  if (auto nl = text.find('\n'); nl != std::string::npos) {
    std::string_view tail = std::string_view(text).substr(nl + 1);
    for (size_t pos = 0; pos <= tail.size();) {
      size_t end = tail.find('\n', pos);
      if (end == std::string_view::npos) end = tail.size();
      if (pos) rest += ' ';
      rest += tail.substr(pos, end - pos);
      pos = end + 1;
    }
  }
  m.preview = first_chars(rest, 200);
  m.is_read = false;

  // The message is handed over before its body is stored, and a callback that fails ends the call
  // here with no body written.
  TV_TRY(on_page({m}, {}, {}));
  store::MessageBody b;
  b.message_id = m.id;
  b.is_html = true;
  b.content = html;
  b.text = text;
  (void)store::put_body(db, b);  // generated again on demand when this fails
  // The engine's writer stores the page on its own thread, often after this
  // count: the new message counts whether it is stored yet or not.
  TV_TRY(store::recount_folder(db, folder.id, m.id));
  return token;
}

util::Result<store::MessageBody> DemoBackend::fetch_body(const store::Mailbox&, const std::string& message_id,
                                                        store::Store& db) {
  TV_ASSIGN(auto cached, store::get_body(db, message_id));
  // A stored body returns at once; only a generated one goes through the delay below. The
  // generated body is returned without being stored here.
  if (cached) return *cached;
  TV_ASSIGN(auto message, store::get_message(db, message_id));
  if (!message) return Error("message gone");
  std::string html = fetched_body_html(*message);
  std::this_thread::sleep_for(options_.body_delay);
  store::MessageBody b;
  b.message_id = message_id;
  b.is_html = true;
  // The text must be taken before the next line moves html away.
  b.text = model::html_to_text(html);
  b.content = std::move(html);
  // A seeded row shows this already; one written otherwise learns it here.
  b.preview = first_words(b.text, 40);
  return b;
}

std::vector<model::Attachment> sent_attachments(
    const std::vector<model::OutAttachment>& attachments, const std::string& message_id) {
  std::vector<model::Attachment> out;
  out.reserve(attachments.size());
  for (size_t i = 0; i < attachments.size(); ++i) {
    model::Attachment x;
    // The index makes the id unique within the message: the second attachment of "demo-1-m7"
    // becomes "demo-1-m7-a1". Only the description is carried over, not the bytes.
    x.id = message_id + "-a" + std::to_string(i);
    x.name = attachments[i].name;
    x.content_type = attachments[i].content_type;
    x.size = attachments[i].size;
    out.push_back(std::move(x));
  }
  return out;
}

util::Result<Bytes> DemoBackend::fetch_attachment(const store::Mailbox&, const std::string&,
                                                 const model::Attachment& attachment) {
  // Made from the name, because sent_attachments keeps no content; the length therefore doesn't
  // follow attachment.size.
  std::string text = "Demo attachment: " + attachment.name + "\n";
  return Bytes(text.begin(), text.end());
}

util::Result<std::optional<IdRenames>> DemoBackend::apply_op(const store::Mailbox&, const model::Op& op,
                                                            store::Store& db) {
  // Send is the one operation that does something here. The others succeed with no renamed ids and
  // leave the store untouched.
  const auto* send = std::get_if<model::Op::Send>(&op.value);
  if (!send) return std::optional<IdRenames>{};
  TV_ASSIGN(auto mailbox, store::get_mailbox(db, send->from_mailbox));
  if (!mailbox) return Error("no mailbox");
  TV_ASSIGN(auto sent_folder, store::folder_by_well_known(db, mailbox->id, "sentitems"));
  if (!sent_folder) {
    // Sent before the mailbox's first pass stored its folders: they are this
    // server's own, so they are seeded now rather than the message dropped.
    TV_TRY(seed_mailbox(*mailbox, db));
    // Looked up again because seeding may just have created the folder; if it is still absent, the
    // send fails instead of storing a message without a folder.
    TV_ASSIGN(sent_folder, store::folder_by_well_known(db, mailbox->id, "sentitems"));
    if (!sent_folder) return Error("The mailbox has no Sent Items folder");
  }

  const uint64_t n = counter_.fetch_add(1);
  store::Message m;
  m.id = "demo-" + std::to_string(mailbox->id) + "-m" + std::to_string(n);
  const std::string text = send->quoted.empty() ? send->body : send->body + "\n\n" + send->quoted;
  // Needs m.id, from which the attachment ids are built, and must come before has_attachments is
  // set and the list is moved into the body.
  std::vector<model::Attachment> attachments = sent_attachments(send->attachments, m.id);
  m.conversation_id = m.id;
  if (send->reply) {
    auto earlier = store::get_message(db, send->reply->second);
    // A reply joins the conversation of the message it answers. If that message is gone or can't
    // be read, the reply keeps its own id as conversation and is still sent.
    if (earlier.ok() && *earlier) m.conversation_id = (*earlier)->conversation_id;
  }
  m.mailbox_id = mailbox->id;
  m.folder_id = *sent_folder;
  m.subject = send->subject;
  m.from_name = mailbox->display_name;
  m.from_addr = mailbox->address;
  m.to = send->to;
  m.cc = send->cc;
  m.received = now();
  // Unlike a delivered message, a sent one is previewed from its first line on, and its line
  // breaks are kept.
  m.preview = first_chars(text, 200);
  m.is_read = true;
  m.has_attachments = !attachments.empty();
  m.importance = send->importance;
  TV_TRY(store::upsert_messages(db, {m}));

  // The three parts come in different forms: the body is converted according to the markdown
  // setting, the signature is HTML already and goes in as it is, and the quoted text is plain and
  // must be escaped.
  std::string content = "<html><body><div>" + markdown::body_to_html(send->body, send->markdown) + "</div>";
  if (!send->signature_html.empty()) content += "<br><div id=\"Signature\">" + send->signature_html + "</div>";
  if (!send->quoted.empty()) content += "<hr><div id=\"divRplyFwdMsg\">" + escape_quoted(send->quoted) + "</div>";
  content += "</body></html>";
  store::MessageBody b;
  b.message_id = m.id;
  b.is_html = true;
  b.content = std::move(content);
  b.text = text;
  b.attachments = std::move(attachments);
  TV_TRY(store::put_body(db, b));
  // Comes after the message is stored, so that the count includes it.
  TV_TRY(store::recount_folder(db, *sent_folder));
  return std::optional<IdRenames>{};
}

util::Result<std::vector<engine::ServerRuleJson>> DemoBackend::list_server_rules(const store::Mailbox& mailbox,
                                                                                store::Store& db) {
  if (is_shared(mailbox)) return Error(kSharedRulesRefusal);
  std::vector<engine::ServerRuleJson> out;
  for (const auto& r : stored_rules(db)) out.push_back(r.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return out;
}

util::Result<std::string> DemoBackend::save_server_rule(const store::Mailbox& mailbox,
                                                       const std::optional<std::string>& existing_id,
                                                       const engine::ServerRuleJson& rule, store::Store& db) {
  if (is_shared(mailbox)) return Error(kSharedRulesRefusal);
  auto rules = stored_rules(db);
  auto copy = nlohmann::json::parse(rule, nullptr, false);
  if (!copy.is_object()) return Error("The rule isn't a JSON object");
  std::string id;
  // An id that is no longer in the list is treated as none: the rule is added under a new id, so
  // callers must go on with the id returned, not the one they passed.
  const bool known = existing_id && std::any_of(rules.begin(), rules.end(), [&](const nlohmann::json& r) {
                       auto it = r.find("id");
                       return it != r.end() && it->is_string() && it->get<std::string>() == *existing_id;
                     });
  if (known) {
    id = *existing_id;
    remove_rule(rules, id);
  } else {
    // With two rules stored at second 1700000000 this gives "demo-rule-1700000000-3". The list
    // size tells apart rules added one after another within the same second.
    id = "demo-rule-" + std::to_string(now()) + "-" + std::to_string(rules.size() + 1);
  }
  // These three overwrite whatever the caller's JSON carries, so the stored id always matches the
  // returned one.
  copy["id"] = id;
  copy["isReadOnly"] = false;
  copy["hasError"] = false;
  rules.push_back(std::move(copy));
  TV_TRY(write_rules(db, std::move(rules)));
  return id;
}

util::Status DemoBackend::delete_server_rule(const store::Mailbox& mailbox, const std::string& rule_id,
                                            store::Store& db) {
  if (is_shared(mailbox)) return Error(kSharedRulesRefusal);
  auto rules = stored_rules(db);
  // An unknown id removes nothing, and the call still succeeds after writing the list back.
  remove_rule(rules, rule_id);
  return write_rules(db, std::move(rules));
}

util::Result<std::vector<std::pair<std::string, std::string>>> DemoBackend::raw_headers(const store::Mailbox&,
                                                                                       const std::string&,
                                                                                       store::Store&) {
  // Demo messages have no transport headers; the empty list is a success, not an error.
  return std::vector<std::pair<std::string, std::string>>{};
}

util::Result<std::vector<store::Folder>> DemoBackend::cached_folders(const store::Mailbox& mailbox,
                                                                    store::Store& db) {
  return store::folders_of_mailbox(db, mailbox.id);
}

util::Status DemoBackend::create_folder(const store::Mailbox& mailbox, const std::optional<std::string>& parent_id,
                                       const std::string& name, store::Store& db) {
  TV_ASSIGN(auto folders, cached_folders(mailbox, db));
  // A name only has to be unique among folders with the same parent; two folders without a parent
  // count as siblings too. Case is ignored for ASCII letters only.
  for (const auto& f : folders)
    if (f.parent_id == parent_id && util::ascii_iequals(f.name, name))
      return Error("A folder with that name already exists here.");
  store::Folder f;
  f.id = "demo-" + std::to_string(mailbox.id) + "-u" + std::to_string(now()) + "-" + std::to_string(folders.size());
  f.mailbox_id = mailbox.id;
  f.parent_id = parent_id;
  f.name = name;
  folders.push_back(std::move(f));
  return store::sync_folders(db, mailbox.id, folders);
}

util::Status DemoBackend::rename_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                                       const std::string& name, store::Store& db) {
  TV_ASSIGN(auto folders, cached_folders(mailbox, db));
  bool found = false;
  for (auto& f : folders) {
    if (f.id == folder_id) {
      f.name = name;
      found = true;
    }
  }
  if (!found) return Error("Folder not found");
  return store::sync_folders(db, mailbox.id, folders);
}

util::Status DemoBackend::delete_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                                       store::Store& db) {
  TV_ASSIGN(auto folders, cached_folders(mailbox, db));
  std::optional<std::string> deleted_items;
  for (const auto& f : folders)
    if (f.well_known == std::optional<std::string>("deleteditems")) deleted_items = f.id;
  // Moving Deleted Items under itself would make it its own parent.
  if (deleted_items == folder_id) return Error("The Deleted Items folder can't be deleted");
  bool found = false;
  for (auto& f : folders) {
    if (f.id == folder_id) {
      // Deleting only changes the parent: the folder keeps its id, so its messages and subfolders
      // move along with it into Deleted Items.
      f.parent_id = deleted_items;
      found = true;
    }
  }
  if (!found) return Error("Folder not found");
  return store::sync_folders(db, mailbox.id, folders);
}

util::Result<std::optional<std::vector<MasterCategory>>> DemoBackend::list_categories(const store::Mailbox& mailbox,
                                                                                      store::Store& db) {
  // A shared mailbox gets the engine's "not offered" answer here, while the rule methods return an
  // error with an explanation.
  if (is_shared(mailbox)) return engine::backend::not_offered<std::vector<MasterCategory>>();
  std::vector<MasterCategory> out;
  for (const auto& c : stored_categories(db)) out.push_back({c.id, c.name, c.color});
  return std::optional<std::vector<MasterCategory>>(std::move(out));
}

util::Result<std::string> DemoBackend::create_category(const store::Mailbox&, const std::string& name,
                                                      const std::string& color, store::Store& db) {
  auto list = stored_categories(db);
  for (const auto& c : list)
    if (util::ascii_iequals(c.name, name)) return Error("A tag with that name already exists.");
  std::string id = "demo-cat-" + std::to_string(now()) + "-" + std::to_string(list.size());
  list.push_back({id, name, color});
  // The first change stores the defaults together with the new tag; from then on the stored list
  // is used in place of default_categories.
  TV_TRY(store::set_setting(db, kCategoriesKey, write_categories(list)));
  return id;
}

util::Status DemoBackend::update_category(const store::Mailbox&, const std::string& category_id,
                                         const std::string& color, store::Store& db) {
  // An id that isn't in the list changes nothing, and the call still succeeds once the list is
  // written.
  auto list = stored_categories(db);
  for (auto& c : list) {
    if (c.id == category_id) {
      c.color = color;
      break;
    }
  }
  return store::set_setting(db, kCategoriesKey, write_categories(list));
}

util::Status DemoBackend::delete_category(const store::Mailbox&, const std::string& category_id,
                                         store::Store& db) {
  auto list = stored_categories(db);
  // Removes the tag from the master list only; messages in the store aren't touched here.
  std::erase_if(list, [&](const DemoCategory& c) { return c.id == category_id; });
  return store::set_setting(db, kCategoriesKey, write_categories(list));
}

}  // namespace demo
