// The "tamsivane-sync" loop: full passes at each interval and on request,
// single mailbox and folder requests in between, and the due timers at least
// every timer_interval.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>

#include "engine/sync.hpp"
#include "store/checkpointer.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "util/json.hpp"
#include "util/unicode.hpp"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// Only the presence of this setting counts, not its value, so a new name here would make the
// repair run once more for each cache file.
constexpr std::string_view kRepairKey = "repair_partial_delta_v1";

std::string normalized_address(std::string_view address) {
  return util::ascii_lower(util::trim_white_space(address));
}

// Clears every stored folder token of the Microsoft 365 mailboxes once per
// cache file, so their next pass reads each folder from the start.
void repair_tokens_once(Engine& engine) {
  // Without a graph client this returns before the key is written, so the repair is still due when
  // the same cache file is later opened with one.
  if (!engine.graph || store::get_setting(engine.store, kRepairKey)) return;
  auto mailboxes = store::list_mailboxes(engine.store);
  if (mailboxes.ok()) {
    for (const auto& mailbox : *mailboxes) {
      if (mailbox.kind == store::MailboxKind::Imap) continue;
      auto folders = store::folders_of_mailbox(engine.store, mailbox.id);
      if (!folders.ok()) continue;
      for (const auto& folder : *folders)
        (void)store::set_folder_delta(engine.store, folder.id, std::nullopt);
    }
  }
  (void)store::set_setting(engine.store, kRepairKey, std::to_string(engine.now()));
}

