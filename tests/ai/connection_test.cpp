// Resolving the gateway from typed settings or a Ylvan folder, and the key
// file "ai-secrets.json".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "ai/gateway.hpp"
#include "ai/support.hpp"
#include "secrets/file.hpp"
#include "secrets/key_store.hpp"
#include "util/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using ai::AiErrorKind;
using ai_test::read_file;
using ai_test::ScopedEnv;
using ai_test::write_file;

std::optional<AiErrorKind> failure_of(const util::Result<ai::GatewayConfig>& r) {
  if (r.ok()) return std::nullopt;
  auto e = ai::ai_error_of(r.error());
  return e ? std::optional(e->kind) : std::nullopt;
}

class gateway : public ::testing::Test {
 protected:
  void SetUp() override { secrets::set_default_key_store(secrets::fixed_key_store(std::nullopt)); }
  void TearDown() override { secrets::set_default_key_store(nullptr); }
  fs::path login() const { return ylvan_.path() / "secrets" / "ylvan-login.json"; }
  fs::path managed() const { return ylvan_.path() / "cache" / "managed.json"; }
  fs::path models() const { return ylvan_.path() / "cache" / "models.json"; }

  util::TempDir data_, ylvan_;
  ScopedEnv env_{"TAMSIVANE_YLVAN_DIR", ylvan_.path().string()};
};

