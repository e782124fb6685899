#include "query/sql.hpp"

#include <algorithm>
#include <optional>

#include "query/text.hpp"
#include "util/unicode.hpp"

namespace query {
namespace {

constexpr char kUnitSeparator = '\x1f';

std::string escape_like_inner(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The FTS5 match expression of a text term, or none when it holds no word.
// Words are runs of letters and digits, so no quotation mark or operator of
// the match syntax can come from the user's text.
std::optional<FullTextHits> match_expression(const QueryExpr& e) {
  const std::vector<std::string> words = split_words(e.text);
  if (words.empty()) return std::nullopt;
  const char* prefix = e.field == TextField::From      ? "sender : "
                       : e.field == TextField::Subject ? "subject : "
                       : e.field == TextField::Body    ? "body : "
                                                       : "";
  FullTextHits out;
  if (e.quoted) {
    out.match = std::string(prefix) + "\"";
    for (size_t i = 0; i < words.size(); ++i) {
      if (i) out.match += ' ';
      out.match += words[i];
    }
    out.match += "\"*";
  } else {
    for (size_t i = 0; i < words.size(); ++i) {
      if (i) out.match += " AND ";
      out.match += std::string(prefix) + "\"" + words[i] + "\"*";
    }
  }
  if (e.quoted && words.size() > 1) {
    out.whole_part = std::string(prefix) + "\"";
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      if (i) out.whole_part += ' ';
      out.whole_part += words[i];
    }
    out.whole_part += '"';
  }
  const bool ascii = std::all_of(words.begin(), words.end(), [](const std::string& w) {
    return std::all_of(w.begin(), w.end(), ascii_alnum);
  });
  if (ascii) {
    out.exact = out.match;
    out.exact.erase(std::remove(out.exact.begin(), out.exact.end(), '*'), out.exact.end());
    // A phrase reads its last word as a prefix, separate words each.
    for (size_t i = e.quoted ? words.size() - 1 : 0; i < words.size(); ++i)
      out.prefixes.push_back(util::ascii_lower(words[i]));
  }
  // The superset: a row holding the match holds each word, the last of a
  // phrase as a prefix, so a token starting with each word's first two
  // characters. Kept to ASCII, where those characters are the index's own.
  const bool short_cut = std::all_of(words.begin(), words.end(), [](const std::string& w) {
    return w.size() >= 2 && ascii_alnum(w[0]) && ascii_alnum(w[1]);
  });
  if (!short_cut) return out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out.filter += " AND ";
    out.filter += std::string(prefix) + "\"" + words[i].substr(0, 2) + "\"*";
  }
  out.holds = e.field == TextField::From      ? "1"
              : e.field == TextField::Subject ? "0"
              : e.field == TextField::Body    ? "3"
                                              : "-";
  if (e.quoted) {
    out.holds += kUnitSeparator;
    for (size_t i = 0; i < words.size(); ++i) {
      if (i) out.holds += ' ';
      out.holds += words[i];
    }
  } else {
    for (const auto& w : words) out.holds += kUnitSeparator + w;
  }
  return out;
}

const char* is_condition(IsKind k) {
  switch (k) {
    case IsKind::Unread:
      return "(m.is_read=0)";
    case IsKind::Read:
      return "(m.is_read=1)";
    case IsKind::Flagged:
      return "(m.flag=1)";
    case IsKind::Unflagged:
      return "(m.flag=0)";
    case IsKind::Complete:
      return "(m.flag=2)";
    case IsKind::Important:
      return "(m.importance=2)";
    case IsKind::Low:
      return "(m.importance=0)";
    case IsKind::HasAttachment:
      return "(m.has_attachments=1)";
    case IsKind::NoAttachment:
      return "(m.has_attachments=0)";
  }
  return "1";
}

// A term the full-text table answers, with its match; none for any other
// term (or a text without words).
std::optional<FullTextHits> full_text_term(const QueryExpr& e) {
  if (e.kind != QueryExpr::Kind::Text) return std::nullopt;
  switch (e.field) {
    case TextField::Any:
    case TextField::Subject:
    case TextField::Body:
      return match_expression(e);
    case TextField::From:
      if (is_whole_address(e.text)) return std::nullopt;
      return match_expression(e);
    default:
      return std::nullopt;
  }
}

// Both terms' rows, as one match: they hold the same column.
void join(FullTextHits& into, const FullTextHits& more) {
  into.match += " AND " + more.match;
  // The superset and its test hold every word or none: a word too short for
  // them leaves the joined term to the match itself.
  if (into.filter.empty() || more.filter.empty()) {
    into.filter.clear();
    into.holds.clear();
  } else {
    into.filter += " AND " + more.filter;
    into.holds += more.holds.substr(1);  // its column is the same
  }
  // Either part alone still holds every row of both.
  if (into.whole_part.empty() || more.whole_part.empty())
    into.whole_part += more.whole_part;
  else
    into.whole_part += " AND " + more.whole_part;
  if (into.exact.empty() || more.exact.empty()) {
    into.exact.clear();
    into.prefixes.clear();
  } else {
    into.exact += " AND " + more.exact;
    into.prefixes.insert(into.prefixes.end(), more.prefixes.begin(), more.prefixes.end());
  }
}

struct Compiler {
  std::vector<SqlParam>& params;
  int64_t now;
  FullTextForm form;

