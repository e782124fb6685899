// Building the account backends once at start-up. The engine can't name the
// concrete backends (they sit above it), so the caller hands in how to make
// each one; this decides between Microsoft 365 and demo mode, wraps them in
// the RoutingBackend and seeds the demo mailboxes into an empty demo cache.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/backend.hpp"
#include "store/records.hpp"
#include "store/store.hpp"

namespace engine {

inline constexpr std::chrono::milliseconds kGraphSyncInterval{60'000};
inline constexpr std::chrono::milliseconds kDemoSyncInterval{20'000};

// A mailbox the demo mode starts with.
struct SeedMailbox {
  std::string address;
  std::string display_name;
  store::MailboxKind kind = store::MailboxKind::Primary;
  int32_t cache_months = 12;
};

// The Graph client as both of its faces; the two point at one object.
struct GraphParts {
  std::shared_ptr<AccountBackend> backend;
  std::shared_ptr<GraphClient> client;
};

struct BackendFactories {
  std::function<std::shared_ptr<AccountBackend>()> make_imap;
  // Takes the client id, the tenant and the path of "tokens.json".
  std::function<util::Result<GraphParts>(const std::string& client_id, const std::string& tenant,
                                         const std::filesystem::path& tokens)>
      make_graph;
  std::function<std::shared_ptr<AccountBackend>()> make_demo;
  // Seeded, in order, into a demo cache that holds no mailbox.
  std::vector<SeedMailbox> demo_mailboxes;
};

struct SignInMode {
  std::string mode;  // exactly "m365" is Microsoft 365 mode
  std::string client_id;
  std::string tenant;
};

// A Graph client that can't be built is reported on standard error and the
// program runs on the demo backend. Demo mailboxes are seeded only in demo
// mode proper, never into the Microsoft 365 cache, and only when the cache's
// mailboxes could be listed and there were none: a failed listing is the
// error.
util::Result<BackendSet> build_backend_set(const SignInMode& config, const std::filesystem::path& data_dir,
                             store::Store& store, const BackendFactories& factories);

}  // namespace engine
