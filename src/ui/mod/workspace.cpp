/*
 * Keeps the window's tabs and split panes in step with the mail list behind each mail tab. One
 * list is live in app.list, and the lists of the other mail tabs are parked in
 * app.panes.mail_lists under their numbers until switch_mail_list swaps them in. Most changes to
 * the pane tree are queued as pane events by shortcuts and control requests, then applied and
 * saved together by apply_pane_events. The arrangement is stored as JSON: workspace_json writes
 * it, and load_workspace reads it back at start-up and whenever a saved view is opened.
 */
#include "ui/mod/workspace.hpp"

#include <algorithm>
#include <cstdlib>

#include "model/split.hpp"
#include "settings/layout.hpp"
#include "startup/accounts.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store/smart_folders.hpp"
#include "ui/compose/compose.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/list_loader.hpp"
#include "ui/mod/seams.hpp"
#include "ui/panes/lists.hpp"
#include "ui/panes/saved.hpp"
#include "util/json.hpp"
#include "util/unicode.hpp"

namespace ui::mod {

using panes::DropZone;
using Kind = panes::SurfaceKind;
using panes::Workspace;

namespace {

const Kind::Mail* mail_kind(const panes::Surface& s) { return std::get_if<Kind::Mail>(&s.kind.v); }

// The order is that of ws.surfaces, not of the panes on screen. The first number matters:
// load_workspace makes it the live list, and CloseTab and target_mail_list fall back to it.
std::vector<uint32_t> mail_numbers(const Workspace& ws) {
  std::vector<uint32_t> out;
  for (const auto& s : ws.surfaces)
    if (const auto* m = mail_kind(s)) out.push_back(m->number);
  return out;
}

bool has_mail_number(const Workspace& ws, uint32_t n) {
  const auto all = mail_numbers(ws);
  return std::find(all.begin(), all.end(), n) != all.end();
}

// The id goes into fetching_bodies before the command is sent, so asking again for the same
// message while the id is there sends nothing.
void fetch_body(App& app, const std::string& id) {
  auto& fetching = live_list(app).fetching_bodies;
  if (fetching.count(id)) return;
  fetching.insert(id);
  if (app.engine)
    (void)app.engine->fast.send(engine::FastCommand{engine::FastCommand::FetchBody{id}});
}

void replay_queue(App& app) {
  if (app.engine)
    (void)app.engine->fast.send(engine::FastCommand{engine::FastCommand::ReplayQueue{}});
}

// A new parked state copying the live list's location, under a new number.
uint32_t park_copy_of_live(App& app) {
  PaneState& p = app.panes;
  const ListModel& live = live_list(app);
  // max_mail only ever goes up, so the number of a closed tab isn't handed out again and can't
  // pick up another tab's state. With max_mail at 3 the copy becomes 4, even if tab 2 was closed.
  const uint32_t n = ++p.max_mail;
  p.mail_lists[n] =
      new_mail_list_state(live.list_source, live.list_title, live.current_mailbox, app.host->now());
  return n;
}

// The caller must give the returned number a mail surface: tabs find their list by it, and
// workspace_json walks the surfaces, so a parked list without one is never saved.
uint32_t park_new(App& app, model::ListSource source, std::string title,
                  std::optional<int64_t> mailbox) {
  PaneState& p = app.panes;
  const uint32_t n = ++p.max_mail;
  p.mail_lists[n] =
      new_mail_list_state(std::move(source), std::move(title), mailbox, app.host->now());
  return n;
}

// Adds the surface to the workspace but to no pane. The callers pass the returned id to
// panes::split right after, which gives it a place in the tree.
uint64_t add_mail_surface(Workspace& ws, uint32_t number) {
  const uint64_t id = panes::new_id(ws);
  ws.surfaces.push_back({id, Kind{Kind::Mail{number}}, ""});
  return id;
}

// The first surface of the same kind (for a message, the same message).
const panes::Surface* same_kind(const Workspace& ws, const Kind& kind) {
  for (const auto& s : ws.surfaces) {
    // Comparing only the variant index ignores the contents, so two mail tabs with different
    // numbers count as the same kind. Messages alone are compared further, by id.
    if (s.kind.v.index() != kind.v.index()) continue;
    if (const auto* m = std::get_if<Kind::Message>(&kind.v))
      if (std::get<Kind::Message>(s.kind.v).id != m->id) continue;
    // The pointer leads into ws.surfaces, so it must not be used after a surface is added or
    // removed.
    return &s;
  }
  return nullptr;
}

const panes::Surface* message_surface(const Workspace& ws, const std::string& id) {
  return same_kind(ws, Kind{Kind::Message{id}});
}

// Run this after a tab leaves its pane. Pruning comes first so that the focus is repaired against
// the final tree rather than a pane that is about to go.
void tidy(Workspace& ws) {
  panes::prune(ws.root);
  panes::repair_focus(ws);
}

// The number is the alternative's position in Kind's variant, so reordering the alternatives would
// change which view is shown. Positions other than 1 to 3 count as the mail view, 0.
int kind_number(const Kind& k) {
  switch (k.v.index()) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    default:
      return 0;
  }
}

// The current view is held in two fields. Setting both here keeps them equal, and the cast relies
// on the values of SurfaceKind matching the numbers from kind_number.
void set_current_view(App& app, int view) {
  app.panes.current_view = static_cast<uint8_t>(view);
  app.active_kind = static_cast<ui::mod::SurfaceKind>(view);
}

// saved_location is set while a search is shown and holds the place the search was started from.
// Going back restores that place; without one only the search text is cleared.
void end_search(ListModel& live) {
  if (live.saved_location) {
    live.list_source = live.saved_location->source;
    live.list_title = live.saved_location->title;
    live.current_mailbox = live.saved_location->mailbox;
    live.saved_location.reset();
  }
  live.search_text.clear();
}

// The stored layout, repaired; nothing when it can't be used.
std::optional<settings::Layout> read_layout(const std::string& text) {
  // Fails in two ways: the text doesn't parse as a Layout, or panes::repair gives no workspace
  // back. Nothing in the app is touched, so apply_layout_text can use this as a check before it
  // changes anything.
  auto layout = util::json::from_json<settings::Layout>(text);
  if (!layout.ok()) return std::nullopt;
  auto ws = panes::repair(std::move(layout->workspace));
  if (!ws) return std::nullopt;
  layout->workspace = std::move(*ws);
  return std::move(*layout);
}

}  // namespace

