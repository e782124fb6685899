// The modal windows drawn in a plain test window over a scratch cache.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "ui/dialogs/modal.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::dialogs {
namespace {

using mod::testing::Ids;

// Each test places a request in app_, draws frames and feeds in keys, text or clicks, then reads
// the outcome from app_, the cache or the queues. The dialogs keep their state in app_, so
// clearing a field there closes its window.
class DialogWindows : public mod::testing::Actions {
 protected:
  // Passed to every frame, key press and click, so the dialogs are drawn while the input is there
  // to be read.
  void draw() { show_dialogs(app_); }
  // The field takes the keyboard in the frame after the window opens.
  void open_frames() {
    // Letters typed before the second frame would find no field to land in.
    window_.frame([this] { draw(); });
    window_.frame([this] { draw(); });
  }
  void type(const std::string& text) {
    // One character a frame, so the dialog handles each letter separately. The text must be ASCII,
    // since every byte is handed over as a whole character.
    for (char c : text) {
      ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
      window_.frame([this] { draw(); });
    }
  }
  testing::TestWindow window_;
};

TEST_F(DialogWindows, MoveItemsTypeThreeLettersAndEnter) {
  app_.menus.move_items = mod::MoveItemsDialog{{"a1", "a2"}, ""};
  open_frames();
  const auto texts = window_.texts();
  EXPECT_EQ(texts.front(), "Move 2 item(s) to:");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Ada Lovelace"), texts.end());
  type("pro");
  // Typing down to a single match must not move anything yet; only Enter does.
  ASSERT_TRUE(app_.menus.move_items);
  EXPECT_EQ(app_.menus.move_items->filter, "pro");
  window_.key(ImGuiKey_Enter, [this] { draw(); });
  EXPECT_FALSE(app_.menus.move_items);
  EXPECT_EQ(folder_of("a1"), "projects-a");
  EXPECT_EQ(folder_of("a2"), "projects-a");
}

// No folder matches "zzz", so Enter has no target: the window stays and the message remains in its
// folder.
TEST_F(DialogWindows, MoveItemsEnterWithoutAMatchKeepsTheWindow) {
  app_.menus.move_items = mod::MoveItemsDialog{{"a1"}, ""};
  open_frames();
  type("zzz");
  window_.key(ImGuiKey_Enter, [this] { draw(); });
  ASSERT_TRUE(app_.menus.move_items);
  EXPECT_EQ(folder_of("a1"), "inbox-a");
}

TEST_F(DialogWindows, MoveItemsClickingAFolderMovesThere) {
  app_.menus.move_items = mod::MoveItemsDialog{{"a1"}, ""};
  open_frames();
  type("pro");
  // The one folder left stands on the line under its mailbox's heading,
  // while the filter box still holds the keyboard.
  const widgets::DrawnItem* heading = window_.find("Ada Lovelace");
  ASSERT_TRUE(heading);
  // The entry's rectangle is worked out from the heading: it starts one item gap below it and is
  // one text line high. A change of spacing between the two in the dialog would make the click
  // miss.
  const float line = ImGui::GetTextLineHeight(), gap = ImGui::GetStyle().ItemSpacing.y;
  widgets::DrawnItem entry;
  entry.min = ImVec2(heading->min.x, heading->max.y + gap);
  entry.max = ImVec2(heading->min.x + 60, heading->max.y + gap + line);
  window_.click_at(entry, [this] { draw(); });
  EXPECT_FALSE(app_.menus.move_items);
  EXPECT_EQ(folder_of("a1"), "projects-a");
}

// Escape counts as No and Enter as Yes. The same message is used for both, so it must still be
// cached after the Escape.
TEST_F(DialogWindows, PermanentDeleteEscapeKeepsEnterDeletes) {
  app_.actions.confirm_delete = std::vector<mod::MailboxGroup>{{me_, {"a5"}}};
  window_.frame([this] { draw(); });
  window_.key(ImGuiKey_Escape, [this] { draw(); });
  EXPECT_FALSE(app_.actions.confirm_delete);
  EXPECT_TRUE(cached("a5"));

  app_.actions.confirm_delete = std::vector<mod::MailboxGroup>{{me_, {"a5"}}};
  // Two frames without a key show that drawing alone never answers the question.
  window_.frame([this] { draw(); });
  window_.frame([this] { draw(); });
  EXPECT_TRUE(app_.actions.confirm_delete);  // undecided stays
  window_.key(ImGuiKey_Enter, [this] { draw(); });
  EXPECT_FALSE(app_.actions.confirm_delete);
  EXPECT_FALSE(cached("a5"));
  // The single operation comes from Enter, so Escape queued nothing.
  ASSERT_EQ(queued().size(), 1u);
}

// Unlike the permanent delete window, this one ignores both keys, so a stray Enter can't remove a
// mailbox.
TEST_F(DialogWindows, RemoveMailboxAnswersOnlyToItsButtons) {
  app_.menus.remove_mailbox = help_;
  window_.frame([this] { draw(); });
  window_.key(ImGuiKey_Enter, [this] { draw(); });
  window_.key(ImGuiKey_Escape, [this] { draw(); });
  EXPECT_TRUE(app_.menus.remove_mailbox);
  EXPECT_TRUE(*store::get_mailbox(db(), help_));
}

TEST_F(DialogWindows, KeyboardShortcutsShowsItsRowsUntilClosed) {
  app_.panes.keys.shortcuts_window = true;
  window_.frame([this] { draw(); });
  const auto texts = window_.texts();
  // 29 rows of two texts, then the note.
  ASSERT_EQ(texts.size(), 59u);
  // Row i puts its name at 2i and its keys at 2i + 1. The last row, 28, therefore ends at 57 and
  // the note follows at 58.
  EXPECT_EQ(texts[0], "New message");
  EXPECT_EQ(texts[57], "F1");
  EXPECT_EQ(texts[58], "On macOS, Ctrl shortcuts also work with \xe2\x8c\x98.");
  EXPECT_TRUE(app_.panes.keys.shortcuts_window);
}

TEST_F(DialogWindows, NewFolderCreateSendsOneRequest) {
  app_.actions.new_folder =
      mod::NewFolderDialog{"", {mod::FolderTarget::Kind::TopLevel, {}}, me_, {}, false};
  open_frames();
  type("Projects");
  window_.key(ImGuiKey_Enter, [this] { draw(); });
  // A sibling of that name: the error stays in the open dialog.
  ASSERT_TRUE(app_.actions.new_folder);
  EXPECT_EQ(app_.actions.new_folder->error, "A folder with that name already exists here.");
  EXPECT_TRUE(fast_commands().empty());
  // The frame without a request lets the first dialog's window go, so the second opens anew and
  // its field takes the keyboard again.
  app_.actions.new_folder.reset();
  window_.frame([this] { draw(); });
  app_.actions.new_folder =
      mod::NewFolderDialog{"", {mod::FolderTarget::Kind::TopLevel, {}}, me_, {}, false};
  open_frames();
  type(" Projects2 ");
  window_.key(ImGuiKey_Enter, [this] { draw(); });
  EXPECT_FALSE(app_.actions.new_folder);
  // Only the accepted name was sent, with its blanks trimmed; a missing parent_id means the top
  // level.
  const auto sent = fast_commands();
  ASSERT_EQ(sent.size(), 1u);
  const auto& action = std::get<engine::FastCommand::FolderAction>(sent[0]);
  const auto& create = std::get<engine::FolderChange::Create>(action.change.value);
  EXPECT_EQ(create.name, "Projects2");
  EXPECT_EQ(create.mailbox_id, me_);
  EXPECT_FALSE(create.parent_id);
}

// The title bar's close control of a shown window.
widgets::DrawnItem close_control(const char* title) {
  // Works out the control's centre from the style: with the window at x 100, 400 wide, padding 4
  // and font size 13, that is 100 + 400 - 4 - 6.5 = 489.5. The rectangle has no size, so a click
  // in its middle hits that point. An unknown title gives a default item.
  const ImGuiWindow* w = ImGui::FindWindowByName(title);
  widgets::DrawnItem item;
  if (!w) return item;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 centre(w->Pos.x + w->Size.x - style.FramePadding.x - ImGui::GetFontSize() / 2,
                      w->Pos.y + style.FramePadding.y + ImGui::GetFontSize() / 2);
  item.min = item.max = centre;
  return item;
}

// ImGui keeps a window's record after it stops being drawn, so finding it isn't enough; Active
// tells whether it was submitted in the latest frame.
bool shown(const char* title) {
  const ImGuiWindow* w = ImGui::FindWindowByName(title);
  return w && w->Active;
}

TEST_F(DialogWindows, SmartFolderWindowOpensTitledAndClosesWithItsControl) {
  // The menus' request starts a new one, over an edit that was open.
  app_.mail_views.smart_folder_editor = store::SmartFolder{"sf1", "Bills", "subject:bill"};
  window_.frame([this] { draw(); });
  EXPECT_TRUE(shown("Edit smart folder"));
  // One frame has to take the request, clear the flag and replace the open edit. The new folder's
  // empty id, where the edit had "sf1", goes with the other title.
  app_.menus.new_smart_folder = true;
  window_.frame([this] { draw(); });
  EXPECT_FALSE(app_.menus.new_smart_folder);
  ASSERT_TRUE(app_.mail_views.smart_folder_editor);
  EXPECT_TRUE(app_.mail_views.smart_folder_editor->id.empty());
  EXPECT_TRUE(shown("New smart folder"));
  EXPECT_FALSE(shown("Edit smart folder"));

  // A window that sizes itself settles in its second frame.
  window_.frame([this] { draw(); });
  // The control's place depends on the window's final width, so it is read only after the size has
  // settled.
  window_.click_at(close_control("New smart folder"), [this] { draw(); });
  EXPECT_FALSE(app_.mail_views.smart_folder_editor);
  // The click cleared the editor during its own frame; it takes one more for the window to be left
  // out.
  window_.frame([this] { draw(); });
  EXPECT_FALSE(shown("New smart folder"));
}

}  // namespace
}  // namespace ui::dialogs
