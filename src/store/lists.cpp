#include "store/lists.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "query/match.hpp"
#include "query/parse.hpp"
#include "query/sql.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/row_sets.hpp"
#include "store/writes.hpp"
#include "util/unicode.hpp"

namespace store {
namespace {

constexpr const char* kExcludeSpecialFolders =
    " AND m.folder_id NOT IN (SELECT id FROM folders WHERE well_known IN "
    "('deleteditems','junkemail','drafts','outbox'))";

using RowSets = std::vector<std::unique_ptr<MatchSet>>;

// Hits few enough to read whole and sort: about what a walk of a few
// thousand rows costs.
constexpr size_t kFewHitsAtOnce = 300;

// Whether the full-text table keeps the two-letter prefix index (an older
// cache's table may not), which WalkedMatches' superset needs to be cheap.
Result<bool> has_prefix_index(const Store& store) {
  TV_ASSIGN(std::string sql, full_text_table_sql(store.db()));
  const size_t at = sql.find("prefix");
  return at != std::string::npos && sql.find('2', at) != std::string::npos;
}

// The walk a probe's matches may follow: its rows ahead, and about how many
// of them a page needs when most rows match.
struct Walk {
  WalkedMatches::Ahead ahead;
  int64_t first_chunk = 256;
  // For each full-text term in order, whether its words are matched whole.
  std::vector<bool> whole;
};

// Binds the parameters in order. The full-text parameters of the probe form
// open their match readers here and keep them in `sets`, which must outlive
// the statement's steps (with `walk`, those that can become WalkedMatches);
// those of the listed form take the hits of the readers already in `sets`,
// in the same order.
Status bind_params(const Store& store, sql::Statement& stmt,
                   const std::vector<query::SqlParam>& params, RowSets& sets,
                   query::FullTextForm form = query::FullTextForm::Probe,
                   const Walk* walk = nullptr) {
  int index = 0;
  size_t reader = 0;
  for (const auto& p : params) {
    ++index;
    if (const auto* hits = std::get_if<query::FullTextHits>(&p)) {
      if (form == query::FullTextForm::Listed) {
        if (reader >= sets.size()) return Error("a listed match has no reader");
        TV_ASSIGN(std::string json, sets[reader++]->all_as_json());
        TV_TRY(stmt.bind(index, json));
        continue;
      }
      // A term matched whole is a seek in its words' hit lists for each run
      // of the walk, with no text to test.
      const size_t term = sets.size();
      const bool exact = walk != nullptr && term < walk->whole.size() && walk->whole[term];
      bool walked = walk != nullptr && !hits->filter.empty();
      if (walked && !exact) {
        TV_ASSIGN(walked, has_prefix_index(store));
      }
      if (exact) {
        TV_ASSIGN(auto rows, WalkedMatches::open(store.db(), hits->exact, hits->exact, "",
                                                 walk->ahead, walk->first_chunk));
        sets.push_back(std::make_unique<WalkedMatches>(std::move(rows)));
      } else if (walked) {
        TV_ASSIGN(auto rows, WalkedMatches::open(store.db(), hits->match, hits->filter, hits->holds,
                                                 walk->ahead, walk->first_chunk));
        sets.push_back(std::make_unique<WalkedMatches>(std::move(rows)));
      } else {
        TV_ASSIGN(auto rows, FullTextMatches::open(store.db(), hits->match));
        sets.push_back(std::make_unique<FullTextMatches>(std::move(rows)));
      }
      TV_TRY(bind_row_set(stmt, index, *sets.back()));
    } else if (const auto* text = std::get_if<std::string>(&p)) {
      TV_TRY(stmt.bind(index, *text));
    } else {
      TV_TRY(stmt.bind(index, std::get<int64_t>(p)));
    }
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

template <class... Args>
Result<std::vector<Message>> cached_list(const Store& store, const std::string& sql,
                                         const Args&... args) {
  TV_ASSIGN(auto stmt, store.db().cached(sql));
  TV_TRY(stmt->bind_all(args...));
  return collect_messages(*stmt);
}

std::string select_all() { return "SELECT " + std::string(MESSAGE_COLUMNS) + " FROM messages "; }

// What a Search or Query list selects: the parsed query (none for every
// message), the conditions the list adds after it (folder exclusion, unread)
// and the index that walks its scope newest first, with the scope's own
// condition when it has one.
struct Selection {
  const query::QueryExpr* query = nullptr;
  std::string extra;
  const char* walk_index = "messages_received";
  std::string scope;
  std::vector<query::SqlParam> scope_params;
};

// An index of each row's id and received time. A condition that names no
// other column of the table is decided from its small rows, and the
// rows it lets through are put in page order from them too: a rare word's
// hits read one index page per few hundred rows where their table rows are
// each on a page of their own. The conditions name columns as "m.<column>".
constexpr const char* kRowOrderIndex = "messages_rid_order";

bool row_order_covers(std::string_view cond) {
  constexpr std::string_view kCovered[] = {"rid", "received"};
  const auto name_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (size_t at = cond.find("m."); at != std::string_view::npos; at = cond.find("m.", at + 2)) {
    if (at > 0 && name_char(cond[at - 1])) continue;
    size_t end = at + 2;
    while (end < cond.size() && name_char(cond[end])) ++end;
    const std::string_view column = cond.substr(at + 2, end - at - 2);
    if (std::find(std::begin(kCovered), std::end(kCovered), column) == std::end(kCovered))
      return false;
  }
  return true;
}

// " INDEXED BY messages_rid_order" where that index covers `cond`.
std::string row_order_hint(std::string_view cond) {
  return row_order_covers(cond) ? std::string(" INDEXED BY ") + kRowOrderIndex : std::string();
}

Result<std::string> condition_sql(const Selection& sel, std::vector<query::SqlParam>& params,
                                  int64_t now, query::FullTextForm form) {
  std::string cond = "1";
  if (sel.query) {
    TV_ASSIGN(cond, query::to_sql(*sel.query, params, now, form));
  }
  cond += sel.extra + sel.scope;
  params.insert(params.end(), sel.scope_params.begin(), sel.scope_params.end());
  return cond;
}

Result<std::vector<Message>> run_list(const Store& store, const std::string& sql,
                                      const std::vector<query::SqlParam>& params, RowSets& sets,
                                      query::FullTextForm form, const Walk* walk = nullptr) {
  TV_ASSIGN(auto stmt, store.db().prepare(sql));
  TV_TRY(bind_params(store, stmt, params, sets, form, walk));
  return collect_messages(stmt);
}

// The row ids the walk of the scope meets from `rowid` on, in its order:
// what WalkedMatches reads ahead of the page's statement.
WalkedMatches::Ahead walk_ahead(const Store& store, const Selection& sel) {
  const std::string sql = std::string("SELECT m.rid FROM messages m INDEXED BY ") + sel.walk_index +
                          " WHERE m.received<=? AND NOT (m.received=? AND m.rid>?)" + sel.scope +
                          " ORDER BY m.received DESC, m.rid DESC LIMIT ?";
  return [&store, &sel, sql](int64_t rowid, int64_t count) -> Result<std::vector<int64_t>> {
    std::vector<int64_t> rows;
    TV_ASSIGN(auto at, store.db().cached("SELECT received FROM messages WHERE rid=?"));
    TV_TRY(at->bind_all(rowid));
    TV_ASSIGN(bool found, at->step());
    if (!found) return rows;
    TV_ASSIGN(int64_t received, at->int64(0));
    TV_ASSIGN(auto stmt, store.db().cached(sql));
    std::vector<query::SqlParam> params{received, received, rowid};
    params.insert(params.end(), sel.scope_params.begin(), sel.scope_params.end());
    params.emplace_back(count);
    RowSets none;
    TV_TRY(bind_params(store, *stmt, params, none));
    rows.reserve(static_cast<size_t>(count));
    for (;;) {
      TV_ASSIGN(bool row, stmt->step());
      if (!row) break;
      TV_ASSIGN(int64_t rid, stmt->int64(0));
      rows.push_back(rid);
    }
    return rows;
  };
}

// The received time of the scope's newest row number `rows`; none when the
// scope holds fewer rows.
Result<std::optional<int64_t>> walk_bound(const Store& store, const Selection& sel, int64_t rows) {
  TV_ASSIGN(auto stmt,
            store.db().prepare(std::string("SELECT m.received FROM messages m INDEXED BY ") +
                               sel.walk_index + " WHERE 1" + sel.scope +
                               " ORDER BY m.received DESC LIMIT 1 OFFSET ?"));
  std::vector<query::SqlParam> params = sel.scope_params;
  params.emplace_back(rows - 1);
  RowSets none;
  TV_TRY(bind_params(store, stmt, params, none));
  TV_ASSIGN(bool row, stmt.step());
  if (!row) return std::optional<int64_t>{};
  TV_ASSIGN(int64_t received, stmt.int64(0));
  return std::optional<int64_t>(received);
}

// A phrase whose words but the last have at most this many rows together is
// tested on those rows alone: each costs a test of its text, a read of the
// row and its body, which beats FTS5's reading of a common last word's every
// place only while they are this few.
constexpr size_t kHeldAtMost = 1000;

// The page of a query whose one full-text term every row must hold, read
// from the rows of its whole words (see query::FullTextHits::whole_part)
// newest first and tested a few at a time until the page is full; none when
// the query isn't so or those rows are many. `where` and `params` are the
// condition's probe form.
Result<std::optional<std::vector<Message>>> held_page(const Store& store, const Selection& sel,
                                                      int64_t limit, const std::string& where,
                                                      const std::vector<query::SqlParam>& params) {
  using Page = std::optional<std::vector<Message>>;
  const query::FullTextHits* term = nullptr;
  for (const auto& p : params) {
    const auto* hits = std::get_if<query::FullTextHits>(&p);
    if (!hits) continue;
    if (term) return Page{};
    term = hits;
  }
  if (!term || !term->required || term->whole_part.empty() || term->holds.empty()) return Page{};
  // Without the two-letter index each test would build a prefix's hit list.
  if (term->holds[0] == '-' || term->holds[0] == '3') {
    TV_ASSIGN(bool indexed, has_prefix_index(store));
    if (!indexed) return Page{};
  }
  TV_ASSIGN(auto held, HeldMatches::open(store.db(), term->whole_part, kHeldAtMost, term->filter,
                                         term->holds));
  if (!held) return Page{};

  // The candidates in the scope, newest first.
  std::vector<int64_t> order;
  {
    TV_ASSIGN(auto stmt,
              store.db().prepare("SELECT m.rid FROM messages m" + row_order_hint(sel.scope) +
                                 " WHERE m.rid IN (SELECT value FROM json_each(?))" + sel.scope +
                                 " ORDER BY m.received DESC, m.rid DESC"));
    std::vector<query::SqlParam> own{held->candidates_as_json()};
    own.insert(own.end(), sel.scope_params.begin(), sel.scope_params.end());
    RowSets none;
    TV_TRY(bind_params(store, stmt, own, none));
    for (;;) {
      TV_ASSIGN(bool row, stmt.step());
      if (!row) break;
      TV_ASSIGN(int64_t rid, stmt.int64(0));
      order.push_back(rid);
    }
  }
  // Each slice of candidates lies wholly after the slices before it in the
  // page's order, so their rows simply follow one another.
  TV_ASSIGN(auto stmt, store.db().prepare("SELECT " + qualified_columns() +
                                          " FROM messages m WHERE m.rid IN (SELECT value FROM "
                                          "json_each(?)) AND " +
                                          where + " ORDER BY m.received DESC, m.rid DESC LIMIT ?"));
  std::vector<Message> page;
  size_t slice = static_cast<size_t>(std::min<int64_t>(limit, 1 << 20)) * 5 / 4 + 1;
  for (size_t at = 0; at < order.size() && static_cast<int64_t>(page.size()) < limit;) {
    const size_t end = std::min(order.size(), at + slice);
    std::string json = "[";
    for (size_t i = at; i < end; ++i) {
      if (i > at) json += ',';
      json += std::to_string(order[i]);
    }
    json += ']';
    stmt.reset();
    int index = 1;
    TV_TRY(stmt.bind(index, json));
    for (const auto& p : params) {
      ++index;
      if (std::holds_alternative<query::FullTextHits>(p)) {
        TV_TRY(bind_row_set(stmt, index, *held));
      } else if (const auto* text = std::get_if<std::string>(&p)) {
        TV_TRY(stmt.bind(index, *text));
      } else {
        TV_TRY(stmt.bind(index, std::get<int64_t>(p)));
      }
    }
    TV_TRY(stmt.bind(index + 1, limit - static_cast<int64_t>(page.size())));
    TV_ASSIGN(auto rows, collect_messages(stmt));
    for (auto& m : rows) page.push_back(std::move(m));
    at = end;
    slice = std::min<size_t>(slice * 2, 1 << 14);
  }
  return Page(std::move(page));
}

// A Search or Query page, newest first (ties newest row first).
//
// Picking every matching row and sorting them costs in proportion to the
// hits: fine for a rare word, 40 ms and more for a word in most of 100,000
// messages. Walking the scope newest first and testing each row stops at the
// page instead, but for a rare word it would test the whole cache. So the walk
// covers the newest rows of the plan (all rows received at the bound time
// included), testing full-text terms against their hits among the walk's own
// rows (WalkedMatches, whatever order the cache was stored in), and only
// when the page isn't full are the older rows left to SQLite's own plan: the
// matching row ids first (the hits the probes read), then the page's rows
// read whole.
Result<std::vector<Message>> newest_page(const Store& store, const Selection& sel, int64_t limit,
                                         const ListPlan& plan) {
  const int64_t now = unix_now();
  // `hint`: an index for the inner selection, or none.
  const auto page_sql = [](const std::string& where, const std::string& hint = {}) {
    return "SELECT " + qualified_columns() +
           " FROM messages m WHERE m.rid IN (SELECT m.rid FROM messages m" + hint + " WHERE " +
           where +
           " ORDER BY m.received DESC, m.rid DESC LIMIT ?) ORDER BY m.received DESC, m.rid DESC";
  };
  RowSets sets;
  std::vector<query::SqlParam> params;
  TV_ASSIGN(std::string where, condition_sql(sel, params, now, query::FullTextForm::Probe));
  const bool full_text = std::any_of(params.begin(), params.end(), [](const auto& p) {
    return std::holds_alternative<query::FullTextHits>(p);
  });
  // Without a full-text term SQLite's own plan picks well among the indexes
  // (received time, flag, unread), and a walk would read the table row of
  // every row it tests. No limit means every match, as that plan reads them.
  if (!full_text || limit < 0) {
    std::vector<query::SqlParam> own;
    TV_ASSIGN(std::string cond, condition_sql(sel, own, now, query::FullTextForm::Subquery));
    own.emplace_back(limit);
    return run_list(store, page_sql(cond), own, sets, query::FullTextForm::Subquery);
  }
  if (limit == 0) return std::vector<Message>{};
  // Where every full-text term must hold, a listed form's rows are among
  // their hits: the row order index finds each, rather than a scan.
  const bool terms_required = std::all_of(params.begin(), params.end(), [](const auto& p) {
    const auto* hits = std::get_if<query::FullTextHits>(&p);
    return hits == nullptr || hits->required;
  });
  const auto listed_hint = [&](const std::string& cond) {
    return terms_required ? row_order_hint(cond) : std::string();
  };

  // A phrase whose other words have few rows is tested on those, whatever
  // its last word: asking the index how common that word is costs about as
  // much.
  {
    TV_ASSIGN(auto held, held_page(store, sel, limit, where, params));
    if (held) return std::move(*held);
  }

  // Which terms are matched whole (the index holds no longer word starting
  // with any of theirs, so their prefixes match only themselves), and the
  // match each can read its few hits by, if it may have few: the whole
  // words' own, or that of rare words with the longer words they start.
  std::vector<bool> whole;
  std::vector<const std::string*> few_by;
  for (const auto& p : params) {
    const auto* hits = std::get_if<query::FullTextHits>(&p);
    if (!hits) continue;
    PrefixWords words;
    if (!hits->exact.empty()) {
      TV_ASSIGN(words,
                prefix_words(store.db(), hits->prefixes, static_cast<int64_t>(kFewHitsAtOnce)));
    }
    whole.push_back(words.whole);
    few_by.push_back(words.whole ? &hits->exact : words.rare ? &hits->match : nullptr);
  }
  // Every term with few hits: SQLite's own plan starts from those hits,
  // where the walk would test thousands of rows and find them all the same.
  if (std::all_of(few_by.begin(), few_by.end(),
                  [](const std::string* m) { return m != nullptr; })) {
    bool few = true;
    for (const std::string* match : few_by) {
      TV_ASSIGN(auto rows, FullTextMatches::open(store.db(), *match));
      auto reader = std::make_unique<FullTextMatches>(std::move(rows));
      TV_ASSIGN(few, reader->at_most(kFewHitsAtOnce));
      if (!few) break;
      sets.push_back(std::move(reader));
    }
    if (few) {
      std::vector<query::SqlParam> listed;
      TV_ASSIGN(std::string cond, condition_sql(sel, listed, now, query::FullTextForm::Listed));
      listed.emplace_back(limit);
      return run_list(store, page_sql(cond, listed_hint(cond)), listed, sets,
                      query::FullTextForm::Listed);
    }
    sets.clear();
  }

  // Four pages at least, so that a long page is mostly found by the walk.
  int64_t walk = std::max<int64_t>(plan.walk_rows, 1);
  if (limit > walk / 4) walk = limit > INT64_MAX / 4 ? INT64_MAX : limit * 4;
  TV_ASSIGN(auto bound, walk_bound(store, sel, walk));
  if (bound) {
    where += " AND m.received>=?";
    params.emplace_back(*bound);
  }
  params.emplace_back(limit);
  // A little more than the page: rows the other conditions turn away.
  const Walk ahead{walk_ahead(store, sel), std::min<int64_t>(limit, 1 << 20) * 5 / 4,
                   std::move(whole)};
  TV_ASSIGN(auto page, run_list(store,
                                "SELECT " + qualified_columns() + " FROM messages m INDEXED BY " +
                                    sel.walk_index + " WHERE " + where +
                                    " ORDER BY m.received DESC, m.rid DESC LIMIT ?",
                                params, sets, query::FullTextForm::Probe, &ahead));
  const auto found = static_cast<int64_t>(page.size());
  if (!bound || found >= limit) return page;

  // The same terms once more, their hits now handed over as read by the
  // walk's probes: running a match again costs as much as the first time.
  std::vector<query::SqlParam> older_params;
  TV_ASSIGN(std::string older, condition_sql(sel, older_params, now, query::FullTextForm::Listed));
  older += " AND m.received<?";
  older_params.emplace_back(*bound);
  older_params.emplace_back(limit - found);
  TV_ASSIGN(auto rest, run_list(store, page_sql(older, listed_hint(older)), older_params, sets,
                                query::FullTextForm::Listed));
  for (auto& m : rest) page.push_back(std::move(m));
  return page;
}

Result<std::vector<Message>> search(const Store& store, const model::ListSource::Search& s,
                                    bool unread_only, int64_t limit, const ListPlan& plan) {
  auto parsed = query::parse(s.query);
  // A text that doesn't parse, or holds nothing, lists nothing.
  if (!parsed.ok() || !*parsed) return std::vector<Message>{};
  Selection sel;
  sel.query = &**parsed;
  if (unread_only) sel.extra = " AND m.is_read=0";
  if (s.folder) {
    sel.walk_index = "messages_folder";
    sel.scope = " AND m.folder_id=?";
    sel.scope_params.emplace_back(*s.folder);
  } else if (s.mailbox) {
    sel.walk_index = "messages_mb";
    sel.scope = " AND m.mailbox_id=?";
    sel.scope_params.emplace_back(*s.mailbox);
  }
  return newest_page(store, sel, limit, plan);
}

// The conditions a Query list or count adds after the query's own.
std::string query_extra(std::string_view text, bool unread_only) {
  std::string extra;
  if (!model::query_sets_own_scope(text)) extra += kExcludeSpecialFolders;
  if (unread_only) extra += " AND m.is_read=0";
  return extra;
}

Result<std::vector<Message>> saved_query(const Store& store, const model::ListSource::Query& q,
                                         bool unread_only, int64_t limit, const ListPlan& plan) {
  auto parsed = query::parse(q.text);
  if (!parsed.ok()) return std::vector<Message>{};
  Selection sel;
  if (*parsed) sel.query = &**parsed;
  sel.extra = query_extra(q.text, unread_only);
  return newest_page(store, sel, limit, plan);
}

}  // namespace

Result<std::vector<Message>> list_messages(const Store& store, const model::ListSource& source,
                                           bool unread_only, int64_t limit, const ListPlan& plan) {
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
          return search(store, s, unread_only, limit, plan);
        } else {
          return saved_query(store, s, unread_only, limit, plan);
        }
      },
      source.value);
}

