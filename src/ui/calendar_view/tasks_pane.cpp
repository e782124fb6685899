// The To Do view: the quick-add box, the tasks grouped by when they are due,
// the flagged mail, and the view's ribbon groups.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "store/events.hpp"
#include "store/lists.hpp"
#include "ui/calendar/tasks.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/calendar_view/paint.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/format.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/mod/workspace.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/keys.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"

namespace ui::calendar {

namespace {

using reading::Family;

constexpr const char* kCircle = "\xee\x81\xb6";  // U+E076 circle

// A glyph button without a frame, in a colour.
bool glyph_button(const char* id, const char* glyph, theme::Color colour, const char* hover) {
  // The same glyph can stand in many places, so the caller's ID keeps the buttons apart, within
  // the ID the row has pushed.
  ImGui::PushID(id);
  widgets::ButtonLook look;
  look.frame_on_hover_only = true;
  look.text_colour = colour;
  const bool clicked = widgets::button(glyph, hover, look);
  ImGui::PopID();
  return clicked;
}

// Weekday, then month and day without leading zeros, as in "Fri 3/7".
std::string due_text(int64_t due) { return mod::format_local(mod::local_date(due), "%a %-m/%-d"); }

// Puts the star and the bin at the row's right end. It continues the line of the item drawn before
// it, so it must come last in the row.
void show_task_actions(mod::App& app, const model::Task& t, float right) {
  const theme::Palette& p = app.palette;
  const float w = ImGui::CalcTextSize(theme::icon::kTrash).x + ImGui::GetStyle().FramePadding.x * 2;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  // The offset counts from the window's left, so the stars line up whatever the length of the
  // titles. The bin's width stands for both buttons: with a right edge of 600, a width of 30 and a
  // gap of 8, the star starts at 532.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 2 * w - gap));
  if (glyph_button("star", theme::icon::kStar,
                   t.importance == model::Importance::High ? p.accent : p.text_faint, "Important"))
    star_task(app, t);
  ImGui::SameLine();
  if (glyph_button("delete", theme::icon::kTrash, p.text_faint, "Delete")) delete_task(app, t);
}

// The task must be a copy that survives the call: the row goes on reading it after its first
// button may have queued a change.
void show_task_row(mod::App& app, const model::Task& t, int64_t now, float right) {
  const theme::Palette& p = app.palette;
  // The task's own ID, not its position, so the buttons keep their identity when the task moves to
  // another group.
  ImGui::PushID(t.id.c_str());
  if (glyph_button("done", t.completed ? theme::icon::kCheck : kCircle,
                   t.completed ? p.green : p.text_muted, t.completed ? "Reopen" : "Complete"))
    toggle_task_done(app, t);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  widgets::text(t.title, t.completed ? std::optional(p.text_faint) : std::nullopt,
                paint::font(Family::Proportional, 14), 14);
  if (t.completed) {
    // Measures the last item, which has to be the title, so nothing may be drawn between the two.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const float mid = (a.y + b.y) / 2;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, mid), ImVec2(b.x, mid), theme::im(p.text_faint),
                                        1);
  }
  if (t.due) {
    ImGui::SameLine();
    // A task turns red once its due time is more than 86,400 seconds past: one due at 1,000,000 is
    // late when the clock passes 1,086,400. A completed task isn't shown as late.
    const bool late = !t.completed && *t.due < now - 86'400;
    widgets::text(due_text(*t.due), late ? p.red : p.text_muted);
  }
  show_task_actions(app, t, right);
  ImGui::PopID();
}

// Shows a flagged message in two lines, the subject above the sender and date. The circle queues
// the flag's completion, and the subject opens the message in its folder.
void show_flagged_row(mod::App& app, const store::Message& m) {
  const theme::Palette& p = app.palette;
  ImGui::PushID(m.id.c_str());
  if (glyph_button("complete", kCircle, p.text_muted, "Mark complete"))
    mod::queue_op_for_item(app, m, model::FlagStatus::Complete);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  widgets::text(theme::icon::kFlag, p.red);
  ImGui::SameLine();
  // Groups the two lines so the second starts under the subject instead of at the row's left edge.
  ImGui::BeginGroup();
  widgets::ButtonLook look;
  look.frame_on_hover_only = true;
  look.font = paint::font(Family::Medium, 13.5f);
  look.size = 13.5f;
  const std::string subject = m.subject.empty() ? "(no subject)" : m.subject;
  if (widgets::button(subject, "Open in Mail", look)) open_flagged(app, m);
  // Falls back to the address when the sender has no name.
  widgets::text((m.from_name.empty() ? m.from_addr : m.from_name) + " \xc2\xb7 " +
                    mod::list_date_text(m.received, paint::now(app)),
                p.text_muted, nullptr, 12);
  // The group becomes the last item, and show_task_groups reads its height right after this
  // function returns. An item drawn after it here would change that measure.
  ImGui::EndGroup();
  ImGui::PopID();
}

// A row out of sight only takes its place: long lists stay cheap to draw.
bool skipped_row(float height) {
  // A width of 1 is enough for the test, since what matters is whether the row has scrolled out
  // above or below.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (ImGui::IsRectVisible(at, ImVec2(at.x + 1, at.y + height))) return false;
  ImGui::Dummy(ImVec2(1, height));
  return true;
}

// Groups the tasks anew each frame, so the indexes fit the current v.tasks and a task changes
// group as time passes. Both lists skip the drawing of rows out of sight.
void show_task_groups(mod::App& app) {
  TasksView& v = app.actions.tasks;
  const theme::Palette& p = app.palette;
  const int64_t now = paint::now(app);
  const TaskGroups groups = group_tasks(v.tasks, now);
  const float right = ImGui::GetContentRegionMax().x;
  ImFont* bold = paint::font(Family::Bold, 13);
  for (size_t g = 0; g < groups.size(); ++g) {
    // An empty group gets no heading, and the completed one also needs the view's switch. The
    // labels are read by the same index as the groups, so both must keep the order of TaskGroup.
    if (groups[g].empty()) continue;
    if (g == static_cast<size_t>(TaskGroup::Completed) && !v.show_completed) continue;
    widgets::text(std::string(kTaskGroupLabels[g]) + "  " + std::to_string(groups[g].size()),
                  g == static_cast<size_t>(TaskGroup::Overdue) ? p.red : p.text_muted, bold, 13);
    for (const size_t i : groups[g]) {
      if (skipped_row(ImGui::GetFrameHeight())) continue;
      // A copy: a click queues a change that reloads the list.
      const model::Task t = v.tasks[i];
      show_task_row(app, t, now, right);
    }
    ImGui::Dummy(ImVec2(0, 10));
  }
  if (!v.flagged.empty()) {
    widgets::text("Flagged email  " + std::to_string(v.flagged.size()), p.text_muted, bold, 13);
    // Its height as last drawn, for the rows out of sight.
    static float flagged_height = 0;
    for (size_t i = 0; i < v.flagged.size(); ++i) {
      // Zero means no row was measured yet, so the first one is drawn in any case and gives the
      // height for the rest.
      if (flagged_height > 0 && skipped_row(flagged_height)) continue;
      const store::Message m = v.flagged[i];
      show_flagged_row(app, m);
      flagged_height = ImGui::GetItemRectSize().y;
    }
  }
}

// Enter would end the box's editing, and the focus given back a frame
// later would miss the next task's first letters: the box keeps the
// keyboard, Enter is taken before it sees it, and the box is emptied in
// place once the task is stored.
void show_quick_task(mod::App& app) {
  TasksView& v = app.actions.tasks;
  // Must give the same ID as the box below, so both calls have to be made under the same ID stack.
  const ImGuiID id = ImGui::GetID("##quick-task");
  const bool editing = ImGui::GetActiveID() == id;
  bool entered = false;
  // Either Enter key counts, and just while the box has the keyboard. Once one is taken the other
  // is not looked at, so a frame adds one task at most.
  for (const int key :
       {ImGui::GetKeyIndex(ImGuiKey_Enter), ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)})
    if (editing && !entered && widgets::key_pressed(key)) {
      widgets::drop_key_press(key);
      entered = true;
    }
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 7));
  ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x, 560.0f));
  // The request is used up whether or not it is needed. SetKeyboardFocusHere acts on the next
  // widget, so it has to stand right before the box.
  if (std::exchange(v.focus_new, false) && !editing) ImGui::SetKeyboardFocusHere();
  ImGui::InputTextWithHint("##quick-task", "+  Add a task, then press Enter", &v.new_title);
  ImGui::PopStyleVar();
  // After the box: letters typed in this frame before Enter are in the title.
  if (entered && !util::trim_white_space(v.new_title).empty() && add_quick_task(app)) {
    // While being edited, the box works on ImGui's own buffer, so clearing v.new_title alone would
    // not empty it: the old text would be written back.
    if (ImGuiInputTextState* typed = ImGui::GetInputTextState(id)) {
      typed->ClearText();
      typed->ClearSelection();
      typed->InitialTextA.resize(1);
      typed->InitialTextA[0] = '\0';  // Escape brings back nothing stored
    }
  }
  if (v.quick_error) widgets::text(*v.quick_error, app.palette.red);
}

