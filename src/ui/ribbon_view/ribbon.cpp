/*
 * Draws the ribbon band and the window that customises it, both afresh every frame. The band runs
 * from ribbon_band through ribbon_body and ribbon_groups to group_cell, which places a group, and
 * show_ribbon, which picks its drawing function by the id's prefix. Clicks leave as command ids
 * through run, as a GroupAction through carry_out, or through a setter. app.ribbon_memory carries
 * measured sizes and the band's rectangle into the next frame, so a layout rests on earlier
 * measurements and asks for a repaint when one changes. The menu and the window edit a copy of
 * app.ribbon and hand it to take_changes. install_ribbon hooks the band and the window into the
 * shell and the modal host.
 */
#include "ui/ribbon_view/ribbon.hpp"

#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/calendar/editor_shown.hpp"
#include "ui/calendar/people.hpp"
#include "ui/cmdk/commands.hpp"
#include "ui/cmdk/run.hpp"
#include "ui/cmdk/search.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/menus/dropdowns.hpp"
#include "ui/panes/tree.hpp"
#include "ui/probe/probe.hpp"
#include "ui/ribbon/catalogue.hpp"
#include "ui/ribbon/config.hpp"
#include "ui/ribbon/groups.hpp"
#include "ui/ribbon_view/effects.hpp"
#include "ui/shell/shell.hpp"
#include "ui/tags_ui/tags_ui.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::ribbon {

namespace {

using mod::App;
namespace g = theme::icon;

constexpr const char* kCustomizeHover =
    "Customize the ribbon: show, hide and reorder groups, or add your own buttons. Right-clicking "
    "the ribbon opens this too.";

void next() { ImGui::SameLine(); }

// Belongs to the item submitted just before, so it has to follow that widget directly. The text
// goes through "%s" so that a percent sign in it is not read as a format.
void hover(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// Text sits higher than framed widgets by default; the alignment call puts it on the baseline of
// the buttons in the same row.
void muted(App& app, std::string_view s) {
  ImGui::AlignTextToFramePadding();
  widgets::text(s, app.palette.text_muted);
}

// The People view keeps no selected contact yet.
bool contact_selected(const App& app) {
  const auto& people = app.actions.people;
  return calendar::find_contact(people.contacts, people.selected) != nullptr;
}

// Reads the per-frame flag rather than app.ribbon: ribbon_groups sets it before the groups are
// drawn and clears it afterwards, so outside that span this answers false.
bool icons_only(const App& app) { return app.ribbon_memory.icons_only; }

std::string_view shown_tab(const App& app) {
  return shown_tab_id(app.ribbon_tab, app.panes.current_view);
}

// --- the built-in groups -------------------------------------------------

void mail_group(App& app, std::string_view id) {
  const bool io = icons_only(app);
  // Stays default-constructed in the branches that act by themselves, and carry_out at the end
  // receives it either way.
  GroupAction action;
  if (id == "mail.new") {
    const theme::Color white = theme::rgb(0xFFFFFF);
    if (widgets::button(std::string(g::kMailPlus) + "  New Email", "New message  (Ctrl+N)",
                        {.fill = app.palette.accent, .text_colour = white}))
      new_email(app);
    // With no spacing, the 4-point dummy becomes part of the group and so of the width that
    // group_cell measures.
    ImGui::SameLine(0, 0);
    ImGui::Dummy(ImVec2(4, 0));
  } else if (id == "mail.delete") {
    action = delete_group(group_targets(app), io);
  } else if (id == "mail.respond") {
    action = respond_group(message_open(app), io);
  } else if (id == "mail.move") {
    MailMenus menus;
    // The menu callbacks get their messages as an argument when they are called; only app is
    // captured, by reference.
    menus.move = [&app](const std::vector<std::string>& t) { mail::move_menu(app, t); };
    menus.quick_steps = [&app](const std::vector<std::string>& t) {
      mail::quick_steps_menu(app, t);
    };
    move_group(group_targets(app), menus);
  } else if (id == "mail.tags") {
    // Taken once, so the tags menu and the group's buttons work on the same messages.
    const auto targets = group_targets(app);
    MailMenus menus;
    menus.tags = tags_ui::ribbon_tags_menu(app, targets);
    menus.follow_up = [&app](const std::vector<std::string>& t) { mail::follow_up_menu(app, t); };
    action = tags_group(targets, app.list.messages, menus, io);
  } else if (id == "mail.rules") {
    widgets::menu_button(g::kZap, "Rules", "", [&app] { mail::rules_menu(app); });
  } else if (id == "mail.undo") {
    if (widgets::icon_button(g::kUndo, "", "Undo  Ctrl+Z")) run(app, "undo");
    next();
    if (widgets::icon_button(g::kPanelLeft, "",
                             app.panes.show_folder_pane ? "Hide folder pane  (Ctrl+Shift+B)"
                                                        : "Show folder pane  (Ctrl+Shift+B)"))
      run(app, "folders");
  }
  carry_out(app, action);
}

// A layout's button, drawn chosen in the accent's tint while the panes show
// that layout, as `widgets::selectable` draws the tab's other choices.
bool layout_button(const char* glyph, std::string_view label, std::string_view hover, bool io,
                   bool current) {
  // The two colours pushed here are popped under the same condition right after the button; a
  // count that differs would leave ImGui's style stack unbalanced.
  if (current) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_HeaderActive]);
    ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_CheckMark]);
  }
  const bool clicked = widgets::icon_button(glyph, label, hover, io);
  if (current) ImGui::PopStyleColor(2);
  // Reports the text as drawn, the glyph alone in icons-only mode, and the button's rectangle. The
  // rectangle is that of the last item, so no other widget may come between the button and this
  // call.
  if (probe::enabled()) {
    const std::string shown =
        io ? std::string(glyph) : std::string(glyph) + "  " + std::string(label);
    probe::note(shown, {}, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), false, current);
  }
  return clicked;
}

