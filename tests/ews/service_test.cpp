// The client against the fake over verified TLS: what goes on the wire, the
// failures with no answer, and round trips through the fake's mailbox.
#include <gtest/gtest.h>

#include "ews/ews.hpp"
#include "ews/item_texts.hpp"
#include "fake_ews.hpp"
#include "store/change_marks.hpp"
#include "util/base64.hpp"

namespace {

using ews_test::FakeEws;
using ews_test::Scripted;

// Every test gets a fixture object of its own, so it starts with an empty fake mailbox, no
// recorded requests and a new service. The fake is declared ahead of the service because members
// are destroyed in reverse order: the service goes first, while the server it may still hold
// connections to is there.
class Service : public ::testing::Test {
 protected:
  // The fake's trust is installed before the service is made and before any request goes out. The
  // 700 ms has to stay below the 1500 scripted for the slow reply in FailuresWithoutAnEwsAnswer,
  // or that call would get its answer instead of failing.
  void SetUp() override {
    http::set_test_trust(fake.trust());
    service = std::make_unique<ews::Service>(ews::ServiceOptions{std::chrono::milliseconds(700)});
  }
  // The trust is set through a free function and would outlive the fixture, so it is put back
  // here. That also covers the test that swaps in another fake's trust partway.
  void TearDown() override { http::set_test_trust({}); }
  // Goes through client_for_mailbox, so a key such as owner!shared is split into login and
  // mailbox. Each call builds a new client, but the service behind it stays the same for the whole
  // test.
  ews::EwsClient client(const std::string& key = "me@x.test",
                        const std::string& password = "s3cret:pw") {
    auto c = service->client_for_mailbox(fake.url(), key, password);
    EXPECT_TRUE(c.ok());
    return *c;
  }
  // The answer has two layers: the Result says whether the change went through, and the optional
  // inside holds id pairs when an item was created. So (**created)[0].second is the server's id of
  // the new item and .first the local id it was queued under.
  util::Result<std::optional<ews::IdPairs>> apply(model::Op::Variant v) {
    return service->apply_item_op(client(), model::Op{std::move(v)}, false);
  }

  FakeEws fake;
  std::unique_ptr<ews::Service> service;
};

TEST_F(Service, RequestOnTheWire) {
  // A login may hold "!" (built directly, as the check command does) and
  // ":", which only a hand-built Basic header keeps whole.
  struct Case {
    ews::EwsClient client;
    std::string basic;
    bool impersonated;
  } cases[] = {
      {{fake.url(), "me!vnr@x.test", "pw", ""}, "me!vnr@x.test:pw", false},
      {{fake.url(), "me:x", "p:w", ""}, "me:x:p:w", false},
      {client("owner!shared&co@x.test", "a:b"), "owner:a:b", true},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that the size check below proves one request per call.
    fake.clear_seen();
    auto answered = service->soap_call(c.client, "<m:GetFolder/>");
    ASSERT_TRUE(answered.ok()) << answered.error().message();
    auto seen = fake.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].operation, "GetFolder");
    EXPECT_EQ(seen[0].authorization, "Basic " + util::base64_encode(c.basic));
    EXPECT_EQ(seen[0].content_type, "text/xml; charset=utf-8");
    EXPECT_EQ(seen[0].agent, "Tamsivane/0.3.6");
    EXPECT_FALSE(seen[0].soap_action);
    // rfind with position 0 can match at the very start alone, so this is a starts-with test:
    // nothing may come before the XML declaration.
    EXPECT_EQ(seen[0].body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
                                 "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:t=",
                                 0),
              0u);
    EXPECT_NE(seen[0].body.find("<t:RequestServerVersion Version=\"Exchange2013\"/>"),
              std::string::npos);
    // Compares two booleans, so one line demands the impersonation header for the shared mailbox
    // and its absence for the two plain logins. The ampersand must arrive escaped, or the envelope
    // would not be well-formed.
    EXPECT_EQ(seen[0].body.find("<t:PrimarySmtpAddress>shared&amp;co@x.test<") != std::string::npos,
              c.impersonated);
  }
}

