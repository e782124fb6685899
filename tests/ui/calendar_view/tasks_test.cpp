// The To Do view: the due-date groups as a table (New York time), then its
// changes and its frames over the actions' scratch cache.
#include <gtest/gtest.h>

#include <algorithm>

#include "store/events.hpp"
#include "store/messages.hpp"
#include "ui/calendar/tasks.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/workspace.hpp"
#include "ui/ribbon_view/ribbon.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::calendar {
namespace {

using mod::testing::local_time;

// The title is derived from the id, so a test can find a row by its text: the task "done" draws as
// "Title done". Importance is not a parameter, so tests that depend on it set it on the returned
// task.
model::Task task(std::string id, std::optional<int64_t> due, bool completed = false,
                 int64_t mailbox = 1, std::string list = "tasks") {
  model::Task t;
  t.id = std::move(id);
  t.mailbox_id = mailbox;
  t.list_id = std::move(list);
  t.title = "Title " + t.id;
  t.due = due;
  t.completed = completed;
  return t;
}

TEST(TaskGroups, EachTaskLandsInOneGroupByItsDueTime) {
  mod::testing::use_zone("America/New_York");
  // Ten in the morning makes the two past cases telling. 23 hours back is 11:00 on March 11 and
  // still counts as Today, while 25 hours back, 9:00 on that same day, is Overdue. The cut
  // therefore lies between 23 and 25 hours before now, not at midnight.
  const int64_t now = local_time(2025, 3, 12, 10);
  const std::vector<model::Task> tasks = {
      task("23h-ago", now - 23 * 3600),
      task("25h-ago", now - 25 * 3600),
      task("end-of-today", local_time(2025, 3, 12, 23, 59, 59)),
      task("tomorrow", local_time(2025, 3, 13, 0, 0)),
      task("undated", std::nullopt),
      task("done-dated", now - 30 * 86'400, true),
      task("done-undated", std::nullopt, true),
  };
  const auto g = group_tasks(tasks, now);
  // Each group holds indexes into the vector that was passed in, not copies of the tasks, so they
  // mean something only against that same, unchanged vector. The ids come out in the group's own
  // order, and the comparisons below check that order too.
  auto ids = [&](TaskGroup group) {
    std::vector<std::string> out;
    for (size_t i : g[static_cast<size_t>(group)]) out.push_back(tasks[i].id);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(TaskGroup::Overdue), V{"25h-ago"});
  EXPECT_EQ(ids(TaskGroup::Today), (V{"23h-ago", "end-of-today"}));
  EXPECT_EQ(ids(TaskGroup::Upcoming), V{"tomorrow"});
  EXPECT_EQ(ids(TaskGroup::NoDate), V{"undated"});
  // Completion wins over the due time: "done-dated" was due 30 days ago and yet is not Overdue,
  // and "done-undated" stays out of NoDate.
  EXPECT_EQ(ids(TaskGroup::Completed), (V{"done-dated", "done-undated"}));
  // The end of today is its last second, inclusive. A task due at 23:59:59 belongs to Today, and
  // one due a second later, at 0:00 on March 13, is Upcoming.
  EXPECT_EQ(end_of_today(now), local_time(2025, 3, 12, 23, 59, 59));
}

TEST(TaskGroups, TheStarAndTheQuickAddRules) {
  // The star knows only High and not High. Starring a Low task and then unstarring it gives Low,
  // High, Normal, so the Low is not restored.
  EXPECT_EQ(starred(model::Importance::Low), model::Importance::High);
  EXPECT_EQ(starred(model::Importance::Normal), model::Importance::High);
  EXPECT_EQ(starred(model::Importance::High), model::Importance::Normal);

  std::vector<store::Mailbox> boxes(2);
  // The shared mailbox stands first on purpose: getting 9 and not 4 below shows that the primary
  // mailbox is picked by its kind, not by its position.
  boxes[0] = {4, "help@x", "Help", store::MailboxKind::Shared};
  boxes[1] = {9, "me@x", "Me", store::MailboxKind::Primary};
  EXPECT_FALSE(quick_task("   ", boxes, {}, 100));
  auto first = quick_task("  Buy milk ", boxes, {}, 100);
  ASSERT_TRUE(first);
  // The id is built from the time passed in, here 100, so the time alone does not tell apart two
  // tasks made in the same second.
  EXPECT_EQ(first->id, "local-t100");
  EXPECT_EQ(first->mailbox_id, 9);
  EXPECT_EQ(first->list_id, "default");
  EXPECT_EQ(first->title, "Buy milk");
  EXPECT_FALSE(first->due || first->completed);
  EXPECT_EQ(first->importance, model::Importance::Normal);
  // The list of the chosen mailbox's first task, never another account's.
  const std::vector<model::Task> tasks = {task("a", 5, false, 4, "help-list"),
                                          task("b", 6, false, 9, "my-list")};
  // The mailbox is settled first, then its list. Mailbox 9 is chosen, so "help-list" of mailbox 4
  // is passed over though it comes first. With only that task given, the list falls back to
  // "default", and with no mailboxes at all a task is still made, under mailbox 0.
  EXPECT_EQ(quick_task("x", boxes, tasks, 100)->list_id, "my-list");
  EXPECT_EQ(quick_task("x", boxes, {tasks[0]}, 100)->list_id, "default");
  EXPECT_EQ(quick_task("x", {}, {}, 100)->mailbox_id, 0);
}

class TodoView : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    install_editor_views();
  }
  // This is the live state inside the app, not a copy: tests write to it as the user's input would
  // and read it back after a frame. Don't hold a reference to an element of its task list across a
  // frame that reloads the list.
  TasksView& view() { return app_.actions.tasks; }
  void frame() { window_.frame(body_); }
  // Copies out just the changes, in the order the queue gives them, so tests can address them by
  // position and pick the type with std::get.
  std::vector<model::Op::Variant> ops() {
    std::vector<model::Op::Variant> out;
    for (const auto& p : queued()) out.push_back(p.op.value);
    return out;
  }
  // Writes straight to the cache and queues nothing, so a view that has already loaded doesn't
  // learn of it by itself. A failed ASSERT here leaves only this helper, and the calling test runs
  // on.
  void store_tasks(const std::vector<model::Task>& tasks) {
    ASSERT_TRUE(store::upsert_tasks(db(), tasks).ok());
  }

