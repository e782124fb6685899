// A demo account's data folder as it is once its first sync is done: the
// idle benchmarks start windows on copies of it.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "demo/backend.hpp"
#include "engine/sync.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"
#include "ui/support/gui_harness.hpp"

namespace bench {

// In `dir`: a demo account after its first pass with every body the
// prefetch would fetch already stored, as an account is once its first
// sync is done (the demo's prefetch takes about 100 bodies a pass, some 45
// passes).
inline std::optional<std::filesystem::path> fetched_demo_folder(const std::filesystem::path& dir) {
  {
    ui::testing::GuiApp seed(dir);
    if (!seed.find_window(std::chrono::seconds(30))) return std::nullopt;
    // The first pass is done when the title counts unread mail.
    seed.wait_title([](const std::string& t) { return t.find('(') != std::string::npos; },
                    std::chrono::seconds(120));
    ui::testing::GuiApp::pause(3000);
  }
  store::Store db = bench::must(store::open((dir / "cache-demo.db").string()), "open cache");
  demo::DemoBackend::Options quick;
  quick.body_delay = std::chrono::milliseconds(0);
  demo::DemoBackend backend(quick);
  size_t count = 0;
  for (const auto& mailbox : bench::must(store::list_mailboxes(db), "list mailboxes")) {
    std::vector<store::MessageBody> bodies;
    for (const auto& id : bench::must(store::messages_missing_body(db, mailbox.id, 1'000'000),
                                      "missing bodies")) {
      auto body = backend.fetch_body(mailbox, id, db);
      if (body.ok()) bodies.push_back(std::move(*body));
    }
    count += bodies.size();
    bench::must(engine::store_prefetched(db, bodies), "store bodies");
  }
  // Hidden as in the fresh folder the harness makes.
  bench::must(store::set_setting(db, "agenda",
                                 R"({"show":false,"dock":"Right","collapsed":false,"days":7})"),
              "set the layout");
  std::printf("demo folder with every body fetched (%zu fetched after the first pass)\n", count);
  return dir;
}

}  // namespace bench
