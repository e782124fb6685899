// Calendar, contacts and tasks, and the date and time reader.
#include "mcp_fixture.hpp"

namespace mcp::testing {
namespace {

// Checks how date text becomes an instant, first by calling parse_time_arg directly and then
// through the calendar and task tools that take dates. The remaining tests cover meeting
// responses, contact search and task changes, where a success updates the local rows at once and
// also leaves an operation pending. Refused calls are expected to queue nothing. Text without an
// offset is read in the zone of the TZ variable, which the fixture sets to UTC and some tests
// change for a while.
class PimTest : public McpTest {};

// An empty result can mean blank text or a failed parse; a failed parse is also recorded as a test
// failure, so the two can be told apart.
std::optional<int64_t> when(const char* text, bool end_of_day = false) {
  auto r = parse_time_arg(std::string(text), end_of_day);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().full());
  return r.ok() ? *r : std::nullopt;
}

TEST_F(PimTest, TimeArguments) {
  const int64_t nine_thirty = kNoon - 2 * 3600 - 1800;  // 2026-11-14 09:30 UTC
  EXPECT_EQ(when("2026-11-14T09:30:00Z"), nine_thirty);
  // An explicit offset is applied: 10:30 at +01:00 is 09:30 UTC. The forms below without one are
  // local time.
  EXPECT_EQ(when("2026-11-14T10:30:00+01:00"), nine_thirty);
  EXPECT_EQ(when(" 2026-11-14T09:30 "), nine_thirty);
  EXPECT_EQ(when("2026-11-14 09:30"), nine_thirty);
  EXPECT_EQ(when("2026-11-14T09:30:00"), nine_thirty);
  EXPECT_EQ(when("2026-11-14"), kNoon - 12 * 3600);
  // A bare date used as an end covers the whole day, up to 23:59:59. That is twelve hours after
  // noon, less one second.
  EXPECT_EQ(when("2026-11-14", true), kNoon + 12 * 3600 - 1);
  EXPECT_EQ(when("   "), std::nullopt);
  // The call succeeds and holds no date. A missing argument is therefore not an error, just like
  // blank text.
  EXPECT_FALSE(parse_time_arg(std::nullopt, false)->has_value());
  // Seconds are accepted after a "T" but not after a space, and nothing may follow the offset.
  for (const char* bad :
       {"2026-11-14 09:30:15", "next friday", "2026-13-01", "2026-11-14T09:30Zjunk"}) {
    auto r = parse_time_arg(std::string(bad), false);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().full(),
              "can't read date/time \"" + std::string(bad) + "\"; use YYYY-MM-DD or RFC 3339");
  }
}

// The fixture runs under UTC; these cases set the zone for their own span.
struct ZoneForTest {
  explicit ZoneForTest(const char* zone) { ::setenv("TZ", zone, 1); }
  // Goes back to UTC, the fixture's value, also when a failed assertion leaves the test early.
  ~ZoneForTest() { ::setenv("TZ", "UTC", 1); }
};

TEST_F(PimTest, LocalTimesAcrossClockChanges) {
  // A skipped time is the instant of the jump, a repeated one the earlier
  // instant; neither may turn into "no date".
  const struct {
    const char* zone;
    const char* text;
    // The two Havana cases for 2026-11-01 show why the end of a day can't be midnight plus 24
    // hours: from 1793505600 to 1793595599 is 90,000 seconds counting both ends, a day of 25
    // hours.
    bool end_of_day;
    int64_t expected;
  } cases[] = {
      {"America/New_York", "2026-03-08T02:30", false, 1772953200},  // 07:00 UTC, the jump
      {"America/New_York", "2026-11-01T01:30", false, 1793511000},  // 05:30 UTC, still EDT
      {"America/New_York", "2026-11-01 01:30", false, 1793511000},
      {"America/New_York", "2026-11-01T01:30:00", false, 1793511000},
      {"Europe/Berlin", "2026-03-29T02:30", false, 1774746000},        // 01:00 UTC
      {"Europe/Berlin", "2026-10-25T02:30", false, 1792888200},        // 00:30 UTC, still CEST
      {"America/Havana", "2026-03-08", false, 1772946000},             // midnight skipped: 01:00
      {"America/Havana", "2026-11-01", false, 1793505600},             // midnight twice: the first
      {"America/Havana", "2026-11-01", true, 1793595599},              // 23:59:59 CST
      {"Asia/Kolkata", "2026-03-08T02:30", false, 1772917200},         // no changes, +05:30
      {"Australia/Lord_Howe", "2026-10-04T02:15", false, 1791041400},  // half-hour jump
  };
  for (const auto& c : cases) {
    // Made inside the loop, so each case restores UTC before the next one sets its own zone.
    ZoneForTest zone(c.zone);
    EXPECT_EQ(when(c.text, c.end_of_day), c.expected) << c.zone << " " << c.text;
  }
}

