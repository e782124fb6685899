// The App's own message list: the model of the location the window shows,
// run against the App's store, workers and clocks. The App's counts, title
// and mailbox lists follow it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/list_source.hpp"
#include "ui/mod/message_list.hpp"

namespace ui::mod {

struct App;

// Runs `f` with the list model and a context over the App's store, workers
// and clocks; the views call the model's operations through it. Nothing
// runs without a store.
void with_live_list(App& app, const std::function<void(ListModel&, const ListContext&)>& f);
// Start-up: mailboxes and folders, the location of `last_folder` (the
// unified Inbox when it names no cached folder), then the list (its first
// page first, where the App has a list loader).
void start_live_list(App& app);
// Once a frame: the whole list the loader read after a first page or for a
// refresh; answers whether the shown list changed.
bool take_live_list_rest(App& app);
// The cache changed elsewhere (a sync, a timer): the list is read again on
// the loader's thread where the App has one, at the next frame otherwise.
void list_changed_elsewhere(App& app);
// Asks for that read, one at a time: changes that come while one runs wait
// for it, so a stream of them never starves the reads.
void refresh_stale_list(App& app);
// Mailboxes, folders, smart folders and views.
void reload_live_mailboxes(App& app);
// The headers of the current location and what hangs on them.
void reload_live_list(App& app);
void open_live_location(App& app, model::ListSource source, std::string title,
                        std::optional<int64_t> mailbox);
// A body the fast worker fetched, or why it couldn't.
void live_body_ready(App& app, const std::string& message_id);
void live_body_failed(App& app, const std::string& message_id, const std::string& error);
// Copies what the bars and the title read from the list: the location's
// title and mailbox, the loaded, unread and selected counts.
void refresh_list_counts(App& app);

}  // namespace ui::mod
