// The message, event, contact and task records: their written forms, what
// their readers require, default or leave absent, and the event's helpers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "model/event.hpp"
#include "model/message.hpp"
#include "model/task.hpp"
#include "records_helpers.hpp"

using model_test::read_error;
using model_test::read_ok;
using model_test::round_trip;

namespace {

using model::Attachment;
using model::CalEvent;
using model::Contact;
using model::OutAttachment;
using model::Outgoing;
using model::Recipient;
using model::Task;

// All fourteen members get a value that is not empty, zero or false, so a member lost on the way
// out or in shows up as a difference. The texts include quotes, line breaks and a non-ASCII letter
// to exercise escaping.
Outgoing full_outgoing() {
  Outgoing o;
  o.from_mailbox = 7;
  o.to = {{"Ann", "ann@example.com"}, {"", "bob@example.com"}};
  o.cc = {{"Cé", "ce@example.org"}};
  o.bcc = {{"", "hidden@example.net"}};
  o.subject = "Re: \"plans\"";
  o.body = "# Hi\n\nSee *below*.";
  o.importance = model::Importance::High;
  o.reply = std::make_pair(model::ReplyKind::ReplyAll, std::string("msg-42"));
  o.quoted = "> earlier";
  // The sizes agree with the base64 texts: twelve characters ending in one pad make 8 bytes, and
  // an empty text makes 0.
  o.attachments = {{"a.png", "image/png", "iVBORw0KGgo=", 8}, {"b.txt", "text/plain", "", 0}};
  o.signature_html = "<p>Ann</p>";
  o.markdown = true;
  o.remind_after = 86400;
  o.track_id = "0123456789abcdef0123456789abcdef";
  return o;
}

// Other tests depend on these values: the array form in ArrayFormReadsLikeTheObjectForm repeats
// them in order, CloneIsDeep counts two attendees and two categories, and HasParticipant needs the
// mixed case in the organizer's address. Change them together.
CalEvent full_event() {
  CalEvent e;
  e.id = "AAMk=";
  e.mailbox_id = 2;
  e.subject = "Planning";
  e.location = "Room 1";
  e.start = 1700000000;
  e.end = 1700003600;
  e.all_day = false;
  e.organizer = {"Org", "Org@Example.com"};
  e.attendees = {{"Ann", "ann@example.com"}, {"Bob", "bob@example.com"}};
  e.body = "Agenda";
  e.response = model::EventResponse::Tentative;
  e.show_as = "workingElsewhere";
  e.is_online = true;
  e.join_url = "https://meet.example/x";
  e.recurring = true;
  e.categories = {"Red category", "Work"};
  return e;
}

Contact full_contact() {
  // The values are given by position, so they must follow the order in which Contact declares its
  // members.
  return Contact{"local-c1700000000", 4,          "Ann Lee",       {"ann@example.com", "a@x.org"},
                 "Example",           "Engineer", {"+1 555 0100"}, "met at conf"};
}

// Holds just the seven members that have to be present; the other seven are filled in by the
// reader. SurplusReplyElementIsReportedWhereItStands relies on the exact length of this text.
const char* kMinimalOutgoing =
    "{\"from_mailbox\":1,\"to\":[{\"name\":\"\",\"address\":\"a@b.c\"}],\"cc\":[],\"bcc\":[],"
    "\"subject\":\"s\",\"body\":\"b\",\"importance\":\"Normal\"}";

std::string minimal_outgoing_with(const std::string& extra) {
  std::string t = kMinimalOutgoing;
  // Inserts just before the closing brace, so extra has to start with its own comma, as in
  // ,"markdown":true. More than one member may be passed this way.
  t.insert(t.size() - 1, extra);
  return t;
}

TEST(RecordsRoundTrip, EveryRecordReadsBackEqual) {
  round_trip(Recipient{"Ann", "ann@example.com"});
  round_trip(Recipient{});
  round_trip(Attachment{"part:2", "photo.jpg", 123456, "image/jpeg", true, "img1@local"});
  round_trip(OutAttachment{"a.bin", "application/octet-stream", "AAEC", 3});
  // The default-constructed records cover empty strings, empty lists and absent optional values,
  // which the filled ones do not.
  round_trip(Outgoing{});
  round_trip(full_outgoing());
  Outgoing forward = full_outgoing();
  forward.reply = std::make_pair(model::ReplyKind::Forward, std::string("m1"));
  round_trip(forward);
  round_trip(full_event());
  round_trip(CalEvent{});
  round_trip(full_contact());
  round_trip(Contact{});
  round_trip(Task{"local-t1700000000", 3, "list", "Buy milk", 1700086400, model::Importance::Low,
                  true, "2 litres"});
  round_trip(Task{});
}

TEST(RecordsRoundTrip, ArrayFormReadsLikeTheObjectForm) {
  EXPECT_EQ(read_ok<Recipient>("[\"Ann\",\"a@b\"]"), (Recipient{"Ann", "a@b"}));
  EXPECT_EQ(read_ok<Contact>("[\"local-c1700000000\",4,\"Ann Lee\",[\"ann@example.com\","
                             "\"a@x.org\"],\"Example\",\"Engineer\",[\"+1 555 0100\"],"
                             "\"met at conf\"]"),
            full_contact());
  // The two forms can be mixed at any depth used here: the event is an array, its organizer an
  // object, and each attendee an array again.
  EXPECT_EQ(read_ok<CalEvent>("[\"AAMk=\",2,\"Planning\",\"Room 1\",1700000000,1700003600,false,"
                              "{\"name\":\"Org\",\"address\":\"Org@Example.com\"},"
                              "[[\"Ann\",\"ann@example.com\"],[\"Bob\",\"bob@example.com\"]],"
                              "\"Agenda\",\"Tentative\",\"workingElsewhere\",true,"
                              "\"https://meet.example/x\",true,[\"Red category\",\"Work\"]]"),
            full_event());
}

// --- Outgoing ------------------------------------------------------------------

TEST(RecordsOutgoing, WrittenWithEveryMemberInOrder) {
  Outgoing o;
  o.from_mailbox = 1;
  o.to = {{"", "a@b.c"}};
  o.subject = "s";
  o.body = "b";
  // Members at their defaults are written too, with an unset reply as null, although the reader
  // would accept the text without them. The comparison is on the whole text, so it also fixes the
  // member order.
  EXPECT_EQ(util::json::to_json(o),
            "{\"from_mailbox\":1,\"to\":[{\"name\":\"\",\"address\":\"a@b.c\"}],\"cc\":[],"
            "\"bcc\":[],\"subject\":\"s\",\"body\":\"b\",\"importance\":\"Normal\","
            "\"reply\":null,\"quoted\":\"\",\"attachments\":[],\"signature_html\":\"\","
            "\"markdown\":false,\"remind_after\":0,\"track_id\":\"\"}");
  // Seven members are missing from this text, and the result still equals o, whose own values for
  // them are the defaults.
  EXPECT_EQ(read_ok<Outgoing>(kMinimalOutgoing), o);
  EXPECT_EQ(read_ok<Outgoing>(minimal_outgoing_with(",\"reply\":null")), o);
}

TEST(RecordsOutgoing, ReplyForms) {
  const auto forward = std::make_pair(model::ReplyKind::Forward, std::string("m9"));
  EXPECT_EQ(read_ok<Outgoing>(minimal_outgoing_with(",\"reply\":[\"Forward\",\"m9\"]")).reply,
            forward);
  // The kind may also be an object with a single null member, the same alternative form that the
  // operation reader accepts for a flag status.
  EXPECT_EQ(
      read_ok<Outgoing>(minimal_outgoing_with(",\"reply\":[{\"Forward\":null},\"m9\"]")).reply,
      forward);
  EXPECT_EQ(full_outgoing().reply->first, model::ReplyKind::ReplyAll);
  EXPECT_NE(util::json::to_json(full_outgoing()).find("\"reply\":[\"ReplyAll\",\"msg-42\"]"),
            std::string::npos);
  // The pair must be an array of exactly two elements, the kind spelled with its case and then a
  // string. These cases break that with too few or too many elements, a bare string, an object, a
  // lower-case kind and a number.
  for (const char* bad : {",\"reply\":[\"Forward\"]", ",\"reply\":[\"Forward\",\"m\",\"x\"]",
                          ",\"reply\":\"Reply\"", ",\"reply\":{\"Reply\":\"m\"}",
                          ",\"reply\":[\"forward\",\"m\"]", ",\"reply\":[\"Reply\",5]"})
    EXPECT_NE(read_error<Outgoing>(minimal_outgoing_with(bad)), "") << bad;
}

TEST(RecordsOutgoing, SurplusReplyElementIsReportedWhereItStands) {
  const std::string e =
      read_error<Outgoing>(minimal_outgoing_with(",\"reply\":[\"Reply\",\"m\",\"x\"]"));
  EXPECT_NE(e.find("trailing element"), std::string::npos) << e;
  // The minimal text has 118 characters before its closing brace, where the reply is inserted. The
  // comma takes column 119, "reply": ends at 127, the bracket is 128, "Reply", ends at 136 and
  // "m", at 140, so the surplus "x" fills columns 141 to 143 and the error names its last one.
  EXPECT_NE(e.find("column 143"), std::string::npos) << e;
}

TEST(RecordsOutgoing, RequiredAndDefaultedMembers) {
  auto without = [](const std::string& member) {
    // nlohmann::json sorts members by name, so the dumped text has another order than the
    // original. That does no harm, because the reader goes by names and just one member is missing
    // each time.
    nlohmann::json j = nlohmann::json::parse(kMinimalOutgoing);
    j.erase(member);
    return read_error<Outgoing>(j.dump());
  };
  EXPECT_NE(without("importance").find("missing field `importance`"), std::string::npos);
  EXPECT_NE(without("cc").find("missing field `cc`"), std::string::npos);
  EXPECT_NE(without("from_mailbox").find("missing field `from_mailbox`"), std::string::npos);

  // A defaulted member may be missing but not null.
  EXPECT_NE(read_error<Outgoing>(minimal_outgoing_with(",\"markdown\":null")), "");
  EXPECT_NE(read_error<Outgoing>(minimal_outgoing_with(",\"quoted\":null")), "");
  EXPECT_NE(read_error<Outgoing>(minimal_outgoing_with(",\"attachments\":null")), "");
  // Shows that the refusals above come from the null and not from the member being present.
  EXPECT_TRUE(read_ok<Outgoing>(minimal_outgoing_with(",\"markdown\":true")).markdown);
}

TEST(RecordsOutgoing, NegativeReminderStays) {
  Outgoing o = full_outgoing();
  o.remind_after = -5;
  // The comma in the searched text marks the end of the number, so a longer one such as -50 would
  // not match.
  EXPECT_NE(round_trip(o).find("\"remind_after\":-5,"), std::string::npos);
}

TEST(RecordsOutgoing, ArrayFormMayLeaveOutTrailingDefaults) {
  // Seven required values plus a null reply. In an array the reply's place has to be filled even
  // though the object form may leave it out; the members from quoted onwards may be missing.
  const char* eight = "[1,[[\"\",\"a@b.c\"]],[],[],\"s\",\"b\",\"Normal\",null]";
  Outgoing o = read_ok<Outgoing>(eight);
  EXPECT_EQ(o.from_mailbox, 1);
  EXPECT_FALSE(o.reply.has_value());
  EXPECT_EQ(o.remind_after, 0);
  EXPECT_TRUE(o.attachments.empty());
  // With seven elements the reply is missing, and the message gives the full count of 14, not the
  // 8 that would have been enough.
  EXPECT_NE(read_error<Outgoing>("[1,[],[],[],\"s\",\"b\",\"Normal\"]")
                .find("invalid length 7, expected struct Outgoing with 14 elements"),
            std::string::npos);
  // Stopping in the middle of the trailing defaults is fine too: quoted and attachments are given,
  // the four after them are not.
  const std::string ten = "[1,[],[],[],\"s\",\"b\",\"Normal\",null,\"q\",[]]";
  EXPECT_EQ(read_ok<Outgoing>(ten).quoted, "q");
}

// --- Attachment, Recipient, OutAttachment ---------------------------------------

TEST(RecordsAttachments, ContentIdDefaultsToEmpty) {
  const char* text =
      "{\"id\":\"part:1\",\"name\":\"a.png\",\"size\":10,\"content_type\":\"image/png\","
      "\"inline\":false}";
  Attachment a = read_ok<Attachment>(text);
  EXPECT_EQ(a.content_id, "");
  // Once read, the absent content_id is written out as an empty string, so the text grows by one
  // member.
  EXPECT_EQ(util::json::to_json(a),
            "{\"id\":\"part:1\",\"name\":\"a.png\",\"size\":10,\"content_type\":\"image/png\","
            "\"inline\":false,\"content_id\":\"\"}");
  // content_id is the last member, so an array may stop after five elements; with four, inline is
  // missing as well and the reader refuses.
  EXPECT_EQ(read_ok<Attachment>("[\"part:1\",\"a.png\",10,\"image/png\",false]"), a);
  EXPECT_NE(read_error<Attachment>("[\"part:1\",\"a.png\",10,\"image/png\"]")
                .find("struct Attachment with 6 elements"),
            std::string::npos);
}

TEST(RecordsAttachments, RequiredMembers) {
  // The unknown member is skipped whole, including the array nested in it.
  EXPECT_EQ(read_ok<Recipient>("{\"name\":\"A\",\"address\":\"a@b\",\"extra\":{\"x\":[1]}}"),
            (Recipient{"A", "a@b"}));
  EXPECT_NE(read_error<Recipient>("{\"address\":\"a@b\"}").find("missing field `name`"),
            std::string::npos);
  EXPECT_NE(read_error<Recipient>("[\"A\"]").find("struct Recipient with 2 elements"),
            std::string::npos);
  EXPECT_NE(read_error<OutAttachment>("{\"name\":\"a\",\"content_type\":\"t\",\"data\":\"\"}")
                .find("missing field `size`"),
            std::string::npos);
  EXPECT_NE(read_error<OutAttachment>("[\"a\",\"t\",\"\"]").find("struct OutAttachment with 4"),
            std::string::npos);
}

TEST(RecordsAttachments, UnreadableStoredListCanFallBackToEmpty) {
  // The store reads a broken to_json column as an empty list; the reader
  // must fail cleanly for that to be possible.
  auto r = util::json::from_json<std::vector<Recipient>>("[{\"name\":\"a\",");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.value_or({}).size(), 0u);
}

