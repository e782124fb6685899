/*
 * Decides what the folder pane, message list and split bar show, and carries out what their rows
 * asked for. Drawing code records actions, and the apply functions then change the models, write
 * settings, send sync commands or queue pane events. The layout, count and label helpers compute
 * from their arguments alone, without touching the App. Row offsets link the list helpers:
 * row_offsets builds them, and first_visible_row and scroll_to_open read them, so they must be
 * rebuilt whenever the rows or the density change.
 */
#include "ui/mod/mail_views.hpp"

#include <algorithm>

#include "nlohmann/json.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/actions_internal.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/mod/remind.hpp"
#include "ui/mod/search.hpp"
#include "ui/mod/workspace.hpp"

namespace ui::mod {

void start_mail_views(App& app) {
  MailViewState& v = app.mail_views;
  for (auto& key : read_id_list_setting(app, "collapsed")) v.folded.insert(std::move(key));
  if (!app.store) return;
  // A missing setting equals no string, so density falls back to the roomier rows, the split bar
  // to expanded and the reading pane to the right.
  v.compact = store::get_setting(*app.store, "density") == std::optional<std::string>("compact");
  v.split_collapsed =
      store::get_setting(*app.store, "split_collapsed") == std::optional<std::string>("1");
  const auto pane = store::get_setting(*app.store, "pane");
  v.reading_pane = pane == std::optional<std::string>("bottom") ? ReadingPanePos::Bottom
                   : pane == std::optional<std::string>("off")  ? ReadingPanePos::Off
                                                                : ReadingPanePos::Right;
}

// --- the folder pane --------------------------------------------------------

namespace {

// Joins several lambdas into one callable, so std::visit picks the one whose parameter matches the
// action. An action type without a lambda fails to compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Without an engine the command is dropped, and the result of sending is not passed on to the
// caller.
void send_sync(App& app, engine::SyncCommand::Variant command) {
  if (app.engine) (void)app.engine->sync.send(engine::SyncCommand{std::move(command)});
}

// Writes one changed field of a loaded mailbox's row; a mailbox that left
// the list is left alone, and a failed write is not shown.
template <class Edit>
void edit_mailbox(App& app, int64_t mailbox_id, Edit edit) {
  if (!app.store) return;
  for (const auto& m : app.mailboxes)
    if (m.id == mailbox_id) {
      // The edit is made on a copy, so app.mailboxes keeps its old values until a reload. That is
      // why the callers reload the mailboxes afterwards.
      store::Mailbox changed = m;
      edit(changed);
      if (auto saved = store::update_mailbox_settings(*app.store, changed); !saved.ok())
        push_error_toast(app, "Couldn't save the mailbox's settings: " + saved.error().full());
      return;
    }
}

// Lets the settings actions stop before they sync or reload for a mailbox that has gone;
// edit_mailbox alone would skip it silently and the rest would still run.
bool has_mailbox(const App& app, int64_t id) {
  return std::any_of(app.mailboxes.begin(), app.mailboxes.end(),
                     [&](const store::Mailbox& m) { return m.id == id; });
}

}  // namespace

void apply_folder_actions(App& app, const std::vector<FolderPaneAction>& actions) {
  using A = FolderPaneAction;
  // Each action is handled by its own lambda, so a `return` in one ends that action only and the
  // loop goes on to the next.
  for (const auto& action : actions)
    std::visit(
        Overload{
            [&](const A::Open& a) {
              open_live_location(app, a.source, a.title, a.mailbox);
              if (app.panes.current_view != 0) show_surface(app, 0);
              // Saved last, once the new location and surface are in place.
              save_workspace(app);
            },
            [&](const A::MoveMessages& a) { move_messages(app, a.ids, a.folder_id, "Moved"); },
            [&](const A::ToggleCollapsed& a) {
              auto& folded = app.mail_views.folded;
              // erase returns 0 when the key wasn't there, which makes this a toggle: "mb:3" is
              // removed if present and inserted if not. The whole set is then written again as one
              // JSON array.
              if (!folded.erase(a.key)) folded.insert(a.key);
              save_setting(app, "collapsed", nlohmann::json(folded).dump());
            },
            [&](const A::MarkAllRead& a) { mark_folder_read(app, a.folder_id); },
            [&](const A::ToggleFavorite& a) { toggle_favorite_folder(app, a.folder_id); },
            [&](const A::SyncFolder& a) {
              send_sync(app, engine::SyncCommand::SyncFolder{a.folder_id});
            },
            [&](const A::SyncMailbox& a) {
              send_sync(app, engine::SyncCommand::SyncMailbox{a.mailbox_id});
            },
            [&](const A::RebuildMailbox& a) {
              send_sync(app, engine::SyncCommand::RebuildMailbox{a.mailbox_id});
            },
            [&](const A::AskRemoveMailbox& a) { app.menus.remove_mailbox = a.mailbox_id; },
            [&](const A::SetCacheMonths& a) {
              if (!has_mailbox(app, a.mailbox_id)) return;
              edit_mailbox(app, a.mailbox_id, [&](store::Mailbox& m) {
                m.cache_months = static_cast<int32_t>(a.months);
              });
              // Sent after the row is written, so that a sync reading the row can find the new
              // range.
              send_sync(app, engine::SyncCommand::SyncMailbox{a.mailbox_id});
              reload_mailboxes(app);
            },
            [&](const A::SetInAllInboxes& a) {
              if (!has_mailbox(app, a.mailbox_id)) return;
              edit_mailbox(app, a.mailbox_id, [&](store::Mailbox& m) { m.in_unified = a.include; });
              reload_mailboxes(app);
              // Joining or leaving the unified inbox can change which messages the current list
              // shows, so the list is read again along with the mailboxes.
              reload_live_list(app);
            },
            [&](const A::SaveMailbox& a) {
              if (!has_mailbox(app, a.mailbox_id)) return;
              edit_mailbox(app, a.mailbox_id, [&](store::Mailbox& m) {
                m.enabled = a.enabled;
                m.cache_months = static_cast<int32_t>(a.cache_months);
                m.in_unified = a.in_unified;
              });
              send_sync(app, engine::SyncCommand::SyncMailbox{a.mailbox_id});
              reload_mailboxes(app);
              // The list is only marked for a later reload here, unlike in SetInAllInboxes, and
              // other panes are told through the hook when one is set.
              app.list_dirty = true;
              if (app.actions.mark_panes_stale) app.actions.mark_panes_stale(app);
            },
            [&](const A::AddSharedMailbox&) { app.menus.shared_mailbox = {}; },
            [&](const A::OpenInNewPane& a) {
              app.panes.pane_events.push_back(
                  pane_event::OpenInNewPane{a.source, a.title, a.mailbox});
            },
            [&](const A::NewFolder& a) {
              // A given parent makes a subfolder target and no parent a top-level one. Either way
              // this only fills in the dialog; no folder is created yet.
              const FolderTarget target =
                  a.parent_id ? FolderTarget{FolderTarget::Kind::Subfolder, *a.parent_id}
                              : FolderTarget{FolderTarget::Kind::TopLevel, {}};
              app.actions.new_folder = NewFolderDialog{"", target, a.mailbox_id, {}, false};
            },
            [&](const A::RenameFolder& a) {
              // The dialog starts with the current name. A folder that can't be found opens no
              // dialog.
              if (const store::Folder* f = find_any_folder(app, a.folder_id))
                app.actions.new_folder = NewFolderDialog{
                    f->name, {FolderTarget::Kind::Rename, f->id}, f->mailbox_id, {}, false};
            },
            [&](const A::DeleteFolder& a) { delete_folder(app, a.folder_id); },
        },
        action.value);
}

// The prefix sets mailbox keys apart from the bare folder ids that visible_folders looks up:
// mailbox 7 gives "mb:7".
std::string mailbox_fold_key(int64_t mailbox_id) { return "mb:" + std::to_string(mailbox_id); }

// Expects the folders in tree order, each parent directly followed by its descendants. With nest
// levels 0, 1, 2, 0 and the first folder folded, the result holds indexes 0 and 3.
std::vector<FolderLine> visible_folders(const std::vector<store::Folder>& folders,
                                        const std::set<std::string, std::less<>>& folded) {
  std::vector<FolderLine> out;
  std::optional<int32_t> hiding_below;
  for (size_t i = 0; i < folders.size(); ++i) {
    const auto& f = folders[i];
    if (hiding_below && f.nest_level > *hiding_below) continue;
    // This folder is at or above the folded one's depth, so the hidden subtree has ended.
    hiding_below.reset();
    // Looking at the next row is enough to find children, because a first child directly follows
    // its parent.
    FolderLine line{i, i + 1 < folders.size() && folders[i + 1].nest_level > f.nest_level, false};
    // A fold key left over for a folder that no longer has children has no effect.
    line.folded = line.has_children && folded.count(f.id) > 0;
    if (line.folded) hiding_below = f.nest_level;
    out.push_back(line);
  }
  return out;
}

// No value means that no count is shown, which differs from a count of 0. Drafts with 5 messages,
// all read, give 5 in the tree but 0 when pinned.
std::optional<int64_t> folder_count(const store::Folder& folder, bool pinned) {
  if (pinned || !folder.well_known) return folder.unread;
  const std::string& w = *folder.well_known;
  if (w == "sentitems" || w == "deleteditems") return std::nullopt;
  if (w == "drafts" || w == "outbox") return folder.total;
  return folder.unread;
}

int64_t all_inboxes_count(const std::vector<store::Mailbox>& mailboxes,
                          const std::map<int64_t, std::vector<store::Folder>>& folders) {
  int64_t sum = 0;
  for (const auto& m : mailboxes) {
    if (!m.enabled || !m.in_unified) continue;
    auto it = folders.find(m.id);
    // A mailbox whose folders aren't loaded adds nothing to the sum.
    if (it == folders.end()) continue;
    for (const auto& f : it->second)
      if (f.well_known == std::optional<std::string>("inbox")) {
        sum += f.unread;
        // Only the first folder marked as inbox counts for each mailbox.
        break;
      }
  }
  return sum;
}

theme::Color mailbox_color(size_t index) { return theme::mailbox_colour(index); }

std::optional<MailboxBadge> mailbox_badge(const store::Mailbox& mailbox, size_t index,
                                          const std::map<int64_t, std::string>& providers) {
  std::string text;
  switch (mailbox.kind) {
    case store::MailboxKind::Primary:
      return std::nullopt;
    case store::MailboxKind::Shared:
    case store::MailboxKind::Delegate:
      text = "SHARED";
      break;
    case store::MailboxKind::Imap: {
      auto it = providers.find(mailbox.id);
      // Keeps the provider name's first word: "Example Mail" becomes "EXAMPLE". Without a space,
      // find returns npos and substr keeps the whole name.
      text = it == providers.end() ? "IMAP" : it->second.substr(0, it->second.find(' '));
      for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      break;
    }
  }
  return MailboxBadge{std::move(text), mailbox_color(index)};
}

// --- the message list -------------------------------------------------------

MailLayout mail_layout(ReadingPanePos pos, float width, float height) {
  if (pos == ReadingPanePos::Off) return {MailLayout::Kind::ListOnly, 0, 0};
  // A side list takes 38% of the width within 300 to 460: a width of 1000 gives 380, 720 gives 300
  // and 1300 gives 460. A narrower window falls through to the top layout even though the pane is
  // set to the right.
  if (pos == ReadingPanePos::Right && width >= 720)
    return {MailLayout::Kind::Side, std::clamp(0.38f * width, 300.0f, 460.0f), 260};
  // A height of 800 gives a list of 360, while 300 would give 135 and is raised to 160.
  return {MailLayout::Kind::Top, std::max(0.45f * height, 160.0f), 150};
}

float message_row_height(bool compact) { return compact ? 46 : 70; }

// Yields one entry more than there are rows. A heading followed by two messages gives 0, 28, 98,
// 168, or 0, 28, 74, 120 when compact.
std::vector<float> row_offsets(const std::vector<ListRow>& rows, bool compact) {
  std::vector<float> out;
  out.reserve(rows.size() + 1);
  float y = 0;
  const float message = message_row_height(compact);
  for (const auto& row : rows) {
    out.push_back(y);
    y += std::holds_alternative<HeadingRow>(row) ? kHeadingRowHeight : message;
  }
  out.push_back(y);
  return out;
}

// With offsets 0, 28, 98, 168, a `top` of 50 gives row 1 and 98 gives row 2. The search leaves out
// the final total, so scrolling past the end still gives the last row, and a negative `top` gives
// row 0.
size_t first_visible_row(const std::vector<float>& offsets, float top) {
  if (offsets.size() < 2) return 0;
  // The last row whose top is at or above `top`.
  auto it = std::upper_bound(offsets.begin(), offsets.end() - 1, top);
  return it == offsets.begin() ? 0 : static_cast<size_t>(it - offsets.begin()) - 1;
}

namespace {

// A conversation row stands for its newest message, and a heading has none. An index beyond the
// loaded messages gives null too. The pointer reaches into m.messages, so it is good only until
// that list changes.
const std::string* row_message_id(const ListModel& m, const ListRow& row) {
  if (const auto* r = std::get_if<MessageRow>(&row))
    return r->index < m.messages.size() ? &m.messages[r->index].id : nullptr;
  if (const auto* c = std::get_if<ConversationRow>(&row))
    return c->newest < m.messages.size() ? &m.messages[c->newest].id : nullptr;
  return nullptr;
}

// The result points into m.messages and mustn't be kept across a change of the list; null means
// the message isn't loaded.
const store::Message* loaded_message(const ListModel& m, const std::string& id) {
  for (const auto& message : m.messages)
    if (message.id == id) return &message;
  return nullptr;
}

}  // namespace

std::optional<float> scroll_to_open(const ListModel& m, const std::vector<float>& offsets,
                                    float row_height, float scroll, float visible) {
  if (!m.open_message) return std::nullopt;
  // Bounded by both lengths, so offsets built for a shorter row list are not read past their end.
  for (size_t i = 0; i < m.rows.size() && i < offsets.size(); ++i) {
    const std::string* id = row_message_id(m, m.rows[i]);
    if (!id || *id != *m.open_message) continue;
    const float top = offsets[i];
    // A row above the view is aligned with its top edge, one below with its bottom edge. With
    // scroll 100 and 300 visible, a row of height 70 at 380 ends at 450, past 400, so the result
    // is 150.
    if (top < scroll) return top;
    if (top + row_height > scroll + visible) return top + row_height - visible;
    return std::nullopt;
  }
  return std::nullopt;
}

void apply_selection_action(ListModel& m, const ListContext& cx, const RowAction& a) {
  using K = RowAction::Kind;
  switch (a.kind) {
    case K::Click:
      if (a.ctrl) {
        auto it = std::find(m.selection.begin(), m.selection.end(), a.id);
        if (it != m.selection.end())
          m.selection.erase(it);
        else
          m.selection.push_back(a.id);
        // The anchor moves even when the click took the row out of the selection, so the next
        // Shift-click starts from here. The open message is left as it was.
        m.anchor = a.id;
      } else if (a.shift) {
        const auto ids = list_row_ids(m.rows, m.messages);
        // An id that is missing or no longer listed counts as position 0, so a Shift-click without
        // an anchor selects from the top.
        auto position = [&](const std::optional<std::string>& id) -> size_t {
          if (!id) return 0;
          auto it = std::find(ids.begin(), ids.end(), *id);
          return it == ids.end() ? 0 : static_cast<size_t>(it - ids.begin());
        };
        // Copied because select_message works on the same model. Restoring it afterwards lets
        // repeated Shift-clicks stretch or shrink the range from one fixed end.
        const auto anchor = m.anchor;
        const size_t from = position(anchor), to = position(a.id);
        // Without this, the range below would reach past the end of an empty list.
        if (ids.empty()) break;
        // min and max let the range run either way: anchor 4 and a click on 1 select rows 1 to 4.
        // The added 1 is there because the end of a range is exclusive.
        m.selection.assign(ids.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                           ids.begin() + static_cast<std::ptrdiff_t>(std::max(from, to)) + 1);
        m.open_message.reset();
        select_message(m, cx, a.id, false);
        m.anchor = anchor;
      } else {
        select_message(m, cx, a.id, true);
      }
      break;
    case K::Open:
      select_message(m, cx, a.id, true);
      break;
    case K::ToggleConversation:
      if (!m.expanded_conversations.erase(a.id)) m.expanded_conversations.insert(a.id);
      // Expanding or folding a conversation changes which rows exist, so they must be built again.
      rebuild_list_rows(m, cx);
      break;
    case K::DragStart:
      // Dragging a selected row keeps the whole selection; dragging any other row replaces the
      // selection with that row alone.
      if (std::find(m.selection.begin(), m.selection.end(), a.id) == m.selection.end())
        m.selection = {a.id};
      break;
    default:
      break;
  }
}

// Delete, flag, read, archive and remind act on the row's own message, not on the selection.
// Click, DragStart and ToggleConversation go on to apply_selection_action.
void apply_row_actions(App& app, ListModel& m, const ListContext& cx,
                       const std::vector<RowAction>& actions, bool shift_now) {
  using K = RowAction::Kind;
  for (const auto& a : actions) {
    // Looked up anew for each action, since an earlier one may have changed the list. It is null
    // when the message isn't loaded.
    const store::Message* message = loaded_message(m, a.id);
    switch (a.kind) {
      case K::Open:
        // Opening also selects the message in the list before it goes to a pop-out or a tab.
        apply_selection_action(m, cx, a);
        if (shift_now)
          app.menus.popout_message = a.id;
        else
          app.panes.pane_events.push_back(pane_event::OpenMessageTab{a.id});
        break;
      case K::Delete:
        delete_selected(app, {a.id}, false);
        break;
      case K::ToggleFlag:
        // A flagged message becomes complete, and any other state becomes flagged, as does a
        // message that isn't loaded.
        set_flag_status(app, {a.id},
                        message && message->flag == model::FlagStatus::Flagged
                            ? model::FlagStatus::Complete
                            : model::FlagStatus::Flagged);
        break;
      case K::ToggleRead:
        set_read_state(app, {a.id}, message && !message->is_read);
        break;
      case K::Archive:
        archive_selected(app, {a.id});
        break;
      case K::RemindMe:
        remind_ui::remind_selected(app, {a.id});
        break;
      default:
        apply_selection_action(m, cx, a);
    }
  }
}

std::string sender_text(const ListModel& m, const store::Message& message,
                        std::optional<size_t> conversation_count) {
  std::string text;
  // A folder that can't be found gives an empty well-known name, so the sender is shown.
  const store::Folder* folder = find_folder(m, message.folder_id);
  const std::string well_known = folder && folder->well_known ? *folder->well_known : "";
  if (well_known == "drafts" || well_known == "outbox" || well_known == "sentitems") {
    for (const auto& r : message.to) {
      if (!text.empty()) text += "; ";
      // A missing name falls back to the address. Recipients "Ann" and "Bo" in a conversation of 3
      // give "Ann; Bo  (3)".
      text += r.name.empty() ? r.address : r.name;
    }
    if (text.empty()) text = "(no recipients)";
  } else {
    text = message.from_name.empty() ? message.from_addr : message.from_name;
  }
  if (conversation_count) text += "  (" + std::to_string(*conversation_count) + ")";
  return text;
}

std::string empty_list_text(bool unread_only, bool searching, const std::string& search_text,
                            bool loading) {
  // The order sets the priority: a search explains itself even during loading, and loading comes
  // before the unread filter, as the filter may be empty only because mail hasn't arrived.
  if (searching) {
    if (auto problem = search_problem(search_text)) return *problem;
    return "No results. Try fewer words, or search All Mailboxes.";
  }
  if (loading) return "Loading messages\xe2\x80\xa6";
  if (unread_only) return "No unread items here.";
  return "We didn't find anything to show here.";
}

bool first_pass_running(const ListModel& m, const std::set<int64_t>& syncing_mailboxes) {
  // A folder's list draws from its own mailbox; the others from any. A
  // folder not read yet can't say whose it is.
  std::optional<int64_t> only;
  if (const auto* folder = std::get_if<model::ListSource::Folder>(&m.list_source.value))
    if (const store::Folder* f = find_folder(m, folder->id)) only = f->mailbox_id;
  for (const int64_t id : syncing_mailboxes) {
    // A mailbox that is syncing but outside the list's location doesn't explain why this list is
    // empty.
    if (only && id != *only) continue;
    const auto it = std::find_if(m.mailboxes.begin(), m.mailboxes.end(),
                                 [id](const store::Mailbox& mb) { return mb.id == id; });
    // One not listed yet was just added: its first pass, too.
    if (it == m.mailboxes.end() || !it->last_sync) return true;
  }
  return false;
}

// --- the split bar ----------------------------------------------------------

namespace {

constexpr std::string_view kLabelPrefix = "label:";

// Starting rfind at position 0 tests only the beginning of the id.
bool is_label_split(const std::string& id) { return id.rfind(kLabelPrefix, 0) == 0; }

}  // namespace

std::string split_label(const std::string& id) {
  if (id == "team") return "Team";
  if (id == "vip") return "VIP";
  if (id == "other") return "Other";
  // "label:News" shows as "News", and an unknown id is shown unchanged.
  return is_label_split(id) ? id.substr(kLabelPrefix.size()) : id;
}

std::string split_hover_text(const std::string& id) {
  const char* text = id == "vip"     ? "Mail tagged VIP"
                     : id == "other" ? "Everything not in another split"
                     : id == "team"  ? "Mail from people at your own company (same email domain)"
                                     : "Sorted here by Auto labels";
  return std::string(text) + "\nDouble-click to open in a new tab";
}

// Collapsed with "team" selected and unread counts of vip 3, team 0 and other 5, the pills are
// "All" and "Team", and the hidden text reports 2 splits with 8 unread.
SplitBarLayout split_bar_layout(const std::vector<std::pair<std::string, int64_t>>& counts,
                                const std::string& split_tab, bool collapsed) {
  SplitBarLayout out;
  // An empty split id stands for "All", which stays visible even when collapsed.
  out.pills.push_back({"", "All", split_tab.empty()});
  size_t hidden = 0;
  int64_t hidden_unread = 0;
  for (const auto& [id, unread] : counts) {
    const bool selected = id == split_tab;
    if (collapsed && !selected) {
      ++hidden;
      hidden_unread += unread;
      continue;
    }
    std::string text = split_label(id);
    if (unread > 0) text += " " + std::to_string(unread);
    out.pills.push_back({id, std::move(text), selected});
  }
  if (hidden > 0) {
    out.hidden_text = "+" + std::to_string(hidden) + " splits";
    if (hidden_unread > 0)
      out.hidden_text += " \xc2\xb7 " + std::to_string(hidden_unread) + " unread";
  }
  return out;
}

// `before_click` must outlive a single drawing, as the two clicks arrive in separate calls. From
// "All", the first click on "vip" stores "" and chooses "vip"; the double-click then chooses ""
// again and asks for "vip" in a tab.
void split_pill_clicked(SplitBarOutput& out, std::string& before_click,
                        const std::string& split_tab, const std::string& id, bool double_click) {
  if (double_click) {
    out.chosen = before_click;
    out.open_in_tab = id;
  } else {
    before_click = split_tab;
    out.chosen = id;
  }
}

bool split_bar_collapsed(const App& app) { return app.mail_views.split_collapsed; }

void apply_split_bar(App& app, const SplitBarOutput& out) {
  ListModel& m = app.list;
  if (out.toggle) {
    // A reference, so the flip changes the App's state at once; without a store it just isn't
    // saved.
    bool& collapsed = app.mail_views.split_collapsed;
    collapsed = !collapsed;
    if (app.store) (void)store::set_setting(*app.store, "split_collapsed", collapsed ? "1" : "0");
  }
  // The event carries its own split id, so it doesn't depend on the choice applied below, which
  // may put the list back to the earlier split.
  if (out.open_in_tab)
    app.panes.pane_events.push_back(pane_event::OpenLocationTab{m.list_source,
                                                                m.list_title,
                                                                split_label(*out.open_in_tab),
                                                                m.current_mailbox,
                                                                *out.open_in_tab,
                                                                {}});
  if (out.chosen) {
    // Set before the reload, so that the list is read with the new split in place.
    m.split_tab = *out.chosen;
    reload_live_list(app);
    save_workspace(app);
  }
}

// --- the pop-out message ----------------------------------------------------

std::optional<store::Message> popout_message(App& app) {
  if (!app.menus.popout_message) return std::nullopt;
  const std::string& id = *app.menus.popout_message;
  // Returned as a copy, so the caller's message stays valid when the list reloads.
  if (const store::Message* loaded = loaded_message(app.list, id)) return *loaded;
  if (app.store) {
    auto stored = store::get_message(*app.store, id);
    if (stored.ok() && stored->has_value()) return **stored;
  }
  // Ends the request, so a message that can't be found isn't looked up again on every call. `id`
  // refers to the string being cleared and can't be used after this.
  app.menus.popout_message.reset();
  return std::nullopt;
}

std::string popout_title(const store::Message& message) { return message.subject + " - Message"; }

}  // namespace ui::mod
