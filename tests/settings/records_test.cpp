/*
 * Pins the JSON form of the stored settings records: literals are read into records, compared with
 * aggregates, and written out again against the exact expected text. A record can be read from an
 * object or from an array in member order, but it is written as an object. The error tables pair a
 * bad text with a fragment of the message expected for it, and an empty fragment pins no wording.
 * Member order, defaults and escaping are part of the contract, so changing a record's members or
 * their order breaks the literals here.
 */
#include <gmock/gmock.h>

#include "helpers.hpp"
#include "settings/accounts.hpp"
#include "settings/autolabel.hpp"
#include "settings/rules.hpp"
#include "settings/signatures.hpp"
#include "settings/snippets.hpp"

using namespace settings_test;
using namespace settings;
using ::testing::HasSubstr;

namespace {

// --- signatures ---------------------------------------------------------------

TEST(SignatureSet, WrittenCompactAndReadBack) {
  // The keys of new_mail are given as 12 then -3 and come out as "-3" then "12". The written order
  // is therefore ascending by key and does not depend on insertion, which keeps the text stable
  // from one save to the next.
  Prefs p{{{"s1", "Work", "<p>Kind \"regards\"</p>"}, {"s2", "Short", ""}},
          {{12, "s1"}, {-3, ""}},
          {{12, "server"}}};
  const std::string text = write(p);
  EXPECT_EQ(
      text,
      R"({"items":[{"id":"s1","name":"Work","html":"<p>Kind \"regards\"</p>"},)"
      R"({"id":"s2","name":"Short","html":""}],"new_mail":{"-3":"","12":"s1"},"replies":{"12":"server"}})");
  EXPECT_EQ(read_ok<Prefs>(text), p);

  // Of the three members, items alone is required. The two maps default to empty when left out,
  // yet are written as {}, so a short input grows to its full form after one read and write.
  auto only_items = read_ok<Prefs>(R"({"items":[]})");
  EXPECT_EQ(only_items, Prefs{});
  EXPECT_EQ(write(only_items), R"({"items":[],"new_mail":{},"replies":{}})");
  // Array form, from the outside in: the record, its first member items, then one signature of
  // three strings. The two maps may be missing at the end of the array just as they may from an
  // object.
  EXPECT_EQ(read_ok<Prefs>(R"([[["s1","n","h"]]])").items.size(), 1u);
  // Repeats are treated in two ways. A list keeps both signatures with id s1, while a repeated map
  // key keeps the last value, so account 1 ends with "b". A repeated member name of the record
  // itself is an error, as the next test shows.
  auto dup = read_ok<Prefs>(
      R"({"items":[{"id":"s1","name":"a","html":"1"},{"id":"s1","name":"b","html":"2"}],"new_mail":{"1":"a","1":"b"}})");
  EXPECT_EQ(dup.items.size(), 2u);
  EXPECT_EQ(dup.new_mail.at(1), "b");
}

TEST(SignatureSet, ReadingErrors) {
  // Map keys are parsed as numbers inside quotes, and this decides the message: "abc" does not
  // start a number, "12a" reads 12 and then lacks the closing quote, and "1.5" is a whole number
  // token of the wrong type. Null is not taken as an absent value, even for members that have a
  // default.
  expect_errors<Prefs>({
      {R"({"new_mail":{}})", "missing field `items`"},
      {R"({"items":[{"id":"s1","name":"n"}]})", "missing field `html`"},
      {R"({"items":null})", "invalid type: null, expected a sequence"},
      {R"({"items":[],"replies":null})", "invalid type: null, expected a map"},
      {R"({"items":[],"new_mail":{"abc":"s1"}})", "expected key to be a number in quotes"},
      {R"({"items":[],"new_mail":{"12a":"s1"}})", "expected `\"`"},
      {R"({"items":[],"new_mail":{"1.5":"s1"}})", "floating point `1.5`, expected i64"},
      {R"({"items":[],"new_mail":{"1":null}})", "invalid type: null, expected a string"},
      {R"({"items":[],"items":[]})", "duplicate field `items`"},
      {R"([])", "invalid length 0, expected struct Prefs with 3 elements"},
      {R"([[],{},{},1])", ""},
      {R"("x")", "expected struct Prefs"},
      {R"({"items":[["s1","n"]]})", "struct Signature with 3 elements"},
      {R"({"items":[1]})", "expected struct Signature"},
  });
}

