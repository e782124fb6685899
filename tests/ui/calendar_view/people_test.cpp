// The People view: its list rules and the contact the editor saves as
// tables, then its actions and frames over the actions' scratch cache.
#include <gtest/gtest.h>

#include "model/recipients.hpp"
#include "store/events.hpp"
#include "ui/calendar/people.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/workspace.hpp"
#include "ui/ribbon_view/ribbon.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::calendar {
namespace {

// An id starting with "gal:" makes a directory entry; other ids count as the user's own contacts.
model::Contact contact(std::string id, std::string name, std::vector<std::string> emails = {},
                       int64_t mailbox = 1) {
  model::Contact c;
  c.id = std::move(id);
  c.display_name = std::move(name);
  c.emails = std::move(emails);
  c.mailbox_id = mailbox;
  return c;
}

// A heading appears where the first character differs from the row before. "adam" gives "A",
// "Anna" shares it, the first blank name gives an empty heading that ends the A group, and the
// second adds none. Plain letters are raised to capitals, while the accented pair stays two
// groups.
TEST(PeopleList, LetterHeadingsFollowTheFirstCharacter) {
  const std::vector<model::Contact> contacts = {
      contact("1", "adam"),    contact("2", "Anna"),         contact("3", ""),
      contact("4", ""),        contact("5", "\xc3\x89mile"), contact("6", "\xc3\xa9va"),
      contact("gal:7", "Zed"),
  };
  struct Row {
    size_t index;
    std::optional<std::string> heading;
  };
  const std::vector<ContactRow> expected = {
      {0, "A"},          {1, std::nullopt}, {2, ""},
      {3, std::nullopt}, {4, "\xc3\x89"},  // accented initials are kept as they are, case too
      {5, "\xc3\xa9"},   {6, "Z"},
  };
  EXPECT_EQ(contact_rows(contacts, PeopleFilter::All), expected);
  // The index still points into the full list, so the directory entry is row 6 even when it is the
  // only one shown.
  const std::vector<ContactRow> directory = {{6, "Z"}};
  EXPECT_EQ(contact_rows(contacts, PeopleFilter::Directory), directory);
  EXPECT_EQ(contact_rows(contacts, PeopleFilter::Own).size(), 6u);
  // A first row without a letter has no heading.
  EXPECT_EQ(contact_rows({contact("1", "")}, PeopleFilter::All),
            (std::vector<ContactRow>{{0, std::nullopt}}));
}

// Counts are in the order all, own, directory.
TEST(PeopleList, CountsFilterAndSecondLines) {
  const std::vector<model::Contact> mine = {contact("1", "A"), contact("2", "B")};
  auto counts = count_people(mine);
  EXPECT_EQ(counts, (PeopleCounts{2, 2, 0}));
  // With no directory entries the Directory filter would show an empty list, so All takes its
  // place.
  EXPECT_EQ(effective_filter(PeopleFilter::Directory, counts), PeopleFilter::All);
  auto both = mine;
  both.push_back(contact("gal:x", "C"));
  counts = count_people(both);
  EXPECT_EQ(effective_filter(PeopleFilter::Directory, counts), PeopleFilter::Directory);
  EXPECT_EQ(filter_label(PeopleFilter::All, counts), "All 3");
  EXPECT_EQ(filter_label(PeopleFilter::Own, counts), "My contacts 2");
  EXPECT_EQ(filter_label(PeopleFilter::Directory, counts), "Address book 1");

  auto c = contact("1", "A", {"a@x", "b@x"});
  // The second line is the first address until there is a job title. The title then leads, and the
  // company is added after it if there is one.
  EXPECT_EQ(contact_second_line(c), "a@x");
  c.company = "Acme";
  EXPECT_EQ(contact_second_line(c), "a@x");  // the company alone isn't shown
  c.job_title = "Chef";
  EXPECT_EQ(contact_second_line(c), "Chef \xc2\xb7 Acme");
  c.company.clear();
  EXPECT_EQ(contact_second_line(c), "Chef");
}

// The result has two layers: an error carries a sentence for the form, and an empty value inside a
// success means that there is nothing to save.
TEST(PeopleList, TheSavedContact) {
  std::vector<store::Mailbox> boxes(2);
  boxes[0] = {4, "help@x", "Help", store::MailboxKind::Shared};
  boxes[1] = {9, "me@x", "Me", store::MailboxKind::Primary};
  auto fresh = contact("", "  Ada ");
  // Addresses split at commas and semicolons, but phone numbers at semicolons only, since "555
  // 1234, ext 2" is one number.
  auto saved = contact_to_save(fresh, "a@x, b@x; c@x ;", "555 1234, ext 2; 555 9876", boxes, 77);
  ASSERT_TRUE(saved.ok() && *saved);
  EXPECT_EQ((*saved)->emails, (std::vector<std::string>{"a@x", "b@x", "c@x"}));
  EXPECT_EQ((*saved)->phones, (std::vector<std::string>{"555 1234, ext 2", "555 9876"}));
  // A contact without an id is new: it gets "local-c" plus the given time, 77 here, and goes to
  // the primary mailbox, 9, instead of the mailbox 1 it came with.
  EXPECT_EQ((*saved)->id, "local-c77");
  EXPECT_EQ((*saved)->mailbox_id, 9);
  EXPECT_EQ((*saved)->display_name, "  Ada ");  // as typed

  // An existing contact keeps its id and its mailbox, even though mailbox 4 is a shared one.
  auto own = contact("c-1", "Bo", {}, 4);
  saved = contact_to_save(own, "", "", boxes, 77);
  ASSERT_TRUE(saved.ok() && *saved);
  EXPECT_EQ((*saved)->id, "c-1");
  EXPECT_EQ((*saved)->mailbox_id, 4);
  EXPECT_TRUE((*saved)->emails.empty());
  // A blank name saves nothing and says nothing, whatever the addresses.
  saved = contact_to_save(contact("", "   "), "Acme Corp", "", boxes, 77);
  ASSERT_TRUE(saved.ok());
  EXPECT_FALSE(*saved);
  // The composer's reading of the box: a named address keeps its address.
  saved = contact_to_save(fresh, "Ann <ann@x>", "", boxes, 77);
  ASSERT_TRUE(saved.ok() && *saved);
  EXPECT_EQ((*saved)->emails, std::vector<std::string>{"ann@x"});
  // One entry that isn't an address refuses the whole contact; the valid one beside it isn't saved
  // alone.
  saved = contact_to_save(fresh, "a@x; Acme Corp", "", boxes, 77);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().full(), "\"Acme Corp\" isn't a valid email address");
  EXPECT_EQ(contact_to_text("Ada", "a@x"), "Ada <a@x>; ");
}

