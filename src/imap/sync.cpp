#include "imap/sync.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "imap/commands.hpp"
#include "imap/headers.hpp"
#include "imap/ids.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store/sync_marks.hpp"
#include "util/background.hpp"
#include "util/json.hpp"

namespace imap {

namespace {

Result<CommandResult> uid_fetch(ImapSession& session, const std::string& set,
                                const std::string& items) {
  return session.client.command("UID FETCH " + set + " " + items);
}

// Messages whose queued tag or follow-up change hasn't reached the server
// yet: the server's keywords for them are older than the cache's.
std::set<std::string> pending_tag_changes(const store::Store& store, int64_t mailbox_id) {
  std::set<std::string> ids;
  auto pending = store::list_pending_ops(store);
  if (!pending.ok()) return ids;
  for (const auto& p : *pending) {
    if (p.mailbox_id != mailbox_id) continue;
    if (auto* c = std::get_if<model::Op::Categorize>(&p.op.value))
      ids.insert(c->ids.begin(), c->ids.end());
    if (auto* f = std::get_if<model::Op::Flag>(&p.op.value))
      ids.insert(f->ids.begin(), f->ids.end());
  }
  return ids;
}

std::optional<std::string> item_text(const FetchRecord& rec, const char* name) {
  auto it = rec.items.find(name);
  if (it == rec.items.end() || it->second.is_list() || it->second.is_nil()) return std::nullopt;
  return it->second.str();
}

}  // namespace

std::string state_token(const model::State& state) { return util::json::to_json(state); }

model::State stored_state(const std::optional<std::string>& delta) {
  if (!delta) return {};
  auto read = util::json::from_json<model::State>(*delta);
  return read.ok() ? *read : model::State{};
}

std::string search_criterion(std::optional<int64_t> since) {
  if (!since) return "ALL";
  int64_t days = *since / 86400;
  if (*since < 0 && *since % 86400 != 0) --days;
  std::string text = "01-Jan-1970";
  if (days > -3'000'000 && days < 3'000'000) {
    date::year_month_day ymd{date::sys_days{date::days{days}}};
    int year = int(ymd.year());
    if (ymd.ok() && year >= 1 && year <= 9999) {
      static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
      text = fmt::format("{:02}-{}-{:04}", unsigned(ymd.day()), months[unsigned(ymd.month()) - 1],
                         year);
    }
  }
  return "SINCE " + text;
}

void apply_flag_fetch(const FetchRecord& item, const LocalIndex& index, const store::Store& store,
                      bool keyword_permission, const std::set<std::string>& keep_tags,
                      std::vector<store::Message>& changed) {
  auto uid = item.uid();
  if (!uid || !item.items.count("FLAGS")) return;
  auto indexed = index.find(*uid);
  if (indexed == index.end()) return;
  auto cached = store::get_message(store, indexed->second);
  if (!cached.ok() || !cached->has_value()) return;
  store::Message row = std::move(**cached);
  FlagSummary summary = flags_summary(item.flags());
  const bool take_tags = keyword_permission && !keep_tags.count(row.id);
  const std::vector<std::string>& tags = take_tags ? summary.categories : row.categories;
  const model::FlagStatus flag = keep_tags.count(row.id) ? row.flag : summary.flag;
  if (row.is_read == summary.is_read && row.flag == flag && row.categories == tags &&
      row.is_draft == summary.is_draft)
    return;
  row.is_read = summary.is_read;
  row.flag = flag;
  row.categories = tags;
  row.is_draft = summary.is_draft;
  changed.push_back(std::move(row));
}

namespace {

// What every phase of one folder's sync shares.
struct FolderSync {
  ImapSession& session;
  const std::string& folder_name;
  const store::Folder& folder;
  store::Store& store;
  const store::Mailbox& mailbox;
  const engine::PageFn& on_page;
  int64_t now;
  const SyncLimits& limits;
  model::State current;
  model::State stored;
  bool permission = false;
};

// The cache against the server's window: the cached UIDs still there, and
// the new UIDs, highest first.
struct Window {
  LocalIndex index;
  std::vector<uint32_t> known;
  std::vector<uint32_t> fresh;
};

// Commands sent ahead of reading their answers, in batches (one batch per
// page's FETCH sets) read back in the order they were sent. Answers that a
// return leaves unread are read and dropped, so the session goes back to the
// pool in step with the server.
class Pipeline {
 public:
  explicit Pipeline(Client& client) : client_(client) {}
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline() {
    for (const auto& tag : tags_) (void)client_.finish(tag);
  }
  // One batch: a UID FETCH of `items` per set (none for no sets). Answers
  // the batch's number, for receive().
  Result<size_t> send(const std::vector<std::string>& sets, const std::string& items) {
    std::vector<std::string> lines;
    lines.reserve(sets.size());
    for (const auto& set : sets) lines.push_back("UID FETCH " + set + " " + items);
    return send_lines(lines);
  }
  // One batch of any commands.
  Result<size_t> send_lines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
      TV_ASSIGN(std::string tag, client_.send(line));
      tags_.push_back(std::move(tag));
    }
    batches_.push_back(lines.size());
    return sent_++;
  }
  // Reads every batch up to and including `batch`, its records appended in
  // arrival order.
  Status receive(size_t batch, std::vector<FetchRecord>& records) {
    return receive_answers(batch, [&](CommandResult answer) {
      auto part = fetch_records(std::move(answer));
      records.insert(records.end(), std::make_move_iterator(part.begin()),
                     std::make_move_iterator(part.end()));
    });
  }
  // The same, each command's answer handed to `take` in order.
  template <class Take>
  Status receive_answers(size_t batch, Take take) {
    for (; received_ <= batch && !batches_.empty(); ++received_) {
      for (size_t count = batches_.front(); count > 0; --count) {
        std::string tag = std::move(tags_.front());
        tags_.pop_front();
        TV_ASSIGN(CommandResult answer, client_.finish(tag));
        take(std::move(answer));
      }
      batches_.pop_front();
    }
    return {};
  }

