// The pieces that need no server: escaping, times, the answer checks, the
// request bodies and the readers.
#include <gtest/gtest.h>

#include "ews/ews.hpp"

namespace {

using ews::Answer;

// Covers the five characters XML reserves and the bytes it can't carry. A form feed isn't allowed
// in XML 1.0 even when escaped, so it is dropped; a byte that isn't UTF-8 becomes U+FFFD, the
// bytes EF BF BD. Tab, line ends and valid UTF-8 pass unchanged. In "form\ffeed" the escape is \f
// alone, followed by the letters feed.
TEST(Escape, Characters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"<a & 'b'> \"c\"", "&lt;a &amp; &apos;b&apos;&gt; &quot;c&quot;"},
      {"form\ffeed", "formfeed"},
      {"tab\there\r\n", "tab\there\r\n"},
      {std::string("bad \xff byte"), "bad \xEF\xBF\xBD byte"},
      {"grüße", "grüße"},
  };
  for (const auto& c : cases) EXPECT_EQ(ews::xml_escape(c.in).text(), c.out) << c.in;
}

// The reader is lenient about form and strict about values. 15:00 at +01:00 is 14:00 UTC, a time
// without a zone is taken as UTC, fractions are dropped, and a second Z is ignored. Missing
// seconds or a day that doesn't exist give no value: 2024 is a leap year, but February still ends
// on the 29th.
TEST(Times, Parse) {
  const int64_t t = 1709647200;  // 2024-03-05T14:00:00Z
  struct Case {
    std::string in;
    std::optional<int64_t> out;
  } cases[] = {
      {"2024-03-05T14:00:00Z", t},
      {"2024-03-05T15:00:00+01:00", t},
      {"2024-03-05T14:00:00", t},
      {"  2024-03-05T14:00:00Z \n", t},
      {"2024-03-05T14:00:00.1234567Z", t},
      {"2024-03-05t14:00:00z", t},
      {"2024-03-05 14:00:00Z", t},
      {"2024-03-05T14:00:00ZZ", t},
      {"", std::nullopt},
      {"tomorrow", std::nullopt},
      {"2024-02-30T14:00:00Z", std::nullopt},
      {"2024-03-05T14:00Z", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ews::parse_time(c.in), c.out) << c.in;
}

// A time too far out to be written as a date comes out as the epoch, so the text is well-formed
// for any input. The price is that 0 and such a value can't be told apart afterwards.
TEST(Times, Format) {
  EXPECT_EQ(ews::format_time(1709647200), "2024-03-05T14:00:00Z");
  EXPECT_EQ(ews::format_time(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(ews::format_time(INT64_MAX), "1970-01-01T00:00:00Z");
  EXPECT_EQ(ews::format_time(INT64_MIN), "1970-01-01T00:00:00Z");
}

TEST(Client, MailboxKeysAndAddresses) {
  ews::Service service;
  struct Case {
    // An empty error marks a row that must succeed; otherwise it is a part of the message, and
    // user and act_as aren't looked at.
    std::string url, key;
    std::string user, act_as, error;
  } cases[] = {
      {"https://mail.vnr.test/EWS", "owner!shared!x", "owner", "shared!x", ""},
      {"https://mail.vnr.test/EWS", "!shared", "", "shared", ""},
      {"https://mail.vnr.test/EWS", "me@vnr.test", "me@vnr.test", "", ""},
      {"https://", "me", "me", "", ""},
      {"http://mail.vnr.test/EWS", "me", "", "", "must start with https://"},
      {"HTTPS://mail.vnr.test/EWS", "me", "", "", "must start with https://"},
      {"https:/", "me", "", "", "must start with https://"},
  };
  for (const auto& c : cases) {
    auto client = service.client_for_mailbox(c.url, c.key, "pw");
    if (!c.error.empty()) {
      ASSERT_FALSE(client.ok()) << c.url;
      EXPECT_NE(client.error().message().find(c.error), std::string::npos);
      continue;
    }
    ASSERT_TRUE(client.ok()) << c.key;
    // The URL is kept as given, with nothing added or normalised.
    EXPECT_EQ(client->url, c.url);
    EXPECT_EQ(client->user, c.user);
    EXPECT_EQ(client->act_as, c.act_as);
    EXPECT_EQ(client->password, "pw");
  }
}

// Takes any number of message elements, so a test can place a failure behind a success in one
// reply.
std::string response(const std::string& messages) {
  return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
         "<m:DeleteItemResponse xmlns:m=\"m\"><m:ResponseMessages>" +
         messages + "</m:ResponseMessages></m:DeleteItemResponse></s:Body></s:Envelope>";
}
// The class says Error whatever the code is, also for NoError. The success row below uses just
// that, so it shows that the verdict comes from the code and not from the class. An empty text
// leaves the MessageText element out altogether.
std::string message(const std::string& code, const std::string& text = "") {
  return "<m:DeleteItemResponseMessage ResponseClass=\"Error\">" +
         (text.empty() ? "" : "<m:MessageText>" + text + "</m:MessageText>") + "<m:ResponseCode>" +
         code + "</m:ResponseCode></m:DeleteItemResponseMessage>";
}

// The rows fix an order of judgement. A 401 is decided by status before the body is read; then a
// fault or a failed code in the body beats the status; then a bad status speaks for itself; last,
// a 200 whose body isn't an EWS reply fails.
TEST(Answer, Outcomes) {
  const std::string fault =
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
      "<faultcode>s:Client</faultcode><faultstring> Bad request </faultstring></s:Fault>"
      "</s:Body></s:Envelope>";
  // An empty faultstring element must still give a readable message, so a stock phrase stands in
  // for it.
  const std::string bare_fault =
      "<s:Envelope xmlns:s=\"x\"><s:Body><s:Fault><faultstring/></s:Fault></s:Body></s:Envelope>";
  const std::string html = "<html><body>Welcome to the hotel network</body></html>";
  using util::ErrorKind;
  // What the replay does with a failure of each kind.
  auto decision = [](ErrorKind kind) {
    // Connection failures are kept and not counted, as they say nothing about the change itself.
    // Refused drops the change at once, and all other kinds count against it.
    return kind == ErrorKind::Connection ? "kept, uncounted"
           : kind == ErrorKind::Refused  ? "dropped"
                                         : "counted";
  };
  // The last two members have defaults, so a row that stops after the error expects no code and a
  // counted failure. Where a code is known it sets the kind: ErrorSchemaValidation in a 500 is
  // counted though a bare 500 would not be. A fault brings no code, so the status decides: the
  // same fault is kept uncounted in a 500 and counted in a 400.
  struct Case {
    const char* name;
    long status;
    std::string body;
    bool impersonating;
    std::string error;  // empty: success
    std::string code = {};
    const char* replay = "counted";
  } cases[] = {
      {"401 own", 401, message("ErrorX", "never read"), false,
       "Vintrelay didn't accept the email address or password.", "", "kept, uncounted"},
      {"401 impersonating", 401, "", true,
       "Vintrelay no longer accepts this computer's sign-in (it may have been removed under "
       "Sign-in and security). Remove the account here and add it again with \"Sign in with "
       "your browser\".",
       "", "kept, uncounted"},
      {"second message fails", 200,
       response(message("NoError") + message("ErrorItemNotFound", "  The item is gone. ")), false,
       "Vintrelay: The item is gone.", "ErrorItemNotFound"},
      {"code without text", 200, response(message("ErrorAccessDenied")), false,
       "Vintrelay: ErrorAccessDenied", "ErrorAccessDenied"},
      {"empty code", 200, response("<m:X><m:ResponseCode/></m:X>"), false, "Vintrelay: "},
      {"warning fails", 200,
       response("<m:X ResponseClass=\"Warning\"><m:ResponseCode>ErrorBatchProcessingStopped"
                "</m:ResponseCode></m:X>"),
       false, "Vintrelay: ErrorBatchProcessingStopped", "ErrorBatchProcessingStopped"},
      {"server busy", 200, response(message("ErrorServerBusy")), false,
       "Vintrelay: ErrorServerBusy", "ErrorServerBusy", "kept, uncounted"},
      {"time-out expired", 200, response(message("ErrorTimeoutExpired")), false,
       "Vintrelay: ErrorTimeoutExpired", "ErrorTimeoutExpired", "kept, uncounted"},
      {"transient error in a 500", 500, response(message("ErrorInternalServerTransientError")),
       false, "Vintrelay: ErrorInternalServerTransientError", "ErrorInternalServerTransientError",
       "kept, uncounted"},
      {"a lasting code in a 500 keeps its kind", 500, response(message("ErrorSchemaValidation")),
       false, "Vintrelay: ErrorSchemaValidation", "ErrorSchemaValidation"},
      {"fault over status", 500, fault, false, "Vintrelay:  Bad request ", "", "kept, uncounted"},
      {"fault without text", 500, bare_fault, false, "Vintrelay: The request failed", "",
       "kept, uncounted"},
      {"fault in a 400", 400, fault, false, "Vintrelay:  Bad request "},
      {"502 page", 502, html, false, "The Vintrelay server answered 502 Bad Gateway.", "",
       "kept, uncounted"},
      {"503", 503, "", false, "The Vintrelay server answered 503 Service Unavailable.", "",
       "kept, uncounted"},
      {"408", 408, "", false, "The Vintrelay server answered 408 Request Timeout.", "",
       "kept, uncounted"},
      {"429", 429, "", false, "The Vintrelay server answered 429 Too Many Requests.", "",
       "kept, uncounted"},
      {"404", 404, html, false, "The Vintrelay server answered 404 Not Found.", "", "dropped"},
      {"unknown status", 599, "", false, "The Vintrelay server answered 599 <unknown status code>.",
       "", "kept, uncounted"},
      {"200 page", 200, html, false, "The Vintrelay server's answer wasn't an EWS reply."},
      {"200 not XML", 200, "OK", false, "The Vintrelay server's answer wasn't an EWS reply."},
      {"200 doctype", 200, "<!DOCTYPE r [<!ENTITY e \"x\">]>" + response(message("NoError")), false,
       "The Vintrelay server's answer wasn't an EWS reply."},
      {"success", 200, response(message("NoError")), false, ""},
  };
  // Message texts and fault texts differ in one detail the rows pin: blanks around a message's
  // text are trimmed, giving "Vintrelay: The item is gone.", while a fault's text is used as it
  // came, giving two spaces after the colon. The doctype row fails although a good response
  // follows the declaration.
  for (const auto& c : cases) {
    Answer a = ews::judge_answer(c.status, c.body, c.impersonating);
    if (c.error.empty()) {
      ASSERT_TRUE(a.reply.ok()) << c.name << ": " << a.reply.error().message();
      // On success the reply is the body itself, unchanged, ready for the readers.
      EXPECT_EQ(*a.reply, c.body);
      continue;
    }
    ASSERT_FALSE(a.reply.ok()) << c.name;
    EXPECT_EQ(a.reply.error().message(), c.error) << c.name;
    EXPECT_EQ(a.code, c.code) << c.name;
    // Compares the characters; EXPECT_EQ on two char pointers would compare their addresses.
    EXPECT_STREQ(decision(a.reply.error().kind()), c.replay) << c.name;
  }
}

// A one-hour event, 14:00 to 15:00 UTC, with no attendees. Tests change single fields of a copy,
// so what differs in a body comes from that field.
model::CalEvent event() {
  model::CalEvent e;
  e.id = "local-1-2";
  e.subject = "<a & 'b'> \"c\"";
  e.body = "Agenda";
  e.location = "Room 1";
  e.start = 1709647200;
  e.end = 1709650800;
  e.show_as = "oof";
  return e;
}

// What the subject shared by the event and task samples must look like in a body.
constexpr const char* kSubject = "&lt;a &amp; &apos;b&apos;&gt; &quot;c&quot;";

// What an item made from the queue carries: its change's mark.
std::string create_mark_property(const std::string& mark) {
  // The mark is put in as given, so the caller passes it already escaped: a body made with m&1 is
  // compared with the escaped form of it.
  return "<t:ExtendedProperty><t:ExtendedFieldURI PropertySetId=\"7f1d4a52-3c8e-4b6a-9d21-"
         "5e0b8c4f6a13\" PropertyName=\"TamsivaneCreateMark\" PropertyType=\"String\"/>"
         "<t:Value>" +
         mark + "</t:Value></t:ExtendedProperty>";
}

TEST(Bodies, Events) {
  auto plain = event();
  // Compared whole, because EWS checks requests against a schema in which the order of elements
  // counts: the right elements in another order would be refused. With no attendees the
  // invitations are set to SendToNone, and the lower-case oof becomes OOF on the wire.
  EXPECT_EQ(
      ews::create_event_body(plain, "m&1").text(),
      std::string("<m:CreateItem SendMeetingInvitations=\"SendToNone\"><m:SavedItemFolderId>"
                  "<t:DistinguishedFolderId Id=\"calendar\"/></m:SavedItemFolderId><m:Items>"
                  "<t:CalendarItem><t:Subject>") +
          kSubject + "</t:Subject><t:Body BodyType=\"Text\">Agenda</t:Body>" +
          create_mark_property("m&amp;1") +
          "<t:Start>2024-03-05T14:00:00Z"
          "</t:Start><t:End>2024-03-05T15:00:00Z</t:End><t:IsAllDayEvent>false</t:IsAllDayEvent>"
          "<t:LegacyFreeBusyStatus>OOF</t:LegacyFreeBusyStatus><t:Location>Room 1</t:Location>"
          "</t:CalendarItem></m:Items></m:CreateItem>");

  // One attendee is enough to switch the invitations on. The status names are matched exactly, so
  // "Free" with a capital isn't known and falls back to Busy, the choice that doesn't offer the
  // time to others.
  auto one = event();
  one.attendees = {{"Ann", "ann@x.test"}};
  one.show_as = "Free";
  one.all_day = true;
  auto text = ews::create_event_body(one).text();
  EXPECT_NE(text.find("SendMeetingInvitations=\"SendToAllAndSaveCopy\""), std::string::npos);
  EXPECT_NE(text.find("<t:RequiredAttendees><t:Attendee><t:Mailbox><t:EmailAddress>ann@x.test"
                      "</t:EmailAddress></t:Mailbox></t:Attendee></t:RequiredAttendees>"),
            std::string::npos);
  EXPECT_NE(text.find("<t:LegacyFreeBusyStatus>Busy<"), std::string::npos);
  EXPECT_NE(text.find("<t:IsAllDayEvent>true<"), std::string::npos);
  // The attendee's name stays out of the request; the address alone identifies them.
  EXPECT_EQ(text.find("Ann"), std::string::npos);

  auto two = event();
  // An attendee without an address can't be invited and is skipped. The text searched for closes
  // the list right after the first attendee, so an empty second entry would fail the test.
  two.attendees = {{"Ann", "a&b@x.test"}, {"No address", ""}};
  text = ews::create_event_body(two).text();
  EXPECT_NE(text.find("<t:RequiredAttendees><t:Attendee><t:Mailbox><t:EmailAddress>a&amp;b@x.test"
                      "</t:EmailAddress></t:Mailbox></t:Attendee></t:RequiredAttendees>"),
            std::string::npos);
}

TEST(Bodies, MeetingAnswersAndDeletes) {
  using R = model::EventResponse;
  // The third field is a comment to the organizer, and the whole-body comparison shows that it
  // doesn't go out. The id is escaped like any other text.
  EXPECT_EQ(ews::respond_body({"id&1", R::Accepted, "not sent"})->text(),
            "<m:CreateItem MessageDisposition=\"SendAndSaveCopy\"><m:Items><t:AcceptItem>"
            "<t:ReferenceItemId Id=\"id&amp;1\"/></t:AcceptItem></m:Items></m:CreateItem>");
  EXPECT_NE(ews::respond_body({"i", R::Tentative, ""})->text().find("<t:TentativelyAcceptItem>"),
            std::string::npos);
  EXPECT_NE(ews::respond_body({"i", R::Declined, ""})->text().find("</t:DeclineItem>"),
            std::string::npos);
  // These three aren't answers a person can give, so there is no body at all. The service takes
  // that as nothing to send.
  for (R r : {R::None, R::Organizer, R::NotResponded})
    EXPECT_FALSE(ews::respond_body({"i", r, ""}).has_value());
  // The caller picks who hears of the deletion, and the value goes in as it is. The service tries
  // the first and falls back to the second when the server says the mailbox isn't the organizer's.
  for (const char* cancel : {"SendToAllAndSaveCopy", "SendToNone"})
    EXPECT_EQ(ews::delete_body("AAM=", cancel).text(),
              std::string("<m:DeleteItem DeleteType=\"MoveToDeletedItems\" "
                          "SendMeetingCancellations=\"") +
                  cancel +
                  "\" AffectedTaskOccurrences=\"AllOccurrences\"><m:ItemIds><t:ItemId "
                  "Id=\"AAM=\"/></m:ItemIds></m:DeleteItem>");
}

// An update names each property by its URI and wraps the new value in an item of the right type,
// one such block per property.
std::string set_task(const std::string& uri, const std::string& element) {
  return "<t:SetItemField><t:FieldURI FieldURI=\"" + uri + "\"/><t:Task>" + element +
         "</t:Task></t:SetItemField>";
}

// Creating and updating take different shapes: a new task is sent as one element, with its status
// and no percentage, while an update lists a change for each field. The two parts of this test use
// the same task, so the difference is in the form alone.
TEST(Bodies, Tasks) {
  model::Task task;
  task.id = "local-t1";
  task.title = "<a & 'b'> \"c\"";
  task.body = "notes";
  task.importance = model::Importance::High;
  task.due = 1709647200;
  // The mark travels with the item when the queue creates it. The bytes are compared whole, so the
  // place of the mark, after the importance and before the due date, is fixed too.
  EXPECT_EQ(ews::create_task_body(task, "m2").text(),
            std::string("<m:CreateItem><m:SavedItemFolderId><t:DistinguishedFolderId Id=\"tasks\"/>"
                        "</m:SavedItemFolderId><m:Items><t:Task><t:Subject>") +
                kSubject +
                "</t:Subject><t:Body BodyType=\"Text\">notes</t:Body><t:Importance>High"
                "</t:Importance>" +
                create_mark_property("m2") +
                "<t:DueDate>2024-03-05T14:00:00Z</t:DueDate><t:Status>NotStarted"
                "</t:Status></t:Task></m:Items></m:CreateItem>");
  // Not from the queue: nothing to be found by.
  EXPECT_EQ(ews::create_task_body(task).text().find("ExtendedProperty"), std::string::npos);

  task.id = "AAMk1";
  // Completion is written twice, as status Completed and as 100 percent, and taken back the same
  // way below with NotStarted and 0, so the two never disagree on the server.
  task.completed = true;
  EXPECT_EQ(ews::task_updates(task).text(),
            set_task("item:Subject", std::string("<t:Subject>") + kSubject + "</t:Subject>") +
                set_task("item:Body", "<t:Body BodyType=\"Text\">notes</t:Body>") +
                set_task("item:Importance", "<t:Importance>High</t:Importance>") +
                set_task("task:Status", "<t:Status>Completed</t:Status>") +
                set_task("task:PercentComplete", "<t:PercentComplete>100</t:PercentComplete>") +
                set_task("task:DueDate", "<t:DueDate>2024-03-05T14:00:00Z</t:DueDate>"));

  // No due time deletes it; an empty body (never read) is left alone.
  task.due.reset();
  // An empty body could mean "no notes" or "the listing didn't include them", and the task can't
  // tell which. Leaving the field out protects the notes, at the cost that clearing them doesn't
  // reach the server. A missing due time has one meaning, so it becomes a DeleteItemField.
  task.body.clear();
  task.completed = false;
  task.importance = model::Importance::Low;
  EXPECT_EQ(ews::task_updates(task).text(),
            set_task("item:Subject", std::string("<t:Subject>") + kSubject + "</t:Subject>") +
                set_task("item:Importance", "<t:Importance>Low</t:Importance>") +
                set_task("task:Status", "<t:Status>NotStarted</t:Status>") +
                set_task("task:PercentComplete", "<t:PercentComplete>0</t:PercentComplete>") +
                "<t:DeleteItemField><t:FieldURI FieldURI=\"task:DueDate\"/></t:DeleteItemField>");
  // The item is named by its id without a change key, which goes with AlwaysOverwrite: the update
  // wins over whatever was changed meanwhile. The id is escaped, and an empty list of updates
  // still gives a complete request.
  EXPECT_EQ(ews::update_body("id<1>", ews::Markup()).text(),
            "<m:UpdateItem ConflictResolution=\"AlwaysOverwrite\" MessageDisposition=\"SaveOnly\" "
            "SendMeetingInvitationsOrCancellations=\"SendToNone\"><m:ItemChanges><t:ItemChange>"
            "<t:ItemId Id=\"id&lt;1&gt;\"/><t:Updates></t:Updates></t:ItemChange></m:ItemChanges>"
            "</m:UpdateItem>");
}

TEST(Bodies, Contacts) {
  model::Contact c;
  c.id = "local-c1";
  c.display_name = "  Madonna  ";
  c.emails = {"a@x.test", "", "c@x.test", "d@x.test"};
  c.phones = {"+1 555"};
  // The display name goes out with its blanks, but the name parts are taken from the trimmed text.
  // Madonna is a single word, so it becomes the given name and there is no Surname element. An
  // empty note is still written on creating, as there is nothing on the server to lose.
  EXPECT_EQ(
      ews::create_contact_body(c, "m3").text(),
      "<m:CreateItem><m:SavedItemFolderId><t:DistinguishedFolderId Id=\"contacts\"/>"
      "</m:SavedItemFolderId><m:Items><t:Contact><t:Body BodyType=\"Text\"></t:Body>" +
          create_mark_property("m3") +
          "<t:FileAs>  Madonna  </t:FileAs><t:DisplayName>  Madonna  </t:DisplayName>"
          "<t:GivenName>Madonna</t:GivenName><t:EmailAddresses><t:Entry Key=\"EmailAddress1\">"
          "a@x.test</t:Entry><t:Entry Key=\"EmailAddress2\"></t:Entry><t:Entry "
          "Key=\"EmailAddress3\">c@x.test</t:Entry></t:EmailAddresses><t:PhoneNumbers><t:Entry "
          "Key=\"BusinessPhone\">+1 555</t:Entry></t:PhoneNumbers></t:Contact></m:Items>"
          "</m:CreateItem>");

  c.id = "AAMk2";
  // The name is split at its last space: Mary Ann is the given name, Smith the surname.
  c.display_name = "Mary Ann Smith";
  c.company = "A&B";
  c.notes = "met at fair";
  // The blocks for a contact's plain fields, with the value already escaped by the caller.
  auto set = [](const std::string& uri, const std::string& element) {
    return "<t:SetItemField><t:FieldURI FieldURI=\"" + uri + "\"/><t:Contact>" + element +
           "</t:Contact></t:SetItemField>";
  };
  // Addresses and phones are lists on the server, so each entry is set by URI and key. The key
  // appears twice, as the index in the field's name and on the entry itself, and the two must
  // agree.
  auto indexed = [](const std::string& uri, const std::string& key, const std::string& box,
                    const std::string& value) {
    return "<t:SetItemField><t:IndexedFieldURI FieldURI=\"" + uri + "\" FieldIndex=\"" + key +
           "\"/><t:Contact><t:" + box + "><t:Entry Key=\"" + key + "\">" + value +
           "</t:Entry></t:" + box + "></t:Contact></t:SetItemField>";
  };
  // Plain fields are written even when empty, as the empty JobTitle shows: clearing one here
  // clears it on the server. The notes are the exception.
  std::string fields =
      set("contacts:DisplayName", "<t:DisplayName>Mary Ann Smith</t:DisplayName>") +
      set("contacts:FileAs", "<t:FileAs>Mary Ann Smith</t:FileAs>") +
      set("contacts:GivenName", "<t:GivenName>Mary Ann</t:GivenName>") +
      set("contacts:Surname", "<t:Surname>Smith</t:Surname>") +
      set("contacts:CompanyName", "<t:CompanyName>A&amp;B</t:CompanyName>") +
      set("contacts:JobTitle", "<t:JobTitle></t:JobTitle>");
  // The empty EmailAddress2 is sent as well, so that an old address in that slot is overwritten.
  std::string keyed =
      indexed("contacts:EmailAddress", "EmailAddress1", "EmailAddresses", "a@x.test") +
      indexed("contacts:EmailAddress", "EmailAddress2", "EmailAddresses", "") +
      indexed("contacts:EmailAddress", "EmailAddress3", "EmailAddresses", "c@x.test") +
      indexed("contacts:PhoneNumber", "BusinessPhone", "PhoneNumbers", "+1 555");
  EXPECT_EQ(ews::contact_updates(c).text(),
            fields + set("item:Body", "<t:Body BodyType=\"Text\">met at fair</t:Body>") + keyed);
  // With the notes gone their block vanishes and the rest stays the same, in the same order.
  // ContactRoundTripKeepsServerNotes rests on this.
  c.notes.clear();
  EXPECT_EQ(ews::contact_updates(c).text(), fields + keyed);
}

TEST(Bodies, Send) {
  // A copy goes to Sent Items with the send, and that copy is what a later try looks for when the
  // answer was lost. An empty message still gives a complete body.
  EXPECT_EQ(ews::send_body("").text(),
            "<m:CreateItem MessageDisposition=\"SendAndSaveCopy\"><m:SavedItemFolderId>"
            "<t:DistinguishedFolderId Id=\"sentitems\"/></m:SavedItemFolderId><m:Items><t:Message>"
            "<t:MimeContent CharacterSet=\"UTF-8\"></t:MimeContent></t:Message></m:Items>"
            "</m:CreateItem>");
  // The message travels as base64, so its line ends and bytes arrive as they were: 19 bytes become
  // 28 characters, the last two of them padding.
  EXPECT_NE(ews::send_body("Subject: hi\r\n\r\nbody").text().find(">U3ViamVjdDogaGkNCg0KYm9keQ==<"),
            std::string::npos);
  // The fourth field is the mailbox to act as; being set, it brings in the impersonation header,
  // with the address escaped.
  ews::EwsClient client{"https://h/", "u", "p", "a&b@x.test"};
  // The second argument goes in as markup and isn't escaped, so whoever builds it must have
  // escaped the values inside.
  auto env = ews::envelope(client, "<m:X/>");
  EXPECT_EQ(env.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://"
                      "schemas.xmlsoap.org/soap/envelope/\" xmlns:t=\"http://schemas.microsoft."
                      "com/exchange/services/2006/types\" xmlns:m=\"http://schemas.microsoft.com/"
                      "exchange/services/2006/messages\"><s:Header><t:RequestServerVersion "
                      "Version=\"Exchange2013\"/><t:ExchangeImpersonation><t:ConnectingSID>"
                      "<t:PrimarySmtpAddress>a&amp;b@x.test</t:PrimarySmtpAddress>",
                      0),
            0u);
  // The check joins the end of the header to the body, so nothing can slip in between or after the
  // request.
  EXPECT_NE(env.find("</s:Header><s:Body><m:X/></s:Body></s:Envelope>"), std::string::npos);
}

// Has no response code: the readers don't judge a reply, they take the items they find. Judging is
// the work of judge_answer, which must come first.
std::string items(const std::string& inside) {
  return "<s:Envelope xmlns:s=\"s\" xmlns:t=\"t\"><s:Body><m:FindItemResponse xmlns:m=\"m\">"
         "<m:RootFolder><t:Items>" +
         inside + "</t:Items></m:RootFolder></m:FindItemResponse></s:Body></s:Envelope>";
}

TEST(Readers, Events) {
  // Five items, of which three survive: one has no end, one has an empty id, and either makes an
  // event useless to the calendar. The latest is put first, so the expected order, 14:00, 14:00,
  // 16:00, proves that the result is sorted by start.
  auto reply = items(
      "<t:CalendarItem><t:ItemId Id=\"late\"/><t:Start>2024-03-05T16:00:00Z</t:Start>"
      "<t:End>2024-03-05T17:00:00Z</t:End><t:LegacyFreeBusyStatus>free</t:LegacyFreeBusyStatus>"
      "<t:MyResponseType>Accepted</t:MyResponseType></t:CalendarItem>"
      "<t:CalendarItem><t:ItemId Id=\"no-end\"/><t:Start>2024-03-05T09:00:00Z</t:Start>"
      "</t:CalendarItem>"
      "<t:CalendarItem><t:ItemId Id=\"\"/><t:Start>2024-03-05T09:00:00Z</t:Start>"
      "<t:End>2024-03-05T10:00:00Z</t:End></t:CalendarItem>"
      "<t:CalendarItem><t:ItemId Id=\"first\"/><t:Subject> Standup </t:Subject>"
      "<t:Start>2024-03-05T14:00:00Z</t:Start><t:End>2024-03-05T14:15:00Z</t:End>"
      "<t:Location>Room 4 https://meet.x.test/j/1 (bring coffee)</t:Location>"
      "<t:CalendarItemType>Occurrence</t:CalendarItemType><t:IsAllDayEvent>true</t:IsAllDayEvent>"
      "<t:LegacyFreeBusyStatus>OOF</t:LegacyFreeBusyStatus><t:MyResponseType>Accept"
      "</t:MyResponseType><t:Organizer><t:Mailbox><t:Name>Ann</t:Name><t:EmailAddress>"
      "ann@x.test</t:EmailAddress></t:Mailbox></t:Organizer><t:Categories><t:String>Red"
      "</t:String><t:String> </t:String><t:String>Blue</t:String></t:Categories></t:CalendarItem>"
      "<t:CalendarItem><t:ItemId Id=\"second\"/><t:Start>2024-03-05T14:00:00Z</t:Start>"
      "<t:End>2024-03-05T15:00:00Z</t:End><t:Location>http://plain.x.test</t:Location>"
      "<t:Organizer><t:Mailbox><t:Name>No address</t:Name></t:Mailbox></t:Organizer>"
      "</t:CalendarItem>");
  auto events = ews::read_events(reply, 7);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].id, "first");
  EXPECT_EQ(events[1].id, "second");
  EXPECT_EQ(events[2].id, "late");
  const auto& e = events[0];
  EXPECT_EQ(e.mailbox_id, 7);
  EXPECT_EQ(e.subject, "Standup");
  // The link is cut out of the location text at the next space, so "(bring coffee)" isn't part of
  // it. An event counts as online when such a link is found.
  EXPECT_EQ(e.join_url, "https://meet.x.test/j/1");
  EXPECT_TRUE(e.is_online);
  EXPECT_TRUE(e.recurring);
  EXPECT_TRUE(e.all_day);
  EXPECT_EQ(e.show_as, "oof");
  // The server's word is Accept. The late event says Accepted, which isn't one of the known words,
  // and so reads as None below.
  EXPECT_EQ(e.response, model::EventResponse::Accepted);
  EXPECT_EQ(e.organizer, (model::Recipient{"Ann", "ann@x.test"}));
  // The blank category between Red and Blue is dropped.
  EXPECT_EQ(e.categories, (std::vector<std::string>{"Red", "Blue"}));
  // This location is a link too, but with http, and it isn't offered for joining.
  EXPECT_EQ(events[1].join_url, "");
  EXPECT_FALSE(events[1].is_online);
  // An organizer with a name but no address reads as no organizer at all, not as half a recipient.
  EXPECT_EQ(events[1].organizer, model::Recipient{});
  // The status was "free" in lower case, which isn't the wire's spelling. Unknown values become
  // busy, the same fallback as when writing.
  EXPECT_EQ(events[2].show_as, "busy");
  EXPECT_EQ(events[2].response, model::EventResponse::None);
  EXPECT_FALSE(events[2].recurring);
}