// The cache starts with three contacts: one of the user's with two addresses, one with none, and a
// directory entry in the shared mailbox. The tests draw the pane, the ribbon and the contact form
// as separate bodies in the same window.
class PeopleTab : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    install_editor_views();
    ASSERT_TRUE(
        store::upsert_contacts(
            db(), {contact("c-ann", "Anna Bell", {"ann@example.com", "ann2@example.com"}, me_),
                   contact("c-noaddr", "Nobody Here", {}, me_),
                   contact("gal:zed", "Zed Directory", {"zed@example.com"}, help_)})
            .ok());
  }
  PeopleView& view() { return app_.actions.people; }
  void frame() { window_.frame(body_); }
  // Picks the contact writes out of the queue and passes over other kinds of operation.
  std::vector<model::Contact> queued_contacts() {
    std::vector<model::Contact> out;
    for (const auto& p : queued())
      if (auto* c = std::get_if<model::Op::UpsertContact>(&p.op.value)) out.push_back(*c);
    return out;
  }
  // Draws a frame with the ribbon alone, so the texts of the pane drawn before aren't among those
  // returned.
  std::vector<std::string> ribbon_texts(const std::string& group) {
    window_.frame([&] { ribbon::show_ribbon(app_, group); });
    return window_.texts();
  }

  ui::testing::TestWindow window_;
  std::function<void()> body_ = [this] { show_people_pane(app_); };
};

// Typing "ann" leaves one own contact and no directory entry, so the chosen Directory filter gives
// way to All and the filter labels disappear.
TEST_F(PeopleTab, TheSearchNarrowsTheListAndTheFilterFallsBack) {
  frame();
  EXPECT_EQ(view().contacts.size(), 3u);
  EXPECT_TRUE(window_.find("All 3"));
  EXPECT_TRUE(window_.find("Address book 1"));
  view().filter = PeopleFilter::Directory;
  view().search = "ann";
  // The search text was set behind the pane's back, so the flag has to ask for the new search.
  app_.actions.people_dirty = true;
  frame();
  frame();
  EXPECT_EQ(view().contacts.size(), 1u);
  EXPECT_EQ(view().filter, PeopleFilter::All);
  EXPECT_TRUE(window_.find("1 contacts"));
  EXPECT_FALSE(window_.find("All 1"));
}