// --- list states ---------------------------------------------------------------

MailListState new_mail_list_state(model::ListSource source, std::string title,
                                  std::optional<int64_t> mailbox, Clock::time_point now) {
  MailListState s;
  s.list_source = std::move(source);
  s.list_title = std::move(title);
  s.current_mailbox = mailbox;
  // The state holds a location but no rows yet. The dirty flag asks for the load, and the last
  // reload is dated five seconds back so that the list doesn't count as just reloaded.
  s.list_dirty = true;
  s.last_list_reload = now - std::chrono::seconds(5);
  return s;
}

// Swaps everything that belongs to one tab. A new field that belongs to a tab must be added here,
// or its value stays behind and shows up in the next tab made live. Fields not swapped, such as
// views, unread_only and fetching_bodies, are shared by all mail tabs.
void exchange_list(ListModel& live, MailListState& parked) {
  using std::swap;
  swap(live.list_source, parked.list_source);
  swap(live.list_title, parked.list_title);
  swap(live.current_mailbox, parked.current_mailbox);
  swap(live.messages, parked.messages);
  swap(live.rows, parked.rows);
  swap(live.expanded_conversations, parked.expanded_conversations);
  swap(live.snoozed_marks, parked.snoozed_marks);
  swap(live.split_tab, parked.split_tab);
  swap(live.split_counts, parked.split_counts);
  swap(live.selection, parked.selection);
  swap(live.anchor, parked.anchor);
  swap(live.open_message, parked.open_message);
  swap(live.open_header, parked.open_header);
  swap(live.open_body, parked.open_body);
  swap(live.opened_at, parked.opened_at);
  swap(live.kept_unread, parked.kept_unread);
  swap(live.body_error, parked.body_error);
  swap(live.scroll_to_selection, parked.scroll_to_selection);
  swap(live.saved_location, parked.saved_location);
  swap(live.search_text, parked.search_text);
  swap(live.list_dirty, parked.list_dirty);
  swap(live.last_list_reload, parked.last_list_reload);
}

// This is the same object for the life of the App; a tab switch swaps its contents. A reference
// taken before a switch stays valid, but afterwards it reads the other tab's list.
ListModel& live_list(App& app) { return app.list; }
const ListModel& live_list(const App& app) { return app.list; }

namespace {

// Turns what a list asks for into engine commands, and does nothing when there is no engine. Its
// fetch_body sends on each call, unlike the free fetch_body above, which skips ids already in
// fetching_bodies.
class EngineEffects final : public ListEffects {
 public:
  explicit EngineEffects(App& app) : app_(app) {}
  void sync_folder(const std::string& folder_id) override {
    if (app_.engine)
      (void)app_.engine->sync.send(engine::SyncCommand{engine::SyncCommand::SyncFolder{folder_id}});
  }
  void fetch_body(const std::string& message_id) override {
    if (app_.engine)
      (void)app_.engine->fast.send(engine::FastCommand{engine::FastCommand::FetchBody{message_id}});
  }
  void prefetch_bodies(const std::vector<std::string>& ids) override {
    if (app_.engine)
      (void)app_.engine->fast.send(engine::FastCommand{engine::FastCommand::PrefetchBodies{ids}});
  }

 private:
  App& app_;
};

}  // namespace

// Needs app.store to be set, since the context refers to the store directly. The callbacks and the
// stored effects hold a reference to app, so the App must stay at its address and outlive them.
ListContext list_context(App& app) {
  if (!app.panes.effects) app.panes.effects = std::make_shared<EngineEffects>(app);
  ListContext cx{*app.store, *app.panes.effects};
  cx.monotonic_now = [&app] { return app.host->now(); };
  cx.wall_now = [&app] { return app.host->wall_now(); };
  const store::Store* s = &*app.store;
  cx.split_inbox = [s](const ListModel&) { return split_inbox_for(*s); };
  cx.provider_of = [s](const store::Mailbox& mb) { return mailbox_provider(*s, mb); };
  if (app.list_loader)
    cx.load_rest = [&app](const ListModel& m) {
      // Returning false tells the list that the loader didn't take the request. The check compares
      // addresses, so a parked MailListState or a temporary ListModel can't have its rows
      // delivered to the live list.
      if (&m != &app.list) return false;  // only the live list takes the loader's lists
      ListLoader::Request r{m.load, m.list_source, m.unread_only, kListLimit, std::nullopt};
      // Only a refresh with no rest still pending sends the fingerprint of the list as it stands;
      // other loads go without one.
      if (m.refreshing && !m.rest_pending) r.shown = m.fingerprint;
      app.list_loader->request(std::move(r));
      return true;
    };
  return cx;
}

// Gives nothing when there are no split tabs, so the inbox is then treated as one list. The
// context is read from the store once, here: a later change to the tabs shows only in a SplitInbox
// built after it.
std::optional<SplitInbox> split_inbox_for(const store::Store& store) {
  const auto tabs = panes::split_tabs(store);
  if (tabs.empty()) return std::nullopt;
  SplitInbox out;
  for (const auto& t : tabs) out.tabs.push_back(t.id);
  // The classify function outlives this call and std::function may be copied, so the context is
  // shared: each copy keeps it alive without loading it again.
  auto context = std::make_shared<model::SplitContext>(panes::load_split_context(store, tabs));
  out.classify = [context](const store::Message& m) { return model::split_key(*context, m); };
  return out;
}

// --- lists and tabs ---------------------------------------------------------

void switch_mail_list(App& app, uint32_t number) {
  PaneState& p = app.panes;
  // Nothing happens for the list that is already live or for a number that has no parked state.
  // The live number itself is never a key of mail_lists after a switch.
  if (number == p.live_mail) return;
  auto it = p.mail_lists.find(number);
  if (it == p.mail_lists.end()) return;
  // With list 1 live and 2 and 3 parked, switching to 2 takes state 2 out of the map, swaps it
  // with the live list so that the state now holds list 1, and parks it under 1. The result is 2
  // live, 1 and 3 parked. live_mail must change last, because it still names the outgoing list
  // when that is parked.
  MailListState state = std::move(it->second);
  p.mail_lists.erase(it);
  exchange_list(live_list(app), state);
  p.mail_lists[p.live_mail] = std::move(state);
  p.live_mail = number;
}