TEST_F(Service, FailuresWithoutAnEwsAnswer) {
  // Status 200 isn't enough for success: the sign-in page of a network in between can carry it
  // too, so the body is judged as well.
  fake.script({200, "<html>Sign in to the hotel network</html>", "text/html"});
  auto page = service->soap_call(client(), "<m:GetFolder/>");
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().message(), "The Vintrelay server's answer wasn't an EWS reply.");

  fake.script({200, "", "text/xml", 1500});
  auto slow = service->soap_call(client(), "<m:GetFolder/>");
  ASSERT_FALSE(slow.ok());
  // Matched by its start, as the reason after the colon isn't pinned here.
  EXPECT_EQ(slow.error().message().rfind("Couldn't reach the Vintrelay server: ", 0), 0u);
  EXPECT_TRUE(slow.error().is_transient());

  // Nothing listens there any more.
  std::string url;
  {
    // The inner scope yields a URL that worked a moment ago: the fake is destroyed at the closing
    // brace. Its trust is installed as well, so that the failure below isn't about a certificate.
    FakeEws gone;
    url = gone.url();
    http::set_test_trust(gone.trust());
  }
  // Made after the trust was changed, as the fixture's service was made under the other fake's. A
  // refused connection must look like the slow reply to the caller: the same opening words, and
  // transient.
  ews::Service fresh;
  auto c = fresh.client_for_mailbox(url, "me", "pw");
  ASSERT_TRUE(c.ok());
  auto refused = fresh.soap_call(*c, "<m:GetFolder/>");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message().rfind("Couldn't reach the Vintrelay server: ", 0), 0u);
  EXPECT_TRUE(refused.error().is_transient());
}

// Large replies, which are read on a thread of their own as they arrive:
// the events the full reader finds, a form the one pass declines read in
// full, a failed code and a large page that isn't a reply refused.
TEST_F(Service, LargeCalendarReplies) {
  std::string items;
  // The starts cycle through 13 values, 14:00 to 16:00 in steps of ten minutes, so they are out of
  // order and often equal. The end is fixed at 15:00: with i % 13 = 12 the event starts an hour
  // after it ends, and it still counts among the 4000 expected.
  for (int i = 0; i < 4000; ++i)
    items += "<t:CalendarItem><t:ItemId Id=\"big" + std::to_string(i) +
             "\"/><t:Subject>Meeting &amp; " + std::to_string(i) + "</t:Subject><t:Start>" +
             ews::format_time(1709647200 + (i % 13) * 600) + "</t:Start><t:End>" +
             ews::format_time(1709650800) + "</t:End></t:CalendarItem>";
  // The response code stands ahead of the items, so a reader going through the text as it arrives
  // meets the verdict before the first event.
  auto reply = [&](const std::string& code, const std::string& inside) {
    return "<s:Envelope xmlns:s=\"s\" xmlns:m=\"m\" xmlns:t=\"t\"><s:Body><m:FindItemResponse>"
           "<m:ResponseMessages><m:FindItemResponseMessage><m:ResponseCode>" +
           code + "</m:ResponseCode><m:RootFolder><t:Items>" + inside +
           "</t:Items></m:RootFolder></m:FindItemResponseMessage></m:ResponseMessages>"
           "</m:FindItemResponse></s:Body></s:Envelope>";
  };
  const std::string plain = reply("NoError", items);
  // Guards the premise of the test. An item takes over 160 bytes, so 4000 of them make more than
  // 640,000, well past the 262,144 asked for; with fewer or shorter items the test could pass
  // without a large reply.
  ASSERT_GT(plain.size(), size_t(256 * 1024));
  // The plain reader sets the standard, so the service's result must match it field by field and
  // in order, including the mailbox id 5 given to both.
  const auto expected = ews::read_events(plain, 5);
  ASSERT_EQ(expected.size(), 4000u);
  // The XML comment after the last item changes no event, so both texts must give the same list
  // whichever way they are read.
  for (const auto& text : {plain, reply("NoError", items + "<!-- declined -->")}) {
    fake.script({200, text});
    auto events = service->find_events(client(), 5, 1709640000, 1709660000);
    ASSERT_TRUE(events.ok()) << events.error().message();
    EXPECT_EQ(*events, expected);
  }
  // All 4000 items are in this reply as well. A failed code must win over them, so that no caller
  // takes the list for a good one.
  fake.script({200, reply("ErrorServerBusy", items)});
  auto busy = service->find_events(client(), 5, 1709640000, 1709660000);
  ASSERT_FALSE(busy.ok());
  EXPECT_TRUE(busy.error().is_transient());
  // The same items inside a page: finding events in the text doesn't make it a reply.
  fake.script({200, "<html>" + items + "</html>", "text/html"});
  auto page = service->find_events(client(), 5, 1709640000, 1709660000);
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().message(), "The Vintrelay server's answer wasn't an EWS reply.");
}

