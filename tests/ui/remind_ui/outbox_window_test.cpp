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

// Whether a row shows the failure colour (the "{} attempt(s): {}" text) left
// of its Discard button.
bool shows_failure(const GuiApp& app, const Picture& p, const Control& discard) {
  const auto red = theme::light_palette().red;
  for (int y = discard.y0; y < discard.y1; ++y)
    for (int x = 0; x < discard.x0; ++x)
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
  const auto discard = app.find({"Discard"});
  ASSERT_TRUE(discard) << app.describe_controls();
  EXPECT_TRUE(shows_failure(app, app.stable_picture(), *discard));
  ASSERT_TRUE(app.click_on({"Discard"}));
  EXPECT_TRUE(wait_for([&] { return store::count_pending_ops(*db) == 0; }));
  EXPECT_TRUE(app.gone({"Discard"})) << app.describe_controls();
  EXPECT_FALSE(shows_failure(app, app.stable_picture(), *discard));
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
  // Keys go where the pointer is (no window manager): rest it on the card's
  // field.
  const auto field = app.find({"##when-phrase", "when"});
  ASSERT_TRUE(field) << app.describe_controls();
  app.settle();
  app.move_to(field->x(), field->y());
  // One key a frame: a loaded machine's long frame would take in a press
  // and its release together and miss the letter. The field's text is
  // copied back before Return; a key that was lost all the same is typed
  // again over it.
  const std::string phrase = "tomorrow 9am";
  bool typed = false;
  for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
    if (attempt) run({"xdotool", "key", "--delay", "30", "ctrl+a"});
    for (const char* k : {"t", "o", "m", "o", "r", "r", "o", "w", "space", "9", "a", "m"}) {
      run({"xdotool", "key", "--delay", "30", k});
      app.settle(std::chrono::seconds(3));
    }
    for (int look = 0; look < 5 && !typed; ++look) {
      run({"xdotool", "key", "--delay", "30", "ctrl+a"});
      app.settle(std::chrono::seconds(3));
      run({"xdotool", "key", "--delay", "30", "ctrl+c"});
      app.settle(std::chrono::seconds(3));
      typed = app.clipboard() == phrase;
      if (!typed) GuiApp::pause(200);
    }
    if (typed) run({"xdotool", "key", "--delay", "30", "End"});
  }
  ASSERT_TRUE(typed) << "the field never held \"" << phrase << "\"";
  app.settle(std::chrono::seconds(3));
  run({"xdotool", "key", "Return"});
  // A loaded machine can take many seconds to draw the typed keys.
  wait_for([&] { return folder_of() == "snoozed-a"; }, std::chrono::seconds(30));
  auto rows = store::list_snoozed(*db);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].origin_folder, "inbox-a");
  // The typed time, not the first preset.
  EXPECT_EQ((*rows)[0].due, when::parse(phrase, std::time(nullptr))->at);

  // The snooze bar's button, once the card is gone: the frame that closes
  // the card draws the bar once where the toolkit first puts a window.
  ASSERT_TRUE(app.gone({"##when-phrase", "when"})) << app.describe_controls();
  ASSERT_TRUE(app.click_on({"Bring back now", "Snooze bar"}));
  wait_for([&] { return folder_of() == "inbox-a"; });
  EXPECT_EQ(folder_of(), "inbox-a");
  EXPECT_TRUE(store::list_snoozed(*db)->empty());
}

}  // namespace
}  // namespace ui::testing
