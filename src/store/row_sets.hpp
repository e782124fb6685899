// Sets of row ids handed to a statement as one bound value. A walk over an
// index in received order asks, row by row, whether the row is among the
// hits of a full-text match; a set bound to tv_rowid_in answers that without
// the temporary index SQLite would first build of every hit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/sqlite.hpp"

namespace store {

class RowSet {
 public:
  virtual ~RowSet() = default;
  virtual util::Result<bool> contains(int64_t rowid) = 0;
};

// A full-text match's hits as a row set, and all of them as a JSON array of
// row ids (read to the end), for a statement that starts from the hits.
class MatchSet : public RowSet {
 public:
  virtual util::Result<std::string> all_as_json() = 0;
};

// The hits of a full-text match, read from the index newest row first and
// only as far as the rows asked about reach down. A walk in received order
// mostly meets rows in falling row-id order too, so the first page of a
// common word reads the hits of that page and not all of them; rows met out
// of order cost reading further, never a wrong answer.
class FullTextMatches final : public MatchSet {
 public:
  static util::Result<FullTextMatches> open(sql::Database& db, const std::string& match);
  util::Result<bool> contains(int64_t rowid) override;
  util::Result<std::string> all_as_json() override;
  // Whether the match has at most `count` hits, reading no more than one
  // past them.
  util::Result<bool> at_most(size_t count);

 private:
  explicit FullTextMatches(sql::Statement stmt) : stmt_(std::move(stmt)) {}
  util::Result<bool> read_next();  // false at the end
  sql::Statement stmt_;
  std::vector<int64_t> seen_;  // falling
  bool done_ = false;
};

// The hits of a full-text match among the rows a walk in received order
// meets, whatever order the rows were stored in. The rows ahead of the one
// asked about are read from the walk's index a chunk at a time; their row
// ids, sorted, fall in runs (a folder stored newest first, then mail added
// since), and the match is asked only about those runs. FTS5 would build a
// prefix's whole hit list for every such question of a word of three
// letters or more, so the runs are read through the cheap superset of the
// two-letter prefix index (`filter`) and tv_fts_holds keeps the rows of the
// match itself (`holds`; see query::FullTextHits), or tv_text_holds over
// the messages table for a word of the subject or the sender; an empty
// `holds` means `filter` is the match with no word read as a prefix, which
// FTS5 answers for a run of rows alone. Rows whose ids lie far apart, or a
// match the chunks show to have few hits, turn it into FullTextMatches'
// reading of every hit.
class WalkedMatches final : public MatchSet {
 public:
  // The next `count` row ids of the walk, from `rowid` (included) on.
  using Ahead = std::function<util::Result<std::vector<int64_t>>(int64_t rowid, int64_t count)>;
  // `first_chunk` is about the rows the walk needs when most rows match (a
  // page's length): each row read ahead costs a test of its text, so a
  // short page of a common word reads no more than it needs. It is never
  // more than 256, whose hits tell a rare word early; later chunks double.
  static util::Result<WalkedMatches> open(sql::Database& db, std::string match,
                                          const std::string& filter, std::string holds, Ahead ahead,
                                          int64_t first_chunk = 256);
  util::Result<bool> contains(int64_t rowid) override;
  util::Result<std::string> all_as_json() override;

 private:
  WalkedMatches(sql::Database& db, std::string match, std::string filter, std::string holds,
                Ahead ahead, sql::Statement ranged, int64_t first_chunk)
      : db_(&db),
        match_(std::move(match)),
        filter_(std::move(filter)),
        holds_(std::move(holds)),
        ahead_(std::move(ahead)),
        ranged_(std::move(ranged)),
        next_chunk_(first_chunk),
        page_(first_chunk) {}
  util::Status read_chunk(int64_t rowid);

  sql::Database* db_;
  std::string match_, filter_, holds_;
  Ahead ahead_;
  sql::Statement ranged_;
  std::vector<int64_t> chunk_;  // the chunk's row ids, rising
  std::vector<int64_t> hits_;   // the hits among them, rising
  int64_t next_chunk_;
  int64_t page_;  // about the rows a page needs
  double test_per_hit_ = 0;
  int64_t rows_seen_ = 0, hits_seen_ = 0;
  bool few_ = false;
  std::optional<FullTextMatches> whole_;
};

// The rows of a full-text term among a few candidates (the rows of its
// rarest word), each candidate's text tested when it is asked about: a walk
// over the candidates newest first tests only as many as its page needs,
// where FTS5 would read every row of every word of the term (a common
// prefix's whole hit list, with its positions) before its first hit.
class HeldMatches final : public RowSet {
 public:
  // `candidates` is the match of the rows to test, `filter` and `holds` as
  // for WalkedMatches (`holds` not empty); none when it has more than
  // `most` rows.
  static util::Result<std::optional<HeldMatches>> open(sql::Database& db,
                                                       const std::string& candidates, size_t most,
                                                       std::string filter, std::string holds);
  util::Result<bool> contains(int64_t rowid) override;
  // The candidates as a JSON array of row ids.
  std::string candidates_as_json() const;
  size_t candidate_count() const { return candidates_.size(); }

 private:
  HeldMatches(std::vector<int64_t> candidates, std::string filter, std::string holds,
              sql::Statement test, bool full_text)
      : candidates_(std::move(candidates)),
        filter_(std::move(filter)),
        holds_(std::move(holds)),
        test_(std::move(test)),
        full_text_(full_text) {}
  std::vector<int64_t> candidates_;  // rising
  std::string filter_, holds_;
  sql::Statement test_;
  bool full_text_;  // tested through the full-text table, which `filter` selects in
};

// How words (ASCII, lower case) read as prefixes stand in the full-text
// index. `whole`: no longer term starts with any of them, so each matches
// only itself. Otherwise `rare`: each, with the longer terms it starts,
// stands in the index at most `rare_at_most` times.
struct PrefixWords {
  bool whole = false;
  bool rare = false;
};
util::Result<PrefixWords> prefix_words(sql::Database& db, const std::vector<std::string>& words,
                                       int64_t rare_at_most);

// Adds tv_rowid_in(set, rowid) to the connection: 1 when the row id is in
// the set bound as the first argument, 0 otherwise (also for an unbound set).
// Also the full-text table's auxiliary function tv_fts_holds(msg_fts, holds):
// 1 when the row holds every phrase of `holds` (query::FullTextHits) in the
// column it names, tokenised by the table's own tokenizer, each phrase's
// last token as a prefix, as FTS5 matches `"phrase"*`. And tv_text_holds(
// text, holds [, text ...]): the same over the texts of columns as the
// messages and bodies tables hold them (one, or all four in their order).
util::Status add_row_set_function(sql::Database& db);

// Binds a set to a placeholder of tv_rowid_in. The set must outlive every
// step of the statement.
util::Status bind_row_set(sql::Statement& stmt, int index, RowSet& rows);

}  // namespace store
