/*
 * Looks up one domain's brand logo and prints every stage to standard output: the BIMI record, the
 * DMARC policy, then the final verdict. The first two lookups are made only for display;
 * check_domain gets nothing but the domain and asks for both again, so an error in an early stage
 * is printed and the later ones still run. A second argument adds a verdict on a file of message
 * headers.
 */
#include "bimi/cli.hpp"

#include <cstdio>

#include "bimi/dns.hpp"
#include "bimi/headers.hpp"
#include "bimi/mark.hpp"
#include "util/files.hpp"
#include "util/unicode.hpp"

namespace bimi {

namespace {

void line(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int run_bimi_check_cli(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fputs("usage: tamsivane bimi-check <domain> [file with message headers]\n", stderr);
    return 2;
  }
  const std::string& domain = args[0];

  auto rec = bimi_record(domain);
  if (!rec.ok())
    line("DNS: " + rec.error().full());
  else if (!*rec)
    line("no BIMI record");
  else
    line("record at " + (*rec)->domain + ": logo=" + (*rec)->logo +
         " authority=" + ((*rec)->authority.empty() ? "(none)" : (*rec)->authority));

  auto enforced = dmarc_enforced(domain);
  line(enforced.ok() ? std::string("DMARC enforced: ") + (*enforced ? "true" : "false")
                     : "DMARC: " + enforced.error().full());

  std::fflush(stdout);  // the check may write its own line to standard error
  auto logo = check_domain(domain);
  if (!logo.ok())
    line("result: error: " + logo.error().full());
  else if (!*logo)
    line("result: no logo");
  else
    line("result: " + std::string(trust_name((*logo)->trust)) +
         ((*logo)->issuer.empty() ? "" : ", issued by " + (*logo)->issuer) + " (" +
         std::to_string((*logo)->svg.size()) + " bytes of SVG)");

  if (args.size() > 1) {
    // An unreadable file, or one that isn't UTF-8, is treated as an empty header block. That holds
    // no Authentication-Results, so the line says false instead of reporting an error.
    auto text = util::read_regular_file(args[1]);
    std::string headers = text.ok() && util::is_valid_utf8(*text) ? *text : std::string();
    line("this message passes DMARC for " + domain + ": " +
         (dmarc_passed(parse_header_block(headers), domain) ? "true" : "false"));
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace bimi
