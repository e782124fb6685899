// The one-pass readers against the full ones (the answer checks and
// read_events or read_contacts over the parsed reply): whenever they read a
// reply, they must give the very records the full reader gives; they may
// only decline.
#include <gtest/gtest.h>

#include "ews/ews.hpp"
#include "ews/item_texts.hpp"

namespace {

std::optional<std::vector<model::CalEvent>> full_read(const std::string& text) {
  auto answer = ews::judge_answer(200, text, false, false);
  if (!answer.reply.ok()) return std::nullopt;
  return ews::read_events(answer.parsed->doc, 4);
}

std::optional<std::vector<model::Contact>> full_contacts(const std::string& text) {
  auto answer = ews::judge_answer(200, text, false, false);
  if (!answer.reply.ok()) return std::nullopt;
  return ews::read_contacts(answer.parsed->doc, 4);
}

// Fails when a quick reader reads what the full one refuses, or reads it
// differently.
void expect_same(const std::string& text, bool must_read) {
  auto quick = ews::quick_read_events(text, 4);
  if (must_read) {
    ASSERT_TRUE(quick) << text;
  }
  if (quick) {
    auto full = full_read(text);
    ASSERT_TRUE(full) << text;
    EXPECT_EQ(*quick, *full) << text;
  }
  auto contacts = ews::quick_read_contacts(text, 4);
  if (contacts) {
    auto full = full_contacts(text);
    ASSERT_TRUE(full) << text;
    EXPECT_EQ(*contacts, *full) << text;
  }
}

void expect_same_contacts(const std::string& text) {
  auto quick = ews::quick_read_contacts(text, 4);
  ASSERT_TRUE(quick) << text;
  auto full = full_contacts(text);
  ASSERT_TRUE(full) << text;
  EXPECT_EQ(*quick, *full) << text;
}

std::string reply(const std::string& items, const std::string& code = "NoError") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"s\" xmlns:m=\"m\" "
         "xmlns:t=\"t\"><s:Body><m:FindItemResponse><m:ResponseMessages>"
         "<m:FindItemResponseMessage ResponseClass=\"Success\"><m:ResponseCode>" +
         code + "</m:ResponseCode><m:RootFolder><t:Items>" + items +
         "</t:Items></m:RootFolder></m:FindItemResponseMessage></m:ResponseMessages>"
         "</m:FindItemResponse></s:Body></s:Envelope>";
}

std::string item(const std::string& id, const std::string& start, const std::string& more) {
  return "<t:CalendarItem><t:ItemId Id=\"" + id + "\" ChangeKey=\"k\"/><t:Start>" + start +
         "</t:Start><t:End>2024-03-05T18:00:00Z</t:End>" + more + "</t:CalendarItem>";
}

const std::string kFull =
    item("a1", "2024-03-05T16:00:00Z",
         "<t:Subject>Weekly</t:Subject><t:Location>Room 4 https://meet.x.test/j/1</t:Location>"
         "<t:IsAllDayEvent>false</t:IsAllDayEvent><t:LegacyFreeBusyStatus>Tentative"
         "</t:LegacyFreeBusyStatus><t:CalendarItemType>Occurrence</t:CalendarItemType>"
         "<t:MyResponseType>Accept</t:MyResponseType><t:Organizer><t:Mailbox><t:Name>Ann</t:Name>"
         "<t:EmailAddress>ann@x.test</t:EmailAddress></t:Mailbox></t:Organizer>"
         "<t:Categories><t:String>Red</t:String><t:String> </t:String><t:String>Blue</t:String>"
         "</t:Categories>");

