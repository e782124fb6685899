// User tags, local mail rules with their actions, and the rule log. Their
// owners keep them as JSON arrays in the settings table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/codec.hpp"

namespace settings {

inline constexpr std::string_view kTagsKey = "tags";
inline constexpr std::string_view kRulesKey = "rules";
inline constexpr std::string_view kRuleLogKey = "rules_log";

struct Tag {
  std::string name;
  int32_t color = 0;  // palette preset; any value is kept as read
  std::string id;
  bool operator==(const Tag&) const = default;
};

// The tag list as stored: an array in list order (callers sort first).
std::string write_tag_list_json(const std::vector<Tag>& tags);

// Where a rule sends a message.
struct Dest {
  struct Stay {
    bool operator==(const Stay&) const = default;
  };
  struct Move {
    std::string folder;  // id of a cached folder
    bool operator==(const Move&) const = default;
  };
  struct Archive {
    bool operator==(const Archive&) const = default;
  };
  struct Delete {
    bool operator==(const Delete&) const = default;
  };
  std::variant<Stay, Move, Archive, Delete> v;
  bool operator==(const Dest&) const = default;
};

struct Actions {
  Dest dest;
  bool mark_read = false;
  bool flag = false;
  std::string category;    // tag to add; empty for none
  std::string forward_to;  // empty for none
  bool mute = false;
  bool operator==(const Actions&) const = default;
};

// The diagnostic form shown when a rule read back from the server differs:
// Actions { dest: Move("f1"), mark_read: true, ... }
std::string debug_text(const Actions& a);

struct Rule {
  std::string id;
  std::string name;
  bool enabled = true;
  std::string query;  // search-language text, not parsed here
  std::vector<int64_t> mailboxes;
  Actions actions;
  bool stop = false;
  uint64_t hits = 0;
  bool server = false;
  std::string server_id;
  std::vector<std::string> mailbox_addrs;  // left out of the JSON when empty
  bool operator==(const Rule&) const = default;
};

struct LogEntry {
  int64_t at = 0;
  std::string rule;
  std::string subject;
  std::string from;
  bool operator==(const LogEntry&) const = default;
};

}  // namespace settings

TV_SETTINGS_CODEC(settings::Tag);
TV_SETTINGS_CODEC(settings::Dest);
TV_SETTINGS_CODEC(settings::Actions);
TV_SETTINGS_CODEC(settings::Rule);
TV_SETTINGS_CODEC(settings::LogEntry);
