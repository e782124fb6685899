// What the sync tests share: a "computer" (a scratch cache) and an in-memory
// team service keeping each family's value, revision and update time, with
// the service's rule that a push must name the revision it holds.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/store.hpp"
#include "sync/pass.hpp"
#include "util/json.hpp"
#include "util/temp_dir.hpp"

namespace sync_test {

struct Computer {
  std::unique_ptr<util::TempDir> dir;
  std::unique_ptr<store::Store> db;

  Computer() {
    auto made = util::TempDir::create("tv-sync");
    EXPECT_TRUE(made.ok());
    dir = std::make_unique<util::TempDir>(std::move(*made));
    auto opened = store::open((dir->path() / "cache.db").string());
    EXPECT_TRUE(opened.ok()) << opened.error().full();
    db = std::make_unique<store::Store>(std::move(*opened));
  }
  void set(const std::string& key, const std::string& value) {
    ASSERT_TRUE(store::set_setting(*db, key, value).ok());
  }
  std::optional<std::string> get(const std::string& key) const {
    return store::get_setting(*db, key);
  }
};

struct Push {
  std::string family, value;
  int64_t base = 0;
  std::string device;
};

class FakeService : public settings_sync::ConfigService {
 public:
  struct Item {
    std::string value;
    int64_t rev = 0;
    int64_t updated = 0;
  };
  std::map<std::string, Item> items;
  std::vector<Push> pushes;
  int64_t clock = 1000;  // the service's `updated` time
  bool fail_pull = false;
  std::optional<std::string> conflict_family;  // answers its next push with a conflict

  util::Result<util::json::Value> get_config() override {
    if (fail_pull) return util::Error("team service: HTTP 503 Service Unavailable");
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [family, item] : items)
      out[family] = {{"value", item.value}, {"rev", item.rev}, {"updated", item.updated}};
    return util::json::parse(out.dump());
  }
  util::Result<team::PutOutcome> put_config(std::string_view family, std::string_view value,
                                            int64_t base_rev, std::string_view device) override {
    pushes.push_back({std::string(family), std::string(value), base_rev, std::string(device)});
    if (conflict_family == family) {
      conflict_family.reset();
      return team::PutOutcome(team::Conflict{});
    }
    Item& item = items[std::string(family)];
    if (base_rev != item.rev) return team::PutOutcome(team::Conflict{});
    item = {std::string(value), item.rev + 1, ++clock};
    return team::PutOutcome(item.rev);
  }
};

}  // namespace sync_test
