// A parsed query as an SQL condition over the cached messages (alias m).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "query/expr.hpp"
#include "util/result.hpp"

namespace query {

// The rows a full-text match expression selects, for the probe form below:
// the caller runs the match and binds the row ids it found in its place.
struct FullTextHits {
  std::string match;
  // Where every word starts with two ASCII letters or digits: the match with
  // each word cut to those two (answered by the two-letter prefix index, a
  // superset of the match's rows) and what tv_fts_holds needs to tell the
  // rows of the match among them: the column (a digit, or "-" for any) and
  // each phrase after a unit separator. Empty otherwise.
  std::string filter;
  std::string holds;
  // The match with no word read as a prefix, and the words (ASCII, lower
  // case) whose prefix reading it drops; empty unless every word is ASCII
  // letters and digits. Where the index holds no longer term starting with
  // one of those words, `exact` selects the same rows, and FTS5 reads a
  // whole term lazily and seeks a range of rows in it, where a prefix's
  // whole hit list is built before its first row.
  std::string exact;
  std::vector<std::string> prefixes;
  // The match of the words read whole (a phrase without its last word), a
  // superset of the term's rows that FTS5 reads lazily, stepping from its
  // rarest word's rows; empty when every word is read as a prefix. A phrase
  // ending in a common prefix can then be tested on those rows alone.
  std::string whole_part;
  // Every row the whole query selects holds this term (it stands alone or
  // among the query's top conditions, none negated or in an OR).
  bool required = false;
};

// A value for one "?" placeholder.
using SqlParam = std::variant<std::string, int64_t, FullTextHits>;

// How a full-text term is written.
enum class FullTextForm {
  // "(m.rid IN (SELECT rowid FROM msg_fts WHERE msg_fts MATCH ?))": SQLite
  // can start from the matching rows, which suits a word with few hits.
  Subquery,
  // "(tv_rowid_in(?, m.rid))" bound to FullTextHits: one row tested against
  // the match's hits, which the caller reads. A walk in received order that
  // stops at a page then never builds SQLite's temporary index of every hit
  // of a common word.
  Probe,
  // "(m.rid IN (SELECT value FROM json_each(?)))" bound to FullTextHits: the
  // hits a probe already read, as a JSON array, so that SQLite can start
  // from them without running the match again.
  Listed,
};

// The condition text: one parenthesised expression, or "1". Its parameters
// are appended to params in placeholder order. Fails only on a tree deeper
// than kMaxDepth.
util::Result<std::string> to_sql(const QueryExpr& query, std::vector<SqlParam>& params, int64_t now,
                                 FullTextForm form = FullTextForm::Subquery);

// "%" + text + "%" for LIKE ... ESCAPE '\' with backslash, % and _ escaped.
std::string escape_like(std::string_view text);

// The well-known folder name a folder word stands for ("trash" is
// "deleteditems"), or the word itself. The word is lower-case.
std::string well_known_folder_name(std::string_view word);

}  // namespace query