void view_group(App& app, std::string_view id) {
  const bool io = icons_only(app);
  if (id == "view.layout") {
    using P = panes::Preset;
    // Read once before the buttons, so all three compare against the same layout even when one of
    // them is clicked and changes it.
    const P preset = panes::current_preset(app.panes.workspace);
    muted(app, "Layout");
    next();
    if (layout_button(g::kLayoutPanelLeft, "Single", "One pane", io, preset == P::Single))
      run(app, "layout_single");
    next();
    if (layout_button(g::kColumns, "Mailboxes Side by Side",
                      "Your inbox next to each shared mailbox's inbox", io,
                      preset == P::MailboxesSideBySide))
      run(app, "layout_mailboxes");
    next();
    if (layout_button(g::kCalendarDays, "Mail + Today", "Mail with today's calendar on the right",
                      io, preset == P::MailAndToday))
      run(app, "layout_cal");
    next();
    if (widgets::icon_button(g::kSplitRight, "", "Split right  (Ctrl+\\)")) run(app, "split_right");
    next();
    if (widgets::icon_button(g::kSplitDown, "", "Split down  (Ctrl+Shift+\\)"))
      run(app, "split_down");
    next();
    widgets::check_box(std::string(g::kPanelLeft) + "  Folders", app.panes.show_folder_pane);
    next();
    // A local copy: the check box flips it, and the real change is made by set_upcoming_shown.
    bool upcoming = app.agenda.show;
    if (widgets::check_box(std::string(g::kCalendarDays) + "  Upcoming", upcoming))
      set_upcoming_shown(app, upcoming);
    hover("Meetings, events and likely events from your mail");
  } else if (id == "view.reading") {
    muted(app, "Reading Pane:");
    using P = mod::ReadingPanePos;
    const std::pair<const char*, P> choices[] = {
        {"Right", P::Right}, {"Bottom", P::Bottom}, {"Off", P::Off}};
    for (const auto& [label, pos] : choices) {
      next();
      if (widgets::selectable(label, app.mail_views.reading_pane == pos, true))
        set_reading_pane(app, pos);
    }
  } else if (id == "view.conversations") {
    bool on = app.list.conversations;
    if (widgets::check_box(std::string(g::kMessageSquare) + "  Show as Conversations", on))
      set_conversations(app, on);
  } else if (id == "view.density") {
    muted(app, "Density:");
    next();
    if (widgets::selectable("Comfortable", !app.mail_views.compact, true)) set_compact(app, false);
    next();
    if (widgets::selectable("Compact", app.mail_views.compact, true)) set_compact(app, true);
  } else if (id == "view.theme") {
    muted(app, "Theme:");
    using T = mod::ThemeChoice;
    const std::pair<const char*, T> choices[] = {
        {"System", T::System}, {"Light", T::Light}, {"Dark", T::Dark}};
    for (const auto& [label, choice] : choices) {
      next();
      if (widgets::selectable(label, app.prefs.theme == choice, true)) set_theme(app, choice);
    }
  } else if (id == "view.zoom") {
    const float z = ImGui::GetIO().FontGlobalScale;
    // Empty means no click, false a step out and true a step in. The step is applied after both
    // buttons, so the whole control is drawn at one scale.
    std::optional<bool> step;
    if (widgets::icon_button(g::kMinus, "", "Zoom out")) step = false;
    next();
    muted(app, zoom_percent(z));
    next();
    if (widgets::icon_button("+", "", "Zoom in")) step = true;
    if (step) {
      zoom(app, z, *step);
      // Takes over the factor that zoom stored in the preferences, so what is drawn later in this
      // frame already uses it, and the next click starts from it.
      ImGui::GetIO().FontGlobalScale = app.prefs.zoom;
    }
  }
}

