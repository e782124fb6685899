// The self-test's checks, in the order the runner calls them.
#pragma once

#include <optional>
#include <string>

#include "engine/engine.hpp"
#include "store/store.hpp"

namespace selftest {

struct Fixture {
  std::string cache;
  int64_t primary = 0, helpdesk = 0, billing = 0;
  // Filled by the store checks for the engine checks.
  std::vector<store::Message> inbox;
};

util::Result<int64_t> count_all_messages(const store::Store& db);

// Store, query and local-rule checks on the runner's own Store.
util::Status store_checks(store::Store& db, Fixture& fx);
// The engine, server-rule, folder and tag groups; starts the engine.
util::Status engine_checks(store::Store& db, Fixture& fx, std::optional<engine::EngineHandle>& engine);

}  // namespace selftest
