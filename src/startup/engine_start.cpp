/*
 * Opens the cache that the configuration names, builds the backends over it and, when asked,
 * starts the engine's workers. start_engine runs these steps in order and stops at the first
 * failure; start_workers_again is its last step, callable alone with backends that already exist.
 */
#include "startup/engine_start.hpp"

#include "startup/backends.hpp"

namespace ui::mod {

util::Result<engine::EngineHandle> start_workers_again(const std::filesystem::path& data_dir,
                                                       const std::string& cache_path,
                                                       const engine::BackendSet& backends,
                                                       const EngineStart& start) {
  auto options = start.options;
  if (options.data_dir.empty()) options.data_dir = data_dir;
  // Without a switch from the caller a new one is made, set to false. A caller that wants to flip
  // it later has to pass its own.
  auto offline = start.offline ? start.offline : std::make_shared<std::atomic<bool>>(false);
  return engine::start_workers(cache_path, backends.backend, backends.graph, backends.interval,
                               std::move(offline), start.repaint, options, engine_services());
}

util::Result<StartedEngine> start_engine(const std::filesystem::path& data_dir,
                                         const EngineStart& start,
                                         std::optional<store::Store> opened) {
  auto config = settings::load_config(data_dir);
  const std::string cache = (data_dir / settings::cache_file_name(config)).string();
  if (opened && opened->path() != cache) opened.reset();  // another mode's cache
  if (!opened) {
    TV_ASSIGN(auto fresh, store::open(cache));
    opened.emplace(std::move(fresh));
  }
  store::Store db = std::move(*opened);
  TV_ASSIGN(auto set, seed_demo_or_connect(config, data_dir, db));
  // The config and the store are moved into the result only after seeding has used them. The
  // backends move too, so the workers below are started from out.backends and not from set.
  StartedEngine out{std::move(config), cache, std::move(db), std::move(set), std::nullopt};
  if (start.start_workers) {
    TV_ASSIGN(auto handle, start_workers_again(data_dir, cache, out.backends, start));
    out.handle.emplace(std::move(handle));
  }
  return out;
}

}  // namespace ui::mod