 private:
  Client& client_;
  std::deque<std::string> tags_;
  std::deque<size_t> batches_;
  size_t sent_ = 0, received_ = 0;
};

constexpr const char* kHeaderItems = "(UID FLAGS INTERNALDATE RFC822.SIZE BODY.PEEK[HEADER])";

// The folder's SELECT figures as they are now. A session still on the
// folder with nothing sent since its SELECT holds them already, unless the
// server has news for it: a NOOP answers any change since (mail come or
// gone, a flag) untagged, and then the folder is selected afresh. Opening a
// large folder is most of what the server spends on an unchanged one.
Result<SelectInfo> current_selection(ImapSession& session, const std::string& folder) {
  if (session.selection_untouched(folder)) {
    TV_ASSIGN(CommandResult noop, session.client.command("NOOP"));
    if (noop.untagged.empty()) {
      session.selected_tag = session.client.next_tag();
      return session.selected_info;
    }
  }
  return select_folder(session, folder);
}

// Phase 1: select and compare the server's figures with the stored token.
// True when nothing can have changed (CONDSTORE and the same four figures).
Result<bool> compare_token(FolderSync& sync) {
  TV_ASSIGN(SelectInfo info, current_selection(sync.session, sync.folder_name));
  sync.current =
      model::State{info.uidvalidity.value_or(0), info.uidnext, info.highestmodseq, info.exists};
  sync.stored = stored_state(sync.folder.delta);
  sync.permission = keyword_permission(info);
  return sync.session.condstore && sync.stored == sync.current && sync.current.m != 0;
}

// The cached flagged messages the window search missed that the server
// still has: pruning keeps flagged mail of any age, so falling out of the
// window is no sign they're gone.
Result<std::set<uint32_t>> kept_outside_window(FolderSync& sync, std::optional<int64_t> since,
                                               const LocalIndex& index,
                                               const std::set<uint32_t>& in_window) {
  std::set<uint32_t> kept;
  if (!since || sync.current.e == 0) return kept;
  TV_ASSIGN(auto flagged, store::flagged_ids_in_folder(sync.store, sync.folder.id));
  const std::set<std::string> flagged_ids(flagged.begin(), flagged.end());
  std::vector<uint32_t> outside;
  for (const auto& [uid, id] : index)
    if (!in_window.count(uid) && flagged_ids.count(id)) outside.push_back(uid);
  for (const auto& set : uid_sets(std::move(outside))) {
    TV_ASSIGN(CommandResult found, sync.session.client.command("UID SEARCH UNDELETED UID " + set));
    for (uint32_t uid : search_uids(found))
      if (index.count(uid)) kept.insert(uid);
  }
  return kept;
}

