// The ribbon's built-in groups on an App over a scratch cache, with channels
// in place of the workers: what they show greyed, and what their controls do.
#include <gtest/gtest.h>

#include <algorithm>

#include "store/store.hpp"
#include "ui/cmdk/live_actions.hpp"
#include "ui/ribbon_view/effects.hpp"
#include "ui/ribbon_view/ribbon.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::ribbon {
namespace {

using ::ui::testing::TestWindow;

// Draws the groups against a live application state, so a click has its real effect there, in the
// cache or on the channels that the tests read back.
class BuiltIn : public cmdk::testing::LiveActions {
 protected:
  // Every group of a tab drawn one after another, as the ribbon does.
  std::function<void()> tab(std::string_view tab_id) {
    // Only the view of the tab's name is copied, so its text must outlive the returned function;
    // the tests pass literals.
    return [this, tab_id] {
      // The catalogue is built in each frame, so a test can change the ribbon's configuration and
      // see it in the next one.
      for (const auto& row : group_catalogue(app_.ribbon, tab_id)) {
        // Gives each group its own id scope, so equal labels in two groups remain separate
        // controls.
        ImGui::PushID(row.id.c_str());
        show_ribbon(app_, row.id);
        ImGui::PopID();
      }
    };
  }
  // The item whose text ends with the label (after its glyph and blanks).
  static const widgets::DrawnItem* item(const std::vector<widgets::DrawnItem>& items,
                                        std::string_view label) {
    // Matching the end keeps "Reply" from finding "Reply All". A menu's text goes on after its
    // label, so there the label may stand anywhere. The result points into the given list, which
    // must be kept while it is used.
    for (const auto& i : items)
      if (i.text.ends_with(label) ||
          (i.text.find(label) != std::string::npos && i.kind == widgets::DrawnItem::Kind::Menu))
        return &i;
    return nullptr;
  }
  std::vector<engine::SyncCommand::Variant> sync_sent() {
    std::vector<engine::SyncCommand::Variant> out;
    // Empties the channel, so a second call returns only what was sent in between. Tests call it
    // once at the start to drop earlier commands.
    for (auto c = sync_rx_.try_recv(); c.has_value(); c = sync_rx_.try_recv())
      out.push_back(c.value->value);
    return out;
  }
  std::optional<std::string> setting(const char* key) { return store::get_setting(db(), key); }

  TestWindow window_;
};

TEST_F(BuiltIn, WithoutASelectionTheMessageControlsAreGreyed) {
  app_.list.selection.clear();
  app_.list.open_message.reset();
  app_.list.open_header.reset();
  auto drawn = window_.frame(tab("mail"));
  for (const char* label : {"Delete", "Archive", "Remind", "Move", "Quick Steps", "Unread/Read",
                            "Tag", "Follow Up", "Reply", "Reply All", "Forward"}) {
    const auto* i = item(drawn, label);
    ASSERT_TRUE(i) << label;
    EXPECT_TRUE(i->disabled) << label;
  }
  for (const char* label : {"New Email", "Rules"}) {
    const auto* i = item(drawn, label);
    ASSERT_TRUE(i) << label;
    EXPECT_FALSE(i->disabled) << label;
  }
  size_t icon_only = 0;
  // These two buttons show only a glyph, so they are recognised by their hover text.
  for (const auto& i : drawn) {
    if (i.hover != "Undo  Ctrl+Z" && !i.hover.starts_with("Hide folder pane")) continue;
    EXPECT_FALSE(i.disabled) << i.hover;
    ++icon_only;
  }
  // Without the count the loop would also pass if neither button were drawn.
  EXPECT_EQ(icon_only, 2u);

  // A selection enables all but the answers, which need an open message.
  app_.list.selection = {"a1"};
  drawn = window_.frame(tab("mail"));
  EXPECT_FALSE(item(drawn, "Delete")->disabled);
  EXPECT_FALSE(item(drawn, "Follow Up")->disabled);
  EXPECT_TRUE(item(drawn, "Reply")->disabled);
  // The open message is a2 while a1 is selected: answers go by the open message and not by the
  // selection.
  app_.list.open_message = "a2";
  app_.list.open_header = stored("a2");
  drawn = window_.frame(tab("mail"));
  EXPECT_FALSE(item(drawn, "Reply All")->disabled);
}

TEST_F(BuiltIn, ArchiveMovesTheSelectionAndNewEmailPicksThePrimaryMailbox) {
  app_.list.selection = {"a1"};
  const auto drawn = window_.frame(tab("mail"));
  const auto* archive = item(drawn, "Archive");
  ASSERT_TRUE(archive);
  window_.click_at(*archive, tab("mail"));
  EXPECT_EQ(folder_of("a1"), "archive-a");

  // With no current mailbox the new message must choose its own sender.
  app_.current_mailbox.reset();
  // Puts the shared mailboxes first, so that simply taking the first one would give help_ and fail
  // the test.
  std::sort(app_.mailboxes.begin(), app_.mailboxes.end(), [](const auto& a, const auto& b) {
    return a.kind == store::MailboxKind::Shared && b.kind != store::MailboxKind::Shared;
  });
  ASSERT_EQ(app_.mailboxes.front().id, help_);
  new_email(app_);
  ASSERT_EQ(app_.actions.compose_windows.size(), 1u);
  EXPECT_EQ(app_.actions.compose_windows[0].from_mailbox, me_);
}

TEST_F(BuiltIn, ZoomStaysInItsRangeAndIsStored) {
  zoom(app_, 0.7f, false);
  EXPECT_FLOAT_EQ(app_.prefs.zoom, 0.7f);
  EXPECT_EQ(setting("zoom"), "0.7");
  // A full step from 1.95 would pass the upper end, so both the live value and the stored text
  // stop at 2.0.
  zoom(app_, 1.95f, true);
  EXPECT_FLOAT_EQ(app_.prefs.zoom, 2.0f);
  EXPECT_EQ(setting("zoom"), "2.0");
}

TEST_F(BuiltIn, UpdateFolderSyncsOnlyAShownFolder) {
  (void)sync_sent();
  // A unified list and a search aren't one folder, so updating them sends nothing.
  app_.list.list_source = model::ListSource{model::ListSource::Unified{"inbox"}};
  update_folder(app_);
  app_.list.list_source = model::ListSource{model::ListSource::Query{"from:ada"}};
  update_folder(app_);
  EXPECT_TRUE(sync_sent().empty());
  app_.list.list_source = model::ListSource{model::ListSource::Folder{"projects-a"}};
  update_folder(app_);
  const auto sent = sync_sent();
  ASSERT_EQ(sent.size(), 1u);
  const auto* folder = std::get_if<engine::SyncCommand::SyncFolder>(&sent[0]);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->folder_id, "projects-a");
}

