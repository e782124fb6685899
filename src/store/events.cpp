/*
 * Turns calendar events, contacts and tasks into SQLite rows and back. Writes run through
 * write_batch, which puts a whole vector into one transaction, while the replace functions first
 * delete the old rows and then call the matching upsert. Reads take columns by position, so a
 * SELECT list and its row reader have to change together. Lists, enums and the organizer are
 * stored as text or numbers, and each writer's conversion has its inverse in the reader.
 */
#include "store/events.hpp"

#include "util/json.hpp"

namespace store {

namespace {

// Column order is a contract with read_event_row, which reads index 0 as id up to index 15 as
// categories. A column added in the middle shifts the later indexes. Unlike the two lists below,
// this one stops before FROM, so the query has to supply it.
constexpr const char* kEventColumns =
    "SELECT "
    "id,mailbox_id,subject,location,start,end,all_day,organizer,attendees,body,response,show_as,"
    "is_online,join_url,recurring,categories ";
constexpr const char* kContactColumns =
    "SELECT id,mailbox_id,display_name,emails,company,job_title,phones,notes FROM contacts ";
constexpr const char* kTaskColumns =
    "SELECT id,mailbox_id,list_id,title,due,importance,completed,body FROM tasks ";

// One batch write: every record through one cached statement, all or nothing.
template <class Record, class WriteOne>
Status write_batch(const Store& store, const std::vector<Record>& records, WriteOne write_one) {
  auto& db = store.db();
  // A failing record returns from inside the loop, before commit is reached, so none of the batch
  // is committed. An empty vector commits a transaction with nothing in it.
  TV_ASSIGN(auto tx, sql::Transaction::begin(db));
  for (const Record& r : records) TV_TRY(write_one(db, r));
  return tx.commit();
}

// The delete half of a replace runs on its own; the write follows only when it succeeded.
template <class Record, class Upsert>
Status replace_with(const Store& store, const char* delete_sql, int64_t mailbox_id,
                    const std::vector<Record>& records, Upsert upsert) {
  TV_ASSIGN(auto del, store.db().prepare(delete_sql));
  // The delete runs even when `records` is empty, so replacing with an empty list clears the rows
  // that the delete matches.
  TV_TRY(del.execute(mailbox_id));
  return upsert(store, records);
}

// Steps the statement to its end and collects the rows. One row that can't be read fails the whole
// call here, whereas events_in_range skips such a row and goes on.
template <class Record, class ReadRow>
Result<std::vector<Record>> read_all(sql::Statement& stmt, ReadRow read_row) {
  std::vector<Record> out;
  for (;;) {
    TV_ASSIGN(bool row, stmt.step());
    if (!row) return out;
    TV_ASSIGN(Record r, read_row(stmt));
    out.push_back(std::move(r));
  }
}

// An event with an id already stored replaces that row whole, so the caller has to pass complete
// events: a field left at its default overwrites the stored value. The arguments of execute follow
// the column list in the INSERT one for one.
Status write_event(sql::Database& db, const model::CalEvent& e) {
  TV_ASSIGN(
      auto stmt,
      db.cached(
          "INSERT OR REPLACE INTO events(id,mailbox_id,subject,location,start,end,all_day,"
          "organizer,attendees,body,response,show_as,is_online,join_url,recurring,categories) "
          "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
  return stmt->execute(e.id, e.mailbox_id, e.subject, e.location, e.start, e.end, e.all_day,
                       util::json::to_json(e.organizer), recipients_json(e.attendees), e.body,
                       model::to_store_number(e.response), e.show_as, e.is_online, e.join_url,
                       e.recurring, join_categories(e.categories));
}

Status write_contact(sql::Database& db, const model::Contact& c) {
  TV_ASSIGN(auto stmt,
            db.cached("INSERT OR REPLACE INTO contacts(id,mailbox_id,display_name,emails,company,"
                      "job_title,phones,notes) VALUES(?,?,?,?,?,?,?,?)"));
  TV_TRY(stmt->execute(c.id, c.mailbox_id, c.display_name, string_list_json(c.emails), c.company,
                       c.job_title, string_list_json(c.phones), c.notes));
  // Without addresses there is nothing to add to addr_book, and the second statement isn't needed.
  if (c.emails.empty()) return {};
  // A new address starts with hits 5 and last 0. One that is already there only gets its name
  // changed: an address with 12 hits keeps the 12 and its last value, so storing contacts again
  // doesn't disturb those numbers.
  TV_ASSIGN(auto address, db.cached("INSERT INTO addr_book(address,name,hits,last) VALUES(?,?,5,0) "
                                    "ON CONFLICT(address) DO UPDATE SET name=excluded.name"));
  for (const std::string& email : c.emails) TV_TRY(address->execute(email, c.display_name));
  return {};
}

Status write_task(sql::Database& db, const model::Task& t) {
  TV_ASSIGN(auto stmt,
            db.cached("INSERT OR REPLACE INTO tasks(id,mailbox_id,list_id,title,due,importance,"
                      "completed,body) VALUES(?,?,?,?,?,?,?,?)"));
  return stmt->execute(t.id, t.mailbox_id, t.list_id, t.title, t.due,
                       model::to_store_number(t.importance), t.completed, t.body);
}

}  // namespace

// --- events ------------------------------------------------------------------

Result<model::CalEvent> read_event_row(const sql::Statement& row) {
  model::CalEvent e;
  TV_ASSIGN(e.id, row.text(0));
  TV_ASSIGN(e.mailbox_id, row.int64(1));
  TV_ASSIGN(e.subject, row.text(2));
  TV_ASSIGN(e.location, row.text(3));
  TV_ASSIGN(e.start, row.int64(4));
  TV_ASSIGN(e.end, row.int64(5));
  TV_ASSIGN(e.all_day, row.boolean(6));
  TV_ASSIGN(std::string organizer, row.text(7));
  // An organizer that doesn't parse leaves the field at its default and the event is still
  // returned. Only a column that can't be read fails the row.
  auto parsed = util::json::from_json<model::Recipient>(organizer);
  if (parsed.ok()) e.organizer = std::move(parsed).value();
  TV_ASSIGN(std::string attendees, row.text(8));
  e.attendees = parse_recipients(attendees);
  TV_ASSIGN(e.body, row.text(9));
  TV_ASSIGN(int64_t response, row.int64(10));
  e.response = model::event_response_from_store(response);
  TV_ASSIGN(e.show_as, row.text(11));
  TV_ASSIGN(e.is_online, row.boolean(12));
  TV_ASSIGN(e.join_url, row.text(13));
  TV_ASSIGN(e.recurring, row.boolean(14));
  TV_ASSIGN(std::string categories, row.text(15));
  e.categories = split_categories(categories);
  return e;
}

Status upsert_events(const Store& store, const std::vector<model::CalEvent>& events) {
  return write_batch(store, events, write_event);
}

Result<std::vector<model::CalEvent>> events_in_range(const Store& store, int64_t from, int64_t to,
                                                     const std::vector<int64_t>& mailboxes) {
  TV_ASSIGN(auto stmt, store.db().cached(std::string(kEventColumns) +
                                         "FROM events WHERE start<? AND end>? ORDER BY start"));
  // `to` is bound first because the first placeholder is the one compared with start. With
  // from=100 and to=200, an event from 90 to 110 is found, while one from 50 to 100 and one from
  // 200 to 210 are not, since both comparisons are strict.
  TV_TRY(stmt->bind_all(to, from));
  std::vector<model::CalEvent> out;
  for (;;) {
    auto row = stmt->step();
    // A failing step ends the listing with what was read so far.
    if (!row.ok() || !*row) return out;
    auto e = read_event_row(*stmt);
    if (!e.ok()) continue;
    // The mailboxes are filtered here and not in the SQL, so the cached statement's text stays the
    // same for any number of them. An empty list yields no events.
    for (int64_t id : mailboxes)
      if (id == e->mailbox_id) {
        out.push_back(std::move(e).value());
        // The event has been moved from, so the loop has to stop here; this also keeps a mailbox
        // id listed twice from adding the event twice.
        break;
      }
  }
}

Status replace_events_in_range(const Store& store, int64_t mailbox_id, int64_t from, int64_t to,
                               const std::vector<model::CalEvent>& events) {
  // Uses the same overlap test as events_in_range, so an event that merely reaches into the range
  // is deleted too. `events` must therefore include those that start before `from` or end after
  // `to`, or they vanish from the cache.
  TV_ASSIGN(auto del,
            store.db().prepare("DELETE FROM events WHERE mailbox_id=? AND start<? AND end>?"));
  TV_TRY(del.execute(mailbox_id, to, from));
  return upsert_events(store, events);
}

// --- contacts ----------------------------------------------------------------

Result<model::Contact> read_contact_row(const sql::Statement& row) {
  model::Contact c;
  TV_ASSIGN(c.id, row.text(0));
  TV_ASSIGN(c.mailbox_id, row.int64(1));
  TV_ASSIGN(c.display_name, row.text(2));
  TV_ASSIGN(std::string emails, row.text(3));
  c.emails = parse_string_list(emails);
  TV_ASSIGN(c.company, row.text(4));
  TV_ASSIGN(c.job_title, row.text(5));
  TV_ASSIGN(std::string phones, row.text(6));
  c.phones = parse_string_list(phones);
  TV_ASSIGN(c.notes, row.text(7));
  return c;
}

Status upsert_contacts(const Store& store, const std::vector<model::Contact>& contacts) {
  return write_batch(store, contacts, write_contact);
}

Result<std::vector<model::Contact>> search_contacts(const Store& store, std::string_view text) {
  TV_ASSIGN(auto stmt,
            store.db().cached(std::string(kContactColumns) +
                              "WHERE display_name LIKE ?1 OR emails LIKE ?1 OR company LIKE ?1 "
                              "ORDER BY display_name COLLATE NOCASE"));
  // The one pattern serves all three columns through ?1: "ann" becomes "%ann%" and matches
  // anywhere in the text. For emails that text is the stored JSON list, so one LIKE covers every
  // address of a contact. An empty search text gives "%%", which matches any text.
  std::string pattern = "%";
  pattern.append(text).append("%");
  TV_TRY(stmt->bind(1, pattern));
  return read_all<model::Contact>(*stmt, read_contact_row);
}

Status replace_contacts(const Store& store, int64_t mailbox_id,
                        const std::vector<model::Contact>& contacts) {
  // The id prefix divides the table between this function and replace_directory_contacts, so
  // refreshing one set leaves the other alone. The ids passed in aren't checked: a contact stored
  // under the wrong kind of id would be removed by the other function's next run.
  return replace_with(store, "DELETE FROM contacts WHERE mailbox_id=? AND id NOT LIKE 'gal:%'",
                      mailbox_id, contacts, upsert_contacts);
}

Status replace_directory_contacts(const Store& store, int64_t mailbox_id,
                                  const std::vector<model::Contact>& entries) {
  return replace_with(store, "DELETE FROM contacts WHERE mailbox_id=? AND id LIKE 'gal:%'",
                      mailbox_id, entries, upsert_contacts);
}

// --- tasks -------------------------------------------------------------------

Result<model::Task> read_task_row(const sql::Statement& row) {
  model::Task t;
  TV_ASSIGN(t.id, row.text(0));
  TV_ASSIGN(t.mailbox_id, row.int64(1));
  TV_ASSIGN(t.list_id, row.text(2));
  TV_ASSIGN(t.title, row.text(3));
  // A task without a due date is stored as NULL and comes back as an empty optional, which
  // list_tasks relies on for its order.
  TV_ASSIGN(t.due, row.optional_int64(4));
  TV_ASSIGN(int64_t importance, row.int64(5));
  t.importance = model::importance_from_store(importance);
  TV_ASSIGN(t.completed, row.boolean(6));
  TV_ASSIGN(t.body, row.text(7));
  return t;
}

Status upsert_tasks(const Store& store, const std::vector<model::Task>& tasks) {
  return write_batch(store, tasks, write_task);
}

Result<std::vector<model::Task>> list_tasks(const Store& store) {
  // SQLite sorts NULL before any number, so `due IS NULL`, 0 or 1, comes ahead of `due` to push
  // undated tasks behind dated ones. The last key needs stored importance numbers that grow with
  // importance.
  TV_ASSIGN(auto stmt, store.db().cached(std::string(kTaskColumns) +
                                         "ORDER BY completed, due IS NULL, due, importance DESC"));
  return read_all<model::Task>(*stmt, read_task_row);
}

Status replace_tasks(const Store& store, int64_t mailbox_id,
                     const std::vector<model::Task>& tasks) {
  // The delete covers all of the mailbox's task lists, so `tasks` has to hold the tasks of every
  // list and not just one.
  return replace_with(store, "DELETE FROM tasks WHERE mailbox_id=?", mailbox_id, tasks,
                      upsert_tasks);
}

Result<bool> record_id_taken(const Store& store, RecordKind kind, std::string_view id) {
  // The lookup goes by id alone, without the mailbox, so an id held in any mailbox counts as
  // taken. A kind other than Event or Contact is looked up among the tasks.
  const char* sql = kind == RecordKind::Event     ? "SELECT 1 FROM events WHERE id=?"
                    : kind == RecordKind::Contact ? "SELECT 1 FROM contacts WHERE id=?"
                                                  : "SELECT 1 FROM tasks WHERE id=?";
  TV_ASSIGN(auto stmt, store.db().cached(sql));
  TV_TRY(stmt->bind(1, id));
  TV_ASSIGN(bool row, stmt->step());
  return row;
}

}  // namespace store
