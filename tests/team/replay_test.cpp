// Read statuses through the engine's own replay of a queued Send, with the
// services start-up hands the engine and the Microsoft 365 client behind the
// engine's GraphClient.
#include "engine/engine_fixture.hpp"
#include "engine/fast.hpp"
#include "graph_backend/backend.hpp"
#include "startup/backends.hpp"
#include "support.hpp"
#include "team/team.hpp"

namespace team_test {
namespace {

const std::string kId = "00112233445566778899aabbccddeeff";
const std::string kSignature = "<p>Ann Lee<br>Support</p>";

// The base fixture supplies the store, the scripted backend and the engine's parts. This class
// adds a signed-in Microsoft 365 client and a mailbox, so a test only has to queue a message and
// look at what reached the backend and the team fake.
class TrackedSend : public engine_test::EngineFixture {
 protected:
  void SetUp() override {
    // This runs first because the steps below use the fixture's folder and store.
    EngineFixture::SetUp();
    team = &fakes().team;
    // The fake is shared by the whole run, so what earlier tests left in it is cleared before this
    // test's token is announced.
    team->reset();
    // A million seconds is about eleven and a half days, so the token can't expire during the
    // test.
    const std::string token = unsigned_jwt(now_seconds() + 1'000'000);
    team->expect_token(token);
    auto client = graph_over(dir);
    save_id_token(*client, token);
    graph = std::make_shared<graph::GraphAccountBackend>(client);
    services = ui::mod::engine_services();
    ASSERT_TRUE(store::set_setting(*db, "team_url", kTeamUrl).ok());
    mb = add_mailbox("ann@example.test");
    set_folders(mb, {folder(mb, "sent", "Sent Items", "sentitems")});
  }

  // The recipients are spread over To, Cc and Bcc so that a registration leaving out one of the
  // lists shows up.
  model::Outgoing outgoing(std::string track_id) {
    model::Outgoing out;
    out.from_mailbox = mb;
    out.to = {{"Bo", "bo@example.test"}, {"Cy", "cy@example.test"}};
    out.cc = {{"Di", "di@example.test"}};
    out.bcc = {{"", "ed@example.test"}};
    out.subject = "Quarterly numbers";
    out.body = "Numbers attached.";
    out.signature_html = kSignature;
    out.track_id = std::move(track_id);
    return out;
  }
  // Replays the queue holding the message; the message as the backend got it.
  model::Outgoing replay(const model::Outgoing& out) {
    // The message goes through the stored queue, not straight to the engine. Exactly one operation
    // must have reached the backend afterwards, so a test that replays twice has to put in a new
    // backend between the calls.
    EXPECT_TRUE(store::add_pending_op(*db, mb, model::Op{out}).ok());
    auto engine = make_engine(false);
    (void)engine::replay_pending_ops(engine);
    EXPECT_TRUE(store::list_pending_ops(*db)->empty());
    auto applied = backend->applied();
    EXPECT_EQ(applied.size(), 1u);
    // The size check above doesn't stop the function, so an empty list has to return here before
    // its first element is read.
    if (applied.empty()) return {};
    return std::get<model::Op::Send>(applied[0].value);
  }
  static size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  TeamFake* team = nullptr;
  int64_t mb = 0;
};

TEST_F(TrackedSend, RegistersBeforeSendingAndEndsTheSignatureWithThePicture) {
  size_t registered_when_sent = 0;
  // The hook counts the registrations while the backend is applying the Send: 1 means the id was
  // registered first, 0 would mean the mail went ahead of it.
  backend->during_apply = [&] { registered_when_sent = team->tracks().size(); };
  const auto sent = replay(outgoing(kId));

  EXPECT_EQ(registered_when_sent, 1u);
  ASSERT_EQ(team->tracks().size(), 1u);
  EXPECT_EQ(team->tracks()[0],
            (json{{"id", kId},
                  {"subject", "Quarterly numbers"},
                  {"recipients",
                   {"bo@example.test", "cy@example.test", "di@example.test", "ed@example.test"}}}));
  EXPECT_EQ(team->seen()[0].target, "/api/tracks");

  // The picture has to follow the signature directly, with the body left as it was written.
  EXPECT_EQ(sent.signature_html, kSignature + team::tracking_pixel_html(kTeamUrl, kId));
  EXPECT_EQ(count(sent.signature_html, "<img"), 1u);
  EXPECT_EQ(sent.body, "Numbers attached.");
  EXPECT_EQ(sent.track_id, kId);
}

TEST_F(TrackedSend, AFailedRegistrationSendsUntrackedAtOnce) {
  team->fault("POST /api/tracks", {500, ""});
  // The capture takes the whole process's stderr and is compared in full, so a second warning
  // would fail the test as well.
  testing::internal::CaptureStderr();
  const auto sent = replay(outgoing(kId));
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(err, "read status: team service: HTTP 500 Internal Server Error\n");
  EXPECT_EQ(sent.signature_html, kSignature);
  EXPECT_TRUE(sent.track_id.empty());
  // One request in all means the failed registration wasn't tried again before the mail was sent.
  EXPECT_EQ(team->seen().size(), 1u);
  EXPECT_TRUE(team->tracks().empty());
}

TEST_F(TrackedSend, UntrackedAndDemoSendsMakeNoRequest) {
  const auto plain = replay(outgoing(""));
  EXPECT_EQ(plain.signature_html, kSignature);
  EXPECT_TRUE(team->seen().empty());

  // No Microsoft 365 client: the id is dropped, whatever it holds.
  graph.reset();
  // The first backend already holds the plain Send, and replay() expects exactly one applied
  // operation.
  backend = std::make_shared<engine_test::ScriptedBackend>();
  const auto demo = replay(outgoing(kId));
  EXPECT_EQ(demo.signature_html, kSignature);
  EXPECT_TRUE(demo.track_id.empty());
  EXPECT_TRUE(team->seen().empty());
}

}  // namespace
}  // namespace team_test