// Goes through the card's three actions for a contact with two addresses; each uses the first.
TEST_F(PeopleTab, TheCardAndItsActions) {
  frame();
  ASSERT_TRUE(window_.click("Anna Bell", body_));
  EXPECT_EQ(view().selected, "c-ann");
  frame();
  EXPECT_TRUE(window_.find("\xee\x84\x8f Email"));
  EXPECT_TRUE(window_.find("ann2@example.com"));

  // Email: the first address, from the primary mailbox.
  ASSERT_TRUE(window_.click("\xee\x84\x8f Email", body_));
  ASSERT_EQ(app_.actions.compose_windows.size(), 1u);
  EXPECT_EQ(app_.actions.compose_windows[0].to, "Anna Bell <ann@example.com>; ");
  EXPECT_EQ(app_.actions.compose_windows[0].from_mailbox, me_);

  // Meeting: a meeting form for the first address.
  ASSERT_TRUE(window_.click("\xee\x81\xa3 Meeting", body_));
  ASSERT_TRUE(app_.actions.calendar.editor);
  EXPECT_TRUE(app_.actions.calendar.editor->is_meeting);
  EXPECT_EQ(app_.actions.calendar.editor->attendees, "ann@example.com");

  // Recent mail: the quoted search over every mailbox, in Mail.
  app_.mail_views.search_scope = mod::SearchScope::ThisFolder;
  ASSERT_TRUE(window_.click("\xee\x85\x91 Recent mail", body_));
  // The address is quoted so that the search takes it as one term.
  EXPECT_EQ(mod::live_list(app_).search_text, "from:\"ann@example.com\"");
  EXPECT_EQ(app_.mail_views.search_scope, mod::SearchScope::AllMailboxes);
  EXPECT_EQ(app_.panes.current_view, 0);
}

// Without an address the card drops Email, Recent mail leaves the search as it was, and Meeting
// still opens a form, with no attendees.
TEST_F(PeopleTab, AContactWithoutAnAddress) {
  view().selected = "c-noaddr";
  app_.actions.calendar.editor.reset();
  frame();
  EXPECT_FALSE(window_.find("\xee\x84\x8f Email"));
  const auto before = mod::live_list(app_).search_text;
  ASSERT_TRUE(window_.click("\xee\x85\x91 Recent mail", body_));
  EXPECT_EQ(mod::live_list(app_).search_text, before);
  ASSERT_TRUE(window_.click("\xee\x81\xa3 Meeting", body_));
  ASSERT_TRUE(app_.actions.calendar.editor);
  EXPECT_TRUE(app_.actions.calendar.editor->attendees.empty());
  EXPECT_TRUE(app_.actions.compose_windows.empty());
  // The ribbon's Email does nothing either.
  const auto texts = ribbon_texts("people.contact");
  // The ribbon, unlike the card, still draws its Email button for such a contact.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "\xee\x84\x8f  Email"), 1);
}

// An own contact can be edited in place; a directory entry can just be copied. The id's prefix
// decides which button is drawn.
TEST_F(PeopleTab, TheRibbonOffersEditOrACopyNeverBoth) {
  frame();
  EXPECT_TRUE(ribbon_texts("people.contact").empty());  // nothing selected
  view().selected = "c-ann";
  auto texts = ribbon_texts("people.contact");
  // Captures `texts` by reference, so after the reassignment below it looks at the directory
  // entry's ribbon.
  auto has = [&](const char* t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  EXPECT_TRUE(has("\xee\x93\xb0  Edit"));
  EXPECT_FALSE(has("\xee\x86\x9f  Add to My Contacts"));
  view().selected = "gal:zed";
  texts = ribbon_texts("people.contact");
  EXPECT_FALSE(has("\xee\x93\xb0  Edit"));
  EXPECT_TRUE(has("\xee\x86\x9f  Add to My Contacts"));
}

// The copy opens in the form as a new contact. Saving it adds a fourth one and selects it, and the
// directory entry stays in the list.
TEST_F(PeopleTab, AddToMyContactsMakesAnOwnCopyAndKeepsTheEntry) {
  frame();
  view().selected = "gal:zed";
  std::function<void()> ribbon = [&] { ribbon::show_ribbon(app_, "people.contact"); };
  ASSERT_TRUE(window_.click("\xee\x86\x9f  Add to My Contacts", ribbon));
  ASSERT_TRUE(view().editing);
  // The id is dropped from the copy; with "gal:zed" still on it, the save would keep that id
  // rather than make a local one.
  EXPECT_TRUE(view().editing->id.empty());
  std::function<void()> editor = [&] { show_contact_editor(app_); };
  window_.frame(editor);
  EXPECT_TRUE(window_.find("New Contact"));
  EXPECT_EQ(view().emails_text, "zed@example.com");
  ASSERT_TRUE(window_.click("Save & Close", editor));
  EXPECT_FALSE(view().editing);
  const auto saved = queued_contacts();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].id, "local-c" + std::to_string(now_));
  // The entry came from the shared mailbox, but the copy belongs to the user's own.
  EXPECT_EQ(saved[0].mailbox_id, me_);
  EXPECT_EQ(view().selected, saved[0].id);
  frame();
  EXPECT_EQ(view().contacts.size(), 4u);
  EXPECT_TRUE(find_contact(view().contacts, std::string("gal:zed")));
}