  util::Result<std::string> compile(const QueryExpr& e, int level);
  std::string full_text(FullTextHits hits, bool required);
};

std::string Compiler::full_text(FullTextHits hits, bool required) {
  hits.required = required;
  if (form != FullTextForm::Subquery) {
    params.emplace_back(std::move(hits));
    return form == FullTextForm::Probe ? "(tv_rowid_in(?, m.rid))"
                                       : "(m.rid IN (SELECT value FROM json_each(?)))";
  }
  params.emplace_back(std::move(hits.match));
  return "(m.rid IN (SELECT rowid FROM msg_fts WHERE msg_fts MATCH ?))";
}

util::Result<std::string> Compiler::compile(const QueryExpr& e, int level) {
  if (level > kMaxDepth) return util::Error(kTooDeep);
  using K = QueryExpr::Kind;
  switch (e.kind) {
    case K::And: {
      // The full-text terms of one field are one match: FTS5 intersects
      // their hits itself, and a search reads the few rows holding every
      // word, not each word's many.
      std::vector<std::optional<FullTextHits>> terms(e.children.size());
      std::vector<bool> joined(e.children.size(), false);
      std::vector<std::pair<TextField, size_t>> first;
      for (size_t i = 0; i < e.children.size(); ++i) {
        terms[i] = full_text_term(e.children[i]);
        if (!terms[i]) continue;
        const TextField field = e.children[i].field;
        auto at = std::find_if(first.begin(), first.end(),
                               [&](const auto& f) { return f.first == field; });
        if (at == first.end()) {
          first.emplace_back(field, i);
        } else {
          join(*terms[at->second], *terms[i]);
          joined[i] = true;
        }
      }
      std::string out = "(";
      for (size_t i = 0; i < e.children.size(); ++i) {
        if (joined[i]) continue;
        if (out.size() > 1) out += " AND ";
        if (terms[i]) {
          out += full_text(std::move(*terms[i]), level == 1);
          continue;
        }
        TV_ASSIGN(std::string child, compile(e.children[i], level + 1));
        out += child;
      }
      return out + ")";
    }
    case K::Or: {
      std::string out = "(";
      for (size_t i = 0; i < e.children.size(); ++i) {
        if (i) out += " OR ";
        TV_ASSIGN(std::string child, compile(e.children[i], level + 1));
        out += child;
      }
      return out + ")";
    }
    case K::Not: {
      if (e.children.empty()) return std::string("1");
      TV_ASSIGN(std::string child, compile(e.children.front(), level + 1));
      return "(NOT " + child + ")";
    }
    case K::Text:
      if (auto hits = full_text_term(e)) return full_text(std::move(*hits), level == 1);
      if (is_whole_address(e.text)) {
        // One address, compared whole (SQLite folds ASCII letters only).
        if (e.field == TextField::From) {
          params.emplace_back(e.text);
          return std::string("(lower(m.from_addr)=?)");
        }
        if (e.field == TextField::To || e.field == TextField::Cc) {
          params.emplace_back(e.text);
          return std::string(e.field == TextField::To
                                 ? "(EXISTS (SELECT 1 FROM json_each(m.to_json)"
                                 : "(EXISTS (SELECT 1 FROM json_each(m.cc_json)") +
                 " WHERE lower(json_extract(value,'$.address'))=?))";
        }
      }
      switch (e.field) {
        case TextField::To:
          params.emplace_back(escape_like(e.text));
          return std::string("(lower(m.to_json) LIKE ? ESCAPE '\\')");
        case TextField::Cc:
          params.emplace_back(escape_like(e.text));
          return std::string("(lower(m.cc_json) LIKE ? ESCAPE '\\')");
        case TextField::Category:
          if (e.quoted) {
            params.emplace_back(std::string("%") + kUnitSeparator + escape_like_inner(e.text) +
                                kUnitSeparator + "%");
            return std::string("((char(31) || m.categories || char(31)) LIKE ? ESCAPE '\\')");
          }
          params.emplace_back(escape_like(e.text));
          return std::string("(m.categories LIKE ? ESCAPE '\\')");
        default:  // a text without words
          return std::string("1");
      }
    case K::Is:
      return std::string(is_condition(e.is));
    case K::Age:
      params.emplace_back(age_cutoff(now, e.seconds));
      return std::string(e.newer_or_after ? "(m.received>=?)" : "(m.received<?)");
    case K::Date:
      params.emplace_back(e.seconds);
      return std::string(e.newer_or_after ? "(m.received>=?)" : "(m.received<?)");
    case K::InMailbox:
      params.emplace_back(escape_like(e.text));
      params.emplace_back(escape_like(e.text));
      return std::string(
          "(m.mailbox_id IN (SELECT id FROM mailboxes WHERE address LIKE ? ESCAPE '\\' OR "
          "display_name LIKE ? ESCAPE '\\'))");
    case K::InFolder:
      params.emplace_back(well_known_folder_name(e.text));
      params.emplace_back(e.text);
      return std::string(
          "(m.folder_id IN (SELECT id FROM folders WHERE well_known=? OR lower(name)=?))");
  }
  return std::string("1");
}

}  // namespace

