// The mailbox figures of bench_graph: first sync against its floor, an
// unchanged pass and the folder list.
#pragma once

#include <filesystem>
#include <string>

namespace bench_graph {

// `tokens_path` holds a signed-in user's tokens; 0 when every step worked.
int run_mailbox_sync(const std::string& certs, const std::filesystem::path& tokens_path);

}  // namespace bench_graph