// A blank name leaves the form open and queues nothing. With a name typed in, the same form saves
// under the id it was opened with.
TEST_F(PeopleTab, EditingKeepsTheIdAndABlankNameSavesNothing) {
  frame();
  edit_contact(app_, *find_contact(view().contacts, std::string("c-ann")));
  std::function<void()> editor = [&] { show_contact_editor(app_); };
  window_.frame(editor);
  EXPECT_TRUE(window_.find("Edit Contact"));
  // The addresses are joined into one text field, in the form that the save splits again.
  EXPECT_EQ(view().emails_text, "ann@example.com; ann2@example.com");
  view().editing->display_name = "   ";
  ASSERT_TRUE(window_.click("Save & Close", editor));
  EXPECT_TRUE(view().editing);
  EXPECT_TRUE(queued().empty());
  view().editing->display_name = "Anna B.";
  view().emails_text = "new@example.com";
  ASSERT_TRUE(window_.click("Save & Close", editor));
  const auto saved = queued_contacts();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].id, "c-ann");
  EXPECT_EQ(saved[0].mailbox_id, me_);
  // The field replaces the old list of addresses; it doesn't add to it.
  EXPECT_EQ(saved[0].emails, std::vector<std::string>{"new@example.com"});
}

// The name field must take the keyboard on the form's first frame and keep it. Typing in two
// rounds shows that the later text is added to the earlier and doesn't replace it.
TEST_F(PeopleTab, ANewContactTakesTheFirstKeysInItsFirstField) {
  auto& io = ImGui::GetIO();
  const auto typed = [&](const char* text) {
    // The cast keeps a char that is signed from turning into a huge code. Each byte is sent as one
    // character, so this suits plain ASCII text.
    for (const char* c = text; *c; ++c) io.AddInputCharacter(static_cast<unsigned char>(*c));
  };
  std::function<void()> editor = [&] { show_contact_editor(app_); };
  edit_contact(app_, {});
  window_.frame(editor);
  typed("Acme");
  window_.frame(editor);
  typed(" Corp");
  window_.frame(editor);
  ASSERT_TRUE(view().editing);
  EXPECT_EQ(view().editing->display_name, "Acme Corp");
  EXPECT_TRUE(view().emails_text.empty());
}

// The contact form refuses what a message's recipient line would refuse, so a saved contact can be
// written to. The typed text must survive the refusal for the user to correct it.
TEST_F(PeopleTab, AnAddressTheComposerWouldRefuseKeepsTheForm) {
  std::function<void()> editor = [&] { show_contact_editor(app_); };
  edit_contact(app_, contact("", "Acme"));
  window_.frame(editor);
  view().emails_text = "sales@acme.example; Acme Corp";
  ASSERT_TRUE(window_.click("Save & Close", editor));
  ASSERT_TRUE(view().editing);
  EXPECT_TRUE(queued().empty());
  window_.frame(editor);
  EXPECT_TRUE(window_.find("\"Acme Corp\" isn't a valid email address"));
  EXPECT_EQ(view().emails_text, "sales@acme.example; Acme Corp");

  view().emails_text = "sales@acme.example";
  ASSERT_TRUE(window_.click("Save & Close", editor));
  EXPECT_FALSE(view().editing);
  const auto saved = queued_contacts();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].emails, std::vector<std::string>{"sales@acme.example"});

  // Opened again, the form shows no sentence from before.
  edit_contact(app_, contact("", "Acme"));
  window_.frame(editor);
  EXPECT_FALSE(window_.find("\"Acme Corp\" isn't a valid email address"));
}

