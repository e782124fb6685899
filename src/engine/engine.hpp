// Starting and stopping the engine's workers, and the context each worker
// owns. The owner calls start_workers once, then talks to the workers only
// through the channels of the EngineHandle it gets back.
//
// Every timing constant sits in Options so tests can run the workers in
// milliseconds. Services are the steps of subsystems that sit above the engine
// (local rules, tags, auto-labelling, settings sync, sign-in, the team
// service, IMAP account handling): the owner plugs them in; a missing one
// makes its step do nothing, as described on each.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/backend.hpp"
#include "engine/messages.hpp"
#include "http/trust.hpp"
#include "store/store.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"
#include "util/thread.hpp"

namespace engine {

using std::chrono::milliseconds;

struct Options {
  // The sync worker never waits longer than this for a request, so the due
  // timers run at least this often.
  milliseconds timer_interval{15'000};
  // The fast worker counts this much silence as a replay request.
  milliseconds replay_idle{15'000};
  // Replay requests are dropped for this long after a replay that stopped at
  // a change to try again later...
  milliseconds replay_hold_off{20'000};
  // ...and, when the replays keep failing on the connection itself, for twice
  // as long after each further failure, up to this.
  milliseconds replay_hold_off_max{300'000};
  // A queued change is dropped on this many counted failures.
  int32_t replay_max_attempts = 9;
  // How long the replay waits for another engine's replay of the same cache.
  milliseconds replay_lock_wait{0};

  int64_t profile_max_age = 21'600;     // seconds
  int64_t month_seconds = 2'592'000;    // a month of mail
  int64_t calendar_back = 3'024'000;    // 35 days
  int64_t calendar_ahead = 10'368'000;  // 120 days
  size_t prefetch_limit = 100;          // bodies per mailbox pass
  // A body the prefetch couldn't read is left alone this long (seconds),
  // unless its message changes first.
  int64_t unreadable_body_hold_off = 86'400;

  milliseconds unsubscribe_timeout{20'000};
  // Test trust for the one-click request (an extra CA, connect-to entries).
  http::TestTrust trust = http::test_trust();
  // How long the settings-sync worker sleeps between rounds without a wake.
  milliseconds settings_sync_interval{15'000};

  // Where saved attachments go; empty: XDG_DOWNLOAD_DIR, ~/Downloads, else the
  // temporary folder.
  std::filesystem::path downloads_dir;
  // The data folder handed to the auto-label worker and the IMAP account
  // steps; empty: paths::data_dir().
  std::filesystem::path data_dir;

  // Wall clock in Unix seconds; empty: the system clock.
  std::function<int64_t()> clock;
};

// A handle on the owner's redraw request; the service's does nothing.
using Repaint = std::function<void()>;

// What the local rules report back for a batch of new Inbox mail.
struct RulesOutcome {
  size_t changed = 0;  // messages acted on
  // Messages not to announce as new mail (moved away or muted).
  std::set<std::string> quiet;
};

// The plain text of a message's body, fetching it when needed; nothing when
// it can't be had.
using BodyProvider = std::function<std::optional<std::string>(const std::string& message_id)>;

// The fields of a local rule the server-rule push reads.
struct LocalRule {
  std::string id;
  std::string name;
  std::vector<int64_t> mailboxes;
  bool server = false;
  std::string server_id;
};

// A user tag: `color` is a category preset 0 to 24, negative for none; `id` is
// the server category's id, empty until the server has it.
struct TagEntry {
  std::string name;
  int32_t color = -1;
  std::string id;
  bool operator==(const TagEntry&) const = default;
};

// What the auto-label and settings-sync workers are started with.
struct SideWorkerContext {
  util::Sender<EngineEvent> events;
  util::Sender<FastCommand> fast;           // auto-label only
  util::Sender<util::Wake> wake_autolabel;  // settings sync only
  std::string cache_path;
  std::filesystem::path data_dir;
  std::shared_ptr<const Repaint> repaint;
  util::StopFlag stop;
  std::shared_ptr<std::atomic<bool>> offline;
  std::shared_ptr<GraphClient> graph;  // settings sync only
};

// What the sign-in thread is started with.
struct SignInRequest {
  util::Sender<EngineEvent> events;
  std::shared_ptr<const Repaint> repaint;
  std::string cache_path;
  std::optional<std::string> primary_address;
  std::shared_ptr<GraphClient> graph;
  bool device_code = false;
  bool consent = false;
};

struct Services {
  // Runs the local rules over new Inbox mail. Missing: no rules run.
  std::function<util::Result<RulesOutcome>(store::Store&, const std::vector<store::Message>&,
                                           const BodyProvider&)>
      run_rules;
  // The whole body of "tamsivane-autolabel", handed the context and the wake
  // receiver; it keeps its own waits and returns once the stop flag is set or
  // the channel closes. Missing: the thread only waits for wakes and its stop.
  std::function<void(const SideWorkerContext&, util::Receiver<util::Wake>)> autolabel_worker;
  // One settings-sync round, run on each wake (woken true) or after
  // settings_sync_interval. Missing: the worker only waits.
  std::function<void(const SideWorkerContext&, bool woken)> settings_sync_round;
  // The body of "tamsivane-signin". Missing: SignIn answers SignInFailed.
  std::function<void(const SignInRequest&)> sign_in_job;
  // Registers an open-tracking id with the team service (at the address the
  // engine's store names, with the Microsoft 365 client's ID token) and
  // answers the picture HTML to append. Missing: the tracking id is dropped.
  std::function<util::Result<std::string>(store::Store&, GraphClient&, const std::string& track_id,
                                          const std::string& subject,
                                          const std::vector<std::string>& addresses)>
      register_track;
  // Queues an assistant follow-up draft for a message that got no reply.
  std::function<void(store::Store&, const std::string& message_id)> queue_auto_drafts;
  // IMAP account steps for adding a shared mailbox through an IMAP owner.
  // Missing: adding such a mailbox fails.
  std::function<util::Status(store::Store&, const std::filesystem::path& data_dir,
                             const std::string& owner, const std::string& address)>
      add_imap_shared_mailbox;
  std::function<void(store::Store&, const std::filesystem::path& data_dir,
                     const std::string& address)>
      remove_imap_account;
  // True when this IMAP-kind mailbox is an account of the hosted service that
  // keeps server rules (start-up answers with engine::rule_capable_mailboxes).
  // Missing: never.
  std::function<bool(const store::Store&, const store::Mailbox&)> imap_has_server_rules;
  // Local rules, their conversion to the server's form and the write-back of
  // the server ids. Missing: pushing rules does nothing.
  std::function<util::Result<std::vector<LocalRule>>(store::Store&)> load_rules;
  std::function<util::Result<ServerRuleJson>(store::Store&, const LocalRule&, const store::Mailbox&,
                                             int32_t position, const std::vector<store::Folder>&,
                                             const std::vector<std::string>& tag_names)>
      export_rule;
  // Reloads the rules, sets server_id of each (local id, server id) pair and
  // saves them.
  std::function<util::Status(store::Store&,
                             const std::vector<std::pair<std::string, std::string>>&)>
      store_rule_server_ids;
  // The stored tags (sorted; the defaults when none are stored, an error when
  // they can't be read) and writing them back. Missing: tags are not
  // reconciled with the server.
  std::function<util::Result<std::vector<TagEntry>>(store::Store&)> load_tags;
  std::function<util::Status(store::Store&, const std::vector<TagEntry>&)> save_tags;
};

// A body the prefetch couldn't read, so it isn't asked for on every pass.
struct UnreadableBody {
  int64_t failed_at = 0;  // Unix seconds
  std::string version;    // what the message looked like then
};

// The context each of the sync and fast workers owns.
struct Engine {
  util::Sender<EngineEvent> events;
  util::Sender<FastCommand> fast;           // sync worker only
  util::Sender<util::Wake> wake_autolabel;  // sync worker only
  store::Store store;
  std::shared_ptr<std::atomic<bool>> offline;
  std::shared_ptr<AccountBackend> backend;
  std::shared_ptr<const Repaint> repaint;
  std::shared_ptr<GraphClient> graph;
  std::shared_ptr<const Options> options;
  std::shared_ptr<const Services> services;
  // By message id; lives as long as the worker.
  std::map<std::string, UnreadableBody> unreadable_bodies;

  bool is_offline() const { return offline && offline->load(); }
  int64_t now() const;
};

// What start_workers hands back to the owner.
struct EngineHandle {
  util::Sender<SyncCommand> sync;
  util::Sender<FastCommand> fast;
  util::Sender<util::Wake> wake_autolabel;
  util::Sender<util::Wake> wake_settings;
  util::Receiver<EngineEvent> events;
  std::shared_ptr<AccountBackend> backend;
  util::StopFlag stop;
  std::shared_ptr<GraphClient> graph;
};

// Starts "tamsivane-autolabel", "tamsivane-sync", "tamsivane-settings" (only
// with a Microsoft 365 client) and "tamsivane-fast", each worker on its own
// Store over cache_path, then asks for a replay, a full pass and one
// auto-label round.
util::Result<EngineHandle> start_workers(const std::string& cache_path,
                                         std::shared_ptr<AccountBackend> backend,
                                         std::shared_ptr<GraphClient> graph, milliseconds interval,
                                         std::shared_ptr<std::atomic<bool>> offline,
                                         Repaint repaint, Options options = {},
                                         Services services = {});

// Asks every worker to end; doesn't wait for them.
void stop_workers(const EngineHandle& handle);

// Sends one event to the owner (a closed channel is ignored), then asks for
// a redraw.
void notify(const Engine& engine, EngineEvent::Variant event);

// The process-wide sign-in generation: a browser sign-in gives up when it
// changes. Shared with the Microsoft 365 client.
std::atomic<uint64_t>& sign_in_generation();

// The workers' bodies, run on their threads by start_workers; tests drive
// them directly.
void run_sync_worker(Engine& engine, util::Receiver<SyncCommand>& requests, milliseconds interval);
void run_fast_worker(Engine& engine, util::Receiver<FastCommand>& requests);

}  // namespace engine
