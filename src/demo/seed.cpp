/*
 * Builds the sample mail, events, contacts and tasks of one mailbox and writes them to the store
 * in small transactions. seed_mailbox drives it: one generator is passed through each
 * generate_folder call and then to generate_events, so the order of calls and of draws decides the
 * content, and an added or removed draw changes what follows it. generate_folder appends to two
 * vectors owned by seed_mailbox and calls back after each message, which lets the caller write and
 * empty them midway. Ids are made from mailbox, folder key and position, so an interrupted seed
 * can recognise what it wrote before.
 */
#include <date/date.h>
#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "demo/content.hpp"
#include "model/html_text.hpp"
#include "store/bodies.hpp"
#include "store/bulk.hpp"
#include "store/events.hpp"
#include "store/folders.hpp"
#include "store/sqlite.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"
#include "util/time.hpp"
#include "util/unicode.hpp"

namespace demo {

namespace {

// A string without a space comes back whole, and an empty one stays empty. generate_folder uses
// this to get the names in a body's greeting and signature.
std::string before_space(std::string_view s) {
  auto sp = s.find(' ');
  return std::string(sp == std::string_view::npos ? s : s.substr(0, sp));
}

// Unix time of a local wall-clock time that maps to exactly one instant, or 0
// inside a daylight-saving gap or overlap.
int64_t unique_local(date::local_days day, int hour, int minute) {
  // Unix time is local time minus the zone's offset: 09:00 at five hours behind UTC is 09:00 + 5 h
  // = 14:00 UTC. In a gap or overlap two offsets are in play, so none is picked and 0 is returned.
  auto zone = util::local_zone();
  auto local = date::local_seconds(day) + std::chrono::hours(hour) + std::chrono::minutes(minute);
  auto info = zone->get_info(local);
  if (info.result != date::local_info::unique) return 0;
  return (local - info.first.offset).time_since_epoch().count();
}

// The subject tables hold std::string or std::string_view, and generate_folder takes one vector
// type, so both are copied into that.
std::vector<std::string> as_strings(auto const& table) { return std::vector<std::string>(table.begin(), table.end()); }

// Exact, case-sensitive match. generate_folder decides by the sender's address, not by the branch
// that picked it, whether a message gets a notice subject.
bool is_notice_address(std::string_view address) {
  for (const auto& n : NOTICE_SENDERS)
    if (n.address == address) return true;
  return false;
}

// Takes out of a part the messages the cache has already, with their bodies.
util::Status drop_stored(store::Store& db, std::vector<store::Message>& part,
                         std::vector<store::MessageBody>& bodies) {
  // One prepared statement serves all ids of the part. It has to be reset after each step, because
  // SQLite refuses to bind to a statement that is still in the middle of a run.
  TV_ASSIGN(auto has, db.db().cached("SELECT 1 FROM messages WHERE id=?"));
  std::unordered_set<std::string> stored;
  for (const auto& m : part) {
    TV_TRY(has->bind(1, m.id));
    TV_ASSIGN(const bool row, has->step());
    has->reset();
    if (row) stored.insert(m.id);
  }
  // The ids are collected first and both vectors filtered by id afterwards. Positions would not
  // do: older messages have no body, so the two vectors do not line up.
  std::erase_if(part, [&](const store::Message& m) { return stored.count(m.id) != 0; });
  std::erase_if(bodies,
                [&](const store::MessageBody& b) { return stored.count(b.message_id) != 0; });
  return {};
}

}  // namespace

// The joining space is written when the next word starts, so the result has no space at either
// end. With limit 2, "  a  b c" gives "a b": the third word finds words == limit and ends the
// loop. A limit of 0 gives an empty string.
std::string first_words(std::string_view text, size_t limit) {
  std::string out;
  size_t words = 0;
  bool in_word = false;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t c = util::next_code_point(text, pos);
    if (util::is_white_space(c)) {
      in_word = false;
      continue;
    }
    if (!in_word) {
      // Tested at the start of a word only, so the last word allowed is copied in full.
      if (words == limit) break;
      if (words) out += ' ';
      ++words;
      in_word = true;
    }
    // Copies the bytes that next_code_point moved past, so a multi-byte character is kept whole.
    out.append(text.substr(start, pos - start));
  }
  return out;
}

