// Prints the time of the worker's 15 s check (export and hash of every
// family) with 500 rules, 200 tags, 100 smart folders, 40 labels and 50
// views, and of one pass that finds nothing to do.
#include <chrono>
#include <cstdio>
#include <map>

#include "rules/rules.hpp"
#include "settings/autolabel.hpp"
#include "store/smart_folders.hpp"
#include "sync/families.hpp"
#include "sync/pass.hpp"
#include "tags/tags.hpp"
#include "util/json.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace settings_sync;

// The service's items as the pass left them.
class Items : public ConfigService {
 public:
  std::map<std::string, std::pair<std::string, int64_t>> items;
  util::Result<util::json::Value> get_config() override {
    std::string text = "{";
    for (const auto& [family, item] : items) {
      if (text.size() > 1) text += ",";
      text += "\"" + family + "\":{\"value\":" + util::json::to_json(item.first) +
              ",\"rev\":" + std::to_string(item.second) + ",\"updated\":1}";
    }
    return util::json::parse(text + "}");
  }
  util::Result<team::PutOutcome> put_config(std::string_view family, std::string_view value,
                                            int64_t, std::string_view) override {
    auto& item = items[std::string(family)];
    item = {std::string(value), item.second + 1};
    return team::PutOutcome(item.second);
  }
};

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main() {
  auto dir = util::TempDir::create("tv-bench-sync");
  if (!dir.ok()) return 1;
  auto db = store::open((dir->path() / "cache.db").string());
  if (!db.ok()) return 1;
  std::vector<settings::Rule> rules;
  for (int i = 0; i < 500; ++i) {
    settings::Rule r;
    r.id = "r" + std::to_string(i + 1);
    r.name = "rule " + std::to_string(i);
    r.query = "from:sender" + std::to_string(i) + "@example.com";
    r.mailbox_addrs = {"me@example.com"};
    rules.push_back(r);
  }
  (void)rules::save_rules(*db, rules);
  std::vector<settings::Tag> tags;
  for (int i = 0; i < 200; ++i) tags.push_back({"Tag " + std::to_string(i), i % 25, ""});
  (void)tags::save_tags(*db, tags);
  std::vector<store::SmartFolder> folders;
  for (int i = 0; i < 100; ++i)
    folders.push_back(
        {"sf" + std::to_string(i + 1), "F" + std::to_string(i), "from:x" + std::to_string(i)});
  (void)store::save_smart_folders(*db, folders);
  settings::AutoLabelConfig labels;
  labels.labels.resize(40);
  for (int i = 0; i < 40; ++i) labels.labels[i].name = "label " + std::to_string(i);
  (void)store::set_setting(*db, "auto_labels", util::json::to_json(labels));
  std::vector<store::View> views;
  for (int i = 0; i < 50; ++i)
    views.push_back({"v" + std::to_string(i + 1), "View " + std::to_string(i), "[1,2,3]"});
  (void)store::save_views(*db, views);

  constexpr int kRounds = 20;
  auto start = std::chrono::steady_clock::now();
  size_t bytes = 0;
  for (int i = 0; i < kRounds; ++i)
    for (auto family : kFamilies)
      bytes += sha256_hex(export_family(*db, family).value_or("")).size();
  std::printf("export and hash of five families: %.2f ms (target under 10 ms)\n",
              ms_since(start) / kRounds);

  Items service;
  (void)sync_settings(*db, service, "bench");  // the first pass pushes everything
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) (void)sync_settings(*db, service, "bench");
  std::printf("unchanged pass (in-memory items): %.2f ms (target under 50 ms)\n",
              ms_since(start) / kRounds);
  return bytes == 0;
}
