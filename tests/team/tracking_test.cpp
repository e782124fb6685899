/*
 * Pins down the tracking picture from both ends: the exact HTML written into a mail, and the
 * recognition of that picture and its id when HTML is read back. Writing and reading have to
 * agree, so several cases feed the output of tracking_pixel_html straight into find_track_id.
 */
#include <gtest/gtest.h>

#include "team/team.hpp"

namespace team {
namespace {

const std::string kBase = "https://team.example.test";
const std::string kId = "0123456789abcdef0123456789abcdef";

// The whole element is compared, so a changed attribute, space or order fails even where a mail
// program would draw the same.
TEST(Tracking, PictureElementByteForByte) {
  EXPECT_EQ(tracking_pixel_html(kBase, kId),
            "<img src=\"https://team.example.test/o/0123456789abcdef0123456789abcdef.gif\" "
            "width=\"1\" height=\"1\" alt=\"\" "
            "style=\"display:block;width:1px;height:1px;border:0;margin:0;padding:0\">");
}

// An address counts when it starts with the base and "/o/" and ends in ".gif"; what stands between
// isn't checked. The cases with an empty base try the shortest addresses.
TEST(Tracking, PictureAddresses) {
  struct Case {
    std::string src;
    std::string base;
    bool own;
  } cases[] = {
      {kBase + "/o/" + kId + ".gif", kBase, true},
      {kBase + "/o/.gif", kBase, true},  // no id: still the service's picture
      {kBase + "/o/" + kId + ".png", kBase, false},
      {kBase + "/x/" + kId + ".gif", kBase, false},
      {kBase + "/o/" + kId + ".gif?x=1", kBase, false},
      {"https://old.example.test/o/" + kId + ".gif", kBase,
       false},  // mail sent under an older base
      {kBase + ".evil.example/o/" + kId + ".gif", kBase, false},
      {"/o/", "", false},  // under 4 bytes
      {"/o/x", "", false},
      {"/o/.gif", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_tracking_pixel_url(c.src, c.base), c.own) << c.src << " under " << c.base;
}

// An id is exactly 32 hex digits followed by ".gif". With 33 digits, the character after the 32nd
// is "a" and not a dot, so nothing is found. A bad first occurrence also ends the search, even
// with a good picture after it.
TEST(Tracking, FindTrackId) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
  const std::string short_id = kId.substr(0, 31);
  struct Case {
    const char* name;
    std::string html;
    std::optional<std::string> id;
  } cases[] = {
      {"the picture", "<p>Hi</p>" + tracking_pixel_html(kBase, kId), kId},
      {"capitals kept", "<img src=\"" + kBase + "/o/" + upper + ".gif\">", upper},
      {"31 digits then .gif", kBase + "/o/" + short_id + ".gif", std::nullopt},
      {"first occurrence only",
       kBase + "/o/" + short_id + ".gif " + tracking_pixel_html(kBase, kId), std::nullopt},
      {"33 digits", kBase + "/o/" + kId + "a.gif", std::nullopt},
      {"not hex", kBase + "/o/" + kId.substr(0, 31) + "g.gif", std::nullopt},
      {"cut off", kBase + "/o/" + kId + ".gi", std::nullopt},
      {"another base", tracking_pixel_html("https://old.example.test", kId), std::nullopt},
      {"none", "<p>no picture</p>", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_track_id(c.html, kBase), c.id) << c.name;
}

}  // namespace
}  // namespace team
