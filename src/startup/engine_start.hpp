// Opening a data folder for syncing, shared by the window and the background
// service: the cache of the mode "config.json" names, its account backends
// (seeding an empty demo cache), and the engine's workers over them. The
// functions keep the window's ui::mod:: names they are known by.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/backend_set.hpp"
#include "engine/engine.hpp"
#include "settings/sign_in.hpp"
#include "store/store.hpp"
#include "util/result.hpp"

namespace ui::mod {

struct EngineStart {
  engine::Options options;  // its data_dir defaults to the data folder
  engine::Repaint repaint = [] {};
  bool start_workers = true;
  // The work-offline switch every start hands the workers; one of their own
  // when empty.
  std::shared_ptr<std::atomic<bool>> offline;
};

struct StartedEngine {
  settings::SignInConfig config;
  std::string cache_path;
  store::Store store;  // the owner's own connection
  engine::BackendSet backends;
  std::optional<engine::EngineHandle> handle;  // absent when workers weren't asked for
};

// Fails when the cache can't be opened, its mailboxes can't be listed or the
// workers can't start. `opened`, when given, is the cache a caller already
// opened (to look at its mailboxes first), taken as the owner's connection
// instead of opening it again.
util::Result<StartedEngine> start_engine(const std::filesystem::path& data_dir,
                                         const EngineStart& start,
                                         std::optional<store::Store> opened = std::nullopt);

// The workers again over backends built before, after the owner stopped them.
util::Result<engine::EngineHandle> start_workers_again(const std::filesystem::path& data_dir,
                                                       const std::string& cache_path,
                                                       const engine::BackendSet& backends,
                                                       const EngineStart& start);

}  // namespace ui::mod
