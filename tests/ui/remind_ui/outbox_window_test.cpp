// The Scheduled & Outbox content in a real window under Xvfb: a queued
// change the server hasn't taken shows its failed attempts, and its Discard
// takes it out of the queue.
#include <gtest/gtest.h>

#include "store/mailboxes.hpp"
#include "store/queue.hpp"
#include "store/scheduled.hpp"
#include "ui/support/gui_harness.hpp"
#include "ui/theme/palette.hpp"
#include "util/temp_dir.hpp"

namespace ui::testing {
namespace {

// Whether the top rows of the window show the failure colour (the
// "{} attempt(s): {}" text).
bool shows_failure(const GuiApp& app, const Picture& p) {
  const auto red = theme::light_palette().red;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 600; ++x)
      if (near(app.pixel(p, x, y), Rgb{red.r, red.g, red.b}, 24)) return true;
  return false;
}

TEST(OutboxWindow, DiscardTakesTheFailedChangeOutOfTheQueue) {
  ASSERT_TRUE(ensure_display());
  util::TempDir dir;
  const std::filesystem::path data = dir.file("data");
  std::filesystem::create_directories(data);
  auto db = store::open((data / "cache.db").string());
  ASSERT_TRUE(db.ok()) << db.error().full();
  const int64_t me =
      *store::add_mailbox(*db, "ada@example.com", "Ada", store::MailboxKind::Primary, 12);
  const int64_t id = *store::add_pending_op(
      *db, me, model::Op{model::Op::Flag{{"m1"}, model::FlagStatus::Flagged}});
  ASSERT_TRUE(store::record_op_failure(*db, id, "Connection refused").ok());

  GuiApp app(data);
  ASSERT_TRUE(app.find_window());
  const Picture before = app.stable_picture();
  EXPECT_TRUE(shows_failure(app, before));
  // The Discard button sits at the right end of the first row.
  bool gone = false;
  for (int y = 4; y < 120 && !gone; y += 4) {
    app.click(570, y);
    GuiApp::pause(60);
    gone = store::count_pending_ops(*db) == 0;
  }
  EXPECT_TRUE(gone);
  EXPECT_FALSE(shows_failure(app, app.stable_picture()));
}

}  // namespace
}  // namespace ui::testing
