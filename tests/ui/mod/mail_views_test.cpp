// The folder pane's and the message list's decisions, without a window.
#include "ui/mod/mail_views.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/mod/search.hpp"
#include "ui/mod/workspace.hpp"

namespace ui::mod::testing {
namespace {

// Builds a store::Folder whose display name equals its id, so a test can name a folder once and
// compare either field. Depth goes into nest_level; unread and total stay 0 unless a test is about
// counts.
store::Folder folder(std::string id, int32_t depth, std::optional<std::string> well_known = {},
                     int64_t unread = 0, int64_t total = 0) {
  store::Folder f;
  // The id is copied here before the next line moves the same string into the name. Swapping the
  // two would leave f.id reading a moved-from string.
  f.id = id;
  f.name = std::move(id);
  f.nest_level = depth;
  f.well_known = std::move(well_known);
  f.unread = unread;
  f.total = total;
  return f;
}

// Runs visible_folders and maps each line back through its index into the input vector, so the
// cases can list folder ids instead of positions. The index refers to the full folder list, not to
// the shortened result.
std::vector<std::string> shown(const std::vector<store::Folder>& folders,
                               const std::set<std::string, std::less<>>& folded) {
  std::vector<std::string> out;
  for (const auto& line : visible_folders(folders, folded)) out.push_back(folders[line.index].id);
  return out;
}

// The tree is a flat vector in display order, and nesting is expressed by depth alone: a folder's
// descendants are the deeper entries that follow it until the depth drops back. Folding "a"
// therefore hides b, c and d and stops at e, which is at depth 0 again.
TEST(FolderPane, FoldingHidesEveryDeeperFolderAndKeepsInnerFolds) {
  // a
  //   b
  //     c
  //   d
  // e
  const std::vector<store::Folder> tree = {folder("a", 0), folder("b", 1), folder("c", 2),
                                           folder("d", 1), folder("e", 0)};
  struct Case {
    std::set<std::string, std::less<>> folded;
    std::vector<std::string> rows;
  };
  // With both "a" and "b" folded the result equals folding "a" alone, because b is already hidden.
  // The last case folds two leaves and expects all five rows.
  const std::vector<Case> cases = {
      {{}, {"a", "b", "c", "d", "e"}},         {{"a"}, {"a", "e"}},
      {{"b"}, {"a", "b", "d", "e"}},           {{"a", "b"}, {"a", "e"}},
      {{"c", "e"}, {"a", "b", "c", "d", "e"}},  // no children: nothing to fold
  };
  for (const auto& c : cases) EXPECT_EQ(shown(tree, c.folded), c.rows);
  // With "a" folded the lines are a and e, so lines[1] is e, a leaf. A folded parent must still
  // report has_children.
  const auto lines = visible_folders(tree, {"a"});
  EXPECT_TRUE(lines[0].has_children && lines[0].folded);
  EXPECT_FALSE(lines[1].has_children);
}

TEST(FolderPane, CountsByWellKnownName) {
  struct Case {
    std::optional<std::string> well_known;
    bool pinned;
    std::optional<int64_t> count;
  };
  // Each folder is built with 3 unread and 9 in total, so the expected number tells which count
  // was used. Drafts and outbox show the total, sent and deleted items show nothing, and the rest
  // show unread. Pinning switches to unread whatever the well-known name, so pinned drafts give 3
  // instead of 9.
  const std::vector<Case> cases = {
      {"inbox", false, 3},      {"drafts", false, 9},        {"outbox", false, 9},
      {"sentitems", false, {}}, {"deleteditems", false, {}}, {std::nullopt, false, 3},
      {"drafts", true, 3},      {"sentitems", true, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(folder_count(folder("f", 0, c.well_known, 3, 9), c.pinned), c.count)
        << c.well_known.value_or("none") << c.pinned;
}

// The inboxes hold 1, 2, 4 and 8 unread, distinct powers of two, so a wrong sum reveals which
// mailboxes were added. For example, 3 would mean the disabled second mailbox was counted. The
// extra folders with 100 unread must not contribute either.
TEST(FolderPane, AllInboxesCountsEnabledUnifiedMailboxesOnly) {
  std::vector<store::Mailbox> mailboxes(4);
  std::map<int64_t, std::vector<store::Folder>> folders;
  for (int i = 0; i < 4; ++i) {
    mailboxes[i].id = i + 1;
    folders[i + 1] = {folder("inbox" + std::to_string(i), 0, "inbox", 1 << i),
                      folder("x" + std::to_string(i), 0, std::nullopt, 100)};
  }
  mailboxes[1].enabled = false;
  mailboxes[2].in_unified = false;
  folders.erase(4);  // no folders yet: adds nothing
  // A fifth mailbox keeps the same defaults as the first one, which is counted, but has no inbox.
  // Its archive's 40 unread must stay out of the sum.
  mailboxes.push_back({});
  mailboxes.back().id = 5;
  folders[5] = {folder("archive5", 0, "archive", 40)};
  EXPECT_EQ(all_inboxes_count(mailboxes, folders), 1);
}

// The second argument is the mailbox's position, which picks the colour; the id is used to look up
// the provider name. A primary mailbox gets no badge, and Shared and Delegate both read SHARED.
TEST(FolderPane, Badges) {
  auto mailbox = [](int64_t id, store::MailboxKind kind) {
    store::Mailbox m;
    m.id = id;
    m.kind = kind;
    return m;
  };
  const std::map<int64_t, std::string> providers = {{4, "Proton Mail"}};
  using K = store::MailboxKind;
  EXPECT_EQ(mailbox_badge(mailbox(1, K::Primary), 0, providers), std::nullopt);
  EXPECT_EQ(mailbox_badge(mailbox(2, K::Shared), 1, providers),
            (MailboxBadge{"SHARED", theme::rgb(0x22D3EE)}));
  EXPECT_EQ(mailbox_badge(mailbox(3, K::Delegate), 2, providers)->text, "SHARED");
  // Id 4 has an entry in providers, so its badge names the provider. Id 5 has none and falls back
  // to IMAP.
  EXPECT_EQ(mailbox_badge(mailbox(4, K::Imap), 3, providers)->text, "PROTON");
  EXPECT_EQ(mailbox_badge(mailbox(5, K::Imap), 4, providers)->text, "IMAP");
  // The seventh takes the first one's colour.
  EXPECT_EQ(mailbox_badge(mailbox(7, K::Shared), 6, providers)->color, theme::rgb(0x8B5CF6));
}

TEST(ListView, LayoutThresholds) {
  using K = MailLayout::Kind;
  struct Case {
    ReadingPanePos pos;
    float w, h;
    K kind;
    float size;
  };
  // Widths 719 and 720 sit on either side of the switch: one pixel less and a pane asked for on
  // the right is stacked instead. The stacked size follows the height, 360 at 800 high, but 300
  // high gives 160 where the same 45 percent would give 135.
  const std::vector<Case> cases = {
      {ReadingPanePos::Right, 719, 800, K::Top, 360},
      {ReadingPanePos::Right, 720, 800, K::Side, 300},
      {ReadingPanePos::Right, 1400, 800, K::Side, 460},
      {ReadingPanePos::Bottom, 1400, 300, K::Top, 160},
      {ReadingPanePos::Off, 1400, 800, K::ListOnly, 0},
  };
  for (const auto& c : cases) {
    const auto l = mail_layout(c.pos, c.w, c.h);
    EXPECT_EQ(l.kind, c.kind) << c.w;
    EXPECT_FLOAT_EQ(l.list_default, c.size) << c.w;
  }
  // The minimum depends on the arrangement: 260 for a list beside the reading pane, 150 for one
  // above it.
  EXPECT_EQ(mail_layout(ReadingPanePos::Right, 900, 800).list_min, 260);
  EXPECT_EQ(mail_layout(ReadingPanePos::Bottom, 900, 800).list_min, 150);
}

TEST(ListView, OffsetsAndTheFirstVisibleRow) {
  const std::vector<ListRow> rows = {HeadingRow{"Today"}, MessageRow{0}, MessageRow{1},
                                     HeadingRow{"Yesterday"}, MessageRow{2}};
  // Offsets are running sums with one entry more than there are rows, so the last is the full
  // height. Headings take 28 and messages 70: 0, 28, 98, 168, 196, 266.
  EXPECT_EQ(row_offsets(rows, false), (std::vector<float>{0, 28, 98, 168, 196, 266}));
  // The compact form shrinks messages to 46 and leaves headings at 28, giving 56 + 138 = 194.
  EXPECT_EQ(row_offsets(rows, true).back(), 28 * 2 + 46 * 3);
  const auto offsets = row_offsets(rows, false);
  // A position exactly on a boundary belongs to the row that starts there: 27.9 is still row 0, 28
  // is row 1. A position past the end, such as 1000, gives the last row, index 4.
  for (auto [top, row] : std::vector<std::pair<float, size_t>>{
           {0, 0}, {27.9f, 0}, {28, 1}, {100, 2}, {170, 3}, {1000, 4}})
    EXPECT_EQ(first_visible_row(offsets, top), row) << top;
  // An empty list has the single offset 0, and the answer is 0 rather than an underflowed index.
  EXPECT_EQ(first_visible_row({0}, 10), 0u);
}

// Extends the Actions fixture with a heading above the messages, so a row's index in list_.rows is
// one more than its message's place in ids(). The tests act on list_, which is separate from
// app_.list.
class ListActions : public Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    list_.rows.insert(list_.rows.begin(), HeadingRow{"Today"});
  }
  ListContext cx() { return list_context(app_); }
  // Sends one row action through apply_row_actions with a context built afresh from app_. The
  // trailing false makes Open create a tab; passing true there pops the message out instead.
  void act(RowAction::Kind kind, const std::string& id, bool ctrl = false, bool shift = false) {
    apply_row_actions(app_, list_, cx(), {{kind, id, ctrl, shift}}, false);
  }
  std::vector<std::string> ids() { return list_row_ids(list_.rows, list_.messages); }
};

TEST_F(ListActions, CtrlShiftAndDrag) {
  using K = RowAction::Kind;
  const auto all = ids();  // h1 a1 a2 a3 a4 a5 h2 by time
  ASSERT_GE(all.size(), 5u);
  // Shift with no anchor: from the first row to the clicked one.
  act(K::Click, all[2], false, true);
  EXPECT_EQ(list_.selection, (std::vector<std::string>{all[0], all[1], all[2]}));
  EXPECT_EQ(list_.open_message, all[2]);

  // A plain click replaces the selection and sets the anchor that the following Shift clicks
  // measure from.
  act(K::Click, all[3]);
  EXPECT_EQ(list_.selection, std::vector<std::string>{all[3]});
  act(K::Click, all[1], false, true);  // from the anchor, upwards
  EXPECT_EQ(list_.selection, (std::vector<std::string>{all[1], all[2], all[3]}));
  act(K::Click, all[4], false, true);  // the anchor stays where it was
  // The new range runs from the anchor all[3] to all[4] and replaces the previous one, so all[1]
  // and all[2] drop out.
  EXPECT_EQ(list_.selection, (std::vector<std::string>{all[3], all[4]}));

  // Ctrl toggles and keeps the open message.
  act(K::Click, all[0]);
  act(K::Click, all[0], true);
  // Ctrl on the sole selected row empties the selection, yet the reading pane keeps its message:
  // selection and open message are separate state.
  EXPECT_TRUE(list_.selection.empty());
  EXPECT_EQ(list_.open_message, all[0]);
  act(K::Click, all[2], true);
  EXPECT_EQ(list_.selection, std::vector<std::string>{all[2]});

  // Dragging an unselected row drags it alone; a selected one keeps the rest.
  list_.selection = {all[0], all[1], all[2]};
  act(K::DragStart, all[1]);
  EXPECT_EQ(list_.selection.size(), 3u);
  act(K::DragStart, all[4]);
  EXPECT_EQ(list_.selection, std::vector<std::string>{all[4]});
}

TEST_F(ListActions, HoverButtonsActOnTheirRowAlone) {
  using K = RowAction::Kind;
  // The selection holds a1 and a2 while the buttons act on a3, so an action that followed the
  // selection would show up as a change to a1.
  list_.selection = {"a1", "a2"};
  act(K::ToggleRead, "a3");
  EXPECT_TRUE(stored("a3").is_read);
  EXPECT_FALSE(stored("a1").is_read);
  act(K::ToggleFlag, "a3");
  EXPECT_EQ(stored("a3").flag, model::FlagStatus::Flagged);
  act(K::Archive, "a3");
  EXPECT_EQ(folder_of("a3"), "archive-a");
  // a2 is itself selected here, and still a1 must remain in the inbox.
  act(K::Delete, "a2");
  EXPECT_EQ(folder_of("a2"), "deleted-a");
  EXPECT_EQ(folder_of("a1"), "inbox-a");
  act(K::Open, "a4");
  ASSERT_FALSE(app_.panes.pane_events.empty());
  EXPECT_TRUE(std::holds_alternative<pane_event::OpenMessageTab>(app_.panes.pane_events.back()));
}

TEST_F(ListActions, ScrollBringsTheOpenRowIntoView) {
  // Heading 28, then 70-pixel rows: row k (k >= 1) spans 28 + 70(k-1).
  const auto offsets = row_offsets(list_.rows, false);
  const auto all = ids();
  struct Case {
    size_t message;
    float scroll;
    std::optional<float> to;
  };
  // The view is 200 high. Message 4 is row 5 and spans 308 to 378, so the scroll that puts its
  // bottom edge at the view's bottom is 378 - 200 = 178. A row already in view yields nullopt,
  // which leaves the scroll position alone.
  const std::vector<Case> cases = {
      {0, 0, std::nullopt},       // in view
      {0, 50, 28},                // above: its top edge
      {4, 0, 28 + 70 * 5 - 200},  // below: its bottom edge at the view's bottom
  };
  for (const auto& c : cases) {
    list_.open_message = all[c.message];
    EXPECT_EQ(scroll_to_open(list_, offsets, 70, c.scroll, 200), c.to) << c.message;
  }
  list_.open_message = "missing";
  EXPECT_EQ(scroll_to_open(list_, offsets, 70, 0, 200), std::nullopt);
}

TEST_F(ListActions, SenderText) {
  // sender_text finds the message's folder in list_.folders to decide between sender and
  // recipients, so the sent and drafts folders must be added there first.
  list_.folders = app_.folders;
  list_.folders[me_].push_back(folder("sent-a", 0, "sentitems"));
  list_.folders[me_].push_back(folder("drafts-a", 0, "drafts"));
  store::Message m;
  m.from_name = "Ada";
  m.from_addr = "ada@example.com";
  m.folder_id = "inbox-a";
  EXPECT_EQ(sender_text(list_, m, std::nullopt), "Ada");
  EXPECT_EQ(sender_text(list_, m, 4), "Ada  (4)");
  m.from_name.clear();
  EXPECT_EQ(sender_text(list_, m, std::nullopt), "ada@example.com");
  m.folder_id = "sent-a";
  m.to = {{"Bob", "bob@example.com"}, {"", "carol@example.com"}};
  // Each recipient falls back to the address on its own when the name is empty, just as the sender
  // does.
  EXPECT_EQ(sender_text(list_, m, std::nullopt), "Bob; carol@example.com");
  m.folder_id = "drafts-a";
  m.to.clear();
  EXPECT_EQ(sender_text(list_, m, std::nullopt), "(no recipients)");
  // The first flag is the unread filter and the second a search. When both are set, the search
  // text wins.
  EXPECT_EQ(empty_list_text(true, true), "No results. Try fewer words, or search All Mailboxes.");
  EXPECT_EQ(empty_list_text(true, false), "No unread items here.");
}

TEST_F(ListActions, SearchScopesAndBlankText) {
  using Source = model::ListSource;
  const SavedLocation inbox{{Source::Folder{"inbox-a"}}, "Inbox", me_};
  const SavedLocation unified{{Source::Unified{"inbox"}}, "All Inboxes", std::nullopt};
  // The scope narrows by what the search carries: mailbox and folder, mailbox alone, or neither.
  // The unified inbox has no single mailbox or folder, so ThisFolder there searches everywhere.
  EXPECT_EQ(search_location(inbox, SearchScope::ThisFolder, "x"),
            (Source{Source::Search{"x", me_, "inbox-a"}}));
  EXPECT_EQ(search_location(inbox, SearchScope::ThisMailbox, "x"),
            (Source{Source::Search{"x", me_, std::nullopt}}));
  EXPECT_EQ(search_location(inbox, SearchScope::AllMailboxes, "x"),
            (Source{Source::Search{"x", std::nullopt, std::nullopt}}));
  EXPECT_EQ(search_location(unified, SearchScope::ThisFolder, "x"),
            (Source{Source::Search{"x", std::nullopt, std::nullopt}}));

  list_.list_source = inbox.source;
  list_.list_title = "Inbox";
  list_.current_mailbox = me_;
  // On the second pass the list already shows search results. The scope must still resolve to
  // inbox-a, which works because the place searched from is kept in saved_location rather than
  // read from the current source.
  for (const char* text : {"a", "ab"}) {
    list_.search_text = text;
    ASSERT_TRUE(run_search(list_, cx(), SearchScope::ThisFolder).has_value());
    EXPECT_EQ(list_.list_source, (Source{Source::Search{text, me_, "inbox-a"}}));
    EXPECT_EQ(list_.list_title, "Search results");
  }
  // Text of spaces alone ends the search: source and title come back from saved_location, which is
  // then cleared along with the text.
  list_.search_text = "   ";
  EXPECT_FALSE(run_search(list_, cx(), SearchScope::ThisFolder).has_value());
  EXPECT_EQ(list_.list_source, inbox.source);
  EXPECT_EQ(list_.list_title, "Inbox");
  EXPECT_FALSE(list_.saved_location.has_value());
  EXPECT_TRUE(list_.search_text.empty());
}

TEST_F(ListActions, FolderActions) {
  using A = FolderPaneAction;
  // Folder actions work on app_.list, so the fixture's list is copied there first.
  app_.list = list_;
  // Actions in one batch apply in order: "fav" is folded and unfolded again, leaving "mb:1". The
  // result is also written to the store as a JSON array.
  apply_folder_actions(
      app_,
      {{A::ToggleCollapsed{"fav"}}, {A::ToggleCollapsed{"mb:1"}}, {A::ToggleCollapsed{"fav"}}});
  EXPECT_EQ(app_.mail_views.folded, (std::set<std::string, std::less<>>{"mb:1"}));
  EXPECT_EQ(store::get_setting(*app_.store, "collapsed"), std::optional<std::string>("[\"mb:1\"]"));

  apply_folder_actions(app_,
                       {{A::Open{"Projects", {model::ListSource::Folder{"projects-a"}}, me_}}});
  EXPECT_EQ(app_.list.list_source, model::ListSource{model::ListSource::Folder{"projects-a"}});
  EXPECT_EQ(app_.list.list_title, "Projects");

  apply_folder_actions(app_, {{A::MoveMessages{{"a1"}, "projects-a"}}});
  EXPECT_EQ(folder_of("a1"), "projects-a");
  EXPECT_EQ(app_.toasts.back().text, "Moved: 1 item \xe2\x86\x92 Projects");
  // Across mailboxes the move refuses and nothing moves.
  apply_folder_actions(app_, {{A::MoveMessages{{"h1"}, "projects-a"}}});
  EXPECT_EQ(folder_of("h1"), "inbox-h");

  apply_folder_actions(app_, {{A::ToggleFavorite{"projects-a"}}});
  EXPECT_EQ(app_.actions.favorites, std::vector<std::string>{"projects-a"});
  apply_folder_actions(app_, {{A::SyncFolder{"projects-a"}}});
  auto sent = sync_rx_.try_recv();
  ASSERT_TRUE(sent.has_value());
}

TEST(SplitBar, PillsAndTheCollapsedForm) {
  const std::vector<std::pair<std::string, int64_t>> counts = {
      {"team", 0}, {"vip", 2}, {"label:News", 0}, {"label:Bills", 5}, {"other", 1}};
  const std::vector<std::pair<std::string, int64_t>> quiet = {
      {"team", 0}, {"vip", 0}, {"label:News", 0}, {"label:Bills", 0}, {"other", 1}};
  // The counts member is a reference, so both vectors above must outlive the cases; a temporary
  // passed here would dangle.
  struct Case {
    const char* name;
    const std::vector<std::pair<std::string, int64_t>>& counts;
    std::string selected;
    bool collapsed;
    std::vector<SplitPill> pills;
    std::string hidden;
  };
  // Hidden unread is the sum over the hidden splits. On Other that is 0 + 2 + 0 + 5 = 7; on All,
  // Other's 1 joins in for 8. A sum of 0 drops the unread part and keeps the number of splits. The
  // selected split stays visible when collapsed.
  const std::vector<Case> cases = {
      {"expanded: no count, no number",
       counts,
       "",
       false,
       {{"", "All", true},
        {"team", "Team", false},
        {"vip", "VIP 2", false},
        {"label:News", "News", false},
        {"label:Bills", "Bills 5", false},
        {"other", "Other 1", false}},
       ""},
      {"collapsed on Other: the four others' unread",
       counts,
       "other",
       true,
       {{"", "All", false}, {"other", "Other 1", true}},
       "+4 splits \xc2\xb7 7 unread"},
      {"collapsed, the others all read",
       quiet,
       "other",
       true,
       {{"", "All", false}, {"other", "Other 1", true}},
       "+4 splits"},
      {"collapsed on All hides and counts every split",
       counts,
       "",
       true,
       {{"", "All", true}},
       "+5 splits \xc2\xb7 8 unread"},
  };
  for (const auto& c : cases) {
    const SplitBarLayout bar = split_bar_layout(c.counts, c.selected, c.collapsed);
    EXPECT_EQ(bar.pills, c.pills) << c.name;
    EXPECT_EQ(bar.hidden_text, c.hidden) << c.name;
  }
  EXPECT_EQ(split_hover_text("label:News"),
            "Sorted here by Auto labels\nDouble-click to open in a new tab");
  EXPECT_EQ(split_hover_text("vip"), "Mail tagged VIP\nDouble-click to open in a new tab");
}

class SplitBarClicks : public Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    // The location is set before the reloads, so that the list load fills split_counts for this
    // Inbox.
    app_.list.list_source = model::ListSource{model::ListSource::Folder{"inbox-a"}};
    app_.list.list_title = "Inbox";
    app_.list.current_mailbox = me_;
    reload_live_mailboxes(app_);
    reload_live_list(app_);
  }
  // One frame's click on a pill, applied as the header applies it.
  void click(const std::string& id, bool double_click = false) {
    SplitBarOutput out;
    // split_before_click lives in app_.mail_views and so survives between calls. That is how the
    // second click of a double-click can restore the split that was chosen before the first.
    split_pill_clicked(out, app_.mail_views.split_before_click, app_.list.split_tab, id,
                       double_click);
    apply_split_bar(app_, out);
  }
};

