/*
 * Draws the drop-down menus and carries out their entries. Each menu function runs on every frame
 * its menu is open, and an entry's branch runs on the frame it is clicked. Some entries act at
 * once through the mod functions; others leave a request in app.menus, app.panes or app.reading,
 * or append to the caller's action list. Entries about "this message" in the Rules menu and in
 * quick steps use the open message, while moves, flags and deletions use the selection passed in.
 */
#include "ui/menus/dropdowns.hpp"

#include <imgui.h>

#include "query/quote.hpp"
#include "rules/runner.hpp"
#include "signatures/signatures.hpp"
#include "store/store.hpp"
#include "ui/menus/browser_page.hpp"
#include "ui/menus/context_menu.hpp"
#include "ui/mod/actions.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"

namespace ui::mail {

namespace {

// Keeps the Move menu short; its first entry, "Other folder", opens the dialog instead.
constexpr size_t kMoveMenuFolders = 12;
// Glyphs of the icon font, written as UTF-8 bytes. The code points lie in the private use area, so
// they show as icons only in a font that maps them. U+E13D, for example, splits into the bits
// 1110, 000100 and 111101, which gives the bytes EE 84 BD.
constexpr const char* kPlus = "\xee\x84\xbd";          // U+E13D plus
constexpr const char* kSliders = "\xee\x8a\x9a";       // U+E29A sliders-horizontal
constexpr const char* kRefresh = "\xee\x85\x85";       // U+E145 refresh-cw
constexpr const char* kFilter = "\xee\x83\x9c";        // U+E0DC filter
constexpr const char* kExternal = "\xee\x82\xb9";      // U+E0B9 external-link
constexpr const char* kMailOpen = "\xee\x8d\xa3";      // U+E363 mail-open
constexpr const char* kCode = "\xee\x82\x93";          // U+E093 code
constexpr const char* kCalendarPlus = "\xee\x8a\xbc";  // U+E2BC calendar-plus
constexpr const char* kUsers = "\xee\x86\xa4";         // U+E1A4 users
constexpr const char* kBellOff = "\xee\x81\x9a";       // U+E05A bell-off
constexpr const char* kBan = "\xee\x81\x91";           // U+E051 ban
constexpr const char* kAtSign = "\xee\x81\x8e";        // U+E04E at-sign
constexpr const char* kTextSearch = "\xee\x96\xad";    // U+E5AD text-search
constexpr const char* kSparkles = "\xee\x90\x92";      // U+E412 sparkles
constexpr const char* kShare = "\xee\x85\x96";         // U+E156 share-2

// True only on the frame the entry is clicked; a disabled entry is drawn greyed and never answers
// true. The null and false arguments mean no shortcut text and no check mark.
bool item(const char* glyph, const char* text, bool enabled = true) {
  return ImGui::MenuItem((std::string(glyph) + "  " + text).c_str(), nullptr, false, enabled);
}

// Points into the list's own open_header, so it must not be kept across a call that may change the
// list. Null when no message is open.
const store::Message* focused(mod::App& app) {
  const mod::ListModel* list = app.actions.list ? app.actions.list : &app.list;
  return list->open_header ? &*list->open_header : nullptr;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> move_menu_folders(
    mod::App& app, const std::vector<std::string>& selection) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto groups = mod::selected_messages(app, selection);
  // groups.front() needs at least one group, so an empty result has to leave here. When the
  // selection spans several mailboxes, only the first group's folders are offered.
  if (groups.empty()) return out;
  auto it = app.folders.find(groups.front().mailbox_id);
  if (it == app.folders.end()) return out;
  for (const auto& f : it->second) {
    // Skipped folders don't use up the limit: with 5 well-known folders and 20 others, the menu
    // still gets 12.
    if (f.well_known) continue;
    std::string text;
    // The indent is part of the label text: a folder at nest level 2 starts with six blanks. The
    // level counts skipped parents too, so a child of a well-known folder stays indented.
    for (int i = 0; i < f.nest_level; ++i) text += "   ";
    out.emplace_back(text + f.name, f.id);
    // Tested after adding, so the list stops at exactly the limit.
    if (out.size() == kMoveMenuFolders) break;
  }
  return out;
}

void run_quick_step(mod::App& app, const std::vector<std::string>& selection, QuickStep step) {
  switch (step) {
    case QuickStep::Done:
      // Read and complete first, so a mailbox without Archive still gets both.
      mod::set_read_state(app, selection, true);
      mod::set_flag_status(app, selection, model::FlagStatus::Complete);
      mod::archive_selected(app, selection);
      break;
    case QuickStep::ReplyAndDelete:
      if (const store::Message* m = focused(app)) {
        // start_reply gets the whole app, so it works from a copy rather than from a reference
        // into the list it might change.
        const store::Message header = *m;
        mod::start_reply(app, header, model::ReplyKind::Reply);
      }
      // The reply is started first, while the open message is still there to be copied; deleting
      // first could clear it. The deletion runs even when no message is open to reply to.
      mod::delete_selected(app, selection, false);
      break;
    case QuickStep::ForwardTo:
      if (const store::Message* m = focused(app)) {
        const store::Message header = *m;
        mod::start_reply(app, header, model::ReplyKind::Forward);
      }
      break;
    case QuickStep::MoveToArchive:
      mod::archive_selected(app, selection);
      break;
  }
}

std::string same_sender_query(std::string_view address) {
  // Quoted, so that an address can't add terms of its own to the search.
  return "from:" + query::quote_value(address, false);
}

// Runs the rules over the inbox of each mailbox in app.mailboxes and waits for the result before
// returning. The user gets one toast: the error if there was one, otherwise a summary of the
// number matched. Without a store it does nothing.
void run_rules_now(mod::App& app) {
  if (!app.store) return;
  std::vector<int64_t> ids;
  for (const auto& mb : app.mailboxes) ids.push_back(mb.id);
  const rules::RuleRunResult result = rules::run_rules_on_inboxes(*app.store, ids);
  // Even a run that stopped early may have changed and queued some mail.
  mod::announce_queued_changes(app);
  if (result.error) {
    mod::push_error_toast(app, result.error->message());
    return;
  }
  mod::push_toast(app, rules::run_now_summary(result.matched));
}

void move_menu(mod::App& app, const std::vector<std::string>& selection) {
  // The dialog gets its own copy of the selection as it is now, so later clicks in the list don't
  // change what will be moved.
  if (ImGui::MenuItem("Other folder\xe2\x80\xa6   Ctrl+Shift+V"))
    app.menus.move_items = mod::MoveItemsDialog{selection, {}};
  ImGui::Separator();
  const auto folders = move_menu_folders(app, selection);
  for (const auto& [text, id] : folders) {
    // ImGui derives an entry's identity from its label, and two folders may share a name and
    // depth. The folder id on the stack keeps them apart; PopID must run for each pass, clicked or
    // not.
    ImGui::PushID(id.c_str());
    if (ImGui::MenuItem(text.c_str())) mod::move_messages(app, selection, id, "Moved");
    ImGui::PopID();
  }
}

// Each entry only picks a QuickStep; what a step does and in which order is decided in
// run_quick_step.
void quick_steps_menu(mod::App& app, const std::vector<std::string>& selection) {
  namespace icon = theme::icon;
  if (item(icon::kCheck, "Done  (read, complete, archive)"))
    run_quick_step(app, selection, QuickStep::Done);
  if (item(icon::kReply, "Reply & Delete"))
    run_quick_step(app, selection, QuickStep::ReplyAndDelete);
  if (item(icon::kForward, "Forward to\xe2\x80\xa6"))
    run_quick_step(app, selection, QuickStep::ForwardTo);
  if (item(icon::kArchive, "Move to Archive"))
    run_quick_step(app, selection, QuickStep::MoveToArchive);
}

// The three entries set the status outright instead of toggling it, so choosing one again leaves
// the selection the same.
void follow_up_menu(mod::App& app, const std::vector<std::string>& selection) {
  namespace icon = theme::icon;
  if (item(icon::kFlag, "Flag   Insert"))
    mod::set_flag_status(app, selection, model::FlagStatus::Flagged);
  if (item(icon::kCheck, "Mark Complete"))
    mod::set_flag_status(app, selection, model::FlagStatus::Complete);
  if (ImGui::MenuItem("Clear Flag")) mod::set_flag_status(app, selection, model::FlagStatus::None);
}

void rules_menu(mod::App& app) {
  const store::Message* open = focused(app);
  // The entry stays visible but greyed when no message is open. The test of open at the end guards
  // the dereference on its own, without relying on the disabled state.
  if (item(kPlus, "Create rule from this message\xe2\x80\xa6", open != nullptr) && open)
    app.menus.rule_editor = rule_from_message(*open);
  // Only a flag is set here, as with the smart folder below; nothing is opened from inside the
  // menu itself.
  if (item(kSliders, "Manage rules\xe2\x80\xa6")) app.menus.rules_window = true;
  if (item(kRefresh, "Run rules on Inboxes now")) run_rules_now(app);
  ImGui::Separator();
  if (item(kFilter, "New smart folder\xe2\x80\xa6")) app.menus.new_smart_folder = true;
}

// Works on the message passed in, not on the selection or the open message. Entries that open
// something elsewhere record just the message id or the sender's name and address, so no reference
// to the message outlives the call.
void message_more_menu(mod::App& app, const store::Message& message) {
  if (item(kExternal, "Open in new window")) app.menus.popout_message = message.id;
  if (item(kMailOpen, "Open in new tab"))
    app.panes.pane_events.push_back(mod::pane_event::OpenMessageTab{message.id});
  if (item(kCode, "View original (HTML) in browser")) message_html_for_browser(app, message);
  if (item(kCalendarPlus, "Create event from this message")) mod::event_from_message(app, message);
  ImGui::Separator();
  // The order matters: item() draws the entry, so it must come after the test that decides whether
  // to show it. That test also covers start_summary being set, which makes the call below valid.
  if (summarize_shown(static_cast<bool>(app.menus.start_summary), signatures::policy_disables_ai(),
                      app.store ? store::get_setting(*app.store, "ai_enabled") : std::nullopt) &&
      item(kSparkles, "Summarize"))
    app.menus.start_summary(app, message);
  // Does nothing until the team client can share a message.
  if (item(kShare, "Share with team\xe2\x80\xa6") && app.menus.share_with_team)
    app.menus.share_with_team(app, message);
  if (item(kUsers, "About this sender"))
    app.reading.sender_card = reading::SenderCardRequest{message.from_name, message.from_addr};
  if (item(kBellOff, "Unsubscribe")) mod::unsubscribe_message(app, message);
  if (item(kBan, "Block sender"))
    mod::block_sender(app, model::Recipient{message.from_name, message.from_addr});
  // The host is tested after item(), so the entry is drawn even without a host; swapping the two
  // would make it disappear.
  if (item(kAtSign, "Copy sender address") && app.host) app.host->set_clipboard(message.from_addr);
  if (item(kTextSearch, "Find related (same sender)")) {
    app.menus.search_request = std::pair{same_sender_query(message.from_addr), 2};
    if (app.host) app.host->request_repaint();  // the next frame runs it
  }
}

bool summarize_shown(bool assistant_available, bool policy_disables,
                     const std::optional<std::string>& ai_enabled) {
  // The setting is compared as an optional, so an absent value differs from "0" and counts as on.
  // With the assistant there and no policy against it, absent or "1" shows the entry and "0" hides
  // it.
  return assistant_available && !policy_disables && ai_enabled != std::optional<std::string>("0");
}

bool search_scope_menu(mod::SearchScope& scope) {
  using S = mod::SearchScope;
  bool changed = false;
  // Selectable answers true for any click, including one on the current scope. The second test
  // leaves that click out, so the caller hears of a change only when the scope really differs.
  for (S s : {S::ThisFolder, S::ThisMailbox, S::AllMailboxes})
    if (ImGui::Selectable(mod::search_scope_label(s), scope == s) && scope != s) {
      scope = s;
      changed = true;
    }
  return changed;
}

}  // namespace ui::mail

namespace ui::agenda_ui {

// Reads the saved layout only to highlight the current choices and never changes it; each click
// appends one action. Clicking the side or range already in use appends an action too.
void upcoming_menu(theme::Color caption, const settings::Saved& saved,
                   std::vector<AgendaAction>& actions) {
  using A = AgendaAction;
  const ImVec4 colour = theme::im4(caption);
  ImGui::TextColored(colour, "Dock");
  static constexpr std::pair<const char*, settings::Dock> kSides[] = {
      {"Right", settings::Dock::Right},
      {"Left", settings::Dock::Left},
      {"Top", settings::Dock::Top},
      {"Bottom", settings::Dock::Bottom}};
  for (const auto& [text, side] : kSides)
    if (ImGui::Selectable(text, saved.dock == side)) actions.push_back({A::SetDock{side}});
  ImGui::Separator();
  ImGui::TextColored(colour, "Show");
  // The second number is the day count sent with SetDays. If saved.days is some other number, such
  // as 10, none of the three rows is highlighted.
  static constexpr std::pair<const char*, int64_t> kRanges[] = {
      {"Next 7 days", 7}, {"Next 14 days", 14}, {"Next 30 days", 30}};
  for (const auto& [text, days] : kRanges)
    if (ImGui::Selectable(text, saved.days == days)) actions.push_back({A::SetDays{days}});
  ImGui::Separator();
  if (ImGui::Selectable("Look through mail again")) actions.push_back({A::Rescan{}});
  if (ImGui::Selectable("Hide this pane")) actions.push_back({A::Hide{}});
}

}  // namespace ui::agenda_ui
