/*
 * Runs the backend's read calls against the fake service and checks both directions: what is made
 * of a scripted answer, and the exact path, query and headers sent. Each test signs in afresh,
 * scripts replies under method, host and path without the query, calls a read and looks at what
 * the fake recorded. The replies include failures and fields of the wrong type, which pins down
 * what becomes an error and what an empty value.
 */
#include "graph_backend/reads.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fake.hpp"
#include "graph/json_read.hpp"
#include "model/html_text.hpp"
#include "util/temp_dir.hpp"

namespace {

using graph_test::Fake;
using graph_test::Reply;

class GraphReads : public graph_test::FakeSuite {
 protected:
  // The fake is cleared first, so that scripts and recorded requests of an earlier test don't
  // count in this one. The label "reads" comes back in the access token, as "AT-reads".
  void SetUp() override {
    fake->clear();
    g = signed_in(dir.path() / "tokens.json", "reads");
    me.kind = store::MailboxKind::Primary;
    me.address = "me@example.com";
    shared.kind = store::MailboxKind::Shared;
    shared.address = "team@example.com";
  }

  // Declared before g and so destroyed after it, which keeps the directory of the token file in
  // place until this reference to the backend is gone.
  util::TempDir dir{"graph-reads"};
  std::shared_ptr<graph::GraphBackend> g;
  store::Mailbox me, shared;
};

TEST_F(GraphReads, MessageBodies) {
  const std::string html = "<p>Hello <b>there</b></p>";
  // has_attachments has three states: unset when the reply has no attachments field, false when
  // the listed ones are all inline, and true when one of them isn't. The content type counts as
  // HTML only in lower case, so "HTML" leaves the markup in text as it came.
  const struct {
    const char* name;
    std::string body;
    bool is_html;
    std::string content, text;
    std::optional<bool> has_attachments;  // unset: the row's stays
  } cases[] = {
      {"html", R"({"body":{"contentType":"html","content":")" + html + R"("}})", true, html,
       model::html_to_text(html), std::nullopt},
      {"text", R"({"body":{"contentType":"text","content":"Hi"}})", false, "Hi", "Hi",
       std::nullopt},
      {"capitals are not html", R"({"body":{"contentType":"HTML","content":"<p>x</p>"}})", false,
       "<p>x</p>", "<p>x</p>", std::nullopt},
      {"no body", R"({"body":null})", false, "", "", std::nullopt},
      {"inline pictures only",
       R"({"body":{"contentType":"text","content":"Hi"},"attachments":[{"id":"A1","isInline":true}]})",
       false, "Hi", "Hi", false},
      {"a file",
       R"({"body":{"contentType":"text","content":"Hi"},"attachments":[{"id":"A1","isInline":true},)"
       R"({"id":"A2","isInline":false}]})",
       false, "Hi", "Hi", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->script("GET graph.microsoft.com/v1.0/me/messages/M1", {{200, c.body}});
    auto body = graph::fetch_body(*g, me, "M1");
    ASSERT_TRUE(body.ok()) << body.error().full();
    EXPECT_EQ(body->message_id, "M1");
    EXPECT_EQ(body->is_html, c.is_html);
    EXPECT_EQ(body->content, c.content);
    EXPECT_EQ(body->text, c.text);
    EXPECT_EQ(body->has_attachments, c.has_attachments);
    EXPECT_EQ(body->preview, std::nullopt);  // the server's bodyPreview stays on the row
  }
  auto seen = fake->seen("GET graph.microsoft.com/v1.0/me/messages/M1");
  EXPECT_EQ(seen.back().target,
            "/v1.0/me/messages/"
            "M1?$select=body&$expand=attachments($select=id,name,size,contentType,isInline,"
            "microsoft.graph.fileAttachment/contentId)");
  // Both preferences travel in one header. The attachment download sends only the first, as it
  // asks for no message body.
  EXPECT_EQ(seen.back().prefer, R"(IdType="ImmutableId", outlook.body-content-type="html")");

  fake->script("GET graph.microsoft.com/v1.0/me/messages/M1",
               {{404, R"({"error":{"message":"Gone."}})"}});
  // The error joins the HTTP status with the message from the service's JSON.
  EXPECT_EQ(graph::fetch_body(*g, me, "M1").error().message(), "HTTP 404: Gone.");
}

TEST_F(GraphReads, AttachmentMetadata) {
  auto v = util::json::parse(R"([
      {"id":"A1","name":"a.png","size":120,"contentType":"image/png","isInline":true,"contentId":"<img1@x>"},
      {"id":"A2","name":"b.pdf","contentType":"application/pdf","contentId":null},
      {"id":7,"isInline":"yes","contentId":"<<>>"},
      "not an object"])");
  ASSERT_TRUE(v.ok());
  // Bad elements keep their place as default attachments, so four inputs give four results. Angle
  // brackets are stripped from contentId: "<img1@x>" becomes "img1@x", and "<<>>" becomes empty.
  auto list = graph::parse_attachments(*v);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], (model::Attachment{"A1", "a.png", 120, "image/png", true, "img1@x"}));
  EXPECT_EQ(list[1], (model::Attachment{"A2", "b.pdf", 0, "application/pdf", false, ""}));
  EXPECT_EQ(list[2], (model::Attachment{}));
  EXPECT_EQ(list[3], (model::Attachment{}));
  // An object in place of the array gives an empty list, not an error.
  EXPECT_TRUE(graph::parse_attachments(*util::json::parse("{}")).empty());
}