uint64_t mailbox_seed(int64_t mailbox_id) {
  // The result is never 0, which matters because xorshift started at 0 yields 0 for ever: the
  // multiplier is even, so the product is even, and the xor with an odd constant makes it odd. The
  // unsigned product may wrap.
  return (static_cast<uint64_t>(mailbox_id) * 0x123456789ABCull) ^ 0x9E3779B97F4A7C15ull;
}

uint64_t message_seed(std::string_view message_id) {
  uint64_t h = 7;
  // Reading bytes as unsigned keeps the hash the same where char is signed. For "a" (97) it is 7 *
  // 131 = 917, then 917 ^ 97 = 1012, and the final | 1 gives 1013.
  for (unsigned char b : message_id) h = (h * 131) ^ b;
  // Setting the low bit rules out 0, a state the generator could not leave.
  return h | 1;
}

DemoKind kind_of(const store::Mailbox& m) {
  if (m.kind == store::MailboxKind::Primary) return DemoKind::Primary;
  // Any address that starts with these seven lower-case letters counts as billing. Each other
  // mailbox that is not primary is treated as a help desk.
  if (m.address.size() >= 7 && m.address.compare(0, 7, "billing") == 0) return DemoKind::Billing;
  return DemoKind::HelpDesk;
}

store::Folder make_folder(int64_t mailbox_id, std::string_view key, std::string_view name,
                          std::optional<std::string_view> well_known, std::optional<std::string_view> parent_key) {
  store::Folder f;
  // generate_folder builds the same "demo-<mailbox>-<key>" text for a message's folder_id, so the
  // two must change together. Mailbox 3 with key "escalated" and parent key "tickets" gets id
  // "demo-3-escalated" and parent "demo-3-tickets".
  f.id = "demo-" + std::to_string(mailbox_id) + "-" + std::string(key);
  f.mailbox_id = mailbox_id;
  if (parent_key) f.parent_id = "demo-" + std::to_string(mailbox_id) + "-" + std::string(*parent_key);
  f.name = std::string(name);
  if (well_known) f.well_known = std::string(*well_known);
  return f;
}

std::vector<store::Folder> folder_catalogue(int64_t id, DemoKind kind) {
  // seed_mailbox relies on these seven being first and being seven: it fills them by name and
  // treats index 7 onwards as the extra folders. A key must not contain "-", because it is later
  // read back as the text after the id's last dash.
  std::vector<store::Folder> out = {
      make_folder(id, "inbox", "Inbox", "inbox", std::nullopt),
      make_folder(id, "drafts", "Drafts", "drafts", std::nullopt),
      make_folder(id, "sent", "Sent Items", "sentitems", std::nullopt),
      make_folder(id, "deleted", "Deleted Items", "deleteditems", std::nullopt),
      make_folder(id, "archive", "Archive", "archive", std::nullopt),
      make_folder(id, "junk", "Junk Email", "junkemail", std::nullopt),
      make_folder(id, "outbox", "Outbox", "outbox", std::nullopt),
  };
  switch (kind) {
    case DemoKind::Primary: {
      // The lower-cased company name becomes the folder key, so the companies used here must have
      // names without "-".
      const std::string first = util::ascii_lower(kCompanies[0]), second = util::ascii_lower(kCompanies[1]);
      out.push_back(make_folder(id, "projects", "Projects", std::nullopt, std::nullopt));
      out.push_back(make_folder(id, first, std::string(kCompanies[0]) + " Rollout", std::nullopt, "projects"));
      out.push_back(make_folder(id, second, std::string(kCompanies[1]) + " Audit", std::nullopt, "projects"));
      out.push_back(make_folder(id, "receipts", "Receipts", std::nullopt, std::nullopt));
      out.push_back(make_folder(id, "news", "Newsletters", std::nullopt, std::nullopt));
      break;
    }
    case DemoKind::HelpDesk:
      out.push_back(make_folder(id, "tickets", "Tickets", std::nullopt, std::nullopt));
      out.push_back(make_folder(id, "escalated", "Escalated", std::nullopt, "tickets"));
      out.push_back(make_folder(id, "resolved", "Resolved", std::nullopt, "tickets"));
      break;
    case DemoKind::Billing:
      out.push_back(make_folder(id, "invoices", "Invoices", std::nullopt, std::nullopt));
      out.push_back(make_folder(id, "disputes", "Disputes", std::nullopt, "invoices"));
      break;
  }
  return out;
}