TEST_F(SplitBarClicks, DoubleClickUndoesItsFirstClickAndOpensATab) {
  // The window's own list reload sorts an Inbox into its splits.
  ASSERT_FALSE(app_.list.split_counts.empty());
  click("other");
  ASSERT_EQ(app_.list.split_tab, "other");
  // Earlier events are dropped so that the size check below counts what the double-click alone
  // produced.
  app_.panes.pane_events.clear();
  // A double-click on VIP: its first click chooses VIP, the second takes it back.
  click("vip");
  EXPECT_EQ(app_.list.split_tab, "vip");
  click("vip", true);
  // The list returns to "other", the split in force before the double-click, not to All.
  EXPECT_EQ(app_.list.split_tab, "other");
  ASSERT_EQ(app_.panes.pane_events.size(), 1u);
  const auto* tab = std::get_if<pane_event::OpenLocationTab>(&app_.panes.pane_events[0]);
  ASSERT_TRUE(tab);
  // The new tab shares the list's source; the chosen split travels separately in split_tab, with
  // its label in title_detail.
  EXPECT_EQ(tab->source, app_.list.list_source);
  EXPECT_EQ(tab->title, "Inbox");
  EXPECT_EQ(tab->title_detail, "VIP");
  EXPECT_EQ(tab->split_tab, "vip");
  EXPECT_EQ(tab->mailbox, me_);
}

