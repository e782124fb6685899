// The whole schema, created if missing at an open that doesn't find the
// file stamped with this schema (see schema_stamp in store.cpp, a number
// made from this text and the added columns, so editing either is enough).
// There is no numbered version: an existing table or index is left as it is,
// and a column added to a table later is also listed in added_columns(),
// which the open adds to an older cache's table (ALTER TABLE ADD COLUMN with
// a constant default rewrites no row).
//
// Four indexes serve reads only and change nothing stored, so an older
// cache simply gains them at its next open: messages_received lets searches
// walk the whole cache newest first and stop at a page; messages_rid_order
// puts a search's few hits in page order from small index rows rather than a
// read of each hit's table row (a few hundred rows, scattered over as many
// pages, were most of a rare word's search in a new process); messages_unread
// holds the unread rows with the columns the usual unread counts test
// (folder, age, attachments, flag, importance), so those counts never read
// the table (is_read itself is listed only so that SQLite sees the index
// covers it). messages_unread_categories holds the few unread rows that
// carry categories, for the tags' unread counts the window shows from its
// first frame: without it they read every unread row of the table.
//
// Every search word is matched as a prefix, and a two-letter one matches
// hundreds of index terms whose lists FTS5 would merge on each search; the
// full-text table of a new cache therefore keeps a prefix index of two
// letters (about 6 % more file, 0.4 ms instead of 150 ms for "mi" at 20,000
// messages). An older cache keeps its table as it is and answers the same,
// only slower.
//
// The full-text table of a new cache keeps no copy of the text it indexes:
// it reads it from the messages and bodies tables through the view
// msg_fts_text (a copy of every body was about a third of the file). An
// older cache's table keeps its own copy, as it was made; the writes tell
// the two apart (see text_index.cpp).
#include "store/store.hpp"