// A search answers in one line, and no line of over a megabyte is read
// (about 95,000 UIDs): a folder with more messages is searched in UID
// ranges that can't hold more than this many each, a few at a time.
constexpr uint32_t kSearchSpan = 80'000;
constexpr size_t kSearchesInFlight = 8;

// The UIDs of the folder's undeleted messages in the sync window.
Result<std::set<uint32_t>> folder_uids(FolderSync& sync, std::optional<int64_t> since) {
  const std::string search = "UID SEARCH UNDELETED " + search_criterion(since);
  std::set<uint32_t> uids;
  auto take = [&](const CommandResult& found) {
    for (uint32_t uid : search_uids(found)) uids.insert(uid);
  };
  // Without UIDNEXT the ranges aren't known: one search, as for a folder
  // that fits.
  const uint32_t last = sync.current.n > 0 ? sync.current.n - 1 : 0;
  if (sync.current.e <= kSearchSpan || last <= kSearchSpan) {
    TV_ASSIGN(CommandResult found, sync.session.client.command(search));
    take(found);
    return uids;
  }
  Pipeline pipeline(sync.session.client);
  std::optional<size_t> previous;
  for (uint64_t from = 1; from <= last;) {
    std::vector<std::string> batch;
    for (; from <= last && batch.size() < kSearchesInFlight; from += kSearchSpan) {
      const uint64_t to = from + kSearchSpan - 1;
      // The last range takes in mail come since the SELECT too.
      batch.push_back(search + " UID " + std::to_string(from) + ":" +
                      (to >= last ? std::string("*") : std::to_string(to)));
    }
    TV_ASSIGN(size_t sent, pipeline.send_lines(batch));
    if (previous) TV_TRY(pipeline.receive_answers(*previous, take));
    previous = sent;
  }
  if (previous) TV_TRY(pipeline.receive_answers(*previous, take));
  return uids;
}

// Phase 2: what the cache holds against what the window search finds; the
// cached mail the server no longer has is reported removed at once.
Result<Window> reconcile_removals(FolderSync& sync, std::optional<int64_t> since) {
  Window window;
  std::vector<std::string> removed;
  TV_ASSIGN(auto cached_ids, store::message_ids_in_folder(sync.store, sync.folder.id));
  for (auto& id : cached_ids) {
    auto ref = parse_message_id(id);
    if (ref && ref->uidvalidity == sync.current.v)
      window.index.emplace(ref->uid, std::move(id));
    else
      removed.push_back(std::move(id));
  }

  std::set<uint32_t> server;
  if (sync.current.e > 0) {
    TV_ASSIGN(server, folder_uids(sync, since));
  }
  TV_ASSIGN(std::set<uint32_t> kept, kept_outside_window(sync, since, window.index, server));
  for (const auto& [uid, id] : window.index) {
    if (server.count(uid) || kept.count(uid))
      window.known.push_back(uid);
    else
      removed.push_back(id);
  }
  if (!removed.empty()) TV_TRY(sync.on_page({}, removed, {}));
  for (auto it = server.rbegin(); it != server.rend(); ++it)
    if (!window.index.count(*it)) window.fresh.push_back(*it);
  return window;
}

// What making a row of a header record needs beyond the record, the same
// for every page of a folder: shared with the threads that make the rows.
struct RowContext {
  int64_t mailbox_id = 0;
  uint32_t uidvalidity = 0;
  std::string folder_name;
  store::Folder folder;
  bool permission = false;
  int64_t now = 0;
};

// One page's header records as they came, each with the tags its row
// keeps where the folder keeps no keywords (read from the cache here, on
// the sync's own connection).
struct PageHeaders {
  std::vector<HeaderItem> items;
  std::vector<std::vector<std::string>> tags;
};

store::Message row_of(const RowContext& context, const HeaderItem& item,
                      const std::vector<std::string>& tags) {
  return message_from_header(item, context.mailbox_id, context.uidvalidity, context.folder_name,
                             context.folder, flags_summary(item.flags), context.permission, tags,
                             context.now);
}

// The arrival time the record's row gets, without making the row where
// the server's INTERNALDATE can be read.
int64_t arrival_of(const RowContext& context, const HeaderItem& item,
                   const std::vector<std::string>& tags) {
  if (item.internal_date)
    if (auto arrived = parse_internal_date(*item.internal_date)) return *arrived;
  return row_of(context, item, tags).received;  // the Date header, else now
}

