// The body of "tamsivane-autolabel": it sleeps until a wake or its wait runs
// out, then runs one cycle on its own Store: the labelling pass (new Inbox
// mail, up to three batches of 20, one engine call each, the chosen labels
// applied as queued changes the way a user's would be), then the auto-drafts
// pass. A failed cycle is written on standard error and kept in
// "auto_labels_error" / "auto_drafts_error", and the next wait doubles.
//
// The engine call and the drafts pass are options, so the whole cycle runs
// in tests against a scratch cache with scripted answers and no waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "settings/autolabel.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"

namespace autolabel {

using settings::Label;

inline constexpr const char* kErrorSetting = "auto_labels_error";
inline constexpr int64_t kBatchSize = 20;
inline constexpr int kQueriesPerCycle = 3;
inline constexpr size_t kPreviewChars = 280;
inline constexpr const char* kUnreadableAnswer = "the AI's answer couldn't be read";

// One blocking model call: the answer text or the engine's sentence.
using Complete =
    std::function<util::Result<std::string>(const store::Store& store, std::string_view system,
                                            std::string_view user, const std::atomic<bool>& stop)>;
// The auto-drafts pass: the number of drafts written.
using AutoDrafts = std::function<util::Result<int64_t>(const store::Store& store,
                                                       const std::filesystem::path& data_dir,
                                                       const std::atomic<bool>& stop)>;

struct WorkerOptions {
  // Waits in seconds: the first and the one after a good cycle; a failed
  // cycle doubles the smaller of the current wait and `failure_base`.
  int64_t first_wait = 60;
  int64_t success_wait = 60;
  int64_t failure_base = 900;
  // How long one second of those waits lasts.
  std::chrono::nanoseconds second = std::chrono::seconds(1);
  // Empty: ai_engines::complete with the data folder; followup::run_auto_drafts.
  Complete complete;
  AutoDrafts auto_drafts;
  // Unix seconds for the error settings. Empty: the system clock.
  std::function<int64_t()> clock;
  // Told each wait before it starts (tests follow the back-off with it).
  std::function<void(int64_t seconds)> on_wait;
};

// The thread body. Ends when the channel closes or the stop flag is set
// (tested when a wait ends and before each batch); a cache that can't be
// opened ends it silently.
void run_worker(const engine::SideWorkerContext& context, util::Receiver<util::Wake> wakes,
                const WorkerOptions& options = {});

// The wait after a cycle that took `current` and did or didn't fail.
int64_t next_wait(int64_t current, bool failed, const WorkerOptions& options = {});

// The skip filter: true when the message goes to the engine. Mail from one of
// the own addresses (lower-cased) is recorded with no label, mail already
// carrying an active label's tag with that label; a failed record is dropped.
bool skip_or_done(const std::vector<std::string>& own_addresses, const store::Store& store,
                  const std::vector<Label>& active, const store::Message& message);

// The two texts of one batch's call, the messages numbered from 1.
std::string system_text(const std::vector<Label>& active);
std::string user_text(const std::vector<store::Message>& batch);

// One element of the answer: message number n (1-based) and the active label
// it names, or none.
struct AnswerEntry {
  size_t n = 0;
  std::optional<Label> label;
  bool operator==(const AnswerEntry&) const = default;
};
// The entries of an answer for a batch of `count`, first one per number; an
// answer that yields none is kUnreadableAnswer.
util::Result<std::vector<AnswerEntry>> read_answer(std::string_view answer, size_t count,
                                                   const std::vector<Label>& active);

// The labelling pass on the worker's store: the number of messages labelled,
// or the error that ended it (what was applied before stays applied).
util::Result<int64_t> label_pass(const store::Store& store, const std::atomic<bool>& stop,
                                 const Complete& complete);

// One cycle: the labelling pass, its report (ReplayQueue and notices, or the
// error line and setting), the drafts pass and its report. Answers whether
// either pass failed.
bool run_cycle(const engine::SideWorkerContext& context, const store::Store& store,
               const WorkerOptions& options);

}  // namespace autolabel
