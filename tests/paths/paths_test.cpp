/*
 * Checks where the program keeps its data and its installed copies, and how a folder under the
 * former name is taken over. Each test runs in a temporary root with HOME pointing into it, sets
 * environment variables through a guard, and then looks at the real file system for paths, modes
 * and files moved. The environment and the working directory belong to the whole process, so tests
 * must put both back.
 */
#include "paths/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  // Only the first call for a name saves its value. A test may set the same variable several times
  // and still get back what was there before it began.
  void set(const char* name, std::optional<std::string> value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // The old value is copied before setenv runs, since the pointer from getenv may not outlive
      // that call. Unset is kept apart from empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so a
// comparison with 0700 also rules those three out.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

void touch(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// Fixture that keeps tests off the user's real folders: the home lies in a new temporary root, and
// both other variables start out unset whatever the shell had.
class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tv-paths-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    home_ = root_ / "home";
    fs::create_directories(home_);
    env_.set("TAMSIVANE_DATA_DIR", std::nullopt);
    env_.set("XDG_DATA_HOME", std::nullopt);
    env_.set("HOME", home_.string());
  }
  void TearDown() override {
    // With an error code remove_all doesn't throw, so a failed clean-up can't hide the test's own
    // result.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path share() const { return home_ / ".local" / "share"; }

  fs::path root_, home_;
  // Destroyed with the fixture, after TearDown, so the old environment is back before the next
  // test starts.
  EnvGuard env_;
};

TEST_F(DataDirTest, DefaultFolderUnderHomeIsCreatedPrivate) {
  auto dir = paths::data_dir();
  ASSERT_TRUE(dir.ok()) << dir.error().full();
  EXPECT_EQ(*dir, share() / "Tamsivane" / "data");
  EXPECT_TRUE(fs::is_directory(*dir));
  // The mode is checked on the parent as well, since both levels are newly made here.
  EXPECT_EQ(mode_of(*dir), 0700u);
  EXPECT_EQ(mode_of(share() / "Tamsivane"), 0700u);
}

TEST_F(DataDirTest, XdgDataHomeWinsOverHomeAndRelativeOneIsIgnored) {
  env_.set("XDG_DATA_HOME", (root_ / "xdg").string());
  auto dir = paths::data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, root_ / "xdg" / "Tamsivane" / "data");

  // A relative value isn't resolved against the working directory; the folder falls back to the
  // one under HOME.
  env_.set("XDG_DATA_HOME", "relative/xdg");
  dir = paths::data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, share() / "Tamsivane" / "data");
}

// Installed copies sit beside the data folder whatever TAMSIVANE_DATA_DIR
// says, and nothing is made for them here.
TEST_F(DataDirTest, AppFolderFollowsTheDataHomeNotTheOverride) {
  env_.set("TAMSIVANE_DATA_DIR", (root_ / "elsewhere").string());
  EXPECT_EQ(paths::app_dir().value(), share() / "Tamsivane" / "app");
  env_.set("XDG_DATA_HOME", (root_ / "xdg").string());
  EXPECT_EQ(paths::app_dir().value(), root_ / "xdg" / "Tamsivane" / "app");
  // Asking for the app folder must leave no trace, not even the data home itself.
  EXPECT_FALSE(fs::exists(root_ / "xdg"));
}

TEST_F(DataDirTest, OverrideIsCreatedAndReturnedUnchangedWithoutMove) {
  touch(share() / "Oskel" / "data" / "config.json");
  const fs::path chosen = root_ / "a" / "b" / "data";
  // The trailing slash shows that the caller's text comes back as given and isn't normalised.
  env_.set("TAMSIVANE_DATA_DIR", chosen.string() + "/");
  auto dir = paths::data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir->string(), chosen.string() + "/");
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_EQ(mode_of(chosen), 0700u);
  // With an override the former folder is left alone, even though it exists and no new one does.
  EXPECT_TRUE(fs::exists(share() / "Oskel" / "data" / "config.json"));
  EXPECT_FALSE(fs::exists(share() / "Tamsivane"));
}

TEST_F(DataDirTest, RelativeOverrideStaysRelative) {
  const fs::path cwd = fs::current_path();
  fs::current_path(root_);
  env_.set("TAMSIVANE_DATA_DIR", "rel/data");
  auto dir = paths::data_dir();
  // The working directory is put back before the first assertion, because a failed ASSERT leaves
  // the test at once and later tests would then run in a folder that is deleted.
  fs::current_path(cwd);
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir->string(), "rel/data");
  EXPECT_TRUE(fs::is_directory(root_ / "rel" / "data"));
}

