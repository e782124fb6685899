// Start-up's choice of account backends, shared by the window, the
// background service and the self-test: the IMAP backend always, plus the
// demo backend (or, where it is built in, the Microsoft 365 client), and the
// engine's services that join the features above the engine to it. The
// functions keep the window's ui::mod:: names they are known by.
#pragma once

#include <filesystem>

#include "engine/backend.hpp"
#include "engine/backend_set.hpp"
#include "engine/engine.hpp"
#include "settings/sign_in.hpp"
#include "store/store.hpp"

namespace ui::mod {

// The three mailboxes a new demo cache starts with.
std::vector<engine::SeedMailbox> demo_seed_mailboxes();

// The Microsoft 365 client over the token file, with this build's sealing
// of the tokens; what start-up and a sign-in begun from the demo data use.
util::Result<engine::GraphParts> make_graph_client(const std::string& client_id,
                                                   const std::string& tenant,
                                                   const std::filesystem::path& tokens);

// Seeds the demo mailboxes into an empty demo cache; fails only when the
// cache's mailboxes can't be listed.
util::Result<engine::BackendSet> seed_demo_or_connect(const settings::SignInConfig& config,
                                        const std::filesystem::path& data_dir, store::Store& store);

// The steps of the features above the engine (local rules, tags, the IMAP
// account registry, which mailboxes hold server rules) that the engine's
// workers call.
engine::Services engine_services();

}  // namespace ui::mod
