// What the message menus and the modal windows keep in the window's state:
// the choices the message menu recorded for its handler, and the requests
// that open the Move Items window, the rule editor and the mailbox
// removal. App holds one of these as `menus`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "settings/rules.hpp"
#include "store/records.hpp"
#include "util/channel.hpp"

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

// The shared mailboxes an owner may open, as (address, name), or the
// lookup's error text.
struct SharedMailboxListing {
  std::optional<std::string> error;
  std::vector<std::pair<std::string, std::string>> mailboxes;
};

// The Add Shared Mailbox window's form. A fresh one opens the window; the
// window is shown while `state` isn't Closed.
struct SharedMailboxForm {
  enum class State { Closed, NoneYet, Listed };
  std::string listed_for;  // the owner `listing` belongs to
  State state = State::NoneYet;
  SharedMailboxListing listing;
  std::string lookup_for;  // the owner of the running lookup
  std::optional<util::Receiver<SharedMailboxListing>> lookup_rx;
  std::string address;
  std::string owner;  // empty: Microsoft 365; else a Vintrelay account's address
  std::optional<std::string> error;
  uint32_t cache_months = 6;
  bool adding = false;  // a request went to the sync worker, no answer yet
  bool open() const { return state != State::Closed; }
};
inline SharedMailboxForm closed_shared_mailbox_form() {
  SharedMailboxForm form;
  form.state = SharedMailboxForm::State::Closed;
  return form;
}

// The Mailboxes & Cache page's measured sizes: (mailbox id, messages,
// estimated bytes) as of `at`, and the measurement under way.
struct MailboxCacheSize {
  int64_t mailbox_id = 0, count = 0, bytes = 0;
};
struct MailboxCacheSizes {
  std::vector<MailboxCacheSize> sizes;
  std::optional<std::chrono::steady_clock::time_point> at;
  std::optional<util::Receiver<std::vector<MailboxCacheSize>>> running;
  // The measuring thread, joined with this state: left running past the
  // window it would meet the program's exit tearing down what it uses.
  std::jthread measuring;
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
  // The Add Shared Mailbox window's form; a fresh one opens the window.
  SharedMailboxForm shared_mailbox = closed_shared_mailbox_form();
  MailboxCacheSizes cache_sizes;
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
