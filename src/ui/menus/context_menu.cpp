/*
 * Draws the row menu and later carries out what was chosen in it. A click stores a small code in
 * app.menus.codes under one of three ids, for replies, commands and tags; context_action_dispatch
 * takes each code out and calls the matching action. Drawing and dispatch share only that map, so
 * both sides must agree on the ids and numbers. Both work on the list chosen by acting_list.
 */
#include "ui/menus/context_menu.hpp"

#include <imgui.h>

#include <algorithm>

#include "query/quote.hpp"
#include "ui/mod/remind.hpp"
#include "ui/theme/icons.hpp"

namespace ui::mail {

namespace {

constexpr const char* kReplyId = "ctx-reply";
constexpr const char* kCmdId = "ctx-cmd";
constexpr const char* kTagId = "ctx-tag";

// Searches only the messages the list has loaded; an id that is selected but not loaded gives
// null, which callers must test. The pointer goes into list.messages and is good only while that
// vector stays unchanged.
const store::Message* find_loaded(const mod::ListModel& list, const std::string& id) {
  for (const auto& m : list.messages)
    if (m.id == id) return &m;
  return nullptr;
}

// An explicitly set action list wins over the app's main list. The result is a reference to the
// live list, not a copy.
mod::ListModel& acting_list(mod::App& app) {
  return app.actions.list ? *app.actions.list : app.list;
}

std::string label(const char* glyph, const char* text) { return std::string(glyph) + "  " + text; }

}  // namespace

void record_context_code(mod::App& app, const std::string& id, mod::ContextCode code) {
  app.menus.codes[id] = std::move(code);
}

// The code is moved out and its entry erased, so a choice is acted on once and a second take under
// the same id gives nullopt.
std::optional<mod::ContextCode> take_context_code(mod::App& app, const std::string& id) {
  auto it = app.menus.codes.find(id);
  if (it == app.menus.codes.end()) return std::nullopt;
  mod::ContextCode code = std::move(it->second);
  app.menus.codes.erase(it);
  return code;
}

// These numbers are a private agreement with decode_tag_action, so change both together. Only a
// toggle carries a name: toggling "Work" becomes {1, "Work"} and decodes back to the same toggle.
// An action that is none of the four becomes 0, which decodes to a default TagMenuAction.
mod::ContextCode encode_tag_action(const mod::TagMenuAction& action) {
  using A = mod::TagMenuAction;
  if (const auto* t = std::get_if<A::Toggle>(&action.value)) return {1, t->name};
  if (std::holds_alternative<A::NewTag>(action.value)) return {2, {}};
  if (std::holds_alternative<A::ManageTags>(action.value)) return {3, {}};
  if (std::holds_alternative<A::ClearAll>(action.value)) return {4, {}};
  return {0, {}};
}

mod::TagMenuAction decode_tag_action(const mod::ContextCode& code) {
  using A = mod::TagMenuAction;
  switch (code.value) {
    case 1:
      return {A::Toggle{code.name}};
    case 2:
      return {A::NewTag{}};
    case 3:
      return {A::ManageTags{}};
    case 4:
      return {A::ClearAll{}};
    default:
      return {};
  }
}

// With rows a and b selected, opening the menu on b gives both, while opening it on c gives c
// alone and leaves the selection as it is.
std::vector<std::string> menu_targets(const mod::ListModel& list, const std::string& row_id) {
  if (std::find(list.selection.begin(), list.selection.end(), row_id) != list.selection.end())
    return list.selection;
  return {row_id};
}

void message_context_menu(
    mod::App& app, const store::Message& message, const std::function<void()>& queue_click,
    const std::function<std::optional<mod::TagMenuAction>(const std::vector<std::string>&)>&
        tags_menu) {
  namespace icon = theme::icon;
  // An invisible item 200 units wide that keeps the menu from shrinking to its longest label.
  ImGui::Dummy(ImVec2(200, 0));
  auto reply_item = [&](const char* glyph, const char* text, int code) {
    if (!ImGui::MenuItem(label(glyph, text).c_str())) return;
    // The dispatcher answers the list's open message, not the row this menu was drawn for, so the
    // click that opens the row has to be queued along with the code.
    if (queue_click) queue_click();
    record_context_code(app, kReplyId, {code, {}});
  };
  auto command = [&](const std::string& text, int code) {
    if (ImGui::MenuItem(text.c_str())) record_context_code(app, kCmdId, {code, {}});
  };
  reply_item(icon::kReply, "Reply", kReply);
  reply_item(icon::kReplyAll, "Reply All", kReplyAll);
  reply_item(icon::kForward, "Forward", kForward);
  ImGui::Separator();
  command(message.is_read ? "Mark as Unread" : "Mark as Read", kReadState);
  command(label(icon::kFlag, "Flag / Complete"), kFlagComplete);
  if (ImGui::BeginMenu(label(icon::kTag, "Tag").c_str())) {
    if (tags_menu) {
      // The tags menu gets the same targets on each frame it is drawn, and a code is recorded only
      // on the frame it returns a choice.
      const auto targets = menu_targets(acting_list(app), message.id);
      if (auto chosen = tags_menu(targets))
        record_context_code(app, kTagId, encode_tag_action(*chosen));
    }
    ImGui::EndMenu();
  }
  ImGui::Separator();
  command(label(icon::kZap, "Create rule\xe2\x80\xa6"), kCreateRule);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("A rule for mail like this one");
  command(label(icon::kFolder, "Move to folder\xe2\x80\xa6"), kMoveToFolder);
  command(label(icon::kArchive, "Archive"), kArchive);
  command(label(icon::kAlarm, "Remind me\xe2\x80\xa6   H"), kRemindMe);
  command(label(icon::kTrash, "Delete"), kDelete);
}

settings::Rule rule_from_message(const store::Message& message) {
  settings::Rule rule;
  // A sender named "Ann" gives the rule name "From Ann"; without a display name the address takes
  // its place.
  rule.name = "From " + (message.from_name.empty() ? message.from_addr : message.from_name);
  // Quoted, so that an address can't add terms of its own to the rule.
  rule.query = "from:" + query::quote_value(message.from_addr, false);
  rule.mailboxes = {message.mailbox_id};
  return rule;
}

void context_action_dispatch(mod::App& app, int frame) {
  if (app.menus.dispatched_frame == frame) return;
  // The frame is marked before the codes are looked at, so a code recorded after this call waits
  // for the next frame.
  app.menus.dispatched_frame = frame;
  if (app.menus.codes.empty()) return;
  mod::ListModel& list = acting_list(app);
  // Worked out once, before any action runs, so that a command and a tag change taken in the same
  // call act on the same ids even if the first alters the selection.
  const std::vector<std::string> targets = mod::selected_ids(list);

  // The code is taken before open_header is tested, so a reply chosen with no message open is
  // dropped rather than kept for a later frame.
  if (auto reply = take_context_code(app, kReplyId); reply && list.open_header) {
    const model::ReplyKind kind = reply->value == kReply      ? model::ReplyKind::Reply
                                  : reply->value == kReplyAll ? model::ReplyKind::ReplyAll
                                                              : model::ReplyKind::Forward;
    // A copy, because start_reply gets the whole app and could change the list that holds the
    // original.
    const store::Message header = *list.open_header;
    mod::start_reply(app, header, kind);
  }

  if (auto cmd = take_context_code(app, kCmdId)) {
    switch (cmd->value) {
      case kReadState: {
        // One unread message among the targets marks them all read; only when none is found unread
        // are they all marked unread. Ids that aren't loaded don't count as unread.
        const bool any_unread = std::any_of(targets.begin(), targets.end(), [&](const auto& id) {
          const store::Message* m = find_loaded(list, id);
          return m && !m->is_read;
        });
        mod::set_read_state(app, targets, any_unread);
        break;
      }
      case kFlagComplete: {
        // The entry steps the whole group together: with one target flagged and two not, all three
        // become complete; with none flagged, all become flagged.
        const bool any_flagged = std::any_of(targets.begin(), targets.end(), [&](const auto& id) {
          const store::Message* m = find_loaded(list, id);
          return m && m->flag == model::FlagStatus::Flagged;
        });
        mod::set_flag_status(
            app, targets, any_flagged ? model::FlagStatus::Complete : model::FlagStatus::Flagged);
        break;
      }
      case kMoveToFolder:
        app.menus.move_items = mod::MoveItemsDialog{targets, {}};
        break;
      case kArchive:
        mod::archive_selected(app, targets);
        break;
      case kDelete:
        mod::delete_selected(app, targets, false);
        break;
      case kCreateRule:
        // The rule comes from the open message, not from the targets; with none open the command
        // does nothing.
        if (list.open_header) app.menus.rule_editor = rule_from_message(*list.open_header);
        break;
      case kRemindMe:
        remind_ui::remind_selected(app, targets);
        break;
      default:
        break;
    }
  }

  if (auto tag = take_context_code(app, kTagId))
    mod::apply_message_action(app, targets, decode_tag_action(*tag));
}

}  // namespace ui::mail
