// The Signatures page in the real window under Xvfb, on the demo account:
// New makes "Signature 1" and previews its template; the import learns the
// signature of the demo's sent mail.
#include <gtest/gtest.h>

#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

// The Settings window (820 x 520) opens centred on the 1440 x 900 window.
constexpr int kLeft = 310, kRight = 1130, kTop = 190;
// The "My signatures" row's buttons at the page's right end.
constexpr int kNewX = 948, kImportX = 1050, kButtonsY = 267;

std::string signatures(const GuiApp& app) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return {};
  return store::get_setting(*s, "signatures").value_or("");
}

int page_difference(const GuiApp& app, const ui::testing::Picture& a, const ui::testing::Picture& b,
                    int top, int bottom) {
  int differ = 0;
  for (int y = top; y < bottom; y += 3)
    for (int x = kLeft + 10; x < kRight - 30; x += 3)
      if (!ui::testing::near(app.pixel(a, x, y), app.pixel(b, x, y), 6)) ++differ;
  return differ;
}

TEST(SignaturesGui, NewPreviewsTheTemplateAndTheImportLearnsTheSentSignature) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  ASSERT_TRUE(
      wait_for([&] { return !ui::testing::cache_text(app, "SELECT id FROM messages").empty(); },
               ui::testing::kDemoReady));
  const auto before = app.stable_picture(500ms);
  ui::testing::press(app, "ctrl+k");
  GuiApp::pause(800);
  ui::testing::type_text(app, "Signatures");
  GuiApp::pause(500);
  ui::testing::press(app, "Return");
  ASSERT_TRUE(wait_for(
      [&] {
        return page_difference(app, before, app.stable_picture(300ms), kTop + 70, kTop + 480) > 500;
      },
      20s))
      << "no Settings window";
  const auto empty = app.stable_picture(500ms);

  // New: "Signature 1" with the template, previewed under the name row.
  app.click(kNewX, kButtonsY);
  ASSERT_TRUE(wait_for([&] { return has(signatures(app), "\"Signature 1\""); }, 30s))
      << signatures(app);
  EXPECT_TRUE(has(signatures(app), "{{displayName}}"));
  const auto made = app.stable_picture(500ms);
  EXPECT_GT(page_difference(app, empty, made, kTop + 100, kTop + 200), 100);

  // The demo's sent mail carries one signature behind its marker: learnt,
  // stored as "Outlook signature" and made the mailbox's default.
  app.click(kImportX, kButtonsY);
  ASSERT_TRUE(wait_for([&] { return has(signatures(app), "\"Outlook signature\""); }, 90s))
      << signatures(app);
  EXPECT_TRUE(has(signatures(app), "Brightwater")) << signatures(app);
}

}  // namespace
