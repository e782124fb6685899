// The brand-logo workers run the DMARC test on every message they look at:
// bimi::parse_header_block with bimi::dmarc_passed over 10,000 header sets
// (direct results, ARC chains of one to five sets, Microsoft-shaped), five
// rounds. Target: median at most 50 us per message. Then one full check of
// a certified domain against the loopback fakes: its time and requests.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bimi/headers.hpp"
#include "bimi/mark.hpp"
#include "bimi_test_fakes.hpp"

namespace {

// Builds the three ARC headers for each of the sets, highest number first, as servers put new
// headers on top. For two sets, set 2 comes first with cv=pass and results from mx.google.com; set
// 1 follows with cv=none and results from mx1.example.
std::string arc_chain(int sets, int n) {
  std::string block;
  for (int i = sets; i >= 1; --i) {
    // The first set has no earlier chain to judge, so its cv is "none"; later sets say "pass".
    block += "ARC-Seal: i=" + std::to_string(i) + "; a=rsa-sha256; t=17000" + std::to_string(n) +
             "; cv=" + (i == 1 ? "none" : "pass") +
             ";\r\n        d=google.com; s=arc-20160816;\r\n        b=abcdef\r\n";
    block += "ARC-Message-Signature: i=" + std::to_string(i) +
             "; a=rsa-sha256; c=relaxed/relaxed; d=google.com\r\n";
    // The newest set names mx.google.com, the same server as the direct result that header_set
    // puts above the chain.
    block += "ARC-Authentication-Results: i=" + std::to_string(i) + "; " +
             (i == sets ? "mx.google.com" : "mx" + std::to_string(i) + ".example") +
             ";\r\n       arc=pass (i=" + std::to_string(i) +
             ");\r\n"
             "       dkim=pass header.i=@brand.com header.s=s1 header.b=x;\r\n"
             "       dmarc=pass (p=REJECT sp=REJECT dis=NONE) header.from=brand.com\r\n";
  }
  return block;
}

// The remainder of n by 7 picks the shape: 0 is a direct pass, 1 the Microsoft shape, and 2 to 6 a
// chain of one to five sets. The block ends with the empty line that closes a mail header.
std::string header_set(int n) {
  std::string common = "Received: from mail.example by mx with ESMTPS id " + std::to_string(n) +
                       "\r\nFrom: Brand <news@brand.com>\r\nTo: someone@example.com\r\n"
                       "Subject: News number " +
                       std::to_string(n) + "\r\nMessage-ID: <" + std::to_string(n) +
                       "@brand.com>\r\n";
  switch (n % 7) {
    case 0:
      return "Authentication-Results: mx.google.com;\r\n       dkim=pass header.i=@brand.com;\r\n"
             "       spf=pass smtp.mailfrom=brand.com;\r\n       dmarc=pass (p=REJECT) "
             "header.from=brand.com\r\n" +
             common + "\r\n";
    // All results stand on one unfolded line, with dmarc=fail beside compauth=pass.
    case 1:
      return "Authentication-Results: spf=pass (sender IP is 1.2.3.4) smtp.mailfrom=brand.com; "
             "dkim=none (message not signed) header.d=none;dmarc=fail action=none "
             "header.from=brand.com;compauth=pass reason=130\r\n" +
             common + "\r\n";
    // The direct result says arc=pass but dmarc=fail, while the chain's sets record dmarc=pass, so
    // the two disagree. For n = 13 the remainder is 6, which gives five sets.
    default: {
      const int sets = n % 7 - 1;  // one to five
      return "Authentication-Results: mx.google.com;\r\n       arc=pass (i=" +
             std::to_string(sets) + ");\r\n       dmarc=fail header.from=brand.com\r\n" +
             arc_chain(sets, n) + common + "\r\n";
    }
  }
}

}  // namespace

int main() {
  std::vector<std::string> sets;
  // Built before the clock starts, so that joining strings isn't timed. The seven shapes come
  // round in turn, about 1,429 messages of each.
  for (int i = 0; i < 10'000; ++i) sets.push_back(header_set(i));
  std::vector<double> per_message;
  int passed = 0;
  for (int round = 0; round < 5; ++round) {
    // Set back to zero in each round, so the count printed is for one pass over the 10,000 sets
    // and not for all five. Summing the answers also keeps the calls from being dropped.
    passed = 0;
    auto start = bench::Clock::now();
    for (const auto& s : sets)
      passed += bimi::dmarc_passed(bimi::parse_header_block(s), "brand.com");
    // Milliseconds for the round become microseconds for a message: 200 ms over 10,000 sets is 20
    // us.
    per_message.push_back(bench::ms_since(start) * 1000.0 / double(sets.size()));
  }
  // Sorted so that index 2 of the five rounds is the median; changing the number of rounds means
  // changing that index too.
  std::sort(per_message.begin(), per_message.end());
  std::printf(
      "dmarc test: median %.2f us per message (range %.2f-%.2f) over %zu header sets, "
      "%d passed; target <= 50 us\n",
      per_message[2], per_message.front(), per_message.back(), sets.size(), passed);

  bimi_test::Resolver cloudflare{"/dns-query"};
  bimi_test::Resolver google{"/resolve"};
  // Both resolvers must exist by now, as their ports go into the trust settings, and this has to
  // come before the domain check.
  http::set_test_trust(bimi_test::trust_for(cloudflare.port(), google.port()));
  ::setenv("TAMSIVANE_BIMI_ROOTS", (bimi_test::certs() + "/roots.pem").c_str(), 1);
  // The BIMI record names the logo with l= and the certificate with a=. The file names must match
  // the keys of the files given to the fake below.
  cloudflare.answers["default._bimi.brand.test"] = bimi_test::txt_answer(
      {"v=BIMI1; l=" + bimi_test::file_url("logo.svg") + "; a=" + bimi_test::file_url("mark.pem")});
  // BIMI asks for a DMARC policy that is enforced, which p=reject is; p=none wouldn't do.
  cloudflare.answers["_dmarc.brand.test"] = bimi_test::txt_answer({"v=DMARC1; p=reject"});
  cloudflare.files["mark.pem"] = {bimi_test::cert_file("mark-good.pem")};
  cloudflare.files["logo.svg"] = {"<svg/>"};
  auto start = bench::Clock::now();
  auto logo = bench::must(bimi::check_domain("brand.test"), "full check");
  const double ms = bench::ms_since(start);
  // A check can succeed and yet find no logo, so that is tested before its trust is read. Anything
  // short of certified fails the program, since the time would be for a different path.
  if (!logo || logo->trust != bimi::LogoTrust::Certified) {
    std::fprintf(stderr, "the full check wasn't certified\n");
    return 1;
  }
  const auto names = cloudflare.names();
  std::printf(
      "full certified check: %.1f ms, %zu DNS lookups (BIMI and DMARC), %d file requests "
      "(certificate, logo)\n",
      ms, names.size() + google.names().size(), cloudflare.fetched);
  return 0;
}