// One page's header records taken out of `arrived`, in the order they came;
// the sizes go to `sizes`. Records of other pages, and bodies, stay.
PageHeaders take_page_headers(FolderSync& sync, const std::vector<uint32_t>& page_uids,
                              std::vector<FetchRecord>& arrived,
                              std::map<uint32_t, int64_t>& sizes) {
  std::set<uint32_t> wanted(page_uids.begin(), page_uids.end());
  PageHeaders page;
  std::vector<FetchRecord> later;
  for (auto& rec : arrived) {
    auto uid = rec.uid();
    if (!uid) continue;
    std::string* header = rec.section_text("BODY[HEADER");
    if (!header || !wanted.count(*uid)) {
      later.push_back(std::move(rec));
      continue;
    }
    wanted.erase(*uid);
    HeaderItem item;
    item.uid = *uid;
    item.flags = rec.flags();
    item.internal_date = item_text(rec, "INTERNALDATE");
    item.header = std::move(*header);
    std::vector<std::string> tags;
    if (!sync.permission) {
      auto old = store::get_message(
          sync.store, message_id(sync.mailbox.id, sync.current.v, *uid, sync.folder_name));
      if (old.ok() && old->has_value()) tags = (*old)->categories;
    }
    page.items.push_back(std::move(item));
    page.tags.push_back(std::move(tags));
    auto size_it = rec.items.find("RFC822.SIZE");
    if (size_it != rec.items.end())
      if (auto n = size_it->second.number()) sizes[*uid] = int64_t(*n);
  }
  arrived = std::move(later);
  return page;
}

// The UID sets of a page's small recent messages, whose bodies come along.
std::vector<std::string> prefetch_sets(const FolderSync& sync, const RowContext& context,
                                       const PageHeaders& page,
                                       const std::map<uint32_t, int64_t>& sizes) {
  const int64_t cutoff = sync.now - sync.limits.prefetch_window;
  std::vector<uint32_t> candidates;
  for (size_t i = 0; i < page.items.size(); ++i) {
    const HeaderItem& item = page.items[i];
    auto size = sizes.find(item.uid);
    if (size == sizes.end() || size->second > sync.limits.prefetch_max_size) continue;
    if (arrival_of(context, item, page.tags[i]) < cutoff) continue;
    candidates.push_back(item.uid);
  }
  return uid_sets(candidates);
}

// Phase 4: the prefetched bodies of a page among `arrived`, taken out. Other
// records stay: the server may run pipelined fetches at once, so the next
// page's records can come before this page's last answer.
std::vector<FetchedRaw> take_bodies(const FolderSync& sync, const std::vector<uint32_t>& page_uids,
                                    std::vector<FetchRecord>& arrived) {
  const std::set<uint32_t> wanted(page_uids.begin(), page_uids.end());
  std::vector<FetchedRaw> raws;
  std::vector<FetchRecord> rest;
  for (auto& rec : arrived) {
    auto uid = rec.uid();
    std::string* raw = rec.section_text("BODY[]");
    if (uid && raw && wanted.count(*uid)) {
      raws.push_back(
          {message_id(sync.mailbox.id, sync.current.v, *uid, sync.folder_name), std::move(*raw)});
      continue;
    }
    // Flag updates the server volunteers carry neither and go.
    if (uid && (raw || rec.section_text("BODY[HEADER"))) rest.push_back(std::move(rec));
  }
  arrived = std::move(rest);
  return raws;
}

// The parsed bodies read into their rows' previews; answers the bodies to
// store once the rows are.
std::vector<store::MessageBody> bodies_into_rows(std::vector<std::optional<ParsedBody>> parsed,
                                                 std::vector<store::Message>& rows) {
  std::vector<store::MessageBody> bodies;
  for (auto& one : parsed) {
    if (!one) continue;
    for (auto& row : rows) {
      if (row.id != one->message_id) continue;
      row.preview = one->preview;
      row.has_attachments = one->has_attachments;
      break;
    }
    bodies.push_back(one->body());
  }
  return bodies;
}