// Picks the list that mail commands act on: the focused tab if it is mail, else the mail tab used
// last if it is still open, else the first mail tab. Nothing is returned when no mail tab is open.
std::optional<uint32_t> target_mail_list(const App& app) {
  const Workspace& ws = app.panes.workspace;
  if (const auto* s = panes::focused_surface(ws))
    if (const auto* m = mail_kind(*s)) return m->number;
  if (has_mail_number(ws, app.panes.last_mail)) return app.panes.last_mail;
  const auto all = mail_numbers(ws);
  if (!all.empty()) return all.front();
  return std::nullopt;
}

// Must run after the focus or the active tab changes, so that the current view and the live list
// follow it. For a mail tab it also records last_mail, which target_mail_list uses once the focus
// moves on to another kind of tab.
void activate_focused_tab(App& app) {
  const panes::Surface* s = panes::focused_surface(app.panes.workspace);
  if (s) {
    if (const auto* m = mail_kind(*s)) {
      set_current_view(app, 0);
      app.panes.last_mail = m->number;
      switch_mail_list(app, m->number);
      return;
    }
  }
  set_current_view(app, s ? kind_number(s->kind) : 0);
  // A calendar or message tab has no list of its own, so the mail list used last stays or becomes
  // live behind it. With no mail tab open, the live list is left as it is.
  if (auto t = target_mail_list(app)) switch_mail_list(app, *t);
}

// Kind is 0 for mail, 1 for the calendar, 2 for people and 3 for tasks. An open tab of that kind
// is brought forward; a new one is opened in the focused pane only when none is found or it can't
// be activated.
void show_surface(App& app, int kind) {
  PaneState& p = app.panes;
  Workspace& ws = p.workspace;
  if (kind == 0) {
    const panes::Surface* found = nullptr;
    if (auto t = target_mail_list(app))
      for (const auto& s : ws.surfaces)
        if (const auto* m = mail_kind(s); m && m->number == *t) {
          found = &s;
          break;
        }
    // With no mail tab left, the new tab takes live_mail's number. The live list was kept when its
    // last tab closed, so mail comes back where it was.
    if (!found || !panes::activate_surface(ws, found->id))
      panes::open_tab(ws, ws.focused, Kind{Kind::Mail{p.live_mail}}, "");
  } else {
    Kind k;
    if (kind == 1) k.v = Kind::Calendar{};
    if (kind == 2) k.v = Kind::People{};
    if (kind == 3) k.v = Kind::Tasks{};
    const panes::Surface* found = same_kind(ws, k);
    if (!found || !panes::activate_surface(ws, found->id)) panes::open_tab(ws, ws.focused, k, "");
  }
  // activate_focused_tab sets the view again from the tab that really has the focus, so it has the
  // last word if the two differ.
  set_current_view(app, kind);
  activate_focused_tab(app);
  save_workspace(app);
}

// Uses the pane rectangles in app.panes.pane_rects, and leaves the focus alone when there is no
// neighbour that way. Only the focus changes; the caller must run activate_focused_tab to bring
// the view and live list along.
void move_focus(App& app, int dx, int dy) {
  auto& ws = app.panes.workspace;
  if (auto to = panes::neighbour_pane(app.panes.pane_rects, ws.focused, dx, dy)) ws.focused = *to;
}

void cycle_tab(App& app, int step) { panes::cycle_tab(app.panes.workspace, step); }

// The live list's title is read from app.list and the others from their parked state. A number
// found in neither place gets the plain label "Mail".
std::string mail_tab_label(const App& app, uint32_t number) {
  const PaneState& p = app.panes;
  const ListModel& live = live_list(app);
  const std::string* title = nullptr;
  const std::string* search = nullptr;
  bool searching = false;
  std::optional<int64_t> mailbox;
  if (number == p.live_mail) {
    title = &live.list_title;
    searching = live.saved_location.has_value();
    search = &live.search_text;
    mailbox = live.current_mailbox;
  } else if (auto it = p.mail_lists.find(number); it != p.mail_lists.end()) {
    title = &it->second.list_title;
    searching = it->second.saved_location.has_value();
    search = &it->second.search_text;
    mailbox = it->second.current_mailbox;
  } else {
    return "Mail";
  }
  // The bytes c2 b7 are a middle dot in UTF-8. A search for "invoice" is labelled "Search ·
  // invoice" whatever list it was started from.
  std::string label = searching ? "Search \xc2\xb7 " + *search : *title;
  if (mailbox) {
    for (const auto& m : app.mailboxes) {
      // The primary mailbox adds nothing to the label. For another one the last word of its
      // display name is added: a mailbox called "Team Support" turns "Inbox" into "Inbox ·
      // Support", and a name of a single word is used whole.
      if (m.id != *mailbox || m.kind == store::MailboxKind::Primary) continue;
      std::string_view name = util::trim_white_space(m.display_name);
      const size_t space = name.find_last_of(" \t\n");
      const std::string_view word = space == std::string_view::npos ? name : name.substr(space + 1);
      label += " \xc2\xb7 " + std::string(word);
      break;
    }
  }
  return label;
}

// --- pane events ------------------------------------------------------------

namespace {

// Holds one overload for each kind of pane event. The overloads change the workspace in place but
// don't save it; apply_pane_events does that once after the whole batch.
struct Apply {
  App& app;
  PaneState& p;
  Workspace& ws;

  void operator()(const pane_event::FocusPane& e) { ws.focused = e.pane; }

  void operator()(const pane_event::ActivateTab& e) { panes::activate_surface(ws, e.surface); }

  void operator()(const pane_event::CloseTab& e) {
    const panes::Surface* s = panes::find_surface(ws, e.surface);
    if (!s || ws.surfaces.size() <= 1) {
      push_toast(app, "This is the last tab");
      return;
    }
    std::optional<uint32_t> closed_mail;
    // The number is copied before the erase below, which leaves s pointing at a removed element.
    if (const auto* m = mail_kind(*s)) closed_mail = m->number;
    std::erase_if(ws.surfaces, [&](const panes::Surface& x) { return x.id == e.surface; });
    panes::remove_surface(ws.root, e.surface);
    tidy(ws);
    if (!closed_mail) return;
    const uint32_t n = *closed_mail;
    // A parked list can simply be dropped. The live list can't: another list has to take its place
    // first.
    if (n != p.live_mail) {
      p.mail_lists.erase(n);
      return;
    }
    const auto left = mail_numbers(ws);
    // No mail tab remains, so the live list and its number are kept for show_surface to attach to
    // a new tab later.
    if (left.empty()) return;
    // With tabs 1 and 2 open and 1 live, closing 1 makes 2 live, which parks the closed list under
    // 1. The erase must come after the switch, because only then is there an entry to remove.
    switch_mail_list(app, left.front());
    p.mail_lists.erase(n);
  }

