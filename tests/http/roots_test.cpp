// The system's roots read from OpenSSL's hashed folder: only where it holds
// hashed names, never over a bundle the environment names, and a chain is
// verified against it with no root read before the handshake asks.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "http/trust.hpp"
#include "util/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<X509, decltype(&X509_free)> read_cert(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) std::fclose(f);
  return {x, &X509_free};
}

std::string certs(const char* name) { return std::string(HTTP_TEST_CERTS) + "/" + name; }

TEST(SystemRoots, TheHashedFolderIsUsedOnlyWhereItHoldsHashedNames) {
  util::TempDir hashed("tv-roots"), plain("tv-roots-plain");
  auto ca = read_cert(certs("ca.pem"));
  ASSERT_TRUE(ca);
  char name[16];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(ca.get()));
  fs::copy_file(certs("ca.pem"), hashed.path() / name);
  fs::copy_file(certs("ca.pem"), plain.path() / "ca.pem");

  const std::string dir = hashed.path().string(), bundle = certs("ca.pem");
  struct Case {
    std::string cert_file, cert_dir, want;
  };
  const Case cases[] = {
      {"", dir, dir},
      {"", dir + ":/elsewhere", dir},
      {"", plain.path().string(), ""},
      {"", dir + "/missing", ""},
      // The system's bundle named again; a bundle of the user's own.
      {bundle, dir, dir},
      {certs("good.pem"), dir, ""},
      {dir + "/missing.pem", dir, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert_file + " | " + c.cert_dir);
    EXPECT_EQ(http::roots_dir_from(c.cert_file, c.cert_dir, bundle), c.want);
  }

  // Nothing is read until a chain asks for its issuer.
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                &X509_STORE_free);
  ASSERT_EQ(X509_STORE_load_path(store.get(), hashed.path().c_str()), 1);
  EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())), 0);
  auto leaf = read_cert(certs("good.pem"));
  ASSERT_TRUE(leaf);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                      &X509_STORE_CTX_free);
  ASSERT_EQ(X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), nullptr), 1);
  EXPECT_EQ(X509_verify_cert(ctx.get()), 1)
      << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
  auto other = read_cert(certs("unknown.pem"));
  ASSERT_TRUE(other);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> refused(X509_STORE_CTX_new(),
                                                                          &X509_STORE_CTX_free);
  ASSERT_EQ(X509_STORE_CTX_init(refused.get(), store.get(), other.get(), nullptr), 1);
  EXPECT_NE(X509_verify_cert(refused.get()), 1);
}

// This machine's roots come from the hashed folder, and a store given them
// holds none of them until asked.
TEST(SystemRoots, TheSystemsFolderIsFoundAndReadOnDemand) {
  if (http::system_roots_dir().empty()) GTEST_SKIP() << "no hashed roots folder here";
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                &X509_STORE_free);
  http::add_system_roots(store.get());
  EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())), 0);
}

}  // namespace
