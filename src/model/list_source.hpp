// Which messages a message list shows. The store's listing takes it as its
// scope; the list view keys its scroll position on the diagnostic text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace model {

struct ListSource {
  // The messages of one folder.
  struct Folder {
    std::string id;  // server id
    bool operator==(const Folder&) const = default;
  };
  // The folders with this well-known name in every enabled mailbox of the
  // unified inbox.
  struct Unified {
    std::string well_known;
    bool operator==(const Unified&) const = default;
  };
  // Every flagged message in every mailbox.
  struct Flagged {
    bool operator==(const Flagged&) const = default;
  };
  // Matches of the query, in the folder if set, else the mailbox if set,
  // else everywhere.
  struct Search {
    std::string query;
    std::optional<int64_t> mailbox;
    std::optional<std::string> folder;
    bool operator==(const Search&) const = default;
  };
  // Matches of a saved query across all mailboxes, outside the special
  // folders unless the query names its own scope.
  struct Query {
    std::string text;
    bool operator==(const Query&) const = default;
  };

  std::variant<Folder, Unified, Flagged, Search, Query> value;

  bool operator==(const ListSource&) const = default;

  // The variant name and its payload, e.g. Folder("abc") or
  // Search { query: "x", mailbox: Some(3), folder: None }. Different sources
  // give different texts.
  std::string diagnostic_text() const;
};

// Well-known folders a Query leaves out unless it sets its own scope.
inline constexpr std::array<std::string_view, 4> kQueryExcludedFolders{"deleteditems", "junkemail",
                                                                       "drafts", "outbox"};

// Whether a query names its own scope ("folder:" or "in:" in any letter
// case), so that no folders are left out for it.
bool query_sets_own_scope(std::string_view query);

}  // namespace model
