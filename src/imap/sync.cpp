#include "imap/sync.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>

#include "imap/commands.hpp"
#include "imap/headers.hpp"
#include "imap/ids.hpp"
#include "store/bodies.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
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

Result<std::string> sync_headers(ImapSession& session, const std::string& folder_name,
                                 const store::Folder& folder, store::Store& store,
                                 std::optional<int64_t> since, const engine::PageFn& on_page,
                                 const store::Mailbox& mailbox, int64_t now,
                                 const SyncLimits& limits) {
  TV_ASSIGN(SelectInfo info, select_folder(session, folder_name));
  const model::State current{info.uidvalidity.value_or(0), info.uidnext, info.highestmodseq,
                             info.exists};
  const model::State stored = stored_state(folder.delta);
  if (session.condstore && stored == current && current.m != 0) return state_token(current);

  const bool permission = keyword_permission(info);

  LocalIndex index;
  std::vector<std::string> removed;
  TV_ASSIGN(auto cached_ids, store::message_ids_in_folder(store, folder.id));
  for (auto& id : cached_ids) {
    auto ref = parse_message_id(id);
    if (ref && ref->uidvalidity == current.v)
      index.emplace(ref->uid, std::move(id));
    else
      removed.push_back(std::move(id));
  }

  std::set<uint32_t> server;
  if (current.e > 0) {
    TV_ASSIGN(CommandResult found,
              session.client.command("UID SEARCH UNDELETED " + search_criterion(since)));
    auto uids = search_uids(found);
    server.insert(uids.begin(), uids.end());
  }

  std::vector<uint32_t> known;
  for (const auto& [uid, id] : index) {
    if (server.count(uid))
      known.push_back(uid);
    else
      removed.push_back(id);
  }
  if (!removed.empty()) TV_TRY(on_page({}, removed));

  std::vector<uint32_t> fresh;
  for (auto it = server.rbegin(); it != server.rend(); ++it)
    if (!index.count(*it)) fresh.push_back(*it);
  const int64_t cutoff = now - limits.prefetch_window;

  for (size_t start = 0; start < fresh.size(); start += limits.page_size) {
    size_t end = std::min(fresh.size(), start + limits.page_size);
    std::vector<uint32_t> page_uids(fresh.begin() + start, fresh.begin() + end);
    std::vector<store::Message> rows;
    std::map<uint32_t, int64_t> sizes;
    // Flag updates the server volunteers for other messages arrive among the
    // answers; they carry no header and must not become rows.
    std::set<uint32_t> wanted(page_uids.begin(), page_uids.end());
    for (const auto& set : uid_sets(page_uids)) {
      TV_ASSIGN(CommandResult fetched,
                uid_fetch(session, set, "(UID FLAGS INTERNALDATE RFC822.SIZE BODY.PEEK[HEADER])"));
      for (const auto& rec : fetch_records(fetched)) {
        auto uid = rec.uid();
        if (!uid || !wanted.count(*uid) || !rec.section("BODY[HEADER")) continue;
        wanted.erase(*uid);
        HeaderItem item;
        item.uid = *uid;
        item.flags = rec.flags();
        item.internal_date = item_text(rec, "INTERNALDATE");
        item.header = rec.section("BODY[HEADER").value_or("");
        FlagSummary summary = flags_summary(item.flags);
        std::vector<std::string> tags;
        if (!permission) {
          auto old =
              store::get_message(store, message_id(mailbox.id, current.v, *uid, folder_name));
          if (old.ok() && old->has_value()) tags = (*old)->categories;
        }
        rows.push_back(message_from_header(item, mailbox.id, current.v, folder_name, folder,
                                           summary, permission, tags, now));
        auto size_it = rec.items.find("RFC822.SIZE");
        if (size_it != rec.items.end())
          if (auto n = size_it->second.number()) sizes[*uid] = int64_t(*n);
      }
    }

    std::vector<uint32_t> candidates;
    for (const auto& row : rows) {
      auto ref = parse_message_id(row.id);
      if (!ref || row.received < cutoff) continue;
      auto size = sizes.find(ref->uid);
      if (size == sizes.end() || size->second > limits.prefetch_max_size) continue;
      candidates.push_back(ref->uid);
    }
    std::vector<store::MessageBody> bodies;
    for (const auto& set : uid_sets(candidates)) {
      TV_ASSIGN(CommandResult fetched, uid_fetch(session, set, "(UID BODY.PEEK[])"));
      for (const auto& rec : fetch_records(fetched)) {
        auto uid = rec.uid();
        auto raw = rec.section("BODY[");
        if (!uid || !raw) continue;
        std::string id = message_id(mailbox.id, current.v, *uid, folder_name);
        auto parsed = parse_fetched_message(id, *raw);
        if (!parsed) continue;
        for (auto& row : rows) {
          if (row.id != id) continue;
          row.preview = parsed->preview;
          row.has_attachments = parsed->has_attachments;
          break;
        }
        bodies.push_back(parsed->body());
      }
    }
    TV_TRY(on_page(rows, {}));
    // One transaction for the page's bodies, in the order they came.
    if (!bodies.empty()) TV_TRY(store::put_bodies(store, bodies));
  }

  if (!known.empty()) {
    std::vector<FetchRecord> items;
    if (session.condstore && stored.v == current.v && stored.m != 0) {
      TV_ASSIGN(CommandResult fetched,
                uid_fetch(session, "1:*", fmt::format("(UID FLAGS) (CHANGEDSINCE {})", stored.m)));
      items = fetch_records(fetched);
    } else {
      for (const auto& set : uid_sets(known)) {
        TV_ASSIGN(CommandResult fetched, uid_fetch(session, set, "(UID FLAGS)"));
        auto part = fetch_records(fetched);
        items.insert(items.end(), std::make_move_iterator(part.begin()),
                     std::make_move_iterator(part.end()));
      }
    }
    const auto keep_tags = pending_tag_changes(store, mailbox.id);
    std::vector<store::Message> changed;
    for (const auto& item : items)
      apply_flag_fetch(item, index, store, permission, keep_tags, changed);
    if (!changed.empty()) TV_TRY(on_page(changed, {}));
  }

  return state_token(current);
}

}  // namespace imap
