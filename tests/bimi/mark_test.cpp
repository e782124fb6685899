// The mark certificate check against a test PKI made per run, the raw DER
// searches on small byte fixtures, and the full check against the fakes.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <ctime>

#include "bimi/mark.hpp"
#include "bimi/roots.hpp"
#include "bimi_test_fakes.hpp"
#include "util/base64.hpp"

namespace {

using bimi_test::cert_file;

std::string sha256_of_pem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
  X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (x == nullptr) return "unreadable";
  unsigned char md[32];
  unsigned int n = 0;
  X509_digest(x, EVP_sha256(), md, &n);
  X509_free(x);
  std::string out;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned i = 0; i < n; ++i) {
    if (i) out += ':';
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

TEST(PinnedRoots, FingerprintsAndForm) {
  EXPECT_EQ(sha256_of_pem(bimi::kDigiCertRoot),
            "50:43:86:C9:EE:89:32:FE:CC:95:FA:DE:42:7F:69:C3:E2:53:4B:73:10:48:9E:30:0F:EE:44:8E:"
            "33:C4:6B:42");
  EXPECT_EQ(sha256_of_pem(bimi::kGlobalSignRoot),
            "CD:12:2C:B8:77:C6:92:8B:90:17:B0:F0:B8:0D:BD:50:81:96:30:0B:BD:03:CD:73:56:C3:BE:EF:"
            "52:4E:7E:0B");
  EXPECT_EQ(std::string(bimi::kDigiCertRoot).size(), 2128u);
  EXPECT_EQ(std::string(bimi::kGlobalSignRoot).size(), 1984u);
  EXPECT_TRUE(std::string(bimi::kGlobalSignRoot).ends_with("-----END CERTIFICATE-----\r\n"));
}

TEST(MarkCertificate, VerifiesAgainstTheTestRoots) {
  const std::string roots = cert_file("roots.pem");
  const std::time_t now = std::time(nullptr);
  struct Case {
    const char* file;
    const char* domain;
    std::time_t at;
    const char* want;  // an error prefix, or "ok:" and the issuer
  } cases[] = {
      {"mark-good.pem", "brand.test", now, "ok:GlobalSign"},
      {"mark-good.pem", "BRAND.test", now, "ok:GlobalSign"},
      {"mark-gzip.pem", "brand.test", now, "ok:GlobalSign"},
      {"mark-charset.pem", "brand.test", now, "ok:GlobalSign"},
      {"mark-direct.pem", "brand.test", now, "ok:"},
      {"mark-good.pem", "brand.test", now + 60 * 86400,
       "certificate not trusted: certificate has expired"},
      {"mark-good.pem", "other.test", now, "certificate isn't for other.test"},
      {"mark-good.pem", "sub.brand.test", now, "certificate isn't for sub.brand.test"},
      {"mark-good.pem", "bad domain", now, "bad domain"},
      {"mark-nopurpose.pem", "brand.test", now, "certificate not trusted: "},
      {"mark-badinter.pem", "brand.test", now, "certificate not trusted: "},
      {"mark-p521.pem", "brand.test", now, "certificate not trusted: "},
      {"leaf-good.pem", "brand.test", now, "certificate not trusted: "},  // no intermediate
  };
  for (const auto& c : cases) {
    auto r = bimi::verify_mark_certificate(c.domain, cert_file(c.file), c.at, roots);
    const std::string want = c.want;
    if (want.starts_with("ok:")) {
      ASSERT_TRUE(r.ok()) << c.file << " " << c.domain << ": " << r.error().full();
      EXPECT_EQ(r->issuer, want.substr(3)) << c.file;
      EXPECT_NE(r->svg.find("<svg"), std::string::npos) << c.file;
    } else {
      ASSERT_FALSE(r.ok()) << c.file << " " << c.domain;
      EXPECT_TRUE(r.error().full().starts_with(want)) << c.file << ": " << r.error().full();
    }
  }
}

TEST(MarkCertificate, FileAndRootFailures) {
  const std::string roots = cert_file("roots.pem");
  const std::time_t now = std::time(nullptr);
  auto with = [&](const std::string& file, const std::string& r = "") {
    auto v = bimi::verify_mark_certificate("brand.test", file, now, r.empty() ? roots : r);
    return v.ok() ? std::string("ok") : v.error().full();
  };
  EXPECT_EQ(with(""), "no certificate in the file");
  EXPECT_EQ(with("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
            "no certificate in the file");
  EXPECT_TRUE(with("-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n")
                  .starts_with("unreadable certificate file: "));
  EXPECT_EQ(with(cert_file("leaf-good.key") + cert_file("mark-good.pem")), "ok")
      << "other sections are passed over";
  EXPECT_EQ(with(cert_file("mark-good.pem"), "no roots here"), "bad pinned root");
  // The built-in roots never vouch for the test chain, nor does the
  // resolvers' test CA.
  EXPECT_TRUE(
      with(cert_file("mark-good.pem"), std::string(bimi::kDigiCertRoot) + bimi::kGlobalSignRoot)
          .starts_with("certificate not trusted: "));
  EXPECT_TRUE(with(cert_file("mark-good.pem"), cert_file("ca.pem"))
                  .starts_with("certificate not trusted: "));
}

// An IA5String of the data address with its tag and length bytes.
std::string ia5(const std::string& text, const std::string& length) {
  return "\x30\x10" + std::string("\x16") + length + text;
}

TEST(DerSearches, LogoLengthForms) {
  const std::string svg = "<svg/>";
  const std::string uri = "data:image/svg+xml;base64," + util::base64_encode(svg);
  const size_t n = uri.size();
  std::string big = uri + std::string(70000 - n, ' ');  // trailing blanks are trimmed
  struct Case {
    const char* name;
    std::string der;
    bool found;
  } cases[] = {
      {"short", ia5(uri, std::string(1, char(n))), true},
      {"0x81", ia5(uri, std::string("\x81") + char(n)), true},
      {"0x82", ia5(uri, std::string("\x82\x00", 2) + char(n)), true},
      {"0x83", ia5(big, std::string("\x83\x01\x11\x70", 4)), true},
      {"0x84", ia5(uri, std::string("\x84\x00\x00\x00", 4) + char(n)), false},
      {"not an IA5String", "\x0c" + std::string(1, char(n)) + uri, false},
      {"runs past the end", ia5(uri, std::string(1, char(n + 1))), false},
      {"no base64", ia5("data:image/svg+xml,<svg/>", "\x19"), false},
      {"capital SVG",
       ia5("data:image/svg+xml;base64," + util::base64_encode("<SVG/>"), std::string(1, char(n))),
       false},
      {"bad base64", ia5("data:image/svg+xml;base64,PHN2Zy8", "\x21"), false},
  };
  for (const auto& c : cases) {
    auto logo = bimi::certificate_logo(c.der);
    EXPECT_EQ(logo.has_value(), c.found) << c.name;
    if (logo && c.found) {
      EXPECT_EQ(*logo, svg) << c.name;
    }
  }
  // Only the first occurrence is looked at.
  EXPECT_FALSE(bimi::certificate_logo("data:image/svg+xml" + ia5(uri, std::string(1, char(n)))));
}

TEST(DerSearches, IssuerOrganisation) {
  auto org = [](const std::string& name) {
    return "\x30\x20" + std::string("\x06\x03\x55\x04\x0A\x0C", 6) + char(name.size()) + name;
  };
  EXPECT_EQ(bimi::issuer_organisation(org("DigiCert, Inc.")), "DigiCert");
  EXPECT_EQ(bimi::issuer_organisation(org("GlobalSign nv-sa")), "GlobalSign");
  EXPECT_EQ(bimi::issuer_organisation(org("Brand nv-sa, Inc.")), "Brand");
  EXPECT_EQ(bimi::issuer_organisation(org("Entrust")), "Entrust");
  EXPECT_EQ(bimi::issuer_organisation(org("Entrust").substr(0, 10)), "");
  EXPECT_EQ(bimi::issuer_organisation(org("caf\xe9")), "");
  EXPECT_EQ(bimi::issuer_organisation("\x06\x03\x55\x04"), "");
}

class FullCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    http::set_test_trust(bimi_test::trust_for(cloudflare.port(), google.port()));
    dmarc("brand.test", "v=DMARC1; p=reject");
  }
  void TearDown() override { http::set_test_trust({}); }
  void dmarc(const std::string& d, const std::string& record) {
    cloudflare.answers["_dmarc." + d] = bimi_test::txt_answer({record});
  }
  void bimi(const std::string& d, const std::string& logo, const std::string& authority) {
    std::string rec = "v=BIMI1; l=" + logo;
    if (!authority.empty()) rec += "; a=" + authority;
    cloudflare.answers["default._bimi." + d] = bimi_test::txt_answer({rec});
  }
  bimi_test::Resolver cloudflare{"/dns-query"};
  bimi_test::Resolver google{"/resolve"};
};

