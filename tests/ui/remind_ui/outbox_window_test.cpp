// The Scheduled & Outbox content in a real window under Xvfb: a queued
// change the server hasn't taken shows its failed attempts, and its Discard
// takes it out of the queue.
#include <gtest/gtest.h>

#include <ctime>

#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store/scheduled.hpp"
#include "store/snooze.hpp"
#include "ui/support/gui_harness.hpp"
#include "ui/theme/palette.hpp"
#include "util/temp_dir.hpp"
#include "when/when.hpp"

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

TEST(RemindWindow, TypedTimeAndEnterSnoozeThenBringBackNow) {
  ASSERT_TRUE(ensure_display());
  util::TempDir dir;
  const std::filesystem::path data = dir.file("data");
  std::filesystem::create_directories(data);
  auto db = store::open((data / "cache.db").string());
  ASSERT_TRUE(db.ok()) << db.error().full();
  const int64_t me =
      *store::add_mailbox(*db, "ada@example.com", "Ada", store::MailboxKind::Primary, 12);
  store::Folder inbox, snoozed;
  inbox.id = "inbox-a";
  inbox.mailbox_id = me;
  inbox.name = "Inbox";
  inbox.well_known = "inbox";
  snoozed.id = "snoozed-a";
  snoozed.mailbox_id = me;
  snoozed.name = "Snoozed";
  ASSERT_TRUE(store::sync_folders(*db, me, {inbox, snoozed}).ok());
  store::Message m;
  m.id = "m1";
  m.mailbox_id = me;
  m.folder_id = "inbox-a";
  m.conversation_id = "c1";
  m.subject = "Quarterly numbers";
  m.received = 1'700'000'000;
  ASSERT_TRUE(store::upsert_messages(*db, {m}).ok());
  auto folder_of = [&] {
    auto got = store::get_message(*db, "m1");
    return got.ok() && *got ? (*got)->folder_id : std::string();
  };

  GuiApp app(data, {"remind", "m1"});
  ASSERT_TRUE(app.find_window());
  app.stable_picture();
  // Keys go where the pointer is (no window manager): rest it on the card.
  app.move_to(300, 90);
  for (const char* k : {"t", "o", "m", "o", "r", "r", "o", "w", "space", "9", "a", "m"})
    run({"xdotool", "key", "--delay", "30", k});
  run({"xdotool", "key", "Return"});
  // A loaded machine can take many seconds to draw the typed keys.
  for (int i = 0; i < 300 && folder_of() != "snoozed-a"; ++i) GuiApp::pause(100);
  auto rows = store::list_snoozed(*db);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].origin_folder, "inbox-a");
  // The typed time, not the first preset.
  EXPECT_EQ((*rows)[0].due, when::parse("tomorrow 9am", std::time(nullptr))->at);

  // "Bring back now" is the first button at the top left.
  app.stable_picture();
  for (int y = 4; y < 40 && folder_of() != "inbox-a"; y += 4) {
    app.click(30, y);
    GuiApp::pause(80);
  }
  EXPECT_EQ(folder_of(), "inbox-a");
  EXPECT_TRUE(store::list_snoozed(*db)->empty());
}

}  // namespace
}  // namespace ui::testing