// --- accounts -----------------------------------------------------------------

constexpr const char* kAccount =
    R"({"provider":"imap","imap_host":"imap.example.org","imap_port":993,"imap_security":"tls",)"
    R"("smtp_host":"smtp.example.org","smtp_port":465,"smtp_security":"STARTTLS","username":"me@example.org",)"
    R"("smtp_saves_sent":false})";

// Nine of the eleven members are in the input. The last two, ews_url and shared_of, default to
// empty strings and are still written, so the output is longer than the input.
TEST(MailAccounts, ReadDefaultsAndWriteAllElevenMembers) {
  auto a = read_ok<Account>(kAccount);
  EXPECT_EQ(a.smtp_security, "STARTTLS");  // kept as read; only "starttls" means STARTTLS
  EXPECT_EQ(a.ews_url, "");
  EXPECT_EQ(a.shared_of, "");
  EXPECT_EQ(
      write(a),
      R"({"provider":"imap","imap_host":"imap.example.org","imap_port":993,"imap_security":"tls",)"
      R"("smtp_host":"smtp.example.org","smtp_port":465,"smtp_security":"STARTTLS","username":"me@example.org",)"
      R"("smtp_saves_sent":false,"ews_url":"","shared_of":""})");

  // Position 1 is just after the opening brace, so the extra member comes first. Unknown members
  // are skipped while reading, so the value has no field to live in and cannot return when the
  // record is written.
  std::string with_password = kAccount;
  with_password.insert(1, R"("password":"hunter2",)");
  EXPECT_THAT(write(read_ok<Account>(with_password)), testing::Not(HasSubstr("hunter2")));
  // The ports 0 and 65535 are the two ends of the unsigned 16-bit range, and both are accepted.
  // Nine elements are enough, because the two missing at the end have defaults.
  EXPECT_EQ(read_ok<Account>(R"(["imap","h",0,"tls","s",65535,"tls","u",true])"),
            (Account{"imap", "h", 0, "tls", "s", 65535, "tls", "u", true, "", ""}));

  auto registry =
      read_accounts(std::string(R"({"Me@Example.org":)") + kAccount + R"(,"b@x":)" + kAccount +
                    R"(,"b@x":)" + R"(["imap","later",1,"tls","s",2,"tls","u",true]})");
  ASSERT_TRUE(registry.ok()) << registry.error().full();
  EXPECT_EQ(registry->size(), 2u);
  EXPECT_EQ(registry->at("b@x").imap_host, "later");
  EXPECT_TRUE(registry->count("Me@Example.org"));
  EXPECT_EQ(*read_accounts(write_accounts(*registry)), *registry);
}