TEST_F(Service, PageAnsweringSendIsNoSend) {
  // The script answers the first send alone; the second reaches the fake's own handling. That is
  // why sent_mime holds one entry, the second message, and it holds it as plain text again
  // although it travels as base64.
  fake.script({200, "<html>portal</html>", "text/html"});
  EXPECT_FALSE(
      service->send_mime(client(), "Subject: x\r\n\r\nbody", imap::EarlierSend::None).ok());
  ASSERT_TRUE(service->send_mime(client(), "Subject: y\r\n\r\nbody", imap::EarlierSend::None).ok());
  ASSERT_EQ(fake.sent_mime.size(), 1u);
  EXPECT_EQ(fake.sent_mime[0], "Subject: y\r\n\r\nbody");
}

TEST_F(Service, EventRoundTrip) {
  model::CalEvent e;
  // The server hands out an id of its own, and the pair checked below ties it to this one. Every
  // later change in the test has to use the server's id.
  e.id = "local-1-1";
  e.subject = "<a & 'b'> \"c\"";
  e.start = 1709647200;
  e.end = 1709650800;
  e.attendees = {{"Ann", "ann@x.test"}};
  auto created = apply(e);
  ASSERT_TRUE(created.ok()) << created.error().message();
  ASSERT_TRUE(created->has_value());
  ASSERT_EQ((*created)->size(), 1u);
  EXPECT_EQ((**created)[0].first, "local-1-1");
  std::string id = (**created)[0].second;

  auto events = service->find_events(client(), 5, 1709640000, 1709660000);
  ASSERT_TRUE(events.ok());
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ((*events)[0].id, id);
  EXPECT_EQ((*events)[0].subject, "<a & 'b'> \"c\"");
  EXPECT_EQ((*events)[0].start, 1709647200);
  // The window goes out as UTC text: 1709640000 is 12:00:00, two hours before the event's start,
  // and 20,000 seconds later is 17:33:20.
  EXPECT_NE(
      fake.seen().back().body.find(
          "<m:CalendarView StartDate=\"2024-03-05T12:00:00Z\" EndDate=\"2024-03-05T17:33:20Z\"/>"),
      std::string::npos);

  ASSERT_TRUE(apply(model::op::RespondEvent{id, model::EventResponse::Tentative, ""}).ok());
  // The tentative answer above did send a request, so the record is emptied first. NotResponded
  // has no EWS form: it counts as done and nothing goes out.
  fake.clear_seen();
  ASSERT_TRUE(apply(model::op::RespondEvent{id, model::EventResponse::NotResponded, ""}).ok());
  EXPECT_TRUE(fake.seen().empty());

  // Cancellations that can't be sent: the delete goes again without them.
  auto refusal = [](const std::string& code) {
    return "<s:Envelope xmlns:s=\"s\"><s:Body><m:DeleteItemResponse xmlns:m=\"m\">"
           "<m:ResponseMessages><m:DeleteItemResponseMessage ResponseClass=\"Error\">"
           "<m:ResponseCode>" +
           code +
           "</m:ResponseCode></m:DeleteItemResponseMessage></m:ResponseMessages>"
           "</m:DeleteItemResponse></s:Body></s:Envelope>";
  };
  fake.clear_seen();
  // One refusal is scripted, so the first delete meets it and the second reaches the fake's
  // mailbox. The count of 0 at the end shows that the second one really removed the event.
  fake.script({200, refusal("ErrorCalendarIsNotOrganizer")});
  ASSERT_TRUE(apply(model::op::DeleteEvent{id}).ok());
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].body.find("SendMeetingCancellations=\"SendToAllAndSaveCopy\""),
            std::string::npos);
  EXPECT_NE(seen[1].body.find("SendMeetingCancellations=\"SendToNone\""), std::string::npos);
  EXPECT_EQ(fake.count("calendar"), 0u);

  // Already gone: done, with no second request.
  fake.clear_seen();
  ASSERT_TRUE(apply(model::op::DeleteEvent{id}).ok());
  EXPECT_EQ(fake.seen().size(), 1u);
  ASSERT_TRUE(apply(model::op::RespondEvent{id, model::EventResponse::Accepted, ""}).ok());

  // Any other failure is the change's, with its kind: no delete goes out
  // without the cancellations the attendees are owed.
  const struct {
    Scripted answer;
    const char* error;
    util::ErrorKind kind;
  } failures[] = {
      {{500,
        "<s:Envelope xmlns:s=\"s\"><s:Body><s:Fault><faultstring>busy</faultstring>"
        "</s:Fault></s:Body></s:Envelope>"},
       "Vintrelay: busy",
       util::ErrorKind::Connection},
      {{200, refusal("ErrorServerBusy")},
       "Vintrelay: ErrorServerBusy",
       util::ErrorKind::Connection},
      {{502, "second"},
       "The Vintrelay server answered 502 Bad Gateway.",
       util::ErrorKind::Connection},
      {{200, refusal("ErrorAccessDenied")}, "Vintrelay: ErrorAccessDenied", util::ErrorKind::Other},
  };
  // Added straight to the mailbox, so one item serves all four rounds; a delete that slipped
  // through in one would show in that round's last check.
  std::string kept =
      fake.add("calendar", "<t:CalendarItem><t:Subject>Kept</t:Subject></t:CalendarItem>");
  for (const auto& f : failures) {
    SCOPED_TRACE(f.error);
    fake.clear_seen();
    fake.script(f.answer);
    auto failed = apply(model::op::DeleteEvent{kept});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), f.error);
    EXPECT_EQ(failed.error().kind(), f.kind);
    EXPECT_EQ(fake.seen().size(), 1u);
    EXPECT_TRUE(fake.item(kept).has_value());
  }
}

