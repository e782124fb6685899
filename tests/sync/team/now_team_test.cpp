// `tamsivane sync-now` against the team service's fake, reached under its
// real name with the run's test CA: two computers sharing one service.
#include "settings/sign_in.hpp"
#include "sync/families.hpp"
#include "team/program.hpp"

namespace team_test {
namespace {

// Plays two computers as two folders: the suite's own dir and `other`. Each run of the program
// works on one folder, and the service is all they share.
class SyncNowTeam : public TeamSuite {
 protected:
  std::unique_ptr<util::TempDir> other;

  void SetUp() override {
    TeamSuite::SetUp();
    // Lets go of the suite's own handles. From here on set and export_of open the cache just for
    // the length of their call, so the test holds none open while the program runs.
    db.reset();
    graph.reset();
    auto made = util::TempDir::create("tv-sync-b");
    ASSERT_TRUE(made.ok());
    other = std::make_unique<util::TempDir>(std::move(*made));
    // Both folders get the same token and address, so the service sees one user on two computers.
    for (const auto& folder : {dir->path(), other->path()}) {
      sign_in_folder(folder, id_token);
      set(folder, "team_url", kTeamUrl);
    }
  }
  void set(const std::filesystem::path& folder, std::string_view key, std::string_view value) {
    auto cache = store::open((folder / "cache-m365.db").string());
    ASSERT_TRUE(cache.ok());
    ASSERT_TRUE(store::set_setting(*cache, key, value).ok());
  }
  std::optional<std::string> export_of(const std::filesystem::path& folder,
                                       std::string_view family) {
    auto cache = store::open((folder / "cache-m365.db").string());
    EXPECT_TRUE(cache.ok());
    return cache.ok() ? settings_sync::export_family(*cache, family) : std::nullopt;
  }
  Outcome run(const std::filesystem::path& folder) {
    return run_program(folder, *team, "sync-now", id_token);
  }
};

TEST_F(SyncNowTeam, TagsGoFromOneComputerToTheOther) {
  set(dir->path(), "tags", R"([{"name":"Projects","color":4,"id":""}])");
  Outcome a = run(dir->path());
  EXPECT_EQ(a.status, 0) << a.err;
  // All five families are listed, with a dash for those the service holds no revision of. The
  // first push of the tags makes revision 1.
  EXPECT_EQ(a.out,
            "synced with https://team.example.test\n"
            "  Rules          revision -\n"
            "  Tags           revision 1\n"
            "  Smart folders  revision -\n"
            "  Auto labels    revision -\n"
            "  Saved views    revision -\n");

  Outcome b = run(other->path());
  EXPECT_EQ(b.status, 0) << b.err;
  // The second computer had no tags of its own, so it takes revision 1 without pushing a new one.
  EXPECT_NE(b.out.find("  Tags           revision 1  (updated on this computer)\n"),
            std::string::npos)
      << b.out;
  EXPECT_EQ(export_of(other->path(), "tags"), export_of(dir->path(), "tags"));
}

TEST_F(SyncNowTeam, UnreadableTagsPushNothingAndFail) {
  set(dir->path(), "tags", "not json");
  Outcome c = run(dir->path());
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.err, "");
  // The run may talk to the service about other things, but never about the tags.
  for (const auto& seen : team->seen()) EXPECT_NE(seen.target, "/api/config/tags");
}

}  // namespace
}  // namespace team_test
