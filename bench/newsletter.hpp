// Large newsletters for the content and reading benchmarks, built from the
// newsletter fixture of the tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

// The newsletter fixture of the document tests; empty when not found.
inline std::string newsletter_fixture() {
  std::ifstream in(std::string(TAMSIVANE_TEST_DATA) + "/ui_doc/newsletter.html", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixture's body with its middle rows (the two-column product table and
// the button) repeated until the body reaches `bytes`.
inline std::string newsletter(const std::string& fixture, size_t bytes) {
  size_t from = fixture.find("<tr>\n          <td style=\"padding:0 20px;\">");
  size_t to = fixture.find("<tr>\n          <td style=\"padding:20px;font-family");
  if (from == std::string::npos || to == std::string::npos) {
    std::fprintf(stderr, "newsletter fixture changed shape\n");
    std::exit(1);
  }
  std::string head = fixture.substr(0, from);
  std::string rows = fixture.substr(from, to - from);
  std::string tail = fixture.substr(to);
  std::string out = head;
  size_t n = 0;
  while (out.size() + tail.size() < bytes) {
    std::string r = rows;
    // Vary the text a little so no two rows are the same.
    size_t at = r.find("Ridgeline 2 Tent");
    if (at != std::string::npos) r.replace(at, 16, "Ridgeline " + std::to_string(++n) + " Tent");
    out += r;
  }
  return out + tail;
}

}  // namespace bench