Result<int64_t> count_messages(const Store& store, std::string_view query, bool unread_only) {
  TV_ASSIGN(Condition c, condition_of(query));
  c.sql += query_extra(query, unread_only);
  TV_ASSIGN(auto stmt, store.db().prepare("SELECT COUNT(*) FROM messages m WHERE " + c.sql));
  RowSets none;  // the subquery form has no probes
  TV_TRY(bind_params(store, stmt, c.params, none));
  TV_ASSIGN(bool row, stmt.step());
  if (!row) return int64_t{0};
  return stmt.int64(0);
}

Result<CategoryCounts> count_by_category(const Store& store, bool unread_only) {
  TV_ASSIGN(auto stmt, store.db().prepare("SELECT m.categories FROM messages m WHERE "
                                          "m.categories<>''" +
                                          query_extra("", unread_only)));
  CategoryCounts counts;
  std::vector<std::string> keys;
  for (;;) {
    TV_ASSIGN(bool row, stmt.step());
    if (!row) break;
    TV_ASSIGN(auto text, stmt.text(0));
    keys.clear();
    for (auto& c : split_categories(text)) {
      if (c.empty()) continue;
      std::string key = util::ascii_lower(c);
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    }
    for (auto& key : keys) ++counts[std::move(key)];
  }
  return counts;
}

int64_t category_count(const CategoryCounts& counts, std::string_view name) {
  std::string unquoted;
  for (char c : name)
    if (c != '"') unquoted += c;
  const std::string key = util::to_lower(util::trim_white_space(unquoted));
  if (key.empty()) return 0;
  const auto it = counts.find(key);
  return it == counts.end() ? 0 : it->second;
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
