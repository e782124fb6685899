// Assistant jobs: ids, the job thread against the gateway fake, draining,
// stopping, a thread that can't start, and the prompt helpers.
#include "ui/ai_ui/jobs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/support.hpp"
#include "ai/gateway.hpp"
#include "scratch.hpp"

namespace ui::ai_ui {
namespace {

using assist_test::Scratch;
using ::testing::HasSubstr;

// A Scratch already connected to a fake gateway. The fake is a member with an initializer, so it
// exists before the constructor body asks for its address.
struct GatewayScratch : Scratch {
  ai_test::GatewayFake fake{false};
  GatewayScratch() {
    set("ai_gateway_url", fake.address());
    EXPECT_TRUE(ai::save_api_key(app.data_dir, "key", "gw-KEYMARK").ok());
  }
  // Scripts the answer to a chat request: one event for each piece, then the closing [DONE]. Call
  // it before start_ai_job, since the job's thread may ask straight away.
  void stream(std::vector<std::string> pieces, int delay_ms = 0) {
    std::vector<std::string> lines;
    for (auto& p : pieces) lines.push_back(ai_test::piece(p));
    lines.push_back("data: [DONE]");
    fake.script("POST", "/v1/chat/completions", {ai_test::sse(lines, delay_ms)});
  }
};

TEST(AiJobs, IdsCountUpAndAreNeverReused) {
  Scratch s;
  set_thread_starter([](std::function<void()>) {});  // nothing runs
  EXPECT_EQ(start_ai_job(s.app, "s", "u"), 1u);
  EXPECT_EQ(start_ai_job(s.app, "s", "u"), 2u);
  stop_ai_job(s.app, 2);
  stop_ai_job(s.app, 1);
  EXPECT_TRUE(s.app.assist.ai_jobs.empty());
  // The list is empty again and still the next id is 3, so ids don't follow from the jobs present.
  // A late message for job 1 or 2 can't land in a newer job.
  EXPECT_EQ(start_ai_job(s.app, "s", "u"), 3u);
  // The starter is shared by all tests in the program; an empty function brings real threads back
  // for the next ones.
  set_thread_starter({});
}

TEST(AiJobs, AThreadThatCannotStartEndsTheJobWithItsSentence) {
  Scratch s;
  set_thread_starter([](std::function<void()>) {
    // std::thread throws this same error when the system has no thread to give.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  const uint64_t id = start_ai_job(s.app, "s", "u");
  // Put back before the first ASSERT, which would leave the test early.
  set_thread_starter({});
  // start_ai_job hands out an id even now; the failure is read from the job after a drain, like
  // the end of any other job.
  drain_ai_jobs(s.app.assist);
  const auto& job = s.app.assist.ai_jobs.at(id);
  EXPECT_TRUE(job.done);
  ASSERT_TRUE(job.error);
  EXPECT_THAT(*job.error, HasSubstr("Couldn't start the assistant: "));
}

TEST(AiJobs, StreamsPiecesInOrderAndListsModelsOnlyWithoutAList) {
  GatewayScratch s;
  s.stream({"One ", "two ", "three."});
  const auto& first = s.finish(start_ai_job(s.app, "system", "user"));
  EXPECT_EQ(first.text, "One two three.");
  EXPECT_EQ(first.model, "Claude Opus 5.5");
  EXPECT_TRUE(first.done);
  EXPECT_FALSE(first.error);
  EXPECT_EQ(s.fake.count("/v1/models"), 1u);

  // With a list at hand the job skips the request for models. The id of its entry goes into the
  // chat request and its label becomes the job's model name.
  s.app.assist.connection.models = {{"claude-sonnet-5-5", "Sonnet here"}};
  const auto& second = s.finish(start_ai_job(s.app, "system", "user"));
  EXPECT_EQ(second.model, "Sonnet here");
  EXPECT_EQ(s.fake.count("/v1/models"), 1u);  // the list handed over was used
  const auto chats = s.fake.seen();
  EXPECT_THAT(chats.back().body, HasSubstr("\"model\":\"claude-sonnet-5-5\""));
}

TEST(AiJobs, AGatewayThatCannotLoadEndsWithDoneAlone) {
  struct Case {
    const char* url;
    ai::AiErrorKind kind;
  } cases[] = {{nullptr, ai::AiErrorKind::NotConnected},
               {"http://gateway.example.com", ai::AiErrorKind::Insecure}};
  for (const auto& c : cases) {
    Scratch s;
    // The second case has a key saved, so the plain http address is the only thing left to object
    // to.
    if (c.url) {
      s.set("ai_gateway_url", c.url);
      ASSERT_TRUE(ai::save_api_key(s.app.data_dir, "key", "k-KEYMARK").ok());
    }
    const uint64_t id = start_ai_job(s.app, "s", "u");
    const auto& job = s.finish(id);
    EXPECT_EQ(job.model, "") << c.url;  // no Model message came
    EXPECT_EQ(job.text, "");
    EXPECT_EQ(job.error, ai::error_text(ai::AiError::of(c.kind))) << (c.url ? c.url : "none");
  }
}

TEST(AiJobs, AStopWhileStreamingKeepsTheEarlierPiecesWithoutAnError) {
  GatewayScratch s;
  // The 300 ms delay leaves time to raise the flag after the first piece and before the last.
  s.stream({"kept ", "late ", "later"}, 300);
  const uint64_t id = start_ai_job(s.app, "s", "u");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (s.app.assist.ai_jobs.at(id).text.empty() && std::chrono::steady_clock::now() < until) {
    drain_ai_jobs(s.app.assist);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The flag is set directly because stop_ai_job would also remove the job, and its text is what
  // gets checked here.
  s.app.assist.ai_jobs.at(id).stop->store(true);
  const auto& job = s.finish(id);
  EXPECT_TRUE(job.done);
  EXPECT_FALSE(job.error);
  // The middle piece may or may not have arrived before the stop, so only the start is certain,
  // and that the text isn't complete.
  EXPECT_EQ(job.text.rfind("kept ", 0), 0u);
  EXPECT_NE(job.text, "kept late later");
}

TEST(AiJobs, ARemovedJobDropsWhatItsThreadStillSends) {
  GatewayScratch s;
  s.stream({"a", "b"}, 100);
  const uint64_t id = start_ai_job(s.app, "s", "u");
  // Copied before the stop, because the job leaves the map while the flag is still needed here.
  std::shared_ptr<std::atomic<bool>> stop = s.app.assist.ai_jobs.at(id).stop;
  stop_ai_job(s.app, id);
  EXPECT_TRUE(stop->load());
  // Long enough for both pieces to be sent if the thread went on. The drain must drop messages for
  // an unknown id and not make a new entry for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  drain_ai_jobs(s.app.assist);
  EXPECT_FALSE(s.app.assist.ai_jobs.count(id));
}

TEST(PromptUserName, TheMessagesMailboxElseThePrimaryElseTheUser) {
  Scratch s;
  EXPECT_EQ(prompt_user_name(s.app, 1), "the user");
  s.mailbox(1, "  ", "blank@example.com", store::MailboxKind::Shared);
  // A name of nothing but spaces counts as none, and the address isn't used in its place.
  EXPECT_EQ(prompt_user_name(s.app, 1), "the user");
  s.mailbox(2, "Dana Ruiz", "dana@example.com");
  EXPECT_EQ(prompt_user_name(s.app, 7), "Dana Ruiz");  // its own mailbox missing
  EXPECT_EQ(prompt_user_name(s.app, 2), "Dana Ruiz");
}

TEST(ThreadForPrompt, TheConversationAsSentToTheModel) {
  Scratch s;
  s.host.wall = 2'000'000;
  // Without a conversation id: the message alone, its cached body.
  const auto alone = s.message("alone", "", 1'000'000, "The body text");
  const std::string one = thread_for_prompt(s.app, alone);
  EXPECT_THAT(one, HasSubstr("The body text"));
  EXPECT_THAT(one, HasSubstr("Priya Shah <priya@northwind.example>"));

  // Drafts and mail dated past both the message and now are left out.
  s.message("early", "c1", 1'000'100);
  auto draft = s.message("draft", "c1", 1'000'200);
  draft.is_draft = true;
  // Stored a second time under the same id, now marked as a draft.
  ASSERT_TRUE(store::upsert_messages(*s.app.store, {draft}).ok());
  s.message("future", "c1", 9'000'000);
  const auto opened = s.message("opened", "c1", 1'000'300);
  const std::string text = thread_for_prompt(s.app, opened);
  EXPECT_THAT(text, HasSubstr("preview of early"));
  EXPECT_THAT(text, HasSubstr("preview of opened"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("preview of draft")));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("preview of future")));
  // The model reads the conversation oldest first.
  EXPECT_LT(text.find("preview of early"), text.find("preview of opened"));

  // The opened message is there even when 16 newer ones fill the list.
  const auto old = s.message("oldest", "c2", 1'000);
  // These are dated 5,000 to 5,015 and the opened one 1,000, so by date it comes last of 17.
  for (int i = 0; i < 16; ++i) s.message("n" + std::to_string(i), "c2", 5'000 + i);
  EXPECT_THAT(thread_for_prompt(s.app, old), HasSubstr("preview of oldest"));
}

}  // namespace
}  // namespace ui::ai_ui