// Messages younger than this (120 days) are seeded with their bodies.
constexpr int64_t kStoredBodyAge = 10368000;

util::Status generate_folder(DemoRng& rng, const SampleUser& user, int64_t mailbox_id,
                             DemoKind kind, int64_t now, std::string_view key, size_t count,
                             bool by_user, const std::vector<std::string>& subjects,
                             int64_t span_days, int64_t oldest,
                             std::vector<store::Message>& messages,
                             std::vector<store::MessageBody>& bodies,
                             const std::function<util::Status()>& made) {
  // Leaves before any draw, and keeps the division by count below from dividing by zero.
  if (count == 0) return {};
  int64_t t = now - static_cast<int64_t>(rng.next() % 600);
  // Average spacing in whole seconds: 2600 messages over 365 days give 31536000 / 2600 = 12129.
  const uint64_t step = static_cast<uint64_t>(span_days) * 86400 / count;
  // The + 1 keeps the modulo below valid for a count under 3. A count of 2600 gives 867 threads.
  const uint64_t threads = count / 3 + 1;
  const std::string mb = std::to_string(mailbox_id);
  for (size_t i = 0; i < count; ++i) {
    uint64_t x = rng.next();
    // Each gap is 0.30 to 1.69 times the step, a little under 1 on average, so the folder roughly
    // fills its span. For a step of 12129 that is about 3640 to 20500 seconds. Gaps are never
    // negative, which keeps the messages newest first.
    const int64_t gap = static_cast<int64_t>((static_cast<double>(x % 140) / 100.0 + 0.3) * static_cast<double>(step));
    // The random gaps may add up past the span: nothing goes older than the
    // mailbox keeps, or the first sync pass would prune it again.
    t = std::max(t - gap, oldest);
    const int64_t age = now - t;

    std::string from_name, from_addr;
    model::Recipient to;
    const uint64_t x2 = rng.next();
    if (by_user) {
      const Person& p = PEOPLE[x2 % 20];
      from_name = user.name;
      from_addr = user.address;
      to = {std::string(p.name), p.address()};
    } else {
      // About 12 in 100 messages received by a primary mailbox come from an automatic sender. This
      // test uses up x2, so the sender itself needs a fresh draw in either branch.
      if (kind == DemoKind::Primary && x2 % 100 < 12) {
        const NoticeSender& n = NOTICE_SENDERS[rng.next() % 6];
        from_name = std::string(n.name);
        from_addr = std::string(n.address);
      } else {
        const Person& p = PEOPLE[rng.next() % 20];
        from_name = std::string(p.name);
        from_addr = p.address();
      }
      to = {user.name, user.address};
    }

    x = rng.next();
    std::string tmpl = is_notice_address(from_addr) ? std::string(NOTICE_SUBJECTS[x % 6]) : subjects[x % subjects.size()];
    std::string subject = expand_template(tmpl, rng);
    // The folder key is not part of the id, so conversations run across folders. With 867 threads
    // in the inbox and 145 in sent mail, numbers 0 to 144 can occur in both.
    const std::string conversation = "conv-" + mb + "-" + std::to_string(rng.next() % threads);
    if (rng.next() % 100 < 30) subject = "RE: " + subject;

    const std::string greeting = before_space(to.name);
    const std::string signer = before_space(from_name);
    // A recent message's body is stored with it; an older one's is made
    // when fetched, and its row shows the start of that body from the
    // first, so fetching it changes nothing the list shows. The body made
    // here all the same keeps the generator's steps, and so every later
    // message, as they were.
    const bool body_stored = age < kStoredBodyAge;
    std::string html = body_html(rng, greeting, signer, subject);
    std::string text = body_stored ? model::html_to_text(html) : std::string();

    const std::string id = "demo-" + mb + "-" + std::string(key) + "-" + std::to_string(i);
    const std::string folder_id = "demo-" + mb + "-" + std::string(key);
    const bool has_attachments = rng.next() % 100 < 18;

    std::vector<model::Recipient> cc;
    if (rng.next() % 100 < 30) {
      const Person& p = PEOPLE[rng.next() % 20];
      cc.push_back({std::string(p.name), p.address()});
    }
    bool is_read = true;
    // Received mail under four days old (345600 seconds) has a 45 in 100 chance of being unread;
    // the rest counts as read. No draw is made for other messages, so the generator's later steps
    // depend on `now` as well as on the seed.
    if (!by_user && age <= 345599) is_read = rng.next() % 100 < 55;
    model::FlagStatus flag = model::FlagStatus::None;
    // The second draw happens only when the first misses, so a message is flagged or complete,
    // never both.
    if (rng.next() % 100 < 4)
      flag = model::FlagStatus::Flagged;
    else if (rng.next() % 100 < 2)
      flag = model::FlagStatus::Complete;
    const model::Importance importance = rng.next() % 100 < 5 ? model::Importance::High : model::Importance::Normal;
    std::vector<std::string> categories;
    if (rng.next() % 100 < 8) categories.push_back(std::string(CATEGORIES[rng.next() % 6]));

    std::vector<model::Attachment> attachments;
    if (has_attachments) {
      model::Attachment a;
      a.name = std::string(ATTACHMENT_NAMES[rng.next() % 5]);
      // Between 20000 and 2019999 bytes.
      a.size = static_cast<int64_t>(rng.next() % 2000000 + 20000);
      a.id = id + "-a0";
      a.content_type = "application/octet-stream";
      a.inline_ = false;
      attachments.push_back(std::move(a));
    }

    store::Message m;
    m.id = id;
    m.mailbox_id = mailbox_id;
    m.folder_id = folder_id;
    m.conversation_id = conversation;
    m.subject = subject;
    m.from_name = from_name;
    m.from_addr = from_addr;
    m.to = {to};
    m.cc = std::move(cc);
    m.received = t;
    // For an older message, fetched_body_html gets m as filled so far: id, mailbox, folder,
    // conversation, subject, sender, recipients and time. These assignments must stay above this
    // line, or the preview would be built from empty fields.
    m.preview = first_words(body_stored ? text : model::html_to_text(fetched_body_html(m)), 40);
    m.is_read = is_read;
    m.flag = flag;
    m.importance = importance;
    m.has_attachments = has_attachments;
    m.categories = std::move(categories);
    m.is_draft = false;
    messages.push_back(std::move(m));

    if (body_stored) {
      store::MessageBody b;
      // Uses the local id, since m has been moved from by now.
      b.message_id = id;
      b.is_html = true;
      b.content = std::move(html);
      b.text = std::move(text);
      b.attachments = std::move(attachments);
      bodies.push_back(std::move(b));
    }
    // Must come after both the message and its body are appended: the callback may write and clear
    // both vectors, and a body added later would land in another part than its message.
    TV_TRY(made());
  }
  return {};
}