// A send read whole and never answered may have gone out: the next try,
// told so, looks in Sent Items first and sends only when the message isn't
// there.
TEST_F(Service, ASendWhoseAnswerIsLostGoesOnceUntilSentItemsHasIt) {
  // The Message-ID is what the later look in Sent Items searches by, so each message in this test
  // has its own.
  const std::string mime = "Message-ID: <1.a@tamsivane>\r\nSubject: x\r\n\r\nbody";
  Scripted lost;
  lost.hang_up = true;
  // On a connection already used, which libcurl would otherwise retry on.
  ASSERT_TRUE(service->soap_call(client(), "<m:GetFolder/>").ok());
  fake.clear_seen();
  fake.script(lost);
  auto first = service->send_mime(client(), mime, imap::EarlierSend::None);
  ASSERT_FALSE(first.ok());
  EXPECT_TRUE(first.error().is_transient()) << first.error().full();
  // Exactly one CreateItem: a silent retry on the reused connection would show here as a second
  // one, and the message would have gone twice.
  EXPECT_EQ(fake.operations(), (std::vector<std::string>{"CreateItem"}));

  // Not filed: looked for, then sent again (and this time answered).
  fake.clear_seen();
  ASSERT_TRUE(service->send_mime(client(), mime, imap::EarlierSend::MayHaveGone).ok());
  EXPECT_EQ(fake.operations(), (std::vector<std::string>{"FindItem", "CreateItem"}));
  EXPECT_NE(fake.seen()[0].body.find("<t:Constant Value=\"&lt;1.a@tamsivane&gt;\"/>"),
            std::string::npos);
  // The fake recorded the lost send too, so 2 is that one plus the repeat.
  EXPECT_EQ(fake.sent_mime.size(), 2u);

  // Filed by the server: found, and not sent again.
  fake.files_sent = true;
  const std::string other = "Message-ID: <2.b@tamsivane>\r\nSubject: y\r\n\r\nbody";
  fake.script(lost);
  ASSERT_FALSE(service->send_mime(client(), other, imap::EarlierSend::None).ok());
  fake.clear_seen();
  ASSERT_TRUE(service->send_mime(client(), other, imap::EarlierSend::MayHaveGone).ok());
  EXPECT_EQ(fake.operations(), (std::vector<std::string>{"FindItem"}));
  EXPECT_EQ(fake.sent_mime.size(), 3u);
}

// Lately after a try that may have gone out, a copy not yet in Sent Items
// means "not yet": nothing is sent and the failure says so (uncounted, kept
// queued), as when the look gets no usable answer; once the server files
// the copy it is found and nothing goes again.
TEST_F(Service, ASendWhoseCopyMayStillComeWaitsForIt) {
  const std::string mime = "Message-ID: <3.c@tamsivane>\r\nSubject: z\r\n\r\nbody";
  const size_t sent = fake.sent_mime.size();
  // Two ways not to know: the look is answered with a 500 page, or it works and finds nothing.
  // Both must end the same, with one FindItem and no CreateItem.
  for (bool look_fails : {true, false}) {
    SCOPED_TRACE(look_fails ? "the look fails" : "not filed yet");
    if (look_fails) fake.script({500, "<html>busy</html>", "text/html"});
    fake.clear_seen();
    auto waiting = service->send_mime(client(), mime, imap::EarlierSend::CopyMayCome);
    ASSERT_FALSE(waiting.ok());
    EXPECT_TRUE(store::is_not_yet(waiting.error())) << waiting.error().full();
    EXPECT_TRUE(waiting.error().is_transient());
    EXPECT_EQ(fake.operations(), (std::vector<std::string>{"FindItem"}));
  }
  // The copy is put in by hand, with the angle brackets of the Message-ID escaped as XML needs.
  // The same call that waited twice now succeeds without sending.
  fake.add("sentitems",
           "<t:Message><t:InternetMessageId>&lt;3.c@tamsivane&gt;</t:InternetMessageId>"
           "</t:Message>");
  fake.clear_seen();
  ASSERT_TRUE(service->send_mime(client(), mime, imap::EarlierSend::CopyMayCome).ok());
  EXPECT_EQ(fake.operations(), (std::vector<std::string>{"FindItem"}));
  EXPECT_EQ(fake.sent_mime.size(), sent);
}

