// How long message bodies take to become documents, and Markdown to become
// the HTML that is sent. Newsletters of 100 KB to 1 MB are built from the
// newsletter fixture (its product rows repeated); nested one-row layout
// tables and deep nesting show whether time grows with size or faster.
//
//   bench_content [repetitions]
//
// Targets: a 100 KB newsletter in 5 ms or less, a 1 MB one in 50 ms or
// less, time growing linearly with size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "markdown/markdown.hpp"
#include "newsletter.hpp"
#include "ui/doc/html.hpp"
#include "ui/doc/quick_copy.hpp"
#include "ui/doc/text.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Median time of one call, in milliseconds.
double median_ms(int repetitions, const std::function<void()>& fn) {
  // Needs `repetitions` of at least 1: with no samples, the index in the return would read past an
  // empty vector. Both kinds of caller keep to this, since main clamps its argument to 1 or more.
  std::vector<double> times;
  for (int i = 0; i < repetitions; ++i) {
    auto start = Clock::now();
    fn();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // For an even count this is the upper of the two middle samples: 4 samples give index 2, the
  // third smallest, while 15 give index 7, the true middle.
  return times[times.size() / 2];
}

// Each level's first cell holds the whole next level, and the second loop closes from the inside
// out, giving each row an image cell. With depth 2 the text runs Level 0, Level 1, bottom, then
// image 0 in the inner row and image 1 in the outer one.
std::string nested_layout(size_t depth) {
  std::string html;
  for (size_t i = 0; i < depth; ++i) {
    html += "<table><tr><td style='color:#333;font-size:95%'>Level " + std::to_string(i) + " news<br>";
  }
  html += "bottom";
  for (size_t i = 0; i < depth; ++i) html += "</td><td><img src='https://x.example/" + std::to_string(i) +
                                             ".png' width=60 height=60></td></tr></table>";
  return html;
}

// Appends whole sections until `bytes` is reached, so the result may overshoot by less than one
// section. main prints the real size for that reason.
std::string long_markdown(size_t bytes) {
  const std::string section =
      "## Weekly update\n\nThe **release** went out on _Tuesday_; see https://status.example.org/r/42 "
      "for the notes.\n\n- [x] migrate the queue\n- [ ] rotate keys (`make rotate`)\n  - staging first\n\n"
      "| Service | p50 | p99 |\n|:--|--:|--:|\n| api | 12 ms | 80 ms |\n| web | 30 ms | 210 ms |\n\n"
      "> Quoted reply with a [link](https://example.org/a?b=c&d=e).\n\n```\ncode block line\n```\n\n";
  std::string out;
  while (out.size() < bytes) out += section;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that isn't a number, so "abc" and "-3" both end up as one repetition.
  int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::string fixture = bench::newsletter_fixture();
  if (fixture.empty()) {
    std::fprintf(stderr, "newsletter fixture not found under %s\n", TAMSIVANE_TEST_DATA);
    return 1;
  }

  std::printf("HTML newsletter to Document (median of %d)\n", reps);
  std::printf("  %10s %10s %14s %8s\n", "size", "ms", "ms per 100 KB", "blocks");
  for (size_t kb : {100, 250, 500, 1000}) {
    std::string html = bench::newsletter(fixture, kb * 1000);
    size_t blocks = 0;
    // The temporary Document dies inside the lambda, so the time covers freeing it as well as
    // building it.
    double ms = median_ms(reps, [&] { blocks = ui::doc::from_html(html).blocks.size(); });
    // Scaled by the real size, so linear growth shows as a flat column: 40 ms for 1,000,000 bytes
    // prints 4.00, as does 4 ms for 100,000.
    std::printf("  %7zu KB %10.2f %14.2f %8zu\n", html.size() / 1000, ms, ms * 100000.0 / html.size(), blocks);
  }

  std::printf("Quick copy of the 1 MB newsletter's document\n");
  {
    // Parsed once outside the timed call, so the figure holds the search alone.
    ui::doc::Document d = ui::doc::from_html(bench::newsletter(fixture, 1000 * 1000));
    double ms = median_ms(reps, [&] { (void)ui::doc::find_quick_copies(d); });
    std::printf("  %10.2f ms\n", ms);
  }

  std::printf("Nested one-row layout tables\n");
  std::printf("  %8s %10s %10s\n", "depth", "bytes", "ms");
  // The last three depths grow tenfold each, so linear time shows as about ten times the ms from
  // row to row.
  for (size_t depth : {25, 50, 100, 130, 400, 4000, 40000}) {
    std::string html = nested_layout(depth);
    double ms = median_ms(reps, [&] { (void)ui::doc::from_html(html); });
    std::printf("  %8zu %10zu %10.3f\n", depth, html.size(), ms);
  }

  std::printf("100,000 nested elements\n");
  for (const char* tag : {"div", "blockquote", "table"}) {
    // A table can't nest directly in a table, so the next level goes in the first cell; the
    // closing text adds a second cell, leaving one row of two cells per level.
    std::string open = std::string(tag) == "table" ? "<table><tr><td>" : "<" + std::string(tag) + ">";
    std::string close = std::string(tag) == "table" ? "</td><td>x</td></tr></table>" : "</" + std::string(tag) + ">";
    std::string html;
    for (int i = 0; i < 100000; ++i) html += open;
    html += "deep";
    for (int i = 0; i < 100000; ++i) html += close;
    // At most 5 repetitions, to bound the time spent on these very deep inputs; fewer if the
    // argument asks for fewer.
    double ms = median_ms(std::min(reps, 5), [&] { (void)ui::doc::from_html(html); });
    std::printf("  %-11s %8zu KB %10.2f ms\n", tag, html.size() / 1000, ms);
  }

  std::printf("Plain text to Document\n");
  {
    std::string text;
    while (text.size() < 500 * 1000) {
      text += "Hi team,\n\nThe build for ticket OPS-4471 passed; logs at https://ci.example.org/b/991.\n"
              "- first point\n- second point\n\nHost\tIP\nmx1\t10.0.4.11\n\n";
    }
    double ms = median_ms(reps, [&] { (void)ui::doc::from_text(text); });
    std::printf("  %7zu KB %10.2f ms\n", text.size() / 1000, ms);
  }

  std::printf("Markdown to HTML\n");
  for (size_t kb : {20, 200}) {
    std::string md = long_markdown(kb * 1000);
    // Set by each repetition to the same HTML length, and read after timing for the printed line.
    size_t out = 0;
    double ms = median_ms(reps, [&] { out = markdown::to_html(md).size(); });
    std::printf("  %7zu KB %10.2f ms  (%zu KB of HTML)\n", md.size() / 1000, ms, out / 1000);
  }
  return 0;
}