namespace store {

const std::string& schema_sql() {
  static const std::string sql = R"sql(
CREATE TABLE IF NOT EXISTS settings (
  k TEXT PRIMARY KEY,
  v TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS mailboxes (
  id INTEGER PRIMARY KEY,
  address TEXT NOT NULL UNIQUE COLLATE NOCASE,
  display_name TEXT NOT NULL,
  kind TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  cache_months INTEGER NOT NULL DEFAULT 12,
  sort_order INTEGER NOT NULL DEFAULT 0,
  last_sync INTEGER,
  last_error TEXT,
  in_unified INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS folders (
  id TEXT PRIMARY KEY,
  mailbox_id INTEGER NOT NULL REFERENCES mailboxes(id) ON DELETE CASCADE,
  parent_id TEXT,
  name TEXT NOT NULL,
  well_known TEXT,
  unread INTEGER NOT NULL DEFAULT 0,
  total INTEGER NOT NULL DEFAULT 0,
  delta TEXT
);
CREATE INDEX IF NOT EXISTS folders_mb ON folders(mailbox_id);
CREATE TABLE IF NOT EXISTS messages (
  rid INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  mailbox_id INTEGER NOT NULL REFERENCES mailboxes(id) ON DELETE CASCADE,
  folder_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL DEFAULT '',
  subject TEXT NOT NULL DEFAULT '',
  from_name TEXT NOT NULL DEFAULT '',
  from_addr TEXT NOT NULL DEFAULT '',
  to_json TEXT NOT NULL DEFAULT '[]',
  cc_json TEXT NOT NULL DEFAULT '[]',
  received INTEGER NOT NULL,
  preview TEXT NOT NULL DEFAULT '',
  is_read INTEGER NOT NULL DEFAULT 0,
  flag INTEGER NOT NULL DEFAULT 0,
  importance INTEGER NOT NULL DEFAULT 1,
  has_attachments INTEGER NOT NULL DEFAULT 0,
  categories TEXT NOT NULL DEFAULT '',
  is_draft INTEGER NOT NULL DEFAULT 0,
  list_unsubscribe INTEGER NOT NULL DEFAULT 0,
  one_click_unsubscribe INTEGER NOT NULL DEFAULT 0,
  more_recipients INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS messages_folder ON messages(folder_id, received DESC);
CREATE INDEX IF NOT EXISTS messages_mb ON messages(mailbox_id, received DESC);
CREATE INDEX IF NOT EXISTS messages_flag ON messages(flag) WHERE flag = 1;
CREATE INDEX IF NOT EXISTS messages_conv ON messages(conversation_id);
CREATE INDEX IF NOT EXISTS messages_received ON messages(received);
CREATE INDEX IF NOT EXISTS messages_rid_order ON messages(rid, received);
CREATE INDEX IF NOT EXISTS messages_unread
  ON messages(folder_id, received, is_read, has_attachments, flag, importance) WHERE is_read=0;
CREATE INDEX IF NOT EXISTS messages_unread_categories
  ON messages(folder_id, categories, is_read) WHERE is_read=0 AND categories<>'';
CREATE TABLE IF NOT EXISTS bodies (
  message_id TEXT PRIMARY KEY REFERENCES messages(id) ON DELETE CASCADE,
  is_html INTEGER NOT NULL,
  content TEXT NOT NULL,
  text TEXT NOT NULL,
  attachments TEXT NOT NULL DEFAULT '[]',
  fetched INTEGER NOT NULL
);
CREATE VIEW IF NOT EXISTS msg_fts_text AS
  SELECT m.rid AS rid, m.subject AS subject, m.from_name || ' ' || m.from_addr AS sender,
    m.preview AS preview, COALESCE(b.text, '') AS body
  FROM messages m LEFT JOIN bodies b ON b.message_id = m.id;
CREATE VIRTUAL TABLE IF NOT EXISTS msg_fts USING fts5(
  subject, sender, preview, body,
  tokenize = 'unicode61 remove_diacritics 2',
  prefix = '2',
  content = 'msg_fts_text', content_rowid = 'rid'
);
CREATE TABLE IF NOT EXISTS events (
  id TEXT PRIMARY KEY,
  mailbox_id INTEGER NOT NULL REFERENCES mailboxes(id) ON DELETE CASCADE,
  subject TEXT NOT NULL,
  location TEXT NOT NULL,
  start INTEGER NOT NULL,
  end INTEGER NOT NULL,
  all_day INTEGER NOT NULL,
  organizer TEXT NOT NULL,
  attendees TEXT NOT NULL,
  body TEXT NOT NULL,
  response INTEGER NOT NULL,
  show_as TEXT NOT NULL,
  is_online INTEGER NOT NULL,
  join_url TEXT NOT NULL,
  recurring INTEGER NOT NULL,
  categories TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS events_range ON events(start, end);
CREATE TABLE IF NOT EXISTS contacts (
  id TEXT PRIMARY KEY,
  mailbox_id INTEGER NOT NULL REFERENCES mailboxes(id) ON DELETE CASCADE,
  display_name TEXT NOT NULL,
  emails TEXT NOT NULL,
  company TEXT NOT NULL,
  job_title TEXT NOT NULL,
  phones TEXT NOT NULL,
  notes TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tasks (
  id TEXT PRIMARY KEY,
  mailbox_id INTEGER NOT NULL REFERENCES mailboxes(id) ON DELETE CASCADE,
  list_id TEXT NOT NULL,
  title TEXT NOT NULL,
  due INTEGER,
  importance INTEGER NOT NULL,
  completed INTEGER NOT NULL,
  body TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS addr_book (
  address TEXT PRIMARY KEY COLLATE NOCASE,
  name TEXT NOT NULL,
  hits INTEGER NOT NULL DEFAULT 1,
  last INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS pending_ops (
  id INTEGER PRIMARY KEY,
  mailbox_id INTEGER NOT NULL,
  op TEXT NOT NULL,
  created INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  waiting_reason TEXT
);
CREATE TABLE IF NOT EXISTS autolabeled (
  message_id TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS bimi (
  domain TEXT PRIMARY KEY,
  expires INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  at_domain TEXT NOT NULL DEFAULT '',
  svg TEXT NOT NULL DEFAULT '',
  issuer TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS snoozed (
  message_id TEXT PRIMARY KEY,
  mailbox_id INTEGER NOT NULL,
  origin_folder TEXT NOT NULL,
  due INTEGER NOT NULL,
  woke INTEGER,
  subject TEXT NOT NULL DEFAULT '',
  from_addr TEXT NOT NULL DEFAULT '',
  received INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS followups (
  id INTEGER PRIMARY KEY,
  mailbox_id INTEGER NOT NULL,
  subject TEXT NOT NULL,
  recipients TEXT NOT NULL DEFAULT '',
  sent_at INTEGER NOT NULL,
  due INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS ai_drafts (
  message_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  state INTEGER NOT NULL DEFAULT 0,
  text TEXT NOT NULL DEFAULT '',
  at INTEGER NOT NULL,
  PRIMARY KEY (message_id, kind)
);
CREATE TABLE IF NOT EXISTS scheduled_sends (
  id INTEGER PRIMARY KEY,
  mailbox_id INTEGER NOT NULL,
  due INTEGER NOT NULL,
  outgoing TEXT NOT NULL,
  created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS send_marks (
  message_id TEXT PRIMARY KEY,
  queue_id INTEGER NOT NULL UNIQUE,
  state INTEGER NOT NULL,
  tried_at INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS moved_messages (
  id TEXT PRIMARY KEY,
  message_id TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS replayed_messages (
  mark INTEGER PRIMARY KEY AUTOINCREMENT,
  message_id TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS interim_states (
  folder_id TEXT PRIMARY KEY REFERENCES folders(id) ON DELETE CASCADE,
  state TEXT NOT NULL
);
)sql";
  return sql;
}

std::span<const AddedColumn> added_columns() {
  static constexpr AddedColumn columns[] = {
      {"messages", "list_unsubscribe", "INTEGER NOT NULL DEFAULT 0"},
      {"messages", "one_click_unsubscribe", "INTEGER NOT NULL DEFAULT 0"},
      {"send_marks", "tried_at", "INTEGER NOT NULL DEFAULT 0"},
      {"pending_ops", "waiting_reason", "TEXT"},
      {"messages", "more_recipients", "INTEGER NOT NULL DEFAULT 0"},
  };
  return columns;
}

}  // namespace store
