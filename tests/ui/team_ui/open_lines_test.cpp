#include "ui/team_ui/open_lines.hpp"

#include <gtest/gtest.h>

namespace {

TEST(OpenLines, DateAndDevice) {
  auto opens = util::json::parse(R"([
      {"at":1700000000,"device":"iPhone"},
      {"at":1700043200,"device":7},
      {"device":"Mac"},
      {"at":"1700000000","device":null},
      {"at":1.5e9,"device":"x"}])");
  ASSERT_TRUE(opens.ok());
  auto berlin = util::find_zone("Europe/Berlin");
  ASSERT_TRUE(berlin.ok());
  EXPECT_EQ(ui::team_ui::open_lines(opens->items, 10, *berlin),
            (std::vector<std::string>{
                "Tue 11/14/2023 11:13 PM \u00b7 iPhone", "Wed 11/15/2023 11:13 AM \u00b7 ?",
                "Thu 1/1/1970 1:00 AM \u00b7 Mac", "Thu 1/1/1970 1:00 AM \u00b7 ?",
                "Thu 1/1/1970 1:00 AM \u00b7 x"}));
  EXPECT_EQ(ui::team_ui::open_lines(opens->items, 2, *berlin).size(), 2u);
  EXPECT_TRUE(ui::team_ui::open_lines({}, 5, *berlin).empty());
}

TEST(FullDateText, TwelveHourClock) {
  const struct {
    int64_t at;
    const char* text;
  } cases[] = {
      {0, "Thu 1/1/1970 12:00 AM"},
      {12 * 3600 + 5 * 60, "Thu 1/1/1970 12:05 PM"},
      {1700000000, "Tue 11/14/2023 10:13 PM"},
      {-1, "Wed 12/31/1969 11:59 PM"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::full_date_text(nullptr, c.at), c.text) << c.at;
}

}  // namespace