// A page's rows made from its header records and its bodies parsed and read
// into them. The folder sync does it on a thread of its own: making the rows
// (each header parsed whole) took the sync thread a fifth of a first sync's
// time, while the server waited for it to read on.
struct MadePage {
  std::vector<store::Message> rows;
  std::vector<store::MessageBody> bodies;
};

MadePage make_page(const RowContext& context, const PageHeaders& headers,
                   const std::vector<FetchedRaw>& raws) {
  MadePage made;
  made.rows.reserve(headers.items.size());
  for (size_t i = 0; i < headers.items.size(); ++i)
    made.rows.push_back(row_of(context, headers.items[i], headers.tags[i]));
  made.bodies = bodies_into_rows(parse_fetched_messages(raws), made.rows);
  return made;
}

// Pages whose rows and bodies are made at once, each on its thread, before
// the oldest is handed over: with one, the sync thread often waited for a
// page's HTML bodies to be parsed instead of reading on.
constexpr size_t kPagesParsing = 2;

// Header pages asked for ahead of the one being made into rows.
constexpr size_t kHeaderPagesAhead = 3;

// Phase 3: the new headers in pages, newest first. The server is never left
// without work while the client has some: header pages are asked for a few
// pages ahead, and a page's bodies as soon as its headers are in. A page's
// bodies are read only after the next page's are asked for; its rows are
// made and its bodies parsed on threads of their own while the sync reads
// on, and the pages are handed over when they are made, one by one in order.
// `once_asked` runs once the first pages are asked for, before any is read.
Status fetch_header_pages(FolderSync& sync, const std::vector<uint32_t>& fresh,
                          const std::function<Status()>& once_asked) {
  const size_t page_size = std::max<size_t>(1, sync.limits.page_size);
  const size_t pages = (fresh.size() + page_size - 1) / page_size;
  auto page_at = [&](size_t page) {
    const size_t start = page * page_size;
    return std::vector<uint32_t>(fresh.begin() + start,
                                 fresh.begin() + std::min(fresh.size(), start + page_size));
  };
  auto context = std::make_shared<const RowContext>(RowContext{
      sync.mailbox.id, sync.current.v, sync.folder_name, sync.folder, sync.permission, sync.now});
  Pipeline pipeline(sync.session.client);
  std::vector<FetchRecord> arrived;
  std::vector<size_t> header_batch(pages), body_batch(pages);
  auto send_headers = [&](size_t page) -> Status {
    if (page >= pages) return {};
    TV_ASSIGN(header_batch[page], pipeline.send(uid_sets(page_at(page)), kHeaderItems));
    return {};
  };
  for (size_t page = 0; page < std::min(pages, kHeaderPagesAhead); ++page)
    TV_TRY(send_headers(page));
  TV_TRY(once_asked());
  PageHeaders waiting;                             // headers in, bodies not yet read
  std::deque<util::Background<MadePage>> parsing;  // the pages before, oldest first
  auto hand_over_oldest = [&]() -> Status {
    MadePage made = parsing.front().get();
    parsing.pop_front();
    return sync.on_page(std::move(made.rows), {}, std::move(made.bodies));
  };
  auto read_bodies = [&](size_t page) -> Status {
    TV_TRY(pipeline.receive(body_batch[page], arrived));
    parsing.emplace_back("page parse", [context, headers = std::exchange(waiting, {}),
                                        raws = take_bodies(sync, page_at(page), arrived)] {
      return make_page(*context, headers, raws);
    });
    while (parsing.size() > kPagesParsing) TV_TRY(hand_over_oldest());
    return {};
  };
  for (size_t page = 0; page < pages; ++page) {
    TV_TRY(pipeline.receive(header_batch[page], arrived));
    std::map<uint32_t, int64_t> sizes;
    PageHeaders headers = take_page_headers(sync, page_at(page), arrived, sizes);
    TV_ASSIGN(body_batch[page],
              pipeline.send(prefetch_sets(sync, *context, headers, sizes), "(UID BODY.PEEK[])"));
    TV_TRY(send_headers(page + kHeaderPagesAhead));
    if (page > 0) TV_TRY(read_bodies(page - 1));
    waiting = std::move(headers);
  }
  if (pages > 0) TV_TRY(read_bodies(pages - 1));
  while (!parsing.empty()) TV_TRY(hand_over_oldest());
  return {};
}

