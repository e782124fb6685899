#include "store/row_sets.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "store/writes.hpp"

namespace store {
namespace {

constexpr const char* kRowSetType = "tv_rowid_set";
constexpr char kUnitSeparator = '\x1f';
// Row ids this close are read as one run: a hit between them costs less
// than asking the index once more.
constexpr int64_t kRunGap = 16;
// A chunk in more runs than this reads every hit instead.
constexpr size_t kMostRuns = 64;
constexpr int64_t kSmallestChunk = 32;
constexpr int64_t kUsualChunk = 256;
constexpr int64_t kRowsPerRun = 16;
constexpr int64_t kLargestChunk = 16384;
// A match with fewer hits than this, as the chunks read so far let one
// guess, reads them all at once: cheaper than testing chunks for a few.
constexpr int64_t kFewHits = 4000;
// About what testing a row's text costs, in reads of one hit: through the
// full-text table, and one column of the messages table.
constexpr double kTestPerHit = 25;
constexpr double kColumnTestPerHit = 4;
// The full-text table's first columns as the messages table holds them (its
// content view, msg_fts_text); the last, the body, lies in another table.
constexpr const char* kColumns[] = {"subject", "from_name || ' ' || from_addr", "preview"};

void rowid_in(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* rows = static_cast<RowSet*>(sqlite3_value_pointer(argv[0], kRowSetType));
  if (!rows) return sqlite3_result_int(ctx, 0);
  auto found = rows->contains(sqlite3_value_int64(argv[1]));
  if (!found.ok()) return sqlite3_result_error(ctx, found.error().message().c_str(), -1);
  sqlite3_result_int(ctx, *found ? 1 : 0);
}

// What tv_fts_holds looks for: the column (-1 for any) and each phrase's
// tokens.
struct Holds {
  int column = -1;
  std::vector<std::vector<std::string>> phrases;
};

int add_token(void* tokens, int flags, const char* token, int size, int, int) {
  if ((flags & FTS5_TOKEN_COLOCATED) == 0)
    static_cast<std::vector<std::string>*>(tokens)->emplace_back(token, static_cast<size_t>(size));
  return SQLITE_OK;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The phrase at `at` of `tokens`: its tokens in a row, the last as a prefix.
bool phrase_at(const std::vector<std::string>& tokens, size_t at,
               const std::vector<std::string>& phrase) {
  for (size_t k = 0; k < phrase.size(); ++k) {
    const std::string& t = tokens[at + k];
    if (k + 1 == phrase.size() ? !starts_with(t, phrase[k]) : t != phrase[k]) return false;
  }
  return true;
}

// One column's tokens, checked as they come: a phrase of one token is found
// on its token, and tokenising stops once every phrase is found.
struct ColumnScan {
  const Holds* holds;
  std::vector<char>* found;
  size_t left;
  bool keep;  // a phrase of more than one token is still to find
  std::vector<std::string> tokens;
};

int scan_token(void* p, int flags, const char* token, int size, int, int) {
  auto& scan = *static_cast<ColumnScan*>(p);
  if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
  const std::string_view t(token, static_cast<size_t>(size));
  for (size_t i = 0; i < scan.holds->phrases.size(); ++i) {
    const auto& phrase = scan.holds->phrases[i];
    if ((*scan.found)[i] || phrase.size() != 1 || !starts_with(t, phrase[0])) continue;
    (*scan.found)[i] = 1;
    if (--scan.left == 0) return SQLITE_DONE;
  }
  if (scan.keep) scan.tokens.emplace_back(t);
  return SQLITE_OK;
}

using TokenFn = int (*)(void*, int, const char*, int, int, int);
// Tokenises a text with the full-text table's tokenizer: (text, size, ctx, fn).
using Tokenize = std::function<int(const char*, int, void*, TokenFn)>;

util::Result<std::unique_ptr<Holds>> parse_holds(sqlite3_value* arg, const Tokenize& tokenize,
                                                 const char* function) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arg));
  const std::string spec = text ? text : "";
  if (spec.empty()) return util::Error(std::string(function) + ": nothing to look for");
  auto holds = std::make_unique<Holds>();
  if (spec[0] >= '0' && spec[0] <= '9') holds->column = spec[0] - '0';
  for (size_t at = spec.find(kUnitSeparator); at != std::string::npos;) {
    const size_t end = spec.find(kUnitSeparator, at + 1);
    const std::string phrase =
        spec.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    std::vector<std::string> tokens;
    const int rc = tokenize(phrase.data(), static_cast<int>(phrase.size()), &tokens, add_token);
    if (rc != SQLITE_OK) return util::Error(sqlite3_errstr(rc));
    // A phrase the tokenizer drops whole can match nothing.
    if (tokens.empty()) return util::Error(std::string(function) + ": a phrase without tokens");
    holds->phrases.push_back(std::move(tokens));
    at = end;
  }
  return holds;
}