std::vector<model::CalEvent> generate_events(DemoRng& rng, const store::Mailbox& mailbox, int64_t now) {
  std::vector<model::CalEvent> out;
  const bool primary = kind_of(mailbox) == DemoKind::Primary;
  const std::string mb = std::to_string(mailbox.id);
  const date::local_days today(util::local_day_of(util::local_zone(), now));
  // The days run from 35 before today to 69 after it; weekends are skipped without a draw.
  for (int d = -35; d <= 69; ++d) {
    const date::local_days day = today + date::days(d);
    const date::weekday wd(day);
    if (wd == date::Saturday || wd == date::Sunday) continue;
    // One to four meetings a day for a primary mailbox, none or one for the others.
    const uint64_t count = primary ? rng.next() % 4 + 1 : rng.next() % 2;
    int h = 8 + static_cast<int>(rng.next() % 2);
    for (uint64_t i = 0; i < count; ++i) {
      h += static_cast<int>(rng.next() % 2);
      if (h >= 17) break;
      // 60 stands twice, so half the meetings last an hour and a quarter each 30 or 90 minutes.
      // The next one may start an hour later, so a 90-minute meeting can overlap it.
      static constexpr int kDurations[] = {30, 60, 60, 90};
      const int duration = kDurations[rng.next() % 4];
      const int minutes = rng.next() % 100 < 30 ? 30 : 0;
      model::CalEvent e;
      e.start = unique_local(day, h, minutes);
      const Person& org = PEOPLE[rng.next() % 20];
      e.organizer = {std::string(org.name), org.address()};
      e.is_online = rng.next() % 100 < 60;
      // Adding 100 keeps the day number free of a minus sign: -35 becomes 65 and 69 becomes 169.
      // The number counts from today and is not a date. All-day events use "ad" instead of "e", so
      // the two sets of ids cannot collide.
      e.id = "demo-" + mb + "-e" + std::to_string(d + 100) + "-" + std::to_string(i);
      e.mailbox_id = mailbox.id;
      e.subject = primary ? EVENT_SUBJECTS[rng.next() % 10] : std::string(DESK_EVENT_SUBJECTS[rng.next() % 4]);
      if (!e.is_online) {
        e.location = std::string(ROOMS[rng.next() % 3]);
      } else {
        e.location = "Microsoft Teams Meeting";
        e.join_url = std::string(kJoinLink);
      }
      e.attendees = {{mailbox.display_name, mailbox.address}};
      e.body = PARAGRAPHS[rng.next() % 10];
      e.response = rng.next() % 100 < 15 ? model::EventResponse::NotResponded : model::EventResponse::Accepted;
      e.show_as = rng.next() % 100 < 10 ? "tentative" : "busy";
      e.recurring = rng.next() % 100 < 30;
      if (rng.next() % 100 < 15) e.categories.push_back(std::string(CATEGORIES[rng.next() % 6]));
      e.end = e.start + duration * 60;
      e.all_day = false;
      out.push_back(std::move(e));
      ++h;
    }
    if (rng.next() % 100 < 4) {
      model::CalEvent e;
      e.start = unique_local(day, 0, 0);
      e.end = e.start + 86400;
      e.id = "demo-" + mb + "-ad" + std::to_string(d + 100);
      e.mailbox_id = mailbox.id;
      e.subject = std::string(ALL_DAY_SUBJECTS[rng.next() % 4]);
      e.show_as = "free";
      e.all_day = true;
      e.response = model::EventResponse::Organizer;
      out.push_back(std::move(e));
    }
  }
  return out;
}

