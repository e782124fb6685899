// `tamsivane sync-now` as a process (its off switch and a computer that
// isn't signed in), and the lines it prints per family.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "store/store.hpp"
#include "sync/now.hpp"
#include "sync/process.hpp"
#include "util/temp_dir.hpp"

namespace {

using sync_test::Outcome;
using sync_test::read_text;

class SyncNow : public ::testing::Test {
 protected:
  // Declared before the store and so destroyed after it: the store is gone before its folder is.
  std::unique_ptr<util::TempDir> dir;
  std::unique_ptr<store::Store> db;

  void SetUp() override {
    auto made = util::TempDir::create("tv-sync-now");
    ASSERT_TRUE(made.ok());
    dir = std::make_unique<util::TempDir>(std::move(*made));
    // No sign-in configuration: the demo mode's cache.
    auto opened = store::open((dir->path() / "cache-demo.db").string());
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    db = std::make_unique<store::Store>(std::move(*opened));
  }
  // Runs the program through a shell with its data folder set to this test's, where it finds the
  // cache that the fixture still holds open. The variables after env -u are taken out, so values
  // from the calling environment don't reach the child.
  Outcome run() {
    const auto out = dir->path() / "out.txt", err = dir->path() / "err.txt";
    const std::string command =
        "env -u DBUS_SESSION_BUS_ADDRESS -u TAMSIVANE_TEST_CA "
        "-u TAMSIVANE_TEST_CONNECT_TO TAMSIVANE_DATA_DIR='" +
        dir->path().string() + "' '" TAMSIVANE_PROGRAM "' sync-now >'" + out.string() + "' 2>'" +
        err.string() + "'";
    const int raw = std::system(command.c_str());
    Outcome r;
    // A shell that didn't exit normally gives -1, which no test expects.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_text(out);
    r.err = read_text(err);
    return r;
  }
};

TEST_F(SyncNow, TurnedOffPrintsOneLine) {
  ASSERT_TRUE(store::set_setting(*db, "settings_sync", "0").ok());
  const Outcome r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "settings sync is turned off (Settings \xe2\x96\xb8 Productivity)\n");
}

TEST_F(SyncNow, NotSignedInFailsBeforeAnyRequest) {
  const Outcome r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "");
  // A pass records this hash even for a family it has nothing to send for, so its absence shows
  // that the program stopped earlier.
  EXPECT_EQ(store::get_setting(*db, "sync_hash:tags"), std::nullopt) << "nothing was decided";
}

TEST_F(SyncNow, FamilyLines) {
  ASSERT_TRUE(store::set_setting(*db, "sync_rev:tags", "4").ok());
  ASSERT_TRUE(store::set_setting(*db, "sync_rev:smart_folders", "12").ok());
  // The label is padded to 15 columns so that the revisions line up: "Tags" gets 11 spaces and
  // "Smart folders" 2. A family without a stored revision shows a dash.
  EXPECT_EQ(settings_sync::family_line(*db, "tags", true),
            "  Tags           revision 4  (updated on this computer)");
  EXPECT_EQ(settings_sync::family_line(*db, "smart_folders", false),
            "  Smart folders  revision 12");
  EXPECT_EQ(settings_sync::family_line(*db, "rules", false), "  Rules          revision -");
}

}  // namespace