void show_task_list(mod::App& app) {
  widgets::text("To-Do List", std::nullopt, paint::font(Family::Bold, 20), 20);
  ImGui::Dummy(ImVec2(0, 8));
  show_quick_task(app);
  ImGui::Dummy(ImVec2(0, 10));
  if (ImGui::BeginChild("task-groups", ImVec2(0, 0), false)) show_task_groups(app);
  ImGui::EndChild();
}

}  // namespace

// Reloads both lists when they were never loaded or were marked stale. They are read separately,
// so a failure of one leaves it empty without costing the other.
void load_tasks(mod::App& app) {
  TasksView& v = app.actions.tasks;
  if (v.loaded && !app.actions.tasks_dirty) return;
  app.actions.tasks_dirty = false;
  v.loaded = true;
  v.tasks.clear();
  v.flagged.clear();
  if (!app.store) return;
  if (auto t = store::list_tasks(*app.store); t.ok()) v.tasks = std::move(t).value();
  // At most kFlaggedShown messages are asked for, and the heading's number counts those loaded.
  if (auto f = store::list_messages(*app.store, model::ListSource{model::ListSource::Flagged{}},
                                    false, kFlaggedShown);
      f.ok())
    v.flagged = std::move(f).value();
}

void show_tasks_pane(mod::App& app) {
  load_tasks(app);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::im4(app.palette.background));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(28, 18));
  // ImGui reads a child size of zero or less as relative to the space left, so the size is kept at
  // 1 or more.
  if (ImGui::BeginChild("tasks-pane", ImVec2(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)),
                        false, ImGuiWindowFlags_AlwaysUseWindowPadding))
    show_task_list(app);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