TEST(QuickRead, ReadsWhatTheFullReaderReads) {
  const std::string start = "2024-03-05T14:00:00Z";
  const std::string cases[] = {
      kFull + item("a2", start, "") + item("", start, "") + item("a3", "never", ""),
      // Text as the parser gives it: references, whitespace alone, text after
      // a child, the first element of a name at any depth.
      item("b1", start, "<t:Subject>&lt;a &amp; &apos;b&apos;&gt; &quot;c&quot;</t:Subject>"),
      item("b2", start, "<t:Subject> </t:Subject><t:Location>  <t:X/>after</t:Location>"),
      item("b3", start, "<t:Subject><t:X/> <t:Y/>late text</t:Subject>"),
      item("b4", start, "<t:Wrap><t:Subject>deep</t:Subject></t:Wrap><t:Subject>near</t:Subject>"),
      item("b5", start, "<t:Subject>first<t:X/>second</t:Subject>"),
      item("b6", start, "<t:Subject/><t:Subject>second element</t:Subject>"),
      // The organizer's first mailbox, and its first name and address at any
      // depth; a mailbox elsewhere doesn't count.
      item("c1", start,
           "<t:Mailbox><t:Name>Out</t:Name><t:EmailAddress>o@x</t:EmailAddress>"
           "</t:Mailbox><t:Organizer><t:Name>N</t:Name></t:Organizer>"),
      item("c2", start,
           "<t:Organizer><t:Mailbox><t:Deep><t:Name>Bo</t:Name></t:Deep>"
           "<t:EmailAddress>bo@x</t:EmailAddress></t:Mailbox><t:Mailbox><t:Name>"
           "Second</t:Name></t:Mailbox></t:Organizer>"),
      item("c3", start,
           "<t:Organizer><t:Mailbox><t:Name>Only name</t:Name></t:Mailbox>"
           "</t:Organizer><t:Organizer><t:Mailbox><t:Name>N</t:Name><t:EmailAddress>"
           "n@x</t:EmailAddress></t:Mailbox></t:Organizer>"),
      // Categories: the direct children of the first list.
      item("d1", start,
           "<t:Categories><t:String><t:B>inner</t:B> outer </t:String><t:String/>"
           "</t:Categories><t:Categories><t:String>later</t:String></t:Categories>"),
      item("d2", start, "<t:Categories><t:Subject>both</t:Subject></t:Categories>"),
      // Attributes in every allowed form; the first Id counts.
      "<t:CalendarItem><t:ItemId  Id = 'e1'  Id=\"no\" /><t:Start>" + start +
          "</t:Start><t:End >2024-03-05T18:00:00Z</t:End ></t:CalendarItem>",
      "<t:CalendarItem><t:ItemId ChangeKey=\"k\"/><t:Start>" + start +
          "</t:Start><t:End>2024-03-05T18:00:00Z</t:End></t:CalendarItem>",
      // Names of a field's length but not its name, and very long ones.
      item("b7", start,
           "<t:Subjecs>no</t:Subjecs><t:Locatiom>no</t:Locatiom><t:Mailbox>no</t:Mailbox>"
           "<t:" +
               std::string(40, 'S') + ">no</t:" + std::string(40, 'S') +
               "><t:Subject>yes</t:Subject>"),
      // Ids and names as servers write them: long values with the other
      // quote and '>' inside, several colons, digits, '-' and '.'.
      "<t:CalendarItem><t:ItemId Id=\"" + std::string(150, 'A') + "'>=\" ChangeKey='k\"2'/>"
          "<t:Start>" + start + "</t:Start><t:End>2024-03-05T18:00:00Z</t:End><a:b:Subject>"
          "colons</a:b:Subject><t:X-1.b2 v=\"1\">x</t:X-1.b2></t:CalendarItem>",
      // Items anywhere, with other text around them.
      "\n  " + kFull + "\n  ",
  };
  for (const auto& items : cases) {
    expect_same(reply(items), true);
    // The same without the declaration and with its line breaks.
    std::string text = reply(items);
    expect_same(text.substr(text.find("?>") + 2), true);
  }
}

// Both readers give the events by start, those of one start in the reply's
// order; a reply already in order stays as it is.
TEST(QuickRead, EventsComeByStartTiesInReplyOrder) {
  auto at = [](int hour) { return "2024-03-05T" + std::to_string(10 + hour) + ":00:00Z"; };
  const struct {
    std::vector<std::pair<const char*, int>> items;  // id and start hour, in reply order
    std::vector<const char*> read;
  } cases[] = {
      {{{"a", 1}, {"b", 2}, {"c", 3}}, {"a", "b", "c"}},
      {{{"c", 3}, {"b", 2}, {"a", 1}}, {"a", "b", "c"}},
      {{{"x", 2}, {"y", 1}, {"z", 2}, {"w", 1}, {"v", 0}}, {"v", "y", "w", "x", "z"}},
      {{{"p", 1}, {"q", 1}, {"r", 1}}, {"p", "q", "r"}},
  };
  for (const auto& c : cases) {
    std::string items;
    for (const auto& [id, hour] : c.items) items += item(id, at(hour), "");
    auto quick = ews::quick_read_events(reply(items), 4);
    ASSERT_TRUE(quick) << items;
    std::vector<std::string> ids;
    for (const auto& e : *quick) ids.push_back(e.id);
    EXPECT_EQ(ids, std::vector<std::string>(c.read.begin(), c.read.end())) << items;
    expect_same(reply(items), true);
  }
}