// The name and address are fine and the queue refuses the write. The form stays with its contents,
// and the same click succeeds once the trigger is dropped.
TEST_F(PeopleTab, ACacheThatRefusesTheContactKeepsTheForm) {
  std::function<void()> editor = [&] { show_contact_editor(app_); };
  exec(
      "CREATE TRIGGER no_queue BEFORE INSERT ON pending_ops BEGIN SELECT RAISE(ABORT, 'full'); "
      "END");
  edit_contact(app_, contact("", "Kept"));
  window_.frame(editor);
  ASSERT_TRUE(window_.click("Save & Close", editor));
  ASSERT_TRUE(view().editing);
  EXPECT_EQ(view().editing->display_name, "Kept");
  EXPECT_TRUE(queued().empty());
  window_.frame(editor);
  const auto texts = window_.texts();
  // Compares just the beginning, because the cause follows it in the same text.
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.starts_with("Couldn't save the contact");
  })) << ::testing::PrintToString(texts);
  exec("DROP TRIGGER no_queue");
  ASSERT_TRUE(window_.click("Save & Close", editor));
  EXPECT_FALSE(view().editing);
  EXPECT_EQ(queued_contacts().size(), 1u);
}

// A comma, semicolon or angle bracket in a name would be read as part of the address syntax: "Doe,
// John" would split at the comma. Such names, and empty ones, are left out and the bare address is
// used.
TEST_F(PeopleTab, EmailGivesAToLineTheComposerReads) {
  struct Case {
    const char* name;
    const char* to;  // the field the new message gets
  };
  const Case cases[] = {
      {"Doe, John", "j@x.example; "},
      {"Ann; Bob", "j@x.example; "},
      {"A <b>", "j@x.example; "},
      {"", "j@x.example; "},
      {"John Doe", "John Doe <j@x.example>; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages pile up in this list, so it is emptied to leave one per row.
    app_.actions.compose_windows.clear();
    email_contact(app_, c.name, {"j@x.example"});
    ASSERT_EQ(app_.actions.compose_windows.size(), 1u);
    const std::string& to = app_.actions.compose_windows[0].to;
    EXPECT_EQ(to, c.to);
    // Reading the line back with the recipients' own parser proves that it gives one recipient,
    // whatever the name held.
    auto read = model::parse_recipients(to);
    ASSERT_TRUE(read.ok()) << read.error().full();
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].address, "j@x.example");
  }
}

// On a directory entry a double-click does no more than select, while on an own contact it opens
// the form.
TEST_F(PeopleTab, ADoubleClickEditsOnlyOwnContactsAndNewContactIsEmpty) {
  frame();
  const auto* zed = window_.find("Zed Directory");
  ASSERT_TRUE(zed);
  auto& io = ImGui::GetIO();
  // The second press and release are made by hand in two frames, soon enough after the first click
  // for ImGui to count them as a double-click.
  const auto twice = [&](const widgets::DrawnItem& item) {
    window_.click_at(item, body_);
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  };
  twice(*zed);
  EXPECT_EQ(view().selected, "gal:zed");
  EXPECT_FALSE(view().editing);
  frame();
  twice(*window_.find("Anna Bell"));
  ASSERT_TRUE(view().editing);
  EXPECT_EQ(view().editing->id, "c-ann");

  std::function<void()> ribbon = [&] { ribbon::show_ribbon(app_, "people.new"); };
  ASSERT_TRUE(window_.click("\xee\x86\x9f  New Contact", ribbon));
  ASSERT_TRUE(view().editing);
  // Compared with a default contact to show that nothing of the one being edited carries over.
  EXPECT_EQ(*view().editing, model::Contact{});
}

// As with the calendar, a write to the cache isn't seen until the engine's notice: the list stays
// at 3 and then grows to 4.
TEST_F(PeopleTab, AContactsNoticeSearchesAgain) {
  frame();
  ASSERT_TRUE(store::upsert_contacts(db(), {contact("c-new", "New One", {}, me_)}).ok());
  frame();
  EXPECT_EQ(view().contacts.size(), 3u);
  mod::handle_engine_event(app_, engine::EngineEvent::ContactsChanged{});
  frame();
  EXPECT_EQ(view().contacts.size(), 4u);
}

}  // namespace
}  // namespace ui::calendar