// --- CalEvent and Contact ---------------------------------------------------------

std::string event_json_without(const std::vector<std::string>& members) {
  // Starting from the written form keeps this helper in step with the record. ordered_json
  // preserves the member order, which plain json would sort by name. A name that is not present is
  // simply not erased, which the "Subject" case further down relies on.
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(util::json::to_json(full_event()));
  for (const auto& m : members) j.erase(m);
  return j.dump();
}

TEST(RecordsEvents, EveryMemberIsRequired) {
  EXPECT_NE(read_error<CalEvent>(event_json_without({"join_url"})).find("missing field `join_url`"),
            std::string::npos);
  // When two members are missing, the one declared first is reported: subject comes before
  // categories, although the list passed here names them the other way round.
  EXPECT_NE(read_error<CalEvent>(event_json_without({"categories", "subject"}))
                .find("missing field `subject`"),
            std::string::npos);
  nlohmann::ordered_json c = nlohmann::ordered_json::parse(util::json::to_json(full_contact()));
  c.erase("notes");
  EXPECT_NE(read_error<Contact>(c.dump()).find("missing field `notes`"), std::string::npos);
}

TEST(RecordsEvents, WrongTypesAndRanges) {
  auto with = [](const std::string& member, const std::string& value) {
    std::string text = event_json_without({member});
    // The value is pasted in as raw text after the other members, so it may be malformed, out of
    // range or even carry a further member, as the duplicate start case does.
    text.insert(text.size() - 1, ",\"" + member + "\":" + value);
    return read_error<CalEvent>(text);
  };
  for (const char* m : {"categories", "attendees", "location"})
    EXPECT_NE(with(m, "null").find("invalid type: null"), std::string::npos) << m;
  // 1e3 is a whole number in value, but the reader goes by how it is written: a fraction or an
  // exponent makes it a float, which is refused like the quoted number.
  for (const char* v : {"1.5", "1e3", "\"100\""})
    EXPECT_NE(with("start", v).find("invalid type"), std::string::npos) << v;
  // This is 2 to the power of 63, one more than a signed 64-bit integer can hold, while the lowest
  // value, checked next, still fits. The type of the value is right here, hence "invalid value".
  EXPECT_NE(with("start", "9223372036854775808").find("invalid value"), std::string::npos);
  EXPECT_EQ(with("start", "-9223372036854775808"), "");
  EXPECT_NE(with("organizer", "{\"name\":\"x\"}").find("missing field `address`"),
            std::string::npos);
  EXPECT_NE(with("response", "\"Maybe\"").find("unknown variant `Maybe`"), std::string::npos);
  EXPECT_NE(with("start", "5,\"start\":5").find("duplicate field `start`"), std::string::npos);
  // Names are matched with case, so Subject is an unknown member. The real subject stays in the
  // text, and the extra one is skipped along with its object.
  EXPECT_EQ(with("Subject", "{\"a\":[1,2]}"), "");

  std::string no_subject = event_json_without({"subject"});
  // Now the real subject is gone, and a member that differs in case does not take its place.
  no_subject.insert(no_subject.size() - 1, ",\"Subject\":\"x\"");
  EXPECT_NE(read_error<CalEvent>(no_subject).find("missing field `subject`"), std::string::npos);

  Contact c = full_contact();
  c.emails.clear();
  std::string contact = util::json::to_json(c);
  EXPECT_NE(contact.find("\"emails\":[]"), std::string::npos);
  // Only the first empty list is replaced. It is the emails list, because phones still has an
  // entry in full_contact().
  contact.replace(contact.find("[]"), 2, "null");
  EXPECT_NE(read_error<Contact>(contact).find("invalid type: null"), std::string::npos);
}