TEST_F(PimTest, ToolsKeepDatesInSkippedAndRepeatedHours) {
  ZoneForTest zone("America/New_York");
  Json made = ok("create_task", Json{{"title", "Fall back"}, {"due", "2026-11-01T01:30"}});
  auto tasks = store::list_tasks(db());
  ASSERT_TRUE(tasks.ok());
  auto task = find_task_by_id(*tasks, made["task_id"].get<std::string>());
  ASSERT_TRUE(task);
  EXPECT_EQ(task->due, int64_t{1793511000});
  Json listed = ok("list_tasks");
  // Stays false if the task isn't listed at all, so a missing task fails just like a wrong date.
  // The offset -04:00 marks the first of the two 01:30s; the second would be -05:00.
  bool shown = false;
  for (const Json& t : listed["tasks"])
    if (t["id"] == made["task_id"]) shown = t["due"] == "2026-11-01T01:30:00-04:00";
  EXPECT_TRUE(shown) << listed.dump();

  // The skipped 02:30 moves to 03:00, the instant of the jump. The end has a time of day, so it is
  // used as given and not stretched to the end of that day.
  Json r = ok("list_events", Json{{"start", "2026-03-08T02:30"}, {"end", "2026-11-01T01:30"}});
  EXPECT_EQ(r["from"], "2026-03-08T03:00:00-04:00");
  EXPECT_EQ(r["to"], "2026-11-01T01:30:00-04:00");
}

TEST_F(PimTest, ListEvents) {
  Json r = ok("list_events", Json{{"start", "2026-11-14"}, {"end", "2026-11-20"}});
  EXPECT_EQ(r["from"], "2026-11-14T00:00:00+00:00");
  EXPECT_EQ(r["to"], "2026-11-20T23:59:59+00:00");
  ASSERT_EQ(r["events"].size(), 2u);
  // Refers into r, so it must not be used once r is assigned again below.
  const Json& e = r["events"][0];
  EXPECT_EQ(e["id"], "ev1");
  EXPECT_EQ(e["mailbox"], "Morgan");
  EXPECT_EQ(e["my_response"], "none");
  EXPECT_EQ(e["online_meeting_url"], "https://meet.example.com/1");
  EXPECT_EQ(e["organizer"], Json::parse(R"({"address":"pat@example.org","name":"Pat"})"));
  EXPECT_EQ(e["start"], "2026-11-14T13:00:00+00:00");
  // The cleared link is reported as null, not as an empty string.
  EXPECT_EQ(r["events"][1]["online_meeting_url"], nullptr);

  // The first event runs from 13:00 to 14:00 and the window closes at 13:30, so a partial overlap
  // is enough. The second is two days later and falls outside.
  r = ok("list_events",
         Json{{"start", "2026-11-14"}, {"end", "2026-11-14T13:30"}, {"mailbox_id", "1"}});
  EXPECT_EQ(r["events"].size(), 1u);
  // An unknown mailbox gives an empty list, not an error.
  EXPECT_EQ(ok("list_events", Json{{"start", "2026-11-14"}, {"mailbox_id", 999}})["events"].size(),
            0u);
  EXPECT_EQ(fails("list_events", Json{{"end", "soon"}}),
            "can't read date/time \"soon\"; use YYYY-MM-DD or RFC 3339");

  // The default window starts at today's midnight and still holds an event
  // that began yesterday and is running now.
  model::CalEvent running;
  running.id = "running";
  running.mailbox_id = own_;
  // Exactly one day ago is always before today's midnight, and an end one minute ahead keeps the
  // event running while the test does. A window that compared start times alone would miss it.
  running.start = store::unix_now() - 86400;
  running.end = store::unix_now() + 60;
  ASSERT_TRUE(store::upsert_events(db(), {running}).ok());
  Json d = ok("list_events");
  std::string from = d["from"];
  // This window follows the real clock, so the date is cut off and only the time and offset are
  // compared.
  EXPECT_EQ(from.substr(10), "T00:00:00+00:00");
  ASSERT_FALSE(d["events"].empty());
  EXPECT_EQ(d["events"][0]["id"], "running");
}

