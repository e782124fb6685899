// How the program signs in to Microsoft 365: "config.json" (the mode, client
// id and tenant) and "tokens.json" (the signed-in user's tokens), both files
// in the data folder, both private to the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/codec.hpp"

namespace settings {

struct SignInConfig {
  std::string mode = "demo";  // exactly "m365" selects Microsoft 365
  std::string client_id;      // empty: the Graph client's own default
  std::string tenant;         // empty: the Graph client's own default
  bool operator==(const SignInConfig&) const = default;
};

inline constexpr std::string_view kConfigFile = "config.json";
inline constexpr std::string_view kTokensFile = "tokens.json";

bool is_m365(const SignInConfig& c);
// "cache-m365.db" or "cache-demo.db".
std::string cache_file_name(const SignInConfig& c);

// The pretty form of "config.json": five lines, no newline at the end.
std::string config_text(const SignInConfig& c);
// The configuration in the data folder; a missing or unreadable file (in any
// part) gives the default, silently, and leaves the file alone.
SignInConfig load_config(const std::filesystem::path& data_dir);
// Replaces "config.json" atomically with mode 0600, so a crash never leaves a
// cut-off file that would read as the demo account. Always the whole record:
// a file missing a member reads as no configuration at all.
util::Status save_config(const SignInConfig& c, const std::filesystem::path& data_dir);

struct Tokens {
  std::string access;
  std::string refresh;
  int64_t expires_at = 0;  // Unix seconds
  std::string scope;
  std::string id_token;
  bool operator==(const Tokens&) const = default;
};

util::Result<Tokens> read_tokens(std::string_view bytes);
// None when the file is missing or can't be read as tokens.
std::optional<Tokens> load_tokens(const std::filesystem::path& data_dir);
// Compact JSON, written atomically with mode 0600.
util::Status save_tokens(const Tokens& t, const std::filesystem::path& data_dir);

// Reads a whole file; none when it can't be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace settings

TV_SETTINGS_CODEC(settings::SignInConfig);
TV_SETTINGS_CODEC(settings::Tokens);
