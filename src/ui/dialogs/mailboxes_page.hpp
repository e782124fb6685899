// Settings ▸ "Mailboxes & Cache": one row per cached mailbox with its sync
// switch, offline months, unified-inbox switch, cached size and last sync,
// its actions (a password account whose sync failed offers to sign in
// again), and below the cache file's size and compaction. Every change is
// stored in the frame it is made.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/records.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/mail_views.hpp"

namespace ui::dialogs {

// A mailbox's type as the table shows it.
std::string mailbox_type_text(const mod::App& app, const store::Mailbox& mailbox);
// The offline box's closed text: "{} mo", or "All" for 0.
std::string keep_offline_text(int32_t months);

// Measures every mailbox's cached size (a failed query counts 0).
using SizeMeasure = std::function<std::vector<mod::MailboxCacheSize>(std::vector<int64_t> ids)>;
// The page's measurement of this build: a thread with its own store, for
// the caller to keep until it ends.
std::jthread measure_off_thread(const mod::App& app, std::vector<int64_t> ids,
                                util::Sender<std::vector<mod::MailboxCacheSize>> answer);
// Takes a finished measurement, and starts one when none runs and the last
// is absent or more than 5 seconds old (5.000 s is still fresh).
using MeasureStart = std::function<void(std::vector<int64_t> ids,
                                        util::Sender<std::vector<mod::MailboxCacheSize>> answer)>;
void refresh_cache_sizes(mod::MailboxCacheSizes& sizes,
                         const std::vector<store::Mailbox>& mailboxes,
                         std::chrono::steady_clock::time_point now, const MeasureStart& start);

// The edits of a row drawn this frame, as one save when anything changed.
std::optional<mod::FolderPaneAction> row_save(const store::Mailbox& before,
                                              const store::Mailbox& after);

// "Sign in again…" on a row: the add-account window opens on that mailbox's
// account, which Connect then updates in place.
void open_update_form(mod::App& app, int64_t mailbox_id);

// "Compact cache file": checkpoints and vacuums the window's store; toasts
// the sizes before and after, or the reason it failed.
void compact_cache(mod::App& app);

// The page, drawn by the Settings window while its tab is chosen.
void mailboxes_page(mod::App& app);

}  // namespace ui::dialogs