  void operator()(const pane_event::SplitPane& e) {
    const panes::Leaf* leaf = panes::find_leaf(ws.root, e.pane);
    const panes::Surface* active = leaf ? panes::find_surface(ws, leaf->active) : nullptr;
    uint32_t n = 0;
    if (!active || mail_kind(*active)) {
      // park_copy_of_live copies whatever is live, so the list of the pane being split has to be
      // made live first. Otherwise the new pane could open at another tab's location.
      switch_mail_list(app, active ? mail_kind(*active)->number : 0);
      n = park_copy_of_live(app);
    } else {
      // A calendar, message or other tab has no mail location to copy, so the new pane starts at
      // the inbox of all mailboxes.
      n = park_new(app, {model::ListSource::Unified{"inbox"}}, "All Inboxes", std::nullopt);
    }
    const uint64_t id = add_mail_surface(ws, n);
    panes::split(ws, e.pane, e.side, id);
  }

  // A drop in the centre adds the tab to the target pane, while a drop on a side splits that pane
  // and puts the tab in the new half. A surface that is in no pane is ignored.
  void operator()(const pane_event::MoveTab& e) {
    const auto from = panes::leaf_of_surface(ws.root, e.surface);
    if (!from) return;
    const bool side = e.zone != DropZone::Centre;
    if (*from != e.pane) {
      panes::Leaf* target = panes::find_leaf(ws.root, e.pane);
      // Taking the tab out for a pane that is gone would leave it in none.
      if (!side && !target) return;
      panes::remove_surface(ws.root, e.surface);
      if (side) {
        panes::split(ws, e.pane, e.zone, e.surface);
      } else {
        target->tabs.push_back(e.surface);
        target->active = e.surface;
        ws.focused = target->id;
      }
      // Tidying waits until target is no longer used, since pruning changes the tree that target
      // points into.
      tidy(ws);
      return;
    }
    const panes::Leaf* leaf = panes::find_leaf(ws.root, *from);
    // Within its own pane a centre drop changes nothing. A side drop needs a second tab to stay
    // behind, as splitting off the only one would leave the old pane empty.
    if (!side || leaf->tabs.size() < 2) return;
    panes::remove_surface(ws.root, e.surface);
    panes::split(ws, e.pane, e.zone, e.surface);
    tidy(ws);
  }

  // Asking for the zoomed pane again ends the zoom; asking for another pane moves the zoom there
  // directly.
  void operator()(const pane_event::ToggleZoom& e) {
    if (ws.zoomed == e.pane)
      ws.zoomed.reset();
    else
      ws.zoomed = e.pane;
  }

  void operator()(const pane_event::OpenKindTab& e) {
    // Mail may be open in many tabs, so each request makes a new one at the live list's location.
    // The other kinds are brought forward if they are already open.
    if (std::holds_alternative<Kind::Mail>(e.kind.v)) {
      const uint32_t n = park_copy_of_live(app);
      panes::open_tab(ws, e.pane, Kind{Kind::Mail{n}}, "");
      return;
    }
    if (const auto* s = same_kind(ws, e.kind); s && panes::activate_surface(ws, s->id)) return;
    panes::open_tab(ws, e.pane, e.kind, "");
  }

  void operator()(const pane_event::OpenInNewPane& e) {
    const uint32_t n = park_new(app, e.source, e.title, e.mailbox);
    const uint64_t id = add_mail_surface(ws, n);
    panes::split(ws, ws.focused, DropZone::Right, id);
    push_toast(app, "Opened " + e.title + " in a new pane");
  }

  void operator()(const pane_event::OpenMessageTab& e) {
    // A message gets at most one tab through here: an open one is activated instead. If that
    // fails, the code below opens it afresh.
    if (const auto* s = message_surface(ws, e.id); s && panes::activate_surface(ws, s->id)) return;
    if (!app.store) return;
    auto header = store::get_message(*app.store, e.id);
    // The tab's title is the subject from the stored header, so a message that isn't in the store
    // opens no tab. A missing body doesn't stop the tab: it is fetched while the tab is already
    // open.
    if (!header.ok() || !*header) return;
    auto body = store::get_body(*app.store, e.id);
    if (!body.ok() || !*body) fetch_body(app, e.id);
    panes::open_tab(ws, ws.focused, Kind{Kind::Message{e.id}}, (*header)->subject);
  }

  void operator()(const pane_event::OpenLocationTab& e) {
    std::string title = e.title;
    // A title "Inbox" with the detail "Focused" becomes "Inbox · Focused". The joined text is kept
    // as the list's title, so mail_tab_label shows it without knowing about the detail.
    if (!e.title_detail.empty()) title += " \xc2\xb7 " + e.title_detail;
    const uint32_t n = park_new(app, e.source, std::move(title), e.mailbox);
    p.mail_lists[n].split_tab = e.split_tab;
    p.mail_lists[n].search_text = e.search_text;
    panes::open_tab(ws, ws.focused, Kind{Kind::Mail{n}}, "");
  }
};

}  // namespace

void apply_pane_event(App& app, const PaneEvent& event) {
  std::visit(Apply{app, app.panes, app.panes.workspace}, event);
}

bool apply_pane_events(App& app) {
  if (app.panes.pane_events.empty()) return false;
  // The queue is swapped out first, so an event added while these are applied goes into the empty
  // member and doesn't disturb the loop.
  std::vector<PaneEvent> queue;
  queue.swap(app.panes.pane_events);
  for (const auto& e : queue) apply_pane_event(app, e);
  // Effects may queue more (none do today); they wait for the next frame.
  save_workspace(app);
  // The frame that asked was drawn before the change: draw the next one
  // rather than wait for input.
  if (app.host) app.host->request_repaint();
  return true;
}

// --- saved form ----------------------------------------------------------------