  ui::testing::TestWindow window_;
  std::function<void()> body_ = [this] { show_tasks_pane(app_); };
};

TEST_F(TodoView, TwoQuickAddsInOneSecondMakeTwoTasks) {
  frame();
  // A title of nothing but spaces queues no change, and the field keeps what was typed instead of
  // being cleared.
  view().new_title = "   ";
  add_quick_task(app_);
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(view().new_title, "   ");
  for (const char* title : {"First", "Second"}) {
    view().new_title = title;
    add_quick_task(app_);
    EXPECT_TRUE(view().new_title.empty());
    frame();  // the queued change reloads the list
  }
  ASSERT_EQ(view().tasks.size(), 2u);
  EXPECT_NE(view().tasks[0].id, view().tasks[1].id);
  EXPECT_EQ(ops().size(), 2u);
  // A group's heading is its name, two spaces and its count. Quick adds carry no due time, so both
  // tasks land under No date.
  EXPECT_TRUE(window_.find("No date  2"));
  EXPECT_TRUE(window_.find("First"));
}

TEST_F(TodoView, ACacheThatRefusesTheTaskKeepsTheTextAndSaysWhy) {
  frame();
  // The trigger makes each insert into the queue's table fail inside SQLite, so the add takes its
  // real failure path while the rest of the cache keeps working.
  exec(
      "CREATE TRIGGER no_queue BEFORE INSERT ON pending_ops BEGIN SELECT RAISE(ABORT, 'full'); "
      "END");
  view().new_title = "Buy milk";
  add_quick_task(app_);
  EXPECT_EQ(view().new_title, "Buy milk");
  EXPECT_TRUE(queued().empty());
  frame();
  const auto texts = window_.texts();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.starts_with("Couldn't add the task");
  })) << ::testing::PrintToString(texts);
  // The next add that goes through clears the text and the sentence.
  exec("DROP TRIGGER no_queue");
  // The title isn't set again: this add uses the text that the refused one left in the field.
  add_quick_task(app_);
  EXPECT_TRUE(view().new_title.empty());
  frame();
  for (const auto& t : window_.texts()) EXPECT_FALSE(t.starts_with("Couldn't add the task"));
  // Exactly one task shows that the refused attempt left no row of its own behind.
  ASSERT_EQ(view().tasks.size(), 1u);
  EXPECT_EQ(view().tasks[0].title, "Buy milk");
}

TEST_F(TodoView, LettersTypedRightAfterEnterGoToTheNextTask) {
  auto& io = ImGui::GetIO();
  // The cast matters for bytes above 127: where char is signed, they would turn into huge values
  // when widened to the unsigned int that ImGui takes.
  const auto typed = [&](const char* text) {
    for (const char* c = text; *c; ++c) io.AddInputCharacter(static_cast<unsigned char>(*c));
  };
  view().focus_new = true;
  // Two frames run before any typing because ImGui applies a keyboard focus request a frame after
  // it is made. Letters sent too early would not reach the field.
  frame();
  frame();
  typed("Quick one");
  frame();
  ASSERT_EQ(view().new_title, "Quick one");
  // Enter, then the next task's letters in the frames that follow it.
  io.KeysDown[ImGuiKey_Enter] = true;
  frame();
  // ImGui sees a key press in the change from up to down. Without this release, the second Enter
  // further on would count as the same key still held.
  io.KeysDown[ImGuiKey_Enter] = false;
  typed("Qu");
  frame();
  typed("ick two");
  frame();
  EXPECT_EQ(view().new_title, "Quick two");
  ASSERT_EQ(view().tasks.size(), 1u);
  EXPECT_EQ(view().tasks[0].title, "Quick one");
  // And that one is added the same way.
  io.KeysDown[ImGuiKey_Enter] = true;
  frame();
  io.KeysDown[ImGuiKey_Enter] = false;
  frame();
  EXPECT_TRUE(view().new_title.empty());
  EXPECT_EQ(view().tasks.size(), 2u);
}

