// The sender card over a scratch cache shaped like the demo's: what it reads,
// the meetings it picks, and each action through the toolkit's own clicks;
// and the mailing-list bar.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <set>
#include <thread>

#include "rules/rules.hpp"
#include "store/events.hpp"
#include "ui/brand/card_data.hpp"
#include "ui/brand/sender_card.hpp"
#include "ui/richview/mail.hpp"
#include "ui/richview/view.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::brand {
namespace {

namespace icon = theme::icon;
using ui::testing::TestWindow;

// Tests the sender card from the pure choices beneath it up to its clicks, then the mailing-list
// bar and the avatar in the message header. The Card fixture fills a scratch cache with mail from
// one sender; a test puts a request in the app's reading state, draws frames until the worker's
// record arrives, then reads the drawn items or clicks them. Results are checked where they land:
// compose windows, pane events, stored rules, message folders or queued commands. The later
// fixtures build on Card, so they share its mail and its worker-driven drawing.
model::CalEvent event(std::string id, int64_t start, int64_t end, std::string attendee) {
  model::CalEvent e;
  e.id = std::move(id);
  e.subject = "Meeting " + e.id;
  e.start = start;
  e.end = end;
  e.attendees.push_back({"", std::move(attendee)});
  return e;
}

TEST(Meetings, NextAndLast) {
  const int64_t now = 1'000'000;
  const std::string ann = "ann@example.com";
  // Next needs start >= now and last needs end < now, so a meeting under way is neither. Both go
  // by start time: in the ties case l1 and l2 start together at now - 300, and l2 wins by coming
  // later in the list although l1 ended later.
  struct Case {
    const char* what;
    std::vector<model::CalEvent> events;
    const char* next;  // ids, "" for none
    const char* last;
  } cases[] = {
      {"starts exactly now is next", {event("a", now, now + 60, ann)}, "a", ""},
      {"ends exactly now is not last", {event("a", now - 60, now, ann)}, "", ""},
      {"under way is neither", {event("a", now - 60, now + 60, ann)}, "", ""},
      {"ties: first next, later last",
       {event("n1", now + 100, now + 200, ann), event("n2", now + 100, now + 300, ann),
        event("l1", now - 300, now - 100, ann), event("l2", now - 300, now - 200, ann)},
       "n1",
       "l2"},
      {"earliest next and latest last",
       {event("n1", now + 500, now + 600, ann), event("n2", now + 100, now + 200, ann),
        event("l1", now - 900, now - 800, ann), event("l2", now - 300, now - 200, ann)},
       "n2",
       "l2"},
      {"others' meetings don't count", {event("a", now + 10, now + 20, "bob@example.com")}, "", ""},
      {"attendee in other case", {event("a", now + 10, now + 20, "ANN@Example.com")}, "a", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto m = choose_meetings(c.events, ann, now);
    // The conditional yields a std::string, so this compares the ids' text, not char pointers.
    EXPECT_EQ(m.next ? m.next->id : "", c.next);
    EXPECT_EQ(m.last ? m.last->id : "", c.last);
  }
}

TEST(ContactMatch, CaseFoldedWithoutTrimming) {
  model::Contact spaced, other_case, first;
  spaced.id = "spaced";
  // The blanks belong to the stored address and are not stripped, so this contact doesn't match.
  spaced.emails = {" ann@example.com "};
  other_case.id = "case";
  other_case.emails = {"x@example.com", "Ann@Example.COM"};
  first.id = "first";
  first.emails = {"ann@example.com"};
  EXPECT_FALSE(match_contact({spaced}, "ann@example.com"));
  // List order decides: "case" matches through its second address and stands before "first", whose
  // spelling is exact.
  EXPECT_EQ(match_contact({spaced, other_case, first}, "ann@example.com")->id, "case");
}

// Gives each test the actions fixture's app and cache plus mail from one sender. Opening the card
// just sets a request; nothing is read or drawn until body() runs in a frame.
class Card : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    std::vector<store::Message> ms;
    // Ann's mail is one hour apart, ann1 the newest and ann8 the oldest. ann1 loses its subject to
    // bring out the "(No subject)" row. Tests rely on the count of eight and on these ids.
    for (int i = 1; i <= 8; ++i) {
      auto m = message("ann" + std::to_string(i), me_, "inbox-a", now_ - 3600 * i);
      m.from_name = "Ann Lee";
      m.from_addr = "ann@example.com";
      if (i == 1) m.subject = "";
      ms.push_back(m);
    }
    upsert(ms);
    // Stands in for the contact editor and keeps what Save would have opened it with.
    edit_new_contact = [this](mod::App&, model::Contact c) { new_contact = std::move(c); };
  }
  void TearDown() override {
    // The hook's lambda holds this fixture's pointer, so it is dropped before the base is torn
    // down.
    edit_new_contact = nullptr;
    Actions::TearDown();
  }
  void open(std::string name, std::string address) {
    // Replaces any earlier request, so it serves to open, reopen or switch to another person.
    app_.reading.sender_card = reading::SenderCardRequest{std::move(name), std::move(address)};
  }
  std::function<void()> body() {
    return [this] { show_sender_card(app_); };
  }
  // Frames of the card until `shown` holds of what was drawn, as the
  // window's repaints would draw them while the worker gathers.
  bool frames_until(TestWindow& w, const std::function<bool()>& shown) {
    // The deadline turns a record that never comes into a false result, not a hung test. The
    // steady clock keeps it unaffected by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      w.frame(body());
      if (shown()) return true;
      // A short pause between frames leaves the worker time to run.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Until the card is drawn with a record of its person.
  bool shown(TestWindow& w) {
    // The caption is drawn once there is a record, so it marks the end of the wait. It doesn't
    // tell a fresh record from an older one of the same person; tests that need new counts wait
    // for the count's own text.
    return frames_until(w, [&] { return w.find("From mail kept on this computer") != nullptr; });
  }
  std::optional<model::Contact> new_contact;
};

const std::string kEight =
    std::string(icon::kMail) + " 8 received from them  \xc2\xb7  0 sent to them";

TEST_F(Card, ShowsWhatTheCacheKnows) {
  // No name and a mixed-case address: the title must keep the spelling given, while the count of 8
  // shows that the mail is matched regardless of case.
  open("", "Ann@Example.com");
  TestWindow w;
  ASSERT_TRUE(shown(w));
  const auto texts = w.texts();
  auto has = [&](const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  };
  EXPECT_TRUE(has("Ann@Example.com"));  // the title falls back to the address
  EXPECT_TRUE(has(std::string(icon::kMail) + " 8 received from them  \xc2\xb7  0 sent to them"));
  EXPECT_TRUE(has("Recent from them"));
  EXPECT_TRUE(has("(No subject)"));
  EXPECT_TRUE(has("From mail kept on this computer"));
  EXPECT_TRUE(has(std::string(icon::kPeople) + "  Save"));
  // Six recent rows at most.
  int rows = 0;
  // rfind at position 0 is a prefix test. The six recent rows are ann1 to ann6; ann1 shows as "(No
  // subject)", which leaves five that start with "Subject ann".
  for (const auto& t : texts) rows += t.rfind("Subject ann", 0) == 0;
  EXPECT_EQ(rows, 5);
}

// The reads happen on the card's own thread: a frame never waits for them.
// Until the person's first record comes nothing is drawn; after it, a change
// of mail shows the last record until the new one is in.
TEST_F(Card, GathersOffTheInterfaceThread) {
  TestWindow w;
  open("Ann Lee", "ann@example.com");
  w.frame(body());
  EXPECT_FALSE(w.find("From mail kept on this computer"));
  ASSERT_TRUE(shown(w));
  ASSERT_TRUE(w.find(kEight));

  auto more = message("ann9", me_, "inbox-a", now_);
  more.from_addr = "ann@example.com";
  upsert({more});
  w.frame(body());
  // The store has nine by now, but the card doesn't watch it: without a new people_generation it
  // goes on showing its record.
  EXPECT_TRUE(w.find(kEight));  // kept while nothing changed
  ++app_.reading.people_generation;  // mail changed
  w.frame(body());
  EXPECT_TRUE(w.find(kEight)) << "the frame that asks shows the last record";
  const std::string nine =
      std::string(icon::kMail) + " 9 received from them  \xc2\xb7  0 sent to them";
  // The new record replaces the old one in some later frame, so this waits for the text itself.
  EXPECT_TRUE(frames_until(w, [&] { return w.find(nine) != nullptr; }));

  // Another person: never the first one's counts while theirs are read.
  open("Bob", "bob@example.com");
  w.frame(body());
  EXPECT_FALSE(w.find(nine));
  EXPECT_FALSE(w.find("From mail kept on this computer"));
  ASSERT_TRUE(shown(w));
  EXPECT_TRUE(w.find(std::string(icon::kMail) + " 0 received from them  \xc2\xb7  0 sent to them"));
  EXPECT_TRUE(w.find("Bob"));

  // Closed and opened again: the last record at once, then read afresh.
  app_.reading.sender_card.reset();
  // A frame without a request lets the card notice that it was closed. Without it the card would
  // go from Ann's request to Bob's to Ann's with no closing in between.
  w.frame(body());
  auto tenth = message("ann10", me_, "inbox-a", now_);
  tenth.from_addr = "ann@example.com";
  // people_generation is left as it is here: opening again must be enough to get the mail read
  // afresh.
  upsert({tenth});
  open("Ann Lee", "ann@example.com");
  // May be satisfied at once by Ann's remembered record with nine, hence the separate wait for ten
  // below.
  ASSERT_TRUE(shown(w));
  const std::string ten =
      std::string(icon::kMail) + " 10 received from them  \xc2\xb7  0 sent to them";
  EXPECT_TRUE(frames_until(w, [&] { return w.find(ten) != nullptr; }));
}

TEST_F(Card, ContactGivesTitleAndHidesSave) {
  model::Contact c;
  c.id = "c1";
  c.mailbox_id = me_;
  c.display_name = "Dr Ann Lee";
  c.company = "Acme";
  // Spelled in other case than the request, so the contact is found only if case is ignored.
  c.emails = {"ANN@example.com"};
  ASSERT_TRUE(store::upsert_contacts(db(), {c}).ok());
  open("Ann", "ann@example.com");
  TestWindow w;
  ASSERT_TRUE(shown(w));
  // The contact's name takes the place of the request's "Ann", and a person who is already a
  // contact gets no Save button.
  EXPECT_TRUE(w.find("Dr Ann Lee"));
  EXPECT_TRUE(w.find("Acme"));
  EXPECT_FALSE(w.find(std::string(icon::kPeople) + "  Save"));
}

TEST_F(Card, NextMeetingLine) {
  auto e = event("e1", now_ + 3600, now_ + 7200, "ann@example.com");
  e.mailbox_id = me_;
  e.subject = "Planning";
  ASSERT_TRUE(store::upsert_events(db(), {e}).ok());
  open("Ann", "ann@example.com");
  TestWindow w;
  ASSERT_TRUE(shown(w));
  bool found = false;
  // Compares just the start of the line, up to the comma after the subject, so the test doesn't
  // depend on how the rest is worded.
  for (const auto& t : w.texts())
    found |= t.rfind(std::string(icon::kCalendarDays) + " Next meeting: Planning, ", 0) == 0;
  EXPECT_TRUE(found);
}

// Runs the card's actions one after another on one app. An action closes the card, so each step
// opens it again, and state from earlier steps, such as compose windows, stays.
TEST_F(Card, Actions) {
  TestWindow w;
  open("Ann Lee", "ann@example.com");
  // Waits for the record once up front, because rows such as the recent messages aren't there to
  // be clicked before it.
  ASSERT_TRUE(shown(w));
  // Email: to the person, from the current mailbox.
  open("Ann Lee", "ann@example.com");
  ASSERT_TRUE(w.click(std::string(icon::kMailPlus) + "  Email", body()));
  ASSERT_FALSE(app_.actions.compose_windows.empty());
  // The recipient ends in "; ", ready for another address to be typed. Without a name the address
  // stands bare, with no angle brackets.
  EXPECT_EQ(app_.actions.compose_windows.back().to, "Ann Lee <ann@example.com>; ");
  EXPECT_FALSE(app_.reading.sender_card);
  open("", "ann@example.com");
  ASSERT_TRUE(w.click(std::string(icon::kMailPlus) + "  Email", body()));
  EXPECT_EQ(app_.actions.compose_windows.back().to, "ann@example.com; ");

  // All mail: the search box holds the lower-cased address, everywhere.
  open("Ann Lee", "Ann@Example.com");
  // Starts from the narrow scope, so the check below proves that the action widened it.
  app_.mail_views.search_scope = mod::SearchScope::ThisFolder;
  ASSERT_TRUE(w.click(std::string(icon::kTextSearch) + "  All mail", body()));
  EXPECT_EQ(app_.list.search_text, "from:ann@example.com");
  EXPECT_EQ(app_.mail_views.search_scope, mod::SearchScope::AllMailboxes);

  // Save: a new contact of the person.
  open("Ann Lee", "ann@example.com");
  ASSERT_TRUE(w.click(std::string(icon::kPeople) + "  Save", body()));
  ASSERT_TRUE(new_contact);
  // An empty id marks a contact that isn't stored yet, and mailbox_id stays 0 instead of taking
  // the current mailbox.
  EXPECT_EQ(new_contact->id, "");
  EXPECT_EQ(new_contact->display_name, "Ann Lee");
  EXPECT_EQ(new_contact->emails, std::vector<std::string>{"ann@example.com"});
  EXPECT_EQ(new_contact->mailbox_id, 0);

  // A recent message opens in a tab.
  open("Ann Lee", "ann@example.com");
  ASSERT_TRUE(w.click("Subject ann2", body()));
  ASSERT_FALSE(app_.panes.pane_events.empty());
  // get_if gives null when the last pane event is of another kind, so the assertion below checks
  // the kind before the id is read.
  auto* tab = std::get_if<mod::pane_event::OpenMessageTab>(&app_.panes.pane_events.back());
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->id, "ann2");
  EXPECT_FALSE(app_.reading.sender_card);

