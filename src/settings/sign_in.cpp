/*
 * Keeps the sign-in configuration and the tokens as two JSON files in the data folder. A load
 * takes the whole file into memory and parses it as one record, and a failure at either step ends
 * in a default or an empty optional, not an error. A save builds the complete text first and hands
 * it to one atomic write. Nothing is cached here, so a load after a save sees the new file.
 */
#include "settings/sign_in.hpp"

#include <fstream>
#include <iterator>
#include <sstream>

#include "settings/codec.hpp"
#include "util/files.hpp"

namespace settings {

// The match is exact, so "M365" or an empty mode counts as demo.
bool is_m365(const SignInConfig& c) { return c.mode == "m365"; }

std::string cache_file_name(const SignInConfig& c) {
  // Each mode has its own file name, so switching the mode switches files instead of mixing their
  // contents.
  return is_m365(c) ? "cache-m365.db" : "cache-demo.db";
}

std::string config_text(const SignInConfig& c) {
  // These names must match those in sign_in_members, or load_config would no longer read what
  // save_config wrote.
  return pretty_string_object({{"mode", c.mode}, {"client_id", c.client_id}, {"tenant", c.tenant}});
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as stored; text mode on Windows would translate line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  // An empty file sets the fail bit of s, not of in, so it comes back as an empty string rather
  // than none.
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(s).str();
}

SignInConfig load_config(const std::filesystem::path& data_dir) {
  auto bytes = read_file(data_dir / kConfigFile);
  if (!bytes) return {};
  auto c = read_record<SignInConfig>(*bytes);
  return c.ok() ? std::move(c).value() : SignInConfig{};
}

util::Status save_config(const SignInConfig& c, const std::filesystem::path& data_dir) {
  return util::write_file_atomic(data_dir / kConfigFile, config_text(c));
}

util::Result<Tokens> read_tokens(std::string_view bytes) { return read_record<Tokens>(bytes); }

std::optional<Tokens> load_tokens(const std::filesystem::path& data_dir) {
  auto bytes = read_file(data_dir / kTokensFile);
  if (!bytes) return std::nullopt;
  auto t = read_tokens(*bytes);
  if (!t.ok()) return std::nullopt;
  return std::move(t).value();
}

util::Status save_tokens(const Tokens& t, const std::filesystem::path& data_dir) {
  return util::write_file_atomic(data_dir / kTokensFile, util::json::to_json(t));
}

}  // namespace settings

namespace util::json {

namespace {
const auto& sign_in_members() {
  using settings::SignInConfig;
  // Built once, on the first call. Reading and writing share this table, so the two directions
  // can't drift apart.
  static const auto table = std::make_tuple(member("mode", &SignInConfig::mode),
                                            member("client_id", &SignInConfig::client_id),
                                            member("tenant", &SignInConfig::tenant));
  return table;
}
}  // namespace

void Codec<settings::SignInConfig>::write(Writer& w, const settings::SignInConfig& v) {
  write_record(w, v, sign_in_members());
}

Result<settings::SignInConfig> Codec<settings::SignInConfig>::read(const Value& v) {
  return read_record<settings::SignInConfig>(v, "struct Config", sign_in_members());
}

namespace {
const auto& token_members() {
  using settings::Tokens;
  // A stored file may lack "scope" and "id_token"; without one of the other three it doesn't read
  // as tokens.
  static const auto table =
      std::make_tuple(member("access", &Tokens::access), member("refresh", &Tokens::refresh),
                      member("expires_at", &Tokens::expires_at), defaulted("scope", &Tokens::scope),
                      defaulted("id_token", &Tokens::id_token));
  return table;
}
}  // namespace

void Codec<settings::Tokens>::write(Writer& w, const settings::Tokens& v) {
  write_record(w, v, token_members());
}

Result<settings::Tokens> Codec<settings::Tokens>::read(const Value& v) {
  return read_record<settings::Tokens>(v, "struct Tokens", token_members());
}

}  // namespace util::json
