// Hostile nesting must neither exhaust the stack nor take time that grows
// faster than the input. Conversions run on a thread with a deliberately
// small stack so that any recursion over the input shows up here.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "ui/doc/html.hpp"
#include "ui/doc/quick_copy.hpp"
#include "ui/doc/writers.hpp"

namespace ui::doc {
namespace {

void run_with_stack(size_t bytes, std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &fn), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

std::string nested(const std::string& open, const std::string& close, size_t levels, const std::string& inner) {
  std::string html;
  html.reserve(levels * (open.size() + close.size()) + inner.size());
  for (size_t i = 0; i < levels; ++i) html += open;
  html += inner;
  for (size_t i = 0; i < levels; ++i) html += close;
  return html;
}

constexpr size_t kLevels = 100'000;
constexpr size_t kSmallStack = 2 << 20;

TEST(DeepNesting, EveryKindOfElementConvertsAndFrees) {
  struct Case {
    const char* open;
    const char* close;
  } cases[] = {
      {"<div>", "</div>"},
      {"<blockquote>", "</blockquote>"},
      {"<table><tr><td>", "</td><td>x</td></tr></table>"},
      {"<ul><li>", "</li></ul>"},
      {"<b><i><span style='font-size:110%'>", "</span></i></b>"},
      {"<a href='https://x.example'>", "</a>"},
      {"<font size=3>", ""},
      {"<h1>", ""},
      {"<pre>", "</pre>"},
  };
  for (const auto& c : cases) {
    std::string html = nested(c.open, c.close, kLevels, "deep text");
    run_with_stack(kSmallStack, [&] {
      Document d = from_html(html);
      std::string text = to_text(d.blocks);
      EXPECT_NE(text.find("deep text"), std::string::npos) << c.open;
      (void)find_quick_copies(d);
      (void)to_html(d.blocks);
    });
  }
}

TEST(DeepNesting, TreeAndDocumentFreeWithoutRecursion) {
  run_with_stack(kSmallStack, [] {
    HtmlNode root = parse_html_tree(nested("<div>", "</div>", kLevels, "x"));
    // A document nested deeper than any conversion makes, built by hand.
    Block deep = Paragraph{{Span{"x"}}};
    for (size_t i = 0; i < kLevels; ++i) {
      Quote q;
      q.blocks.push_back(std::move(deep));
      deep = std::move(q);
    }
    Document d;
    d.blocks.push_back(std::move(deep));
  });
}

}  // namespace
}  // namespace ui::doc