util::Result<std::string> to_sql(const QueryExpr& query, std::vector<SqlParam>& params, int64_t now,
                                 FullTextForm form) {
  // Parameters are appended only when the whole tree compiles.
  std::vector<SqlParam> own;
  Compiler compiler{own, now, form};
  TV_ASSIGN(std::string text, compiler.compile(query, 1));
  for (auto& p : own) params.push_back(std::move(p));
  return text;
}

std::string escape_like(std::string_view text) {
  // Built step by step: g++ 12 warns falsely (-Wrestrict) on "%" + string&&.
  std::string out = "%";
  out += escape_like_inner(text);
  out += '%';
  return out;
}

std::string well_known_folder_name(std::string_view word) {
  static const struct {
    const char* word;
    const char* name;
  } table[] = {{"inbox", "inbox"},
               {"draft", "drafts"},
               {"drafts", "drafts"},
               {"sent", "sentitems"},
               {"sentitems", "sentitems"},
               {"sent items", "sentitems"},
               {"deleted", "deleteditems"},
               {"trash", "deleteditems"},
               {"deleteditems", "deleteditems"},
               {"deleted items", "deleteditems"},
               {"archive", "archive"},
               {"junk", "junkemail"},
               {"spam", "junkemail"},
               {"junkemail", "junkemail"},
               {"junk email", "junkemail"},
               {"outbox", "outbox"}};
  for (const auto& row : table) {
    if (word == row.word) return row.name;
  }
  return std::string(word);
}

}  // namespace query
