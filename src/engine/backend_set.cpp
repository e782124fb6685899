#include "engine/backend_set.hpp"

#include <cstdio>

#include "store/mailboxes.hpp"

namespace engine {

namespace {

void seed_demo_mailboxes(store::Store& store, const std::vector<SeedMailbox>& seeds) {
  auto existing = store::list_mailboxes(store);
  if (existing.ok() && !existing->empty()) return;
  for (const auto& seed : seeds) {
    (void)store::add_mailbox(store, seed.address, seed.display_name, seed.kind, seed.cache_months);
  }
}

}  // namespace

BackendSet build_backend_set(const SignInMode& config, const std::filesystem::path& data_dir,
                             store::Store& store, const BackendFactories& factories) {
  std::shared_ptr<AccountBackend> imap = factories.make_imap();
  bool m365 = config.mode == "m365";
  if (m365) {
    auto graph = factories.make_graph(config.client_id, config.tenant, data_dir / "tokens.json");
    if (graph.ok()) {
      return BackendSet{std::make_shared<RoutingBackend>(graph->backend, imap), graph->client,
                        kGraphSyncInterval};
    }
    std::fprintf(stderr, "graph init failed: %s\n", graph.error().full().c_str());
  } else {
    seed_demo_mailboxes(store, factories.demo_mailboxes);
  }
  return BackendSet{std::make_shared<RoutingBackend>(factories.make_demo(), imap), nullptr,
                    kDemoSyncInterval};
}

}  // namespace engine
