// The sync engine's hooks for local rules and tags, filled with this
// module's runner, the server-rule export and the stored tag list.
//
//   fill_engine_services   sets run_rules, load_rules, export_rule,
//                          store_rule_server_ids, load_tags and save_tags
#pragma once

#include "engine/engine.hpp"

namespace rules {

void fill_engine_services(engine::Services& services);

}  // namespace rules