const char* kLogo = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>";

TEST_F(FullCheck, SelfAssertedPaths) {
  cloudflare.files["logo.svg"] = {kLogo};
  struct Case {
    std::string logo;
    std::string authority;
    const char* want;  // "self", "none" or an error
  } cases[] = {
      {bimi_test::file_url("logo.svg"), "", "self"},
      {bimi_test::file_url("logo.svg"), "http://" + std::string(bimi_test::kLogoHost) + "/files/x",
       "self"},
      {bimi_test::file_url("missing.pem"), "", "404 Not Found"},
      {"http://" + std::string(bimi_test::kLogoHost) + "/files/logo.svg", "", "not an https URL"},
      {"", bimi_test::file_url("logo.svg"), "none"},
  };
  for (const auto& c : cases) {
    bimi("brand.test", c.logo, c.authority);
    auto r = bimi::check_domain("brand.test");
    const std::string want = c.want;
    if (want == "self") {
      ASSERT_TRUE(r.ok() && *r) << c.logo;
      EXPECT_EQ((*r)->trust, bimi::LogoTrust::SelfAsserted);
      EXPECT_EQ((*r)->svg, kLogo);
      EXPECT_EQ((*r)->issuer, "");
    } else if (want == "none") {
      ASSERT_TRUE(r.ok());
      EXPECT_FALSE(*r);
    } else {
      ASSERT_FALSE(r.ok()) << c.logo;
      EXPECT_EQ(r.error().full(), want);
    }
  }
}

TEST_F(FullCheck, LogoContentAndCaps) {
  bimi("brand.test", bimi_test::file_url("logo"), "");
  struct Case {
    bimi_test::Resolver::File file;
    const char* want;
  } cases[] = {
      {{"<SVG/>"}, "logo isn't an SVG"},
      {{"<svg \xff/>"}, "logo isn't text"},
      {{std::string(131'073, 'x'), false}, "too large"},
      {{std::string(131'073, 'x'), true}, "too large"},
      {{"<svg/>" + std::string(131'066, ' '), false}, "ok"},
  };
  for (const auto& c : cases) {
    cloudflare.files["logo"] = c.file;
    auto r = bimi::check_domain("brand.test");
    EXPECT_EQ(r.ok() ? std::string("ok") : r.error().full(), c.want);
  }
}

TEST_F(FullCheck, DmarcNoneGivesNothing) {
  dmarc("brand.test", "v=DMARC1; p=none");
  cloudflare.files["logo.svg"] = {kLogo};
  bimi("brand.test", bimi_test::file_url("logo.svg"), "");
  auto r = bimi::check_domain("brand.test");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
}

}  // namespace