std::string workspace_json(const App& app) {
  const PaneState& p = app.panes;
  const ListModel& live = live_list(app);
  settings::Layout layout;
  layout.workspace = p.workspace;
  layout.folder_pane = p.show_folder_pane;
  for (uint32_t n : mail_numbers(p.workspace)) {
    const model::ListSource* source = nullptr;
    const std::string* split_tab = nullptr;
    if (n == p.live_mail) {
      // During a search the place the search was started from is saved, so the tab comes back at
      // that place and not as a search.
      source = live.saved_location ? &live.saved_location->source : &live.list_source;
      split_tab = &live.split_tab;
    } else if (auto it = p.mail_lists.find(n); it != p.mail_lists.end()) {
      const auto& s = it->second;
      source = s.saved_location ? &s.saved_location->source : &s.list_source;
      split_tab = &s.split_tab;
    } else {
      // A number with no list state, like a location that gives no saved text, gets no entry in
      // mail_states. The tab itself is still saved, and load_workspace gives it a default.
      continue;
    }
    if (auto text = panes::saved_location_text(*source, *split_tab)) layout.mail_states[n] = *text;
  }
  return util::json::to_json(layout);
}

void save_workspace(App& app) {
  if (!app.store) return;
  (void)store::set_setting(*app.store, settings::kWorkspaceKey, workspace_json(app));
}

// With no store, no saved text or text that can't be used, the function returns before it changes
// anything, so the current workspace stays. The new workspace is built in ws and put in place only
// at the end.
void load_workspace(App& app) {
  if (!app.store) return;
  const store::Store& s = *app.store;
  const auto text = store::get_setting(s, settings::kWorkspaceKey);
  if (!text) return;
  auto layout = read_layout(*text);
  if (!layout) return;
  PaneState& p = app.panes;
  ListModel& live = live_list(app);
  p.show_folder_pane = layout->folder_pane;
  Workspace ws = std::move(layout->workspace);
  const auto numbers = mail_numbers(ws);
  const auto tabs = panes::split_tabs(s);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const uint32_t n = numbers[i];
    std::optional<panes::RestoredLocation> loc;
    std::string kept;
    std::string kept_label;
    if (auto it = layout->mail_states.find(n); it != layout->mail_states.end()) {
      auto [loc_text, tab] = panes::split_saved_text(it->second);
      // The saved split tab is kept only if a tab with that id still exists. Otherwise kept stays
      // empty and the list opens without a split tab.
      for (const auto& t : tabs)
        if (!tab.empty() && t.id == tab) {
          kept = t.id;
          kept_label = t.label;
        }
      loc = panes::restore_location(s, loc_text);
    }
    if (loc && !kept.empty()) loc->title += " \xc2\xb7 " + kept_label;
    // The first mail tab takes over the live list and the others are parked. For saved numbers 4
    // and 7, list 4 becomes live and 7 is parked, and with max_mail raised to 7 the next new list
    // gets 8.
    if (i == 0) {
      p.live_mail = n;
      // The live number must not also have a parked state, so an entry left under it is removed.
      p.mail_lists.erase(n);
      // Without a usable location the live list keeps what it already shows, while a parked one in
      // the same position starts at "All Inboxes".
      if (loc) {
        live.list_source = std::move(loc->source);
        live.list_title = std::move(loc->title);
        live.current_mailbox = loc->mailbox;
        live.split_tab = kept;
        live.list_dirty = true;
      }
    } else {
      MailListState state = loc ? new_mail_list_state(std::move(loc->source), std::move(loc->title),
                                                      loc->mailbox, app.host->now())
                                : new_mail_list_state({model::ListSource::Unified{"inbox"}},
                                                      "All Inboxes", std::nullopt, app.host->now());
      state.split_tab = kept;
      p.mail_lists[n] = std::move(state);
    }
    // Keeps numbers given out later above the restored ones, so a new tab can't overwrite the
    // state of a restored one.
    p.max_mail = std::max(p.max_mail, n);
  }
  // Tabs of messages that left the cache go, unless one would be all that's left.
  std::vector<uint64_t> gone;
  // The ids are collected first because removing surfaces during the walk would break the loop's
  // iterators.
  for (const auto& surface : ws.surfaces)
    if (const auto* m = std::get_if<Kind::Message>(&surface.kind.v)) {
      auto found = store::get_message(s, m->id);
      if (!found.ok() || !*found) gone.push_back(surface.id);
    }
  for (uint64_t id : gone) {
    // The check is made before each removal. If three message tabs are all that is open and none
    // is in the store, two go and the third stays.
    if (ws.surfaces.size() <= 1) break;
    std::erase_if(ws.surfaces, [&](const panes::Surface& x) { return x.id == id; });
    panes::remove_surface(ws.root, id);
    panes::prune(ws.root);
    panes::repair_focus(ws);
  }
  if (!numbers.empty()) p.last_mail = numbers.front();
  p.workspace = std::move(ws);
}

// Returns false, with nothing changed, when the text isn't a usable layout or there is no store.
// On success it writes the text to the workspace setting and lets load_workspace read it from
// there, so views and start-up share one path.
bool apply_layout_text(App& app, const std::string& text) {
  if (!read_layout(text) || !app.store) return false;
  PaneState& p = app.panes;
  ListModel& live = live_list(app);
  p.mail_lists.clear();
  // The live list object is reused, so a search, selection, open message or split tab from before
  // would carry over into the new layout if it weren't cleared here.
  end_search(live);
  live.selection.clear();
  live.open_message.reset();
  live.open_header.reset();
  live.open_body.reset();
  live.split_tab.clear();
  // The layout text has its own folder pane setting, which load_workspace applies. The current one
  // is put back afterwards, so opening a view never shows or hides the folder pane.
  const bool folder_pane = p.show_folder_pane;
  (void)store::set_setting(*app.store, settings::kWorkspaceKey, text);
  load_workspace(app);
  p.show_folder_pane = folder_pane;
  live.list_dirty = true;
  for (auto& [n, s] : p.mail_lists) s.list_dirty = true;
  // The setting still holds the text as it was given. Saving again records the repaired workspace,
  // the numbers in use and the folder pane setting that was kept.
  save_workspace(app);
  return true;
}

// The chosen list has to be live before the parked ones are cleared, or its state would go with
// them. The new workspace keeps the list's number, so its one tab still matches the live list.
void layout_single(App& app) {
  PaneState& p = app.panes;
  const uint32_t n = target_mail_list(app).value_or(p.live_mail);
  switch_mail_list(app, n);
  p.mail_lists.clear();
  p.workspace = panes::new_workspace(Kind{Kind::Mail{n}});
  save_workspace(app);
}

