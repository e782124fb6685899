// The self-test's checks of local rules, server rules and tags.
#pragma once

#include "engine/engine.hpp"
#include "selftest/checks.hpp"

namespace selftest {

// The local rule run over the primary Inbox and some help-desk mail.
util::Status rule_check(store::Store& db, Fixture& fx);
// Push a rule to the server, list it, import it back, delete it.
util::Status server_rule_group(store::Store& db, Fixture& fx, engine::EngineHandle& engine);
// Push a tag to the master category list and query mail by tag.
util::Status tag_group(store::Store& db, Fixture& fx, engine::EngineHandle& engine);

// Waits for the server-rules list of a mailbox with exactly `count` rules.
util::Result<std::vector<std::string>> wait_server_rules(engine::EngineHandle& engine, int64_t mailbox_id,
                                                          size_t count);

}  // namespace selftest