TEST_F(BuiltIn, TheOutboxButtonShowsOnlyWithPendingChanges) {
  app_.pending_count = 3;
  auto drawn = window_.frame(tab("sendrecv"));
  EXPECT_TRUE(item(drawn, "Outbox / queue (3)"));
  app_.pending_count = 0;
  drawn = window_.frame(tab("sendrecv"));
  EXPECT_FALSE(item(drawn, "Outbox / queue ("));
  // With nothing pending there is no label at all, not one that shows 0.
  EXPECT_FALSE(outbox_label(0));
}

TEST_F(BuiltIn, WorkOfflineOffSyncsAndReplaysOnOnlySaysSo) {
  (void)sync_sent();
  (void)replays();
  set_work_offline(app_, true);
  EXPECT_TRUE(app_.offline->load());
  EXPECT_EQ(app_.status, "Working offline. Changes are queued.");
  // Going offline only sets the flag and the status. Coming back sends exactly one full sync and
  // one replay of the queued changes.
  EXPECT_TRUE(sync_sent().empty());
  EXPECT_EQ(replays(), 0u);

  set_work_offline(app_, false);
  EXPECT_FALSE(app_.offline->load());
  EXPECT_EQ(app_.status, "Back online \xe2\x80\x93 syncing\xe2\x80\xa6");
  const auto sent = sync_sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<engine::SyncCommand::SyncAll>(sent[0]));
  EXPECT_EQ(replays(), 1u);
}

TEST_F(BuiltIn, AUserGroupRunsItsCommandAndShowsItsNameWhileEmpty) {
  // Three cases: an empty group shows its name, an empty group without a name shows a fixed text,
  // and a filled group shows its buttons but leaves out the one whose command is unknown.
  app_.ribbon.groups = {
      CustomGroup{"custom.1", "Later", "mail", {}}, CustomGroup{"custom.2", "", "mail", {}},
      CustomGroup{"custom.3", "Go", "mail", {{"calendar", "  Go  "}, {"bogus", "X"}}}};
  auto drawn = window_.frame(tab("mail"));
  EXPECT_TRUE(item(drawn, "Later"));
  EXPECT_TRUE(item(drawn, "Empty group"));
  EXPECT_FALSE(item(drawn, "X"));
  // The two blanks are those between glyph and label. The stored label has blanks at its end too,
  // so this match also shows that it was trimmed.
  const auto* go = item(drawn, "  Go");
  ASSERT_TRUE(go);
  // The hover text is the shortcut of the calendar command, and the click below runs that command,
  // which switches to view 1.
  EXPECT_EQ(go->hover, "Ctrl+2");
  window_.click_at(*go, tab("mail"));
  EXPECT_EQ(app_.panes.current_view, 1);
}

}  // namespace
}  // namespace ui::ribbon
