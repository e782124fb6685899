#include "ai/gateway.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>

#include "ai/url.hpp"
#include "paths/paths.hpp"
#include "secrets/file.hpp"
#include "util/files.hpp"
#include "util/json_get.hpp"
#include "util/log.hpp"
#include "util/unicode.hpp"

namespace ai {

namespace fs = std::filesystem;
using util::json::json_member;
using util::json::json_str;
using util::json::Value;

namespace {

bool blank(std::string_view s) { return util::trim_white_space(s).empty(); }

std::string key_file(const fs::path& data_dir) { return (data_dir / kKeyFileName).string(); }

// One line per name and process for a key sealed where this computer can't
// open it; never the value.
void log_unsealable(std::string_view name) {
  static std::mutex m;
  static std::set<std::string> logged;
  std::lock_guard lock(m);
  if (!logged.insert(std::string(name)).second) return;
  std::fputs(util::log_line(std::time(nullptr), "The saved AI key \"" + std::string(name) +
                                                    "\" can't be unlocked on this computer.")
                 .c_str(),
             stderr);
}

}  // namespace

std::string gateway_api_base(std::string_view address) {
  // Blanks and slashes alternating at the end go too, so an address of
  // only those is no address.
  std::string_view s = util::trim_white_space(address);
  while (!s.empty() && s.back() == '/') {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    s = util::trim_white_space(s);
  }
  if (s.empty()) return {};
  if (s.size() >= 3 && s.substr(s.size() - 3) == "/v1") return std::string(s);
  return std::string(s) + "/v1";
}

bool is_allowed_gateway_url(std::string_view address) {
  auto origin = agreed_origin(address);
  if (!origin) return false;
  if (origin->scheme == "https") return true;
  if (origin->scheme == "http")
    return origin->host == "localhost" || origin->host == "127.0.0.1" || origin->host == "[::1]";
  return false;
}

std::optional<fs::path> ylvan_dir() {
  const char* named = std::getenv("TAMSIVANE_YLVAN_DIR");
  if (named && *named) return fs::path(named);
  std::string home = paths::home_dir();
  if (home.empty()) return std::nullopt;
  return fs::path(home) / ".ylvan";
}

std::optional<Value> read_json_file(const fs::path& path) {
  auto text = util::read_regular_file(path);
  if (!text.ok()) return std::nullopt;
  auto parsed = util::json::parse(*text);
  if (!parsed.ok()) return std::nullopt;
  return std::move(*parsed);
}

std::optional<std::string> load_saved_key(const fs::path& data_dir, std::string_view name) {
  std::vector<std::string> unsealable;
  auto values = secrets::read_secrets(key_file(data_dir), &unsealable);
  if (!values.ok()) return std::nullopt;
  if (std::find(unsealable.begin(), unsealable.end(), name) != unsealable.end()) {
    log_unsealable(name);
    return std::nullopt;
  }
  auto it = values->find(std::string(name));
  if (it == values->end()) return std::nullopt;
  std::string_view trimmed = util::trim_white_space(it->second);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

util::Status save_api_key(const fs::path& data_dir, std::string_view name,
                          const std::optional<std::string>& key) {
  std::optional<std::string> value;
  if (key && !blank(*key)) value = std::string(util::trim_white_space(*key));
  auto saved = secrets::write_secret(key_file(data_dir), std::string(name), value,
                                     secrets::WhenEmpty::Delete);
  if (!saved.ok()) return std::move(saved).error().context("Couldn't save the key");
  return {};
}

std::optional<std::string> load_ylvan_key(const fs::path& ylvan_folder, std::string_view in_use) {
  auto login = read_json_file(ylvan_folder / "secrets" / "ylvan-login.json");
  if (!login) return std::nullopt;
  auto key = json_str(*login, "accessKey");
  if (!key || key->empty() || *key == in_use) return std::nullopt;
  return key;
}

util::Result<GatewayConfig> load_gateway(const fs::path& data_dir,
                                         const std::optional<std::string>& gateway_url) {
  const std::string typed = gateway_api_base(gateway_url.value_or(""));
  if (!typed.empty()) {
    if (auto key = load_saved_key(data_dir, "key")) {
      if (!is_allowed_gateway_url(typed)) return to_error(AiError::of(AiErrorKind::Insecure));
      GatewayConfig c;
      c.base_url = typed;
      c.key = std::move(*key);
      c.source = KeySource::Manual;
      return c;
    }
  }
  const auto not_connected = [] { return to_error(AiError::of(AiErrorKind::NotConnected)); };
  auto folder = ylvan_dir();
  if (!folder) return not_connected();
  auto login = read_json_file(*folder / "secrets" / "ylvan-login.json");
  if (!login) return not_connected();
  auto key = json_str(*login, "accessKey");
  if (!key || blank(*key)) return not_connected();

  auto managed_file = read_json_file(*folder / "cache" / "managed.json");
  const Value* managed = managed_file ? json_member(*managed_file, "config") : nullptr;
  static const Value kNull;
  if (!managed) managed = &kNull;

  std::string base;
  auto consider = [&base](std::optional<std::string> address) {
    if (base.empty() && address) base = gateway_api_base(*address);
  };
  consider(json_str(*login, "gatewayBaseUrl"));
  consider(json_str(*managed, "gateway_base_url"));
  if (base.empty()) {
    if (auto models = read_json_file(*folder / "cache" / "models.json"))
      consider(json_str(*models, "baseUrl"));
  }
  if (base.empty()) return not_connected();

  GatewayConfig c;
  c.base_url = base;
  c.key = std::move(*key);
  if (const Value* user = json_member(*login, "user")) {
    std::string name = json_str(*user, "name").value_or("");
    std::string email = json_str(*user, "email").value_or("");
    c.user = !name.empty() && !email.empty() ? name + " <" + email + ">"
             : !name.empty()                 ? name
                                             : email;
  }
  const Value* org = json_member(*login, "org");
  if (auto name = org ? json_str(*org, "name") : std::nullopt)
    c.org = *name;
  else
    c.org = json_str(*managed, "organization").value_or("");
  if (const Value* models = util::json::json_array(*managed, "models"))
    for (const auto& m : models->items)
      if (m.kind == util::json::Kind::String) c.models.push_back(m.text);
  c.default_model = json_str(*managed, "default_model");
  c.source = KeySource::Ylvan;
  c.ylvan_dir = *folder;
  if (!is_allowed_gateway_url(c.base_url)) return to_error(AiError::of(AiErrorKind::Insecure));
  return c;
}

}  // namespace ai
