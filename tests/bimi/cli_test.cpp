// bimi-check as a process, against the fakes reached through the test trust
// variables, with the mark certificates checked against the test roots.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "bimi_test_fakes.hpp"
#include "util/files.hpp"

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class BimiCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("bimi-cli-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    for (const char* d : {"brand.test", "BRAND.test", "mail.brand.test"})
      cloudflare.answers[std::string("_dmarc.") + d] =
          bimi_test::txt_answer({"v=DMARC1; p=reject"});
    cloudflare.files["logo.svg"] = {kLogo};
    cloudflare.files["mark.pem"] = {bimi_test::cert_file("mark-good.pem")};
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void record(const std::string& at, const std::string& authority) {
    std::string rec = "v=BIMI1; l=" + bimi_test::file_url("logo.svg");
    if (!authority.empty()) rec += "; a=" + authority;
    cloudflare.answers["default._bimi." + at] = bimi_test::txt_answer({rec});
  }

  Outcome run(const std::vector<std::string>& args, bool test_roots = true, int dns_port = 0) {
    const int cf = dns_port ? dns_port : cloudflare.port();
    const int gg = dns_port ? dns_port : google.port();
    std::string cmd =
        "env -u TAMSIVANE_BIMI_ROOTS TAMSIVANE_TEST_CA=" + quote(bimi_test::certs() + "/ca.pem") +
        " TAMSIVANE_TEST_CONNECT_TO=" +
        quote("cloudflare-dns.com:443=127.0.0.1:" + std::to_string(cf) +
              ",dns.google:443=127.0.0.1:" + std::to_string(gg) + "," + bimi_test::kLogoHost +
              ":443=127.0.0.1:" + std::to_string(cloudflare.port()));
    if (test_roots) cmd += " TAMSIVANE_BIMI_ROOTS=" + quote(bimi_test::certs() + "/roots.pem");
    cmd += " " + quote(TAMSIVANE_PROGRAM) + " bimi-check";
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " >" + quote((dir_ / "out").string()) + " 2>" + quote((dir_ / "err").string());
    Outcome r;
    int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = util::read_regular_file(dir_ / "out").value_or("");
    r.err = util::read_regular_file(dir_ / "err").value_or("");
    return r;
  }
  std::string headers_file(const std::string& text) {
    auto p = (dir_ / "headers.txt").string();
    EXPECT_TRUE(util::write_file_atomic(p, text).ok());
    return p;
  }

  static constexpr const char* kLogo = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  std::filesystem::path dir_;
  bimi_test::Resolver cloudflare{"/dns-query"};
  bimi_test::Resolver google{"/resolve"};
};

TEST_F(BimiCheck, NoArgumentIsTheUsage) {
  Outcome r = run({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("usage: tamsivane bimi-check <domain> [file with message headers]\n"),
            std::string::npos)
      << r.err;
}

TEST_F(BimiCheck, CertifiedAndWithoutTheTestRoots) {
  record("brand.test", bimi_test::file_url("mark.pem"));
  Outcome r = run({"brand.test"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(
      r.out.starts_with("record at brand.test: logo=" + bimi_test::file_url("logo.svg") +
                        " authority=" + bimi_test::file_url("mark.pem") +
                        "\nDMARC enforced: true\nresult: Certified, issued by GlobalSign ("))
      << r.out;
  EXPECT_EQ(r.err.find("bimi: brand.test:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("roots.pem"), std::string::npos) << "other roots are said to be in force";

  Outcome plain = run({"brand.test"}, false);
  EXPECT_NE(plain.err.find("bimi: brand.test: certificate not trusted: "), std::string::npos)
      << plain.err;
  EXPECT_NE(plain.out.find("result: SelfAsserted (" + std::to_string(std::string(kLogo).size()) +
                           " bytes of SVG)\n"),
            std::string::npos)
      << plain.out;
}

TEST_F(BimiCheck, RecordAtTheOrganisationalDomainNamesIt) {
  record("brand.test", bimi_test::file_url("mark.pem"));
  Outcome r = run({"mail.brand.test"});
  EXPECT_NE(r.out.find("record at brand.test: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result: Certified, issued by GlobalSign"), std::string::npos) << r.out;
}

TEST_F(BimiCheck, CapitalsNoAuthorityAndHeaders) {
  record("BRAND.test", "");
  const std::string headers =
      headers_file("Authentication-Results: mx.example; dmarc=pass header.from=brand.test\r\n\r\n");
  Outcome r = run({"BRAND.test", headers});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "record at BRAND.test: logo=" + bimi_test::file_url("logo.svg") +
                       " authority=(none)\nDMARC enforced: true\nresult: SelfAsserted (" +
                       std::to_string(std::string(kLogo).size()) +
                       " bytes of SVG)\nthis message passes DMARC for BRAND.test: true\n");
  EXPECT_EQ(cloudflare.names().front(), "default._bimi.BRAND.test");

  Outcome missing = run({"BRAND.test", (dir_ / "nothing").string()});
  EXPECT_TRUE(missing.out.ends_with("this message passes DMARC for BRAND.test: false\n"))
      << missing.out;
}

TEST_F(BimiCheck, PolicyNoneAndAnAnnouncedOversizeCertificate) {
  cloudflare.answers["_dmarc.brand.test"] = bimi_test::txt_answer({"v=DMARC1; p=none"});
  record("brand.test", "");
  Outcome none = run({"brand.test"});
  EXPECT_NE(none.out.find("DMARC enforced: false\nresult: no logo\n"), std::string::npos)
      << none.out;

  cloudflare.answers["_dmarc.brand.test"] = bimi_test::txt_answer({"v=DMARC1; p=reject"});
  cloudflare.files["big.pem"] = {std::string(300'000, 'x')};
  record("brand.test", bimi_test::file_url("big.pem"));
  Outcome big = run({"brand.test"});
  EXPECT_NE(big.err.find("bimi: brand.test: too large\n"), std::string::npos) << big.err;
  EXPECT_NE(big.out.find("result: SelfAsserted"), std::string::npos) << big.out;
}

TEST_F(BimiCheck, NoNetworkGivesTheThreeErrorLines) {
  Outcome r = run({"brand.test"}, true, 1);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines;
  for (size_t i = 0, e; (e = r.out.find('\n', i)) != std::string::npos; i = e + 1)
    lines.push_back(r.out.substr(i, e - i));
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_TRUE(lines[0].starts_with("DNS: ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("DMARC: ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("result: error: ")) << lines[2];
  EXPECT_NE(lines[0].find("127.0.0.1 port 1"), std::string::npos) << lines[0];
}

}  // namespace
