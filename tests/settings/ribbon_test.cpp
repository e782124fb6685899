/*
 * Pins the JSON form of the ribbon settings, which nest buttons inside groups inside the whole
 * configuration. The first test covers the full text and the defaults, the second the groups and
 * buttons alone and the errors that must surface from any depth.
 */
#include <gmock/gmock.h>

#include "helpers.hpp"
#include "settings/ribbon.hpp"

using namespace settings_test;
using namespace settings;
using ::testing::HasSubstr;

namespace {

TEST(RibbonRecords, WrittenInFullAndReadBack) {
  // The order map lists group ids by tab and may name groups, such as home.new, that are not among
  // the custom ones. An empty label is kept and written as "".
  RibbonCfg c{{"home.delete"},
              {{"home", {"custom.1", "home.new"}}},
              {{"custom.1", "Mine", "home", {{"mail.reply", "Answer"}, {"mail.archive", ""}}}},
              true};
  const std::string text = write(c);
  EXPECT_EQ(
      text,
      R"({"hidden":["home.delete"],"order":{"home":["custom.1","home.new"]},"groups":[)"
      R"({"id":"custom.1","name":"Mine","tab":"home","buttons":[{"action":"mail.reply","label":"Answer"},)"
      R"({"action":"mail.archive","label":""}]}],"icons_only":true})");
  EXPECT_EQ(read_ok<RibbonCfg>(text), c);
  EXPECT_EQ(read_ok<RibbonCfg>("{}"), RibbonCfg{});
  EXPECT_EQ(write(RibbonCfg{}), R"({"hidden":[],"order":{},"groups":[],"icons_only":false})");
}

TEST(RibbonRecords, GroupAndButtonReading) {
  // Members may come in any order, and the written text restores the fixed one. The buttons list
  // is optional and is written as [] when empty.
  auto g = read_ok<CustomGroup>(R"({"tab":"home","name":"N","id":"custom.2"})");
  EXPECT_TRUE(g.buttons.empty());
  EXPECT_EQ(write(g), R"({"id":"custom.2","name":"N","tab":"home","buttons":[]})");
  EXPECT_EQ(read_ok<CustomGroup>(R"(["custom.1","N","home"])").tab, "home");
  EXPECT_EQ(read_ok<CustomButton>(R"(["mail.reply"])"), (CustomButton{"mail.reply", ""}));
  EXPECT_EQ(read_ok<CustomButton>(R"({"action":" x ","other":[1]})").action, " x ");

  // Same id or tab twice is the ribbon's business, not the reader's.
  EXPECT_EQ(read_ok<RibbonCfg>(
                R"({"groups":[{"id":"a","name":"1","tab":"t"},{"id":"a","name":"2","tab":"t"}]})")
                .groups.size(),
            2u);

  // "Name" with a capital is skipped as unknown, so the error is the missing name. A button takes
  // at most two elements, and a third is reported as trailing characters. The buttons list may be
  // left out, but if present it must be an array.
  expect_errors<RibbonCfg>({
      {R"({"groups":[{"id":"a","Name":"N","tab":"t"}]})", "missing field `name`"},
      {R"({"groups":[{"id":"a","name":"N","tab":"t","buttons":[{"action":"x","label":null}]}]})",
       "invalid type: null"},
      {R"({"groups":[{"id":"a","name":"N","tab":"t","buttons":{}}]})", "expected a sequence"},
      {R"({"groups":[{"id":"a","name":"N","tab":"t","buttons":[["x","y","z"]]}]})",
       "trailing characters"},
      {R"({"groups":[["a","N"]]})", "struct CustomGroup with 4 elements"},
      {R"({"groups":[1]})", "expected struct CustomGroup"},
      {R"({"groups":[{"id":"a","name":"N","tab":"t","buttons":["x"]}]})",
       "expected struct CustomButton"},
      {R"({"icons_only":true,"icons_only":false})", "duplicate field `icons_only`"},
      {R"("ribbon")", "expected struct RibbonCfg"},
      {R"({"order":{"home":"a"}})", "expected a sequence"},
  });
}

}  // namespace