void folder_group(App& app, std::string_view id) {
  const bool io = icons_only(app);
  const FolderGroups f = folder_groups(app);
  GroupAction action;
  if (id == "folder.current") {
    action = folder_current_group(f.current_enabled, f.current_folder, app.actions.favorites, io);
  } else if (id == "folder.manage") {
    if (widgets::icon_button(g::kFolderPlus, "New Folder", "Create a folder here (Ctrl+Shift+E)",
                             io))
      run(app, "new_folder");
    next();
    // New Folder above runs its command directly; only the remaining buttons of this group report
    // through the action.
    action = folder_manage_group(f.manage_enabled, f.manage_folder, io);
  } else if (id == "folder.mailbox") {
    if (widgets::icon_button("+", "Add Shared Mailbox\xe2\x80\xa6",
                             "Open another mailbox without restarting or re-creating your profile",
                             io))
      run(app, "add_shared");
    // Without a current mailbox the button is left out rather than disabled, so the group's
    // measured width changes with it.
    if (app.current_mailbox) {
      next();
      if (widgets::icon_button(g::kDatabase, "Rebuild This Mailbox's Cache",
                               "Re-download just this mailbox. No profile rebuild.", io))
        rebuild_current_mailbox(app);
    }
  }
  carry_out(app, action);
}

void sendrecv_group(App& app, std::string_view id) {
  const bool io = icons_only(app);
  if (id == "sendrecv.sync") {
    if (widgets::icon_button(g::kRefresh, "Send/Receive All Folders", "F9", io)) run(app, "sync");
    next();
    if (widgets::icon_button(g::kRotateCcw, "Update Folder", "Shift+F9", io)) update_folder(app);
  } else if (id == "sendrecv.offline") {
    // The switch is shared, so the check box works on a loaded copy and a click hands the new
    // value to set_work_offline.
    bool offline = app.offline->load();
    if (widgets::check_box(std::string(g::kWifiOff) + "  Work Offline", offline))
      set_work_offline(app, offline);
  } else if (id == "sendrecv.cache") {
    if (widgets::icon_button(g::kHardDrive, "Mailboxes & Cache\xe2\x80\xa6",
                             "Per-mailbox sync and cache settings", io))
      run(app, "cache");
    // The label is empty when nothing is pending, and then neither the button nor its spacing is
    // drawn.
    if (const auto label = outbox_label(app.pending_count)) {
      next();
      if (widgets::icon_button(g::kUpload, *label, "Pending changes", io)) run(app, "scheduled");
    }
  }
}