TEST(Readers, TasksAndContacts) {
  // Importance is read in any case, so HIGH counts, while the status must be exactly Completed:
  // the lower-case one leaves the task open. A task without an id is skipped, since no later
  // change could name it, but an unreadable due date costs the date alone and not the task.
  auto tasks = ews::read_tasks(
      items("<t:Task><t:ItemId Id=\"t1\"/><t:Subject>Pay</t:Subject><t:Importance>HIGH"
            "</t:Importance><t:Status>completed</t:Status><t:DueDate>2024-03-05T14:00:00Z"
            "</t:DueDate><t:Body>b</t:Body></t:Task><t:Task><t:Subject>no id</t:Subject></t:Task>"
            "<t:Task><t:ItemId Id=\"t2\"/><t:Status>Completed</t:Status><t:DueDate>soon"
            "</t:DueDate><t:Importance>Low</t:Importance></t:Task>"),
      3);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].importance, model::Importance::High);
  EXPECT_FALSE(tasks[0].completed);
  EXPECT_EQ(tasks[0].due, 1709647200);
  // The reader fills in the list's id itself; nothing in the reply gives it.
  EXPECT_EQ(tasks[0].list_id, "tasks");
  EXPECT_EQ(tasks[0].body, "b");
  EXPECT_TRUE(tasks[1].completed);
  EXPECT_FALSE(tasks[1].due.has_value());
  EXPECT_EQ(tasks[1].importance, model::Importance::Low);

  auto contacts = ews::read_contacts(
      items("<t:Contact><t:ItemId Id=\"c1\"/><t:DisplayName></t:DisplayName><t:GivenName>Ann"
            "</t:GivenName></t:Contact>"
            "<t:Contact><t:ItemId Id=\"c2\"/><t:EmailAddresses><t:Entry Key=\"EmailAddress1\"> "
            "</t:Entry><t:Entry Key=\"EmailAddress2\">b@x.test</t:Entry></t:EmailAddresses>"
            "<t:PhoneNumbers><t:Entry Key=\"MobilePhone\">555</t:Entry></t:PhoneNumbers>"
            "</t:Contact>"
            "<t:Contact><t:ItemId Id=\"c3\"/><t:GivenName>Ann</t:GivenName><t:Surname>Lee"
            "</t:Surname><t:Body>notes</t:Body></t:Contact>"),
      3);
  ASSERT_EQ(contacts.size(), 3u);
  EXPECT_EQ(contacts[0].display_name, "Ann");
  EXPECT_EQ(contacts[1].display_name, "b@x.test");
  EXPECT_EQ(contacts[1].emails, std::vector<std::string>{"b@x.test"});
  EXPECT_EQ(contacts[1].phones, std::vector<std::string>{"555"});
  EXPECT_EQ(contacts[2].display_name, "Ann Lee");
  EXPECT_EQ(contacts[2].notes, "notes");
}

