// Answers stay under a megabyte whatever the cache holds: rows written by
// hostile mail can carry megabytes of text or tens of thousands of list
// entries, and an answer that size stalls or breaks the agent's host.
#include <functional>

#include "mcp_fixture.hpp"

namespace mcp::testing {
namespace {

constexpr size_t kMegabyte = 1048576;
// Fourteen bytes in UTF-8: three for the ellipsis and eleven for the rest. Sizes in this file
// count bytes, not characters.
const std::string kMarker = "\u2026[truncated]";

// The size is compared first because the subtraction after it would wrap around for a text shorter
// than the marker.
bool ends_with_marker(const Json& text) {
  if (!text.is_string()) return false;
  const auto& s = text.get_ref<const std::string&>();
  return s.size() >= kMarker.size() &&
         s.compare(s.size() - kMarker.size(), kMarker.size(), kMarker) == 0;
}

// Whether the object says that something in it was cut.
bool marked(const Json& o) { return o.is_object() && o.value("truncated", false); }

class AnswerBoundsTest : public McpTest {
 protected:
  // Writes rows over those with the same ids. A failed assertion here leaves just this helper: the
  // test is marked as failed but goes on.
  void put(std::vector<store::Message> rows) {
    ASSERT_TRUE(store::upsert_messages(db(), rows).ok());
  }
};

// Recipients the cache didn't keep are counted in the answer, so an agent
// knows the list it got isn't all of them.
TEST_F(AnswerBoundsTest, RecipientsLeftOutWhenStoredAreCounted) {
  auto m = message("m1");
  m.to.clear();
  for (int i = 0; i < 600; ++i)
    m.to.push_back({"", "r" + std::to_string(i) + "@example.test"});
  put({m});
  const Json page = ok("list_messages", {{"folder_id", "inbox1"}});
  for (const auto& got : page["messages"]) {
    if (got["id"] != "m1") {
      // The field is absent, not zero, for messages whose recipients were all kept.
      EXPECT_FALSE(got.contains("more_recipients"));
      continue;
    }
    EXPECT_EQ(got["to"].size(), store::kMostRecipientsEach);
    // Of 600 recipients the store keeps its maximum, and the answer counts the rest, so the two
    // numbers add up to 600.
    EXPECT_EQ(got["more_recipients"], 600 - static_cast<int>(store::kMostRecipientsEach));
  }
}

TEST_F(AnswerBoundsTest, HostileRowsGiveAnswersUnderAMegabyte) {
  const std::string mega(kMegabyte, 'x');
  // One hostile situation: seed fills the cache, the tool is called with args, and check looks at
  // what is particular to this case. The size, the marks and the text copy are checked in the loop
  // for all cases alike.
  struct Case {
    const char* what;
    std::function<void()> seed;
    const char* tool;
    Json args;
    // Checks on the structured content beyond the size and the marks.
    std::function<void(const Json&)> check;
  };
  const Case cases[] = {
      {"five summaries of megabyte texts",
       [&] {
         std::vector<store::Message> rows;
         for (int i = 1; i <= 5; ++i) {
           auto m = message("m" + std::to_string(i));
           // With the recipient's name and address this makes six megabytes a message, thirty for
           // the five, so each single row is already over the limit.
           m.subject = m.preview = m.from_name = m.from_addr = mega;
           m.to = {{mega, mega}};
           rows.push_back(m);
         }
         put(rows);
       },
       "list_messages",
       {{"folder_id", "inbox1"}},
       [](const Json& r) {
         ASSERT_EQ(r["messages"].size(), 5u);
         EXPECT_EQ(r["count"], 5);
         for (const auto& m : r["messages"]) {
           EXPECT_TRUE(marked(m));
           EXPECT_TRUE(ends_with_marker(m["preview"]));
           // Cuts take the end of a text and keep its beginning.
           EXPECT_EQ(m["preview"].get<std::string>().rfind("xxxx", 0), 0u);
           EXPECT_TRUE(ends_with_marker(m["from"]["address"]));
           EXPECT_TRUE(marked(m["from"]));
           EXPECT_TRUE(ends_with_marker(m["to"][0]["address"]));
           // Short fields are whole.
           EXPECT_EQ(m["id"].get<std::string>()[0], 'm');
           EXPECT_EQ(m["folder"], "Inbox");
         }
       }},
      {"control characters, which take six bytes each when written",
       [&] {
         auto m = message("m3");
         m.preview = std::string(400000, '\x01');
         put({m});
       },
       "get_message",
       {{"id", "m3"}},
       [](const Json& r) {
         EXPECT_TRUE(ends_with_marker(r["preview"]));
         EXPECT_EQ(r["preview"].get<std::string>()[0], '\x01');
         EXPECT_EQ(r["subject"], "Lunch");
       }},
      {"a thread of three messages to a thousand people each",
       [&] {
         std::vector<store::Message> rows;
         // The three ids share a thread. Their names alone come to 3 times 1000 times 500 bytes,
         // 1.5 million, although no single text is long; here it is the lists that have to shrink.
         for (const char* id : {"m1", "m2", "m6"}) {
           auto m = message(id);
           m.to.clear();
           m.cc.clear();
           for (int i = 0; i < 500; ++i) {
             m.to.push_back({std::string(500, 'N'), "p" + std::to_string(i) + "@example.org"});
             m.cc.push_back({std::string(500, 'N'), "c" + std::to_string(i) + "@example.org"});
           }
           rows.push_back(m);
         }
         put(rows);
       },
       "get_thread",
       {{"message_id", "m1"}},
       [](const Json& r) {
         ASSERT_EQ(r["messages"].size(), 3u);
         for (const auto& m : r["messages"]) {
           EXPECT_TRUE(marked(m));
           // Lists lose entries from their end, so the first recipient is still the first one
           // stored.
           EXPECT_EQ(m["to"][0]["address"], "p0@example.org");
         }
       }},
      {"an event with thirty thousand attendees",
       [&] {
         model::CalEvent e;
         e.id = "ev3";
         e.mailbox_id = own_;
         e.subject = "All hands";
         e.start = kNoon + 7200;
         e.end = kNoon + 9000;
         e.location = mega;
         // Two things are too large in this event, the attendee list and the megabyte of location
         // set above.
         for (int i = 0; i < 30000; ++i) e.attendees.push_back({"", "a@example.org"});
         ASSERT_TRUE(store::upsert_events(db(), {e}).ok());
       },
       "list_events",
       {{"start", "2026-11-14"}, {"end", "2026-11-21"}},
       [](const Json& r) {
         ASSERT_EQ(r["events"].size(), 3u);
         // The marks are precise: the events that were not cut must not carry one, so an agent can
         // tell which entry is incomplete.
         for (const auto& e : r["events"]) EXPECT_EQ(marked(e), e["id"] == "ev3") << e["id"];
       }},
      {"a task of five megabytes",
       [&] {
         model::Task t;
         t.id = "t3";
         t.mailbox_id = own_;
         t.list_id = "list-own";
         t.title = std::string(5 * kMegabyte, 'T');
         t.body = std::string(5 * kMegabyte, 'n');
         ASSERT_TRUE(store::upsert_tasks(db(), {t}).ok());
       },
       "list_tasks",
       {},
       [](const Json& r) {
         ASSERT_EQ(r["tasks"].size(), 2u);
         for (const auto& t : r["tasks"]) EXPECT_EQ(marked(t), t["id"] == "t3") << t["id"];
       }},
      {"a long body in a script of three bytes a character",
       [&] {
         store::MessageBody body;
         body.message_id = "m5";
         body.is_html = false;
         // 300,000 characters make 900,000 bytes. The 200,000 characters asked for below still
         // take 600,000, and the answer holds the body twice, so max_chars alone doesn't keep it
         // under the limit.
         for (int i = 0; i < 300000; ++i) body.content += "\xE4\xB8\xAD";
         body.text = body.content;
         ASSERT_TRUE(store::put_body(db(), body).ok());
       },
       "get_message",
       {{"id", "m5"}, {"max_chars", 200000}},
       [](const Json& r) {
         EXPECT_TRUE(ends_with_marker(r["body_markdown"]));
         // A lower bound, so that cutting far more than needed fails too.
         EXPECT_GT(r["body_markdown"].get<std::string>().size(), 100000u);
         EXPECT_EQ(r["subject"], "FW: Lunch");
       }},
  };
  // Written back before each case, because the cases share one cache and an earlier one has
  // replaced some of these rows with huge ones.
  std::vector<store::Message> seeded;
  for (int i = 1; i <= 5; ++i) seeded.push_back(message("m" + std::to_string(i)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put(seeded);
    c.seed();
    std::string line = answer_line(c.tool, c.args);
    // Measures the whole line as sent, with the envelope and both copies of the content.
    EXPECT_LE(line.size(), kMegabyte);
    // Parsing without exceptions gives a discarded value for bad JSON, which the next line turns
    // into a test failure.
    Json answer = Json::parse(line, nullptr, false);
    ASSERT_FALSE(answer.is_discarded());
    const Json& result = answer["result"];
    // A shortened answer is still a success; the mark inside the content tells the agent about the
    // cut.
    EXPECT_FALSE(result.contains("isError"));
    const Json& structured = result["structuredContent"];
    EXPECT_TRUE(marked(structured));
    // The text copy is the same content.
    EXPECT_EQ(Json::parse(result["content"][0]["text"].get<std::string>()), structured);
    c.check(structured);
  }
}

TEST(FitAnswer, CutsOnlyWhatDoesNotFit) {
  const Json small = {{"messages", {{{"id", "m1"}, {"subject", "Hi"}}}}, {"count", 1}};
  Json same = small;
  // fit_answer returns the text to send and shortens its argument in place, so both have to be
  // checked: with room to spare neither may change.
  EXPECT_EQ(fit_answer(same, 1000), answer_text(small));
  EXPECT_EQ(same, small);

  Json big = small;
  big["messages"][0]["subject"] = std::string(5000, 's');
  // The second message is short in its texts but long in its list: 500 recipients of 37 bytes make
  // 18,500 bytes, three times the limit used below.
  big["messages"].push_back({{"id", "m2"}, {"subject", "Short"}, {"to", Json::array()}});
  for (int i = 0; i < 500; ++i)
    big["messages"][1]["to"].push_back({{"address", "a@example.org"}, {"name", ""}});
  Json fitted = big;
  EXPECT_LE(answer_bytes(fit_answer(fitted, 6000)), 6000u);
  EXPECT_TRUE(marked(fitted));
  // The fitting doesn't recount: the number stays as the caller gave it, although the list now has
  // two entries.
  EXPECT_EQ(fitted["count"], 1);
  ASSERT_EQ(fitted["messages"].size(), 2u);
  EXPECT_EQ(fitted["messages"][0]["id"], "m1");
  EXPECT_TRUE(marked(fitted["messages"][0]));
  EXPECT_TRUE(ends_with_marker(fitted["messages"][0]["subject"]));
  // Within one object just the list is cut; the short text beside it stays whole.
  EXPECT_EQ(fitted["messages"][1]["subject"], "Short");
  EXPECT_TRUE(marked(fitted["messages"][1]));
  EXPECT_LT(fitted["messages"][1]["to"].size(), 500u);

  // The result's own lists are cut last.
  Json page = {{"messages", Json::array()}};
  // 200 messages with 50 recipients of 27 bytes make 270,000 bytes. Shortening the inner lists is
  // enough to get below 100,000, so all 200 messages must remain.
  for (int i = 0; i < 200; ++i) {
    Json m = {{"id", "m" + std::to_string(i)}, {"to", Json::array()}};
    for (int j = 0; j < 50; ++j) m["to"].push_back({{"address", "a@example.org"}});
    page["messages"].push_back(m);
  }
  fit_answer(page, 100000);
  EXPECT_TRUE(marked(page));
  EXPECT_EQ(page["messages"].size(), 200u);
  EXPECT_LT(page["messages"][0]["to"].size(), 50u);
  Json tasks = {{"tasks", Json::array()}};
  // These entries have no inner lists or long texts to give up, so the 500,000 bytes can shrink
  // only by dropping tasks. The lower bound below makes sure that a useful part is left.
  for (int i = 0; i < 20000; ++i) tasks["tasks"].push_back({{"id", "t"}, {"title", "Task"}});
  EXPECT_LE(answer_bytes(fit_answer(tasks, 100000)), 100000u);
  EXPECT_GT(tasks["tasks"].size(), 100u);

  // Cuts keep whole characters, even where the text isn't UTF-8.
  std::string mixed;
  // Every seventh piece, starting with the first, is a lone 0xFF, which is never valid in UTF-8;
  // the others are three-byte characters. Together they are 8142 bytes, well over the limit of
  // 2000.
  for (int i = 0; i < 3000; ++i) mixed += i % 7 ? "\xE2\x82\xAC" : "\xFF";
  Json cut = {{"text", mixed}};
  EXPECT_NE(fit_answer(cut, 2000), "");
  EXPECT_TRUE(ends_with_marker(cut["text"]));
  const std::string head = cut["text"].get<std::string>();
  const size_t kept = head.size() - kMarker.size();
  EXPECT_EQ(mixed.compare(0, kept, head, 0, kept), 0);
  // The first byte that was cut off has to begin a piece. A continuation byte here, 0x82 or 0xAC,
  // would mean that the cut went through the middle of a character.
  EXPECT_TRUE(mixed[kept] == '\xFF' || mixed[kept] == '\xE2');
}

}  // namespace
}  // namespace mcp::testing
