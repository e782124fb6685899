// Every message list the program shows or hands out, and the count of what
// a query selects. Queries go through the one search language (query/).
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "model/list_source.hpp"
#include "store/records.hpp"
#include "store/store.hpp"

namespace store {

// The messages of a source, newest first, at most limit. A Search or Query
// whose text doesn't parse lists nothing and is no error; a Query leaves out
// Deleted Items, Junk Email, Drafts and Outbox unless its text names a
// folder (folder: or in:).
//
// A Search or Query page with a full-text term walks its scope newest first
// and tests the newest walk_rows rows (or four pages, when more) row by row,
// which stops early on a common word; what is older is read only when the
// page isn't full, by picking the matching rows first. Either way the rows
// and their order are the same (ties newest row first); tests shorten the
// walk to reach both. A walk step costs about 0.15 us, picking and sorting a
// hit about 1 us: 16,000 rows cost a rare word some 2 ms and spare a word in
// one message of twenty its sort.
struct ListPlan {
  int64_t walk_rows = 16000;
};
Result<std::vector<Message>> list_messages(const Store& store, const model::ListSource& source,
                                           bool unread_only, int64_t limit,
                                           const ListPlan& plan = {});

// How many messages a query selects, under the rules of a Query list. A text
// that doesn't parse fails with the parser's sentence.
Result<int64_t> count_messages(const Store& store, std::string_view query, bool unread_only);

// Every category's count_messages of tag:"name" in one pass over the cache,
// for lists of many tags (a count per tag reads every row once per tag).
// Keyed by the category in ASCII lower case, as the query compares it; a
// message counts once per key. category_count looks a name up the way its
// query reads it (double quotes dropped, trimmed, lower-cased).
using CategoryCounts = std::map<std::string, int64_t, std::less<>>;
Result<CategoryCounts> count_by_category(const Store& store, bool unread_only);
int64_t category_count(const CategoryCounts& counts, std::string_view name);

// The messages among those given that a query selects, tested in memory the
// way the rules window shows a rule's reach: mailbox and folder names from
// the cache, the body read only when the query searches text. A text that
// doesn't parse selects nothing; no query selects everything.
Result<std::vector<Message>> filter_messages(const Store& store, std::string_view query,
                                             const std::vector<Message>& messages, int64_t now);

}  // namespace store