TEST(MailAccounts, ReadingErrors) {
  // Returns kAccount with one member's value replaced, or with the member appended before the
  // closing brace if it is absent. The old value is taken to end at the next comma or brace, which
  // holds because no value in kAccount contains either. The new value is spliced in as raw JSON,
  // so it can even carry a second member, as the duplicate provider case does.
  auto with = [](const char* member, const char* value) {
    std::string t = kAccount;
    auto at = t.find(std::string("\"") + member + "\":");
    if (at == std::string::npos)
      return t.substr(0, t.size() - 1) + ",\"" + member + "\":" + value + "}";
    auto end = t.find_first_of(",}", t.find(':', at) + 1);
    return t.substr(0, t.find(':', at) + 1) + value + t.substr(end);
  };
  // smtp_saves_sent is the last member of kAccount, so cutting at the comma before it and adding a
  // brace leaves valid JSON that lacks just this one.
  std::string without_saves = kAccount;
  without_saves = without_saves.substr(0, without_saves.find(",\"smtp_saves_sent\"")) + "}";
  expect_errors<Account>({
      {without_saves, "missing field `smtp_saves_sent`"},
      {with("imap_port", "65536"), "invalid value: integer `65536`, expected u16"},
      {with("imap_port", "-1"), "expected u16"},
      {with("imap_port", "993.0"), "invalid type: floating point"},
      {with("imap_port", "\"993\""), "invalid type: string \"993\", expected u16"},
      {with("ews_url", "null"), "invalid type: null, expected a string"},
      {with("smtp_saves_sent", "0"), "expected a boolean"},
      {with("provider", "\"imap\",\"provider\":\"x\""), "duplicate field `provider`"},
      {R"(["imap","h",0,"tls","s",1,"tls","u"])",
       "invalid length 8, expected struct Account with 11 elements"},
      {R"(["imap","h",0,"tls","s",1,"tls","u",true,"","",""])", ""},
      {"true", "expected struct Account"},
  });
  // The same splice with good values must succeed. This shows that the failures above come from
  // the values and not from the way the text is built.
  EXPECT_TRUE(read_ok<Account>(with("smtp_saves_sent", "true")).smtp_saves_sent);
  EXPECT_EQ(read_ok<Account>(with("imap_port", "0")).imap_port, 0);

  // One bad entry fails the whole registry: a@x is complete, but the empty object for b@x lacks
  // required members, and no partial result is returned.
  auto broken = read_accounts(std::string(R"({"a@x":)") + kAccount + R"(,"b@x":{}})");
  EXPECT_FALSE(broken.ok());
}

// The matcher gives the zero-based position of a member in written order: provider is 0,
// smtp_saves_sent 8 and shared_of 10. Names must match exactly, so a prefix, a trailing space,
// another letter case and the empty name all give kIgnore.
TEST(MailAccounts, FieldMatcher) {
  EXPECT_EQ(Account::visit_field("provider"), 0u);
  EXPECT_EQ(Account::visit_field("smtp_saves_sent"), 8u);
  EXPECT_EQ(Account::visit_field("shared_of"), 10u);
  for (const char* other : {"smtp_saves", "imap_port ", "Provider", ""})
    EXPECT_EQ(Account::visit_field(other), Account::kIgnore) << other;
}

// --- snippets -----------------------------------------------------------------

TEST(Snippets, ReadWriteAndTeamSnippetsStayOut) {
  // Here id, name and body are given, and the four strings between name and body default to empty.
  // The bool at the end of the aggregate is no part of the JSON: it is not written, and a record
  // read from text has it false.
  auto s = read_ok<Snippet>(R"({"id":"s1","name":"Thanks","body":"Thank you, {first_name}!"})");
  EXPECT_EQ(s, (Snippet{"s1", "Thanks", "", "", "", "", "Thank you, {first_name}!", false}));
  EXPECT_EQ(
      write(s),
      R"({"id":"s1","name":"Thanks","shortcut":"","subject":"","cc":"","bcc":"","body":"Thank you, {first_name}!"})");
  EXPECT_EQ(read_ok<Snippet>(R"(["a","b","c","d","e","f","g"])"),
            (Snippet{"a", "b", "c", "d", "e", "f", "g", false}));

  // The last value is true for the team snippet alone, and write_own_snippets leaves such snippets
  // out. The others keep the order they were passed in, whether the team snippet stands between
  // them or first.
  Snippet team{"t1", "Team", "", "", "", "", "shared", true};
  Snippet own2{"s2", "Two", "two", "", "", "", "2", false};
  EXPECT_EQ(write_own_snippets({s, team, own2}), "[" + write(s) + "," + write(own2) + "]");
  auto back = read_ok<std::vector<Snippet>>(write_own_snippets({team, own2, s}));
  EXPECT_EQ(back, (std::vector<Snippet>{own2, s}));

  expect_errors<std::vector<Snippet>>({
      {R"([{"id":"s1","name":"n","body":"b"},{"id":"s2","name":"n"}])", "missing field `body`"},
      {R"([{"id":"s1","name":"n","body":"b","cc":null}])", "invalid type: null, expected a string"},
      // Elements 2 to 5 may be left out; the first one that may not is named.
      {R"([["a","b"]])", "invalid length 6, expected struct Snippet with 7 elements"},
      {R"([["a"]])", "invalid length 1, expected struct Snippet with 7 elements"},
      {R"([["a","b","c","d","e","f","g","h"]])", ""},
      {R"({"id":"s1"})", "expected a sequence"},
  });
  // Two identical snippets both survive. The reader does not check ids for uniqueness, so code
  // that needs unique ids has to check them itself.
  EXPECT_EQ(read_ok<std::vector<Snippet>>(
                R"([{"id":"x","name":"a","body":""},{"id":"x","name":"a","body":""}])")
                .size(),
            2u);
}