void layout_mail_and_today(App& app) {
  layout_single(app);
  Workspace& ws = app.panes.workspace;
  // Right after layout_single the focused pane is the only one and holds the mail. Its id is
  // remembered so that the focus can be returned to it once the calendar pane is added.
  const uint64_t mail_pane = ws.focused;
  const uint64_t id = panes::new_id(ws);
  ws.surfaces.push_back({id, Kind{Kind::Calendar{}}, ""});
  panes::split(ws, mail_pane, DropZone::Right, id);
  // The mail pane gets 64 parts of the width and the calendar 36.
  if (auto* split = std::get_if<panes::Split>(&ws.root.v)) split->sizes = {64.0f, 36.0f};
  ws.focused = mail_pane;
  // The calendar beside the mail shows today.
  calendar::CalendarView& view = app.actions.calendar;
  view.mode = calendar::CalMode::Day;
  view.date = calendar::today(app.host ? app.host->wall_now() : std::time(nullptr));
  view.dirty = true;
  save_workspace(app);
}

// The leftmost pane reuses the live list for the primary mailbox's inbox, and up to three more
// mailboxes get parked lists to its right. If the primary inbox isn't known, the first pane keeps
// the list it had.
void layout_mailboxes_side_by_side(App& app) {
  layout_single(app);
  PaneState& p = app.panes;
  // The pointer leads into app.folders and is good only while those folders are unchanged. It is
  // null for a mailbox with no folders loaded or none marked as the inbox.
  auto inbox_of = [&](int64_t mailbox) -> const store::Folder* {
    auto it = app.folders.find(mailbox);
    if (it == app.folders.end()) return nullptr;
    for (const auto& f : it->second)
      if (f.well_known && *f.well_known == "inbox") return &f;
    return nullptr;
  };
  const store::Mailbox* first = primary_mailbox(app);
  if (first && app.store)
    if (const auto* inbox = inbox_of(first->id))
      open_location(live_list(app), list_context(app), {model::ListSource::Folder{inbox->id}},
                    inbox->name, first->id);
  uint64_t previous = p.workspace.surfaces.front().id;
  const auto others = panes::side_by_side_mailboxes(app.mailboxes);
  // The limit counts mailboxes looked at, not panes made. If the second of four has no inbox, the
  // first and third get panes and the fourth isn't tried.
  for (size_t i = 0; i < others.size() && i < 3; ++i) {
    const auto* inbox = inbox_of(others[i].id);
    if (!inbox) continue;
    const uint32_t n =
        park_new(app, {model::ListSource::Folder{inbox->id}}, inbox->name, others[i].id);
    const uint64_t id = add_mail_surface(p.workspace, n);
    const auto pane = panes::leaf_of_surface(p.workspace.root, previous);
    // Splitting the pane added last, rather than the first one, keeps the mailboxes in order from
    // left to right.
    panes::split(p.workspace, pane.value_or(0), DropZone::Right, id);
    previous = id;
  }
  const auto leaves = panes::collect_leaf_ids(p.workspace.root);
  if (!leaves.empty()) p.workspace.focused = leaves.front();
  save_workspace(app);
  push_toast(app, "Layout: all mailboxes side by side");
}

// --- saved views ------------------------------------------------------------

void set_views(App& app, std::vector<store::View> views) {
  if (app.store) (void)store::save_views(*app.store, views);
  live_list(app).views = std::move(views);
  // Saved views are synced: the settings worker pushes them on this wake.
  if (app.engine && app.engine->settings_sync) (void)app.engine->settings_sync->send(util::Wake{});
}

void switch_to_view(App& app, const store::View& view) {
  if (apply_layout_text(app, view.layout))
    push_toast(app, "View: " + view.name);
  else
    push_error_toast(app, "This view couldn't be opened");
}

// Replaces a view's stored layout with the present workspace and keeps its id and name. An id that
// is no longer in the store is ignored.
void update_view(App& app, const std::string& id) {
  if (!app.store) return;
  const std::string layout = workspace_json(app);
  auto views = store::load_views(*app.store);
  auto it = std::find_if(views.begin(), views.end(), [&](const auto& v) { return v.id == id; });
  if (it == views.end()) return;
  it->layout = layout;
  // The name is copied because it belongs to the vector, which is moved into set_views before the
  // toast is shown.
  const std::string name = it->name;
  set_views(app, std::move(views));
  push_toast(app, "Updated view: " + name);
}

// The id in the dialog marks it as a rename; start_save_view leaves it empty, and
// finish_view_dialog tells the two apart by that.
void start_rename_view(App& app, const store::View& view) {
  app.panes.view_dialog = ViewDialog{view.name, view.id, true};
}

void delete_view(App& app, const std::string& id) {
  if (!app.store) return;
  auto views = store::load_views(*app.store);
  std::erase_if(views, [&](const store::View& v) { return v.id == id; });
  set_views(app, std::move(views));
  push_toast(app, "View deleted");
}

void start_save_view(App& app) { app.panes.view_dialog = ViewDialog{"", std::nullopt, true}; }

// Takes the dialog by value as it was edited this frame. It is put back into app.panes unless it
// was submitted with a usable name or closed, so a submit with a blank name leaves it open with
// its text.
void finish_view_dialog(App& app, ViewDialog dialog, bool submitted, bool closed) {
  const std::string name(util::trim_white_space(dialog.name));
  if (submitted && !name.empty() && app.store) {
    auto views = store::load_views(*app.store);
    if (!dialog.editing) {
      const std::string layout = workspace_json(app);
      auto it = std::find_if(views.begin(), views.end(),
                             [&](const auto& v) { return util::ascii_iequals(v.name, name); });
      // A name that differs only in the case of ASCII letters counts as the same view. Saving
      // "work" when "Work" exists replaces that view's layout and keeps its id and the spelling
      // "Work".
      if (it != views.end())
        it->layout = layout;
      else
        views.push_back({store::new_view_id(views), name, layout});
      set_views(app, std::move(views));
      push_toast(app, "Saved view: " + name);
    } else {
      for (auto& v : views)
        if (v.id == *dialog.editing) {
          v.name = name;
          break;
        }
      set_views(app, std::move(views));
    }
    app.panes.view_dialog.reset();
    return;
  }
  if (closed)
    app.panes.view_dialog.reset();
  else
    app.panes.view_dialog = std::move(dialog);
}

