// The Signatures page in the real window under Xvfb, on the demo account:
// New makes "Signature 1" and previews its template; the import learns the
// signature of the demo's sent mail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

constexpr const char* kSettings = "Account Settings";
// The "My signatures" row's buttons at the page's right end.
const Find kNew{"New", kSettings};
const Find kImport{"Import from Outlook", kSettings};

std::string signatures(const GuiApp& app) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return {};
  return store::get_setting(*s, "signatures").value_or("");
}

// Samples of a box that differ between two pictures.
int difference(const GuiApp& app, const ui::testing::Picture& a, const ui::testing::Picture& b,
               int left, int top, int right, int bottom) {
  int differ = 0;
  for (int y = top; y < bottom; y += 3)
    for (int x = left; x < right; x += 3)
      if (!ui::testing::near(app.pixel(a, x, y), app.pixel(b, x, y), 6)) ++differ;
  return differ;
}

// Samples of a box far from its commonest colour: the ink of what it shows.
int ink(const GuiApp& app, const ui::testing::Picture& p, int left, int top, int right,
        int bottom) {
  std::map<uint32_t, int> counts;
  auto pack = [](ui::testing::Rgb c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; };
  for (int y = top; y < bottom; y += 3)
    for (int x = left; x < right; x += 3) ++counts[pack(app.pixel(p, x, y))];
  if (counts.empty()) return 0;
  const auto fill = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                      return a.second < b.second;
                    })->first;
  const ui::testing::Rgb f = ui::testing::hex(fill);
  int n = 0;
  for (int y = top; y < bottom; y += 3)
    for (int x = left; x < right; x += 3) {
      const auto c = app.pixel(p, x, y);
      n += std::abs(c.r - f.r) + std::abs(c.g - f.g) + std::abs(c.b - f.b) > 150;
    }
  return n;
}

TEST(SignaturesGui, NewPreviewsTheTemplateAndTheImportLearnsTheSentSignature) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  ASSERT_TRUE(
      wait_for([&] { return !ui::testing::cache_text(app, "SELECT id FROM messages").empty(); },
               ui::testing::kDemoReady));
  for (int attempt = 0; attempt < 3 && !app.find(kNew, 0ms); ++attempt)
    ui::testing::run_command(app, "Signatures", "Signatures\u2026");
  ASSERT_TRUE(app.find(kNew, 20s)) << "no Settings window:\n" << app.describe_controls();
  app.settle();
  const auto empty = app.stable_picture(500ms);

  // New: "Signature 1" with the template, previewed under the name row.
  ASSERT_TRUE(app.click_on(kNew));
  ASSERT_TRUE(wait_for([&] { return has(signatures(app), "\"Signature 1\""); }, 30s))
      << signatures(app);
  EXPECT_TRUE(has(signatures(app), "{{displayName}}"));
  // The preview lies between the name's field and the HTML editor's
  // header, as wide as that header.
  std::optional<Control> name, html;
  ASSERT_TRUE(wait_for(
      [&] {
        name = app.find({"##sig-name", kSettings}, 0ms);
        html = app.find({"Edit HTML", kSettings}, 0ms);
        return name && html;
      },
      20s))
      << app.describe_controls();
  ASSERT_GT(html->y0, name->y1 + 10) << app.describe_controls();
  app.settle();
  const auto made = app.stable_picture(500ms);
  EXPECT_GT(difference(app, empty, made, html->x0, name->y1 + 2, html->x1, html->y0 - 2), 100);
  // The template filled in: the profile's name and details in the box.
  EXPECT_GT(ink(app, made, html->x0, name->y1 + 2, html->x1, html->y0 - 2), 30);

  // The demo's sent mail carries one signature behind its marker: learnt,
  // stored as "Outlook signature" and made the mailbox's default.
  ASSERT_TRUE(app.click_on(kImport));
  ASSERT_TRUE(wait_for([&] { return has(signatures(app), "\"Outlook signature\""); }, 90s))
      << signatures(app);
  EXPECT_TRUE(has(signatures(app), "Brightwater")) << signatures(app);
}

TEST(SignaturesGui, TextTypedUnderTheNameGoesIntoTheSignature) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  for (int attempt = 0; attempt < 3 && !app.find(kNew, 0ms); ++attempt)
    ui::testing::run_command(app, "Signatures", "Signatures\u2026");
  ASSERT_TRUE(app.find(kNew, 20s)) << "no Settings window:\n" << app.describe_controls();
  ASSERT_TRUE(app.click_on(kNew));
  ASSERT_TRUE(wait_for([&] { return has(signatures(app), "\"Signature 1\""); }, 30s))
      << signatures(app);
  // The mailboxes' default for new mail is stored as the page shows it.
  EXPECT_TRUE(has(signatures(app), "\"new_mail\":{\"")) << signatures(app);
  std::optional<Control> name;
  ASSERT_TRUE(wait_for(
      [&] {
        return (name = app.find({"##sig-name", kSettings}, 0ms)).has_value();
      },
      20s))
      << app.describe_controls();
  app.settle();
  // The box right under the name's row.
  app.click(name->x0 + 20, name->y1 + 16);
  app.settle();
  ui::testing::press(app, "ctrl+End");
  ui::testing::press(app, "Return");
  ui::testing::run({"xdotool", "type", "--delay", "40", "--window", app.window(), "Kind regards"});
  EXPECT_TRUE(wait_for([&] { return has(signatures(app), "Kind regards"); }, 20s))
      << signatures(app) << "\n"
      << app.describe_controls();
}

}  // namespace
