// Message summaries, Markdown bodies and the read-only tools.
#include <mutex>

#include "mcp_fixture.hpp"
#include "store/smart_folders.hpp"
#include "ui/doc/writers.hpp"

namespace mcp::testing {
namespace {

using namespace ui::doc;

Span span(std::string text) { return Span{std::move(text)}; }

TEST(Markdown, InlineSpans) {
  // Emphasis marks around nothing but spaces wouldn't be read as bold, so such a span is written
  // without them.
  Span bold = span("  ");
  bold.bold = true;
  Span both = span("x");
  both.bold = both.italic = true;
  Span link = span("the page");
  link.link = "https://example.com/p";
  // When the text and the link are the same, the address is written once, not as [text](link).
  Span bare = span("https://example.com/p");
  bare.link = "https://example.com/p";
  // A newline inside a span becomes a Markdown hard break, two spaces and a newline, even in code.
  Span code = span("a\nb");
  code.code = true;
  EXPECT_EQ(join_markdown_lines({bold}), "  ");
  EXPECT_EQ(join_markdown_lines({both}), "***x***");
  EXPECT_EQ(join_markdown_lines({link}), "[the page](https://example.com/p)");
  EXPECT_EQ(join_markdown_lines({bare}), "https://example.com/p");
  EXPECT_EQ(join_markdown_lines({code}), "`a  \nb`");
  // Markdown's special characters pass through unescaped, and neighbouring spans are joined with
  // nothing between them.
  EXPECT_EQ(join_markdown_lines({span("a*b_#"), span("c")}), "a*b_#c");
  EXPECT_EQ(join_markdown_lines({}), "");
}

TEST(Markdown, Blocks) {
  // Levels are held to Markdown's range of 1 to 6: 9 gives six # signs and 0 gives one.
  Heading h9;
  h9.level = 9;
  h9.spans = {span("Big")};
  Heading h0;
  h0.level = 0;
  h0.spans = {span("Small")};
  EXPECT_EQ(message_markdown({h9, h0}), "###### Big\n\n# Small");

  List ordered;
  ordered.ordered = true;
  // Each item is a depth and its spans. Depth adds two spaces of indent, but one counter runs
  // through all depths, so the nested item is 2 and the next outer one is 3.
  ordered.items = {{0, {span("a")}}, {1, {span("b")}}, {0, {span("c")}}};
  EXPECT_EQ(message_markdown({ordered}), "1. a\n  2. b\n3. c");

  // The blank line between the two paragraphs also carries "> ", which keeps them in one quote. A
  // quote without blocks gives an empty string.
  Quote q(std::vector<Block>{Paragraph{{span("one")}}, Paragraph{{span("two")}}});
  EXPECT_EQ(message_markdown({q}), "> one\n> \n> two");
  EXPECT_EQ(message_markdown({Quote{}}), "");

  // A cid: address refers to a part of the mail itself, so the picture becomes a placeholder with
  // its alt text, if there is one. A web address stays a Markdown image even with empty alt text,
  // and a linked placeholder is wrapped in its link.
  Image inline_pic{"cid:logo", "logo"};
  Image no_alt{"cid:logo", ""};
  Image web{"https://example.com/a.png", ""};
  Image linked{"cid:x", ""};
  linked.link = "https://example.com";
  EXPECT_EQ(message_markdown({inline_pic}), "[picture: logo]");
  EXPECT_EQ(message_markdown({no_alt}), "[picture]");
  EXPECT_EQ(message_markdown({web}), "![](https://example.com/a.png)");
  EXPECT_EQ(message_markdown({linked}), "[[picture]](https://example.com)");

  EXPECT_EQ(message_markdown({Code{"x = 1"}, Rule{}}), "```\nx = 1\n```\n\n---");
  // Empty paragraphs still count as blocks. Four blocks have three separators of two newlines
  // each, which makes the six newlines here.
  EXPECT_EQ(
      message_markdown({Paragraph{{span("a")}}, Paragraph{}, Paragraph{}, Paragraph{{span("b")}}}),
      "a\n\n\n\n\n\nb");
  Table t;
  t.header = std::vector<std::string>{"A", "B"};
  t.rows = {{"1", "x|y"}};
  // Compared with table_to_markdown instead of a literal, so this checks that tables go through
  // that function, not how it formats them.
  EXPECT_EQ(message_markdown({t}), table_to_markdown(t));
  // Columns are flattened into one flow, the first column's blocks first.
  Columns cols(
      std::vector<std::vector<Block>>{{Paragraph{{span("left")}}}, {Paragraph{{span("right")}}}});
  EXPECT_EQ(message_markdown({cols}), "left\n\nright");
}

TEST(Summary, Fields) {
  ::setenv("TZ", "Europe/Paris", 1);
  store::Message m;
  m.id = "x";
  m.mailbox_id = 9;
  m.folder_id = "gone";
  m.from_addr = "a@example.com";
  m.received = 0;
  m.importance = model::Importance::High;
  m.flag = model::FlagStatus::Complete;
  // Nothing is passed that names folder "gone", so folder comes out null while folder_id keeps the
  // raw id. Mailbox 9 is known and gets its name.
  Json s = message_summary(m, {}, {{9, "Mine"}});
  // Time 0 is midnight UTC, which is 01:00 in Paris at offset +01:00.
  EXPECT_EQ(s["received"], "1970-01-01T01:00:00+01:00");
  EXPECT_EQ(s["folder"], nullptr);
  EXPECT_EQ(s["folder_id"], "gone");
  EXPECT_EQ(s["mailbox"], "Mine");
  EXPECT_EQ(s["cc"], Json::array());
  EXPECT_EQ(s["from"], Json::parse(R"({"address":"a@example.com","name":""})"));
  EXPECT_EQ(s["flag"], "complete");
  EXPECT_EQ(s["importance"], "high");
  ::setenv("TZ", "UTC", 1);
  // TZ belongs to the whole process, so it is set back to UTC before going on. UTC is written as
  // +00:00, not Z.
  EXPECT_EQ(local_rfc3339(0), "1970-01-01T00:00:00+00:00");
  // A time too large for a calendar date gives an empty string.
  EXPECT_EQ(local_rfc3339(INT64_MAX), "");
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ReadToolsTest : public McpTest {};

TEST_F(ReadToolsTest, ListMessagesDefaultsToTheUnifiedInbox) {
  // Without arguments the list covers the inboxes of both mailboxes: the first message is the
  // shared mailbox's m6, followed by one from the other mailbox.
  Json page = ok("list_messages");
  EXPECT_EQ(page["offset"], 0);
  EXPECT_EQ(page["count"], 6);
  EXPECT_EQ(page["has_more"], false);
  EXPECT_EQ(page["messages"][0]["id"], "m6");
  EXPECT_EQ(page["messages"][0]["mailbox"], "Help Desk");
  EXPECT_EQ(page["messages"][1]["folder"], "Inbox");
  EXPECT_EQ(page["messages"][1]["received"], "2026-11-14T11:00:00+00:00");
}

TEST_F(ReadToolsTest, ListMessagesPagingAndLimits) {
  // 0 is raised to 1, while a negative, fractional or text limit is ignored and gives all six
  // messages. With only six stored, 200 and 201 give the same count.
  const std::pair<Json, int> limits[] = {{0, 1},  {1, 1},   {200, 6}, {201, 6},
                                         {-3, 6}, {2.5, 6}, {"10", 6}};
  for (const auto& [limit, count] : limits)
    EXPECT_EQ(ok("list_messages", Json{{"limit", limit}})["count"], count) << limit.dump();
  Json p = ok("list_messages", Json{{"limit", 5}});
  EXPECT_EQ(p["count"], 5);
  EXPECT_EQ(p["has_more"], true);
  // Six messages in pages of five: the second page holds the one left over, and has_more turns
  // false.
  p = ok("list_messages", Json{{"limit", 5}, {"offset", 5}});
  EXPECT_EQ(p["count"], 1);
  EXPECT_EQ(p["has_more"], false);
  // The offset is capped at 10000, and the answer reports the capped value, not the one asked for.
  p = ok("list_messages", Json{{"offset", 20000}});
  EXPECT_EQ(p["offset"], 10000);
  EXPECT_EQ(p["count"], 0);
}

TEST_F(ReadToolsTest, ListMessagesSources) {
  EXPECT_EQ(ok("list_messages", Json{{"folder_id", "deleted1"}})["count"], 1);
  // An unknown folder_id gives an empty list, unlike a well-known folder name that the given
  // mailbox lacks, which is an error further down.
  EXPECT_EQ(ok("list_messages", Json{{"folder_id", "nope"}})["count"], 0);
  EXPECT_EQ(ok("list_messages", Json{{"folder", "inbox"}, {"mailbox_id", shared_}})["count"], 1);
  // A floating-point number isn't taken as a mailbox id, so this lists all six messages of the
  // unified inbox.
  EXPECT_EQ(ok("list_messages", Json{{"folder", "inbox"}, {"mailbox_id", 2.0}})["count"], 6);
  EXPECT_EQ(ok("list_messages", Json{{"folder", "Projects"}})["count"], 0);
  EXPECT_EQ(fails("list_messages", Json{{"folder", "archive"}, {"mailbox_id", shared_}}),
            "that mailbox has no archive folder");
  Json flagged = ok("list_messages", Json{{"folder", "sentitems"}, {"flagged", true}});
  ASSERT_EQ(flagged["count"], 1);
  EXPECT_EQ(flagged["messages"][0]["id"], "m2");
  EXPECT_EQ(ok("list_messages", Json{{"unread_only", true}})["count"], 5);

  // smart_folder_id wins over folder_id. An unknown one is an error, without falling back to the
  // valid folder beside it.
  EXPECT_EQ(fails("list_messages", Json{{"smart_folder_id", "sf9"}, {"folder_id", "inbox1"}}),
            "no smart folder sf9; use list_smart_folders");
  ASSERT_TRUE(store::save_smart_folders(db(), {{"sf1", "Flagged", "is:flagged"}}).ok());
  // The smart folder's own query decides: the result is the flagged m2, not the message in
  // deleted1.
  Json sf = ok("list_messages", Json{{"smart_folder_id", "sf1"}, {"folder_id", "deleted1"}});
  ASSERT_EQ(sf["count"], 1);
  EXPECT_EQ(sf["messages"][0]["id"], "m2");
}

TEST_F(ReadToolsTest, Search) {
  EXPECT_EQ(fails("search_messages", Json{{"query", "   "}}), "query is required");
  // A query that isn't text reads as missing, with the same error as a blank one.
  EXPECT_EQ(fails("search_messages", Json{{"query", 5}}), "query is required");
  // An unclosed quote is no error; it just finds nothing.
  EXPECT_EQ(ok("search_messages", Json{{"query", "\"unclosed"}})["count"], 0);
  Json r = ok("search_messages", Json{{"query", "subject:lunch"}});
  EXPECT_EQ(r["count"], 3);
  EXPECT_EQ(r["offset"], 0);
  EXPECT_EQ(ok("search_messages", Json{{"query", "subject:lunch"}, {"limit", 2}})["has_more"],
            true);
  // The folder wins over a mailbox it isn't in.
  EXPECT_EQ(ok("search_messages",
               Json{{"query", "subject"}, {"folder_id", "inbox2"}, {"mailbox_id", own_}})["count"],
            1);
}

TEST_F(ReadToolsTest, GetMessageWithBody) {
  // Arguments that aren't an object, or an id that isn't text, read as if the id were missing.
  for (const Json& args : {Json(nullptr), Json::array(), Json{{"id", 5}}})
    EXPECT_EQ(fails("get_message", args), "id is required");
  EXPECT_EQ(fails("get_message", Json{{"id", "zz"}}), "no message zz");

  Json v = ok("get_message", Json{{"id", "m1"}});
  EXPECT_EQ(v["id"], "m1");
  EXPECT_EQ(v["truncated"], false);
  EXPECT_EQ(v["has_quoted_history"], true);
  // By default the quoted history is left out of the body, and has_quoted_history tells the caller
  // there is some to ask for.
  std::string body = v["body_markdown"];
  EXPECT_NE(body.find("483920"), std::string::npos) << body;
  EXPECT_EQ(body.find("earlier words"), std::string::npos) << body;
  EXPECT_EQ(v["attachments"],
            Json::parse(R"([{"name":"report.pdf","size":2048,"type":"application/pdf"}])"));
  // The code may be anywhere among the detected items, so the check doesn't depend on their order.
  bool code_found = false;
  for (const auto& d : v["detected"]) code_found |= d["text"] == "483920";
  EXPECT_TRUE(code_found) << v["detected"].dump();
  EXPECT_FALSE(v.contains("note"));

  Json q = ok("get_message", Json{{"id", "m1"}, {"include_quoted", true}});
  std::string with = q["body_markdown"];
  // When asked for, the quoted part follows the new text, set off by a horizontal rule.
  EXPECT_NE(with.find("\n\n---\n"), std::string::npos);
  EXPECT_NE(with.find("earlier words"), std::string::npos) << with;
}

TEST_F(ReadToolsTest, GetMessageCutsByCharacters) {
  store::MessageBody body;
  body.message_id = "m2";
  body.content = std::string(300, 'a') + std::string(300, 'b');
  body.text = body.content;
  ASSERT_TRUE(store::put_body(db(), body).ok());
  // A max_chars of 100 is raised to 500: the expected text keeps 300 a's and 200 of the 300 b's,
  // then the mark.
  Json v = ok("get_message", Json{{"id", "m2"}, {"max_chars", 100}});
  EXPECT_EQ(v["truncated"], true);
  EXPECT_EQ(v["body_markdown"],
            std::string(300, 'a') + std::string(200, 'b') + "\n\u2026[truncated]");

  // 250 one-byte and 250 two-byte characters land exactly on the limit, which isn't cut. body.text
  // keeps the earlier 600 letters, so the result also shows that content is what gets measured.
  body.content = std::string(250, 'x');
  for (int i = 0; i < 250; ++i) body.content += "\xC3\xA9";
  ASSERT_TRUE(store::put_body(db(), body).ok());
  v = ok("get_message", Json{{"id", "m2"}, {"max_chars", 500}});
  EXPECT_EQ(v["truncated"], false) << "500 characters are 750 bytes";
}

TEST_F(ReadToolsTest, GetMessageWithoutBodyGivesThePreview) {
  // m3 has no cached body, so the preview stands in for it, with a note. Fields that would
  // describe the full body are left out instead of being filled with defaults.
  Json v = ok("get_message", Json{{"id", "m3"}});
  EXPECT_EQ(v["body_markdown"], v["preview"]);
  EXPECT_TRUE(v.contains("note"));
  EXPECT_FALSE(v.contains("truncated"));
  EXPECT_FALSE(v.contains("attachments"));
}

TEST_F(ReadToolsTest, GetMessageAsksTheWindowForTheBody) {
  auto path = endpoint_path(data_dir().string(), kAppEndpoint);
  ASSERT_TRUE(path.ok());
  std::vector<std::string> asked;
  std::mutex mu;
  // A listener on the app's endpoint plays the running window. The callback records its requests
  // under a mutex, as they may arrive on another thread; asked and mu are declared before the
  // listener, so they outlive it.
  auto l = Listener::start(*path, "app", [&](ControlMessage m) {
    std::lock_guard<std::mutex> g(mu);
    if (auto* f = std::get_if<control::FetchBody>(&m)) asked.push_back(f->id);
  });
  ASSERT_TRUE(l.ok()) << l.error().full();
  Json v = ok("get_message", Json{{"id", "m3"}});
  EXPECT_EQ(v["note"],
            "Only the preview is cached; Tamsivane is downloading the full body now. Ask for the "
            "message again in a moment.");
  std::lock_guard<std::mutex> g(mu);
  // Nothing waits here, so this relies on the request having been handled by the time get_message
  // returns.
  EXPECT_EQ(asked, std::vector<std::string>{"m3"});
}

TEST_F(ReadToolsTest, Thread) {
  EXPECT_EQ(fails("get_thread"), "message_id is required");
  EXPECT_EQ(fails("get_thread", Json{{"message_id", "zz"}}), "no message zz");
  // A thread crosses mailboxes: asking about m2 also brings m6 from the shared mailbox.
  Json t = ok("get_thread", Json{{"message_id", "m2"}});
  EXPECT_EQ(t["count"], 3);
  EXPECT_EQ(t["messages"][0]["id"], "m6");
  EXPECT_EQ(t["has_more"], false);
  Json single = ok("get_thread", Json{{"message_id", "m3"}});
  EXPECT_EQ(single["count"], 1);

  // Times rise with i, so long149 is the newest. The answer keeps the newest 100, which leaves out
  // long0, the very message that was asked about.
  std::vector<store::Message> long_thread;
  for (int i = 0; i < 150; ++i) {
    long_thread.push_back(msg("long" + std::to_string(i), own_, "projects1", kNoon + i));
    long_thread.back().conversation_id = "conv-long";
  }
  ASSERT_TRUE(store::upsert_messages(db(), long_thread).ok());
  Json newest = ok("get_thread", Json{{"message_id", "long0"}});
  EXPECT_EQ(newest["count"], 100);
  EXPECT_EQ(newest["has_more"], false);
  EXPECT_EQ(newest["messages"][0]["id"], "long149");
}

TEST_F(ReadToolsTest, StatusMailboxesFolders) {
  Json s = ok("get_status");
  EXPECT_EQ(s["agents_may_send"], false);
  EXPECT_EQ(s["app_running"], false);
  EXPECT_EQ(s["service_running"], false);
  EXPECT_EQ(s["queued_changes"], 0);
  ASSERT_EQ(s["mailboxes"].size(), 2u);
  EXPECT_EQ(s["mailboxes"][0]["kind"], "primary");
  EXPECT_EQ(s["mailboxes"][0]["last_sync"], nullptr);
  EXPECT_EQ(s["mailboxes"][0]["error"], nullptr);
  EXPECT_EQ(s["mailboxes"][1]["kind"], "shared");
  // Only the exact text "1" allows sending. "true" and a 1 with a trailing space don't count.
  for (const char* v : {"true", "1 ", "0"}) {
    allow_send(v);
    EXPECT_EQ(ok("get_status")["agents_may_send"], false) << v;
  }
  allow_send("1");
  EXPECT_EQ(ok("get_status")["agents_may_send"], true);

  Json mbs = ok("list_mailboxes")["mailboxes"];
  EXPECT_EQ(mbs[0]["inbox_folder_id"], "inbox1");
  EXPECT_EQ(mbs[0]["inbox_unread"], 4);
  // Syncing an empty list removes the shared mailbox's folders. Its inbox id and unread count then
  // read as null, not as zero unread.
  ASSERT_TRUE(store::sync_folders(db(), shared_, {}).ok());
  mbs = ok("list_mailboxes")["mailboxes"];
  EXPECT_EQ(mbs[1]["inbox_folder_id"], nullptr);
  EXPECT_EQ(mbs[1]["inbox_unread"], nullptr);

  Json folders = ok("list_folders")["folders"];
  // All five belong to the own mailbox, since the shared one lost its folders above. That is why
  // filtering by own_ below gives five as well.
  ASSERT_EQ(folders.size(), 5u);
  EXPECT_EQ(folders[0]["id"], "inbox1");
  // A subfolder comes right after its parent, with path_depth telling how deep it lies.
  EXPECT_EQ(folders[1]["id"], "projects1");
  EXPECT_EQ(folders[1]["path_depth"], 1);
  EXPECT_EQ(folders[0]["well_known"], "inbox");
  EXPECT_EQ(folders[1]["well_known"], nullptr);
  EXPECT_EQ(folders[0]["mailbox"], "Morgan");
  EXPECT_EQ(ok("list_folders", Json{{"mailbox_id", own_}})["folders"].size(), 5u);
  // The mailbox id may also be given as text.
  EXPECT_EQ(ok("list_folders", Json{{"mailbox_id", std::to_string(own_)}})["folders"].size(), 5u);
  // An unknown mailbox gives an empty list, not an error.
  EXPECT_EQ(ok("list_folders", Json{{"mailbox_id", 999}})["folders"].size(), 0u);
}

}  // namespace
}  // namespace mcp::testing
