// Lookups the action files share.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/mod/app.hpp"

namespace ui::mod {

// The loaded list's headers by id, built once per action.
struct LoadedHeaders {
  std::unordered_map<std::string_view, const store::Message*> by_id;
  const store::Message* find(std::string_view id) const;
};
LoadedHeaders loaded_headers(const App& app);
// The header from the loaded list, else from the cache.
std::optional<store::Message> resolve_header(const App& app, const LoadedHeaders& loaded,
                                             const std::string& id);
// A settings value holding a JSON array of ids; empty when absent or unreadable.
std::vector<std::string> read_id_list_setting(const App& app, std::string_view key);
// The mailbox an action without one of its own works in: the current one,
// else the first primary, else the first; 0 with none.
int64_t acting_mailbox(const App& app);
const store::Mailbox* find_mailbox(const App& app, int64_t mailbox_id);
const store::Folder* find_any_folder(const App& app, std::string_view folder_id);
void send_fast(App& app, engine::FastCommand::Variant command);

// queue_op in two halves, for many changes at once: each applied and queued
// with its toasts, then one wake of the engine and one round of reload marks.
// applied says whether the cache took the change.
util::Result<int64_t> apply_and_queue_quietly(App& app, int64_t mailbox_id, const model::Op& op,
                                              bool* applied);

}  // namespace ui::mod
