// What the message menus and the modal windows keep in the window's state:
// the choices the message menu recorded for its handler, and the requests
// that open the Move Items window, the rule editor and the mailbox
// removal. App holds one of these as `menus`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/rules.hpp"
#include "store/records.hpp"

namespace ui::mod {

struct App;

// One recorded menu choice: a command code, and for a tag choice the tag's
// name (codes of the tags menu: 1 toggle, 2 new tag, 3 manage, 4 clear all).
struct ContextCode {
  int value = 0;
  std::string name;
  bool operator==(const ContextCode&) const = default;
};

// The messages waiting for a folder, and the filter typed so far.
struct MoveItemsDialog {
  std::vector<std::string> ids;
  std::string filter;
  // The mailboxes the messages come from, found as the window first shows:
  // a selection of the whole list is too long to look up every frame.
  std::optional<std::vector<int64_t>> sources = std::nullopt;
  bool operator==(const MoveItemsDialog&) const = default;
};

struct MenuState {
  // Keyed "ctx-reply", "ctx-cmd" and "ctx-tag"; taking a code removes it.
  std::map<std::string, ContextCode, std::less<>> codes;
  // The frame whose handler run took the codes: one run per frame.
  int dispatched_frame = -1;

  std::optional<MoveItemsDialog> move_items;
  // A new rule waiting for the rule editor.
  std::optional<settings::Rule> rule_editor;
  // A mailbox waiting for the "Remove mailbox?" answer.
  std::optional<int64_t> remove_mailbox;
  // The Add Shared Mailbox window is asked for; its form comes with the
  // account settings.
  bool shared_mailbox_dialog = false;
  // Windows other views draw: the rules list, a new smart folder, a
  // message of its own.
  bool rules_window = false;
  bool new_smart_folder = false;
  std::optional<std::string> popout_message;
  // A search the search box should run: its text and scope (2: all mailboxes).
  std::optional<std::pair<std::string, int>> search_request;
  // The message menu's "Summarize" and "Share with team…", filled by the
  // assistant and the team windows; "Summarize" hides while it is empty.
  std::function<void(App&, const store::Message&)> start_summary;
  std::function<void(App&, const store::Message&)> share_with_team;
};

}  // namespace ui::mod
