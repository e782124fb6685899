// The sync engine's hooks for local rules and tags, filled with this
// module's runner, the server-rule export and the stored tag list.
//
//   fill_engine_services   sets run_rules, load_rules, export_rule,
//                          store_rule_server_ids, load_tags and save_tags
#pragma once

#include "engine/engine.hpp"
#include "rules/runner.hpp"

namespace rules {

// The forward signature of a mailbox, read through the store of the run
// (rules run on the sync worker, with its own connection).
using StoreSignatureProvider =
    std::function<std::optional<std::string>(const store::Store& store, int64_t mailbox_id)>;

// signature gives the forward signature of a mailbox (the composer's
// signature for replies and forwards); empty: forwards go without one.
void fill_engine_services(engine::Services& services, StoreSignatureProvider signature = {});

}  // namespace rules
