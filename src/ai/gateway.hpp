// Which gateway and key every gateway request uses: an address and key
// typed in Settings, or the Ylvan tool's sign-in on this computer. Files are
// read afresh on every call, so a new sign-in or saved key counts at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/error.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace ai {

struct GatewayConfig {
  std::string base_url;  // normalised, ends in "/v1"
  std::string key;
  std::string user;  // "Name <address>", either alone, or empty
  std::string org;
  std::vector<std::string> models;  // allowed ids; "x*" is a prefix; empty: all
  std::filesystem::path ylvan_dir;  // empty for Manual
  std::optional<std::string> default_model;
  KeySource source = KeySource::Ylvan;
};

inline constexpr const char* kKeyFileName = "ai-secrets.json";

// The configuration, or an error carrying NotConnected or Insecure.
util::Result<GatewayConfig> load_gateway(const std::filesystem::path& data_dir,
                                         const std::optional<std::string>& gateway_url);

// Trimmed, trailing "/" removed, "/v1" added unless it ends so; empty stays
// empty.
std::string gateway_api_base(std::string_view address);
// https anywhere; http to localhost, 127.0.0.1 or [::1] only; and only
// when libcurl reads the same scheme and host.
bool is_allowed_gateway_url(std::string_view address);

// $TAMSIVANE_YLVAN_DIR when set and not empty, else ".ylvan" in the home
// folder; none without either.
std::optional<std::filesystem::path> ylvan_dir();

// The saved key of that name ("key", "openai", "anthropic"), trimmed; none
// when absent, blank or sealed beyond this computer's reach.
std::optional<std::string> load_saved_key(const std::filesystem::path& data_dir,
                                          std::string_view name);
// Stores the trimmed key, or removes the name for none or a blank key; the
// file goes when its last name does.
util::Status save_api_key(const std::filesystem::path& data_dir, std::string_view name,
                          const std::optional<std::string>& key);

// The sign-in file's key when it is non-empty and not `in_use`.
std::optional<std::string> load_ylvan_key(const std::filesystem::path& ylvan_folder,
                                          std::string_view in_use);

// The file parsed as JSON; none when missing, unreadable or not JSON.
std::optional<util::json::Value> read_json_file(const std::filesystem::path& path);

}  // namespace ai