TEST(Snippets, FieldMatcher) {
  // The positions 2 to 5 belong to the optional strings, which puts body at 6. The name from_team
  // gives kIgnore, so a stored text cannot mark a snippet as a team one.
  EXPECT_EQ(Snippet::visit_field("id"), 0u);
  EXPECT_EQ(Snippet::visit_field("body"), 6u);
  for (const char* other : {"Body", "shortcuts", "from_team"})
    EXPECT_EQ(Snippet::visit_field(other), Snippet::kIgnore) << other;
}

// --- tags, rules, rule log ------------------------------------------------------

TEST(Tags, ReadWriteAndList) {
  EXPECT_EQ(read_ok<Tag>(R"({"name":"VIP","color":-1})"), (Tag{"VIP", -1, ""}));
  // The name holds a quote, a newline and a backslash, the characters that must be escaped for the
  // text to stay valid JSON. The next line checks that reading undoes the escapes exactly.
  EXPECT_EQ(write(Tag{"A \"b\"\n\\", 99, "t1"}), R"({"name":"A \"b\"\n\\","color":99,"id":"t1"})");
  EXPECT_EQ(read_ok<Tag>(write(Tag{"A \"b\"\n\\", 99, "t1"})), (Tag{"A \"b\"\n\\", 99, "t1"}));
  EXPECT_EQ(read_ok<Tag>(R"(["x",2147483647])"), (Tag{"x", 2147483647, ""}));
  EXPECT_EQ(write_tag_list_json({}), "[]");
  // The list is written in the order given, b before a, without sorting. The color is limited only
  // by its type, so the lowest 32-bit value passes, while 2147483648 below is one above the
  // highest and is refused.
  EXPECT_EQ(write_tag_list_json({{"b", 1, ""}, {"a", -2147483648, "x"}}),
            R"([{"name":"b","color":1,"id":""},{"name":"a","color":-2147483648,"id":"x"}])");
  expect_errors<Tag>({
      {R"({"name":"x","color":1,"id":null})", "invalid type: null"},
      {R"({"name":"x","color":2147483648})", "expected i32"},
      {R"({"name":"x","color":3.5})", "floating point"},
      {R"({"color":1})", "missing field `name`"},
      {R"(["x"])", "invalid length 1, expected struct Tag with 3 elements"},
      {R"(null)", "expected struct Tag"},
  });
}