TEST_F(SplitBarClicks, ToggleFlipsTheStoredCollapsedState) {
  EXPECT_FALSE(split_bar_collapsed(app_));
  // The first field is the toggle; the two empty ones mean that no split is chosen and no tab is
  // opened.
  apply_split_bar(app_, {true, std::nullopt, std::nullopt});
  EXPECT_EQ(store::get_setting(*app_.store, "split_collapsed"), std::optional<std::string>("1"));
  EXPECT_TRUE(split_bar_collapsed(app_));
  apply_split_bar(app_, {true, std::nullopt, std::nullopt});
  // Expanding again stores "0" rather than removing the setting.
  EXPECT_EQ(store::get_setting(*app_.store, "split_collapsed"), std::optional<std::string>("0"));
}

TEST_F(ListActions, ShiftOpenPopsTheMessageOut) {
  apply_row_actions(app_, list_, cx(), {{RowAction::Kind::Open, "a2"}}, true);
  EXPECT_EQ(app_.menus.popout_message, std::optional<std::string>("a2"));
  // The pop-out replaces the tab that a plain Open would have queued.
  EXPECT_TRUE(app_.panes.pane_events.empty());

  // Found in the loaded list (a copy of it), else in the cache.
  app_.list.messages = {stored("a2")};
  // The altered subject exists in the loaded copy alone, so the title shows which source
  // popout_message used.
  app_.list.messages[0].subject = "as loaded";
  auto shown = popout_message(app_);
  ASSERT_TRUE(shown);
  EXPECT_EQ(popout_title(*shown), "as loaded - Message");
  // With the loaded list empty, the same request must be answered from the store.
  app_.list.messages.clear();
  shown = popout_message(app_);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->id, "a2");
  shown->subject.clear();
  EXPECT_EQ(popout_title(*shown), " - Message");

  // A message that left the cache drops the request at once.
  app_.menus.popout_message = "gone";
  // This call also changes state: when the id is found nowhere it resets the request, so later
  // frames do not look it up again.
  EXPECT_FALSE(popout_message(app_));
  EXPECT_FALSE(app_.menus.popout_message);
}

}  // namespace
}  // namespace ui::mod::testing