void tasks_ribbon_groups(mod::App& app, std::string_view group_id) {
  TasksView& v = app.actions.tasks;
  if (group_id == "tasks.new") {
    // Just leaves a request; show_quick_task takes it the next time it runs and moves the keyboard
    // to the box.
    if (widgets::icon_button("+", "New Task", "Ctrl+N", app.ribbon_memory.icons_only))
      v.focus_new = true;
  } else if (group_id == "tasks.show") {
    if (widgets::selectable("Show completed", v.show_completed))
      v.show_completed = !v.show_completed;
  }
}

// Returns true once the task is queued, which tells show_quick_task to empty its box. It returns
// false with no new message when quick_task yields nothing, and with quick_error set when queuing
// fails; the title is kept in both cases.
bool add_quick_task(mod::App& app) {
  TasksView& v = app.actions.tasks;
  auto task = quick_task(v.new_title, app.mailboxes, v.tasks, paint::now(app),
                         cached_id_taken(app, store::RecordKind::Task));
  if (!task) return false;
  auto queued = mod::queue_op(app, task->mailbox_id, model::Op{*task});
  if (!queued.ok()) {
    v.quick_error = std::move(queued).error().context("Couldn't add the task").full();
    return false;
  }
  // Cleared after the queue accepted the task, along with the message of an earlier failure.
  v.new_title.clear();
  v.quick_error.reset();
  return true;
}

// Queues the whole task with one field flipped. The list in memory isn't touched here; the row
// changes when the tasks are loaded again.
void toggle_task_done(mod::App& app, const model::Task& task) {
  model::Task changed = task;
  changed.completed = !task.completed;
  (void)mod::queue_op(app, task.mailbox_id, model::Op{changed});
}

// Works like toggle_task_done, with starred giving the new importance from the present one.
void star_task(mod::App& app, const model::Task& task) {
  model::Task changed = task;
  changed.importance = starred(task.importance);
  (void)mod::queue_op(app, task.mailbox_id, model::Op{changed});
}

// The operation names the list as well as the task, so both IDs are taken from the task as it was
// shown.
void delete_task(mod::App& app, const model::Task& task) {
  (void)mod::queue_op(app, task.mailbox_id,
                      model::Op{model::op::DeleteTask{task.id, task.list_id}});
}

// Goes to the message in three steps: show the surface, open the folder, select the message. The
// selection is made in the live list, so the folder has to be opened first.
void open_flagged(mod::App& app, const store::Message& message) {
  mod::show_surface(app, 0);
  std::string name;
  // Looks up the folder's name for the location. It stays empty when the mailbox or the folder
  // isn't among those known to the app.
  if (auto it = app.folders.find(message.mailbox_id); it != app.folders.end())
    for (const auto& f : it->second)
      if (f.id == message.folder_id) name = f.name;
  mod::open_live_location(app, model::ListSource{model::ListSource::Folder{message.folder_id}},
                          name, message.mailbox_id);
  mod::with_live_list(app, [&](mod::ListModel& m, const mod::ListContext& cx) {
    mod::select_message(m, cx, message.id, true);
    // Asks the list to bring the message into view, as it may lie far down in its folder.
    m.scroll_to_selection = true;
  });
}

}  // namespace ui::calendar