TEST_F(GraphReads, AttachmentBytes) {
  const char* route =
      "GET graph.microsoft.com/v1.0/users/team@example.com/messages/M1/attachments/A1/$value";
  // The length is passed because the data holds a zero byte, where a string built from the bare
  // literal would end.
  fake->script(route, {{200, std::string("\x89PNG\0\x01", 6)}});
  auto bytes = graph::fetch_attachment(*g, shared, "M1", "A1");
  ASSERT_TRUE(bytes.ok()) << bytes.error().full();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), std::string("\x89PNG\0\x01", 6));
  auto seen = fake->seen(route);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].prefer, R"(IdType="ImmutableId")");
  EXPECT_EQ(seen[0].authorization, "Bearer AT-reads");

  // Outside the pipeline: a 429 isn't waited on, a 404 is its reason phrase.
  for (auto [status, text] : {std::pair{404, "Download failed: HTTP 404 Not Found"},
                              std::pair{429, "Download failed: HTTP 429 Too Many Requests"}}) {
    fake->clear();
    // The 200 is there for a retry to pick up; the single request counted below shows that none
    // was made.
    fake->script(route, {{status, "{}"}, {200, "late"}});
    auto failed = graph::fetch_attachment(*g, shared, "M1", "A1");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), text);
    EXPECT_EQ(fake->seen(route).size(), 1u);
  }
  // Comes last, since the downloads above need the sign-in.
  g->sign_out();
  EXPECT_EQ(graph::fetch_attachment(*g, shared, "M1", "A1").error().message(), "Not signed in");
}

TEST_F(GraphReads, Headers) {
  const char* route = "GET graph.microsoft.com/v1.0/me/messages/M2";
  // pairs counts the entries as received, malformed ones included: the value 5 and the {} make 2.
  // Names match regardless of case, and a value that isn't text reads as empty.
  const struct {
    const char* name;
    const char* answer;
    size_t pairs;
    const char *list, *post;
  } cases[] = {
      {"two List-Unsubscribe: the first",
       R"({"internetMessageHeaders":[{"name":"From","value":"a@b"},
          {"name":"List-Unsubscribe","value":"<https://u/1>"},{"name":"List-Unsubscribe","value":"<https://u/2>"},
          {"name":"List-Unsubscribe-Post","value":"List-Unsubscribe=One-Click"}]})",
       4, "<https://u/1>", "List-Unsubscribe=One-Click"},
      {"a lower-case name",
       R"({"internetMessageHeaders":[{"name":"list-unsubscribe","value":"<mailto:x@y>"}]})", 1,
       "<mailto:x@y>", ""},
      {"none", R"({"id":"M2"})", 0, "", ""},
      {"a value that isn't text",
       R"({"internetMessageHeaders":[{"name":"List-Unsubscribe","value":5},{}]})", 2, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->script(route, {{200, c.answer}});
    auto pairs = graph::raw_headers(*g, me, "M2");
    ASSERT_TRUE(pairs.ok());
    EXPECT_EQ(pairs->size(), c.pairs);
    auto unsub = graph::unsubscribe_headers(*g, me, "M2");
    ASSERT_TRUE(unsub.ok());
    EXPECT_EQ(unsub->list_unsubscribe, c.list);
    EXPECT_EQ(unsub->list_unsubscribe_post, c.post);
  }
  EXPECT_EQ(fake->seen(route).back().target, "/v1.0/me/messages/M2?$select=internetMessageHeaders");
}