  // Escape closes without doing anything.
  open("Ann Lee", "ann@example.com");
  // Earlier steps left compose windows open, so Escape is judged by the count not changing. The
  // empty rule list also gives the block step below a known start.
  const size_t composes = app_.actions.compose_windows.size();
  w.key(ImGuiKey_Escape, body());
  EXPECT_FALSE(app_.reading.sender_card);
  EXPECT_EQ(app_.actions.compose_windows.size(), composes);
  EXPECT_TRUE(rules::load_rules(db()).empty());

  // Block sender: the rule and the Inbox mail to Deleted Items.
  open("Ann Lee", "ann@example.com");
  ASSERT_TRUE(w.click(std::string(icon::kBan) + " Block sender", body()));
  const auto rules = rules::load_rules(db());
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].name, "Block ann@example.com");
  // Blocking reaches beyond the messages listed or clicked: ann3 stands for Ann's mail already in
  // the Inbox.
  EXPECT_EQ(folder_of("ann3"), "deleted-a");
  EXPECT_FALSE(app_.reading.sender_card);
}

// "Email" is written in white on the accent's fill, as the other accent
// buttons are: the accent's own text colour didn't show on it.
TEST_F(Card, EmailIsWhiteOnTheAccent) {
  TestWindow w;
  open("Ann Lee", "ann@example.com");
  ASSERT_TRUE(shown(w));
  // The vertices read below belong to the latest frame, and so must the button's rectangle; no
  // further frame may be drawn between finding the button and reading them.
  w.frame(body());
  const auto* email = w.find(std::string(icon::kMailPlus) + "  Email");
  ASSERT_TRUE(email);
  const ImGuiWindow* card = ImGui::FindWindowByName("sender-card");
  ASSERT_TRUE(card);
  std::set<ImU32> colours;
  // Gathers the colours of the vertices inside the button, fill and glyphs alike. White must be
  // among them, and the palette's accent text colour, converted by straight(), must not.
  for (const ImDrawVert& v : card->DrawList->VtxBuffer)
    if (v.pos.x >= email->min.x && v.pos.x <= email->max.x && v.pos.y >= email->min.y &&
        v.pos.y <= email->max.y)
      colours.insert(v.col);
  EXPECT_TRUE(colours.count(IM_COL32_WHITE));
  EXPECT_FALSE(colours.count(theme::straight(app_.palette.accent_text)));
}