TEST(Rules, DefaultsAndLeftOutMailboxAddresses) {
  // The actions member must be present but may be an empty object, whose members then take their
  // defaults. An empty mailboxes list is written as [], whereas an empty mailbox_addrs is left out
  // of the text, and reading that text still gives an equal rule.
  auto r = read_ok<Rule>(
      R"({"id":"r1","name":"News","enabled":true,"query":"from:news","actions":{},"extra":1})");
  EXPECT_EQ(r, (Rule{"r1", "News", true, "from:news", {}, {}, false, 0, false, "", {}}));
  const std::string text = write(r);
  EXPECT_EQ(
      text,
      R"({"id":"r1","name":"News","enabled":true,"query":"from:news","mailboxes":[],)"
      R"("actions":{"dest":"Stay","mark_read":false,"flag":false,"category":"","forward_to":"","mute":false},)"
      R"("stop":false,"hits":0,"server":false,"server_id":""})");
  EXPECT_EQ(read_ok<Rule>(text), r);

  // Gives the optional members values other than their defaults, so one lost on the way would show
  // in the round trip. The hits value is the largest unsigned 64-bit number and must be written
  // digit for digit; a detour through a double would round it.
  Rule full{"r2",        "All",         false,
            "is:unread", {3, -4},       {{Dest::Move{"AQMk"}}, true, true, "VIP", "x@y", true},
            true,        UINT64_MAX,    true,
            "srv",       {"a@x", "b@y"}};
  const std::string full_text = write(full);
  EXPECT_THAT(full_text, HasSubstr(R"("mailboxes":[3,-4])"));
  EXPECT_THAT(full_text, HasSubstr(R"("dest":{"Move":"AQMk"})"));
  EXPECT_THAT(
      full_text,
      HasSubstr(
          R"("hits":18446744073709551615,"server":true,"server_id":"srv","mailbox_addrs":["a@x","b@y"]})"));
  EXPECT_EQ(read_ok<Rule>(full_text), full);
  // In array form mailboxes is the fifth element and actions the sixth, so the last [] is an empty
  // set of actions. Leaving it out gives the "invalid length 5" error below, since actions is
  // required.
  EXPECT_EQ(read_ok<Rule>(R"(["r","n",true,"q",[],[]])").actions, Actions{});

  expect_errors<Rule>({
      {R"({"id":"r","name":"n","query":"q","actions":{}})", "missing field `enabled`"},
      {R"({"id":"r","name":"n","enabled":true,"query":"q","actions":{},"hits":-1})",
       "expected u64"},
      {R"({"id":"r","name":"n","enabled":true,"query":"q","actions":{},"mailboxes":[1.5]})",
       "floating point"},
      {R"(["r","n",true,"q",[]])", "invalid length 5, expected struct Rule with 11 elements"},
      {R"({"id":"r","name":"n","enabled":true,"query":"q","actions":null})",
       "expected struct Actions"},
  });
}

TEST(Rules, DestForms) {
  // Wraps a destination in an otherwise empty Actions object. It returns the result itself and not
  // the record, so the same helper serves the cases that must fail.
  auto dest = [](const std::string& d) {
    return settings::read_record<Actions>(R"({"dest":)" + d + "}");
  };
  // A destination without data may be a bare name or an object with that name and null. Both read
  // the same, and the bare name is what gets written, as Archive shows. Move carries a folder, so
  // it needs the object form with a string.
  EXPECT_EQ(dest(R"("Stay")")->dest, Dest{});
  EXPECT_EQ(dest(R"({"Stay":null})")->dest, Dest{});
  EXPECT_EQ(dest(R"({"Move":"f1"})")->dest, Dest{Dest::Move{"f1"}});
  EXPECT_EQ(write(dest(R"({"Archive":null})")->dest), R"("Archive")");
  EXPECT_EQ(dest(R"("Delete")")->dest, Dest{Dest::Delete{}});
  struct Case {
    const char* text;
    // An empty string here means that the case must fail with any message, because HasSubstr("")
    // matches every text.
    const char* error;
  } cases[] = {
      {R"("Move")", "unit variant, expected newtype variant"},
      {R"({"Move":null})", "expected a string"},
      {R"("stay")", "unknown variant `stay`, expected one of `Stay`, `Move`, `Archive`, `Delete`"},
      {R"({"Move":"f","Stay":null})", ""},
      {R"({})", ""},
      {R"(null)", ""},
      {R"(1)", ""},
      {R"(["Stay"])", ""},
  };
  // The ASSERT comes before the call to error(), so a case that wrongly succeeds ends the test
  // there and error() is not asked of a good result.
  for (const auto& c : cases) {
    auto r = dest(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_THAT(r.error().full(), HasSubstr(c.error)) << c.text;
  }
  // No element is required in the array form of Actions. With two elements, the first sets dest
  // and the second mark_read, and the rest stay at their defaults.
  EXPECT_EQ(read_ok<Actions>("[]"), Actions{});
  EXPECT_EQ(read_ok<Actions>(R"(["Archive",true])"), (Actions{{Dest::Archive{}}, true}));
}

// The diagnostic text is not JSON: member names are bare and Move shows its folder in parentheses.
// Strings are still quoted and escaped, so the single backslash in V\IP is printed as two.
TEST(Rules, ActionsDiagnosticText) {
  EXPECT_EQ(
      debug_text(Actions{}),
      R"(Actions { dest: Stay, mark_read: false, flag: false, category: "", forward_to: "", mute: false })");
  EXPECT_EQ(
      debug_text(Actions{{Dest::Move{"a\"b"}}, true, false, "V\\IP", "x@y", true}),
      R"(Actions { dest: Move("a\"b"), mark_read: true, flag: false, category: "V\\IP", forward_to: "x@y", mute: true })");
}