// Looks for the phrases not found yet in one column's text; an SQLite code.
int scan_column(const Holds& h, std::vector<char>& found, size_t& left, const char* text, int size,
                const Tokenize& tokenize) {
  ColumnScan scan{&h, &found, left, false, {}};
  for (size_t i = 0; i < h.phrases.size(); ++i) scan.keep |= !found[i] && h.phrases[i].size() > 1;
  const int rc = tokenize(text ? text : "", size, &scan, scan_token);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) return rc;
  left = scan.left;
  // Phrases of several tokens lie within one column.
  for (size_t i = 0; i < h.phrases.size() && scan.keep && left > 0; ++i) {
    const auto& phrase = h.phrases[i];
    if (found[i] || phrase.size() < 2 || scan.tokens.size() < phrase.size()) continue;
    for (size_t at = 0; at + phrase.size() <= scan.tokens.size(); ++at) {
      if (!phrase_at(scan.tokens, at, phrase)) continue;
      found[i] = 1;
      --left;
      break;
    }
  }
  return SQLITE_OK;
}

void holds_function(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
                    sqlite3_value** argv) {
  if (argc != 1) return sqlite3_result_error(ctx, "tv_fts_holds takes one argument", -1);
  const Tokenize tokenize = [&](const char* text, int size, void* p, TokenFn fn) {
    return api->xTokenize(fts, text, size, p, fn);
  };
  auto* h = static_cast<Holds*>(api->xGetAuxdata(fts, 0));
  if (!h) {
    auto parsed = parse_holds(argv[0], tokenize, "tv_fts_holds");
    if (!parsed.ok()) return sqlite3_result_error(ctx, parsed.error().message().c_str(), -1);
    h = parsed->get();
    const int rc =
        api->xSetAuxdata(fts, parsed->release(), [](void* p) { delete static_cast<Holds*>(p); });
    if (rc != SQLITE_OK) return sqlite3_result_error_code(ctx, rc);
  }
  std::vector<char> found(h->phrases.size(), 0);
  size_t left = found.size();
  const int columns = api->xColumnCount(fts);
  for (int c = 0; c < columns && left > 0; ++c) {
    if (h->column >= 0 && c != h->column) continue;
    const char* text = nullptr;
    int size = 0;
    int rc = api->xColumnText(fts, c, &text, &size);
    // A row whose message is gone without it (raw SQL, a mailbox row deleted
    // without clearing it first) has no text in a table that reads it from
    // the messages: there is no message to list.
    if ((rc & 0xff) == SQLITE_CORRUPT) return sqlite3_result_int(ctx, 0);
    if (rc != SQLITE_OK) return sqlite3_result_error_code(ctx, rc);
    rc = scan_column(*h, found, left, text, size, tokenize);
    if (rc != SQLITE_OK) return sqlite3_result_error_code(ctx, rc);
  }
  sqlite3_result_int(ctx, left == 0 ? 1 : 0);
}