TEST_F(Card, NewMeetingFillsTheEventEditor) {
  // Calls the action directly, with no window or frame: what matters is the editor it fills.
  carry_out(app_, {"Ann Lee", "ann@example.com"}, SenderCardAction::NewMeeting);
  ASSERT_TRUE(app_.actions.calendar.editor);
  EXPECT_EQ(app_.actions.calendar.editor->attendees, "ann@example.com");
  EXPECT_TRUE(app_.actions.calendar.editor->is_meeting);
}

TEST_F(Card, AddressesCantWidenTheCounts) {
  // The odd addresses try to end the quoted term, add an OR, group or negate. If one were read as
  // search syntax, those naming Ann would count her eight messages; taken as a plain address they
  // match none.
  struct Case {
    const char* address;
    int64_t received;
  } cases[] = {
      {"ann@example.com", 8},
      {"x\" OR from:ann@example.com", 0},
      {"x OR ann@example.com", 0},
      {"x OR from:ann@example.com", 0},
      {"(from:ann@example.com)", 0},
      {"-x@example.com", 0},
  };
  for (const auto& c : cases) {
    // Gathers on the test's own thread, so there is no waiting, and looks in two mailboxes at
    // once.
    const auto d = gather_card_data(db(), {"", c.address}, {me_, help_}, now_);
    EXPECT_EQ(d.received, c.received) << c.address;
    EXPECT_EQ(d.sent, 0) << c.address;
    // At most six recent messages come back however many were received: 8 gives 6, and 0 gives 0.
    EXPECT_EQ(int64_t(d.recent.size()), std::min<int64_t>(c.received, 6)) << c.address;
  }
}