TEST_F(TodoView, TheRowButtonsQueueTheirChanges) {
  auto open = task("open", now_ + 3600, false, me_);
  open.importance = model::Importance::Low;
  auto done = task("done", now_ - 3600, true, me_);
  done.importance = model::Importance::High;
  store_tasks({open, done});
  frame();
  EXPECT_TRUE(window_.find("Today  1"));
  // While completed tasks are hidden, the group's heading is left out as well as its rows.
  EXPECT_FALSE(window_.find("Completed  1"));
  EXPECT_FALSE(window_.find("Title done"));

  view().show_completed = true;
  frame();
  EXPECT_TRUE(window_.find("Completed  1"));
  EXPECT_TRUE(window_.find("Title done"));

  // No frame runs between these four calls, so positions 0 and 1 keep naming "open" and "done"
  // throughout. A frame in between would reload the list and could shift them.
  toggle_task_done(app_, view().tasks[1]);  // reopens
  star_task(app_, view().tasks[1]);         // High -> Normal
  star_task(app_, view().tasks[0]);         // Low -> High
  delete_task(app_, view().tasks[0]);
  const auto queued_ops = ops();
  ASSERT_EQ(queued_ops.size(), 4u);
  auto reopened = std::get<model::Op::UpsertTask>(queued_ops[0]);
  EXPECT_FALSE(reopened.completed);
  // The queued change carries the whole task, not just the changed field: reopening keeps the High
  // importance, which only the next change lowers.
  EXPECT_EQ(reopened.importance, model::Importance::High);
  EXPECT_EQ(std::get<model::Op::UpsertTask>(queued_ops[1]).importance, model::Importance::Normal);
  EXPECT_EQ(std::get<model::Op::UpsertTask>(queued_ops[2]).importance, model::Importance::High);
  EXPECT_EQ(std::get<model::Op::DeleteTask>(queued_ops[3]),
            (model::op::DeleteTask{"open", "tasks"}));
  frame();
  // The deleted task is gone from the cache as soon as its change is queued, and the reopened one
  // is what remains.
  EXPECT_EQ(view().tasks.size(), 1u);
}

TEST_F(TodoView, FlaggedMailIsCappedAndMarkCompleteDropsIt) {
  std::vector<store::Message> ms;
  // Each message is a second older than the one before, so f0 is the newest. Of the 502, the cap
  // of 500 leaves out f500 and f501.
  for (int i = 0; i < 502; ++i) {
    auto m = message("f" + std::to_string(i), me_, "inbox-a", now_ - 1000 - i);
    m.flag = model::FlagStatus::Flagged;
    ms.push_back(m);
  }
  upsert(ms);
  frame();
  ASSERT_EQ(view().flagged.size(), 500u);
  EXPECT_EQ(view().flagged.front().id, "f0");
  EXPECT_TRUE(window_.find("Flagged email  500"));
  mod::queue_op_for_item(app_, view().flagged.front(), model::FlagStatus::Complete);
  const auto queued_ops = ops();
  ASSERT_EQ(queued_ops.size(), 1u);
  EXPECT_EQ(std::get<model::op::Flag>(queued_ops[0]),
            (model::op::Flag{{"f0"}, model::FlagStatus::Complete}));
  frame();
  // Completing f0 takes it off the list at the next load, and f1, the next newest, moves to the
  // front.
  EXPECT_EQ(view().flagged.front().id, "f1");
}

TEST_F(TodoView, ATasksNoticeReloadsTheList) {
  frame();
  EXPECT_TRUE(view().tasks.empty());
  store_tasks({task("from-server", std::nullopt, false, me_)});
  frame();
  // The view doesn't look at the cache again on every frame. It keeps the list it loaded until
  // something marks it stale, here the engine's notice.
  EXPECT_TRUE(view().tasks.empty());
  mod::handle_engine_event(app_, engine::EngineEvent::TasksChanged{});
  frame();
  EXPECT_EQ(view().tasks.size(), 1u);
}

TEST_F(TodoView, TheRibbonGroupsAndCtrlN) {
  std::string group = "tasks.new";
  // The group is captured by reference, so assigning a new name below switches what the same
  // function draws.
  std::function<void()> ribbon = [&] { ribbon::show_ribbon(app_, group); };
  ASSERT_TRUE(window_.click("+  New Task", ribbon));
  EXPECT_TRUE(view().focus_new);
  group = "tasks.show";
  ASSERT_TRUE(window_.click("Show completed", ribbon));
  EXPECT_TRUE(view().show_completed);
  ASSERT_TRUE(window_.click("Show completed", ribbon));
  EXPECT_FALSE(view().show_completed);
}

}  // namespace
}  // namespace ui::calendar
