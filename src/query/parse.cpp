/*
 * Turns the text of a query into a QueryExpr tree, or into an error sentence. tokenize splits the
 * text into words, parentheses and operators; Parser descends over that list and gives each word
 * to word_term, which reads a field such as from: or older: and builds the leaf. Terms side by
 * side are joined by And, which binds tighter than Or. Dates become fixed instants here, while
 * ages stay spans until the query is evaluated. A text, mailbox or folder field with an empty
 * value yields no term.
 */
#include "query/parse.hpp"

#include <date/date.h>
#include <date/tz.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>

#include "util/time.hpp"
#include "util/unicode.hpp"

namespace query {
namespace {

constexpr const char* kQuoteOpen = "A quote isn't closed";
constexpr const char* kMissingSide = "Something is missing on one side of OR, or inside ( )";
constexpr const char* kParenOpen = "A ( isn't closed";
constexpr const char* kStrayClose = "There's a ) without a matching (";
constexpr const char* kOrAfterNot = "OR needs something on both sides";
constexpr const char* kUnexpectedEnd = "Unexpected end";

constexpr const char* kIsHint =
    "use is:unread, read, flagged, unflagged, complete, important or low";
constexpr const char* kHasHint = "use has:attachment";
constexpr const char* kImportanceHint = "use importance:high or importance:low";
constexpr const char* kNewerHint = "use a number and unit, like 7d, 12h, 2w, 3m";
constexpr const char* kOlderHint = "use a number and unit, like 30d, 6m, 1y";
constexpr const char* kDateHint = "use a date like 2026-11-01";

struct Token {
  enum class Kind { Open, Close, Or, Not, Word };
  Kind kind;
  std::string text;  // Word: as typed, quotation marks removed
  // Set when any part of the word stood in quotes, as in subject:"a b".
  bool quoted = false;
};

util::Error sentence(std::string s) { return util::Error(std::move(s)); }

util::Result<std::vector<Token>> tokenize(std::string_view input) {
  std::u32string c;
  // Whole code points, not bytes, so that the white space test also sees blanks outside ASCII.
  for (size_t at = 0; at < input.size();) c.push_back(util::next_code_point(input, at));
  const size_t n = c.size();
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < n) {
    char32_t ch = c[i];
    if (util::is_white_space(ch)) {
      ++i;
      continue;
    }
    // A | counts as OR only where a word could begin; in a|b the word loop below takes it as an
    // ordinary character.
    if (ch == '(' || ch == ')' || ch == '|') {
      tokens.push_back({ch == '('   ? Token::Kind::Open
                        : ch == ')' ? Token::Kind::Close
                                    : Token::Kind::Or});
      ++i;
      continue;
    }
    // A minus negates only at the start of a term: -a is Not and a, a-b is one word, and a minus
    // before a blank or at the end is text. In --a the first negates and the second belongs to the
    // word.
    if (ch == '-' && i + 1 < n && !util::is_white_space(c[i + 1]) &&
        (i == 0 || util::is_white_space(c[i - 1]) || c[i - 1] == '(')) {
      tokens.push_back({Token::Kind::Not});
      ++i;
      continue;
    }
    std::string word;
    bool quoted = false;
    // Quoted stretches are copied whole, blanks and parentheses included, and the word goes on
    // behind them: from:"a b"c is one word with the text from:a bc. The first character is never a
    // blank or a parenthesis here, so the outer loop always moves forward.
    while (i < n && !util::is_white_space(c[i]) && c[i] != '(' && c[i] != ')') {
      if (c[i] == '"') {
        size_t close = i + 1;
        while (close < n && c[close] != '"') ++close;
        if (close >= n) return sentence(kQuoteOpen);
        for (size_t k = i + 1; k < close; ++k) util::append_utf8(word, c[k]);
        quoted = true;
        i = close + 1;
        continue;
      }
      util::append_utf8(word, c[i]);
      ++i;
    }
    // Only capitals without quotes are keywords: or is a search word, and so is "OR" in quotes.
    if (!quoted && word == "OR") {
      tokens.push_back({Token::Kind::Or});
    } else if (!quoted && word == "NOT") {
      tokens.push_back({Token::Kind::Not});
    } else if (!quoted && word == "AND") {
      // The keyword AND changes nothing: terms side by side are joined anyway.
    } else {
      tokens.push_back({Token::Kind::Word, std::move(word), quoted});
    }
  }
  return tokens;
}

util::Error value_error(const Token& word, const char* hint) {
  return sentence("\"" + word.text + "\": " + hint);
}

// A term that parsed to nothing (a field word with an empty value).
using Term = std::optional<QueryExpr>;

util::Result<Term> word_term(const Token& word) {
  const size_t colon = word.text.find(':');
  if (colon == std::string::npos) return text_term(word.text, word.quoted, TextField::Any);
  const std::string field = util::ascii_lower(word.text.substr(0, colon));
  const std::string value = util::to_lower(word.text.substr(colon + 1));

  static const struct {
    const char* name;
    TextField field;
  } text_fields[] = {{"from", TextField::From},    {"to", TextField::To},
                     {"cc", TextField::Cc},        {"subject", TextField::Subject},
                     {"body", TextField::Body},    {"category", TextField::Category},
                     {"cat", TextField::Category}, {"tag", TextField::Category}};
  for (const auto& f : text_fields) {
    if (field == f.name) return text_term(value, word.quoted, f.field);
  }
  if (field == "mailbox" || field == "mb") {
    // An empty name would break the rule that a node's text is never empty, and as a substring it
    // would be found in every mailbox.
    if (value.empty()) return Term{};
    return Term{QueryExpr::make_in_mailbox(value)};
  }
  if (field == "folder" || field == "in") {
    if (value.empty()) return Term{};
    return Term{QueryExpr::make_in_folder(value)};
  }
  if (field == "is") {
    static const struct {
      const char* word;
      IsKind kind;
    } states[] = {{"unread", IsKind::Unread},
                  {"read", IsKind::Read},
                  {"flagged", IsKind::Flagged},
                  {"starred", IsKind::Flagged},
                  {"unflagged", IsKind::Unflagged},
                  {"complete", IsKind::Complete},
                  {"completed", IsKind::Complete},
                  {"done", IsKind::Complete},
                  {"important", IsKind::Important},
                  {"high", IsKind::Important},
                  {"low", IsKind::Low}};
    for (const auto& s : states) {
      if (value == s.word) return Term{QueryExpr::make_is(s.kind)};
    }
    return value_error(word, kIsHint);
  }
  if (field == "has") {
    if (value == "attachment" || value == "attachments" || value == "file" || value == "files")
      return Term{QueryExpr::make_is(IsKind::HasAttachment)};
    if (value == "noattachment" || value == "no-attachment")
      return Term{QueryExpr::make_is(IsKind::NoAttachment)};
    return value_error(word, kHasHint);
  }
  if (field == "hasattachments") {
    bool none = value == "no" || value == "false";
    return Term{QueryExpr::make_is(none ? IsKind::NoAttachment : IsKind::HasAttachment)};
  }
  if (field == "importance") {
    if (value == "high") return Term{QueryExpr::make_is(IsKind::Important)};
    if (value == "low") return Term{QueryExpr::make_is(IsKind::Low)};
    return value_error(word, kImportanceHint);
  }
  const bool newer = field == "newer_than" || field == "newer" || field == "within";
  if (newer || field == "older_than" || field == "older") {
    auto seconds = parse_age(value);
    if (!seconds) return value_error(word, newer ? kNewerHint : kOlderHint);
    return Term{QueryExpr::make_age(*seconds, newer)};
  }
  const bool after = field == "after" || field == "since";
  if (after || field == "before") {
    auto at = parse_date(value);
    if (!at) return value_error(word, kDateHint);
    // after:2026-11-01 includes that day, since matching takes times from its midnight on; before:
    // ends just short of the same midnight.
    return Term{QueryExpr::make_date(*at, after)};
  }
  // An unknown field word: the whole word is free text (foo:bar).
  return text_term(word.text, word.quoted, TextField::Any);
}

// Recursive descent over the tokens. level is the tree level the node being
// read would take at most; each And/Or group and each Not adds one, so a
// tree that parses is never deeper than kMaxDepth.
class Parser {
 public:
  explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