// The texture ids drawn in the last frame.
std::vector<ImTextureID> drawn_textures() {
  std::vector<ImTextureID> out;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data && i < data->CmdListsCount; ++i)
    for (const auto& cmd : data->CmdLists[i]->CmdBuffer) out.push_back(cmd.TextureId);
  return out;
}

TEST_F(Card, LogoUnlessSwitchedOff) {
  app_.logo_cache = std::make_unique<LogoCache>();
  ShownLogo logo;
  // Nothing is loaded behind this number; it just has to turn up among the drawn commands.
  logo.texture = 777;
  logo.domain = "example.com";
  app_.logo_cache->by_address["ann@example.com"] = std::make_shared<const ShownLogo>(logo);
  const auto logo_id = reinterpret_cast<ImTextureID>(intptr_t(777));
  struct Case {
    std::optional<const char*> setting;
    bool logo;
  } cases[] = {{std::nullopt, true}, {"1", true}, {"", true}, {"0", false}};
  // The order matters, since a setting stays in the store for the cases after it: the one with no
  // setting has to come first. An empty value still means on; "0" turns logos off.
  TestWindow w;
  for (const auto& c : cases) {
    if (c.setting) {
      ASSERT_TRUE(store::set_setting(db(), "bimi", *c.setting).ok());
    }
    open("Ann", "ANN@example.com");
    ASSERT_TRUE(shown(w));
    w.frame(body());  // drawn from the frame after it sized itself
    const auto ids = drawn_textures();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), logo_id) > 0, c.logo) << c.setting.value_or("none");
  }
}

