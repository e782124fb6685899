// Fills a data folder with the demo account's sample mail, calendar, contacts
// and tasks, for tests that drive the real `tamsivane mcp` from outside
// (the SDK conformance test). Usage: mcp_seed_demo <data folder> [--allow-send]
#include <cstdio>
#include <filesystem>
#include <string>

#include "demo/content.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mcp_seed_demo <data folder> [--allow-send]\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  auto db = store::open((dir / "cache-demo.db").string());
  if (!db.ok()) {
    std::fprintf(stderr, "%s\n", db.error().full().c_str());
    return 1;
  }
  auto add = [&](std::string_view address, std::string_view name, store::MailboxKind kind) -> bool {
    auto id = store::add_mailbox(*db, address, name, kind, 12);
    if (!id.ok()) return false;
    auto mb = store::get_mailbox(*db, *id);
    if (!mb.ok() || !*mb) return false;
    auto seeded = demo::seed_mailbox(**mb, *db);
    if (!seeded.ok()) std::fprintf(stderr, "%s\n", seeded.error().full().c_str());
    return seeded.ok();
  };
  if (!add(demo::kUserAddress, demo::kUserName, store::MailboxKind::Primary) ||
      !add(demo::kHelpdeskAddress, demo::kHelpdeskName, store::MailboxKind::Shared))
    return 1;
  if (argc > 2 && std::string(argv[2]) == "--allow-send" &&
      !store::set_setting(*db, "mcp_allow_send", "1").ok())
    return 1;
  return 0;
}
