// Feeds bytes to the server-rule conversions two ways: as a listed rule
// object (record, description, import, and the export that an import
// promises), and as a rule query (Graph and Vintrelay export). Checks:
// - an imported rule exports again without a refusal;
// - the Vintrelay canonical query is stable: written again, it comes out the
//   same;
// - a query the Graph export takes comes back through the Graph import.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server_rules/describe.hpp"
#include "server_rules/graph.hpp"
#include "server_rules/server_rules.hpp"
#include "vnr_rules/vnr_rules.hpp"

namespace {

const std::vector<std::string> kTags = {"Projects", "Work", "Red category"};

std::vector<store::Folder> folders() {
  auto f = [](std::string id, int64_t mailbox, std::optional<std::string> wk) {
    store::Folder out;
    out.id = std::move(id);
    out.mailbox_id = mailbox;
    out.well_known = std::move(wk);
    return out;
  };
  return {f("imap:7:Archive", 7, "archive"), f("imap:7:Receipts", 7, std::nullopt),
          f("arch", 7, "archive"), f("del", 7, "deleteditems")};
}

void check(bool ok) {
  if (!ok) std::abort();
}

void listed(std::string_view text) {
  server_rules::ServerRule rule = server_rules::parse_server_rule_text(text);
  (void)server_rules::describe_graph_rule(rule);
  (void)server_rules::enabled_body(rule, false);
  auto imported = server_rules::import_server_rule(rule, 7, folders(), kTags);
  if (!imported.ok()) return;
  if (rule.hosted) {
    check(vnr_rules::export_rule(*imported, 7, "", 0, kTags).ok());
  } else {
    check(server_rules::to_graph_rule(*imported, rule.position,
                                      server_rules::archive_folder_of(7, folders()))
              .ok());
  }
}

void as_query(std::string_view text) {
  auto canonical = vnr_rules::server_query(text, kTags);
  if (canonical.ok()) {
    auto again = vnr_rules::server_query(*canonical, kTags);
    check(again.ok() && *again == *canonical);
  }
  settings::Rule rule;
  rule.query = std::string(text);
  rule.actions.mark_read = true;
  auto graph = server_rules::to_graph_rule(rule, 1, std::nullopt);
  if (!graph.ok()) return;
  server_rules::ServerRule listed;
  listed.raw = *graph;
  listed.position = 1;
  check(server_rules::import_server_rule(listed, 7, {}, kTags).ok());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  listed(text);
  as_query(text);
  return 0;
}