// Keeps Card's mail for tests of the mailing-list bar, which is drawn straight into a frame,
// without the card or its worker.
class ListBar : public Card {
 protected:
  store::Message list_mail() {
    auto m = stored("ann2");
    return m;
  }
};

TEST_F(ListBar, OnlyWithATargetAndBlocksLikeTheCard) {
  store::MessageBody plain;
  plain.message_id = "ann3";
  plain.content = "no link here";
  TestWindow w;
  // Starts at -1 so that the test fails if the frame's body never runs.
  float moved = -1;
  w.frame([&] {
    const float y = ImGui::GetCursorPosY();
    assist::unsubscribe_bar(app_, stored("ann3"), &plain);
    assist::unsubscribe_bar(app_, stored("ann4"), nullptr);
    // An absent bar must take no height, or the message below it would shift. Neither a body
    // without a link nor a missing body is enough to show it.
    moved = ImGui::GetCursorPosY() - y;
  });
  EXPECT_EQ(moved, 0);
  EXPECT_TRUE(w.texts().empty());

  store::MessageBody html;
  html.message_id = "ann2";
  html.is_html = true;
  html.content = "<p>News</p><a href=\"https://list.example/unsubscribe?u=1\">Unsubscribe</a>";
  // Read once and kept, so the bar can still be drawn after Block sender has moved the stored
  // message.
  const store::Message m = stored("ann2");
  auto bar = [&] { assist::unsubscribe_bar(app_, m, &html); };
  w.frame(bar);
  EXPECT_TRUE(w.find(std::string(icon::kMail) + " Mailing list."));
  EXPECT_TRUE(w.find("Don't want these?"));
  const auto* unsubscribe = w.find("Unsubscribe");
  const auto* block = w.find("Block sender");
  ASSERT_TRUE(unsubscribe && block);
  EXPECT_LT(unsubscribe->max.x, block->min.x);
  ASSERT_TRUE(w.click("Unsubscribe", bar));
  const auto sent = fast_commands();
  ASSERT_EQ(sent.size(), 1u);
  const auto* request = std::get_if<engine::FastCommand::Unsubscribe>(&sent[0]);
  ASSERT_TRUE(request);
  // The link found in the body travels with the request, since this message has no
  // List-Unsubscribe offer.
  EXPECT_EQ(request->body_link, "https://list.example/unsubscribe?u=1");
  ASSERT_TRUE(w.click("Block sender", bar));
  const auto rules = rules::load_rules(db());
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].name, "Block ann@example.com");
  // The bar was drawn for ann2, yet ann3 moves too: blocking works on the sender, not on the
  // message shown.
  EXPECT_EQ(folder_of("ann3"), "deleted-a");
}