TEST_F(PimTest, RespondToEvent) {
  const char* off =
      "Meeting responses send mail to the organizer, which is turned off for AI agents. Ask the "
      "user "
      "to respond, or to enable \"Let AI agents send mail\" in Account Settings.";
  // No arguments are given, yet the answer is about permission: that check comes before the id and
  // response are looked at.
  EXPECT_EQ(fails("respond_to_event"), off);
  // The setting must hold "1"; the word "true" leaves sending off.
  allow_send("true");
  EXPECT_EQ(fails("respond_to_event", Json{{"id", "ev1"}, {"response", "accept"}}), off);
  allow_send();
  EXPECT_EQ(fails("respond_to_event", Json{{"response", "accept"}}), "id is required");
  // Responses are matched with their exact case.
  EXPECT_EQ(fails("respond_to_event", Json{{"id", "ev1"}, {"response", "Accept"}}),
            "response must be accept, tentative or decline");
  EXPECT_EQ(fails("respond_to_event", Json{{"id", "zz"}, {"response", "decline"}}), "no event zz");
  EXPECT_EQ(queued(), 0);
  Json r =
      ok("respond_to_event", Json{{"id", "ev2"}, {"response", "tentative"}, {"comment", "maybe"}});
  EXPECT_EQ(r["changed"], 1);
  auto ops = store::list_pending_ops(db());
  ASSERT_TRUE(ops.ok());
  ASSERT_EQ(ops->size(), 1u);
  // The operation goes to the mailbox that holds the event, here the shared one, not to the user's
  // own.
  EXPECT_EQ((*ops)[0].mailbox_id, shared_);
  EXPECT_EQ(std::get<model::Op::RespondEvent>((*ops)[0].op.value).comment, "maybe");
  EXPECT_NE(audit_text().find(" respond_to_event ev2 Tentative\n"), std::string::npos);
  Json ev = ok("list_events", Json{{"start", "2026-11-14"}, {"end", "2026-11-20"}});
  // The listing shows the new response while the operation is still pending.
  EXPECT_EQ(ev["events"][1]["my_response"], "tentative");
}

TEST_F(PimTest, SearchContacts) {
  // At least one, not exactly one, because correspondents may follow; a saved contact has to come
  // first.
  Json r = ok("search_contacts", Json{{"query", "pat"}});
  ASSERT_GE(r["contacts"].size(), 1u);
  EXPECT_EQ(r["contacts"][0]["display_name"], "Pat Quinn");
  EXPECT_EQ(r["contacts"][0]["emails"], Json::parse(R"(["pat@example.org"])"));
  EXPECT_TRUE(r["contacts"][0].contains("job_title"));

  // Correspondents from the address book follow the contacts.
  r = ok("search_contacts", Json{{"query", "sender m"}});
  ASSERT_FALSE(r["contacts"].empty());
  EXPECT_EQ(r["contacts"][0]["source"], "recent correspondents");
  // A limit of 0 is raised to 1.
  EXPECT_EQ(ok("search_contacts", Json{{"query", "sender m"}, {"limit", 0}})["contacts"].size(),
            1u);
  // Every seeded sender name starts with this letter, so the empty result shows that
  // correspondents are not searched for it. The one contact doesn't contain it.
  EXPECT_EQ(ok("search_contacts", Json{{"query", "s"}})["contacts"].size(), 0u)
      << "one letter: contacts only";
  EXPECT_EQ(ok("search_contacts")["contacts"].size(), 1u);
}

