// The operations every view, menu, shortcut and command calls to change
// mail, folders and tags, and the App's own small actions (sign-in and
// rebuild, the assistant gates, unsubscribe, block sender, update checks).
//
// Every change to mail goes through queue_op: it is applied to the window's
// own cache at once, appended to the change queue and the fast worker is
// woken to replay it. Actions group their messages by mailbox and queue one
// change per mailbox, whatever the number of messages. Only moves keep an
// undo record (the last 30); read state, flags and permanent deletion can't
// be undone. Ids passed in are the action's own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/op.hpp"
#include "ui/mod/app.hpp"
#include "util/result.hpp"

namespace ui::mod {

// At start-up: the favourite folders, the tags, and reply marks a run that
// ended early left behind.
void start_actions(App& app);

// Applies, queues and announces one change. The answer is the queue row, or
// why the change didn't reach the queue (after its toast): a change whose
// local apply failed is not queued at all; one whose queueing failed stays
// applied locally.
util::Result<int64_t> queue_op(App& app, int64_t mailbox_id, const model::Op& op);
// After changes were applied and queued by other means (the rules run over
// the Inboxes): one wake of the fast worker, the pending count again, and
// every list, pane and the folders marked for reload.
void announce_queued_changes(App& app);

// The ids grouped by mailbox, groups in the order first met; ids found
// neither in the loaded list nor in the cache are dropped.
std::vector<MailboxGroup> selected_messages(App& app, std::vector<std::string> ids);
// Moves the reading pane off removed messages: the next message below the
// open one, else the nearest above, else nothing.
void select_after_removal(App& app, const std::vector<std::string>& removed);

// Delete moves to Deleted Items; messages already there, of a mailbox
// without one, or all of them when permanent (Shift+Delete), wait in
// confirm_delete for the confirmation, which calls delete_permanently.
void delete_selected(App& app, std::vector<std::string> ids, bool permanent);
void delete_permanently(App& app, std::vector<MailboxGroup> groups);
void archive_selected(App& app, std::vector<std::string> ids);
void move_messages(App& app, std::vector<std::string> ids, const std::string& destination,
                   const std::string& verb);
void undo(App& app);

void set_flag_status(App& app, std::vector<std::string> ids, model::FlagStatus status);
// Complete when any of them is flagged, else flag.
void toggle_flag_complete(App& app, std::vector<std::string> ids);
void set_read_state(App& app, std::vector<std::string> ids, bool read);
// One message's flag, as the To Do list's "Mark complete" sets it.
void queue_op_for_item(App& app, const store::Message& message, model::FlagStatus status);

void start_reply(App& app, const store::Message& message, model::ReplyKind kind);
// The open message's reply; nothing when none is open.
void reply_to_focused(App& app, model::ReplyKind kind);
void compose_to_address(App& app, const std::string& address);
// The mailbox new mail goes from when none is named: the primary one, else
// the first; 0 while no mailbox is known yet.
int64_t default_send_mailbox(const App& app);
void open_compose(App& app, compose::ComposeState draft);

const store::Folder* find_well_known_folder(const App& app, int64_t mailbox_id,
                                            std::string_view well_known);
// store::set_setting with a failure ignored.
void save_setting(App& app, std::string_view key, std::string_view value);

// Reply marks: the category "Replying: " + the user's first name on a
// message of a shared mailbox while its reply is open.
std::string user_first_name(const App& app);
void mark_replying(App& app, const store::Message& message, bool mark);
// Takes off the marks a run that ended early left behind, then empties the list.
void clear_stale_replying_marks(App& app);

// The Calendar's event editor opened on a draft made from the message.
void event_from_message(App& app, const store::Message& message);

// Folder actions.
void open_new_folder_dialog(App& app);
void delete_folder(App& app, const std::string& folder_id);
void toggle_favorite_folder(App& app, const std::string& folder_id);
void mark_folder_read(App& app, const std::string& folder_id);

// Tags: the saved list and the categories on messages.
util::Result<std::string> create_tag(App& app, std::string_view name, int32_t color);
void delete_tag(App& app, const std::string& name, bool remove_from_messages);
util::Status rename_tag(App& app, const std::string& old_name, std::string_view new_name);
void set_tag_color(App& app, const std::string& name, int32_t color);
enum class TagMode { Remove = 0, Add = 1, Toggle = 2 };
void set_message_categories(App& app, std::vector<std::string> ids, const std::string& tag,
                            TagMode mode);
// Queues the change on every cached message carrying the tag; the number of
// messages handled.
size_t replace_tag_on_messages(App& app, const std::string& name,
                               const std::optional<std::string>& replacement);
// The tags and their unread counts. Recount reads every message's categories;
// Keep serves where only the tag list changed, as when the server's category
// list was merged in.
enum class TagCounts { Recount, Keep };
void tags_reload(App& app, TagCounts counts = TagCounts::Recount);
// Opens the tag picker for these messages, replacing an open one.
void open_tag_picker(App& app, std::vector<std::string> ids);

// The tags menu's choice for the messages it was opened for.
struct TagMenuAction {
  struct Toggle {
    std::string name;
  };
  struct NewTag {};
  struct ManageTags {};
  struct ClearAll {};
  std::variant<std::monostate, Toggle, NewTag, ManageTags, ClearAll> value;
};
void apply_message_action(App& app, std::vector<std::string> ids, const TagMenuAction& action);

// Sign-in and rebuilding the App. From the demo data the sign-in runs on
// its own (ui/mod/demo_sign_in.hpp) and the App switches once it succeeded.
void start_sign_in(App& app, bool device_code);
void refresh_sign_in(App& app);
// Tells the running sign-in to give up and forgets its progress. A sign-in
// that gives up reports nothing, so nothing else would clear it.
void cancel_sign_in(App& app);
// Drops the Microsoft 365 tokens and their file; the mode, mailboxes and
// cached mail stay.
void sign_out(App& app);
// Whether the App holds a Microsoft 365 session.
bool signed_in(const App& app);
// Builds a new App for the data folder while the old one still owns the
// window. On success the new one takes the old one's place and its pending
// control requests; on failure the old one stays, its workers started again.
void restart_app_state(std::unique_ptr<App>& app, StartOptions options);
// Whether a rebuild was asked for; clears the request.
bool take_rebuild_request(App& app);

// Wakes the settings-sync worker for a round now; without one says that it
// needs a Microsoft 365 work account.
void request_settings_sync(App& app);

// Assistant gates.
void open_ask_window(App& app);
// Whether the organisation's policy or the user ("ai_enabled" "0") turned
// the assistant off; an absent setting is on.
bool assistant_off(const App& app);
bool instant_replies_enabled(const App& app);

// Unsubscribe and block sender.
std::optional<std::string> unsubscribe_link_for(App& app, const std::string& message_id,
                                                const store::MessageBody* body);
void unsubscribe_message(App& app, const store::Message& message);
void block_sender(App& app, const model::Recipient& sender);


}  // namespace ui::mod
