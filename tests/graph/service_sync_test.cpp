// The real program's service in Microsoft 365 mode syncing the mailbox model
// of the fake Graph into its cache, and a later run catching up with the
// server's changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "fake.hpp"
#include "mailbox_model.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "util/temp_dir.hpp"

namespace {

using graph_test::MailboxModel;

class ServiceSync : public graph_test::FakeSuite {
 protected:
  void SetUp() override {
    fake->clear();
    std::ofstream(dir.path() / "config.json") << R"({"mode":"m365","client_id":"","tenant":""})";
    // expires_at 4102444800 is the start of 2100 in Unix seconds, so the token counts as valid and
    // no reply for a renewal is scripted.
    std::ofstream(dir.path() / "tokens.json")
        << R"({"access":"AT-service-sync","refresh":"RT-service-sync","expires_at":4102444800,)"
           R"("scope":"","id_token":""})";
    auto db = store::open((dir.path() / "cache-m365.db").string());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(
        store::add_mailbox(*db, "me@example.com", "Me", store::MailboxKind::Primary, 0).ok());
    fake->script("GET graph.microsoft.com/v1.0/me",
                 {{200, R"({"displayName":"Me","mail":"me@example.com"})"}});
    // These collections answer with an empty list, so the folders and messages the test looks for
    // come from the model alone.
    for (const char* empty : {"/me/calendarView", "/me/contacts", "/me/todo/lists",
                              "/me/outlook/masterCategories", "/me/mailFolders/inbox/messageRules"})
      fake->script(std::string("GET graph.microsoft.com/v1.0") + empty, {{200, R"({"value":[]})"}});
    model = std::make_unique<MailboxModel>(*fake);
    model->add_folder({"inbox-id", "", "Inbox", "inbox"});
    model->add_folder({"sent-id", "", "Sent Items", "sentitems"});
    // Gives m0 to m4; m3, for one, gets "Hello 3" and 1'700'000'003.
    for (int i = 0; i < 5; ++i)
      model->add_message(
          {"m" + std::to_string(i), "inbox-id", "Hello " + std::to_string(i), 1'700'000'000 + i});
  }
  void TearDown() override {
    // The service goes first: it may still be asking the fake and writing output.txt, so the model
    // is dropped and the output read only after its exit.
    stop();
    model.reset();
    std::ifstream in(dir.path() / "output.txt");
    std::string out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const char* secret : {"AT-service-sync", "RT-service-sync"})
      EXPECT_EQ(out.find(secret), std::string::npos);
  }

  void start() {
    const char* bin = std::getenv("TAMSIVANE_BIN");
    ASSERT_TRUE(bin && *bin) << "TAMSIVANE_BIN is not set";
    pid = graph_test::spawn_service(bin, dir.path(), *fake, "a");
    ASSERT_GE(pid, 0);
  }
  void stop() {
    // A second call does nothing, so TearDown can follow the test's own stop(). The guard matters:
    // kill with -1 would signal every process the user may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }

  // Polls the cache for up to 30 s.
  bool eventually(const std::function<bool(store::Store&)>& done) {
    for (int i = 0; i < 300; ++i) {
      // Opened anew each round; a store that can't be opened yet counts as not done.
      auto db = store::open((dir.path() / "cache-m365.db").string());
      if (db.ok() && done(*db)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // A failed read and an absent message both give nullopt.
  static std::optional<store::Message> message(store::Store& db, const std::string& id) {
    auto m = store::get_message(db, id);
    return m.ok() ? *m : std::nullopt;
  }

  util::TempDir dir{"graph-service-sync"};
  std::unique_ptr<MailboxModel> model;
  pid_t pid = -1;
};

TEST_F(ServiceSync, FillsTheCacheAndALaterRunCatchesUp) {
  start();
  ASSERT_TRUE(eventually([](store::Store& db) {
    auto ids = store::message_ids_in_folder(db, "inbox-id");
    return ids.ok() && ids->size() == 5;
  }));
  // The messages can be in the cache before the folder's delta is, and stopping between the two
  // would leave the later run without it.
  ASSERT_TRUE(eventually([](store::Store& db) {
    auto inbox = store::get_folder(db, "inbox-id");
    return inbox.ok() && *inbox && (*inbox)->delta.has_value();
  }));
  stop();
  {
    auto db = *store::open((dir.path() / "cache-m365.db").string());
    // The first star takes the value out of the result, the second out of the optional; the wait
    // above has shown that both are there for inbox-id.
    auto inbox = **store::get_folder(db, "inbox-id");
    EXPECT_EQ(inbox.well_known, "inbox");
    EXPECT_EQ((**store::get_folder(db, "sent-id")).well_known, "sentitems");
    EXPECT_FALSE(message(db, "m1")->is_read);
  }

  // Changed while no service runs, so only the later run can bring these into the cache.
  model->set_read("m1", true);
  model->remove("m2");
  start();
  EXPECT_TRUE(eventually([](store::Store& db) {
    auto m1 = message(db, "m1");
    // m1 was unread when the first run ended, so the old cache can't pass. Finding m1 also shows
    // that the store can be read before m2's absence is counted.
    return m1 && m1->is_read && !message(db, "m2");
  }));
}

}  // namespace
