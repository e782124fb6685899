// The Add Shared Mailbox dialog's job: its own store, the owner's saved
// account and password, and the hosted service's list.
#include "ui/dialogs/jobs.hpp"

#include <gtest/gtest.h>

#include "imap/secrets.hpp"
#include "imap/stub_ews.hpp"
#include "store/store.hpp"
#include "util/temp_dir.hpp"

namespace ui::dialogs {
namespace {

// Gives the same two mailboxes to every request and notes the user it was asked for, so the test
// can tell that the owner's address got through.
class Ews : public imap::testing::StubEws {
 public:
  std::string asked_user;
  util::Result<std::vector<imap::SharedMailboxOffer>> list_shared_mailboxes(
      const std::string&, const std::string& user, const std::string&) override {
    asked_user = user;
    return std::vector<imap::SharedMailboxOffer>{{"team@vnr.example", "Team"},
                                                 {"desk@vnr.example", "Help desk"}};
  }
};

// Runs the job on the calling thread, so its answer must already be in the channel when it returns
// and try_recv needs no waiting. If none came, the test is marked failed and an empty answer is
// returned, which avoids reading a missing value.
SharedMailboxesAnswer list(const std::string& cache, const std::string& data_dir,
                           const std::string& owner, imap::RegistryContext ctx, int* repaints) {
  auto [tx, rx] = util::make_channel<SharedMailboxesAnswer>();
  list_shared_mailboxes_job(
      std::move(tx), cache, data_dir, owner, [repaints] { ++*repaints; }, ctx);
  auto got = rx.try_recv();
  EXPECT_TRUE(got.has_value());
  return got.has_value() ? std::move(*got.value) : SharedMailboxesAnswer{};
}

TEST(DialogJobs, SharedMailboxList) {
  imap::set_default_key_store(imap::fixed_key_store(std::nullopt));
  util::TempDir dir("dialogs");
  const std::string cache = dir.file("cache.db");
  {
    // The inner scope ends this handle before the job opens the same file by its path.
    auto s = store::open(cache);
    ASSERT_TRUE(s);
    settings::Account owner = imap::preset_account("vintrelay", "boss@vnr.example", "", false);
    ASSERT_TRUE(imap::save_account(*s, "boss@vnr.example", owner));
  }
  Ews ews;
  imap::RegistryContext ctx;
  // The context holds only a pointer, so ews has to outlive each call made with it.
  ctx.ews = &ews;
  int repaints = 0;

  // The owner's password isn't stored yet.
  auto missing = list(cache, dir.path().string(), "boss@vnr.example", ctx, &repaints);
  ASSERT_TRUE(missing.error);
  EXPECT_NE(missing.error->find("password"), std::string::npos) << *missing.error;

  ASSERT_TRUE(imap::set_account_password(dir.path().string(), "boss@vnr.example", "pw"));
  auto listed = list(cache, dir.path().string(), "boss@vnr.example", ctx, &repaints);
  ASSERT_FALSE(listed.error) << *listed.error;
  using Pair = std::pair<std::string, std::string>;
  // The mailboxes keep the order in which the service gave them.
  EXPECT_EQ(listed.mailboxes,
            (std::vector<Pair>{{"team@vnr.example", "Team"}, {"desk@vnr.example", "Help desk"}}));
  EXPECT_EQ(ews.asked_user, "boss@vnr.example");

  // Without the hosted service of a later build.
  auto unavailable = list(cache, dir.path().string(), "boss@vnr.example", {}, &repaints);
  // The password is stored by now, so the empty context is the only thing left to fail.
  ASSERT_TRUE(unavailable.error);
  EXPECT_EQ(*unavailable.error, "Vintrelay isn't available in this build.");

  // A cache that can't be opened.
  auto no_store = list(dir.file("missing/dir/cache.db"), dir.path().string(), "boss@vnr.example",
                       ctx, &repaints);
  // The folders above this path don't exist. The failure still comes back as an answer, with an
  // error and no mailboxes.
  ASSERT_TRUE(no_store.error);
  EXPECT_TRUE(no_store.mailboxes.empty());
  // Four runs, one repaint each: failures ask for one too, or the dialog wouldn't show their error
  // until something else redrew it.
  EXPECT_EQ(repaints, 4);
  // The default key store is shared by the whole process, so it is reset for the tests that
  // follow.
  imap::set_default_key_store(nullptr);
}

}  // namespace
}  // namespace ui::dialogs