// A user's group: its buttons, or its name as a muted label while empty.
void user_group(App& app, const std::string& id, bool wrap) {
  // The pointer leads into app.ribbon, so the group must not be changed while the loop below reads
  // it. An id that matches no group draws nothing.
  const CustomGroup* group = find_own_group(app.ribbon, id);
  if (!group) return;
  if (group->buttons.empty()) {
    muted(app, group->name.empty() ? "Empty group" : group->name);
    hover("This group has no buttons yet. Add some in Customize the ribbon.");
    return;
  }
  // The right edge in screen coordinates, measured before the first button because the space left
  // shrinks as the cursor moves.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  // A click is only noted here and run after the loop, when the ID stack is balanced again and the
  // group is no longer being read.
  std::optional<std::string_view> clicked;
  bool first = true;
  ImGui::PushID(id.c_str());
  for (size_t i = 0; i < group->buttons.size(); ++i) {
    const auto command = cmdk::find_command(group->buttons[i].action);
    // A button whose command is not found is skipped while `first` keeps its value, so a skipped
    // leading button causes no stray spacing.
    if (!command) continue;
    const std::string label = button_caption(group->buttons[i], command->label);
    if (!first) {
      ImGui::SameLine();
      if (wrap) {
        // The width is worked out before drawing: a square in icons-only mode, else icon, two
        // spaces and label plus padding on both sides. With the right edge at 500, a cursor at 460
        // and a width of 60, the button would end at 520 and goes onto a new row. The first button
        // is not tested and stays on the first row.
        const float w =
            icons_only(app)
                ? ImGui::GetFrameHeight()
                : ImGui::CalcTextSize((std::string(command->icon) + "  " + label).c_str()).x +
                      ImGui::GetStyle().FramePadding.x * 2;
        if (ImGui::GetCursorScreenPos().x + w > right) ImGui::NewLine();
      }
    }
    first = false;
    // The index keeps two buttons for the same command apart; the label alone could give them the
    // same ImGui ID.
    ImGui::PushID(static_cast<int>(i));
    const std::string icon(command->icon);
    if (widgets::icon_button(icon.c_str(), label, command->shortcut, icons_only(app)))
      clicked = command->id;
    ImGui::PopID();
  }
  ImGui::PopID();
  if (clicked) run(app, *clicked);
}

}  // namespace

// Empty until the key has been measured. Group ids share the map with keys that start with "~",
// such as "~tail", and "~customize-height" holds a height rather than a width.
std::optional<float> remembered_width(const App& app, const std::string& key) {
  const auto& w = app.ribbon_memory.widths;
  if (auto it = w.find(key); it != w.end()) return it->second;
  return std::nullopt;
}

void show_ribbon(App& app, const std::string& group_id, bool wrap) {
  // The prefixes tested here are taken by the built-in groups; an id with another prefix is looked
  // up among the user's groups.
  const std::string_view prefix = group_prefix(group_id);
  if (prefix == "mail")
    mail_group(app, group_id);
  else if (prefix == "view")
    view_group(app, group_id);
  else if (prefix == "folder")
    folder_group(app, group_id);
  else if (prefix == "sendrecv")
    sendrecv_group(app, group_id);
  else if (prefix == "calendar")
    calendar::show_calendar_ribbon(app, group_id);
  else if (prefix == "tasks") {
    // Calling an empty std::function throws, so both hooks are tested before use.
    if (calendar::show_tasks_ribbon) calendar::show_tasks_ribbon(app, group_id);
  } else if (prefix == "people") {
    if (calendar::show_people_ribbon) calendar::show_people_ribbon(app, group_id);
  } else
    user_group(app, group_id, wrap);
}