TEST(RecordsEvents, ArrayLengths) {
  const auto object = nlohmann::ordered_json::parse(util::json::to_json(full_event()));
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  // Copying the values in the object's order gives the array form, where position alone decides
  // which member a value belongs to; this needs ordered_json on both sides.
  for (const auto& item : object.items()) a.push_back(item.value());
  ASSERT_EQ(a.size(), 16u);
  EXPECT_EQ(read_ok<CalEvent>(a.dump()), full_event());
  // A seventeenth element makes the array too long. The two erases below then remove that element
  // and the categories, which leaves 15, one short of the required 16.
  a.push_back(1);
  EXPECT_NE(read_error<CalEvent>(a.dump()).find("trailing characters"), std::string::npos);
  a.erase(a.size() - 1);
  a.erase(a.size() - 1);
  EXPECT_NE(read_error<CalEvent>(a.dump()).find(
                "invalid length 15, expected struct CalEvent with 16 elements"),
            std::string::npos);
  EXPECT_NE(read_error<CalEvent>("true").find("expected struct CalEvent"), std::string::npos);
  EXPECT_NE(read_error<Contact>("7").find("expected struct Contact"), std::string::npos);
}

TEST(RecordsEvents, NegativeNumbersAndEmptyListsAreWritten) {
  CalEvent e;
  e.mailbox_id = -1;
  e.start = -100;
  e.end = -50;
  const std::string text = round_trip(e);
  EXPECT_NE(text.find("\"mailbox_id\":-1,"), std::string::npos);
  EXPECT_NE(text.find("\"start\":-100,\"end\":-50,"), std::string::npos);
  EXPECT_NE(text.find("\"attendees\":[]"), std::string::npos);
  // The closing brace in the searched text shows that categories is the last member written.
  EXPECT_NE(text.find("\"categories\":[]}"), std::string::npos);
}

