// Starting and stopping the engine's threads.
#include <ctime>
#include <utility>

#include "engine/engine.hpp"
#include "paths/paths.hpp"

namespace engine {

int64_t Engine::now() const {
  // A clock in the options replaces the system's, and the due times and profile age follow it.
  if (options && options->clock) return options->clock();
  return static_cast<int64_t>(std::time(nullptr));
}

void notify(const Engine& engine, EngineEvent::Variant event) {
  // The event goes into the channel before the repaint call, so that a window woken by it finds
  // the event there. Both the pointer and the function it holds may be empty.
  engine.events.send(EngineEvent{std::move(event)});
  if (engine.repaint && *engine.repaint) (*engine.repaint)();
}

std::atomic<uint64_t>& sign_in_generation() {
  // One counter for the whole process, made at the first call and shared by all engines and
  // threads.
  static std::atomic<uint64_t> generation{0};
  return generation;
}

namespace {

// The auto-label thread: the services' body, or without one a wait for the
// stop.
void run_autolabel_worker(const SideWorkerContext& context, util::Receiver<util::Wake> wakes,
                          std::shared_ptr<const Services> services) {
  if (services->autolabel_worker) return services->autolabel_worker(context, std::move(wakes));
  // Ends when the channel closes or when a wake finds the stop flag set; other wakes are taken out
  // and dropped.
  while (wakes.recv()) {
    if (context.stop->load()) return;
  }
}

// The settings-sync worker: a round per wake, or after a quiet interval.
void run_settings_worker(const SideWorkerContext& context, util::Receiver<util::Wake> wakes,
                         std::shared_ptr<const Services> services, milliseconds interval) {
  for (;;) {
    auto got = wakes.recv_for(interval);
    // Looked at after the wait and before the round, so the wake from stop_workers ends the thread
    // without another round. has_value() below tells the round whether a wake or the quiet
    // interval started it.
    if (got.closed() || context.stop->load()) return;
    if (services->settings_sync_round) services->settings_sync_round(context, got.has_value());
  }
}

// An empty path comes back when the platform's folder can't be determined either.
std::filesystem::path data_folder(const Options& options) {
  if (!options.data_dir.empty()) return options.data_dir;
  auto dir = paths::data_dir();
  return dir.ok() ? dir.value() : std::filesystem::path();
}

}  // namespace

// Makes the channels first, then starts the threads, each with the ends it needs, and returns the
// remaining ends in the handle. A store that doesn't open or a thread that doesn't start ends the
// function with that error.
util::Result<EngineHandle> start_workers(const std::string& cache_path,
                                         std::shared_ptr<AccountBackend> backend,
                                         std::shared_ptr<GraphClient> graph, milliseconds interval,
                                         std::shared_ptr<std::atomic<bool>> offline,
                                         Repaint repaint, Options options, Services services) {
  // All workers share this one flag; a caller that passes none gets one that says online.
  if (!offline) offline = std::make_shared<std::atomic<bool>>(false);
  // Has to happen before the options become shared and const in the next step.
  if (options.data_dir.empty()) options.data_dir = data_folder(options);
  auto shared_options = std::make_shared<const Options>(std::move(options));
  auto shared_services = std::make_shared<const Services>(std::move(services));
  auto shared_repaint = std::make_shared<const Repaint>(std::move(repaint));

  auto [sync_tx, sync_rx] = util::make_channel<SyncCommand>();
  auto [fast_tx, fast_rx] = util::make_channel<FastCommand>();
  auto [events_tx, events_rx] = util::make_channel<EngineEvent>();
  auto [autolabel_tx, autolabel_rx] = util::make_channel<util::Wake>();
  util::StopFlag stop = util::make_stop_flag();
  const std::filesystem::path& data_dir = shared_options->data_dir;

  // The empty third sender is the auto-label wake, which the settings context further down does
  // get. Holding a sender to its own channel would keep that channel from ever closing while the
  // thread runs.
  SideWorkerContext autolabel{events_tx,      fast_tx, {},      cache_path, data_dir,
                              shared_repaint, stop,    offline, nullptr};
  TV_TRY(util::spawn_named(
      "tamsivane-autolabel",
      [context = std::move(autolabel), wakes = std::move(autolabel_rx), shared_services]() mutable {
        run_autolabel_worker(context, std::move(wakes), shared_services);
      }));

  // Copies of the senders, since lambdas can't capture structured bindings
  // in every compiler this builds with.
  auto make_engine = [&, events = events_tx, fast = fast_tx, wake = autolabel_tx](
                         util::Result<store::Store> opened, bool sync_side) -> util::Result<Engine> {
    // Each engine gets a store opened for it alone, so the sync and fast threads don't share one.
    // Only the sync side gets the fast and wake senders; the fast worker would otherwise hold a
    // sender to its own channel.
    if (!opened.ok()) return std::move(opened).error();
    return Engine{events,
                  sync_side ? fast : util::Sender<FastCommand>(),
                  sync_side ? wake : util::Sender<util::Wake>(),
                  std::move(opened).value(),
                  offline,
                  backend,
                  shared_repaint,
                  graph,
                  shared_options,
                  shared_services};
  };

  // No engine is given sync_tx, so the sync channel closes once the handle's sender is gone.
  TV_ASSIGN(Engine sync_engine, make_engine(store::open(cache_path), true));
  TV_TRY(util::spawn_named("tamsivane-sync",
                           [engine = std::move(sync_engine), requests = std::move(sync_rx),
                            interval]() mutable { run_sync_worker(engine, requests, interval); }));

  // Made even without a graph client, so that the handle has a sender to return and stop_workers
  // needs no special case.
  auto [settings_tx, settings_rx] = util::make_channel<util::Wake>();
  if (graph) {
    SideWorkerContext settings{events_tx,      {},   autolabel_tx, cache_path, data_dir,
                               shared_repaint, stop, offline,      graph};
    milliseconds every = shared_options->settings_sync_interval;
    TV_TRY(util::spawn_named(
        "tamsivane-settings", [context = std::move(settings), wakes = std::move(settings_rx),
                               shared_services, every]() mutable {
          run_settings_worker(context, std::move(wakes), shared_services, every);
        }));
  } else {
    // No thread will read this channel, so its receiver is given up here.
    settings_rx.reset();
  }

  TV_ASSIGN(Engine fast_engine, make_engine(store::open(cache_path), false));
  TV_TRY(util::spawn_named(
      "tamsivane-fast", [engine = std::move(fast_engine), requests = std::move(fast_rx)]() mutable {
        run_fast_worker(engine, requests);
      }));

  // The opening work is queued by hand, because the sync loop would otherwise wait a full interval
  // before its first pass.
  fast_tx.send(FastCommand{FastCommand::ReplayQueue{}});
  sync_tx.send(SyncCommand{SyncCommand::SyncAll{}});
  autolabel_tx.send(util::Wake{});

  return EngineHandle{std::move(sync_tx),     std::move(fast_tx),   std::move(autolabel_tx),
                      std::move(settings_tx), std::move(events_rx), std::move(backend),
                      std::move(stop),        std::move(graph)};
}

// The flag is set before the wakes are sent. In the other order a side worker could wake, read
// false and go back to waiting. Nothing is joined here, so the threads may still be running when
// this returns.
void stop_workers(const EngineHandle& handle) {
  if (handle.stop) handle.stop->store(true);
  handle.wake_autolabel.send(util::Wake{});
  handle.wake_settings.send(util::Wake{});
  handle.sync.send(SyncCommand{SyncCommand::Stop{}});
  handle.fast.send(FastCommand{FastCommand::Stop{}});
}

}  // namespace engine