// List mail is known from the List-Unsubscribe offer the sync kept: the bar
// shows before the body is fetched, and for a plain-text body.
TEST_F(ListBar, FromTheKeptListUnsubscribeOffer) {
  auto m = stored("ann4");
  m.list_unsubscribe = true;
  upsert({m});
  // Read back from the store, so the test covers the flag being saved as well as being drawn.
  const store::Message kept = stored("ann4");
  ASSERT_TRUE(kept.list_unsubscribe);
  store::MessageBody plain;
  plain.message_id = "ann4";
  plain.content = "no link here";
  TestWindow w;
  // Neither body offers a link, so the kept flag alone has to bring up the bar.
  for (const store::MessageBody* body : {static_cast<const store::MessageBody*>(nullptr),
                                         static_cast<const store::MessageBody*>(&plain)}) {
    w.frame([&] { assist::unsubscribe_bar(app_, kept, body); });
    EXPECT_TRUE(w.find(std::string(icon::kMail) + " Mailing list.")) << (body ? "plain" : "none");
  }
  ASSERT_TRUE(w.click("Unsubscribe", [&] { assist::unsubscribe_bar(app_, kept, nullptr); }));
  const auto sent = fast_commands();
  ASSERT_EQ(sent.size(), 1u);
  const auto* request = std::get_if<engine::FastCommand::Unsubscribe>(&sent[0]);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->message_id, "ann4");
  // With no link in the body the request carries just the message id, and body_link stays unset.
  EXPECT_EQ(request->body_link, std::nullopt);
}

}  // namespace
}  // namespace ui::brand