TEST_F(gateway, typed_address_and_key_win) {
  write_file(login(), R"({"accessKey":"ylvan-KEYMARK","gatewayBaseUrl":"https://y.example"})");
  ASSERT_TRUE(ai::save_api_key(data_.path(), "key", "  typed-KEYMARK \n").ok());
  auto c = ai::load_gateway(data_.path(), " https://gw.example/ ");
  ASSERT_TRUE(c.ok()) << c.error().full();
  EXPECT_EQ(c->base_url, "https://gw.example/v1");
  EXPECT_EQ(c->key, "typed-KEYMARK");
  EXPECT_EQ(c->source, ai::KeySource::Manual);
  EXPECT_TRUE(c->ylvan_dir.empty());

  // An address without a key, or a key without an address, is the sign-in.
  auto no_address = ai::load_gateway(data_.path(), std::nullopt);
  ASSERT_TRUE(no_address.ok());
  EXPECT_EQ(no_address->source, ai::KeySource::Ylvan);
  EXPECT_EQ(no_address->key, "ylvan-KEYMARK");
  EXPECT_EQ(ai::load_gateway(data_.path(), " // ")->source, ai::KeySource::Ylvan);
  ASSERT_TRUE(ai::save_api_key(data_.path(), "key", std::nullopt).ok());
  auto no_key = ai::load_gateway(data_.path(), "https://gw.example");
  ASSERT_TRUE(no_key.ok());
  EXPECT_EQ(no_key->base_url, "https://y.example/v1");
}

TEST_F(gateway, insecure_both_ways_in) {
  ASSERT_TRUE(ai::save_api_key(data_.path(), "key", "k").ok());
  EXPECT_EQ(failure_of(ai::load_gateway(data_.path(), "http://192.168.1.1")),
            AiErrorKind::Insecure);
  EXPECT_EQ(failure_of(ai::load_gateway(data_.path(), "http://127.0.0.1.nip.io")),
            AiErrorKind::Insecure);
  EXPECT_TRUE(ai::load_gateway(data_.path(), "http://127.0.0.1:9").ok());
  ASSERT_TRUE(ai::save_api_key(data_.path(), "key", std::nullopt).ok());
  write_file(login(), R"({"accessKey":"k","gatewayBaseUrl":"http://gw.lan:4000"})");
  EXPECT_EQ(failure_of(ai::load_gateway(data_.path(), std::nullopt)), AiErrorKind::Insecure);
}

TEST_F(gateway, not_connected) {
  EXPECT_EQ(failure_of(ai::load_gateway(data_.path(), std::nullopt)), AiErrorKind::NotConnected);
  write_file(login(), R"({"accessKey":"  ","gatewayBaseUrl":"https://y.example"})");
  EXPECT_EQ(failure_of(ai::load_gateway(data_.path(), std::nullopt)), AiErrorKind::NotConnected);
  write_file(login(), R"({"accessKey":"k"})");
  EXPECT_EQ(failure_of(ai::load_gateway(data_.path(), std::nullopt)), AiErrorKind::NotConnected);
  write_file(login(), R"({"accessKey":"k","gatewayBaseUrl":" / "})");
  EXPECT_EQ(failure_of(ai::load_gateway(data_.path(), std::nullopt)), AiErrorKind::NotConnected);
  {
    // An empty folder variable is no folder: the home folder's ".ylvan".
    ScopedEnv empty("TAMSIVANE_YLVAN_DIR", "");
    ScopedEnv home("HOME", data_.path().string());
    EXPECT_EQ(ai::ylvan_dir(), data_.path() / ".ylvan");
    EXPECT_EQ(failure_of(ai::load_gateway(data_.path(), std::nullopt)), AiErrorKind::NotConnected);
    write_file(data_.path() / ".ylvan" / "secrets" / "ylvan-login.json",
               R"({"accessKey":"home","gatewayBaseUrl":"https://h.example"})");
    EXPECT_EQ(ai::load_gateway(data_.path(), std::nullopt)->key, "home");
  }
}

TEST_F(gateway, base_address_from_each_file_in_turn) {
  write_file(login(), R"({"accessKey":"k","gatewayBaseUrl":"https://a.example"})");
  write_file(managed(), R"({"config":{"gateway_base_url":"https://b.example"}})");
  write_file(models(), R"({"baseUrl":"https://c.example"})");
  EXPECT_EQ(ai::load_gateway(data_.path(), std::nullopt)->base_url, "https://a.example/v1");
  write_file(login(), R"({"accessKey":"k","gatewayBaseUrl":7})");
  EXPECT_EQ(ai::load_gateway(data_.path(), std::nullopt)->base_url, "https://b.example/v1");
  write_file(managed(), R"({"config":{}})");
  EXPECT_EQ(ai::load_gateway(data_.path(), std::nullopt)->base_url, "https://c.example/v1");
}

TEST_F(gateway, user_org_models_and_default) {
  struct Case {
    std::string user_org;
    std::string managed;
    std::string user, org;
  };
  const Case cases[] = {
      {R"("user":{"name":"Ana","email":"ana@x.example"},"org":{"name":"Acme"})", "{}",
       "Ana <ana@x.example>", "Acme"},
      {R"("user":{"name":"Ana"})", R"({"organization":"Managed Org"})", "Ana", "Managed Org"},
      {R"("user":{"email":"ana@x.example"},"org":{"name":""})", R"({"organization":"M"})",
       "ana@x.example", ""},
      {R"("user":{"name":3},"org":{"name":null})", R"({"organization":5})", "", ""},
  };
  for (const auto& c : cases) {
    write_file(login(),
               R"({"accessKey":"k","gatewayBaseUrl":"https://a.example",)" + c.user_org + "}");
    write_file(managed(), R"({"config":)" + c.managed + "}");
    auto g = ai::load_gateway(data_.path(), std::nullopt);
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g->user, c.user) << c.user_org;
    EXPECT_EQ(g->org, c.org) << c.user_org;
  }
  write_file(managed(), R"({"config":{"models":["a*",3,"b"],"default_model":"b"}})");
  auto g = ai::load_gateway(data_.path(), std::nullopt);
  EXPECT_EQ(g->models, (std::vector<std::string>{"a*", "b"}));
  EXPECT_EQ(g->default_model, "b");
  EXPECT_EQ(g->ylvan_dir, ylvan_.path());
  EXPECT_EQ(ai::load_ylvan_key(ylvan_.path(), "k"), std::nullopt);
  EXPECT_EQ(ai::load_ylvan_key(ylvan_.path(), "old"), "k");
}

// The key file: CTest names begin "ai.key".
class key_file : public ::testing::Test {
 protected:
  void SetUp() override { secrets::set_default_key_store(secrets::fixed_key_store(std::nullopt)); }
  void TearDown() override { secrets::set_default_key_store(nullptr); }
  fs::path file() const { return data_.path() / "ai-secrets.json"; }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }
  util::TempDir data_;
};

TEST_F(key_file, save_replace_remove) {
  ASSERT_TRUE(ai::save_api_key(data_.path(), "openai", "o1").ok());
  ASSERT_TRUE(ai::save_api_key(data_.path(), "key", " k1 ").ok());
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(read_file(file()), R"({"key":"plain:k1","openai":"plain:o1"})");
  ASSERT_TRUE(ai::save_api_key(data_.path(), "key", "k2").ok());
  EXPECT_EQ(ai::load_saved_key(data_.path(), "key"), "k2");
  EXPECT_EQ(mode_of(file()), 0600u);
  ASSERT_TRUE(ai::save_api_key(data_.path(), "key", "   ").ok());  // blank removes
  EXPECT_EQ(ai::load_saved_key(data_.path(), "key"), std::nullopt);
  EXPECT_EQ(ai::load_saved_key(data_.path(), "openai"), "o1");
  ASSERT_TRUE(ai::save_api_key(data_.path(), "openai", std::nullopt).ok());
  EXPECT_FALSE(fs::exists(file()));
  ASSERT_TRUE(ai::save_api_key(data_.path(), "openai", std::nullopt).ok());  // nothing to remove
}

TEST_F(key_file, damaged_file_is_set_aside_and_replaced) {
  write_file(file(), "{not json");
  EXPECT_EQ(ai::load_saved_key(data_.path(), "key"), std::nullopt);
  ASSERT_TRUE(ai::save_api_key(data_.path(), "key", "k").ok());
  EXPECT_EQ(read_file(file()), R"({"key":"plain:k"})");
  size_t aside = 0;
  for (const auto& e : fs::directory_iterator(data_.path()))
    if (e.path().filename().string().starts_with("ai-secrets.json.unreadable-")) ++aside;
  EXPECT_EQ(aside, 1u);
}

TEST_F(key_file, plain_unmarked_values_load_and_the_next_save_seals) {
  secrets::KeyStore::Key key{};
  key.fill(7);
  secrets::set_default_key_store(secrets::fixed_key_store(key));
  write_file(file(), R"({"key":"k-KEYMARK-plain"})");
  EXPECT_EQ(ai::load_saved_key(data_.path(), "key"), "k-KEYMARK-plain");
  ASSERT_TRUE(ai::save_api_key(data_.path(), "openai", "o-KEYMARK-sealed").ok());
  EXPECT_EQ(ai::load_saved_key(data_.path(), "key"), "k-KEYMARK-plain");
  EXPECT_EQ(ai::load_saved_key(data_.path(), "openai"), "o-KEYMARK-sealed");
  // No key text anywhere in the data folder.
  for (const auto& e : fs::recursive_directory_iterator(data_.path())) {
    if (e.is_regular_file()) {
      EXPECT_EQ(read_file(e.path()).find("KEYMARK"), std::string::npos) << e.path();
    }
  }
}

TEST_F(key_file, unsealable_value_reads_as_none_and_survives) {
  secrets::KeyStore::Key key{};
  key.fill(9);
  secrets::set_default_key_store(secrets::fixed_key_store(key));
  ASSERT_TRUE(ai::save_api_key(data_.path(), "key", "k").ok());
  const std::string sealed_file = read_file(file());
  secrets::set_default_key_store(secrets::fixed_key_store(std::nullopt));  // the keyring is gone
  EXPECT_EQ(ai::load_saved_key(data_.path(), "key"), std::nullopt);
  ASSERT_TRUE(ai::save_api_key(data_.path(), "openai", "o").ok());
  const std::string after = read_file(file());
  const size_t at = sealed_file.find("sealed:v1:");
  ASSERT_NE(at, std::string::npos);
  const std::string sealed_value = sealed_file.substr(at, sealed_file.find('"', at) - at);
  EXPECT_NE(after.find("\"key\":\"" + sealed_value + "\""), std::string::npos) << after;
  EXPECT_EQ(ai::load_saved_key(data_.path(), "openai"), "o");
}

TEST_F(key_file, readers_never_see_a_partial_file) {
  ASSERT_TRUE(ai::save_api_key(data_.path(), "key", "start").ok());
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done) {
      auto text = read_file(file());
      if (text.empty() || text.front() != '{' || text.back() != '}') ++bad;
    }
  });
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(ai::save_api_key(data_.path(), "key", std::string(1000 + i, 'k')).ok());
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST_F(key_file, two_threads_keep_both_names) {
  auto writer = [this](const std::string& name) {
    for (int i = 0; i < 200; ++i)
      ASSERT_TRUE(ai::save_api_key(data_.path(), name, name + std::to_string(i)).ok());
  };
  std::thread a(writer, "openai"), b(writer, "anthropic");
  a.join();
  b.join();
  EXPECT_EQ(ai::load_saved_key(data_.path(), "openai"), "openai199");
  EXPECT_EQ(ai::load_saved_key(data_.path(), "anthropic"), "anthropic199");
}

TEST_F(key_file, two_processes_keep_both_names) {
  auto writer = [this](const std::string& name) {
    bool ok = true;
    for (int i = 0; i < 200; ++i)
      ok = ai::save_api_key(data_.path(), name, name + std::to_string(i)).ok() && ok;
    return ok;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(writer("anthropic") ? 0 : 1);
  EXPECT_TRUE(writer("openai"));
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ai::load_saved_key(data_.path(), "openai"), "openai199");
  EXPECT_EQ(ai::load_saved_key(data_.path(), "anthropic"), "anthropic199");
  EXPECT_EQ(mode_of(file()), 0600u);
}

}  // namespace