  bool at_end() const { return pos_ >= tokens_.size(); }

  // A word outside parentheses is read at level 3: parse_or has 1, parse_and 2, parse_term 3. Each
  // pair of parentheses adds two, so 48 nested pairs reach level 99 and a 49th is refused at 101.
  util::Result<QueryExpr> parse_or(int level) {
    std::vector<QueryExpr> groups;
    TV_ASSIGN(QueryExpr first, parse_and(level + 1));
    groups.push_back(std::move(first));
    while (!at_end() && tokens_[pos_].kind == Token::Kind::Or) {
      ++pos_;
      TV_ASSIGN(QueryExpr next, parse_and(level + 1));
      groups.push_back(std::move(next));
    }
    // A lone group is passed up as it is, so Or nodes keep at least two children and extra
    // parentheses leave no trace in the tree.
    if (groups.size() == 1) return std::move(groups.front());
    return QueryExpr::make_or(std::move(groups));
  }

  util::Result<QueryExpr> parse_and(int level) {
    std::vector<QueryExpr> terms;
    // Stops before a ) or OR without consuming it: parse_or takes the OR, parse_term the ), and
    // parse reports a ) that nothing opened.
    while (!at_end() && tokens_[pos_].kind != Token::Kind::Close &&
           tokens_[pos_].kind != Token::Kind::Or) {
      TV_ASSIGN(Term term, parse_term(level + 1));
      if (term) terms.push_back(std::move(*term));
    }
    if (terms.empty()) return sentence(kMissingSide);
    if (terms.size() == 1) return std::move(terms.front());
    return QueryExpr::make_and(std::move(terms));
  }