// --- keys and other processes ----------------------------------------------

namespace {

int64_t compose_mailbox(const App& app, std::optional<int64_t> preferred) {
  return preferred ? *preferred : default_send_mailbox(app);
}

void open_draft(App& app, compose::ComposeState draft) {
  if (app.panes.open_compose) app.panes.open_compose(app, std::move(draft));
}

// Builds a draft and sends nothing. It becomes a reply only if the message is found in the store;
// otherwise it starts as a new message, and the fields given in the request are applied either
// way.
compose::ComposeState agent_draft(App& app, const mcp::control::Compose& c) {
  std::optional<compose::ComposeState> draft;
  if (!c.reply_to_id.empty() && app.store) {
    auto message = store::get_message(*app.store, c.reply_to_id);
    if (message.ok() && *message) {
      // A reply_kind other than "ReplyAll" or "Forward" gives a plain reply. The quoted text is
      // the stored body, or the short preview when no body is stored.
      model::ReplyKind kind = model::ReplyKind::Reply;
      if (c.reply_kind == "ReplyAll") kind = model::ReplyKind::ReplyAll;
      if (c.reply_kind == "Forward") kind = model::ReplyKind::Forward;
      auto body = store::get_body(*app.store, c.reply_to_id);
      const std::string quote = body.ok() && *body ? (*body)->text : (*message)->preview;
      std::vector<std::string> own;
      for (const auto& m : app.mailboxes) own.push_back(util::to_lower(m.address));
      draft = compose::reply_or_forward(**message, quote, kind, own);
    }
  }
  if (!draft)
    draft = compose::new_compose(
        compose_mailbox(app, c.mailbox_id ? std::optional<int64_t>(c.mailbox_id) : std::nullopt),
        "");
  // A mailbox_id of 0 means that none was asked for: a reply then keeps the sender chosen by
  // reply_or_forward, and a new message uses the default mailbox. Empty address and subject fields
  // likewise leave the draft's own values.
  if (c.mailbox_id) draft->from_mailbox = c.mailbox_id;
  if (!c.to.empty()) draft->to = c.to;
  if (!c.cc.empty()) draft->cc = c.cc;
  if (!c.bcc.empty()) {
    draft->bcc = c.bcc;
    // The field is shown when it is filled, so the person looking at the draft can see the hidden
    // recipients.
    draft->show_bcc = true;
  }
  if (!c.subject.empty()) draft->subject = c.subject;
  // The given text goes in front, so in a reply the quote stays below it.
  draft->body = c.body + draft->body;
  return std::move(*draft);
}

}  // namespace

void raise_window(App& app) { app.host->raise(); }

compose::ComposeState compose_test_draft(const App& app) {
  compose::ComposeState draft =
      compose::new_compose(compose_mailbox(app, std::nullopt), "attachments@example.test");
  draft.subject = "Attachment row test";
  const std::pair<const char*, int64_t> files[] = {
      {"quarterly-plan.pdf", 375000},
      {"meeting-notes.docx", 2100},
      {"design-review.pptx", 1200000},
      {"a-very-long-attachment-name-that-needs-to-be-cut-short-in-the-row-views.zip", 2400000},
      {"budget.xlsx", 48000},
      {"todo.json", 900},
  };
  for (const auto& [name, size] : files)
    draft.attachments.push_back({name, "application/octet-stream", "", size});
  return draft;
}

// The clock starts on the first call that has a switch value, and the draft opens on the first
// call at least two seconds later. If the first call is at 10.0 s, one at 11.9 s does nothing and
// one at 12.0 s opens it. The value's text isn't looked at, and fired keeps it to one draft.
void compose_test_step(App& app, ComposeTestSwitch& memory, const char* switch_value,
                       Clock::time_point now) {
  if (memory.fired || !switch_value) return;
  if (!memory.since) memory.since = now;
  if (now - *memory.since < std::chrono::seconds(2)) return;
  memory.fired = true;
  open_draft(app, compose_test_draft(app));
}

void handle_control_requests(App& app) {
  // Once per process, also when the App is built again after a sign-in.
  static ComposeTestSwitch compose_test;
  compose_test_step(app, compose_test, std::getenv("TAMSIVANE_COMPOSE_TEST"), app.host->now());
  std::deque<mcp::ControlMessage> requests;
  {
    // The lock is held only for the swap. The handlers run without it, so slow store reads don't
    // block a thread that is adding a request.
    std::lock_guard lock(app.control_mutex);
    requests.swap(app.control_rx);
  }
  // A request comes without input, and some of its effects show only a
  // frame later (a new tab's first frame lays it out): draw another one.
  if (!requests.empty() && app.host) app.host->request_repaint();
  namespace c = mcp::control;
  for (auto& request : requests) {
    std::visit(
        [&app](auto& r) {
          using T = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<T, c::DataChanged>) {
            // Which lists are affected isn't known, so the parked ones are marked along with the
            // live one. They reload with the new data when they are next shown.
            for (auto& [n, s] : app.panes.mail_lists) s.list_dirty = true;
            live_list(app).list_dirty = true;
            app.list_dirty = true;
            app.folders_dirty = true;
            if (app.store) app.pending_count = store::count_pending_ops(*app.store);
            replay_queue(app);
          } else if constexpr (std::is_same_v<T, c::ReplayQueue>) {
            replay_queue(app);
          } else if constexpr (std::is_same_v<T, c::FetchBody>) {
            fetch_body(app, r.id);
          } else if constexpr (std::is_same_v<T, c::ShowMessage>) {
            // The tab is only queued here and opens when apply_pane_events next runs. The window
            // is raised even if the message turns out not to be in the store.
            app.panes.pane_events.push_back(pane_event::OpenMessageTab{r.id});
            raise_window(app);
          } else if constexpr (std::is_same_v<T, c::ShowFolder>) {
            if (app.store) {
              auto folder = store::get_folder(*app.store, r.id);
              if (folder.ok() && *folder) {
                // show_surface has to come first: it makes the target mail tab's list live, and
                // open_location then changes that list. In the other order the folder could open
                // in a list that is about to be parked.
                show_surface(app, 0);
                open_location(live_list(app), list_context(app),
                              {model::ListSource::Folder{(*folder)->id}}, (*folder)->name,
                              (*folder)->mailbox_id);
              }
            }
            raise_window(app);
          } else if constexpr (std::is_same_v<T, c::Compose>) {
            open_draft(app, agent_draft(app, r));
            push_toast(app, "An AI agent drafted a message for you to review");
          } else if constexpr (std::is_same_v<T, c::Raise>) {
            raise_window(app);
          }
        },
        request);
  }
}

