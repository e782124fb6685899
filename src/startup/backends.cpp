/*
 * Wires the engine to the account backends and to the features built above it. Start-up calls
 * seed_demo_or_connect, which fills a set of factories and lets engine::build_backend_set choose
 * among them by sign-in mode. engine_services fills a struct of callbacks through which the
 * engine's workers reach rules, signatures, labels, drafts and the IMAP registry. Most of the
 * callbacks just adapt the arguments and results of one function elsewhere.
 */
#include "startup/backends.hpp"

#include <cstdio>
#include <ctime>

#include "autolabel/worker.hpp"
#include "demo/backend.hpp"
#include "demo/content.hpp"
#include "engine/backend_set.hpp"
#include "engine/rule_mailboxes.hpp"
#include "ews/ews.hpp"
#include "followup/auto_drafts.hpp"
#include "graph_backend/backend.hpp"
#include "graph_backend/sign_in_job.hpp"
#include "imap/backend.hpp"
#include "imap/registry.hpp"
#include "rules/engine_services.hpp"
#include "signatures/signatures.hpp"
#include "sync/round.hpp"
#include "secrets/key_store.hpp"
#include "team/client.hpp"
#include "util/log.hpp"

namespace ui::mod {

std::vector<engine::SeedMailbox> demo_seed_mailboxes() {
  return {
      {std::string(demo::kUserAddress), std::string(demo::kUserName), store::MailboxKind::Primary, 12},
      {std::string(demo::kHelpdeskAddress), std::string(demo::kHelpdeskName), store::MailboxKind::Shared, 6},
      {std::string(demo::kBillingAddress), std::string(demo::kBillingName), store::MailboxKind::Shared, 6},
  };
}

util::Result<engine::GraphParts> make_graph_client(const std::string& client_id,
                                                   const std::string& tenant,
                                                   const std::filesystem::path& tokens) {
  graph::GraphOptions options;
  options.sealer = graph::key_store_sealer(secrets::default_key_store());
  // The client's log lines go to standard error, each stamped with the time at which it is
  // written.
  options.log = [](std::string_view line) {
    std::fputs(util::log_line(std::time(nullptr), line).c_str(), stderr);
  };
  return graph::make_graph_parts(client_id, tenant, tokens, std::move(options));
}

util::Result<engine::BackendSet> seed_demo_or_connect(const settings::SignInConfig& config, const std::filesystem::path& data_dir,
                                        store::Store& store) {
  // No backend is made here: the factories run when build_backend_set calls them. make_imap refers
  // to the caller's data_dir and does not copy it, so it may be called only while that path is
  // alive.
  engine::BackendFactories factories;
  factories.make_imap = [&]() -> std::shared_ptr<engine::AccountBackend> {
    // Every backend made this way gets the result of its own make_service call.
    return imap::make_backend(data_dir, ews::make_service());
  };
  factories.make_graph = make_graph_client;
  factories.make_demo = [] { return std::make_shared<demo::DemoBackend>(); };
  factories.demo_mailboxes = demo_seed_mailboxes();
  engine::SignInMode mode{config.mode, config.client_id, config.tenant};
  return engine::build_backend_set(mode, data_dir, store, factories);
}

}  // namespace ui::mod

namespace ui::mod {

// Each call creates a new settings round. The callback holds it through a shared pointer, so
// copies of that callback go on with the same round, while a second call to this function starts
// one with no memory of the first.
engine::Services engine_services() {
  engine::Services services;
  // A rule's forward carries the mailbox's signature for replies and
  // forwards, as the composer would add it.
  rules::fill_engine_services(
      services, [](const store::Store& store, int64_t mailbox_id) -> std::optional<std::string> {
        auto choice = signatures::signature_for(store, mailbox_id, true);
        // An empty signature is returned as none, so the rule code gets either text to add or
        // nothing at all. The choice is not const because its text is moved out on the next line.
        if (choice.html.empty()) return std::nullopt;
        return std::move(choice.html);
      });
  services.sign_in_job = [](const engine::SignInRequest& request) { engine::sign_in_job(request); };
  services.autolabel_worker = [](const engine::SideWorkerContext& context,
                                 util::Receiver<util::Wake> wakes) {
    autolabel::run_worker(context, std::move(wakes));
  };
  // The engine ignores a failed queueing: the reminder itself was shown.
  services.queue_auto_drafts = [](store::Store& store, const std::string& message_id) {
    (void)followup::queue_auto_drafts(store, message_id);
  };
  // The round keeps its store, device name, last pass and back-off between
  // the worker's waits.
  services.settings_sync_round = [round = std::make_shared<settings_sync::SettingsRound>()](
                                     const engine::SideWorkerContext& context, bool woken) {
    (*round)(context, woken);
  };
  services.add_imap_shared_mailbox = [](store::Store& db, const std::filesystem::path& data_dir,
                                        const std::string& owner, const std::string& address) -> util::Status {
    // The registry context holds a plain pointer to the service, so the service is kept in a local
    // variable that outlives the call to add_shared_mailbox.
    auto service = ews::make_service();
    imap::RegistryContext context;
    context.ews = service.get();
    auto added = imap::add_shared_mailbox(db, data_dir.string(), owner, address, context);
    // Only the outcome goes back to the engine: an error is passed on, and the value of a
    // successful call is dropped.
    if (!added.ok()) return std::move(added).error();
    return {};
  };
  services.remove_imap_account = [](store::Store& db, const std::filesystem::path& data_dir,
                                    const std::string& address) {
    imap::remove_account(db, data_dir.string(), address);
  };
  services.imap_has_server_rules = [](const store::Store& db, const store::Mailbox& mailbox) {
    // Asks the engine's own filter about a list of just this mailbox; it holds server rules when
    // the filter leaves it in. The answer thus follows the same test as the filter's other uses.
    return !engine::rule_capable_mailboxes(db, {mailbox}).empty();
  };
  services.register_track =
      [](store::Store& db, engine::GraphClient& graph, const std::string& track_id,
         const std::string& subject,
         const std::vector<std::string>& addresses) -> util::Result<std::string> {
    // The id token is passed as a function, so it is fetched when the callee asks for it. The
    // function refers to graph, which must therefore stay alive as long as the token may be asked
    // for.
    return team::register_and_picture(
        db, [&graph] { return graph.id_token(); }, track_id, subject, addresses);
  };
  return services;
}

}  // namespace ui::mod