// A log entry has no optional members, so an array must hold four elements. The time is a signed
// number, and quoted digits are not converted to it.
TEST(RuleLog, Entries) {
  EXPECT_EQ(read_ok<LogEntry>(R"({"at":-10,"rule":"r","subject":"s","from":"f"})").at, -10);
  EXPECT_EQ(write(LogEntry{5, "r", "s", "f"}), R"({"at":5,"rule":"r","subject":"s","from":"f"})");
  expect_errors<LogEntry>({
      {R"({"at":1,"rule":"r","subject":"s"})", "missing field `from`"},
      {R"([1,"r","s"])", "struct LogEntry with 4 elements"},
      {R"({"at":"1","rule":"r","subject":"s","from":"f"})", "expected i64"},
  });
}

// --- auto-label and auto-draft --------------------------------------------------

TEST(AutoLabel, EmptyObjectGivesTheStandardLabels) {
  auto c = read_ok<AutoLabelConfig>("{}");
  EXPECT_FALSE(c.enabled);
  EXPECT_EQ(c.since, 0);
  // An ASSERT, because the loop below indexes five labels and must not run on a shorter list.
  ASSERT_EQ(c.labels.size(), 5u);
  // The three arrays run in parallel: index 1 is the label with id pitch, name "Cold pitch" and
  // color 0. The order counts too, since labels are compared by position.
  const char* ids[] = {"marketing", "pitch", "social", "news", "receipts"};
  const char* names[] = {"Marketing", "Cold pitch", "Social", "News", "Receipts"};
  const int32_t colors[] = {1, 0, 7, 4, 3};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(c.labels[i].id, ids[i]);
    EXPECT_EQ(c.labels[i].name, names[i]);
    EXPECT_EQ(c.labels[i].color, colors[i]);
    EXPECT_TRUE(c.labels[i].enabled);
    EXPECT_EQ(c.labels[i].action, LabelAction::Tag);
    EXPECT_FALSE(c.labels[i].description.empty());
  }
  const std::string text = write(c);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. It
  // stops where the first description begins, and so the wording of the descriptions can change
  // without breaking the test.
  EXPECT_EQ(
      text.rfind(
          R"({"enabled":false,"since":0,"labels":[{"id":"marketing","name":"Marketing","description":")",
          0),
      0u);
  EXPECT_EQ(read_ok<AutoLabelConfig>(text), c);
  EXPECT_EQ(read_ok<AutoLabelConfig>("[]"), c);
  // The standard labels stand in for a missing member, not for an empty one. A stored empty list
  // stays empty, so labels that were removed do not come back on the next read.
  EXPECT_TRUE(read_ok<AutoLabelConfig>(R"({"labels":[]})").labels.empty());
  EXPECT_TRUE(read_ok<AutoLabelConfig>(R"([true,5,[]])").labels.empty());
}