void group_cell(App& app, GroupFlow& flow, float row_width, const std::string& group_id) {
  (void)row_width;
  // The flow decides from the width measured in an earlier frame, since this frame's width is
  // known only after drawing. Every place call is followed by a took call with the real width.
  const auto w = remembered_width(app, group_id);
  const FlowStep step = flow.place(w);
  // Without a separator there is no SameLine either, so the group begins at the start of a new
  // line.
  if (step.separator) {
    ImGui::SameLine(0, kItemGap);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(kSeparatorW, kSeparatorH));
    // The line is put on a pixel centre so that it stays one pixel sharp: a middle of 104.7
    // becomes 104.5.
    const float x = std::floor(at.x + kSeparatorW / 2) + 0.5f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, at.y), ImVec2(x, at.y + kSeparatorH),
                                        theme::im(app.palette.border), 1.0f);
    ImGui::SameLine(0, kItemGap);
  }
  ImGui::PushID(group_id.c_str());
  ImGui::BeginGroup();
  show_ribbon(app, group_id, step.wrapped);
  ImGui::EndGroup();
  ImGui::PopID();
  // The last item is the whole group closed above, so this is its full width.
  const float took = ImGui::GetItemRectSize().x;
  flow.took(took);
  // A wrapped group's width depends on the row it was squeezed into, so it is not kept as the
  // group's own. A changed width means this frame was laid out with an outdated one, hence the
  // repaint. The width is stored even when there is no host.
  if (!step.wrapped && remember_width(app.ribbon_memory.widths, group_id, took) && app.host)
    app.host->request_repaint();
}

void ribbon_tail(App& app, GroupFlow& flow) {
  const auto w = remembered_width(app, "~tail");
  // The flow answers how much empty space goes before the customise button; with no answer the
  // button is not drawn, and nothing is measured for it.
  const auto space = flow.tail(w);
  if (!space) return;
  ImGui::SameLine(0, 0);
  ImGui::Dummy(ImVec2(*space, 0));
  ImGui::SameLine(0, 0);
  ImGui::BeginGroup();
  customize_button(app);
  ImGui::EndGroup();
  if (remember_width(app.ribbon_memory.widths, "~tail", ImGui::GetItemRectSize().x) && app.host)
    app.host->request_repaint();
}

void ribbon_groups(App& app, float row_width) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kItemGap, kRowGap));
  // Frames show only under the pointer.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  // Set for the drawing below and cleared after the tail. Since the value is copied here, ticking
  // "Icons only" in the tail's menu shows from the next frame.
  app.ribbon_memory.icons_only = app.ribbon.icons_only;
  const std::string_view tab = shown_tab(app);
  GroupFlow flow(row_width);
  for (const auto& row : group_catalogue(app.ribbon, tab)) {
    if (!group_shown(app.ribbon, row.id)) continue;
    // Rows left out here never reach the flow, so they take up no width and leave no separator
    // behind.
    if (row.id == "people.contact" && !contact_selected(app)) continue;
    if (row.id == "calendar.new" && !calendar::kEventEditorShown) continue;
    group_cell(app, flow, row_width, row.id);
  }
  ribbon_tail(app, flow);
  app.ribbon_memory.icons_only = false;
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

void ribbon_body(App& app, float row_width) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // The rectangle comes from the previous frame, so the right-click menu is available from the
  // second frame on. The invisible button goes in before the groups and allows overlap, which lets
  // the widgets drawn over it still receive the pointer.
  if (const auto& r = app.ribbon_memory.rect) {
    const ImVec2 min(r->first.first, r->first.second), max(r->second.first, r->second.second);
    // InvisibleButton asserts on a zero size, so an empty rectangle is skipped.
    if (max.x > min.x && max.y > min.y) {
      ImGui::SetCursorScreenPos(min);
      ImGui::InvisibleButton("ribbon-bg", ImVec2(max.x - min.x, max.y - min.y));
      ImGui::SetItemAllowOverlap();
      // Attaches to the last item, the invisible button, so this has to come before any other
      // widget.
      if (ImGui::BeginPopupContextItem("ribbon-bg-menu")) {
        ribbon_menu(app);
        ImGui::EndPopup();
      }
      // The background button moved the cursor; without this the groups would start below it.
      ImGui::SetCursorScreenPos(start);
    }
  }
  ImGui::BeginGroup();
  ribbon_groups(app, row_width);
  ImGui::EndGroup();
  const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
  // Reaches at least to the end of the row, so a right-click beside the last group still hits the
  // background. With a start of 10, a row of 980 and groups ending at 700, the right edge is 990.
  app.ribbon_memory.rect = {{lo.x, lo.y}, {std::max(hi.x, start.x + row_width), hi.y}};
}

