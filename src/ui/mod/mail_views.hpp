// What the folder pane and the message list decide without drawing: the
// requests their rows record while they are painted, applied afterwards;
// folding, counts and badges of the folder pane; the list's layout, row
// offsets, scrolling and row texts.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "model/list_source.hpp"
#include "store/records.hpp"
#include "ui/mod/mail_views_state.hpp"
#include "ui/mod/message_list.hpp"
#include "ui/theme/palette.hpp"

namespace ui::mod {

struct App;

// Reads the fold state, the density and the reading pane's place.
void start_mail_views(App& app);

// --- the folder pane --------------------------------------------------------

struct FolderPaneAction {
  struct Open {
    std::string title;
    model::ListSource source;
    std::optional<int64_t> mailbox;
  };
  struct MoveMessages {
    std::vector<std::string> ids;
    std::string folder_id;
  };
  struct ToggleCollapsed {
    std::string key;
  };
  struct MarkAllRead {
    std::string folder_id;
  };
  struct ToggleFavorite {
    std::string folder_id;
  };
  struct SyncFolder {
    std::string folder_id;
  };
  struct SyncMailbox {
    int64_t mailbox_id = 0;
  };
  struct RebuildMailbox {
    int64_t mailbox_id = 0;
  };
  struct AskRemoveMailbox {
    int64_t mailbox_id = 0;
  };
  struct SetCacheMonths {
    int64_t mailbox_id = 0;
    uint32_t months = 0;  // 0: all mail
  };
  struct SetInAllInboxes {
    int64_t mailbox_id = 0;
    bool include = true;
  };
  // The settings page's edits of one row, written together.
  struct SaveMailbox {
    int64_t mailbox_id = 0;
    bool enabled = true;
    uint32_t cache_months = 0;  // 0: all mail
    bool in_unified = true;
  };
  struct AddSharedMailbox {};
  struct OpenInNewPane {
    std::string title;
    model::ListSource source;
    std::optional<int64_t> mailbox;
  };
  struct NewFolder {
    std::optional<std::string> parent_id;  // none: the mailbox's top level
    int64_t mailbox_id = 0;
  };
  struct RenameFolder {
    std::string folder_id;
  };
  struct DeleteFolder {
    std::string folder_id;
  };
  std::variant<Open, MoveMessages, ToggleCollapsed, MarkAllRead, ToggleFavorite, SyncFolder,
               SyncMailbox, RebuildMailbox, AskRemoveMailbox, SetCacheMonths, SetInAllInboxes,
               SaveMailbox, AddSharedMailbox, OpenInNewPane, NewFolder, RenameFolder, DeleteFolder>
      value;
};
// Applied in order, after the pane is drawn.
void apply_folder_actions(App& app, const std::vector<FolderPaneAction>& actions);

// The fold key of a mailbox's tree.
std::string mailbox_fold_key(int64_t mailbox_id);

// One folder row of a mailbox tree as drawn: a folded folder hides every
// deeper folder after it, until one at its depth or above.
struct FolderLine {
  size_t index = 0;  // into the mailbox's folders
  bool has_children = false;
  bool folded = false;
};
std::vector<FolderLine> visible_folders(const std::vector<store::Folder>& folders,
                                        const std::set<std::string, std::less<>>& folded);

// Drafts and Outbox count everything, Sent Items and Deleted Items nothing,
// the others their unread mail; a pinned folder always its unread mail.
std::optional<int64_t> folder_count(const store::Folder& folder, bool pinned);
// The Inbox unread counts of the enabled mailboxes in the unified inbox.
int64_t all_inboxes_count(const std::vector<store::Mailbox>& mailboxes,
                          const std::map<int64_t, std::vector<store::Folder>>& folders);

// The colour of the mailbox at a place in the list.
theme::Color mailbox_color(size_t index);
struct MailboxBadge {
  std::string text;
  theme::Color color;
  bool operator==(const MailboxBadge&) const = default;
};
// None for the user's own mailboxes.
std::optional<MailboxBadge> mailbox_badge(const store::Mailbox& mailbox, size_t index,
                                          const std::map<int64_t, std::string>& providers);

// --- the message list -------------------------------------------------------

struct MailLayout {
  enum class Kind { Side, Top, ListOnly } kind = Kind::Side;
  float list_default = 0;  // width of a side list, height of a top list
  float list_min = 0;
};
MailLayout mail_layout(ReadingPanePos pos, float width, float height);

inline constexpr float kHeadingRowHeight = 28;
float message_row_height(bool compact);

// Offsets of each row's top; the last entry is the total height.
std::vector<float> row_offsets(const std::vector<ListRow>& rows, bool compact);
// The row whose span holds `top`; 0 for an empty list.
size_t first_visible_row(const std::vector<float>& offsets, float top);
// The scroll offset that brings the open message's row fully into view;
// none when it already is or isn't listed.
std::optional<float> scroll_to_open(const ListModel& m, const std::vector<float>& offsets,
                                    float row_height, float scroll, float visible);

// What a row reports; applied after the list is drawn.
struct RowAction {
  enum class Kind {
    Click,
    Open,
    ToggleConversation,
    Delete,
    ToggleFlag,
    ToggleRead,
    Archive,
    RemindMe,
    DragStart
  };
  Kind kind = Kind::Click;
  std::string id;  // the message, or the conversation for ToggleConversation
  bool ctrl = false, shift = false;
};
// `shift_now` is whether Shift is held as an Open is applied (a pop-out).
void apply_row_actions(App& app, ListModel& m, const ListContext& cx,
                       const std::vector<RowAction>& actions, bool shift_now);
// The list part alone: selection changes and conversations.
void apply_selection_action(ListModel& m, const ListContext& cx, const RowAction& action);

// The first line's name: the recipients in Drafts, Outbox and Sent Items,
// else the sender; a conversation adds its count.
std::string sender_text(const ListModel& m, const store::Message& message,
                        std::optional<size_t> conversation_count);
// Searching, a text with a problem (search_problem) names it instead;
// `loading` (first_pass_running) says the list's mail is still coming.
std::string empty_list_text(bool unread_only, bool searching, const std::string& search_text = {},
                            bool loading = false);
// Whether a mailbox the list's location draws from is busy with its first
// pass (never synced yet): an empty list then isn't an empty folder.
bool first_pass_running(const ListModel& m, const std::set<int64_t>& syncing_mailboxes);

// --- the split bar ----------------------------------------------------------

// A split's pill label and hover text, by its id ("vip", "label:News", …).
std::string split_label(const std::string& id);
std::string split_hover_text(const std::string& id);

struct SplitPill {
  std::string id;  // empty for "All"
  std::string text;
  bool selected = false;
  bool operator==(const SplitPill&) const = default;
};
struct SplitBarLayout {
  std::vector<SplitPill> pills;  // "All" first
  std::string hidden_text;       // "+{} splits…" when collapsed hid some; else empty
};
// Collapsed, only the selected split keeps its pill; the others are counted.
SplitBarLayout split_bar_layout(const std::vector<std::pair<std::string, int64_t>>& counts,
                                const std::string& split_tab, bool collapsed);

// What one drawing of the bar asks for, applied after it.
struct SplitBarOutput {
  bool toggle = false;
  std::optional<std::string> chosen;
  std::optional<std::string> open_in_tab;  // a split id
};
// A primary click on a split's pill. A double-click's first click already
// chose the split, so the double-click puts back what was selected before
// it (kept in `before_click`) and opens the split in a tab of its own.
void split_pill_clicked(SplitBarOutput& out, std::string& before_click,
                        const std::string& split_tab, const std::string& id, bool double_click);
bool split_bar_collapsed(const App& app);
void apply_split_bar(App& app, const SplitBarOutput& out);

// --- the pop-out message ----------------------------------------------------

// The message of `menus.popout_message`, from the loaded list or else the
// cache; a request for a message in neither is dropped.
std::optional<store::Message> popout_message(App& app);
std::string popout_title(const store::Message& message);

}  // namespace ui::mod