// A folder without a token for its UIDVALIDITY (its first sync, or the
// first since the UIDVALIDITY changed) answers the interim state of its
// unfinished sync: the UIDVALIDITY and HIGHESTMODSEQ of the SELECT of the
// first start whose rows are cached, every row of that UIDVALIDITY having
// been fetched after it. A start of a program that stops every few seconds
// would otherwise compare the flags of every row the unfinished starts
// stored, and a large folder never got past that. Where no start left a
// state (none had, or a version that kept none), this one's SELECT is
// taken: rows cached before it keep what they were fetched with until they
// change again. Nothing for a folder with its token, whose state goes.
Result<std::optional<model::State>> unfinished_sync(FolderSync& sync) {
  const bool has_token = sync.folder.delta && sync.stored.v == sync.current.v;
  TV_ASSIGN(auto kept, store::interim_state(sync.store, sync.folder.id));
  if (has_token) {
    if (kept) TV_TRY(store::clear_interim_state(sync.store, sync.folder.id));
    return std::optional<model::State>();
  }
  if (kept) {
    model::State point = stored_state(*kept);
    if (point.v == sync.current.v && point != model::State{}) return std::optional(point);
  }
  const model::State point{sync.current.v, 0, sync.current.m, 0};
  TV_TRY(store::set_interim_state(sync.store, sync.folder.id, state_token(point)));
  return std::optional(point);
}

// Phase 5: the read, follow-up, tag and draft fields that changed on the
// server, since the stored HIGHESTMODSEQ where CONDSTORE allows. In an
// unfinished sync, the cached rows came from its starts: with CONDSTORE only
// what changed since its first SELECT, without it nothing (the first pass
// with a token compares them all, as every pass then does).
Status refresh_flags(FolderSync& sync, const Window& window,
                     const std::optional<model::State>& unfinished) {
  if (window.known.empty()) return {};
  std::vector<FetchRecord> items;
  ImapSession& session = sync.session;
  std::optional<uint64_t> changed_since;
  if (unfinished) {
    if (!session.condstore || unfinished->m == 0) return {};
    changed_since = unfinished->m;
  } else if (session.condstore && sync.stored.v == sync.current.v && sync.stored.m != 0) {
    changed_since = sync.stored.m;
  }
  if (changed_since) {
    TV_ASSIGN(
        CommandResult fetched,
        uid_fetch(session, "1:*", fmt::format("(UID FLAGS) (CHANGEDSINCE {})", *changed_since)));
    items = fetch_records(std::move(fetched));
  } else {
    for (const auto& set : uid_sets(window.known)) {
      TV_ASSIGN(CommandResult fetched, uid_fetch(session, set, "(UID FLAGS)"));
      auto part = fetch_records(std::move(fetched));
      items.insert(items.end(), std::make_move_iterator(part.begin()),
                   std::make_move_iterator(part.end()));
    }
  }
  const auto keep_tags = pending_tag_changes(sync.store, sync.mailbox.id);
  std::vector<store::Message> changed;
  for (const auto& item : items)
    apply_flag_fetch(item, window.index, sync.store, sync.permission, keep_tags, changed);
  if (!changed.empty())
    TV_TRY(sync.on_page(std::move(changed), {}, {}, engine::PageKind::FlagsOnly));
  return {};
}

}  // namespace

Result<std::string> sync_headers(ImapSession& session, const std::string& folder_name,
                                 const store::Folder& folder, store::Store& store,
                                 std::optional<int64_t> since, const engine::PageFn& on_page,
                                 const store::Mailbox& mailbox, int64_t now,
                                 const SyncLimits& limits) {
  FolderSync sync{session, folder_name, folder, store, mailbox, on_page, now, limits, {}, {}};
  TV_ASSIGN(bool unchanged, compare_token(sync));
  if (unchanged) return state_token(sync.current);
  TV_ASSIGN(Window window, reconcile_removals(sync, since));
  // Written on the sync's own connection, which may wait for the cache
  // writer's transaction to end (the folder before's last pages): the
  // server reads the first pages meanwhile.
  std::optional<model::State> unfinished;
  TV_TRY(fetch_header_pages(sync, window.fresh, [&]() -> Status {
    TV_ASSIGN(unfinished, unfinished_sync(sync));
    return {};
  }));
  TV_TRY(refresh_flags(sync, window, unfinished));
  return state_token(sync.current);
}

}  // namespace imap