float ribbon_band(App& app, ImVec2 min, float width) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The fill needs the height, which is known only once the content is drawn. The content
  // therefore goes into channel 1, the fill and outline into channel 0 afterwards, and the merge
  // puts channel 0 underneath.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(min.x + 10, min.y + 6));
  ImGui::PushID("ribbon");
  ribbon_body(app, std::max(width - 20, 1.0f));
  ImGui::PopID();
  // ribbon_body has just set the rectangle, so this is the bottom of the current frame. With min.y
  // at 40 and a bottom of 118.4, the height is 84.4 rounded up to 85, which keeps the lower edge
  // on a whole pixel for a whole min.y.
  const float bottom = app.ribbon_memory.rect ? app.ribbon_memory.rect->second.second : min.y;
  const float height = std::ceil(bottom - min.y + 6);
  dl->ChannelsSetCurrent(0);
  const ImVec2 max(min.x + width, min.y + height);
  dl->AddRectFilled(min, max, theme::im(app.palette.background));
  dl->AddLine(ImVec2(min.x, max.y - 0.5f), ImVec2(max.x, max.y - 0.5f),
              theme::im(app.palette.border));
  dl->ChannelsMerge();
  return height;
}

// --- the customisation window and the ribbon menu ---------------------------

void open_customize_window(App& app) {
  // A filled state is what makes show_customize_window draw; calling this while the window is open
  // replaces its state.
  app.ribbon_customize = customize_state_for(app.ribbon_tab, app.panes.current_view);
}

void customize_button(App& app) {
  if (widgets::button(g::kSliders, kCustomizeHover, {.size = 15})) ImGui::OpenPopup("ribbon-menu");
  if (ImGui::BeginPopup("ribbon-menu")) {
    ribbon_menu(app);
    ImGui::EndPopup();
  }
}

// Shared by the background's right-click and the customise button. The widgets change a copy, and
// the store is written only when take_changes reports a difference. From the background the change
// lands before the groups are drawn, from the button after them.
void ribbon_menu(App& app) {
  RibbonCfg edited = app.ribbon;
  if (widgets::button("Customize the ribbon\xe2\x80\xa6", "")) {
    open_customize_window(app);
    ImGui::CloseCurrentPopup();
  }
  widgets::check_box("Icons only", edited.icons_only);
  hover("Hide button names. They show when you point at a button.");
  ImGui::Separator();
  widgets::text("Groups on this tab", app.palette.text_muted);
  for (const auto& row : group_catalogue(edited, shown_tab(app))) {
    bool shown = group_shown(edited, row.id);
    ImGui::PushID(row.id.c_str());
    if (widgets::check_box(menu_caption(row.caption), shown))
      set_group_shown(edited, row.id, shown);
    ImGui::PopID();
  }
  if (take_changes(app.ribbon, edited) && app.store) save_ribbon_config(app.ribbon, *app.store);
}