TEST(RecordsEvents, VisitFieldMatchesWholeNamesWithCase) {
  // The result is the member's position in declared order, counted from 0, so the sixteenth member
  // of the event gives 15. A name that does not match gives nullopt.
  EXPECT_EQ(CalEvent::visit_field("id"), 0u);
  EXPECT_EQ(CalEvent::visit_field("categories"), 15u);
  EXPECT_EQ(CalEvent::visit_field("Subject"), std::nullopt);
  EXPECT_EQ(Contact::visit_field("notes"), 7u);
  EXPECT_EQ(Task::visit_field("due"), 4u);
  EXPECT_EQ(Task::visit_field("Title"), std::nullopt);
}

TEST(RecordsEvents, CloneIsDeep) {
  const CalEvent source = full_event();
  CalEvent copy = source.clone();
  EXPECT_EQ(copy, source);
  // Changing both lists of the copy, one by adding and one by clearing, must leave the source with
  // its two attendees and two categories.
  copy.attendees.push_back({"", "c@example.com"});
  copy.categories.clear();
  EXPECT_EQ(source.attendees.size(), 2u);
  EXPECT_EQ(source.categories.size(), 2u);
}

TEST(RecordsEvents, HasParticipant) {
  const CalEvent e = full_event();
  // Addresses are compared in full, with only ASCII letters folded. An empty address finds nothing
  // here because no participant of full_event() has an empty one.
  struct Case {
    const char* address;
    bool expected;
  } cases[] = {
      {"org@example.com", true},    // organiser, ASCII case folded
      {"BOB@EXAMPLE.COM", true},    // an attendee
      {" bob@example.com", false},  // nothing trimmed
      {"bob@example.com ", false},
      {"Ann", false},  // display names are never consulted
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(e.has_participant(c.address), c.expected) << c.address;

  CalEvent local;
  // An empty address is not a special case: it equals the organizer's empty address and so
  // matches.
  local.organizer = {"", ""};
  EXPECT_TRUE(local.has_participant(""));
  CalEvent accented;
  accented.organizer = {"", "\xC3\xA9ve@example.com"};  // éve
  // The folding works on ASCII letters alone: VE matches ve, but the two bytes of É (C3 89) differ
  // from those of é (C3 A9) and are compared as they are.
  EXPECT_TRUE(accented.has_participant("\xC3\xA9VE@example.com"));
  EXPECT_FALSE(accented.has_participant("\xC3\x89ve@example.com"));  // Éve
}

TEST(RecordsContacts, JsonValueOrdersMembersByName) {
  Contact c = full_contact();
  // The byte FF never occurs in valid UTF-8; it must not keep the value from being built and
  // printed.
  c.notes = "bad \xFF";
  const std::string printed = c.to_json_value().dump();
  // In the order of names company comes first and phones last, whereas the written record starts
  // with id and ends with notes.
  EXPECT_EQ(printed.find("{\"company\":"), 0u) << printed;
  EXPECT_NE(printed.find("\"phones\":[\"+1 555 0100\"]}"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\"mailbox_id\":4"), std::string::npos) << printed;
}

// --- Task ----------------------------------------------------------------------------

TEST(RecordsTasks, DueIsOptional) {
  Task t{"t", 1, "l", "x", std::nullopt, model::Importance::Normal, false, ""};
  const std::string text = round_trip(t);
  EXPECT_NE(text.find("\"due\":null,"), std::string::npos);
  std::string missing = text;
  // The 11 characters are "due":null, with its comma, so the remaining text is still valid JSON. A
  // missing due and a null one both read as no due date.
  missing.erase(missing.find("\"due\":null,"), 11);
  EXPECT_EQ(read_ok<Task>(missing), t);
}

}  // namespace