// Reads a whole number or nothing. std::from_chars doesn't take a leading plus, so one is cut off
// first: "+90" gives 90 and "-5" gives -5, while "", "+", "90s" and a number too large for int64_t
// give nullopt.
std::optional<int64_t> parse_seconds(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (err != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Fetches the profile again once the stored one has reached profile_max_age. With a stamp of 1000
// and a limit of 3600, a pass at 4599 returns early and one at 4600 asks the backend. The stamp is
// written only after a non-empty answer, so a failed fetch is tried again at the next pass.
void refresh_profile(Engine& engine) {
  if (engine.is_offline()) return;
  int64_t now = engine.now();
  auto at = store::get_setting(engine.store, "profile_at");
  // A missing or unreadable stamp leaves this empty, which counts as too old.
  std::optional<int64_t> when = at ? parse_seconds(*at) : std::nullopt;
  if (when && now - *when < engine.options->profile_max_age) return;
  auto profile = engine.backend->my_profile();
  if (!profile.ok() || profile->empty()) return;
  util::json::Writer w;
  w.begin_object();
  for (const auto& [name, value] : *profile) w.field(name, value);
  w.end_object();
  (void)store::set_setting(engine.store, "profile", w.text());
  (void)store::set_setting(engine.store, "profile_at", std::to_string(now));
}

// start_workers has already tried to replace an empty data_dir with the default, so the option is
// taken as it is.
std::filesystem::path data_folder(const Engine& engine) { return engine.options->data_dir; }

// Runs on the one thread that calls run() and owns neither the engine nor the channel, so both
// must outlive it. The handlers share one convention: true keeps the loop going, false ends it,
// and full_pass hands a false from inside a pass up to run().
class SyncWorker {
 public:
  SyncWorker(Engine& engine, util::Receiver<SyncCommand>& requests,
             std::chrono::milliseconds interval)
      : engine_(engine), requests_(requests), interval_(interval) {}

  void run() {
    // The first interval is waited out in full; the pass at start-up comes from the SyncAll that
    // start_workers puts in the channel.
    deadline_ = Clock::now() + interval_;
    repair_tokens_once(engine_);
    run_due_timers(engine_);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
      // A long request can run past the deadline. The wait is then zero rather than negative, and
      // a timeout leads straight to the pass.
      if (left.count() < 0) left = std::chrono::milliseconds(0);
      // With a timer_interval of 30 s and 10 minutes left, this waits 30 s; with 12 s left it
      // waits 12 s.
      auto got = requests_.recv_for(std::min(left, engine_.options->timer_interval));
      // Closed means that no sender is left, so no Stop could arrive any more either.
      if (got.closed()) return;
      if (got.timed_out()) {
        run_due_timers(engine_);
        // The wait may have ended for the timers alone, so the deadline is compared again before a
        // pass is started.
        if (Clock::now() >= deadline_ && !full_pass()) return;
        continue;
      }
      if (!handle(std::move(*got.value))) return;
    }
  }

 private:
  // False when the worker is to end.
  bool full_pass() {
    // This is only posted to the fast worker's channel; the pass goes on without waiting for the
    // replay.
    engine_.fast.send(FastCommand{FastCommand::ReplayQueue{}});
    refresh_profile(engine_);
    (void)sync_categories(engine_);

    // Keeps the requests in the order they came. Handling them after the loop means that a
    // rebuild, say, never clears a mailbox halfway through the pass.
    std::deque<SyncCommand> deferred;
    auto mailboxes = store::list_mailboxes(engine_.store);
    // Offline, or when the list can't be read, no mailbox is visited and no status shown, but the
    // deadline below still moves on by an interval.
    if (!engine_.is_offline() && mailboxes.ok()) {
      notify(engine_, EngineEvent::Status{"Send/Receive…"});
      for (const auto& mailbox : *mailboxes) {
        if (!mailbox.enabled) continue;
        // Requests that came in meanwhile: a folder the user opened is served
        // now, Stop ends the worker, the rest wait for the end of the pass.
        for (auto got = requests_.try_recv(); got.has_value(); got = requests_.try_recv()) {
          // The channel is looked at here only before each enabled mailbox, so Stop takes effect
          // between two mailboxes. Requests already deferred are then dropped with the pass.
          auto& request = got.value->value;
          if (std::holds_alternative<SyncCommand::Stop>(request)) return false;
          if (auto* folder = std::get_if<SyncCommand::SyncFolder>(&request)) {
            sync_folder_now(engine_, folder->folder_id);
          } else if (!std::holds_alternative<SyncCommand::SyncAll>(request)) {
            // A SyncAll is answered by the pass that is running.
            deferred.push_back(std::move(*got.value));
          }
        }
        sync_mailbox(engine_, mailbox, false);
      }
      notify(engine_, EngineEvent::Status{"All folders are up to date."});
    }
    // Counted from the end of the mailbox loop, so that a pass longer than the interval isn't
    // followed by the next one at once.
    deadline_ = Clock::now() + interval_;

    // Neither SyncAll nor Stop gets into this queue, so handle can't start a pass within the pass
    // from here.
    for (auto& request : deferred) {
      if (!handle(std::move(request))) return false;
    }
    return true;
  }

  // False when the worker is to end.
  bool handle(SyncCommand request) {
    // The alternative held by the request picks the overload of on(), so a new command needs its
    // own overload before this compiles.
    return std::visit([this](auto& r) { return on(r); }, request.value);
  }

  bool on(SyncCommand::SyncAll&) { return full_pass(); }

  bool on(SyncCommand::SyncMailbox& r) {
    auto mailbox = store::get_mailbox(engine_.store, r.mailbox_id);
    // The read can fail, or succeed without finding a row; both end the request quietly. Unlike
    // the full pass, this doesn't look at enabled, so a mailbox that is switched off can still be
    // synced on request.
    if (mailbox.ok() && mailbox->has_value()) sync_mailbox(engine_, **mailbox, true);
    return true;
  }

  bool on(SyncCommand::SyncFolder& r) {
    sync_folder_now(engine_, r.folder_id);
    return true;
  }

  bool on(SyncCommand::RebuildMailbox& r) {
    // Read before the clearing, because the name and the sync below work from this copy.
    auto mailbox = store::get_mailbox(engine_.store, r.mailbox_id);
    if (!mailbox.ok() || !mailbox->has_value()) return true;
    notify(engine_, EngineEvent::Status{"Rebuilding cache for " + (*mailbox)->display_name + "…"});
    (void)store::clear_mailbox(engine_.store, r.mailbox_id);
    // Sent before the sync, so that the views can reload at once and don't wait for the whole
    // mailbox to be read again.
    notify(engine_, EngineEvent::FoldersChanged{});
    notify(engine_, EngineEvent::MessagesChanged{});
    sync_mailbox(engine_, **mailbox, true);
    return true;
  }

  bool on(SyncCommand::AddMailbox& r) {
    std::string address = normalized_address(r.address);
    // The backend has to resolve the address before anything is stored; on failure the user gets
    // its message and no row is written.
    auto name = engine_.backend->resolve_shared_mailbox(address);
    if (!name.ok()) {
      notify(engine_, EngineEvent::MailboxAddFailed{name.error().message()});
      return true;
    }
    added(store::add_mailbox(engine_.store, address, *name, r.kind, r.cache_months));
    return true;
  }

  bool on(SyncCommand::AddImapSharedMailbox& r) {
    std::string address = normalized_address(r.address);
    std::string display_name(util::trim_white_space(r.display_name));
    if (display_name.empty()) display_name = address.substr(0, address.find('@'));

    if (auto known = store::list_mailboxes(engine_.store); known.ok()) {
      for (const auto& mailbox : *known) {
        // The new address is in lower case by now, but the stored one is taken as it stands, hence
        // the comparison without case.
        if (util::ascii_iequals(mailbox.address, address)) {
          notify(engine_, EngineEvent::MailboxAddFailed{address + " is already added."});
          return true;
        }
      }
    }
    const Services& services = *engine_.services;
    // The services are optional callables, and an empty one means that the program doesn't offer
    // the function.
    if (!services.add_imap_shared_mailbox) {
      notify(engine_, EngineEvent::MailboxAddFailed{
                          "Shared mailboxes of this account can't be added here."});
      return true;
    }
    std::filesystem::path data_dir = data_folder(engine_);
    auto checked = services.add_imap_shared_mailbox(engine_.store, data_dir, r.owner, address);
    if (!checked.ok()) {
      notify(engine_, EngineEvent::MailboxAddFailed{checked.error().message()});
      return true;
    }
    auto id = store::add_mailbox(engine_.store, address, display_name, store::MailboxKind::Imap,
                                 r.cache_months);
    // The account was set up before the row was stored, so when the row fails the account is taken
    // out again.
    if (!id.ok() && services.remove_imap_account)
      services.remove_imap_account(engine_.store, data_dir, address);
    added(std::move(id));
    return true;
  }

  // The common end of both ways of adding a mailbox.
  void added(util::Result<int64_t> id) {
    if (!id.ok()) {
      notify(engine_, EngineEvent::MailboxAddFailed{id.error().message()});
      return;
    }
    // Announced before the first sync, so the mailbox can appear while its content is still being
    // read.
    notify(engine_, EngineEvent::MailboxAdded{*id});
    auto mailbox = store::get_mailbox(engine_.store, *id);
    if (mailbox.ok() && mailbox->has_value()) sync_mailbox(engine_, **mailbox, true);
  }

  bool on(SyncCommand::SignIn& r) {
    if (!engine_.graph) {
      notify(engine_, EngineEvent::SignInFailed{"Switch the connection to Microsoft 365 first."});
      return true;
    }
    const Services& services = *engine_.services;
    if (!services.sign_in_job) {
      notify(engine_, EngineEvent::SignInFailed{"Sign-in isn't available in this program."});
      return true;
    }
    // The job gets the cache file's path and not the open store, which stays with this thread. It
    // is captured by value below, because the sign-in thread runs on after this call has returned.
    SignInRequest job{engine_.events, engine_.repaint, engine_.store.path(),
                      std::nullopt,   engine_.graph,   r.device_code,
                      r.consent};
    // The address is an extra: without a primary mailbox, or when the list can't be read, it stays
    // nullopt and the sign-in starts all the same.
    if (auto mailboxes = store::list_mailboxes(engine_.store); mailboxes.ok()) {
      for (const auto& mailbox : *mailboxes) {
        if (mailbox.kind == store::MailboxKind::Primary) {
          job.primary_address = mailbox.address;
          break;
        }
      }
    }
    (void)util::spawn_named(
        "tamsivane-signin",
        [job = std::move(job), services = engine_.services] { services->sign_in_job(job); });
    return true;
  }

  bool on(SyncCommand::CancelSignIn&) {
    // No handle to the sign-in thread is kept, so cancelling consists of moving the shared counter
    // on.
    ++sign_in_generation();
    return true;
  }

  bool on(SyncCommand::Stop&) { return false; }

  Engine& engine_;
  util::Receiver<SyncCommand>& requests_;
  std::chrono::milliseconds interval_;
  // On the steady clock, so setting the computer's time neither delays nor hastens a pass. Stored
  // times use engine.now() instead.
  Clock::time_point deadline_;
};

}  // namespace

void run_sync_worker(Engine& engine, util::Receiver<SyncCommand>& requests,
                     std::chrono::milliseconds interval) {
  // What the worker writes itself (a pass's changes, the bodies fetched
  // ahead) doesn't wait for its log's copying into the file either.
  store::Checkpointer log(engine.store.path(), engine.store.db(), store::LogLimits{},
                          store::CommitsTold::ByHook);
  SyncWorker(engine, requests, interval).run();
}

}  // namespace engine