TEST(AutoLabel, LabelsAndActions) {
  // Three strings are required. The others default to enabled, plain tagging and color 0, and the
  // unknown member x is skipped together with its object.
  auto l = read_ok<Label>(R"({"id":"c1","name":"Travel","description":"Trips","x":{}})");
  EXPECT_EQ(l, (Label{"c1", "Travel", "Trips", true, LabelAction::Tag, 0}));
  EXPECT_EQ(
      write(l),
      R"({"id":"c1","name":"Travel","description":"Trips","enabled":true,"action":"Tag","color":0})");
  EXPECT_FALSE(
      read_ok<Label>(R"({"id":"c1","name":"T","description":"","enabled":false})").enabled);
  EXPECT_EQ(read_ok<Label>(R"({"id":"c1","name":"T","description":"","action":"TagRead"})").action,
            LabelAction::TagRead);
  // The object form with null is accepted for an action as it is for a rule's destination, and it
  // is written back as the bare name.
  auto obj = read_ok<Label>(R"({"id":"c1","name":"T","description":"","action":{"TagRead":null}})");
  EXPECT_EQ(obj.action, LabelAction::TagRead);
  EXPECT_THAT(write(obj), HasSubstr(R"("action":"TagRead")"));
  EXPECT_EQ(read_ok<Label>(R"(["c1","T","d",true,"TagArchive",-7])").color, -7);

  expect_errors<Label>({
      {R"({"id":"c1","name":"T","description":"","enabled":null})", "invalid type: null"},
      {R"({"id":"c1","name":"T","description":"","action":"tagread"})",
       "unknown variant `tagread`"},
      {R"({"id":"c1","name":"T","description":"","action":"Read"})", "unknown variant `Read`"},
      {R"({"id":"c1","name":"T","description":"","action":"Archive"})", "unknown variant"},
      {R"({"id":"c1","name":"T","description":"","action":{"Tag":null,"TagRead":null}})", ""},
      {R"({"id":"c1","name":"T","description":"","action":{}})", ""},
      {R"({"id":"c1","name":"T","description":"","action":null})", ""},
      {R"({"id":"c1","name":"T"})", "missing field `description`"},
      {R"(["c1","T"])", "invalid length 2, expected struct Label with 6 elements"},
  });
  // The first label is good and the second has a color one above the 32-bit maximum. The fault in
  // one label fails the whole configuration and does not fall back to the standard labels.
  EXPECT_THAT(
      read_error<AutoLabelConfig>(
          R"({"labels":[{"id":"a","name":"A","description":""},{"id":"b","name":"B","description":"","color":2147483648}]})"),
      HasSubstr("expected i32"));
  EXPECT_THAT(read_error<AutoLabelConfig>(R"({"labels":null})"), HasSubstr("invalid type: null"));
  // The message says "struct Config" although the C++ type is AutoLabelConfig. AutoDraftConfig
  // uses the same name in its messages, so the text alone does not tell which of the two failed.
  EXPECT_THAT(read_error<AutoLabelConfig>(R"(5)"), HasSubstr("expected struct Config"));
}

// Neither member has a default, so {} is an error here, unlike for the auto-label settings. With
// both missing, the message names enabled, the first in member order.
TEST(AutoDraft, BothFieldsRequired) {
  EXPECT_EQ(read_ok<AutoDraftConfig>(R"({"since":-1,"enabled":true,"x":0})"),
            (AutoDraftConfig{true, -1}));
  EXPECT_EQ(write(AutoDraftConfig{true, 7}), R"({"enabled":true,"since":7})");
  expect_errors<AutoDraftConfig>({
      {R"({"enabled":true})", "missing field `since`"},
      {R"({})", "missing field `enabled`"},
      {R"([true])", "invalid length 1, expected struct Config with 2 elements"},
  });
}

}  // namespace
