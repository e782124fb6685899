#include "http/trust.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <mutex>

#include "http/client.hpp"
#include "imap/session.hpp"
#include "imap/smtp.hpp"
#include "sockets.hpp"
#include "tls_fake.hpp"

namespace {

using http_test::cert;

TEST(ConnectTo, EntriesAreReadAndCheckedForLoopbackTargets) {
  struct Case {
    const char* text;
    std::vector<http::ConnectTo> entries;
    const char* error;  // part of the sentence when refused
  };
  const Case cases[] = {
      {"", {}, nullptr},
      {"api.test:443=127.0.0.1:8443", {{"api.test", 443, "127.0.0.1", 8443}}, nullptr},
      {" a.test:443=127.0.0.2:1 ,\tb.test:993=[::1]:2 ",
       {{"a.test", 443, "127.0.0.2", 1}, {"b.test", 993, "::1", 2}},
       nullptr},
      {"[2001:db8::1]:443=127.255.0.1:65535",
       {{"2001:db8::1", 443, "127.255.0.1", 65535}},
       nullptr},
      {"a.test=127.0.0.1:1", {}, "The entry \"a.test=127.0.0.1:1\" has no port."},
      {"a.test:443=127.0.0.1", {}, "has no port"},
      {"a.test:0=127.0.0.1:1", {}, "has a port outside 1 to 65535"},
      {"a.test:443=127.0.0.1:70000", {}, "has a port outside 1 to 65535"},
      {"a.test:44x=127.0.0.1:1", {}, "has a port that isn't a number"},
      {"a.test:443", {}, "isn't of the form host:port=address:port"},
      {"a.test:443=127.0.0.1:1,", {}, "isn't of the form"},
      {"ok.test:443=127.0.0.1:1,a.test:443=10.0.0.1:443",
       {},
       "The entry \"a.test:443=10.0.0.1:443\" points to 10.0.0.1, which isn't a loopback "
       "address (127.0.0.0/8 or [::1])."},
      {"a.test:443=localhost:443", {}, "points to localhost, which isn't a loopback address"},
      {"a.test:443=[::2]:443", {}, "points to ::2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = http::parse_connect_to(c.text);
    if (!c.error) {
      ASSERT_TRUE(parsed.ok()) << parsed.error().full();
      ASSERT_EQ(parsed->size(), c.entries.size());
      for (size_t i = 0; i < c.entries.size(); ++i) {
        EXPECT_EQ((*parsed)[i].host, c.entries[i].host);
        EXPECT_EQ((*parsed)[i].port, c.entries[i].port);
        EXPECT_EQ((*parsed)[i].address, c.entries[i].address);
        EXPECT_EQ((*parsed)[i].target_port, c.entries[i].target_port);
      }
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_NE(parsed.error().full().find(c.error), std::string::npos) << parsed.error().full();
    }
  }
}

TEST(ConnectTo, TheTargetIsFoundByHostAndPort) {
  http::TestTrust t;
  t.connect_to = {{"Api.Test", 443, "127.0.0.1", 1}, {"::1", 993, "127.0.0.1", 2}};
  ASSERT_NE(t.target("api.TEST", 443), nullptr);
  EXPECT_EQ(t.target("api.test", 443)->target_port, 1);
  EXPECT_EQ(t.target("api.test", 444), nullptr);
  EXPECT_EQ(t.target("[::1]", 993)->target_port, 2);
  EXPECT_EQ(t.target("other.test", 443), nullptr);
}

TEST(TestCa, TheFileMustHoldACertificate) {
  EXPECT_TRUE(http::check_ca_file(cert("ca.pem")).ok());
  auto missing = http::check_ca_file(cert("missing.pem"));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().full().find("Couldn't read"), std::string::npos);
  auto key_only = http::check_ca_file(cert("nocert.pem"));
  ASSERT_FALSE(key_only.ok());
  EXPECT_NE(key_only.error().full().find("holds no PEM certificate"), std::string::npos);
}

// The first root of the system bundle, to look for in a verification store.
X509* a_system_root() {
  FILE* f = std::fopen("/etc/ssl/certs/ca-certificates.crt", "r");
  if (!f) return nullptr;
  X509* root = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  return root;
}

int certificates_in(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  int n = 0;
  while (X509* c = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
    X509_free(c);
    ++n;
  }
  std::fclose(f);
  return n;
}

X509* the_test_ca() {
  FILE* f = std::fopen(cert("ca.pem").c_str(), "r");
  X509* ca = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) std::fclose(f);
  return ca;
}