// The full-text table's tokenizer, made once per connection for
// tv_text_holds, which tests a text outside the table.
struct TableTokenizer {
  fts5_tokenizer api{};
  Fts5Tokenizer* tokenizer = nullptr;
  ~TableTokenizer() {
    if (tokenizer) api.xDelete(tokenizer);
  }
  int operator()(const char* text, int size, void* p, TokenFn fn) const {
    return api.xTokenize(tokenizer, p, FTS5_TOKENIZE_DOCUMENT, text, size, fn);
  }
};

// tv_text_holds(text, holds [, text ...]): tv_fts_holds over the columns'
// texts as the messages and bodies tables hold them.
void text_holds_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 2) return sqlite3_result_error(ctx, "tv_text_holds takes a text and holds", -1);
  const auto* table = static_cast<const TableTokenizer*>(sqlite3_user_data(ctx));
  const Tokenize tokenize = std::cref(*table);
  auto* h = static_cast<Holds*>(sqlite3_get_auxdata(ctx, 1));
  if (!h) {
    auto parsed = parse_holds(argv[1], tokenize, "tv_text_holds");
    if (!parsed.ok()) return sqlite3_result_error(ctx, parsed.error().message().c_str(), -1);
    h = parsed->release();
    sqlite3_set_auxdata(ctx, 1, h, [](void* p) { delete static_cast<Holds*>(p); });
    // SQLite may have dropped it at once (out of memory); read it again.
    h = static_cast<Holds*>(sqlite3_get_auxdata(ctx, 1));
    if (!h) return sqlite3_result_error_nomem(ctx);
  }
  std::vector<char> found(h->phrases.size(), 0);
  size_t left = found.size();
  for (int i = 0; i < argc && left > 0; i = i == 0 ? 2 : i + 1) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
    const int rc = scan_column(*h, found, left, text, sqlite3_value_bytes(argv[i]), tokenize);
    if (rc != SQLITE_OK) return sqlite3_result_error_code(ctx, rc);
  }
  sqlite3_result_int(ctx, left == 0 ? 1 : 0);
}

fts5_api* fts5_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return api;
}

}  // namespace

util::Result<FullTextMatches> FullTextMatches::open(sql::Database& db, const std::string& match) {
  TV_ASSIGN(auto stmt,
            db.prepare("SELECT rowid FROM msg_fts WHERE msg_fts MATCH ? ORDER BY rowid DESC"));
  TV_TRY(stmt.bind(1, match));
  return FullTextMatches(std::move(stmt));
}

util::Result<bool> FullTextMatches::read_next() {
  if (done_) return false;
  TV_ASSIGN(bool row, stmt_.step());
  if (!row) {
    done_ = true;
    return false;
  }
  TV_ASSIGN(int64_t hit, stmt_.int64(0));
  seen_.push_back(hit);
  return true;
}

util::Result<bool> FullTextMatches::contains(int64_t rowid) {
  while (seen_.empty() || seen_.back() > rowid) {
    TV_ASSIGN(bool more, read_next());
    if (!more) break;
  }
  return std::binary_search(seen_.begin(), seen_.end(), rowid, std::greater<>());
}

util::Result<bool> FullTextMatches::at_most(size_t count) {
  while (seen_.size() <= count) {
    TV_ASSIGN(bool more, read_next());
    if (!more) break;
  }
  return seen_.size() <= count;
}

util::Result<std::string> FullTextMatches::all_as_json() {
  TV_ASSIGN(bool ignored, contains(INT64_MIN));  // reads to the end
  (void)ignored;
  std::string out = "[";
  for (int64_t hit : seen_) {
    if (out.size() > 1) out += ',';
    out += std::to_string(hit);
  }
  out += ']';
  return out;
}