TEST_F(Service, TaskRoundTripKeepsServerNotes) {
  model::Task task;
  task.id = "local-t1";
  task.title = "Pay rent";
  task.body = "IBAN on the fridge";
  auto created = apply(task);
  ASSERT_TRUE(created.ok()) << created.error().message();
  std::string id = (**created)[0].second;

  // In this mode the listing leaves out the notes, so the task comes back with an empty body
  // though the server still has one. Completing it must not write that emptiness back, which is
  // why the update skips an empty body.
  fake.exchange_mode = true;
  auto tasks = service->find_tasks(client(), 5);
  ASSERT_TRUE(tasks.ok());
  ASSERT_EQ(tasks->size(), 1u);
  auto read = (*tasks)[0];
  EXPECT_EQ(read.id, id);
  EXPECT_EQ(read.body, "");
  read.completed = true;
  ASSERT_TRUE(apply(read).ok());

  // Switched off again to see what the server really holds: the flag has changed and the notes are
  // intact.
  fake.exchange_mode = false;
  tasks = service->find_tasks(client(), 5);
  ASSERT_TRUE(tasks.ok());
  ASSERT_EQ(tasks->size(), 1u);
  EXPECT_TRUE((*tasks)[0].completed);
  EXPECT_EQ((*tasks)[0].body, "IBAN on the fridge");

  ASSERT_TRUE(apply(model::op::DeleteTask{id, "tasks"}).ok());
  EXPECT_EQ(fake.count("tasks"), 0u);
  // Gone already, deleted or updated elsewhere: the change is done.
  EXPECT_TRUE(apply(model::op::DeleteTask{id, "tasks"}).ok());
  // This task carries an id the server no longer knows. Reporting a failure would leave a change
  // that can never succeed, so a missing item counts as done.
  EXPECT_TRUE(apply(read).ok());
}

TEST_F(Service, ContactRoundTripKeepsServerNotes) {
  model::Contact c;
  c.id = "local-c1";
  c.display_name = "Mary Ann Smith";
  c.emails = {"mary@x.test"};
  c.notes = "likes tea";
  auto created = apply(c);
  ASSERT_TRUE(created.ok()) << created.error().message();
  std::string id = (**created)[0].second;

  // As with tasks, the listing now comes without notes. The update sends names, company and
  // addresses again but no body, so "likes tea" has to survive it.
  fake.exchange_mode = true;
  auto contacts = service->find_contacts(client(), 5);
  ASSERT_TRUE(contacts.ok());
  ASSERT_EQ(contacts->size(), 1u);
  auto read = (*contacts)[0];
  EXPECT_EQ(read.display_name, "Mary Ann Smith");
  EXPECT_EQ(read.emails, std::vector<std::string>{"mary@x.test"});
  EXPECT_EQ(read.notes, "");
  read.company = "Acme";
  ASSERT_TRUE(apply(read).ok());

  fake.exchange_mode = false;
  contacts = service->find_contacts(client(), 5);
  ASSERT_TRUE(contacts.ok());
  ASSERT_EQ(contacts->size(), 1u);
  EXPECT_EQ((*contacts)[0].company, "Acme");
  EXPECT_EQ((*contacts)[0].notes, "likes tea");
}

TEST_F(Service, OtherChangesAreRefusedWithoutARequest) {
  // A message move isn't this service's to apply. It must fail by itself rather than pass as done,
  // and before anything goes on the wire.
  auto moved = apply(model::op::Move{{"m1"}, "f"});
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().message(), "Not a calendar, task or contact change");
  EXPECT_TRUE(fake.seen().empty());
}

TEST_F(Service, NoPasswordInErrors) {
  // The fake puts the password into its 401 body, as a server quoting the request might. The
  // message is fixed text, so nothing from the body can reach a log or the screen through it.
  fake.script({401, "s3cret:pw"});
  auto denied = service->soap_call(client("me", "s3cret:pw"), "<m:GetFolder/>");
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error().message().find("s3cret"), std::string::npos);
  EXPECT_EQ(denied.error().message(), "Vintrelay didn't accept the email address or password.");
}

}  // namespace
