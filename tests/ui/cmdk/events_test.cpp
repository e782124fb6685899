// The engine's unsubscribe and saved-attachment answers as the window shows
// them.
#include <gtest/gtest.h>

#include "ui/mod/actions_fixture.hpp"

namespace ui::mod {
namespace {

using testing::Ids;

// Feeds engine events straight into handle_engine_event and checks what reaches the user: one
// toast for each unsubscribe answer, and a page handed to the host for the web-page kind alone.
// The four outcomes run on one App, so toasts and opened pages are cleared before each, while the
// queued operations pile up from case to case.
class Answers : public testing::Actions {};

TEST_F(Answers, UnsubscribeOutcomesAndSavedFilesBecomeToasts) {
  using K = engine::UnsubscribeOutcome::Kind;
  using E = engine::EngineEvent;
  const struct {
    K kind;
    const char* text;
    const char* toast;
    bool error;
  } cases[] = {
      {K::Accepted, "lists.example.com", "Unsubscribed. lists.example.com accepted the request.",
       false},
      {K::RequestSent, "leave@example.com", "Unsubscribe request sent to leave@example.com", false},
      {K::WebPage, "https://example.com/out",
       "This list only offers a web page: opened it in your browser to finish", false},
      {K::Failed, "no way out", "Couldn't unsubscribe: no way out", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toast);
    app_.toasts.clear();
    host_.opened.clear();
    // A mailto unsubscribe queued a message meanwhile.
    exec("INSERT INTO pending_ops (mailbox_id, op, created) VALUES (1, '{}', 0)");
    handle_engine_event(app_, E::UnsubscribeResult{{c.kind, c.text}});
    ASSERT_EQ(app_.toasts.size(), 1u);
    EXPECT_EQ(app_.toasts[0].text, c.toast);
    EXPECT_EQ(app_.toasts[0].kind == ToastKind::Error, c.error);
    EXPECT_EQ(host_.opened, c.kind == K::WebPage ? Ids{c.text} : Ids{});
    // Compared with the table and not with a fixed number: each turn inserts one more row before
    // its event, so a count left from the turn before no longer matches.
    EXPECT_EQ(app_.pending_count, store::count_pending_ops(db()));
  }
  app_.toasts.clear();
  handle_engine_event(app_, E::AttachmentSaved{"/home/ada/Downloads/report (1).pdf"});
  EXPECT_EQ(toast_texts(), Ids{"Saved to /home/ada/Downloads/report (1).pdf"});
}

}  // namespace
}  // namespace ui::mod
