// Tag names, order, colours, search terms and the merge with a server's
// category list.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tags/tags.hpp"

namespace tags {
namespace {

std::vector<std::string> names(const std::vector<Tag>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t.name);
  return out;
}

TEST(SortTags, ByDisplayNameStable) {
  std::vector<Tag> list = {{"Purple category", 8, ""}, {"blue", 1, ""}, {"Blue category", 7, ""}};
  sort_tags(list);
  // Without case and the " category" ending, "blue" and "Blue category" are equal, so they keep
  // the order they came in.
  EXPECT_EQ(names(list), (std::vector<std::string>{"blue", "Blue category", "Purple category"}));
  std::vector<Tag> other = {{"Red category", 0, ""},
                            {"green", 1, ""},
                            {"Green category", 4, ""},
                            {"Blue category", 7, ""}};
  sort_tags(other);
  EXPECT_EQ(names(other),
            (std::vector<std::string>{"Blue category", "green", "Green category", "Red category"}));
}

TEST(DisplayName, OneExactSuffix) {
  EXPECT_EQ(display_name("Red category"), "Red");
  EXPECT_EQ(display_name("Travel category"), "Travel");
  // The ending includes the space before it, so a bare "Category" stays whole. Its case must match
  // as well, and of two endings just one is removed.
  EXPECT_EQ(display_name("Category"), "Category");
  EXPECT_EQ(display_name("Red Category"), "Red Category");
  EXPECT_EQ(display_name("a category category"), "a category");
}

TEST(ValidateTagName, Rules) {
  const auto defaults = default_tags();
  // Folds success and failure into one string, so each rule can be checked on a single line.
  auto check = [&](std::string_view name) {
    auto r = validate_tag_name(name, defaults);
    return r.ok() ? "ok: " + *r : r.error().message();
  };
  EXPECT_EQ(check("  Travel  "), "ok: Travel");
  EXPECT_EQ(check("   "), "Give the tag a name.");
  EXPECT_EQ(check("a,b"), "Tag names can't contain commas or semicolons.");
  EXPECT_EQ(check("a;b"), "Tag names can't contain commas or semicolons.");
  // One character over the limit of 255. The accented name below has 255 characters in 510 bytes
  // and passes.
  EXPECT_EQ(check(std::string(256, 'x')), "That name is too long.");
  std::string accents;
  for (int i = 0; i < 255; ++i) accents += "é";
  EXPECT_EQ(check(accents), "ok: " + accents);  // characters, not bytes
  // Duplicates are found without regard to case but by the full name, so "Red" is allowed beside
  // "Red category".
  EXPECT_EQ(check("red category"), "There's already a tag called \"red category\".");
  EXPECT_EQ(check("Red"), "ok: Red");
}

TEST(TagColor, RegistryDefaultsAndHash) {
  // The published colours are shared by the whole process, so the test clears whatever was there
  // before.
  publish_colors({});
  EXPECT_EQ(tag_color("BLUE CATEGORY"), palette_color(7));
  EXPECT_EQ(palette_color(7), 0xD47800u);  // #0078D4 packed R | G << 8 | B << 16
  EXPECT_EQ(tag_color("Work"), palette_color(0));
  // A name neither published nor among the defaults gets a palette colour worked out from its
  // text, so it must come out the same in each run. The empty name gets one too.
  EXPECT_EQ(tag_color("abc"), palette_color(8));
  EXPECT_EQ(tag_color(""), palette_color(8));
  publish_colors({{"Blue category", 19, ""}, {"NoColour", 25, ""}, {"Minus", -1, ""}});
  // A published colour wins over the default, which was 7 for this name.
  EXPECT_EQ(tag_color("BLUE CATEGORY"), palette_color(19));
  EXPECT_EQ(tag_color("nocolour"), kNoColorGrey);
  EXPECT_EQ(registered_color("minus"), kNoColorGrey);
  // registered_color answers from the published list alone; tag_color is the one that falls back.
  EXPECT_FALSE(registered_color("Work").has_value());
  EXPECT_EQ(palette_color(25), 0x99888Au);
}

TEST(TagColor, ReadersSeeWholeMaps) {
  std::vector<Tag> one = {{"a", 0, ""}, {"b", 0, ""}};
  std::vector<Tag> two = {{"a", 4, ""}, {"b", 4, ""}};
  // Published before the writer starts, so the reader never meets a registry without these names.
  publish_colors(one);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) publish_colors(i % 2 ? one : two);
    stop = true;
  });
  while (!stop) {
    auto a = registered_color("a");
    auto b = registered_color("b");
    // A swap may fall between the two reads, so a and b needn't have the same colour. What must
    // hold is that neither name is ever absent.
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(*a == palette_color(0) || *a == palette_color(4));
  }
  writer.join();
}

