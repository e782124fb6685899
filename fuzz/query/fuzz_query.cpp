// Any text through the parser, and every query it accepts through the SQL
// compiler and the in-memory matcher. What parses must compile and match:
// the nesting bound of the parser keeps every walk within its own bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "query/match.hpp"
#include "query/parse.hpp"
#include "query/sql.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = query::parse(text);
  if (!parsed.ok()) {
    if (parsed.error().message().empty()) __builtin_trap();
    return 0;
  }
  if (!parsed->has_value()) return 0;
  const query::QueryExpr& q = **parsed;

  std::vector<query::SqlParam> params;
  if (!query::to_sql(q, params, 1800000000).ok()) __builtin_trap();

  static const std::vector<model::Recipient> to{{"Ann Lee", "ann@example.com"}};
  static const std::vector<std::string> categories{"Red", "Ärende"};
  query::MatchContext ctx;
  ctx.subject = "Quarterly report";
  ctx.from_name = "Bo";
  ctx.from_addr = "bo@example.org";
  ctx.to = &to;
  ctx.cc = &to;
  ctx.categories = &categories;
  ctx.preview = "numbers attached";
  ctx.folder_name = "Inbox";
  ctx.folder_well_known = "inbox";
  if (!query::matches(q, ctx, 1800000000).ok()) __builtin_trap();
  (void)query::has_text_terms(q);
  (void)query::describe(q);
  return 0;
}
