#include "startup/backends.hpp"

#include "demo/backend.hpp"
#include "demo/content.hpp"
#include "engine/backend_set.hpp"
#include "engine/rule_mailboxes.hpp"
#include "ews/ews.hpp"
#include "imap/backend.hpp"
#include "imap/registry.hpp"
#include "rules/engine_services.hpp"

namespace ui::mod {

std::vector<engine::SeedMailbox> demo_seed_mailboxes() {
  return {
      {std::string(demo::kUserAddress), std::string(demo::kUserName), store::MailboxKind::Primary, 12},
      {std::string(demo::kHelpdeskAddress), std::string(demo::kHelpdeskName), store::MailboxKind::Shared, 6},
      {std::string(demo::kBillingAddress), std::string(demo::kBillingName), store::MailboxKind::Shared, 6},
  };
}

util::Result<engine::BackendSet> seed_demo_or_connect(const settings::SignInConfig& config, const std::filesystem::path& data_dir,
                                        store::Store& store) {
  engine::BackendFactories factories;
  factories.make_imap = [&]() -> std::shared_ptr<engine::AccountBackend> {
    return imap::make_backend(data_dir, ews::make_service());
  };
  // The Microsoft 365 client is not part of this build: its mode runs on the
  // demo backend, without seeding demo mailboxes into that cache.
  factories.make_graph = [](const std::string&, const std::string&,
                            const std::filesystem::path&) -> util::Result<engine::GraphParts> {
    return util::Error("the Microsoft 365 client isn't part of this build");
  };
  factories.make_demo = [] { return std::make_shared<demo::DemoBackend>(); };
  factories.demo_mailboxes = demo_seed_mailboxes();
  engine::SignInMode mode{config.mode, config.client_id, config.tenant};
  return engine::build_backend_set(mode, data_dir, store, factories);
}

}  // namespace ui::mod

namespace ui::mod {

engine::Services engine_services() {
  engine::Services services;
  rules::fill_engine_services(services);
  services.add_imap_shared_mailbox = [](store::Store& db, const std::filesystem::path& data_dir,
                                        const std::string& owner, const std::string& address) -> util::Status {
    auto service = ews::make_service();
    imap::RegistryContext context;
    context.ews = service.get();
    auto added = imap::add_shared_mailbox(db, data_dir.string(), owner, address, context);
    if (!added.ok()) return std::move(added).error();
    return {};
  };
  services.remove_imap_account = [](store::Store& db, const std::filesystem::path& data_dir,
                                    const std::string& address) {
    imap::remove_account(db, data_dir.string(), address);
  };
  services.imap_has_server_rules = [](const store::Store& db, const store::Mailbox& mailbox) {
    return !engine::rule_capable_mailboxes(db, {mailbox}).empty();
  };
  return services;
}

}  // namespace ui::mod