namespace {

// The list of one of the user's groups in the window.
void own_group_buttons(App& app, CustomGroup& group, std::string& search) {
  // Erasing waits until the loop is over, because it would shift the entries the loop is still
  // indexing.
  std::optional<size_t> remove;
  for (size_t i = 0; i < group.buttons.size(); ++i) {
    auto& b = group.buttons[i];
    const auto command = cmdk::find_command(b.action);
    // An entry with an unknown command gets no row here but stays in the list, and the indexes of
    // the others still count it.
    if (!command) continue;
    ImGui::PushID(static_cast<int>(i));
    widgets::text(command->icon, std::nullopt, nullptr, 14);
    next();
    ImGui::SetNextItemWidth(190);
    const std::string hint(command->label);
    ImGui::InputTextWithHint("##label", hint.c_str(), &b.label);
    hover("The name on the button. Leave empty to use the command's name.");
    next();
    muted(app, command->label);
    next();
    const float w = remembered_width(app, "~remove-button").value_or(0);
    const float scroll_bar = ImGui::GetScrollMaxY() > 0 ? ImGui::GetStyle().ScrollbarSize : 0;
    // Right-aligned by the remembered button width, but never left of the cursor, so a long
    // command name is not covered. With a content edge of 540, no scroll bar and a width of 24,
    // the button starts at 512.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(),
                                  ImGui::GetWindowContentRegionMax().x - scroll_bar - w - 4));
    if (widgets::icon_button(g::kClose, "", "Remove this button")) remove = i;
    if (remember_width(app.ribbon_memory.widths, "~remove-button", ImGui::GetItemRectSize().x) &&
        app.host)
      app.host->request_repaint();
    ImGui::PopID();
  }
  if (remove) group.buttons.erase(group.buttons.begin() + static_cast<std::ptrdiff_t>(*remove));
  // The search text lives in the window's state, so it lasts across frames and is shared by all of
  // the user's groups.
  widgets::menu_button(g::kPlus, "Add button", "",
                       [&] { cmdk::command_search(search, group.buttons); });
}

}  // namespace