TEST_F(PimTest, Tasks) {
  Json open = ok("list_tasks");
  ASSERT_EQ(open["tasks"].size(), 1u);
  EXPECT_EQ(open["tasks"][0]["id"], "t1");
  EXPECT_EQ(open["tasks"][0]["due"], "2026-11-15T12:00:00+00:00");
  EXPECT_EQ(open["tasks"][0]["importance"], "normal");
  Json all = ok("list_tasks", Json{{"include_completed", true}});
  ASSERT_EQ(all["tasks"].size(), 2u);
  EXPECT_EQ(all["tasks"][1]["due"], nullptr);

  EXPECT_EQ(fails("create_task", Json{{"title", "  "}}), "title is required");
  EXPECT_EQ(fails("create_task", Json{{"title", "x"}, {"due", "whenever"}}),
            "can't read date/time \"whenever\"; use YYYY-MM-DD or RFC 3339");
  EXPECT_EQ(queued(), 0);
  // The title is trimmed, the bare date becomes the last second of that day, and "low" is stored
  // as normal importance.
  Json c = ok("create_task",
              Json{{"title", "  Call Pat  "}, {"due", "2026-11-20"}, {"importance", "low"}});
  std::string id = c["task_id"];
  // Searching backwards from position 0 can only match at the start, so this tests for the prefix.
  EXPECT_EQ(id.rfind("local-t", 0), 0u);
  Json c2 = ok("create_task", Json{{"title", "Second"}, {"importance", "high"}});
  EXPECT_NE(c2["task_id"], id) << "two tasks in one second keep their own ids";
  auto tasks = store::list_tasks(db());
  ASSERT_TRUE(tasks.ok());
  auto made = find_task_by_id(*tasks, id);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->title, "Call Pat");
  EXPECT_EQ(made->list_id, "list-own");
  EXPECT_EQ(made->importance, model::Importance::Normal);
  // Six days after noon on the 14th is noon on the 20th; twelve hours more, less a second, is
  // 23:59:59.
  EXPECT_EQ(made->due, kNoon + 6 * 86400 + 12 * 3600 - 1);
  // The log keeps the title untrimmed, hence three spaces before it and two after.
  EXPECT_NE(audit_text().find(" create_task   Call Pat  \n"), std::string::npos);

  EXPECT_EQ(fails("complete_task"), "id is required");
  EXPECT_EQ(fails("complete_task", Json{{"id", "zz"}}), "no task zz");
  // Leaving out "completed" means true; passing false, as for t2 below, opens a task again.
  ok("complete_task", Json{{"id", "t1"}});
  tasks = store::list_tasks(db());
  EXPECT_TRUE(find_task_by_id(*tasks, "t1")->completed);
  ok("complete_task", Json{{"id", "t2"}, {"completed", false}});
  tasks = store::list_tasks(db());
  EXPECT_FALSE(find_task_by_id(*tasks, "t2")->completed);
  // Two creations and two completion changes queue one operation each; the refused calls add none.
  EXPECT_EQ(queued(), 4);
}

TEST_F(PimTest, CreateTaskNeedsAMailbox) {
  // The title is valid, so only the missing mailbox can cause the error.
  ASSERT_TRUE(db().db().exec("DELETE FROM mailboxes").ok());
  EXPECT_EQ(fails("create_task", Json{{"title", "x"}}), "no mailboxes");
}

}  // namespace
}  // namespace mcp::testing
