// The message list's row menu and the handler that carries its choices out.
// The menu is drawn while the list paints, when the App can't be changed, so
// each entry only records a code in the App's menu state; the handler takes
// the codes out and acts on them, once per frame at most.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/records.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/app.hpp"

namespace ui::mail {

// Codes of "ctx-reply".
inline constexpr int kReply = 1, kReplyAll = 2, kForward = 3;
// Codes of "ctx-cmd".
inline constexpr int kReadState = 1, kFlagComplete = 2, kMoveToFolder = 3, kArchive = 4,
                     kDelete = 5, kCreateRule = 6, kRemindMe = 7;

// Records a choice; a later one under the same id replaces it.
void record_context_code(mod::App& app, const std::string& id, mod::ContextCode code);
std::optional<mod::ContextCode> take_context_code(mod::App& app, const std::string& id);

// The tags menu's choice as a code and back.
mod::ContextCode encode_tag_action(const mod::TagMenuAction& action);
mod::TagMenuAction decode_tag_action(const mod::ContextCode& code);

// What the row menu acts on: the selection when it holds the row, else the
// row alone.
std::vector<std::string> menu_targets(const mod::ListModel& list, const std::string& row_id);

// The entries of the open row menu for `message`. `queue_click` queues a
// plain click on the row (it becomes the selection and opens); `tags_menu`
// draws the tags menu for the targets and answers its choice.
void message_context_menu(
    mod::App& app, const store::Message& message, const std::function<void()>& queue_click,
    const std::function<std::optional<mod::TagMenuAction>(const std::vector<std::string>&)>&
        tags_menu = {});

// A new rule for mail like `message`: named after its sender, matching the
// sender's address, limited to the message's mailbox.
settings::Rule rule_from_message(const store::Message& message);

// Takes the recorded codes and carries them out on the selection, else the
// open message. `frame` is the toolkit's frame number: a second call in the
// same frame does nothing.
void context_action_dispatch(mod::App& app, int frame);

}  // namespace ui::mail