util::Result<WalkedMatches> WalkedMatches::open(sql::Database& db, std::string match,
                                                const std::string& filter, std::string holds,
                                                Ahead ahead, int64_t first_chunk) {
  // A column the messages table holds is tested there, without the
  // full-text table's reading of the row's whole text (its body too).
  const char* column = nullptr;
  if (!holds.empty() && holds[0] >= '0' && holds[0] < '0' + static_cast<int>(std::size(kColumns)))
    column = kColumns[holds[0] - '0'];
  std::string sql;
  if (holds.empty())
    sql =
        "SELECT rowid FROM msg_fts WHERE msg_fts MATCH ?1 AND rowid>=?2 AND rowid<=?3 "
        "ORDER BY rowid";
  else if (column)
    sql = std::string("SELECT rid FROM messages WHERE rid>=?2 AND rid<=?3 AND tv_text_holds(") +
          column + ", ?4) ORDER BY rid";
  else
    sql =
        "SELECT rowid FROM msg_fts WHERE msg_fts MATCH ?1 AND rowid>=?2 AND rowid<=?3 AND "
        "tv_fts_holds(msg_fts, ?4) ORDER BY rowid";
  TV_ASSIGN(auto ranged, db.prepare(sql));
  WalkedMatches out(db, std::move(match), filter, std::move(holds), std::move(ahead),
                    std::move(ranged), std::clamp(first_chunk, kSmallestChunk, kUsualChunk));
  out.test_per_hit_ = column ? kColumnTestPerHit : kTestPerHit;
  return out;
}

namespace {

// The walk's next `count` rows from `rowid`, rising, and the runs they fall in.
util::Status runs_ahead(const WalkedMatches::Ahead& ahead, int64_t rowid, int64_t count,
                        std::vector<int64_t>& rows,
                        std::vector<std::pair<int64_t, int64_t>>& runs) {
  TV_ASSIGN(rows, ahead(rowid, count));
  rows.push_back(rowid);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  runs.clear();
  for (int64_t r : rows) {
    if (!runs.empty() && r - runs.back().second <= kRunGap)
      runs.back().second = r;
    else
      runs.emplace_back(r, r);
  }
  return {};
}

}  // namespace

util::Status WalkedMatches::read_chunk(int64_t rowid) {
  std::vector<int64_t> rows;
  std::vector<std::pair<int64_t, int64_t>> runs;
  TV_TRY(runs_ahead(ahead_, rowid, next_chunk_, rows, runs));
  // Each run is one question to the index, which costs about as much as
  // testing a dozen rows: a short chunk over many runs (a search of every
  // folder, each stored newest first) reads ahead further, up to the usual
  // chunk, but no further than that asks, since every row costs a test of
  // its text (most rows pass the two-letter superset of a rare word).
  const auto run_count = static_cast<int64_t>(runs.size());
  const auto row_count = static_cast<int64_t>(rows.size());
  if (next_chunk_ < kUsualChunk && run_count * kRowsPerRun > row_count) {
    next_chunk_ = std::min(kUsualChunk, run_count * kRowsPerRun);
    TV_TRY(runs_ahead(ahead_, rowid, next_chunk_, rows, runs));
  }
  next_chunk_ = std::min(next_chunk_ * 2, kLargestChunk);
  if (runs.size() > kMostRuns) {
    TV_ASSIGN(auto whole, FullTextMatches::open(*db_, match_));
    whole_.emplace(std::move(whole));
    return {};
  }
  hits_.clear();
  for (const auto& [low, high] : runs) {
    ranged_.reset();  // which clears the bindings
    TV_TRY(ranged_.bind(1, filter_));
    TV_TRY(ranged_.bind(2, low));
    TV_TRY(ranged_.bind(3, high));
    if (!holds_.empty()) TV_TRY(ranged_.bind(4, holds_));
    for (;;) {
      TV_ASSIGN(bool row, ranged_.step());
      if (!row) break;
      TV_ASSIGN(int64_t hit, ranged_.int64(0));
      hits_.push_back(hit);
    }
  }
  ranged_.reset();
  rows_seen_ += static_cast<int64_t>(rows.size());
  hits_seen_ += static_cast<int64_t>(hits_.size());
  chunk_ = std::move(rows);
  TV_ASSIGN(auto last, db_->cached("SELECT max(rid) FROM messages"));
  TV_ASSIGN(bool row, last->step());
  const int64_t stored = row ? last->int64(0).value_or(0) : 0;
  // Rows past this chunk then go to every hit read at once.
  const double hits = static_cast<double>(hits_seen_), seen = static_cast<double>(rows_seen_);
  few_ = hits * static_cast<double>(stored) < static_cast<double>(kFewHits) * seen;
  // Reading every hit (hits/rows × stored of them) is also cheaper than
  // testing the rows a page still needs (page ÷ hits/rows) while the hits
  // are this sparse.
  if (!holds_.empty())
    few_ = few_ || hits * hits * static_cast<double>(stored) <
                       test_per_hit_ * static_cast<double>(page_) * seen * seen;
  return {};
}

