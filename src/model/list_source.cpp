/*
 * Turns a list source into a one-line text by visiting whichever alternative it holds, and tests a
 * query text for scope words of its own.
 */
#include "model/list_source.hpp"

#include <cstdio>

#include "util/debug_text.hpp"

namespace model {
namespace {

std::string quoted(std::string_view s) { return util::debug_quoted(s); }

}  // namespace

std::string ListSource::diagnostic_text() const {
  struct Visitor {
    std::string operator()(const Folder& f) const { return "Folder(" + quoted(f.id) + ")"; }
    std::string operator()(const Unified& u) const {
      return "Unified(" + quoted(u.well_known) + ")";
    }
    std::string operator()(const Flagged&) const { return "Flagged"; }
    std::string operator()(const Search& s) const {
      std::string out = "Search { query: " + quoted(s.query) + ", mailbox: ";
      // An absent option is printed as None instead of being left out, so a search limited to
      // mailbox 3 and one over everything get different texts.
      out += s.mailbox ? "Some(" + std::to_string(*s.mailbox) + ")" : "None";
      out += ", folder: ";
      out += s.folder ? "Some(" + quoted(*s.folder) + ")" : "None";
      return out + " }";
    }
    std::string operator()(const Query& q) const { return "Query(" + quoted(q.text) + ")"; }
  };
  // The visitor must accept each alternative: a new one added to the variant does not compile
  // until it has an overload here.
  return std::visit(Visitor{}, value);
}

bool query_sets_own_scope(std::string_view query) {
  // Lower-casing only the ASCII letters is enough: no other character
  // lower-cases into the letters of these two words.
  std::string lower(query);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find("folder:") != std::string::npos || lower.find("in:") != std::string::npos;
}

}  // namespace model