TEST(QuickRead, DeclinesWhatItDoesNotFollow) {
  const std::string start = "2024-03-05T14:00:00Z";
  const std::string declined[] = {
      reply(kFull, "ErrorServerBusy"),
      reply(kFull, " NoError"),
      reply(kFull + "<s:Fault><faultstring>no</faultstring></s:Fault>"),
      "<r>" + kFull + "</r>",  // no ResponseCode: not an EWS reply
      reply(item("f1", start, "<t:Subject><!-- note -->x</t:Subject>")),
      reply(item("f2", start, "<t:Subject><![CDATA[x]]></t:Subject>")),
      reply(item("f3", start, "<t:Subject>&#65;</t:Subject>")),
      reply(item("f4", start, "<t:Subject>&nbsp;</t:Subject>")),
      reply(item("f5", start, "<t:Subject>a\r\nb</t:Subject>")),
      reply(item("f6", start, "<t:CalendarItem/>")),
      reply(item("f&amp;7", start, "")),
      reply(kFull) + "<extra/>",
      reply(kFull) + "text",
      "\xEF\xBB\xBF" + reply(kFull),
      "<!DOCTYPE r [<!ENTITY x \"y\">]>" + reply(kFull),
      reply(item("f8", start, "<?pi x?>")),
      reply(item("f9", start, "<t:Subject a=b>x</t:Subject>")),
      reply(item("f10", start, "<t:Subject a=\"1\"b=\"2\">x</t:Subject>")),
      reply(item("f11", start, "<t:Subject>x</t:Subjec>")),
      // A NUL byte would end a name or a value early.
      reply(item("f12", start, std::string("<t:Subj\0ect>x</t:Subject>", 25))),
      reply(item(std::string("f1\0", 3), start, "")),
  };
  for (const auto& text : declined) {
    EXPECT_FALSE(ews::quick_read_events(text, 4)) << text;
    expect_same(text, false);
  }
}

TEST(QuickRead, Contacts) {
  const std::string cases[] = {
      "<t:Contact><t:ItemId Id=\"c1\"/><t:DisplayName></t:DisplayName><t:GivenName>Ann"
      "</t:GivenName></t:Contact><t:Contact><t:ItemId Id=\"c2\"/><t:EmailAddresses><t:Entry "
      "Key=\"EmailAddress1\"> </t:Entry><t:Entry Key=\"EmailAddress2\">b@x.test</t:Entry>"
      "</t:EmailAddresses><t:PhoneNumbers><t:Entry Key=\"MobilePhone\">555</t:Entry>"
      "</t:PhoneNumbers></t:Contact><t:Contact><t:ItemId Id=\"c3\"/><t:GivenName>Ann"
      "</t:GivenName><t:Surname>Lee</t:Surname><t:Body>notes &amp; more</t:Body></t:Contact>"
      "<t:Contact><t:DisplayName>no id</t:DisplayName></t:Contact>",
      "<t:Contact><t:ItemId Id=\"d1\"/><t:Wrap><t:EmailAddresses><t:Entry><t:X/>late"
      "</t:Entry></t:EmailAddresses></t:Wrap><t:EmailAddresses><t:Entry>second</t:Entry>"
      "</t:EmailAddresses><t:CompanyName> Co </t:CompanyName><t:JobTitle/></t:Contact>",
  };
  for (const auto& items : cases) expect_same_contacts(reply(items));
  EXPECT_FALSE(ews::quick_read_contacts(reply("<t:Contact><t:Contact/></t:Contact>"), 4));
}

// Every prefix of a reply, and every byte of it replaced by each character
// that matters to the markup: the quick reader declines or agrees.
TEST(QuickRead, CutAndChangedReplies) {
  const std::string text = reply(
      kFull + item("g1", "2024-03-05T14:00:00Z", "<t:Subject a='&amp;'>x &amp; y</t:Subject>"));
  for (size_t n = 0; n < text.size(); ++n) expect_same(text.substr(0, n), false);
  for (size_t at = 0; at < text.size(); ++at)
    for (char c : std::string("<>/&;\"'=! \t\nx:?")) {
      std::string changed = text;
      changed[at] = c;
      expect_same(changed, false);
      if (HasFatalFailure()) return;
    }
}

