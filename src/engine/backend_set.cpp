#include "engine/backend_set.hpp"

#include <cstdio>

#include "store/mailboxes.hpp"
#include "store/sqlite.hpp"

namespace engine {

namespace {

// Only a listing that worked and found nothing means a new cache: seeding
// over a list that couldn't be read would re-enable and rename the user's
// own mailboxes of those addresses.
// All or none, and said when they can't be written: a demo started without
// them had nothing to show or send from for the whole session.
util::Status seed_demo_mailboxes(store::Store& store, const std::vector<SeedMailbox>& seeds) {
  const char* kRead = "Couldn't read the mailboxes";
  auto existing = store::list_mailboxes(store);
  if (!existing.ok()) return std::move(existing).error().context(kRead);
  if (!existing->empty()) return {};
  const char* kAdd = "Couldn't add the demo mailboxes";
  auto tx = store::sql::Transaction::begin(store.db());
  if (!tx.ok()) return std::move(tx).error().context(kAdd);
  // Looked at again inside: another process may have added them meanwhile.
  auto listed = store::list_mailboxes(store);
  if (!listed.ok()) return std::move(listed).error().context(kRead);
  if (!listed->empty()) return {};
  for (const auto& seed : seeds) {
    auto added =
        store::add_mailbox(store, seed.address, seed.display_name, seed.kind, seed.cache_months);
    if (!added.ok()) return std::move(added).error().context(kAdd);
  }
  if (auto done = tx->commit(); !done.ok()) return std::move(done).error().context(kAdd);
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
    if (!seeded.ok()) return std::move(seeded).error();
  }
  return BackendSet{std::make_shared<RoutingBackend>(factories.make_demo(), imap), nullptr,
                    kDemoSyncInterval};
}

}  // namespace engine