util::Result<bool> WalkedMatches::contains(int64_t rowid) {
  if (!whole_ && !std::binary_search(chunk_.begin(), chunk_.end(), rowid)) {
    if (few_) {
      TV_ASSIGN(auto whole, FullTextMatches::open(*db_, match_));
      whole_.emplace(std::move(whole));
    } else {
      TV_TRY(read_chunk(rowid));
    }
  }
  if (whole_) return whole_->contains(rowid);
  return std::binary_search(hits_.begin(), hits_.end(), rowid);
}

util::Result<std::string> WalkedMatches::all_as_json() {
  if (!whole_) {
    TV_ASSIGN(auto whole, FullTextMatches::open(*db_, match_));
    whole_.emplace(std::move(whole));
  }
  return whole_->all_as_json();
}

util::Result<std::optional<HeldMatches>> HeldMatches::open(sql::Database& db,
                                                           const std::string& candidates,
                                                           size_t most, std::string filter,
                                                           std::string holds) {
  if (holds.empty()) return util::Error("a held match needs what to look for");
  // Read rising: FTS5 reads a term's rows backwards a whole list at a time.
  std::vector<int64_t> ids;
  {
    TV_ASSIGN(auto rows, db.prepare("SELECT rowid FROM msg_fts WHERE msg_fts MATCH ? "
                                    "ORDER BY rowid"));
    TV_TRY(rows.bind(1, candidates));
    for (;;) {
      TV_ASSIGN(bool row, rows.step());
      if (!row) break;
      if (ids.size() == most) return std::optional<HeldMatches>{};
      TV_ASSIGN(int64_t id, rows.int64(0));
      ids.push_back(id);
    }
  }
  // As WalkedMatches tests a run of rows, here a run of one.
  const char* column = nullptr;
  if (holds[0] >= '0' && holds[0] < '0' + static_cast<int>(std::size(kColumns)))
    column = kColumns[holds[0] - '0'];
  std::string sql =
      column ? std::string("SELECT 1 FROM messages WHERE rid=?2 AND tv_text_holds(") + column +
                   ", ?3)"
             : "SELECT 1 FROM msg_fts WHERE msg_fts MATCH ?1 AND rowid=?2 AND "
               "tv_fts_holds(msg_fts, ?3)";
  if (!column) {
    // An index that reads its text from msg_fts_text (a new cache's) is
    // tested there: FTS5 would step the filter's two-letter prefixes, in
    // nearly every row, from the first row to the candidate. An older
    // cache's index tests its own copy of the text.
    TV_ASSIGN(std::string table_sql, full_text_table_sql(db));
    if (table_sql.find("msg_fts_text") != std::string::npos)
      sql = holds[0] == '3'
                ? "SELECT 1 FROM msg_fts_text WHERE rid=?2 AND tv_text_holds(body, ?3)"
                : "SELECT 1 FROM msg_fts_text WHERE rid=?2 AND "
                  "tv_text_holds(subject, ?3, sender, preview, body)";
  }
  const bool full_text = sql.find("MATCH") != std::string::npos;
  TV_ASSIGN(auto test, db.prepare(sql));
  return std::optional<HeldMatches>(HeldMatches(std::move(ids), std::move(filter),
                                                std::move(holds), std::move(test), full_text));
}