  util::Result<Term> parse_term(int level) {
    // Each round of the recursion passes this line, so it bounds the stack as well as the tree.
    if (level > kMaxDepth) return sentence(kTooDeep);
    if (at_end()) return sentence(kUnexpectedEnd);
    const Token& token = tokens_[pos_++];
    switch (token.kind) {
      case Token::Kind::Open: {
        TV_ASSIGN(QueryExpr inner, parse_or(level));
        if (at_end() || tokens_[pos_].kind != Token::Kind::Close) return sentence(kParenOpen);
        ++pos_;
        return Term{std::move(inner)};
      }
      case Token::Kind::Not: {
        // Negation covers just the next term: -a b is Not a, joined with b. If that term came out
        // empty, the negation goes with it, since Not needs one child.
        TV_ASSIGN(Term inner, parse_term(level + 1));
        if (!inner) return Term{};
        return Term{QueryExpr::make_not(std::move(*inner))};
      }
      case Token::Kind::Word:
        return word_term(token);
      // Close and Or come here only right after a negation, as in "NOT )" or "NOT OR": parse_and
      // stops before either of them, so it never starts a term with one.
      case Token::Kind::Close:
        return sentence(kStrayClose);
      case Token::Kind::Or:
        return sentence(kOrAfterNot);
    }
    return sentence(kUnexpectedEnd);
  }