// Focus, view and dialog changes take effect at once, while splitting, closing and zooming are
// queued for apply_pane_events. A queued event names the pane or tab that is focused at the time
// of the key, so a later focus change doesn't redirect it.
void run_shortcuts(App& app, const std::vector<panes::Shortcut>& actions) {
  using S = panes::Shortcut;
  PaneState& p = app.panes;
  ListModel& live = live_list(app);
  auto queue = [&](PaneEvent e) { p.pane_events.push_back(std::move(e)); };
  auto focused_active = [&]() -> uint64_t {
    const panes::Leaf* leaf = panes::find_leaf(p.workspace.root, p.workspace.focused);
    return leaf ? leaf->active : 0;
  };
  for (S a : actions) {
    switch (a) {
      case S::FocusSearch:
        // The mail view has to be showing before its search box can take the focus.
        if (p.current_view != 0) show_surface(app, 0);
        p.keys.focus_search = true;
        break;
      case S::SyncAll:
        if (app.engine)
          (void)app.engine->sync.send(engine::SyncCommand{engine::SyncCommand::SyncAll{}});
        break;
      case S::SyncFolder:
        // Only a list that shows a single folder can be synced this way; for a unified list the
        // key does nothing.
        if (const auto* f = std::get_if<model::ListSource::Folder>(&live.list_source.value);
            f && app.engine)
          (void)app.engine->sync.send(engine::SyncCommand{engine::SyncCommand::SyncFolder{f->id}});
        break;
      case S::ToggleShortcutsWindow:
        p.keys.shortcuts_window = !p.keys.shortcuts_window;
        break;
      case S::ShowMail:
      case S::ShowCalendar:
      case S::ShowPeople:
      case S::ShowTasks:
        // The subtraction gives the kind number for show_surface, so these four shortcuts must
        // stay next to each other in the enum in the order mail, calendar, people, tasks.
        show_surface(app, static_cast<int>(a) - static_cast<int>(S::ShowMail));
        break;
      case S::ToggleAsk:
        if (app.actions.ask_open)
          app.actions.ask_open = false;
        else
          open_ask_window(app);
        break;
      case S::TogglePalette:
        if (app.command_palette)
          app.command_palette.reset();
        else
          app.command_palette.emplace();
        break;
      case S::ToggleTagPicker:
        if (app.reading.tag_picker)
          app.reading.tag_picker.reset();
        else if (auto ids = selected_ids(live); !ids.empty())
          open_tag_picker(app, std::move(ids));
        break;
      case S::NewFolder:
        p.keys.new_folder_dialog = true;
        break;
      case S::ToggleFolderPane:
        p.show_folder_pane = !p.show_folder_pane;
        save_workspace(app);
        break;
      case S::FocusLeft:
      case S::FocusRight:
      case S::FocusUp:
      case S::FocusDown: {
        static constexpr int kDx[] = {-1, 1, 0, 0}, kDy[] = {0, 0, -1, 1};
        // The index relies on the enum listing left, right, up and down in a row. FocusDown gives
        // 3, which selects dx 0 and dy 1, one pane down.
        const auto i = static_cast<size_t>(static_cast<int>(a) - static_cast<int>(S::FocusLeft));
        move_focus(app, kDx[i], kDy[i]);
        activate_focused_tab(app);
        break;
      }
      case S::SplitRight:
        queue(pane_event::SplitPane{p.workspace.focused, DropZone::Right});
        break;
      case S::SplitDown:
        queue(pane_event::SplitPane{p.workspace.focused, DropZone::Bottom});
        break;
      case S::CloseTab:
        queue(pane_event::CloseTab{focused_active()});
        break;
      case S::NextTab:
      case S::PreviousTab:
        cycle_tab(app, a == S::NextTab ? 1 : -1);
        activate_focused_tab(app);
        break;
      case S::ToggleZoom:
        queue(pane_event::ToggleZoom{p.workspace.focused});
        break;
      case S::NewMessage:
        // The new message is sent from the live list's mailbox, or from the default one when the
        // list spans several mailboxes and has none set.
        open_draft(app, compose::new_compose(compose_mailbox(app, live.current_mailbox), ""));
        break;
      case S::NewEvent:
        p.keys.new_event = true;
        break;
      case S::NewContact:
        p.keys.new_contact = true;
        break;
      case S::NewTask:
        p.keys.new_task = true;
        break;
      case S::Down:
      case S::Up:
      case S::ExtendDown:
      case S::ExtendUp:
      case S::First:
      case S::Last: {
        if (!app.store) break;
        // First and Last are ordinary moves with a step of a million rows, so they need no case of
        // their own. Only the two Extend shortcuts set the flag that extends the selection.
        const int64_t step = a == S::Down || a == S::ExtendDown ? 1
                             : a == S::Up || a == S::ExtendUp   ? -1
                             : a == S::First                    ? -1000000
                                                                : 1000000;
        move_selection(live, list_context(app), step, a == S::ExtendDown || a == S::ExtendUp);
        break;
      }
      case S::SelectAll:
        live.selection = list_row_ids(live.rows, live.messages);
        break;
      default:
        // Shortcuts not handled above go to the mail_shortcut callback, if one is set.
        if (p.mail_shortcut) p.mail_shortcut(app, a);
    }
  }
}

void install_panes(App& app) {
  // The start-up list (already loaded) is the live one; parked lists load
  // when their tab is first shown.
  ListModel& live = live_list(app);
  // Gives the start-up inbox its title only if nothing has named it yet. This comes before
  // load_workspace, which replaces the title when a saved location is restored.
  if (live.list_title.empty() &&
      live.list_source == model::ListSource{model::ListSource::Unified{"inbox"}})
    live.list_title = "All Inboxes";
  load_workspace(app);
  // Loading makes the first mail tab live, but the saved focus may be on another tab. This brings
  // the view and the live list in line with it.
  activate_focused_tab(app);
  // Lets code that holds only the App save the workspace without calling into this module
  // directly.
  app.save_workspace_hook = [](App& a) { save_workspace(a); };
}

}  // namespace ui::mod
