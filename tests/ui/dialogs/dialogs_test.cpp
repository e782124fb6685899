/*
 * Checks what the folder, move, delete, mailbox removal and shortcut dialogs decide, without
 * drawing a frame. A fixture test puts its request or data into app_, calls the dialog function
 * directly, then reads back the returned value, the queued operations, the toasts or the cached
 * rows. The tests lean on what the fixture holds: the mailboxes me_ and help_ with their folders
 * and messages, whose ids end in a letter or start with one for their mailbox. Tests of pure text
 * and tables use plain TEST and need none of that state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "imap/registry.hpp"
#include "store/mailboxes.hpp"
#include "ui/dialogs/folder_dialogs.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/dialogs/move_items.hpp"
#include "ui/dialogs/shortcuts.hpp"
#include "ui/mod/actions_fixture.hpp"

namespace ui::dialogs {
namespace {

using mod::testing::Ids;

// Adds nothing to the shared fixture; the name of its own gives these tests a suite of their own.
class Dialogs : public mod::testing::Actions {};

// Here n counts copies of s, not bytes, so a two-byte letter adds two bytes a round. With n at 0
// the result is empty.
std::string repeated(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(FolderName, Validation) {
  struct Case {
    std::string name;
    // A row sets exactly one of the two. The loop branches on ok and reads error otherwise, so a
    // row with neither would dereference an empty optional.
    std::optional<std::string> ok, error;
  };
  // The rows cover three rules: blanks and tabs are cut from both ends, a name of blanks alone
  // counts as empty, and the length limit is tested from both sides. 255 letters pass and 256
  // fail, whether a letter takes one byte or two.
  const Case cases[] = {
      {"   ", std::nullopt, "Give the folder a name."},
      {"", std::nullopt, "Give the folder a name."},
      {"  Receipts \t", "Receipts", std::nullopt},
      {repeated("a", 255), repeated("a", 255), std::nullopt},
      {repeated("a", 256), std::nullopt, "That name is too long."},
      // 510 bytes, 255 letters.
      {repeated("\xc3\xb6", 255), repeated("\xc3\xb6", 255), std::nullopt},
      {repeated("\xc3\xb6", 256), std::nullopt, "That name is too long."},
  };
  for (const auto& c : cases) {
    auto r = validate_folder_name(c.name);
    if (c.ok) {
      // ASSERT rather than EXPECT, because the next line dereferences the result and must not run
      // on an error.
      ASSERT_TRUE(r.ok()) << c.name;
      EXPECT_EQ(*r, *c.ok);
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error().message(), *c.error);
    }
  }
}

TEST_F(Dialogs, NewFolderRefusesASiblingOfTheSameNameInAnyAsciiCase) {
  using K = mod::FolderTarget::Kind;
  // Builds a new dialog for each call, so nothing one request leaves in its dialog can reach the
  // next.
  auto request = [&](std::string name, mod::FolderTarget target, int64_t mailbox) {
    return folder_name_request(app_,
                               mod::NewFolderDialog{std::move(name), target, mailbox, {}, false});
  };
  // The refusal needs two steps before the comparison: " projects " is trimmed to "projects", then
  // matched to the existing "Projects" without regard to ASCII case.
  auto r = request(" projects ", {K::TopLevel, {}}, me_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "A folder with that name already exists here.");
  // Under another parent, in another mailbox, or another letter than ASCII: sent.
  for (auto [target, mailbox] : {std::pair{mod::FolderTarget{K::Subfolder, "inbox-a"}, me_},
                                 std::pair{mod::FolderTarget{K::TopLevel, {}}, help_}}) {
    r = request("projects", target, mailbox);
    ASSERT_TRUE(r.ok());
    // std::get throws when the variant holds another alternative, so this line also checks that
    // the request is a Create.
    const auto& create = std::get<engine::FolderChange::Create>(r->value);
    EXPECT_EQ(create.name, "projects");
    EXPECT_EQ(create.mailbox_id, mailbox);
    EXPECT_EQ(create.parent_id,
              target.kind == K::Subfolder ? std::optional<std::string>("inbox-a") : std::nullopt);
  }
  // The new folder's first letter is the two bytes c3 96, and its small form is c3 b6. Folding
  // touches ASCII alone, so the small form counts as another name and is sent. The second request
  // keeps c3 96 and differs only in l against L, so it is refused.
  app_.folders[me_].push_back(store::Folder{"ol", me_, std::nullopt, "\xc3\x96l"});
  EXPECT_TRUE(request("\xc3\xb6l", {K::TopLevel, {}}, me_).ok());
  EXPECT_FALSE(request("\xc3\x96L", {K::TopLevel, {}}, me_).ok());
  // A rename goes to the server without the test.
  r = request("Projects", {K::Rename, "archive-a"}, me_);
  // This name is taken by another folder of the mailbox, which a Create at the top level would be
  // refused for.
  ASSERT_TRUE(r.ok());
  const auto& rename = std::get<engine::FolderChange::Rename>(r->value);
  EXPECT_EQ(rename.folder_id, "archive-a");
  EXPECT_EQ(rename.name, "Projects");
  // A rename skips the sibling test but not the name's validation: a blank name is still refused.
  EXPECT_FALSE(request(" ", {K::Rename, "archive-a"}, me_).ok());
}

TEST_F(Dialogs, DeleteFolderForms) {
  // Only 1 takes the singular; 0 is plural like 12.
  EXPECT_EQ(item_count_text(0), "0 items");
  EXPECT_EQ(item_count_text(1), "1 item");
  EXPECT_EQ(item_count_text(12), "12 items");
  // The detail stays empty for a folder with no items, as there is nothing to reassure the user
  // about.
  const DeleteFolderText empty_deleted_items{
      "Move \"Projects\" and everything in it to Deleted Items?", ""};
  EXPECT_EQ(delete_folder_text(app_, {"projects-a", "Projects", 0}), empty_deleted_items);
  EXPECT_EQ(delete_folder_text(app_, {"projects-a", "Projects", 1}).detail,
            "It holds 1 item. You can move the folder back from Deleted Items.");
  // Not found: the Deleted Items form.
  EXPECT_EQ(delete_folder_text(app_, {"gone", "Projects", 0}), empty_deleted_items);

  // The wording follows the provider of the mailbox that holds the folder. An id that is in no
  // mailbox has no provider to go by, which is why "gone" above got the general form.
  list_.mailbox_providers[me_] = "Gmail";
  EXPECT_EQ(delete_folder_text(app_, {"projects-a", "Projects", 0}),
            (DeleteFolderText{"Delete the label \"Projects\"?",
                              "Gmail keeps the mail itself: it stays in All Mail and under any "
                              "other labels."}));
  // This provider gets the plain folder wording, and the count decides the detail: empty at 0, the
  // move to Trash at 3.
  list_.mailbox_providers[me_] = "Fastmail";
  EXPECT_EQ(delete_folder_text(app_, {"projects-a", "Projects", 0}),
            (DeleteFolderText{"Delete the folder \"Projects\"?", ""}));
  EXPECT_EQ(delete_folder_text(app_, {"projects-a", "Projects", 3}).detail,
            "Its 3 items move to Trash first, so nothing is lost. Subfolders must be deleted "
            "first on some servers.");
}

TEST_F(Dialogs, MoveTargetsListTheSourceMailboxesFolders) {
  // Set by hand to give the list one nested folder; level 1 shows up below as four spaces before
  // "Projects".
  app_.folders[me_][3].nest_level = 1;  // Projects under Inbox, say
  // The message of help_ is named first, yet me_ leads the result, so the order isn't that of the
  // ids. An unknown id adds no mailbox, and unknown ids alone give an empty list.
  const auto sources = move_source_mailboxes(app_, {"h1", "a1", "gone"});
  EXPECT_EQ(sources, (std::vector<int64_t>{me_, help_}));
  EXPECT_TRUE(move_source_mailboxes(app_, {"gone"}).empty());

  // Marking headings with "# " lets one list of strings check order, indent and which entries are
  // headings.
  std::vector<std::string> lines;
  for (const auto& t : move_targets(app_, sources, ""))
    lines.push_back((t.heading ? "# " : "") + t.text);
  EXPECT_EQ(lines, (Ids{"# Ada Lovelace", "Inbox", "Deleted Items", "Archive", "    Projects",
                        "# Help Desk", "Inbox", "Deleted Items"}));
  lines.clear();
  // "JEC" is found inside "Projects" in any case. The filter drops folders but no headings, so
  // Help Desk stays with nothing under it. The match also loses its indent, though its nest level
  // is still 1.
  for (const auto& t : move_targets(app_, sources, "JEC"))
    lines.push_back((t.heading ? "# " : "") + t.text);
  EXPECT_EQ(lines, (Ids{"# Ada Lovelace", "Projects", "# Help Desk"}));
}

TEST_F(Dialogs, PermanentDeleteOverTwoMailboxes) {
  // The count is taken from the groups as they stand, 2 + 3 = 5, without looking the ids up, so
  // "gone" is counted too.
  app_.actions.confirm_delete =
      std::vector<mod::MailboxGroup>{{me_, {"a1", "a2"}}, {help_, {"h1", "h2", "gone"}}};
  EXPECT_EQ(permanent_delete_count(*app_.actions.confirm_delete), 5u);
  // A window asks again every frame, so Undecided must leave both the request and the queue
  // untouched.
  answer_permanent_delete(app_, Answer::Undecided);
  EXPECT_TRUE(app_.actions.confirm_delete);
  EXPECT_TRUE(queued().empty());
  answer_permanent_delete(app_, Answer::Yes);
  EXPECT_FALSE(app_.actions.confirm_delete);
  // One operation is queued for each mailbox group, in the groups' order, not one for each
  // message.
  const auto ops = queued();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].mailbox_id, me_);
  EXPECT_EQ(ops[1].mailbox_id, help_);
  // The messages leave the cache at once, while their operations are still in the queue.
  EXPECT_FALSE(cached("a1") || cached("h2"));

  app_.actions.confirm_delete = std::vector<mod::MailboxGroup>{{me_, {"a3"}}};
  answer_permanent_delete(app_, Answer::No);
  EXPECT_FALSE(app_.actions.confirm_delete);
  EXPECT_TRUE(cached("a3"));
  // These are the two operations from the Yes above; the No added none.
  EXPECT_EQ(queued().size(), 2u);
}

TEST(PermanentDelete, SentenceCountsEveryGroup) {
  // 3 + 4 = 7 over both groups. "item(s)" is fixed text, the same for a single item.
  EXPECT_EQ(permanent_delete_text({{1, {"a1", "a2", "a3"}}, {2, {"h1", "h2", "h3", "h4"}}}),
            "7 item(s) will be permanently deleted. This can't be undone.");
  EXPECT_EQ(permanent_delete_text({{1, {"a1"}}}),
            "1 item(s) will be permanently deleted. This can't be undone.");
}

TEST_F(Dialogs, RemovingAnImapMailboxTakesItsSharedMailboxesWithIt) {
  // The letter case differs on purpose: this mailbox row says "Team@" where its account says
  // "team@", and one account names its owner as "ME@". Removal has to match addresses without
  // regard to case to find all three.
  const int64_t owner =
      *store::add_mailbox(db(), "me@mail.example", "My Mail", store::MailboxKind::Imap, 12);
  const int64_t team =
      *store::add_mailbox(db(), "Team@mail.example", "Team", store::MailboxKind::Imap, 12);
  const int64_t sales =
      *store::add_mailbox(db(), "sales@mail.example", "Sales", store::MailboxKind::Imap, 12);
  const std::string dir = app_.data_dir.string();
  // A filled shared_of ties an account to its owner's address; an empty one leaves it standing on
  // its own.
  auto account = [](std::string shared_of) {
    imap::Account a;
    a.shared_of = std::move(shared_of);
    return a;
  };
  ASSERT_TRUE(imap::save_account(db(), "me@mail.example", account("")));
  ASSERT_TRUE(imap::save_account(db(), "team@mail.example", account("ME@mail.example")));
  ASSERT_TRUE(imap::save_account(db(), "sales@mail.example", account("me@mail.example")));
  // Tied to nobody, this account must outlive the removal, which shows that only the owner and its
  // shared mailboxes go.
  ASSERT_TRUE(imap::save_account(db(), "other@mail.example", account("")));
  for (const char* a : {"me@mail.example", "team@mail.example", "sales@mail.example"})
    ASSERT_TRUE(imap::set_account_password(dir, a, "pw"));
  // The rows above went straight into the store, so app_ has to read its mailbox list again before
  // the removal works from it.
  mod::reload_mailboxes(app_);
  app_.actions.favorites = {"inbox-a"};

  remove_mailbox(app_, owner);
  const auto accounts = imap::load_accounts(db());
  EXPECT_EQ(accounts.size(), 1u);
  EXPECT_TRUE(accounts.count("other@mail.example"));
  for (const char* a : {"me@mail.example", "team@mail.example", "sales@mail.example"})
    EXPECT_FALSE(imap::account_password(dir, a)) << a;
  // The star unwraps the result of the query; what is then tested is whether a row was found.
  for (int64_t id : {owner, team, sales}) EXPECT_FALSE(*store::get_mailbox(db(), id)) << id;
  EXPECT_TRUE(*store::get_mailbox(db(), me_));
  // Three mailboxes go but one toast appears, and it names the owner.
  EXPECT_EQ(toast_texts(), Ids{"Removed My Mail"});
  EXPECT_EQ(app_.actions.favorites, Ids{"inbox-a"});
  EXPECT_EQ(app_.mailboxes.size(), 2u);
}

TEST_F(Dialogs, RemovingAMailboxDropsItsFavouritesAndItsView) {
  // Two of the three belong to help_, one on each side of the one that must stay.
  app_.actions.favorites = {"inbox-h", "inbox-a", "deleted-h"};
  app_.current_mailbox = help_;
  // The name has to be read while the row exists; after the removal the same call gives an empty
  // string.
  EXPECT_EQ(remove_mailbox_name(app_, help_), "Help Desk");
  remove_mailbox(app_, help_);
  EXPECT_EQ(app_.actions.favorites, Ids{"inbox-a"});
  EXPECT_FALSE(*store::get_mailbox(db(), help_));
  EXPECT_FALSE(cached("h1"));
  EXPECT_EQ(toast_texts(), Ids{"Removed Help Desk"});
  // Gone already: an empty name, removed by id all the same.
  EXPECT_EQ(remove_mailbox_name(app_, help_), "");
}

// A removal the cache refuses leaves the mailbox, its favourites and the
// location shown, and says so instead of "Removed".
TEST_F(Dialogs, AMailboxTheCacheWontRemoveStaysAndSaysWhy) {
  // The trigger makes SQLite abort any delete from mailboxes with this message, so the removal
  // meets a real database error.
  exec(
      "CREATE TRIGGER keep BEFORE DELETE ON mailboxes BEGIN SELECT RAISE(ABORT, 'disk says no'); "
      "END");
  app_.actions.favorites = {"inbox-h"};
  app_.current_mailbox = help_;
  // Favourites and the current mailbox may change only after the delete has succeeded; dropping
  // them earlier would lose them here.
  remove_mailbox(app_, help_);
  EXPECT_TRUE(*store::get_mailbox(db(), help_));
  EXPECT_EQ(app_.actions.favorites, Ids{"inbox-h"});
  EXPECT_EQ(app_.current_mailbox, help_);
  ASSERT_EQ(app_.toasts.size(), 1u);
  EXPECT_EQ(app_.toasts[0].kind, mod::ToastKind::Error);
  // rfind with position 0 looks at the start alone, so this tests for a prefix. The rest of the
  // text must carry the database's own message.
  EXPECT_EQ(app_.toasts[0].text.rfind("Couldn't remove Help Desk: ", 0), 0u) << app_.toasts[0].text;
  EXPECT_NE(app_.toasts[0].text.find("disk says no"), std::string::npos) << app_.toasts[0].text;
  EXPECT_EQ(remove_mailbox_name(app_, help_), "Help Desk");
}

// Each window that blocks the main window counts as open from the frame it
// is asked for until it closes, so no mail key acts behind it.
TEST_F(Dialogs, EveryBlockingWindowCountsAsModal) {
  EXPECT_FALSE(modal_open(app_));
  // Each entry sets the one field that asks for its window, and each must be enough by itself.
  // Where asking and showing use separate fields, as with new_smart_folder and
  // smart_folder_editor, both are listed, so no frame between them goes uncovered.
  const std::pair<const char*, std::function<void(mod::App&)>> windows[] = {
      {"Account Settings", [](mod::App& a) { a.settings_open = true; }},
      {"compose", [](mod::App& a) { a.actions.compose_windows.emplace_back(); }},
      {"save view", [](mod::App& a) { a.panes.view_dialog.emplace(); }},
      {"Move Items",
       [](mod::App& a) {
         a.menus.move_items = mod::MoveItemsDialog{{"a1"}, {}};
       }},
      {"Permanently delete?",
       [this](mod::App& a) {
         a.actions.confirm_delete = std::vector<mod::MailboxGroup>{{me_, {"a1"}}};
       }},
      {"Remove mailbox?", [this](mod::App& a) { a.menus.remove_mailbox = help_; }},
      {"Scheduled & Outbox", [](mod::App& a) { a.remind.show_scheduled_outbox = true; }},
      {"Keyboard Shortcuts", [](mod::App& a) { a.panes.keys.shortcuts_window = true; }},
      {"new smart folder asked", [](mod::App& a) { a.menus.new_smart_folder = true; }},
      {"smart folder", [](mod::App& a) { a.mail_views.smart_folder_editor.emplace(); }},
      {"new folder asked", [](mod::App& a) { a.panes.keys.new_folder_dialog = true; }},
      {"folder name", [](mod::App& a) { a.actions.new_folder.emplace(); }},
      {"Delete folder?",
       [](mod::App& a) {
         a.actions.delete_folder = mod::DeleteFolderRequest{"projects-a", "P", 0};
       }},
      {"New Appointment", [](mod::App& a) { a.actions.calendar.editor.emplace(); }},
      {"Edit Contact", [](mod::App& a) { a.actions.people.editing.emplace(); }},
  };
  for (const auto& [name, open] : windows) {
    // A new App each time, so a field left from the entry before can't make this one pass.
    mod::App app;
    open(app);
    EXPECT_TRUE(modal_open(app)) << name;
  }
  mod::App shared;
  EXPECT_FALSE(modal_open(shared));
  shared.menus.shared_mailbox = {};
  EXPECT_TRUE(modal_open(shared)) << "Add Shared Mailbox";
}

TEST(Shortcuts, TheListHas29RowsFromNewMessageToThisHelp) {
  // The window test counts drawn texts from this number, 2 * 29 + 1 = 59, so a new row changes
  // both tests.
  EXPECT_EQ(kShortcutRows.size(), 29u);
  EXPECT_EQ(kShortcutRows.front().first, "New message");
  // The escaped bytes are the UTF-8 form of the ellipsis character.
  EXPECT_EQ(kShortcutRows[14].second, "Ctrl+1 \xe2\x80\xa6 Ctrl+4");
  EXPECT_EQ(kShortcutRows.back(),
            (std::pair<std::string_view, std::string_view>{"This help", "F1"}));
}

}  // namespace
}  // namespace ui::dialogs