// A reply handed over in two pieces at every place it can be cut (inside a
// name, an attribute value, a reference, between '<' and '/'), and one byte
// at a time: the records are those of the whole reply, read here or on a
// thread of their own.
TEST(QuickRead, RepliesCutIntoPieces) {
  const std::string text =
      reply(kFull + item("h1", "2024-03-05T14:00:00Z",
                         "<t:Subject>a &amp; b</t:Subject><t:Location> </t:Location>"));
  auto whole = ews::quick_read_events(text, 4);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->size(), 2u);
  for (size_t own_thread_from : {size_t(-1), size_t(0)}) {
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      ews::OnePass<model::CalEvent> pass(4, own_thread_from);
      pass.head(200, text.size());
      pass.take(std::string_view(text).substr(0, cut));
      pass.take(std::string_view(text).substr(cut));
      auto read = pass.finish();
      ASSERT_TRUE(read) << cut;
      EXPECT_EQ(*read, *whole) << cut;
      EXPECT_EQ(pass.take_text(), text);
    }
    ews::OnePass<model::CalEvent> bytes(4, own_thread_from);
    bytes.head(200, std::nullopt);
    for (char c : text) bytes.take(std::string_view(&c, 1));
    auto read = bytes.finish();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *whole);
  }
}

// A reply larger than the pieces the reading thread is handed at a time,
// in pieces that cut its batches anywhere: read as the full reader reads it
// whether or not its length is announced, declined with every byte kept, and
// dropped part way when the transfer fails; contacts the same way.
TEST(QuickRead, LargeRepliesOnTheirOwnThread) {
  constexpr size_t kThreadFrom = 256 * 1024;
  std::string items;
  for (int i = 0; i < 3000; ++i)
    items += i % 7 == 0 ? kFull
                        : item("L" + std::to_string(i),
                               "2024-03-05T1" + std::to_string(i % 10) + ":00:00Z",
                               "<t:Subject>s &amp; " + std::to_string(i) + "</t:Subject>");
  const std::string text = reply(items);
  ASSERT_GT(text.size(), kThreadFrom);
  auto full = full_read(text);
  ASSERT_TRUE(full);
  std::string declined = text;
  declined.insert(declined.size() - 40, "<!-- x -->");
  auto feed = [](auto& pass, std::string_view all) {
    for (size_t at = 0; at < all.size(); at += 997) pass.take(all.substr(at, 997));
  };
  for (std::optional<size_t> length :
       {std::optional<size_t>(text.size()), std::optional<size_t>()}) {
    ews::OnePass<model::CalEvent> pass(4, kThreadFrom);
    pass.head(200, length);
    feed(pass, text);
    auto read = pass.finish();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *full);
    EXPECT_EQ(pass.take_text(), text);

    ews::OnePass<model::CalEvent> refused(4, kThreadFrom);
    refused.head(200, length);
    feed(refused, declined);
    EXPECT_FALSE(refused.finish());
    EXPECT_EQ(refused.take_text(), declined);
  }
  ews::OnePass<model::CalEvent> cut_short(4, kThreadFrom);
  cut_short.head(200, std::nullopt);
  feed(cut_short, std::string_view(text).substr(0, text.size() / 2));

  std::string contacts;
  for (int i = 0; i < 4000; ++i)
    contacts += "<t:Contact><t:ItemId Id=\"C" + std::to_string(i) +
                "\"/><t:EmailAddresses><t:Entry>p" + std::to_string(i) +
                "@x.test</t:Entry></t:EmailAddresses><t:Surname>S &amp; " + std::to_string(i) +
                "</t:Surname></t:Contact>";
  const std::string contact_text = reply(contacts);
  ASSERT_GT(contact_text.size(), kThreadFrom);
  ews::OnePass<model::Contact> contact_pass(4, kThreadFrom);
  contact_pass.head(200, contact_text.size());
  feed(contact_pass, contact_text);
  auto read_contacts = contact_pass.finish();
  ASSERT_TRUE(read_contacts);
  EXPECT_EQ(*read_contacts, *full_contacts(contact_text));
}

// An answer that isn't a 2xx is only kept, for the answer checks.
TEST(QuickRead, AnErrorStatusIsKeptNotRead) {
  const std::string text = reply(kFull);
  ews::OnePass<model::CalEvent> pass(4);
  pass.head(500, std::nullopt);
  pass.take(text);
  EXPECT_FALSE(pass.finish());
  EXPECT_EQ(pass.take_text(), text);
}

}  // namespace
