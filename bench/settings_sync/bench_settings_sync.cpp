// Prints the time of the worker's 15 s check (export and hash of every
// family) with 500 rules, 200 tags, 100 smart folders, 40 labels and 50
// views, and of one pass that finds nothing to do: against an in-memory copy
// of the service's items, and over TLS on loopback beside a bare pull.
#include <httplib.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "rules/rules.hpp"
#include "settings/autolabel.hpp"
#include "store/smart_folders.hpp"
#include "sync/families.hpp"
#include "sync/pass.hpp"
#include "tags/tags.hpp"
#include "team/client.hpp"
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

// The team service's two config routes over TLS on 127.0.0.1, reached as
// team.example.test with a certificate from the tests' per-run authority.
class LoopbackTeam {
 public:
  explicit LoopbackTeam(const std::string& certs)
      : server_((certs + "/team.pem").c_str(), (certs + "/team.key").c_str()) {
    server_.Get("/api/config", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(nlohmann::json{{"items", items_}}.dump(), "application/json");
    });
    server_.Put(R"(/api/config/(\w+))",
                [this](const httplib::Request& req, httplib::Response& res) {
                  std::lock_guard lock(mutex_);
                  auto body = nlohmann::json::parse(req.body, nullptr, false);
                  nlohmann::json& item = items_[req.matches[1].str()];
                  const int64_t rev = item.is_object() ? item["rev"].get<int64_t>() + 1 : 1;
                  item = {{"value", body.value("value", "")}, {"rev", rev}, {"updated", 1}};
                  res.set_content(nlohmann::json{{"rev", rev}}.dump(), "application/json");
                });
    // A real service keeps the connection (HTTP/2) and sends each answer at
    // once; without these the figures would time reconnects and Nagle's
    // wait for the client's delayed acknowledgement.
    server_.set_keep_alive_max_count(1'000'000);
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (port_ > 0 && !server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackTeam() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  http::TestTrust trust(const std::string& certs) const {
    http::TestTrust t;
    t.extra_ca_file = certs + "/ca.pem";
    t.connect_to.push_back({"team.example.test", 443, "127.0.0.1", uint16_t(port_)});
    return t;
  }

 private:
  httplib::SSLServer server_;
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  nlohmann::json items_ = nlohmann::json::object();
};

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// This thread's CPU time: less swayed than the wall clock by a loaded machine.
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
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
    r.id = "r";  // "r" + std::to_string(...) trips a false -Wrestrict in g++ 12
    r.id += std::to_string(i + 1);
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
  // One untimed round first: the worker's check runs in a process long warm.
  size_t bytes = 0;
  for (auto family : kFamilies) bytes += export_family(*db, family).value_or("").size();
  auto start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_ms();
  for (int i = 0; i < kRounds; ++i)
    for (auto family : kFamilies)
      bytes += sha256_hex(export_family(*db, family).value_or("")).size();
  std::printf("export and hash of five families: %.2f ms, %.2f ms of CPU (target under 10 ms)\n",
              ms_since(start) / kRounds, (cpu_ms() - cpu_start) / kRounds);
  for (auto family : kFamilies) {
    start = std::chrono::steady_clock::now();
    size_t size = 0;
    for (int i = 0; i < kRounds; ++i) size = export_family(*db, family).value_or("").size();
    std::printf("  %-13.*s %7zu bytes  %.2f ms\n", static_cast<int>(family.size()), family.data(),
                size, ms_since(start) / kRounds);
  }

  Items service;
  (void)sync_settings(*db, service, "bench");  // the first pass pushes everything
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) (void)sync_settings(*db, service, "bench");
  std::printf("unchanged pass (in-memory items): %.2f ms (target under 50 ms)\n",
              ms_since(start) / kRounds);

  const std::string certs = TEAM_CERTS;
  if (!std::filesystem::exists(certs + "/team.pem") &&
      std::system(("bash '" TEAM_SCRIPTS "/make-certs.sh' '" + certs + "' >/dev/null").c_str()) !=
          0)
    return 1;
  LoopbackTeam fake(certs);
  team::TeamOptions options;
  options.trust = fake.trust(certs);
  team::TeamClient client("https://team.example.test", options);
  const team::IdTokenSource token = [] { return util::Result<std::string>("bench-id-token"); };
  TeamConfigService loopback(client, token);
  auto first = sync_settings(*db, loopback, "bench");  // pushes everything once more
  if (!first.ok()) {
    std::fprintf(stderr, "%s\n", first.error().full().c_str());
    return 1;
  }
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) (void)client.get_config(token);
  std::printf("bare get_config on loopback TLS: %.2f ms\n", ms_since(start) / kRounds);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) (void)sync_settings(*db, loopback, "bench");
  std::printf("unchanged pass on loopback TLS: %.2f ms (target under 50 ms)\n",
              ms_since(start) / kRounds);
  return bytes == 0;
}
