#include "store/lists.hpp"

#include <map>

#include "query/match.hpp"
#include "query/parse.hpp"
#include "query/sql.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"

namespace store {
namespace {

constexpr const char* kExcludeSpecialFolders =
    " AND m.folder_id NOT IN (SELECT id FROM folders WHERE well_known IN "
    "('deleteditems','junkemail','drafts','outbox'))";

Status bind_params(sql::Statement& stmt, const std::vector<query::SqlParam>& params) {
  int index = 0;
  for (const auto& p : params) {
    TV_TRY(std::visit([&](const auto& v) { return stmt.bind(++index, v); }, p));
  }
  return {};
}

// The condition of a query text and its parameters; a text that doesn't
// parse fails with the parser's sentence.
struct Condition {
  std::string sql;
  std::vector<query::SqlParam> params;
};

Result<Condition> condition_of(std::string_view text) {
  TV_ASSIGN(auto parsed, query::parse(text));
  Condition c;
  if (!parsed) {
    c.sql = "1";  // no query: every message
    return c;
  }
  TV_ASSIGN(c.sql, query::to_sql(*parsed, c.params, unix_now()));
  return c;
}

Result<std::vector<Message>> run_list(const Store& store, const std::string& sql,
                                      const std::vector<query::SqlParam>& params) {
  TV_ASSIGN(auto stmt, store.db().prepare(sql));
  TV_TRY(bind_params(stmt, params));
  return collect_messages(stmt);
}

template <class... Args>
Result<std::vector<Message>> cached_list(const Store& store, const std::string& sql,
                                         const Args&... args) {
  TV_ASSIGN(auto stmt, store.db().cached(sql));
  TV_TRY(stmt->bind_all(args...));
  return collect_messages(*stmt);
}

std::string select_all() { return "SELECT " + std::string(MESSAGE_COLUMNS) + " FROM messages "; }

// A query's first page: the matching row ids are picked and sorted first, and
// only the page's rows are read whole. Reading every column of every match
// before keeping the newest few costs several times more on common words.
std::string newest_matching(const std::string& where) {
  return "SELECT " + qualified_columns() +
         " FROM messages m WHERE m.rid IN (SELECT m.rid FROM messages m WHERE " + where +
         " ORDER BY m.received DESC LIMIT ?) ORDER BY m.received DESC";
}

Result<std::vector<Message>> search(const Store& store, const model::ListSource::Search& s,
                                    bool unread_only, int64_t limit) {
  auto parsed = query::parse(s.query);
  // A text that doesn't parse, or holds nothing, lists nothing.
  if (!parsed.ok() || !*parsed) return std::vector<Message>{};
  std::vector<query::SqlParam> params;
  TV_ASSIGN(std::string cond, query::to_sql(**parsed, params, unix_now()));
  std::string where = cond;
  if (s.folder) {
    where += " AND m.folder_id=?";
    params.emplace_back(*s.folder);
  } else if (s.mailbox) {
    where += " AND m.mailbox_id=?";
    params.emplace_back(*s.mailbox);
  }
  if (unread_only) where += " AND m.is_read=0";
  params.emplace_back(limit);
  return run_list(store, newest_matching(where), params);
}

// The WHERE clause of a Query list or count, after "FROM messages m WHERE ".
Result<Condition> query_condition(std::string_view text, bool unread_only) {
  TV_ASSIGN(Condition c, condition_of(text));
  if (!model::query_sets_own_scope(text)) c.sql += kExcludeSpecialFolders;
  if (unread_only) c.sql += " AND m.is_read=0";
  return c;
}

Result<std::vector<Message>> saved_query(const Store& store, const model::ListSource::Query& q,
                                         bool unread_only, int64_t limit) {
  auto c = query_condition(q.text, unread_only);
  if (!c.ok()) return std::vector<Message>{};
  c->params.emplace_back(limit);
  return run_list(store, newest_matching(c->sql), c->params);
}

}  // namespace

Result<std::vector<Message>> list_messages(const Store& store, const model::ListSource& source,
                                           bool unread_only, int64_t limit) {
  const std::string unread = unread_only ? " AND is_read=0" : "";
  using LS = model::ListSource;
  return std::visit(
      [&](const auto& s) -> Result<std::vector<Message>> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, LS::Folder>) {
          return cached_list(
              store,
              select_all() + "WHERE folder_id=?" + unread + " ORDER BY received DESC LIMIT ?", s.id,
              limit);
        } else if constexpr (std::is_same_v<T, LS::Unified>) {
          return cached_list(
              store,
              select_all() +
                  "WHERE folder_id IN\n"
                  "(SELECT f.id FROM folders f JOIN mailboxes b ON b.id=f.mailbox_id\n"
                  "WHERE f.well_known=? AND b.enabled=1 AND b.in_unified=1)" +
                  unread + "\nORDER BY received DESC LIMIT ?",
              s.well_known, limit);
        } else if constexpr (std::is_same_v<T, LS::Flagged>) {
          return cached_list(
              store, select_all() + "WHERE flag=1" + unread + " ORDER BY received DESC LIMIT ?",
              limit);
        } else if constexpr (std::is_same_v<T, LS::Search>) {
          return search(store, s, unread_only, limit);
        } else {
          return saved_query(store, s, unread_only, limit);
        }
      },
      source.value);
}

Result<int64_t> count_messages(const Store& store, std::string_view query, bool unread_only) {
  TV_ASSIGN(Condition c, query_condition(query, unread_only));
  TV_ASSIGN(auto stmt, store.db().prepare("SELECT COUNT(*) FROM messages m WHERE " + c.sql));
  TV_TRY(bind_params(stmt, c.params));
  TV_ASSIGN(bool row, stmt.step());
  if (!row) return int64_t{0};
  return stmt.int64(0);
}

Result<std::vector<Message>> filter_messages(const Store& store, std::string_view query,
                                             const std::vector<Message>& messages, int64_t now) {
  auto parsed = query::parse(query);
  if (!parsed.ok()) return std::vector<Message>{};
  if (!*parsed) return messages;
  const query::QueryExpr& expr = **parsed;

  struct Place {
    std::string address, name;
  };
  std::map<int64_t, Place> mailboxes;
  std::map<std::string, Folder, std::less<>> folders;
  TV_ASSIGN(auto boxes, list_mailboxes(store));
  for (auto& b : boxes) {
    TV_ASSIGN(auto list, folders_of_mailbox(store, b.id));
    for (auto& f : list) folders.emplace(f.id, std::move(f));
    mailboxes.emplace(b.id, Place{std::move(b.address), std::move(b.display_name)});
  }
  const bool needs_body = query::has_text_terms(expr);

  std::vector<Message> out;
  for (const auto& m : messages) {
    query::MatchContext ctx = query::context_of(m);
    if (auto it = mailboxes.find(m.mailbox_id); it != mailboxes.end()) {
      ctx.mailbox_address = it->second.address;
      ctx.mailbox_name = it->second.name;
    }
    if (auto it = folders.find(m.folder_id); it != folders.end()) {
      ctx.folder_name = it->second.name;
      if (it->second.well_known) ctx.folder_well_known = *it->second.well_known;
    }
    std::optional<MessageBody> body;
    if (needs_body) {
      // A body that can't be read leaves the preview to stand in for it.
      auto read = get_body(store, m.id);
      if (read.ok()) body = std::move(read).value();
      if (body) ctx.body_text = body->text;
    }
    TV_ASSIGN(bool hit, query::matches(expr, ctx, now));
    if (hit) out.push_back(m);
  }
  return out;
}

}  // namespace store