 private:
  // Held by reference: the list must outlive the parser, as the local one in parse does.
  const std::vector<Token>& tokens_;
  size_t pos_ = 0;
};

// Reads up to max_digits ASCII digits (at least one) at pos.
std::optional<int> read_number(std::string_view s, size_t& pos, int max_digits) {
  int value = 0;
  int digits = 0;
  // The digit limit keeps value far from int overflow. Further digits stay unread, so a five-digit
  // year fails at the separator test.
  while (pos < s.size() && digits < max_digits && s[pos] >= '0' && s[pos] <= '9') {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// "%Y-%m-%d" or "%Y/%m/%d", the whole text: a year of up to four digits, a
// month and a day of one or two.
std::optional<date::year_month_day> read_calendar_date(std::string_view s) {
  // Each pass reads the whole text with one separator, so 2026-11/01 fails both times.
  for (char sep : {'-', '/'}) {
    size_t pos = 0;
    auto y = read_number(s, pos, 4);
    if (!y || pos >= s.size() || s[pos] != sep) continue;
    ++pos;
    auto m = read_number(s, pos, 2);
    if (!m || pos >= s.size() || s[pos] != sep) continue;
    ++pos;
    auto d = read_number(s, pos, 2);
    if (!d || pos != s.size()) continue;
    date::year_month_day ymd{date::year{*y}, date::month{static_cast<unsigned>(*m)},
                             date::day{static_cast<unsigned>(*d)}};
    if (!ymd.ok()) continue;
    return ymd;
  }
  return std::nullopt;
}

std::optional<int64_t> local_midnight(std::string_view value, util::Zone zone) {
  if (zone == nullptr) return std::nullopt;
  auto ymd = read_calendar_date(util::trim_white_space(value));
  if (!ymd) return std::nullopt;
  try {
    const date::local_seconds midnight{date::local_days{*ymd}};
    const date::local_info info = zone->get_info(midnight);
    // A midnight that a clock change skips or repeats names no one instant.
    if (info.result != date::local_info::unique) return std::nullopt;
    // Local time minus the offset from UTC gives Unix seconds. For 2026-11-01 the local count is
    // 1793491200; at one hour ahead of UTC the result is 1793487600.
    return (midnight - info.first.offset).time_since_epoch().count();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> unknown_operator(std::string_view text) {
  auto tokens = tokenize(text);
  if (!tokens.ok()) return std::nullopt;
  // These names mirror the fields word_term understands; one added there but not here would be
  // reported as unknown although it works.
  static const char* const known[] = {
      "from",       "to",         "cc",    "subject", "body",
      "category",   "cat",        "tag",   "mailbox", "mb",
      "folder",     "in",         "is",    "has",     "hasattachments",
      "importance", "newer_than", "newer", "within",  "older_than",
      "older",      "after",      "since", "before"};
  for (const Token& t : *tokens) {
    if (t.kind != Token::Kind::Word) continue;
    const size_t colon = t.text.find(':');
    if (colon == 0 || colon == std::string::npos) continue;
    const std::string field = t.text.substr(0, colon);
    // Only a word of letters reads as an operator: 10:30 is a time, and a
    // link's "//" follows its scheme.
    if (!std::all_of(field.begin(), field.end(), [](char ch) {
          return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
        }))
      continue;
    if (t.text.compare(colon + 1, 2, "//") == 0) continue;
    // A quote opened before the colon makes the word text; one around the
    // value only (foo:"a b") leaves it an operator.
    if (t.quoted && text.find("\"" + field + ":") != std::string_view::npos) continue;
    const std::string lower = util::ascii_lower(field);
    if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return lower == k; }))
      return "\"" + field + ":\" isn't a search operator";
  }
  return std::nullopt;
}

// Trimming comes before the empty test, so a value of nothing but blanks makes no node and a text
// node is never empty.
std::optional<QueryExpr> text_term(std::string_view value, bool quoted, TextField field) {
  std::string text = util::to_lower(util::trim_white_space(value));
  if (text.empty()) return std::nullopt;
  return QueryExpr::make_text(std::move(text), quoted, field);
}

std::optional<int64_t> parse_age(std::string_view value) {
  const std::string v = util::to_lower(util::trim_white_space(value));
  size_t pos = 0;
  int64_t count = 0;
  // No sign is read, so an age is never negative; a count too large for 64 bits gives no result
  // instead of wrapping round.
  while (pos < v.size() && v[pos] >= '0' && v[pos] <= '9') {
    if (__builtin_mul_overflow(count, int64_t{10}, &count) ||
        __builtin_add_overflow(count, int64_t{v[pos] - '0'}, &count))
      return std::nullopt;
    ++pos;
  }
  if (pos == 0) return std::nullopt;
  // The rest must be a unit exactly. 2w leaves "w" and gives 2 * 604800 = 1209600, while "7 d"
  // fails on the blank. m means months of 30 days, not minutes, and y 365 days, so 12m is shorter
  // than 1y.
  const std::string_view unit = std::string_view(v).substr(pos);
  static const struct {
    const char* name;
    int64_t seconds;
  } units[] = {{"h", 3600},     {"hr", 3600},     {"hrs", 3600},      {"hour", 3600},
               {"hours", 3600}, {"d", 86400},     {"day", 86400},     {"days", 86400},
               {"w", 604800},   {"wk", 604800},   {"week", 604800},   {"weeks", 604800},
               {"m", 2592000},  {"mo", 2592000},  {"month", 2592000}, {"months", 2592000},
               {"y", 31536000}, {"yr", 31536000}, {"year", 31536000}, {"years", 31536000}};
  for (const auto& u : units) {
    if (unit == u.name) {
      int64_t seconds = 0;
      if (__builtin_mul_overflow(count, u.seconds, &seconds)) return std::nullopt;
      return seconds;
    }
  }
  return std::nullopt;
}

std::optional<int64_t> parse_date(std::string_view value) {
  return local_midnight(value, util::current_zone());
}

std::optional<int64_t> parse_date_in_zone(std::string_view value, std::string_view zone) {
  auto found = util::find_zone(zone);
  if (!found.ok()) return std::nullopt;
  return local_midnight(value, *found);
}

// Three outcomes: an error sentence, a tree, or an empty optional for text without tokens, which
// is blank text or nothing but AND.
util::Result<std::optional<QueryExpr>> parse(std::string_view text) {
  TV_ASSIGN(std::vector<Token> tokens, tokenize(text));
  if (tokens.empty()) return std::optional<QueryExpr>{};
  Parser parser(tokens);
  TV_ASSIGN(QueryExpr expr, parser.parse_or(1));
  // parse_or leaves tokens behind only at a ) without its (, as in "a)".
  if (!parser.at_end()) return sentence(kStrayClose);
  return std::optional<QueryExpr>{std::move(expr)};
}

}  // namespace query
