#include "engine/backend_set.hpp"

#include <cstdio>

#include "store/mailboxes.hpp"

namespace engine {

namespace {

// Only a listing that worked and found nothing means a new cache: seeding
// over a list that couldn't be read would re-enable and rename the user's
// own mailboxes of those addresses.
util::Status seed_demo_mailboxes(store::Store& store, const std::vector<SeedMailbox>& seeds) {
  TV_ASSIGN(auto existing, store::list_mailboxes(store));
  if (!existing.empty()) return {};
  for (const auto& seed : seeds) {
    (void)store::add_mailbox(store, seed.address, seed.display_name, seed.kind, seed.cache_months);
  }
  return {};
}

}  // namespace

util::Result<BackendSet> build_backend_set(const SignInMode& config,
                                           const std::filesystem::path& data_dir,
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
    auto seeded = seed_demo_mailboxes(store, factories.demo_mailboxes);
    if (!seeded.ok()) return std::move(seeded).error().context("Couldn't read the mailboxes");
  }
  return BackendSet{std::make_shared<RoutingBackend>(factories.make_demo(), imap), nullptr,
                    kDemoSyncInterval};
}

}  // namespace engine