TEST(TagQuery, QuotedWithQuotesRemoved) {
  EXPECT_EQ(tag_query("Red category"), "tag:\"Red category\"");
  // Inner quotes are dropped, as they would end the quoted term early; the backslash stays.
  EXPECT_EQ(tag_query("say \"hi\" \\o/"), "tag:\"say hi \\o/\"");
  EXPECT_EQ(tag_query("a) OR (b"), "tag:\"a) OR (b\"");
  // Nothing is left of this name, so the query asks for mail that is both read and unread, which
  // matches none.
  EXPECT_EQ(tag_query("\"\" "), "(is:read is:unread)");
}

TEST(FilterTags, DisplayNameContains) {
  std::vector<Tag> list = {{"Red category", 0, ""}, {"Travel", 5, ""}, {"Categorised", 1, ""}};
  EXPECT_EQ(filter_tags(list, "").size(), 3u);
  // "Red category" doesn't match, because the search looks at the name as displayed, without its
  // ending.
  EXPECT_EQ(names(filter_tags(list, "cat")), std::vector<std::string>{"Categorised"});
  EXPECT_EQ(names(filter_tags(list, "re")), std::vector<std::string>{"Red category"});
  EXPECT_EQ(names(filter_tags(list, "a")), (std::vector<std::string>{"Travel", "Categorised"}));
}

TEST(MergeMasterCategories, ServerWinsLocalNewSurvive) {
  std::vector<Tag> local = {
      {"Red category", 3, "a"}, {"Travel", 1, ""}, {"Errands", 2, ""}, {"Gone", 4, "old-id"}};
  std::vector<MasterCategory> master = {{"a", "Red category", "preset0"},
                                        {"b", "travel", "preset5"}};
  Merged m = merge_master_categories(local, master);
  // "Red category" takes the server's colour, and "Travel", matched without case, takes its
  // spelling, colour and id. "Errands" has no id, so it is new here and is kept and sent for
  // creation. "Gone" has an id the server no longer lists, so it is dropped.
  EXPECT_EQ(m.merged,
            (std::vector<Tag>{{"Errands", 2, ""}, {"Red category", 0, "a"}, {"travel", 5, "b"}}));
  EXPECT_EQ(m.to_create, (std::vector<Tag>{{"Errands", 2, ""}}));
}

TEST(PresetColor, Texts) {
  const struct {
    const char* text;
    int32_t want;
  } cases[] = {{"preset0", 0},   {"preset24", 24}, {"preset-0", 0},
               {"preset+3", 3},  {"preset", -1},   {"preset24x", -1},
               {"Preset3", -1},  {"preset25", -1}, {"none", -1},
               {"preset-1", -1}, {"preset007", 7}, {"preset99999999999999999999", -1}};
  // A sign and leading zeros are accepted if the number lies from 0 to 24. A number too large to
  // hold gives -1 like other bad text.
  for (const auto& c : cases) EXPECT_EQ(parse_preset_color(c.text), c.want) << c.text;
  EXPECT_EQ(preset_color_text(3), "preset3");
  EXPECT_EQ(preset_color_text(-1), "none");
}

}  // namespace
}  // namespace tags