TEST_F(DataDirTest, EmptyOverrideCountsAsUnsetAndAllowsTheMove) {
  touch(share() / "Oskel" / "data" / "config.json", "{}");
  env_.set("TAMSIVANE_DATA_DIR", "");
  auto dir = paths::data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, share() / "Tamsivane" / "data");
  EXPECT_TRUE(fs::exists(*dir / "config.json"));
}

TEST_F(DataDirTest, FormerFolderIsMovedOnceAndOskelStaysBehind) {
  touch(share() / "Oskel" / "data" / "config.json", "{}");
  touch(share() / "Oskel" / "data" / "logs" / "today.log");
  ::chmod((share() / "Oskel" / "data").c_str(), 0755);
  // The former folder was just opened up to 0755; the check for 0700 further down shows that the
  // move also tightens the mode.
  auto dir = paths::data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_TRUE(fs::exists(*dir / "config.json"));
  EXPECT_TRUE(fs::exists(*dir / "logs" / "today.log"));
  EXPECT_FALSE(fs::exists(share() / "Oskel" / "data"));
  EXPECT_TRUE(fs::is_directory(share() / "Oskel"));
  EXPECT_EQ(mode_of(*dir), 0700u);

  // A later call finds the new folder and moves nothing, even when a former
  // folder shows up again.
  touch(share() / "Oskel" / "data" / "other.json");
  auto again = paths::data_dir();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *dir);
  EXPECT_FALSE(fs::exists(*dir / "other.json"));
  EXPECT_TRUE(fs::exists(share() / "Oskel" / "data" / "other.json"));
}

// Once the new folder exists it wins. Merging could overwrite newer files, so the old one stays
// whole.
TEST_F(DataDirTest, BothPresentNothingIsMovedOrMerged) {
  touch(share() / "Oskel" / "data" / "old.json");
  touch(share() / "Tamsivane" / "data" / "new.json");
  auto dir = paths::data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_TRUE(fs::exists(*dir / "new.json"));
  EXPECT_FALSE(fs::exists(*dir / "old.json"));
  EXPECT_TRUE(fs::exists(share() / "Oskel" / "data" / "old.json"));
}

TEST_F(DataDirTest, BlockedMoveLeavesFormerFolderAndCreatesAnEmptyNewOne) {
  // A rename across file systems fails (EXDEV), which stands for any failed
  // move; root ignores permission bits, so those can't block it here.
  char tmpl[] = "/dev/shm/tv-paths-XXXXXX";
  if (!fs::is_directory("/dev/shm") || ::mkdtemp(tmpl) == nullptr)
    GTEST_SKIP() << "no second file system to move across";
  const fs::path elsewhere = tmpl;
  struct stat a {
  }, b{};
  ::stat(root_.c_str(), &a);
  ::stat(elsewhere.c_str(), &b);
  // On one device the rename would succeed and the test would show nothing.
  if (a.st_dev == b.st_dev) {
    // TearDown removes just the temporary root, so this second folder has to be deleted on each
    // way out.
    fs::remove_all(elsewhere);
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  touch(share() / "Oskel" / "data" / "config.json", "{}");
  // The link puts the new folder on the other file system while its path stays the usual one. The
  // touch before it has already made the share folder, which create_symlink wouldn't do.
  fs::create_symlink(elsewhere, share() / "Tamsivane");

  auto dir = paths::data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, share() / "Tamsivane" / "data");
  EXPECT_TRUE(fs::is_directory(*dir));
  EXPECT_TRUE(fs::is_empty(*dir));
  EXPECT_TRUE(fs::exists(share() / "Oskel" / "data" / "config.json"));

  // The new folder now exists, so the move isn't tried again.
  auto again = paths::data_dir();
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(fs::is_empty(*again));
  fs::remove_all(elsewhere);
}

// The fake is a plain function and can't capture anything, so its answer comes from this global.
// Set it before each call.
std::string g_password_home;
std::string fake_password_home() { return g_password_home; }

TEST_F(DataDirTest, HomeComesFromPasswordEntryWhenHomeIsUnset) {
  env_.set("HOME", std::nullopt);
  g_password_home = (root_ / "pw").string();
  auto dir = paths::detail::data_dir_with(fake_password_home);
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, root_ / "pw" / ".local" / "share" / "Tamsivane" / "data");

  // An empty HOME counts as unset, and an empty password entry gives nothing either, so the call
  // fails instead of building a path from the root.
  env_.set("HOME", "");
  g_password_home.clear();
  dir = paths::detail::data_dir_with(fake_password_home);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().message(), "no home directory");

  // The override needs no home at all.
  env_.set("TAMSIVANE_DATA_DIR", (root_ / "d").string());
  dir = paths::detail::data_dir_with(fake_password_home);
  ASSERT_TRUE(dir.ok());
}

}  // namespace