// Whether the store can find a certificate with that subject; this also
// looks through the lazily read certificate folder.
bool store_finds(X509_STORE_CTX* sc, X509* wanted) {
  X509_OBJECT* found =
      X509_STORE_CTX_get_obj_by_subject(sc, X509_LU_X509, X509_get_subject_name(wanted));
  bool same = found && X509_cmp(X509_OBJECT_get0_X509(found), wanted) == 0;
  X509_OBJECT_free(found);
  return same;
}

// What the verification of the server's certificate had in its store.
struct StoreSeen {
  std::mutex mutex;
  X509* root = nullptr;
  X509* ca = nullptr;
  int verifications = 0;
  int objects = 0;  // entries in the store before this verification's lookups
  bool system_root = false;
  bool test_ca = false;
};
StoreSeen* store_seen = nullptr;

int look_then_verify(X509_STORE_CTX* sc, void*) {
  {
    std::lock_guard lock(store_seen->mutex);
    ++store_seen->verifications;
    store_seen->objects =
        sk_X509_OBJECT_num(X509_STORE_get0_objects(X509_STORE_CTX_get0_store(sc)));
    store_seen->system_root = store_finds(sc, store_seen->root);
    store_seen->test_ca = store_finds(sc, store_seen->ca);
  }
  return X509_verify_cert(sc);
}

