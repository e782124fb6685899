/*
 * Checks the builders of Graph request items and the contact parser on literal JSON, without a
 * backend or server. Builder results are mostly turned into text with sorted keys and compared
 * whole, so a missing or extra field fails just as a wrong value does. Contacts are compared as
 * model objects.
 */
#include "graph/mappers.hpp"

#include <gtest/gtest.h>

#include "graph/json_read.hpp"
#include "util/json_tree.hpp"

namespace {

using graph::Value;

// Dereferences the result without a check, so the text has to be valid JSON.
Value parse(const char* text) { return *util::json::parse(text); }

std::vector<std::string> texts(const std::vector<Value>& items) {
  std::vector<std::string> out;
  for (const auto& v : items) out.push_back(util::json::write_sorted(v));
  return out;
}

TEST(GraphMappers, RequestBuilders) {
  // The id is the position in the batch and replaces the "x" given. An item with a body field,
  // even a null one, gets Content-Type in place of its own headers, while the GET keeps its "A"
  // header.
  auto batch = graph::batch_request_items(
      {parse(R"({"method":"GET","url":"/a","id":"x","headers":{"A":"b"}})"),
       parse(R"({"method":"PATCH","url":"/b","body":null,"headers":{"A":"b"}})"),
       parse(R"({"method":"POST","url":"/c","body":{"k":1}})")});
  EXPECT_EQ(
      texts(batch),
      (std::vector<std::string>{
          R"({"headers":{"A":"b"},"id":"0","method":"GET","url":"/a"})",
          R"({"body":null,"headers":{"Content-Type":"application/json"},"id":"1","method":"PATCH","url":"/b"})",
          R"({"body":{"k":1},"headers":{"Content-Type":"application/json"},"id":"2","method":"POST","url":"/c"})",
      }));
  std::vector<Value> twenty(20, parse(R"({"method":"GET","url":"/m"})"));
  EXPECT_EQ(graph::json_str(graph::batch_request_items(twenty).back(), "id"), "19");

  EXPECT_EQ(texts(graph::patch_requests_json("/me", {"M1", "M2"}, parse(R"({"isRead":true})"))),
            (std::vector<std::string>{
                R"({"body":{"isRead":true},"method":"PATCH","url":"/me/messages/M1"})",
                R"({"body":{"isRead":true},"method":"PATCH","url":"/me/messages/M2"})"}));
  EXPECT_EQ(texts(graph::well_known_folder_requests("/users/t@x", {"inbox"})),
            (std::vector<std::string>{
                R"({"method":"GET","url":"/users/t@x/mailFolders/inbox?$select=id"})"}));
  // The last value, the size 2, doesn't appear in the JSON.
  EXPECT_EQ(
      texts(graph::file_attachments_json({{"a.txt", "text/plain", "aGk=", 2}})),
      (std::vector<std::string>{
          R"({"@odata.type":"#microsoft.graph.fileAttachment","contentBytes":"aGk=","contentType":"text/plain","name":"a.txt"})"}));
  EXPECT_EQ(texts(graph::contact_addresses_json({"a@x", "b@x"}, "Ann")),
            (std::vector<std::string>{R"({"address":"a@x","name":"Ann"})",
                                      R"({"address":"b@x","name":"Ann"})"}));

  EXPECT_TRUE(graph::batch_request_items({}).empty());
  EXPECT_TRUE(graph::patch_requests_json("/me", {}, Value{}).empty());
  EXPECT_TRUE(graph::well_known_folder_requests("/me", {}).empty());
  EXPECT_TRUE(graph::file_attachments_json({}).empty());
  EXPECT_TRUE(graph::contact_addresses_json({}, "x").empty());
}

TEST(GraphMappers, Contacts) {
  auto list = parse(R"([
      {"id":"C1","displayName":"Ann","emailAddresses":[{"address":"a@x","name":"A"},{"name":"no address"},{"address":""}],
       "companyName":"Co","jobTitle":"Boss","businessPhones":["+1 555",7],"mobilePhone":"","personalNotes":"n"},
      {"displayName":5,"emailAddresses":"a@x","businessPhones":"x","mobilePhone":null}])");
  auto contacts = graph::parse_contacts(list.items, 42);
  ASSERT_EQ(contacts.size(), 2u);
  // Only the entry with a non-empty address survives. The number 7 and the empty mobilePhone leave
  // a single empty string between them.
  EXPECT_EQ(contacts[0],
            (model::Contact{"C1", 42, "Ann", {"a@x"}, "Co", "Boss", {"+1 555", ""}, "n"}));
  // Fields of the wrong type read as empty, and the contact is still kept, with the 42 passed to
  // the parser.
  EXPECT_EQ(contacts[1], (model::Contact{"", 42, "", {}, "", "", {}, ""}));
  EXPECT_TRUE(graph::parse_contacts({}, 1).empty());
}

}  // namespace