util::Result<bool> HeldMatches::contains(int64_t rowid) {
  if (!std::binary_search(candidates_.begin(), candidates_.end(), rowid)) return false;
  test_.reset();
  if (full_text_) {
    TV_TRY(test_.bind(1, filter_));
  }
  TV_TRY(test_.bind(2, rowid));
  TV_TRY(test_.bind(3, holds_));
  TV_ASSIGN(bool held, test_.step());
  test_.reset();
  return held;
}

std::string HeldMatches::candidates_as_json() const {
  std::string out = "[";
  for (int64_t id : candidates_) {
    if (out.size() > 1) out += ',';
    out += std::to_string(id);
  }
  out += ']';
  return out;
}

util::Result<PrefixWords> prefix_words(sql::Database& db, const std::vector<std::string>& words,
                                       int64_t rare_at_most) {
  PrefixWords out;
  if (words.empty()) return out;
  TV_TRY(
      db.exec("CREATE VIRTUAL TABLE IF NOT EXISTS temp.tv_fts_terms "
              "USING fts5vocab(main, msg_fts, instance)"));
  // Terms compare as bytes: every longer one lies between the word with the
  // least byte after it and the word with a byte above any of UTF-8's.
  TV_ASSIGN(auto longer,
            db.cached("SELECT 1 FROM temp.tv_fts_terms WHERE term>=? AND term<? LIMIT 1"));
  out.whole = true;
  for (const auto& w : words) {
    longer->reset();
    TV_TRY(longer->bind(1, w + '\x01'));
    TV_TRY(longer->bind(2, w + '\xf5'));
    TV_ASSIGN(bool found, longer->step());
    if (found) {
      out.whole = false;
      break;
    }
  }
  if (out.whole) return out;
  // Each row of the table is one place a term stands; counting stops past
  // the bound.
  TV_ASSIGN(auto count, db.cached("SELECT count(*) FROM (SELECT 1 FROM temp.tv_fts_terms "
                                  "WHERE term>=? AND term<? LIMIT ?)"));
  out.rare = true;
  for (const auto& w : words) {
    count->reset();
    TV_TRY(count->bind(1, w));
    TV_TRY(count->bind(2, w + '\xf5'));
    TV_TRY(count->bind(3, rare_at_most + 1));
    TV_ASSIGN(bool row, count->step());
    if (!row) return util::Error("the full-text index's terms couldn't be counted");
    TV_ASSIGN(int64_t places, count->int64(0));
    if (places > rare_at_most) {
      out.rare = false;
      break;
    }
  }
  return out;
}

util::Status add_row_set_function(sql::Database& db) {
  const int rc = sqlite3_create_function_v2(db.handle(), "tv_rowid_in", 2, SQLITE_UTF8, nullptr,
                                            rowid_in, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return db.error();
  fts5_api* fts5 = fts5_of(db.handle());
  if (fts5 == nullptr) return util::Error("the full-text module is missing");
  if (fts5->xCreateFunction(fts5, "tv_fts_holds", nullptr, holds_function, nullptr) != SQLITE_OK)
    return db.error();
  // The table's own tokenizer and arguments (see the schema).
  auto table = std::make_unique<TableTokenizer>();
  void* context = nullptr;
  if (fts5->xFindTokenizer(fts5, "unicode61", &context, &table->api) != SQLITE_OK)
    return util::Error("the full-text tokenizer is missing");
  const char* args[] = {"remove_diacritics", "2"};
  if (table->api.xCreate(context, args, 2, &table->tokenizer) != SQLITE_OK)
    return util::Error("the full-text tokenizer can't start");
  if (sqlite3_create_function_v2(
          db.handle(), "tv_text_holds", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, table.release(),
          text_holds_function, nullptr, nullptr,
          [](void* p) { delete static_cast<TableTokenizer*>(p); }) != SQLITE_OK)
    return db.error();
  return {};
}

util::Status bind_row_set(sql::Statement& stmt, int index, RowSet& rows) {
  const int rc = sqlite3_bind_pointer(stmt.handle(), index, &rows, kRowSetType, nullptr);
  if (rc != SQLITE_OK) return util::Error(sqlite3_errstr(rc));
  return {};
}

}  // namespace store