TEST(Readers, NotXmlAndDeepNesting) {
  // The readers have no way to report a failure, so text that can't be parsed gives an empty list,
  // the same as a reply without items.
  for (const char* text : {"", "<html>", "not xml at all"}) {
    EXPECT_TRUE(ews::read_events(text, 1).empty());
    EXPECT_TRUE(ews::read_tasks(text, 1).empty());
    EXPECT_TRUE(ews::read_contacts(text, 1).empty());
  }
  std::string deep;
  // A parser or search that calls itself once per level would need 100,000 nested calls here and
  // could run out of stack. The task at the bottom must be found all the same.
  for (int i = 0; i < 100'000; ++i) deep += "<a>";
  deep += "<t:Task><t:ItemId Id=\"x\"/></t:Task>";
  for (int i = 0; i < 100'000; ++i) deep += "</a>";
  EXPECT_EQ(ews::read_tasks(deep, 1).size(), 1u);
  // Well-formed and with an item inside, but not an EWS reply, so judging it fails without
  // crashing.
  EXPECT_FALSE(ews::judge_answer(200, deep, false).reply.ok());
  EXPECT_EQ(ews::created_item_id("local-t", deep),
            (std::optional<ews::IdPairs>{{{"local-t", "x"}}}));
}

TEST(Readers, CreatedItemId) {
  // The first ItemId in the reply is the new item's: S is taken and T ignored. It is paired with
  // the local id passed in, so the caller can replace one by the other.
  EXPECT_EQ(ews::created_item_id("local-1", "<r><t:ItemId Id=\"S\"/><t:ItemId Id=\"T\"/></r>"),
            (std::optional<ews::IdPairs>{{{"local-1", "S"}}}));
  // An empty id, a missing one and text that isn't XML all give no value, so a local id is never
  // paired with an id that can't be used.
  EXPECT_FALSE(ews::created_item_id("local-1", "<r><t:ItemId Id=\"\"/></r>"));
  EXPECT_FALSE(ews::created_item_id("local-1", "<r><t:ItemId/></r>"));
  EXPECT_FALSE(ews::created_item_id("local-1", "not xml"));
}

}  // namespace