namespace ui::brand {
namespace {

// Draws the reading pane's header with a finished logo for ann2 and records where its items land,
// so tests can point at the avatar. The other messages have no logo.
class HeaderLogo : public Card {
 protected:
  void SetUp() override {
    Card::SetUp();
    fill_reading_seams(app_);
    app_.logo_cache = std::make_unique<LogoCache>();
    ShownLogo logo;
    logo.texture = 777;
    logo.domain = "example.com";
    logo.trust = LogoTrust::Certified;
    // The entry is marked finished, so the header can draw the logo in its first frame instead of
    // asking for it.
    app_.logo_cache->by_message["ann2"] = {true, std::make_shared<const ShownLogo>(logo)};
    // The avatar is found by its probed rectangle. Later frames overwrite the entry, so it holds
    // the latest place.
    richview::set_item_probe([this](const std::string& label, ImVec2 min, ImVec2 max) {
      probed[label] = {min, max};
    });
  }
  void TearDown() override {
    // The probe writes into this fixture's map, so it must be gone before the map is.
    richview::set_item_probe(nullptr);
    Card::TearDown();
  }
  std::function<void()> header(const store::Message& m) {
    // Copies the message into the closure, so the header can be drawn after the caller's own copy
    // is gone.
    return [this, m] { mail::reading_pane_header(app_, m, true); };
  }
  std::map<std::string, std::pair<ImVec2, ImVec2>> probed;
};

TEST_F(HeaderLogo, LogoInPlaceOfInitialsAndTheRefreshBadge) {
  const auto logo_id = reinterpret_cast<ImTextureID>(intptr_t(777));
  const store::Message m = stored("ann2");
  TestWindow w;
  w.frame(header(m));
  auto ids = drawn_textures();
  EXPECT_TRUE(std::count(ids.begin(), ids.end(), logo_id));
  EXPECT_FALSE(w.find("bimi-refresh"));  // only while pointed at
  ASSERT_TRUE(probed.count("avatar"));
  const auto [min, max] = probed["avatar"];

  // Pointing at the avatar shows the badge; its click asks again and
  // doesn't open the card.
  ImGui::GetIO().MousePos = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
  w.frame(header(m));
  const auto* badge = w.find("bimi-refresh");
  ASSERT_TRUE(badge);
  w.click_at(*badge, header(m));
  EXPECT_FALSE(app_.reading.sender_card);
  EXPECT_EQ(toast_texts().back(), "Checking the brand logo again");
  // Forgotten, then asked for again as the header draws on.
  EXPECT_FALSE(app_.logo_cache->by_message.count("ann2"));
  // The click just forgets the entry. Drawing the header again puts in a new one, unfinished until
  // an answer comes.
  w.frame(header(m));
  ASSERT_TRUE(app_.logo_cache->by_message.count("ann2"));
  EXPECT_FALSE(app_.logo_cache->by_message.at("ann2").finished);

  // The avatar's own click opens the card.
  w.click_at(widgets::DrawnItem{.min = min, .max = ImVec2(min.x + 20, min.y + 20)}, header(m));
  ASSERT_TRUE(app_.reading.sender_card);
  EXPECT_EQ(app_.reading.sender_card->address, "ann@example.com");

  // Switched off: initials, and no badge.
  ASSERT_TRUE(store::set_setting(db(), "bimi", "0").ok());
  // The refresh left an unfinished entry with no logo. A finished one is put back so that the
  // missing logo below is due to the setting and not to an empty cache.
  app_.logo_cache->by_message["ann2"] = {true, std::make_shared<const ShownLogo>(ShownLogo{777})};
  ImGui::GetIO().MousePos = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
  w.frame(header(m));
  ids = drawn_textures();
  EXPECT_FALSE(std::count(ids.begin(), ids.end(), logo_id));
  EXPECT_FALSE(w.find("bimi-refresh"));
}

// Pointing at the avatar shows its hover text while brand logos are on,
// with or without a logo: the refresh badge drawn over it takes the hover
// only where the badge is.
TEST_F(HeaderLogo, TheAvatarsHoverTextShowsBesideTheBadge) {
  auto tooltip_shown = [] {
    // ImGui keeps windows in this list after they stop being drawn, so Active is needed to tell a
    // tooltip on show from an old one.
    for (const ImGuiWindow* win : GImGui->Windows)
      if ((win->Flags & ImGuiWindowFlags_Tooltip) && win->Active) return true;
    return false;
  };
  TestWindow w;
  // ann2 has a logo and ann3 has none; the badge and the hover text must show for both.
  for (const char* id : {"ann2", "ann3"}) {
    SCOPED_TRACE(id);
    const store::Message m = stored(id);
    // Moves the mouse off the avatar first, so the tooltip of the previous round can't carry over
    // into this one.
    ImGui::GetIO().MousePos = ImVec2(-100, -100);
    w.frame(header(m));
    ASSERT_TRUE(probed.count("avatar"));
    const auto [min, max] = probed["avatar"];
    // The upper left, away from the badge at the lower right.
    ImGui::GetIO().MousePos = ImVec2(min.x + 8, min.y + 8);
    w.frame(header(m));
    w.frame(header(m));
    EXPECT_TRUE(w.find("bimi-refresh"));
    EXPECT_TRUE(tooltip_shown());
  }
}

}  // namespace
}  // namespace ui::brand
