// What the window keeps for the rules windows between frames: the open rule
// editor and the server rules the engine listed. App holds one of these as
// `rules`; the windows are drawn by src/ui/rules_ui.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "server_rules/server_rules.hpp"
#include "settings/rules.hpp"

namespace ui::mod {

// How many recent Inbox messages the rule being written would catch.
struct MatchPreview {
  struct NotComputed {
    bool operator==(const NotComputed&) const = default;
  };
  struct QueryError {
    std::string message;
    bool operator==(const QueryError&) const = default;
  };
  struct Count {
    size_t matched = 0, scanned = 0;
    // Sender and subject of the first matches, joined by U+001F.
    std::vector<std::string> samples;
    bool operator==(const Count&) const = default;
  };
  std::variant<NotComputed, QueryError, Count> state;
  bool operator==(const MatchPreview&) const = default;
};

struct RuleEditor {
  settings::Rule rule;
  bool is_new = true;
  std::optional<std::string> error;
  // The query and mailbox list the preview was computed for.
  std::string preview_query;
  std::vector<int64_t> preview_mailboxes;
  MatchPreview preview;
  // The rule as it was stored when this editor opened on it: Save tells by
  // it whether the entry under the id is still this rule.
  std::optional<settings::Rule> opened;
};

// A mailbox's last listing: its rules, or the error the engine sent.
using ServerListing = std::variant<std::vector<server_rules::ServerRule>, std::string>;

struct RulesState {
  // A fresh listing has been asked for since the Rules window opened.
  bool server_rules_requested = false;
  // By mailbox id; a mailbox without an entry is still loading.
  std::map<int64_t, ServerListing> server_rules;
  // The last error a server-rule request reported.
  std::optional<std::string> server_rule_status;
  std::optional<RuleEditor> editor;
};

}  // namespace ui::mod
