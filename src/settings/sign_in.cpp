#include "settings/sign_in.hpp"

#include <fstream>
#include <iterator>
#include <sstream>

#include "settings/codec.hpp"
#include "util/files.hpp"

namespace settings {

bool is_m365(const SignInConfig& c) { return c.mode == "m365"; }

std::string cache_file_name(const SignInConfig& c) {
  return is_m365(c) ? "cache-m365.db" : "cache-demo.db";
}

std::string config_text(const SignInConfig& c) {
  return pretty_string_object({{"mode", c.mode}, {"client_id", c.client_id}, {"tenant", c.tenant}});
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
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

void save_config(const SignInConfig& c, const std::filesystem::path& data_dir) {
  (void)util::write_file_atomic(data_dir / kConfigFile, config_text(c));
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

void Codec<settings::SignInConfig>::write(Writer& w, const settings::SignInConfig& c) {
  w.begin_object().field("mode", c.mode).field("client_id", c.client_id).field("tenant", c.tenant);
  w.end_object();
}

Result<settings::SignInConfig> Codec<settings::SignInConfig>::read(const Value& v) {
  RecordReader r(v, "struct Config", {{"mode"}, {"client_id"}, {"tenant"}});
  TV_TRY(r.status());
  settings::SignInConfig c;
  TV_TRY(r.get("mode", c.mode));
  TV_TRY(r.get("client_id", c.client_id));
  TV_TRY(r.get("tenant", c.tenant));
  return c;
}

void Codec<settings::Tokens>::write(Writer& w, const settings::Tokens& t) {
  w.begin_object()
      .field("access", t.access)
      .field("refresh", t.refresh)
      .field("expires_at", t.expires_at)
      .field("scope", t.scope)
      .field("id_token", t.id_token)
      .end_object();
}

Result<settings::Tokens> Codec<settings::Tokens>::read(const Value& v) {
  RecordReader r(v, "struct Tokens",
                 {{"access"},
                  {"refresh"},
                  {"expires_at"},
                  {"scope", Need::Defaulted},
                  {"id_token", Need::Defaulted}});
  TV_TRY(r.status());
  settings::Tokens t;
  TV_TRY(r.get("access", t.access));
  TV_TRY(r.get("refresh", t.refresh));
  TV_TRY(r.get("expires_at", t.expires_at));
  TV_TRY(r.get_or("scope", t.scope, std::string()));
  TV_TRY(r.get_or("id_token", t.id_token, std::string()));
  return t;
}

}  // namespace util::json
