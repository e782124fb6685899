/*
 * Runs the background sync service and the commands that install, remove and report on it. The
 * heart is one loop that checks whether the app is open, starts or stops the sync workers to
 * match, hands one control message per pass to the engine, and drains the engine's events into the
 * log and desktop notifications. The app and the service are meant to take turns at syncing, so
 * the paused flag and the optional engine are changed together in the presence check. Signals and
 * the listener never touch the engine themselves: they set a flag or queue a message that the loop
 * picks up.
 */
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "control/channel.hpp"
#include "paths/paths.hpp"
#include "service/notify.hpp"
#include "service/service.hpp"
#include "service/unit.hpp"
#include "settings/sign_in.hpp"
#include "startup/accounts.hpp"
#include "startup/engine_start.hpp"
#include "store/mailboxes.hpp"
#include "store/queue.hpp"
#include "store/store.hpp"
#include "util/log.hpp"
#include "util/process.hpp"

namespace fs = std::filesystem;

namespace service {

namespace {

std::atomic<bool> g_stop_requested{false};

// Does nothing but store the flag, since little else is allowed in a signal handler; the loop sees
// it once its current pass ends.
void on_stop_signal(int) { g_stop_requested.store(true); }

// A file that can't be opened reads as empty, which the status report shows as "(none)".
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// On unless the stored value is exactly "0", so a user who never set it gets notifications.
bool notifications_on(const store::Store& db) {
  auto v = store::get_setting(db, "notifications");
  return !v || *v != "0";
}

// A demo-mode cache that holds an enabled IMAP mailbox syncs too: the user's
// accounts may all be IMAP ones. Answers the cache so opened, for the engine
// to keep instead of opening it again.
std::optional<store::Store> open_with_enabled_imap(const fs::path& cache) {
  // With an error_code, exists doesn't throw; a path that can't be checked counts as having no
  // cache.
  std::error_code ec;
  if (!fs::exists(cache, ec)) return std::nullopt;
  auto db = store::open(cache.string());
  if (!db.ok()) return std::nullopt;
  auto list = store::list_mailboxes(*db);
  if (!list.ok()) return std::nullopt;
  for (const auto& m : *list)
    if (m.kind == store::MailboxKind::Imap && m.enabled) return std::move(*db);
  return std::nullopt;
}

// The workers' handle and the store that came with them, if any. Stop the workers before
// destroying one, as run does both when pausing and at the end.
struct Running {
  engine::EngineHandle handle;
  std::optional<store::Store> store;
};

// Starts the workers, or says in one line why not.
std::variant<Running, std::string> start_engine(const fs::path& data_dir, bool demo, const RunOptions& options) {
  // Read afresh on each attempt, so an account connected while the service idles is noticed at the
  // next presence check without a restart.
  const auto config = settings::load_config(data_dir);
  const bool m365 = settings::is_m365(config);
  const fs::path cache = data_dir / settings::cache_file_name(config);
  std::optional<store::Store> opened;
  // With Microsoft 365 or the demo flag the IMAP test is skipped, and start_engine is handed no
  // open store.
  if (!m365 && !demo) {
    opened = open_with_enabled_imap(cache);
    if (!opened) return std::string("not connected to Microsoft 365 (demo mode); idle");
  }
  ui::mod::EngineStart start;
  start.options = options.engine;
  auto started = ui::mod::start_engine(data_dir, start, std::move(opened));
  if (!started.ok()) return "can't start sync: " + started.error().full();
  Running r{std::move(*started->handle), std::move(started->store)};
  return r;
}

}  // namespace

void log(const fs::path& data_dir, const std::string& text) {
  std::string line = util::append_log(data_dir / "service.log", text);
  std::fputs(line.c_str(), stderr);
}

std::string recent_log_block(const std::string& log_text, size_t count) {
  std::vector<std::string> lines;
  std::istringstream in(log_text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.empty()) return "    (none)";
  size_t first = lines.size() > count ? lines.size() - count : 0;
  std::string out;
  for (size_t i = first; i < lines.size(); ++i) {
    if (!out.empty()) out += '\n';
    out += "    " + lines[i];
  }
  return out;
}

std::string status_report(const StatusFacts& f) {
  return std::string("service:   ") + (f.service_running ? "running" : "not running") +
         (f.installed ? " (installed)" : " (not installed)") +
         "\napp:       " + (f.app_running ? "open (owns sync)" : "closed") +
         "\nmode:      " + (f.m365 ? "Microsoft 365" : "demo") +
         "\nqueued:    " + std::to_string(f.queued) + " change(s)" +
         "\ndata:      " + f.data_dir + "\nrecent log:\n" + recent_log_block(f.log_text) + "\n";
}

// Gives a notification for new mail and due reminders only; other events are just logged by the
// loop. A single message shows its subject, while a count of 3 shows "3 new messages".
std::optional<Notification> notification_for(const engine::EngineEvent::Variant& event) {
  if (const auto* e = std::get_if<engine::EngineEvent::NewMessages>(&event)) {
    return Notification{e->sender + " – " + e->mailbox,
                        e->count == 1 ? e->subject : std::to_string(e->count) + " new messages"};
  }
  if (const auto* e = std::get_if<engine::EngineEvent::RemindersDue>(&event)) {
    return Notification{"Tamsivane", e->count == 1 ? "Reminder: " + e->subject : std::to_string(e->count) + " reminders"};
  }
  return std::nullopt;
}

// Returns 1 when the listener can't start, and otherwise 0 once the stop flag is set. Without a
// stop pointer in the options the loop has no end of its own.
int run(const fs::path& data_dir, bool demo, const RunOptions& options) {
  auto channel = util::make_channel<mcp::ControlMessage>();
  util::Receiver<mcp::ControlMessage>& receiver = channel.second;
  std::unique_ptr<mcp::Listener> listener;
  if (auto path = mcp::endpoint_path(data_dir.string(), mcp::kServiceEndpoint); path.ok()) {
    // The callback holds its own copy of the sender and only queues the message; handling waits
    // for the loop. The channel is declared before the listener, so it is destroyed after it.
    auto started = mcp::Listener::start(*path, "service", [sender = channel.first](mcp::ControlMessage m) { sender.send(std::move(m)); });
    if (!started.ok()) {
      std::fprintf(stderr, "error: %s\n", started.error().full().c_str());
      return 1;
    }
    listener = std::move(started).value();
  }
  log(data_dir, "service started (pid " + std::to_string(::getpid()) + ")");

  std::optional<Running> engine;
  bool paused = false;
  int missed_checks = 0;
  // Set one interval back so that the first pass checks for the app before any engine is started.
  auto last_check = std::chrono::steady_clock::now() - options.presence_interval;
  std::string last_logged;
  auto stop_requested = [&] { return options.stop && options.stop->load(); };

  while (!stop_requested()) {
    if (std::chrono::steady_clock::now() - last_check >= options.presence_interval) {
      last_check = std::chrono::steady_clock::now();
      if (mcp::send_to_app(data_dir.string())) {
        missed_checks = 0;
        if (!paused) {
          paused = true;
          log(data_dir, "app opened; pausing (the app syncs while it's open)");
        }
      } else {
        ++missed_checks;
        // One answer from the app pauses at once, but resuming takes two misses in a row, so a
        // single lost answer doesn't start a second sync beside an open app. Answers of yes, no,
        // yes, no, no resume at the fifth check. At startup paused is false, so there one miss is
        // enough to start.
        if (paused && missed_checks >= 2) {
          paused = false;
          log(data_dir, "app closed; resuming sync");
        }
      }
      if (paused && engine) {
        // The workers must be stopped before reset destroys the handle and store.
        engine::stop_workers(engine->handle);
        engine.reset();
      }
      // A failed start leaves engine empty, so it is tried again at each presence check while the
      // app is closed.
      if (!paused && !engine) {
        auto started = start_engine(data_dir, demo, options);
        if (auto* r = std::get_if<Running>(&started)) {
          const bool m365 = settings::is_m365(settings::load_config(data_dir));
          log(data_dir, "syncing via " + (r->store ? ui::mod::accounts_in_use_text(
                                                         *r->store, m365,
                                                         r->handle.backend->kind_name())
                                                   : r->handle.backend->kind_name()));
          engine = std::move(*r);
          // Forgetting the last reason lets the same failure be logged again if it returns after a
          // successful run. Until then, repeats of one reason are logged once.
          last_logged.clear();
        } else {
          const auto& text = std::get<std::string>(started);
          if (text != last_logged) {
            log(data_dir, text);
            last_logged = text;
          }
        }
      }
    }

    // This wait paces the loop: it bounds how long an idle pass delays a stop request, a presence
    // check or pending events. A message that arrives while no engine runs is taken off the
    // channel and dropped.
    auto got = receiver.recv_for(options.wait);
    if (got.has_value() && engine) {
      std::visit(
          [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            // Changed data may mean newly queued work, so both messages ask for a replay of the
            // queue. Types not named here are ignored.
            if constexpr (std::is_same_v<T, mcp::control::DataChanged> || std::is_same_v<T, mcp::control::ReplayQueue>)
              engine->handle.fast.send(engine::FastCommand{engine::FastCommand::ReplayQueue{}});
            else if constexpr (std::is_same_v<T, mcp::control::FetchBody>)
              engine->handle.fast.send(engine::FastCommand{engine::FastCommand::FetchBody{m.id}});
          },
          *got.value);
    }

    if (engine) {
      // Takes events without waiting until none is left, so a burst is handled in one pass.
      for (auto ev = engine->handle.events.try_recv(); ev.has_value(); ev = engine->handle.events.try_recv()) {
        const auto& v = ev.value->value;
        if (const auto* e = std::get_if<engine::EngineEvent::NewMessages>(&v)) {
          log(data_dir, "new mail: " + std::to_string(e->count) + " in " + e->mailbox);
        } else if (const auto* e = std::get_if<engine::EngineEvent::RemindersDue>(&v)) {
          log(data_dir, "reminder: " + std::to_string(e->count) + " back in the inbox");
        } else if (const auto* e = std::get_if<engine::EngineEvent::ScheduledSent>(&v)) {
          log(data_dir, "scheduled send queued: " + e->subject);
        } else if (const auto* e = std::get_if<engine::EngineEvent::OpFailed>(&v)) {
          log(data_dir, "error: " + e->text);
        } else if (const auto* e = std::get_if<engine::EngineEvent::SignInFailed>(&v)) {
          log(data_dir, "error: " + e->error);
        } else if (const auto* e = std::get_if<engine::EngineEvent::Error>(&v)) {
          log(data_dir, "error: " + e->text);
        }
        // The setting is read for each event, so switching it takes effect while the service runs.
        // An engine without a store shows no notifications, though its events are still logged.
        if (engine->store && notifications_on(*engine->store)) {
          if (auto n = notification_for(v)) notify_desktop(n->title, n->body);
        }
      }
    }
  }
  if (engine) engine::stop_workers(engine->handle);
  log(data_dir, "service stopped");
  return 0;
}

// An unknown or absent word prints the usage and returns 2 before the data directory is looked up;
// failures after that return 1.
int run_command(const std::vector<std::string>& args) {
  const std::string word = args.empty() ? "" : args[0];
  if (word != "run" && word != "install" && word != "uninstall" && word != "status") {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto data_dir = paths::data_dir();
  if (!data_dir.ok()) {
    std::fprintf(stderr, "error: %s\n", data_dir.error().full().c_str());
    return 1;
  }
  if (word == "install") {
    auto r = install(util::self_executable(), data_dir->string());
    if (!r.ok()) {
      std::fprintf(stderr, "error: %s\n", r.error().full().c_str());
      return 1;
    }
    std::puts("installed: the background service starts at login and now");
    return 0;
  }
  if (word == "uninstall") {
    auto r = uninstall();
    if (!r.ok()) {
      std::fprintf(stderr, "error: %s\n", r.error().full().c_str());
      return 1;
    }
    std::puts("uninstalled");
    return 0;
  }
  if (word == "status") {
    const auto config = settings::load_config(*data_dir);
    StatusFacts facts;
    facts.m365 = settings::is_m365(config);
    const fs::path cache = *data_dir / settings::cache_file_name(config);
    std::error_code ec;
    // A cache that is absent or won't open leaves the queued count at its default, and the rest of
    // the report is still printed.
    if (fs::exists(cache, ec)) {
      if (auto db = store::open(cache.string()); db.ok()) facts.queued = store::count_pending_ops(*db);
    }
    facts.service_running = mcp::send_to_service(data_dir->string());
    facts.installed = is_installed();
    facts.app_running = mcp::send_to_app(data_dir->string());
    facts.data_dir = data_dir->string();
    facts.log_text = read_text(*data_dir / "service.log");
    std::fputs(status_report(facts).c_str(), stdout);
    return 0;
  }
  bool demo = false;
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--demo") demo = true;
  struct sigaction sa {};
  // Handlers are installed for the run command only, so the others keep the default response to
  // Ctrl+C.
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  RunOptions options;
  options.stop = &g_stop_requested;
  return run(*data_dir, demo, options);
}

}  // namespace service