std::vector<model::Contact> generate_contacts(int64_t mailbox_id) {
  std::vector<model::Contact> out;
  for (size_t e = 0; e < PEOPLE.size(); ++e) {
    const Person& p = PEOPLE[e];
    model::Contact c;
    c.id = "demo-" + std::to_string(mailbox_id) + "-c" + std::to_string(e);
    c.mailbox_id = mailbox_id;
    c.display_name = std::string(p.name);
    c.emails = {p.address()};
    // The company is the first label of the domain with dashes turned into spaces, in lower case
    // as it stands there: "a-b.example" gives "a b".
    std::string company(p.domain.substr(0, p.domain.find('.')));
    for (auto& ch : company)
      if (ch == '-') ch = ' ';
    c.company = company;
    c.job_title = std::string(p.title);
    char phone[64];
    // The position makes each number different: entry 7 ends in 1000 + 37 * 7 = 1259. The highest,
    // entry 19, gives 1703, still four digits.
    std::snprintf(phone, sizeof phone, "+1 (555) 01%02zu-%04zu", e, 1000 + 37 * e);
    c.phones = {phone};
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<model::Task> generate_tasks(int64_t mailbox_id, int64_t now) {
  std::vector<model::Task> out;
  // The bound equals the length of TASK_TITLES, which is read by position.
  for (int k = 0; k < 8; ++k) {
    model::Task t;
    t.id = "demo-" + std::to_string(mailbox_id) + "-t" + std::to_string(k);
    t.mailbox_id = mailbox_id;
    t.list_id = "tasks";
    t.title = TASK_TITLES[static_cast<size_t>(k)];
    // Due dates start two days back and go up a day per task: k = 0 was due two days ago, k = 3 is
    // due tomorrow. Tasks 2 and 5 have no due date.
    if (k % 3 != 2) t.due = now + k * 86400 - 172800;
    t.completed = k == 5;
    t.importance = k == 3 ? model::Importance::High : model::Importance::Normal;
    out.push_back(std::move(t));
  }
  return out;
}

util::Result<std::vector<store::Folder>> seed_mailbox(const store::Mailbox& mailbox,
                                                      store::Store& db,
                                                      const SeedOptions& options) {
  // The sync and the replay workers may both ask first; one seeds, the other
  // then finds the folders.
  static std::mutex one_at_a_time;
  const std::lock_guard<std::mutex> hold(one_at_a_time);
  // Set with the folders and cleared with the last write: a start stopped
  // between the two finds it and seeds the rest. The ids are the same each
  // time; mail already written is left as it is, since the window showed it
  // and the user may have moved or read it since.
  const std::string seeding = "demo_seeding:" + std::to_string(mailbox.id);
  TV_ASSIGN(auto existing, store::folders_of_mailbox(db, mailbox.id));
  bool resumed = false;
  // Three cases: no folders means a fresh seed; folders without the setting mean a finished one,
  // returned as it is; folders with the setting mean one that stopped midway and is taken up
  // again.
  if (!existing.empty()) {
    TV_ASSIGN(auto unfinished, store::get_setting_checked(db, seeding));
    if (!unfinished) return existing;
    resumed = true;
  }

  // A resumed seed also starts the generator from the beginning and builds all messages again,
  // because each draw depends on those before it. drop_stored then removes the ones already
  // written.
  DemoRng rng(mailbox_seed(mailbox.id));
  const DemoKind kind = kind_of(mailbox);
  auto catalogue = folder_catalogue(mailbox.id, kind);

  const int64_t now = options.now ? options.now : store::unix_now();
  const SampleUser user{mailbox.display_name, mailbox.address};
  size_t base = 0;
  std::vector<std::string> subjects;
  switch (kind) {
    case DemoKind::Primary:
      base = 2600;
      subjects = as_strings(PRIMARY_SUBJECTS);
      break;
    case DemoKind::HelpDesk:
      base = 1100;
      subjects = as_strings(HELPDESK_SUBJECTS);
      break;
    case DemoKind::Billing:
      base = 900;
      subjects = as_strings(BILLING_SUBJECTS);
      break;
  }
  const auto notices = as_strings(NOTICE_SUBJECTS);
  // The spans fit inside the months the mailbox keeps, with room for the
  // random gaps, so the seed shows only mail the sync pass leaves in place.
  int64_t oldest = 0;
  int64_t keep_days = std::numeric_limits<int64_t>::max();
  if (mailbox.cache_months >= 1) {
    // A month counts as 30 days, and the limit lies one day inside the kept period: for 3 months,
    // 90 days are kept and nothing is dated more than 89 days back.
    keep_days = int64_t{mailbox.cache_months} * 30;
    oldest = now - keep_days * 86400 + 86400;
  }

  // Written in short transactions, each holding the cache's write lock for a
  // moment only: the window writes to the same cache meanwhile (a send, a
  // flag), and one transaction for the whole mailbox outlasted its busy
  // time-out on a loaded machine. Each part is written as soon as it is
  // made, so the window shows the newest inbox mail (made first) while the
  // rest is still being made. The folders come with the first part of
  // their mail and each part with its folders' counts, so that what the
  // window reads between two parts is whole as far as it goes (folders
  // alone read as empty until the pass ended). A part's headers and bodies
  // go together, as a first sync stores them. Between two parts the lock is
  // left to anyone waiting for it.
  constexpr size_t kChunk = 500;
  std::vector<store::Message> part;
  std::vector<store::MessageBody> part_bodies;
  size_t built = 0, stored = 0, parts = 0;
  auto write_part = [&]() -> util::Status {
    // Counted before drop_stored shortens the part, so `stored` includes messages that an earlier,
    // interrupted seed had written.
    const size_t made_here = part.size();
    // Also collected before drop_stored, so a folder is recounted even if all its messages in this
    // part were stored already.
    std::vector<std::string> touched;
    for (const auto& m : part)
      if (std::find(touched.begin(), touched.end(), m.folder_id) == touched.end())
        touched.push_back(m.folder_id);
    if (parts) store::sql::let_others_write(std::chrono::steady_clock::now());
    TV_ASSIGN(auto tx, store::sql::Transaction::begin(db.db()));
    // The setting and the folders share one transaction. Folders committed without it would look
    // like a finished seed at the next call, and the rest of the mail would never be made.
    if (parts == 0) {
      TV_TRY(store::set_setting(db, seeding, "1"));
      TV_TRY(store::sync_folders(db, mailbox.id, catalogue));
    }
    if (resumed) TV_TRY(drop_stored(db, part, part_bodies));
    if (!part.empty()) TV_TRY(store::write_batch(db, part, part_bodies));
    for (const auto& folder : touched) TV_TRY(store::recount_folder(db, folder));
    TV_TRY(tx.commit());
    ++parts;
    // Counters and vectors change only after the commit. An error above returns through made and
    // generate_folder and ends the seed.
    stored += made_here;
    part.clear();
    part_bodies.clear();
    if (options.after_part) options.after_part(built, stored);
    return {};
  };
  auto made = [&]() -> util::Status {
    ++built;
    // Parts are cut by number of messages, not by folder. In a primary mailbox the 2600 inbox
    // messages fill five parts, and the last 100 share the sixth with the first 400 of the sent
    // mail.
    return part.size() < kChunk ? util::Status{} : write_part();
  };
  auto gen = [&](std::string_view key, size_t count, bool by_user,
                 const std::vector<std::string>& table, int64_t span) {
    span = std::min(span, keep_days * 9 / 10);
    return generate_folder(rng, user, mailbox.id, kind, now, key, count, by_user, table, span,
                           oldest, part, part_bodies, made);
  };
  // These calls share the generator, so reordering them or changing a count alters all content
  // made after that point. Drafts and outbox get no mail.
  TV_TRY(gen("inbox", base, false, subjects, 365));
  TV_TRY(gen("sent", base / 6, true, subjects, 365));
  TV_TRY(gen("archive", base / 4, false, subjects, 700));
  TV_TRY(gen("deleted", 40, false, subjects, 60));
  TV_TRY(gen("junk", 12, false, notices, 30));
  for (size_t i = 7; i < catalogue.size(); ++i) {
    const std::string& id = catalogue[i].id;
    // "demo-3-tickets" gives "tickets", the key that generate_folder needs to build the same
    // folder id again.
    const std::string key = id.substr(id.rfind('-') + 1);
    const size_t count = 60 + rng.next() % 200;
    TV_TRY(gen(key, count, false, subjects, 365));
  }
  // Writes the remainder that did not fill a part.
  if (!part.empty() || parts == 0) TV_TRY(write_part());

  // Made before the transaction begins, so that the write lock is not held while events are built.
  const auto events = generate_events(rng, mailbox, now);
  store::sql::let_others_write(std::chrono::steady_clock::now());
  {
    TV_ASSIGN(auto tx, store::sql::Transaction::begin(db.db()));
    // Covers the whole catalogue, including folders that no message touched.
    for (const auto& f : catalogue) TV_TRY(store::recount_folder(db, f.id));
    if (kind == DemoKind::Primary) TV_TRY(store::upsert_contacts(db, generate_contacts(mailbox.id)));
    TV_TRY(store::upsert_events(db, events));
    if (kind == DemoKind::Primary) TV_TRY(store::upsert_tasks(db, generate_tasks(mailbox.id, now)));
    // Removing the setting in the same transaction as the last writes means that a failure here
    // leaves it in place, and the next call resumes.
    TV_ASSIGN(auto done, db.db().cached("DELETE FROM settings WHERE k=?"));
    TV_TRY(done->execute(seeding));
    TV_TRY(tx.commit());
  }
  return store::folders_of_mailbox(db, mailbox.id);
}

}  // namespace demo