// Each TLS client of the program against the HTTPS fake under its mapped
// name: the store that verifies the fake's certificate holds the system
// roots, and the test CA only when it was given. (Before, the SMTP client
// and the one-click request swapped the system roots for the test CA.)
TEST(TestCa, IsAddedToTheSystemRootsInEveryTlsClient) {
  StoreSeen seen;
  store_seen = &seen;
  seen.root = a_system_root();
  seen.ca = the_test_ca();
  ASSERT_TRUE(seen.root && seen.ca);
  http_test::TlsFake fake;
  ASSERT_TRUE(fake.ok());
  const uint16_t port = uint16_t(fake.port());
  // The store is looked at when the server's certificate is checked, after
  // the client has loaded whatever it loads.
  http::set_context_observer(
      [](ssl_ctx_st* ctx) { SSL_CTX_set_cert_verify_callback(ctx, look_then_verify, nullptr); });

  using Connect = std::function<bool(const http::TestTrust&)>;
  const std::pair<const char*, Connect> clients[] = {
      {"HTTP",
       [&](const http::TestTrust& trust) {
         auto client = http::Client::create({"t", "https", trust});
         http::Request r;
         r.url = fake.url("/");
         r.timeout = std::chrono::milliseconds(5'000);
         return client.ok() && (*client)->send(r).ok();
       }},
      {"SMTP",
       [&](const http::TestTrust& trust) {
         imap::SmtpTransport t;
         t.host = http_test::kHost;
         t.port = port;
         t.username = "ann";
         t.password = "secret";
         t.trust = trust;
         t.step_timeout_s = 1;
         t.helo = "127.0.0.1";
         return imap::smtp_sign_in(t).ok();
       }},
      {"IMAP",
       [&](const http::TestTrust& trust) {
         imap::ConnectOptions o;
         o.trust = trust;
         o.timeouts = {2'000, 1'000, 1'000};
         imap::ServerParams server{http_test::kHost, port, "tls", "ann", ""};
         return imap::connect(server, "secret", o).ok();
       }},
  };
  const int bundle = certificates_in("/etc/ssl/certs/ca-certificates.crt");
  ASSERT_GT(bundle, 0);
  for (const auto& [name, connect] : clients) {
    int without_ca = 0;
    for (bool with_ca : {false, true}) {
      SCOPED_TRACE(std::string(name) + (with_ca ? " with the extra CA" : " without it"));
      {
        std::lock_guard lock(seen.mutex);
        seen.verifications = 0;
        seen.system_root = seen.test_ca = false;
        seen.objects = 0;
      }
      bool answered = connect(fake.trust(with_ca));
      std::lock_guard lock(seen.mutex);
      EXPECT_GE(seen.verifications, 1) << "the mapped name reached the fake";
      EXPECT_TRUE(seen.system_root) << "the system roots stay trusted";
      EXPECT_EQ(seen.test_ca, with_ca);
      // Counted too: the extra CA is the one entry more. The system's roots
      // come from the hashed folder as a chain asks for them, not the whole
      // bundle read before the first handshake; without that folder the
      // bundle is loaded.
      if (with_ca) {
        EXPECT_EQ(seen.objects, without_ca + 1);
      } else {
        if (http::system_roots_dir().empty()) {
          EXPECT_GE(seen.objects, bundle);
        } else {
          EXPECT_LT(seen.objects, bundle);
        }
        without_ca = seen.objects;
      }
      if (std::string(name) == "HTTP") {
        EXPECT_EQ(answered, with_ca);
      }
    }
  }
  http::set_context_observer(nullptr);
  X509_free(seen.root);
  X509_free(seen.ca);
  store_seen = nullptr;
}

// The program itself, started with the variables.
struct Run {
  int status = -1;
  std::string output;
};

Run run_program(const std::string& environment, const std::string& args) {
  std::string command = environment + " '" TAMSIVANE_PROGRAM "' " + args + " 2>&1";
  Run run;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
  int status = ::pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(StartUp, ANonLoopbackEntryEndsTheProgramBeforeAnyConnection) {
  int port = 0;
  int listener = http_test::bound_loopback_socket(&port);
  ASSERT_EQ(::listen(listener, 8), 0);
  const std::string p = std::to_string(port);
  const std::string bad = "api.tamsivane.test:" + p + "=10.0.0.1:" + p;
  auto run =
      run_program("TAMSIVANE_DATA_DIR=/nonexistent TAMSIVANE_TEST_CONNECT_TO='127.0.0.1:" + p +
                      "=127.0.0.1:" + p + "," + bad + "'",
                  "--selftest");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("The entry \"" + bad + "\" points to 10.0.0.1"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Test trust settings are in force"), std::string::npos) << run.output;
  // Nothing came to the port the entries name.
  int flags = ::fcntl(listener, F_GETFL);
  ::fcntl(listener, F_SETFL, flags | O_NONBLOCK);
  EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
  ::close(listener);
}

TEST(StartUp, EitherVariableLogsOneLine) {
  const std::string variables[] = {
      "TAMSIVANE_TEST_CA='" + cert("ca.pem") + "'",
      "TAMSIVANE_TEST_CONNECT_TO='api.tamsivane.test:443=127.0.0.1:1'",
  };
  // Read by the commands that connect; "service status" is a quick one.
  const std::string command = "service status";
  const std::string data = "TAMSIVANE_DATA_DIR='" + ::testing::TempDir() + "trust-data' ";
  for (const auto& v : variables) {
    auto run = run_program(data + v, command);
    size_t first = run.output.find("Test trust settings are in force");
    EXPECT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Test trust settings", first + 1), std::string::npos);
  }
  auto plain = run_program(data, command);
  EXPECT_EQ(plain.output.find("Test trust"), std::string::npos) << plain.output;
  auto bad_ca = run_program(data + "TAMSIVANE_TEST_CA='" + cert("nocert.pem") + "'", command);
  EXPECT_NE(bad_ca.status, 0);
  EXPECT_NE(bad_ca.output.find("TAMSIVANE_TEST_CA isn't usable"), std::string::npos)
      << bad_ca.output;
}

}  // namespace
