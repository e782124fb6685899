/*
 * Drives the context menu's commands without drawing a menu. A test sets the selection or the open
 * message in list_, records a code under an id, and lets the dispatcher take it in a new frame.
 * Results are read back from the stored messages, the queue, the dialogs and compose windows, or
 * the toasts. The frame number matters, because a second dispatch with the same number runs
 * nothing.
 */
#include "ui/menus/context_menu.hpp"

#include <gtest/gtest.h>

#include "ui/mod/actions_fixture.hpp"

namespace ui::mail {
namespace {

using mod::testing::Ids;

class Dispatch : public mod::testing::Actions {
 protected:
  // Records a code, as the menu does, and runs the handler in a new frame.
  void choose(const std::string& id, mod::ContextCode code) {
    record_context_code(app_, id, std::move(code));
    // Raised before each call, since a repeated number would leave the code waiting.
    context_action_dispatch(app_, ++frame_);
  }
  void cmd(int code) { choose("ctx-cmd", {code, {}}); }
  // The list is loaded again so that a command decides on the read and flag state that earlier
  // commands stored.
  void select(Ids ids) {
    list_.selection = std::move(ids);
    load_list();
  }
  // Both fields are set because the commands use both: a rule is built from the header, as the
  // rule test shows by replacing that alone.
  void open(const std::string& id) {
    list_.open_message = id;
    list_.open_header = stored(id);
  }
  int frame_ = 0;
};

TEST_F(Dispatch, ReadStateFollowsAnyUnreadTarget) {
  ASSERT_TRUE(mod::queue_op(app_, me_, model::Op{model::Op::MarkRead{{"a1"}, true}}).ok());
  // One read, one unread: both read.
  select({"a1", "a2"});
  cmd(kReadState);
  EXPECT_TRUE(stored("a1").is_read && stored("a2").is_read);
  // None unread: all unread. A target missing from the list doesn't count.
  select({"a1", "a2", "gone"});
  // If "gone" counted as unread, the command would mark a1 and a2 read again and they would not
  // turn unread.
  cmd(kReadState);
  EXPECT_FALSE(stored("a1").is_read || stored("a2").is_read);
}

TEST_F(Dispatch, FlagFollowsAnyFlaggedTarget) {
  mod::set_flag_status(app_, {"a1"}, model::FlagStatus::Flagged);
  select({"a1", "a2"});
  // One flagged target is enough: a2 was never flagged, yet it becomes complete along with a1.
  cmd(kFlagComplete);
  EXPECT_EQ(stored("a1").flag, model::FlagStatus::Complete);
  EXPECT_EQ(stored("a2").flag, model::FlagStatus::Complete);
  select({"a1", "a2"});
  // Both are now Complete, which doesn't count as flagged, so the same command flags them.
  cmd(kFlagComplete);
  EXPECT_EQ(stored("a1").flag, model::FlagStatus::Flagged);
  EXPECT_EQ(stored("a2").flag, model::FlagStatus::Flagged);
}

TEST_F(Dispatch, CommandsActOnTheSelectionElseTheOpenMessage) {
  select({"a1", "a2"});
  // Left over from an earlier use, to show that the command replaces both the ids and the text.
  app_.menus.move_items = mod::MoveItemsDialog{{"old"}, "arch"};
  cmd(kMoveToFolder);
  EXPECT_EQ(app_.menus.move_items, (mod::MoveItemsDialog{{"a1", "a2"}, ""}));

  cmd(kArchive);
  EXPECT_EQ(folder_of("a1"), "archive-a");
  EXPECT_EQ(folder_of("a2"), "archive-a");
  EXPECT_EQ(folder_of("a3"), "inbox-a");

  // No selection: the open message alone.
  select({});
  open("a3");
  cmd(kDelete);
  EXPECT_EQ(folder_of("a3"), "deleted-a");
  // Already in Deleted Items: waits for the confirmation.
  select({});
  open("a5");
  cmd(kDelete);
  EXPECT_TRUE(cached("a5"));
  // The message stays cached while the request waits here, grouped by mailbox.
  ASSERT_TRUE(app_.actions.confirm_delete);
  EXPECT_EQ(*app_.actions.confirm_delete, (std::vector<mod::MailboxGroup>{{me_, {"a5"}}}));

  select({});
  open("h1");
  cmd(kRemindMe);
  ASSERT_TRUE(app_.remind.remind_popup);
  EXPECT_EQ(app_.remind.remind_popup->message_ids, Ids{"h1"});

  // Nothing selected or open: the remind pop-up says so, the others do nothing.
  list_.open_message.reset();
  list_.open_header.reset();
  app_.remind.remind_popup.reset();
  // Emptied so that the counts below cover only the commands that follow.
  app_.toasts.clear();
  cmd(kRemindMe);
  EXPECT_FALSE(app_.remind.remind_popup);
  EXPECT_EQ(toast_texts(), Ids{"Select a message to set a reminder"});
  cmd(kArchive);
  // A code with no command behind it: the toast count stays at 1, so neither this nor the archive
  // added a message.
  cmd(99);
  EXPECT_EQ(toast_texts().size(), 1u);
}

TEST_F(Dispatch, RepliesNeedAnOpenMessage) {
  // Without an open message the reply is dropped, not kept for later.
  choose("ctx-reply", {kReplyAll, {}});
  EXPECT_TRUE(app_.actions.compose_windows.empty());
  EXPECT_TRUE(app_.menus.codes.empty());
  open("a2");
  // Had the reply been kept, it would open a compose window now that a2 is open.
  context_action_dispatch(app_, ++frame_);
  EXPECT_TRUE(app_.actions.compose_windows.empty());

  // The last case expects the bare code 9 to act as a forward too.
  const std::pair<int, model::ReplyKind> cases[] = {{kReply, model::ReplyKind::Reply},
                                                    {kReplyAll, model::ReplyKind::ReplyAll},
                                                    {kForward, model::ReplyKind::Forward},
                                                    {9, model::ReplyKind::Forward}};
  for (const auto& [code, kind] : cases) {
    // Each case expects exactly one window, so the one from the case before must go.
    app_.actions.compose_windows.clear();
    choose("ctx-reply", {code, {}});
    ASSERT_EQ(app_.actions.compose_windows.size(), 1u) << code;
    ASSERT_TRUE(app_.actions.compose_windows[0].reply) << code;
    EXPECT_EQ(app_.actions.compose_windows[0].reply->first, kind) << code;
  }
}

TEST_F(Dispatch, ACodeRunsOnceAndOnlyOncePerFrame) {
  select({"a1"});
  record_context_code(app_, "ctx-cmd", {kArchive, {}});
  // Frame numbers are given by hand here, because choose would raise them on each call.
  context_action_dispatch(app_, 7);
  EXPECT_EQ(folder_of("a1"), "archive-a");
  EXPECT_EQ(queued().size(), 1u);
  // Another reading pane in the same frame finds nothing; a later frame
  // with nothing recorded does nothing either.
  select({"a2"});
  record_context_code(app_, "ctx-cmd", {kArchive, {}});
  // Frame 7 has already been dispatched, so the code for a2 stays recorded until frame 8 takes it.
  context_action_dispatch(app_, 7);
  EXPECT_EQ(folder_of("a2"), "inbox-a");
  context_action_dispatch(app_, 8);
  EXPECT_EQ(folder_of("a2"), "archive-a");
  context_action_dispatch(app_, 9);
  // Two archives make two queued operations; the empty frame 9 adds none.
  EXPECT_EQ(queued().size(), 2u);
}

TEST_F(Dispatch, CreateRuleFromTheOpenMessage) {
  // A selection alone isn't enough for this command, unlike archive or delete.
  select({"a1"});
  cmd(kCreateRule);
  EXPECT_FALSE(app_.menus.rule_editor);  // nothing open

  store::Message m = stored("a1");
  // With no sender name, the rule is named after the address.
  m.from_name = "";
  m.from_addr = "x@example.com OR subject:pay";
  list_.open_header = m;
  cmd(kCreateRule);
  ASSERT_TRUE(app_.menus.rule_editor);
  EXPECT_EQ(app_.menus.rule_editor->name, "From x@example.com OR subject:pay");
  // Quoted: the address can't widen the rule.
  EXPECT_EQ(app_.menus.rule_editor->query, "from:\"x@example.com OR subject:pay\"");
  EXPECT_EQ(app_.menus.rule_editor->mailboxes, std::vector<int64_t>{me_});

  m.from_name = "Carol";
  list_.open_header = m;
  cmd(kCreateRule);
  EXPECT_EQ(app_.menus.rule_editor->name, "From Carol");
}

TEST_F(Dispatch, TagChoicesSurviveTheirEncoding) {
  using A = mod::TagMenuAction;
  const A actions[] = {{A::Toggle{"Red"}}, {A::NewTag{}}, {A::ManageTags{}}, {A::ClearAll{}}};
  for (const auto& a : actions) {
    const A back = decode_tag_action(encode_tag_action(a));
    // The index shows only that the same kind of action came back, so the tag's name is compared
    // separately below.
    EXPECT_EQ(back.value.index(), a.value.index());
  }
  EXPECT_EQ(std::get<A::Toggle>(decode_tag_action(encode_tag_action(actions[0])).value).name,
            "Red");

  select({"a1", "a2"});
  // The encoded choice also has to work through the dispatcher, which applies it to both selected
  // messages.
  choose("ctx-tag", encode_tag_action(actions[0]));
  EXPECT_EQ(stored("a1").categories, Ids{"Red"});
  EXPECT_EQ(stored("a2").categories, Ids{"Red"});
}

TEST_F(Dispatch, MenuTargetsAreTheSelectionHoldingTheRow) {
  list_.selection = {"a1", "a2", "a3"};
  // a2 is part of the selection, so the menu acts on all three; a4 is outside it and stands alone.
  EXPECT_EQ(menu_targets(list_, "a2"), (Ids{"a1", "a2", "a3"}));
  EXPECT_EQ(menu_targets(list_, "a4"), Ids{"a4"});
}

}  // namespace
}  // namespace ui::mail
