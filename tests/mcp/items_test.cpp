/*
 * Checks two JSON builders on plain structs, without a server or a store: contacts_json takes
 * contacts from the front up to a count, and quick_copy_json keeps only kind and text.
 */
#include <gtest/gtest.h>

#include "mcp/tools.hpp"

namespace {

TEST(McpItems, ContactsStopAtTheirCount) {
  std::vector<model::Contact> contacts(3);
  contacts[0].id = "c1";
  contacts[0].emails = {"a@x"};
  contacts[2].id = "c3";
  // None, a cut, an exact fit and more than there are: 10 must give 3 items.
  for (size_t count : {0u, 2u, 3u, 10u}) {
    auto items = mcp::contacts_json(contacts, count);
    ASSERT_EQ(items.size(), std::min<size_t>(count, 3)) << count;
    if (!items.empty()) {
      EXPECT_EQ(items[0], contacts[0].to_json_value());
    }
  }
  EXPECT_TRUE(mcp::contacts_json({}, 5).empty());
}

TEST(McpItems, QuickCopiesAreKindAndText) {
  auto items = mcp::quick_copy_json({{ui::doc::QuickCopyKind::Phone, "+1 555 0100", 4, 15},
                                     {ui::doc::QuickCopyKind::IP, "10.0.0.1", 0, 0}});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].dump(), R"({"kind":"Phone","text":"+1 555 0100"})");
  EXPECT_EQ(items[1].dump(), R"({"kind":"IP","text":"10.0.0.1"})");
  EXPECT_TRUE(mcp::quick_copy_json({}).empty());
}

}  // namespace
