/*
 * Connects the panes and the reading view to the mail actions through callbacks kept on the App.
 * install_seams fills them in, and a mail shortcut then arrives through one of them at
 * run_mail_shortcut, which hands it to the action, search or reminder code. Shortcuts that act on
 * a selection take it from the list app.actions.list points to, or from app.list when that is
 * null.
 */
#include "ui/mod/seams.hpp"

#include "model/split.hpp"
#include "ui/compose/compose.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/mod/remind.hpp"
#include "ui/mod/search.hpp"
#include "ui/reading/rules.hpp"
#include "when/when.hpp"

namespace ui::mod {

// Falls back to the first mailbox when none is Primary, and gives null when none is loaded. The
// result points into app.mailboxes, so it must not be kept across a reload.
const store::Mailbox* primary_mailbox(const App& app) {
  for (const auto& m : app.mailboxes)
    if (m.kind == store::MailboxKind::Primary) return &m;
  return app.mailboxes.empty() ? nullptr : &app.mailboxes.front();
}

void open_primary_inbox(App& app) {
  const store::Mailbox* chosen = primary_mailbox(app);
  if (!chosen) return;
  const store::Folder* inbox = find_well_known_folder(app, chosen->id, "inbox");
  if (!inbox) return;
  // Copies: opening the location reloads the lists the pointers are into.
  const std::string id = inbox->id, name = inbox->name;
  const int64_t mailbox = chosen->id;
  open_live_location(app, {model::ListSource::Folder{id}}, name, mailbox);
}

namespace {

// Right and Left on an open message: unfold or fold its conversation.
void fold_conversation(App& app, bool expand) {
  ListModel& list = app.list;
  if (!list.open_header) return;
  const std::string& conversation = list.open_header->conversation_id;
  bool changed = false;
  if (expand) {
    // Only unfolding depends on this setting. Folding needs no such check, since erasing an absent
    // id returns 0 and changes nothing.
    if (!list.conversations) return;
    changed = list.expanded_conversations.insert(conversation).second;
  } else {
    changed = list.expanded_conversations.erase(conversation) > 0;
  }
  // Pressing Right again on an unfolded conversation inserts nothing, so the rows aren't rebuilt.
  if (changed)
    with_live_list(app, [](ListModel& m, const ListContext& cx) { rebuild_list_rows(m, cx); });
}

}  // namespace

void run_mail_shortcut(App& app, panes::Shortcut shortcut) {
  using S = panes::Shortcut;
  if (remind_ui::remind_popup_open(app)) return;
  const ListModel& list = app.actions.list ? *app.actions.list : app.list;
  // Called only by the cases that act on a selection, so the others don't gather ids.
  auto targets = [&] { return selected_ids(list); };
  switch (shortcut) {
    case S::ReplyAll:
      reply_to_focused(app, model::ReplyKind::ReplyAll);
      break;
    case S::Reply:
      reply_to_focused(app, model::ReplyKind::Reply);
      break;
    case S::Forward:
      reply_to_focused(app, model::ReplyKind::Forward);
      break;
    case S::MarkRead:
    case S::MarkUnread:
      set_read_state(app, targets(), shortcut == S::MarkRead);
      break;
    case S::Undo:
      // Goes through undo_last, so a message still in its undo-send delay is taken back before any
      // mail action is undone.
      remind_ui::undo_last(app);
      break;
    case S::RemindMe:
      remind_ui::remind_selection(app);
      break;
    case S::OpenInbox:
      open_primary_inbox(app);
      break;
    case S::DeleteForGood:
    case S::Delete:
      delete_selected(app, targets(), shortcut == S::DeleteForGood);
      break;
    case S::Archive:
      archive_selected(app, targets());
      break;
    case S::ToggleFlag:
      toggle_flag_complete(app, targets());
      break;
    case S::LeaveSearch:
      end_search(app);
      break;
    case S::ExpandConversation:
    case S::CollapseConversation:
      fold_conversation(app, shortcut == S::ExpandConversation);
      break;
    case S::MoveDialog:
      // With no target the dialog stays closed. Otherwise it gets the ids selected at this moment.
      if (auto ids = targets(); !ids.empty()) app.menus.move_items = MoveItemsDialog{ids, {}};
      break;
    default:
      break;
  }
}

// The callbacks capture nothing and receive the App on each call, so none of them holds a
// reference to the one passed here.
void install_seams(App& app) {
  app.panes.open_compose = [](App& a, compose::ComposeState draft) {
    open_compose(a, std::move(draft));
  };
  app.panes.mail_shortcut = [](App& a, panes::Shortcut s) { run_mail_shortcut(a, s); };

  reading::ReadingState& r = app.reading;
  r.start_reply = [](App& a, const store::Message& message, model::ReplyKind kind) {
    start_reply(a, message, kind);
  };
  r.compose_to = [](App& a, std::optional<int64_t> mailbox, const std::string& to) {
    if (mailbox)
      open_compose(a, compose::new_compose(*mailbox, to));
    else
      compose_to_address(a, to);
  };
  r.show_query = [](App& a, const std::string& query, const std::string& title) {
    // A query has no single mailbox to open in, hence nullopt where open_primary_inbox passes an
    // id.
    open_live_location(a, {model::ListSource::Query{query}}, title, std::nullopt);
  };
  r.set_categories = [](App& a, const std::vector<std::string>& ids, const std::string& category,
                        bool add) {
    set_message_categories(a, ids, category, add ? TagMode::Add : TagMode::Remove);
  };
  r.is_company_domain = [](std::string_view domain) { return model::is_company_domain(domain); };
  r.replying_names = [](App& a, const store::Message& message) {
    return reading::replying_names(message.categories, "Replying: " + user_first_name(a));
  };
  // This callback gets no App, so it reads the time from the store's clock, anew on each call.
  r.when_label = [](int64_t at) { return when::relative_label(at, store::unix_now()); };
}

}  // namespace ui::mod
