/*
 * Checks which pictures in a message's block tree count as remote, and how the team service's
 * address is normalised and its tracking pictures recognised. The cases call plain functions on
 * values built in place, so no service or store is needed.
 */
#include "team/team.hpp"

#include <gtest/gtest.h>

namespace team {
namespace {

using namespace ui::doc;

Block image(std::string src) {
  Image i;
  i.src = std::move(src);
  return i;
}

TEST(Team, RemoteImagesIgnoreTheOwnTrackingPicture) {
  // The cases are built from the constant, so they hold whatever the built-in address is.
  const std::string base(kDefaultBaseUrl);
  struct Case {
    std::string src;
    bool remote;
  } cases[] = {
      {"https://cdn.example.com/a.png", true},
      {"http://x", true},
      {"htt", false},
      {"cid:logo", false},
      {"data:image/png;base64,AAAA", false},
      {base + "/o/abc123.gif", false},
      // Not the whole built-in address, or not its tracking path.
      {base + ".evil.com/o/abc.gif", true},
      {base + "/x/abc.gif", true},
      {base + "/o/abc.png", true},
      {"https://other.example/o/abc.gif", true},
  };
  for (const auto& c : cases) EXPECT_EQ(has_remote_images(image(c.src)), c.remote) << c.src;
}

TEST(Team, RemoteImagesInsideQuotesAndColumns) {
  std::vector<Block> inner{Paragraph{}, image("https://a.example/p.png")};
  EXPECT_TRUE(has_remote_images(Quote(inner)));
  // The remote picture sits in a quote inside the second column, so the search has to go down
  // through both levels and past the first column.
  EXPECT_TRUE(has_remote_images(Columns({{Paragraph{}}, {Quote(inner)}})));
  EXPECT_FALSE(has_remote_images(Columns({{Paragraph{}}, {image("cid:x")}})));
  EXPECT_FALSE(has_remote_images(Paragraph{}));
}

TEST(Team, BaseUrlAndTrackingPixel) {
  // Spaces around the address and the final slash are dropped. An http address or an empty one
  // gives the default.
  EXPECT_EQ(base_url_from(" https://team.example.org/ "), "https://team.example.org");
  EXPECT_EQ(base_url_from("http://team.example.org"), kDefaultBaseUrl);
  EXPECT_EQ(base_url_from(""), kDefaultBaseUrl);
  EXPECT_TRUE(is_tracking_pixel_url("https://t.example/o/1.gif", "https://t.example"));
  EXPECT_FALSE(is_tracking_pixel_url("https://t.example/o/1.gif?x", "https://t.example"));
}

}  // namespace
}  // namespace team