TEST_F(GraphReads, UserAndProfile) {
  const char* route = "GET graph.microsoft.com/v1.0/me";
  // userPrincipalName steps in when mail is null but not when mail is an empty string, so the last
  // case ends with no address.
  const struct {
    const char* answer;
    const char* address;
  } users[] = {
      {R"({"mail":"ann@example.com","userPrincipalName":"ann@corp","displayName":"Ann"})",
       "ann@example.com"},
      {R"({"mail":null,"userPrincipalName":"ann@corp","displayName":"Ann"})", "ann@corp"},
      {R"({"mail":null,"userPrincipalName":null})", ""},
      {R"({"mail":"","userPrincipalName":"ann@corp"})", ""},
  };
  for (const auto& c : users) {
    fake->script(route, {{200, c.answer}});
    auto user = graph::signed_in_user(*g);
    ASSERT_TRUE(user.ok());
    EXPECT_EQ(user->address, c.address) << c.answer;
  }
  EXPECT_EQ(fake->seen(route).back().target, "/v1.0/me?$select=mail,userPrincipalName,displayName");

  using Profile = engine::UserProfile;
  // Null fields and values that aren't text are left out, while an empty string such as city is
  // kept. mail is there even when empty, with userPrincipalName as its fallback. Only the first
  // business phone counts: [7,"+1 555"] yields none, because the second isn't tried.
  const struct {
    const char* answer;
    Profile profile;
  } profiles[] = {
      {R"({"displayName":"Ann","jobTitle":null,"city":"","mail":null,"userPrincipalName":"ann@corp",
           "businessPhones":["+1 555","+1 556"],"userPrincipalName2":"x"})",
       {{"displayName", "Ann"}, {"city", ""}, {"mail", "ann@corp"}, {"businessPhone", "+1 555"}}},
      {R"({"surname":"Lee","businessPhones":[]})", {{"surname", "Lee"}, {"mail", ""}}},
      {R"({"businessPhones":[7,"+1 555"],"mail":"a@b"})", {{"mail", "a@b"}}},
      {R"({"mobilePhone":5})", {{"mail", ""}}},
  };
  for (const auto& c : profiles) {
    fake->script(route, {{200, c.answer}});
    auto profile = graph::my_profile(*g);
    ASSERT_TRUE(profile.ok());
    EXPECT_EQ(*profile, c.profile) << c.answer;
  }
}

TEST_F(GraphReads, SharedMailboxes) {
  const char* inbox = "GET graph.microsoft.com/v1.0/users/team@example.com/mailFolders/inbox";
  const char* entry = "GET graph.microsoft.com/v1.0/users/team@example.com";
  // The inbox request decides whether the mailbox can be opened; the user entry only supplies its
  // name. If that second request fails or displayName is empty, the address serves as the name and
  // the call still succeeds.
  const struct {
    Reply inbox, entry;
    const char* result;  // the name, or the error
    bool ok;
  } cases[] = {
      {{200, R"({"id":"I"})"}, {200, R"({"displayName":"Team"})"}, "Team", true},
      {{200, R"({"id":"I"})"}, {403, R"({"error":{"message":"No."}})"}, "team@example.com", true},
      {{200, R"({"id":"I"})"}, {200, R"({"displayName":""})"}, "team@example.com", true},
      {{403, R"({"error":{"message":"Access is denied."}})"},
       {200, "{}"},
       "Can't open team@example.com. Check you have Full Access to it. (HTTP 403: Access is "
       "denied.)",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    fake->clear();
    fake->script(inbox, {c.inbox});
    fake->script(entry, {c.entry});
    auto name = graph::resolve_shared_mailbox(*g, "team@example.com");
    ASSERT_EQ(name.ok(), c.ok);
    // result holds the name or the error text; the ASSERT_EQ on ok() before it makes sure the
    // matching side is read.
    EXPECT_EQ(c.ok ? *name : name.error().message(), c.result);
    EXPECT_EQ(fake->seen(inbox).at(0).target,
              "/v1.0/users/team@example.com/mailFolders/inbox?$select=id");
  }
  // An address that would change the path goes out encoded.
  fake->clear();
  (void)graph::resolve_shared_mailbox(*g, "a/b?c@example.com");
  // "/" and "?" are escaped so they can't end the path segment or start a query, while "@" stays
  // as it is. No reply is scripted, because only the first request's target matters here.
  EXPECT_EQ(fake->seen().at(0).target,
            "/v1.0/users/a%2Fb%3Fc@example.com/mailFolders/inbox?$select=id");
}

}  // namespace
