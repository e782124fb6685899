/*
 * Checks how finalise_items thins and orders proposed items: against the calendar, against each
 * other by slot, conversation and sentence, and then by start and score. Small builders fill items
 * and events with fixed defaults, and a test changes the fields its rule looks at, so a dropped
 * item can be traced to one cause. Results are reduced to message ids where order matters. The
 * last test covers the text folding and the dismissal key on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agenda/agenda.hpp"
#include "agenda_fixture.hpp"

namespace agenda::testing {
namespace {

// The snippet carries the id, so items differ by sentence until a test copies one. The title is
// the same by default, and equal titles alone don't make two items repeats: m1 and m4 below both
// stay.
AgendaItem item(const std::string& id, int64_t start, const std::string& title = "Planning sync",
                bool all_day = false) {
  AgendaItem i;
  i.message_id = id;
  i.title = title;
  i.snippet = "snippet of " + id;
  i.start = start;
  i.end = start + (all_day ? 86'400 : 1'800);
  i.all_day = all_day;
  i.score = 3;
  return i;
}

model::CalEvent event(const std::string& subject, int64_t start, int64_t end,
                      bool all_day = false) {
  model::CalEvent e;
  e.id = "e-" + subject;
  e.subject = subject;
  e.start = start;
  e.end = end;
  e.all_day = all_day;
  return e;
}

std::vector<std::string> ids(const std::vector<AgendaItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.message_id);
  return out;
}

TEST(FinaliseItems, CalendarCheck) {
  const util::Zone ny = zone("America/New_York");
  const int64_t day = local(ny, 2026, 6, 3);
  const int64_t two = local(ny, 2026, 6, 3, 14);
  struct Case {
    const char* name;
    AgendaItem item;
    model::CalEvent event;
    bool kept;
  };
  // The first three rows bracket the time rule: starts 600 and 900 seconds apart drop the item,
  // 1,200 seconds keep it. The Lunch rows start an hour apart, so the times can't drop them and
  // only the name could.
  const Case cases[] = {
      {"10 minutes apart", item("a", two + 300), event("Other", two + 900, two + 2'700), false},
      {"15 minutes apart", item("a", two), event("Other", two + 900, two + 2'700), false},
      {"20 minutes apart", item("a", two + 300), event("Other", two + 1'500, two + 3'300), true},
      {"20 minutes apart, same title", item("a", two + 300, "Planning sync"),
       event("Weekly planning sync", two + 1'500, two + 3'300), false},
      {"deadline inside an all-day event's subject", item("a", day, "Expense report", true),
       event("Submit expense report", day, day + 86'400, true), false},
      {"the event's subject inside a longer title", item("a", day, "RE: the budget review", true),
       event("Budget review", day + 36'000, day + 39'600), false},
      {"the same title on the next day", item("a", day, "Expense report", true),
       event("Submit expense report", day + 86'400, day + 2 * 86'400, true), true},
      {"a short title never matches by name", item("a", two, "Lunch"),
       event("Lunch", two + 3'600, two + 7'200), true},
      {"a short subject never matches by name", item("a", two, "Lunch with the team"),
       event("Lunch", two + 3'600, two + 7'200), true},
  };
  for (const auto& c : cases) {
    const auto out = finalise_items({c.item}, {c.event}, ny);
    EXPECT_EQ(out.size(), c.kept ? 1u : 0u) << c.name;
  }
}

TEST(FinaliseItems, RepeatsAreDroppedAndTheRestOrdered) {
  const util::Zone utc = zone("UTC");
  // 1'780'000'200 is an exact multiple of 900, so t opens a slot, and t + 60 and t + 120 stay in
  // it.
  const int64_t t = 1'780'000'200;  // inside a 15-minute slot
  std::vector<AgendaItem> items;
  // One conversation proposing the same slot twice: the first stays.
  items.push_back(item("m1", t));
  items.back().conversation_id = "c1";
  items.push_back(item("m2", t + 60));
  items.back().conversation_id = "c1";
  // The same sentence quoted in another conversation, same slot.
  items.push_back(item("m3", t + 120));
  // Case and the exclamation mark differ from m1's snippet, so the match has to be on folded text.
  items.back().snippet = "Snippet of m1!";
  // A different slot of the first conversation stays.
  items.push_back(item("m4", t + 3'600));
  items.back().conversation_id = "c1";
  // Equal starts: the higher score first, equal scores in list order.
  items.push_back(item("m5", t + 7'200));
  items.push_back(item("m6", t + 7'200));
  items.back().score = 5;
  items.push_back(item("m7", t + 7'200));
  EXPECT_EQ(ids(finalise_items(items, {}, utc)),
            (std::vector<std::string>{"m1", "m4", "m6", "m5", "m7"}));
}

TEST(FinaliseItems, AnItemDroppedByItsSentenceStillHoldsItsConversation) {
  const util::Zone utc = zone("UTC");
  const int64_t t = 1'780'000'200;
  std::vector<AgendaItem> items = {item("m1", t), item("m2", t), item("m3", t)};
  items[1].snippet = items[0].snippet;
  items[1].conversation_id = "c2";
  // m3 is in conversation c2 too: the key m2 recorded before its sentence
  // dropped it.
  items[2].conversation_id = "c2";
  // m3 has its own snippet, so the conversation key is what drops it.
  EXPECT_EQ(ids(finalise_items(items, {}, utc)), (std::vector<std::string>{"m1"}));
}

TEST(NormalisedText, KeepsLettersAndDigitsOfAnyScript) {
  EXPECT_EQ(normalised_text("Re: Q3 Budget-Review!"), "req3budgetreview");
  EXPECT_EQ(normalised_text("\u00c9t\u00e9 \u0394\u0399\u0391 2026"),
            "\u00e9t\u00e9\u03b4\u03b9\u03b12026");
  EXPECT_EQ(dismiss_key(item("m1", 1'780'000'000)), "m1|1780000000");
}

}  // namespace
}  // namespace agenda::testing
