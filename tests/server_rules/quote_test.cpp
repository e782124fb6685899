// Whatever a value holds, once quoted it reads back as one term with that
// value: it can never add a field, an operator or a group to a query.
#include <gtest/gtest.h>

#include "query/parse.hpp"
#include "query/quote.hpp"
#include "server_rules/graph.hpp"
#include "util/unicode.hpp"

namespace server_rules {
namespace {

TEST(QueryQuoting, ValuesReadBackAsOneTerm) {
  const char* values[] = {"from:x",  "a b",      "-x",   "OR",    "NOT",    "AND",
                          "(x)",     "a|b",      "x\"y", "tag:y", "  lead", "é:ü",
                          "is:read", "x) OR (y", "\"-z", "a:b:c", "NOT(a)", "mailbox:m"};
  const struct {
    const char* prefix;
    query::TextField field;
  } fields[] = {{"", query::TextField::Any},
                {"subject:", query::TextField::Subject},
                {"tag:", query::TextField::Category}};
  for (const char* value : values) {
    std::string want;
    for (char c : std::string(value))
      if (c != '"') want += c;
    want = util::to_lower(util::trim_white_space(want));
    for (const auto& f : fields) {
      const bool free_text = f.field == query::TextField::Any;
      for (const std::string& written :
           {query::quote_value(value, free_text), query::write_value(value, free_text),
            quote_query_value(value, free_text)}) {
        const std::string text = std::string(f.prefix) + written;
        auto parsed = query::parse(text);
        ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message();
        ASSERT_TRUE(parsed->has_value()) << text;
        const query::QueryExpr& e = **parsed;
        EXPECT_EQ(e.kind, query::QueryExpr::Kind::Text) << text;
        EXPECT_EQ(e.field, f.field) << text;
        EXPECT_EQ(e.text, want) << text;
      }
    }
  }
}

}  // namespace
}  // namespace server_rules
