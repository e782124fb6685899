// Auto drafts: reply drafts for new Inbox mail that needs the user's answer
// and follow-up nudges for sent mail that came back unanswered. They wait in
// ai_drafts for the reading pane; nothing here sends or changes mail.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/prompt.hpp"
#include "settings/autolabel.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "util/result.hpp"

namespace followup {

inline constexpr const char* kAutoDraftsError = "auto_drafts_error";

settings::AutoDraftConfig auto_drafts_settings(const store::Store& store);
void save_auto_drafts_settings(const store::Store& store, const settings::AutoDraftConfig& config);

// A waiting follow-up row for the sent message, unless it has one already.
util::Status queue_auto_drafts(const store::Store& store, std::string_view message_id);

// The model call of one draft: (system, user) to the whole answer.
using Complete =
    std::function<util::Result<std::string>(std::string_view system, std::string_view user)>;

// One pass on the caller's store and thread: the number of drafts written
// with text, or the first failure (rows written before it stay).
util::Result<int64_t> run_auto_drafts(const store::Store& store,
                                      const std::filesystem::path& data_dir,
                                      const std::atomic<bool>& stop);
util::Result<int64_t> run_auto_drafts(const store::Store& store, const std::atomic<bool>& stop,
                                      const Complete& complete);

// The user's own writing from recent sent mail, as <sample> blocks.
std::string sample_messages(const store::Store& store);
ai::ThreadMessage thread_entry(const store::Store& store, const store::Message& message);
std::string thread_text(const store::Store& store, const store::Message& message);
// The mailbox's display name, or "the user".
std::string user_name(const store::Store& store, int64_t mailbox_id);
// The draft, or empty when the answer holds nothing.
std::string clean_answer(std::string_view answer);

}  // namespace followup
