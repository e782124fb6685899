// Mailbox and folder passes of the sync worker.
#include <cstdio>
#include <deque>
#include <set>

#include "engine/page_writer.hpp"
#include "engine/sync.hpp"
#include "model/order.hpp"
#include "store/bodies.hpp"
#include "store/bulk.hpp"
#include "store/events.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store/sqlite.hpp"
#include "store/sync_marks.hpp"

namespace engine {

namespace {

// What one folder pass collects for the rules and the new-mail notice.
struct FolderPass {
  bool is_inbox = false;
  bool initial = false;
  bool stored = false;                   // a page added or removed messages
  int64_t replayed_before = 0;           // the last replay mark when the pass began
  std::vector<store::Message> fresh;     // new Inbox mail, for the rules
  std::vector<store::Message> announce;  // the unread ones among fresh
};

// The messages a queued read mark, move or delete names: until the server
// has taken the change, what it says of them is older than the cache.
util::Result<std::set<std::string>> messages_with_queued_changes(const store::Store& store) {
  TV_ASSIGN(auto queued, store::list_pending_ops(store));
  std::set<std::string> ids;
  for (const auto& p : queued) {
    const auto& op = p.op.value;
    const std::vector<std::string>* named = nullptr;
    if (auto* read = std::get_if<model::Op::MarkRead>(&op)) named = &read->ids;
    if (auto* move = std::get_if<model::Op::Move>(&op)) named = &move->ids;
    if (auto* gone = std::get_if<model::Op::Delete>(&op)) named = &gone->ids;
    if (named) ids.insert(named->begin(), named->end());
  }
  return ids;
}

// Stores one page of headers, with the bodies that came along, as the
// backend delivers it, in the page writer's transaction; what it announces
// is returned, to run once that is committed. A message with a queued change
// keeps its cached row (or stays deleted), and so does one whose change the
// replay carried to the server since the pass began: the page may have been
// read before the server took it. The queue and the marks are read inside
// the transaction, so no change slips in between; the replay marks a change
// before it leaves the queue. A page of flags only changes rows still
// there. The page changes only so that storing it again stores the same.
util::Result<AfterCommit> store_headers_batch(const Engine& engine, const store::Store& store,
                                              const store::Folder& folder, FolderPass& pass,
                                              Page& page) {
  TV_ASSIGN(auto tx, store::sql::Transaction::begin_or_join(store.db()));
  TV_ASSIGN(auto keep, messages_with_queued_changes(store));
  TV_ASSIGN(auto replayed, store::replayed_after(store, pass.replayed_before));
  keep.insert(replayed.begin(), replayed.end());
  if (!keep.empty()) {
    std::erase_if(page.headers, [&](const store::Message& m) { return keep.count(m.id) > 0; });
    std::erase_if(page.bodies,
                  [&](const store::MessageBody& b) { return keep.count(b.message_id) > 0; });
  }
  if (page.kind == PageKind::FlagsOnly) {
    const bool changed = !page.headers.empty();
    TV_TRY(store::update_message_flags(store, folder.id, page.headers));
    TV_TRY(tx.commit());
    return AfterCommit([&engine, &pass, changed] {
      if (!changed) return;
      pass.stored = true;
      notify(engine, EngineEvent::MessagesChanged{});
    });
  }
  std::vector<store::Message> fresh;
  if (pass.is_inbox && !pass.initial) {
    for (const auto& message : page.headers) {
      TV_ASSIGN(auto cached, store::get_message(store, message.id));
      if (!cached) fresh.push_back(message);
    }
  }
  const bool changed = !page.headers.empty() || !page.removed.empty();
  TV_TRY(store_page(store, folder.id, page.headers, page.removed, page.bodies));
  TV_TRY(tx.commit());
  return AfterCommit([&engine, &pass, fresh = std::move(fresh), changed]() mutable {
    for (auto& message : fresh) {
      if (!message.is_read) pass.announce.push_back(message);
      pass.fresh.push_back(std::move(message));
    }
    if (changed) {
      pass.stored = true;
      notify(engine, EngineEvent::MessagesChanged{});
    }
  });
}

const std::string& sender_of(const store::Message& m) {
  return m.from_name.empty() ? m.from_addr : m.from_name;
}

// What a message looked like when its body couldn't be read: a change of
// any of these is worth another try.
std::string body_version(const store::Message& m) {
  return std::to_string(m.received) + '\x1f' + m.subject + '\x1f' + m.preview + '\x1f' +
         (m.is_draft ? "d" : "") + (m.has_attachments ? "a" : "");
}

// Whether a body that failed before is still left alone.
bool held_back(Engine& engine, const std::string& id) {
  auto it = engine.unreadable_bodies.find(id);
  if (it == engine.unreadable_bodies.end()) return false;
  auto row = store::get_message(engine.store, id);
  bool changed = !row.ok() || !row->has_value() || body_version(**row) != it->second.version;
  if (changed || engine.now() - it->second.failed_at >= engine.options->unreadable_body_hold_off) {
    engine.unreadable_bodies.erase(it);
    return false;
  }
  return true;
}

void remember_unreadable(Engine& engine, const std::string& id) {
  auto row = store::get_message(engine.store, id);
  if (!row.ok() || !row->has_value()) return;
  engine.unreadable_bodies[id] = UnreadableBody{engine.now(), body_version(**row)};
}

// The newest messages of the mailbox without their bodies, at most `limit`.
// Searching for them walks the whole mailbox when only a few lack theirs (a
// body that can't be read, another mailbox still catching up), so a search
// that reached the mailbox's end is kept: while every kept message still
// lacks its body and they are as many as the cache is missing, they are all
// there is, and the walk is skipped.
util::Result<std::vector<std::string>> missing_bodies(Engine& engine, int64_t mailbox_id,
                                                      int64_t limit) {
  TV_ASSIGN(int64_t missing, store::count_missing_bodies(engine.store));
  if (missing <= 0) {
    engine.missing_bodies.clear();
    return std::vector<std::string>{};
  }
  if (auto mine = engine.missing_bodies.find(mailbox_id); mine != engine.missing_bodies.end()) {
    int64_t kept = 0;
    bool all_missing = true;
    for (const auto& [id, ids] : engine.missing_bodies) {
      kept += static_cast<int64_t>(ids.size());
      for (const auto& message : ids) {
        TV_ASSIGN(bool lacks, store::lacks_body(engine.store, message));
        if (!lacks) all_missing = false;
        if (!all_missing) break;
      }
      if (!all_missing) break;
    }
    if (all_missing && kept == missing) {
      if (static_cast<int64_t>(mine->second.size()) <= limit) return mine->second;
      return std::vector<std::string>(mine->second.begin(), mine->second.begin() + limit);
    }
  }
  TV_ASSIGN(auto found, store::messages_missing_body(engine.store, mailbox_id, limit));
  if (static_cast<int64_t>(found.size()) < limit)
    engine.missing_bodies[mailbox_id] = found;
  else
    engine.missing_bodies.erase(mailbox_id);
  return found;
}

// Whether storing `bodies` changes what their messages' rows show: a body
// sets its row's preview and paperclip. A row that can't be read counts as
// changed.
bool bodies_change_rows(const store::Store& store, const std::vector<store::MessageBody>& bodies) {
  for (const auto& body : bodies) {
    if (!body.preview && !body.has_attachments) continue;
    auto row = store::get_message(store, body.message_id);
    if (!row.ok() || !row->has_value()) return true;
    if (body.preview && *body.preview != (*row)->preview) return true;
    if (body.has_attachments && *body.has_attachments != (*row)->has_attachments) return true;
  }
  return false;
}

// What the prefetch at a pass's end wrote, for the news the pass sends.
struct Prefetched {
  std::optional<int64_t> rows_before;  // the rows written when it began
  bool rows_changed = false;           // its bodies changed what their rows show
};

// Step 12: the newest missing bodies, read in one batch so the backend can
// fetch a folder's share at once, and stored a group at a time as they are
// read, while the next group is on its way. One message that can't be read
// is skipped and left alone for a while; newest first, it would otherwise
// stand in front of every later pass. Only a lost connection ends the
// prefetch early (what came before it stays), and never fails the pass.
util::Status prefetch_bodies(Engine& engine, const store::Mailbox& mailbox, Prefetched& done) {
  const size_t limit = engine.options->prefetch_limit;
  if (limit == 0) return {};
  std::erase_if(engine.unreadable_bodies, [&](const auto& entry) {
    return engine.now() - entry.second.failed_at >= engine.options->unreadable_body_hold_off;
  });
  const size_t held = engine.unreadable_bodies.size();
  TV_ASSIGN(auto missing, missing_bodies(engine, mailbox.id, static_cast<int64_t>(limit + held)));
  std::vector<std::string> wanted;
  for (auto& id : missing) {
    if (wanted.size() == limit) break;
    if (!held_back(engine, id)) wanted.push_back(std::move(id));
  }
  if (wanted.empty()) return {};
  bool lost = false;
  util::Status stored;
  auto store_group = [&](std::vector<FetchedBody> group) {
    if (lost || !stored.ok()) return;
    std::vector<store::MessageBody> bodies;
    for (auto& one : group) {
      if (!one.body.ok()) {
        if (one.body.error().is_transient()) {
          lost = true;
          break;
        }
        remember_unreadable(engine, one.message_id);
        continue;
      }
      bodies.push_back(std::move(*one.body));
    }
    if (bodies.empty()) return;
    if (bodies_change_rows(engine.store, bodies)) done.rows_changed = true;
    stored = store_prefetched(engine.store, bodies);
  };
  (void)engine.backend->fetch_bodies_as_read(mailbox, wanted, engine.store, store_group);
  return stored;
}

// Rows the sync worker's own connection has written so far: a step that
// leaves the figure as it was changed nothing in the cache.
int64_t rows_written(const Engine& engine) { return engine.store.db().total_changes(); }

util::Status sync_folders_of(Engine& engine, const store::Mailbox& mailbox,
                             const std::vector<store::Folder>& folders, bool& stored,
                             std::optional<PageWriter>& writer);

// Steps 5 to 12 of a mailbox pass; the first failure ends it. `stored` tells
// whether a folder's pages changed messages (they are written elsewhere),
// `prefetched` what the bodies' prefetch wrote. The folders' page writer is
// left in `writer`, for its log to be emptied at the pass's very end.
util::Status pass_mailbox(Engine& engine, const store::Mailbox& mailbox, bool& stored,
                          Prefetched& prefetched, std::optional<PageWriter>& writer) {
  const Options& options = *engine.options;
  const int64_t start = rows_written(engine);
  TV_ASSIGN(auto listed, engine.backend->list_folders(mailbox, engine.store));
  const int64_t before_folders = rows_written(engine);
  TV_TRY(store::sync_folders(engine.store, mailbox.id, listed));
  if (rows_written(engine) != before_folders) {
    notify(engine, EngineEvent::FoldersChanged{});
    notify(engine, EngineEvent::MessagesChanged{});
  }

  TV_ASSIGN(auto folders, store::folders_of_mailbox(engine.store, mailbox.id));
  model::sort_folders(folders);
  TV_TRY(sync_folders_of(engine, mailbox, folders, stored, writer));

  TV_TRY(store::prune_mailbox(engine.store, mailbox));

  int64_t now = engine.now();
  int64_t from = now - options.calendar_back, to = now + options.calendar_ahead;
  TV_ASSIGN(auto events, engine.backend->list_events(mailbox, from, to));
  if (events) TV_TRY(store::replace_events_in_range(engine.store, mailbox.id, from, to, *events));
  // A backend without a calendar may still have written events (the demo
  // seeds them with its folders); a pass that wrote nothing wrote none.
  if (events || stored || rows_written(engine) != start)
    notify(engine, EngineEvent::EventsChanged{});

  TV_ASSIGN(auto contacts, engine.backend->list_contacts(mailbox, engine.store));
  if (contacts) {
    TV_TRY(store::replace_contacts(engine.store, mailbox.id, *contacts));
    notify(engine, EngineEvent::ContactsChanged{});
  }

  auto directory = engine.backend->list_directory(mailbox, engine.store);
  if (!directory.ok()) {
    std::fprintf(stderr, "address book for %s: %s\n", mailbox.address.c_str(),
                 directory.error().full().c_str());
  } else if (*directory) {
    TV_TRY(store::replace_directory_contacts(engine.store, mailbox.id, **directory));
    notify(engine, EngineEvent::ContactsChanged{});
  }

  TV_ASSIGN(auto tasks, engine.backend->list_tasks(mailbox, engine.store));
  if (tasks) {
    TV_TRY(store::replace_tasks(engine.store, mailbox.id, *tasks));
    notify(engine, EngineEvent::TasksChanged{});
  }

  prefetched.rows_before = rows_written(engine);
  return prefetch_bodies(engine, mailbox, prefetched);
}

}  // namespace

const store::Message& most_recent(const std::vector<store::Message>& messages) {
  const store::Message* best = &messages.front();
  for (const auto& m : messages) {
    if (m.received >= best->received) best = &m;
  }
  return *best;
}

std::optional<std::string> ensure_body(Engine& engine, const store::Mailbox& mailbox,
                                       const std::string& message_id) {
  auto cached = store::get_body(engine.store, message_id);
  if (cached.ok() && cached->has_value()) return (*cached)->text;
  auto fetched = engine.backend->fetch_body(mailbox, message_id, engine.store);
  if (!fetched.ok()) return std::nullopt;
  (void)store::put_body(engine.store, *fetched);
  return fetched->text;
}

util::Status store_prefetched(const store::Store& store,
                              const std::vector<store::MessageBody>& bodies) {
  std::vector<store::Message> no_headers;
  if (store::write_batch(store, no_headers, bodies).ok()) return {};
  // The whole commit fails for one body whose message went meanwhile; one by
  // one, the others still land.
  for (const auto& body : bodies) {
    auto stored = store::put_body(store, body);
    if (!stored.ok()) {
      // The message may have been deleted (by the window or a replay) while
      // its body was on the way: that is no failure of the mailbox.
      auto still_there = store::get_message(store, body.message_id);
      if (still_there.ok() && !still_there->has_value()) continue;
      return stored;
    }
  }
  return {};
}

util::Status store_page(const store::Store& store, const std::string& folder_id,
                        std::vector<store::Message>& page, const std::vector<std::string>& removed,
                        const std::vector<store::MessageBody>& bodies) {
  // Inside the sync's own page transaction, no savepoint: a failure here
  // fails that transaction whole.
  TV_ASSIGN(auto tx, store::sql::Transaction::begin_or_join(store.db()));
  TV_TRY(store::write_batch(store, page, bodies));
  TV_TRY(store::delete_messages_in_folder(store, removed, folder_id));
  return tx.commit();
}

namespace {

// Hands one folder's pages to `writer` as the backend reads them, then its
// token: the writer stores the token after the folder's last page, so it is
// never stored without them, nor when a page before it failed. A sync that
// fails leaves the stored token as it was. `pass` lives until the writer
// has stored (or dropped) every page of the folder.
util::Status fetch_folder(Engine& engine, const store::Mailbox& mailbox,
                          const store::Folder& folder, PageWriter& writer, FolderPass& pass) {
  pass.is_inbox = folder.well_known == "inbox";
  pass.initial = !folder.delta.has_value();
  std::optional<int64_t> since;
  if (mailbox.cache_months >= 1)
    since = engine.now() - mailbox.cache_months * engine.options->month_seconds;
  TV_ASSIGN(pass.replayed_before, store::last_replay_mark(engine.store));

  auto store_fn = std::make_shared<const StorePageFn>(
      [&engine, folder, &pass](const store::Store& store, Page& page) {
        return store_headers_batch(engine, store, folder, pass, page);
      });
  PageFn on_page = [&](std::vector<store::Message> page, const std::vector<std::string>& removed,
                       std::vector<store::MessageBody> bodies, PageKind kind) {
    return writer.hand_over(Page{std::move(page), removed, std::move(bodies), kind}, store_fn);
  };
  TV_ASSIGN(auto token, engine.backend->sync_folder(mailbox, folder, since, engine.now(),
                                                    engine.store, on_page));
  auto store_token = std::make_shared<const StorePageFn>(
      [id = folder.id, token = std::move(token)](const store::Store& store,
                                                 Page&) -> util::Result<AfterCommit> {
        TV_TRY(store::set_folder_delta(store, id, token));
        return AfterCommit();
      });
  return writer.hand_over(Page{}, std::move(store_token));
}

// What a folder's sync does once its pages are stored: the rules over its
// new Inbox mail and the new-mail notice.
void after_folder(Engine& engine, const store::Mailbox& mailbox, FolderPass& pass) {
  if (!pass.fresh.empty()) {
    const Services& services = *engine.services;
    if (services.run_rules) {
      BodyProvider bodies = [&](const std::string& id) { return ensure_body(engine, mailbox, id); };
      auto outcome = services.run_rules(engine.store, pass.fresh, bodies);
      if (outcome.ok() && outcome->changed > 0) {
        std::erase_if(pass.announce,
                      [&](const store::Message& m) { return outcome->quiet.count(m.id) > 0; });
        engine.fast.send(FastCommand{FastCommand::ReplayQueue{}});
        notify(engine, EngineEvent::MessagesChanged{});
        notify(engine, EngineEvent::FoldersChanged{});
        notify(engine, EngineEvent::PendingChanged{});
      }
    }
    engine.wake_autolabel.send(util::Wake{});
  }

  if (!pass.announce.empty()) {
    const store::Message& latest = most_recent(pass.announce);
    notify(engine, EngineEvent::NewMessages{mailbox.display_name, latest.subject, sender_of(latest),
                                            pass.announce.size()});
  }
}

// Whether a folder's pass can find new mail for the rules and the notice,
// which then wait for its pages to be stored. A first sync announces none.
bool has_news(const FolderPass& pass) { return pass.is_inbox && !pass.initial; }

// The folders of a mailbox pass through one page writer, so its connection,
// thread and log copying are set up once, and the next folder is read from
// the server while the last pages of the one before are written. One folder
// the server refuses must not keep the others stale: the rest are synced
// and the first failure is the pass's. A lost connection ends the loop,
// since every later folder would only wait for it again. A failure to store
// stops the writer, so the next folder gets a new one. The writer lives on
// in `writer` until the pass's end, where its log is emptied once.
util::Status sync_folders_of(Engine& engine, const store::Mailbox& mailbox,
                             const std::vector<store::Folder>& folders, bool& stored,
                             std::optional<PageWriter>& writer) {
  auto new_writer = [&] {
    writer.reset();
    writer.emplace(engine.store.path(), StorePageFn());
  };
  new_writer();
  std::deque<FolderPass> passes;  // where the writer's announcements land
  std::optional<util::Error> first_failure;
  for (const auto& folder : folders) {
    if (folder.well_known == "outbox") continue;
    FolderPass& pass = passes.emplace_back();
    auto synced = fetch_folder(engine, mailbox, folder, *writer, pass);
    if (synced.ok() && has_news(pass)) {
      synced = writer->flush();
      if (synced.ok()) after_folder(engine, mailbox, pass);
    }
    if (synced.ok()) continue;
    if (!first_failure) first_failure = synced.error();
    if (writer->failed()) {
      (void)writer->finish();
      new_writer();
    }
    if (synced.error().is_transient()) break;
  }
  util::Status written = writer->finish();
  for (const auto& pass : passes)
    if (pass.stored) stored = true;
  if (first_failure) return *first_failure;
  return written;
}

}  // namespace

util::Status sync_folder(Engine& engine, const store::Mailbox& mailbox, const store::Folder& folder,
                         bool* stored) {
  FolderPass pass;
  util::Status synced;
  {
    // The pages are written by a thread of their own while the backend
    // reads the next ones.
    PageWriter writer(engine.store.path(), StorePageFn());
    synced = fetch_folder(engine, mailbox, folder, writer, pass);
    util::Status written = writer.finish();
    if (synced.ok()) synced = written;
  }
  if (stored && pass.stored) *stored = true;
  TV_TRY(synced);
  after_folder(engine, mailbox, pass);
  return {};
}

void sync_mailbox(Engine& engine, const store::Mailbox& mailbox, bool progress) {
  if (engine.is_offline()) return;
  if (mailbox.kind != store::MailboxKind::Imap && engine.graph && !engine.graph->is_signed_in())
    return;

  notify(engine, EngineEvent::MailboxBusy{mailbox.id, true});
  if (progress) notify(engine, EngineEvent::Status{"Updating " + mailbox.display_name + "…"});

  // A pass that wrote nothing says nothing changed: the window then reads
  // neither the folders nor the list again. The sync time alone isn't news.
  // Nor are bodies that leave their rows as they were, but for a search of
  // their text: a first sync's prefetch stores such bodies pass after pass.
  const int64_t before = rows_written(engine);
  bool stored = false;
  Prefetched prefetched;
  std::optional<PageWriter> writer;
  util::Status outcome = pass_mailbox(engine, mailbox, stored, prefetched, writer);
  const int64_t after = rows_written(engine);
  const int64_t before_bodies = prefetched.rows_before.value_or(after);
  const bool changed =
      !outcome.ok() || stored || before_bodies != before || prefetched.rows_changed;
  const bool bodies_only = !changed && after != before_bodies;
  if (outcome.ok()) {
    (void)store::set_mailbox_sync_status(engine.store, mailbox.id, true, std::nullopt);
  } else {
    std::string text = outcome.error().full();
    (void)store::set_mailbox_sync_status(engine.store, mailbox.id, false, text);
    notify(engine, EngineEvent::Error{mailbox.display_name + ": " + text});
  }

  notify(engine, EngineEvent::MailboxBusy{mailbox.id, false});
  if (changed) {
    notify(engine, EngineEvent::FoldersChanged{});
    notify(engine, EngineEvent::MessagesChanged{});
  } else if (bodies_only) {
    notify(engine, EngineEvent::MessagesChanged{true});
  }
  // Last, once the pass wrote all it writes: emptying the log keeps every
  // writer out while it copies, so nothing of the pass waits for it, and
  // the pass is done without waiting for it either: every page is
  // committed, and the writer empties the log on its own.
  if (writer) (void)writer->finish_and_let_go();
  writer.reset();
}

void sync_folder_now(Engine& engine, const std::string& folder_id) {
  if (engine.is_offline()) return;
  auto folder = store::get_folder(engine.store, folder_id);
  if (!folder.ok() || !folder->has_value()) return;
  auto mailbox = store::get_mailbox(engine.store, (*folder)->mailbox_id);
  if (!mailbox.ok() || !mailbox->has_value()) return;
  auto outcome = sync_folder(engine, **mailbox, **folder);
  if (!outcome.ok())
    notify(engine, EngineEvent::Error{(*folder)->name + ": " + outcome.error().full()});
  notify(engine, EngineEvent::FoldersChanged{});
}

}  // namespace engine