void show_customize_window(App& app) {
  if (!app.ribbon_customize) return;
  // The state is moved out while the window draws and put back at the end only if the window is
  // still open; an empty optional means closed.
  RibbonCustomizeState state = std::move(*app.ribbon_customize);
  app.ribbon_customize.reset();
  RibbonCfg edited = app.ribbon;
  bool open = true;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const bool shown = dialogs::modal_window("Customize the ribbon", &open, 580);
  if (shown) {
    // A display 1280 wide gives the upper limit of 560, one of 400 gives 344 and one of 300 the
    // lower limit of 260; the room inside the window then caps the result.
    const float body_w =
        std::min(std::clamp(display.x - 56, 260.0f, 560.0f), ImGui::GetContentRegionAvail().x);
    const float max_h = std::max(display.y - 104, 120.0f);
    // Until the body has been measured once, all the room it may take: the
    // window fits itself to the body from the next frame on.
    const float last_h = remembered_width(app, "~customize-height").value_or(max_h);
    ImGui::BeginChild("ribbon-customize-body", ImVec2(body_w, std::min(last_h, max_h)), false);
    ImGui::PushTextWrapPos(body_w - 8);
    widgets::text(
        "Untick a group to hide it, use the arrows to change the order, or make a group of your "
        "own from any command. Groups move onto more rows by themselves when the window is narrow.",
        app.palette.text_muted);
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 6));
    // Keeps a stored index inside the tab table before tab_at uses it.
    state.tab = std::min(state.tab, kRibbonTabs.size() - 1);
    for (size_t i = 0; i < kRibbonTabs.size(); ++i) {
      const std::string label(kRibbonTabs[i].caption);
      if (i > 0) {
        next();
        if (ImGui::GetCursorPosX() + ImGui::CalcTextSize(label.c_str()).x > body_w)
          ImGui::NewLine();
      }
      if (widgets::selectable(label, state.tab == i)) state.tab = i;
    }
    ImGui::Separator();
    const std::string tab(tab_at(state.tab));
    // Worked out once before the loop, so ticks and renames made below reach the catalogue in the
    // next frame.
    const auto rows = group_catalogue(edited, tab);
    // The row buttons only record their edit. Applying it inside the loop could move or remove the
    // groups that `rows` and `own` refer to.
    PendingGroupEdit pending;
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& row = rows[i];
      ImGui::PushID(row.id.c_str());
      bool shown_box = group_shown(edited, row.id);
      if (ImGui::Checkbox("##shown", &shown_box)) set_group_shown(edited, row.id, shown_box);
      hover("Show this group");
      next();
      // Points into the edited copy, so the name field writes straight into it. It is null for
      // built-in rows and for a custom row whose group is not found.
      CustomGroup* own = row.custom ? find_own_group(edited, row.id) : nullptr;
      if (own) {
        ImGui::SetNextItemWidth(220);
        ImGui::InputTextWithHint("##name", "Group name", &own->name);
        next();
        muted(app, "Your group");
      } else if (row.custom) {
        muted(app, "Your group");
      } else {
        ImGui::AlignTextToFramePadding();
        widgets::text(row.caption);
      }
      // User rows and built-in rows remember their widths under separate keys; with one key,
      // differing widths would overwrite each other and request repaints without end.
      next();
      // Right-aligned by the width the buttons took last time.
      const std::string key = row.custom ? "~own-row-buttons" : "~row-buttons";
      const float buttons_w = remembered_width(app, key).value_or(0);
      const float scroll_bar = ImGui::GetScrollMaxY() > 0 ? ImGui::GetStyle().ScrollbarSize : 0;
      ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), body_w - scroll_bar - buttons_w - 4));
      ImGui::BeginGroup();
      group_edit_buttons(row, i, rows.size(), pending);
      ImGui::EndGroup();
      if (remember_width(app.ribbon_memory.widths, key, ImGui::GetItemRectSize().x) && app.host)
        app.host->request_repaint();
      if (own) {
        ImGui::Indent();
        ImGui::PushID("ribbon-group");
        own_group_buttons(app, *own, state.search);
        ImGui::PopID();
        ImGui::Unindent();
        ImGui::Dummy(ImVec2(0, 4));
      }
      ImGui::PopID();
    }
    // New groups and the tab reset follow for the same reason as this edit: the loop's pointers
    // are no longer in use.
    apply_group_edit(edited, tab, pending);
    ImGui::Separator();
    if (widgets::button(std::string(g::kPlus) + "  New group",
                        "A group of your own buttons on this tab"))
      add_own_group(edited, tab);
    next();
    if (widgets::button("Reset this tab",
                        "Default order, every group shown, your groups on this tab removed"))
      reset_tab(edited, tab);
    next();
    widgets::check_box("Icons only", edited.icons_only);
    hover("Hide button names on every tab. They show when you point at a button.");
    // Read inside the child, where the cursor stands below the last item, so this is the full
    // content height even when part of it is scrolled away.
    const float content_h = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
    ImGui::EndChild();
    // The window fits the body again when its height changed: by its size
    // set at once, since the toolkit's own fitting lags a frame behind and
    // no further frame may come.
    if (remember_width(app.ribbon_memory.widths, "~customize-height", content_h)) {
      const ImGuiStyle& style = ImGui::GetStyle();
      // What the window adds around the body: a title bar one frame high and the padding above and
      // below. With a frame of 26, a padding of 8 and content of 420, the window becomes 462 high.
      const float around = ImGui::GetFrameHeight() + 2 * style.WindowPadding.y;
      ImGui::SetWindowSize(ImVec2(ImGui::GetWindowWidth(), std::min(content_h, max_h) + around));
      if (app.host) app.host->request_repaint();
    }
  }
  // Runs even when the window reported itself as not shown, since ImGui wants an End for every
  // Begin.
  ImGui::End();
  // All edits of the frame are taken over together, and the store is written only when something
  // differs, not on every frame.
  if (take_changes(app.ribbon, edited) && app.store) save_ribbon_config(app.ribbon, *app.store);
  if (open) app.ribbon_customize = std::move(state);
}

void install_ribbon() {
  static bool installed = false;
  // A second call returns here; otherwise the customise window would be registered, and drawn,
  // twice.
  if (std::exchange(installed, true)) return;
  shell::ribbon_band = [](App& app, ImVec2 min, float width) {
    return ribbon_band(app, min, width);
  };
  dialogs::later_windows().push_back(&show_customize_window);
}

}  // namespace ui::ribbon

namespace ui::calendar {

// Both start empty, which show_ribbon checks before it calls them.
std::function<void(mod::App&, std::string_view)> show_people_ribbon, show_tasks_ribbon;

}  // namespace ui::calendar
