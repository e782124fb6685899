// Installing a bundle into a scratch user folder: which copies count as
// installed, the layout after an install, the atomic switch of current, the
// relaunch helper, every refusal leaving things as they were, the recorded
// result and the removal of old versions.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "bundle.hpp"
#include "helpers.hpp"
#include "util/hex.hpp"
#include "util/sha256.hpp"
#include "util/temp_dir.hpp"

using namespace update_test;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child that lives until it is ended.
struct Child {
  // -1 stands for no child, which is also what fork returns on failure; end() does nothing in
  // either case.
  pid_t pid = -1;
  Child() {
    // The child gets 0 here and parks in pause(). It leaves by _exit, so it can't run on into the
    // test program or write out the parent's buffered output a second time.
    pid = ::fork();
    if (pid == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  void end() {
    // The guard matters: kill with -1 would signal every process this user may signal, and 0 the
    // test's own process group. It also lets end() be called by hand and again by the destructor.
    // The waitpid reaps the child, since a killed but unreaped one still holds its process id.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Child() { end(); }
};

bool wait_for_file(const fs::path& p, std::chrono::milliseconds timeout) {
  // The deadline is looked at only after the file was found missing, so a file that is already
  // there counts even with a timeout of zero. The steady clock keeps a change of the system time
  // out of it.
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(p)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  // The fake writes one short line; give it the moment to finish.
  std::this_thread::sleep_for(50ms);
  return true;
}

// A scratch install with 0.3.6 as the running version and current linked to it. The environment
// points the updater at folders under root, so the real user's install isn't touched. Tests call
// publish() to write a bundle and get a matching release, then install() to apply it.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(app() / "versions" / "0.3.6" / "bin");
    write_file(running(), "#!/bin/sh\n");
    fs::permissions(running(), fs::perms(0755));
    // The link's target is relative, so current() reads back exactly "versions/0.3.6", the form
    // the tests compare.
    fs::create_directory_symlink("versions/0.3.6", app() / "current");
  }

  fs::path app() const { return root.path() / "share" / "Tamsivane" / "app"; }
  fs::path running() const { return app() / "versions" / "0.3.6" / "bin" / "tamsivane"; }
  fs::path updates() const { return root.path() / "data" / "updates"; }
  // The fake program gets this path and writes the file when it is started, so its presence shows
  // that a relaunch took place.
  fs::path marker() const { return root.path() / "started"; }
  // Gives the target as stored in the link, unresolved. It throws if current is missing, which
  // fails the test.
  std::string current() const { return fs::read_symlink(app() / "current").string(); }
  std::vector<std::string> versions() const {
    std::vector<std::string> out;
    // Folders with a leading dot are listed too, so an unpacking folder left behind would show up
    // in the comparisons.
    for (const auto& e : fs::directory_iterator(app() / "versions"))
      out.push_back(e.path().filename());
    // Directory order is unspecified, hence the sort. It goes by text and not by version number:
    // "0.3.10" comes before "0.3.7".
    std::sort(out.begin(), out.end());
    return out;
  }

  // The bundle written, and a release of `version` whose entry has its hash.
  settings::Release publish(const std::vector<BundleEntry>& entries,
                            const std::string& version = "0.3.7") {
    write_bundle(bundle(), entries);
    // Hashed from the file just written, so the bundle has to be written first. A test that wants
    // a checksum mismatch must change the file after this call.
    const std::string hash = update::sha256_file_hex(bundle()).value();
    // The size is given as 0 though the bundle isn't empty; the tests expect such releases to
    // install, so it is the hash that has to match.
    return {version, "", "", {{"linux-x64", {"https://example.test/b.tar.gz", hash, 0}}}};
  }
  fs::path bundle() const { return root.path() / "data" / "updates" / "b.tar.gz"; }

  // Fills in just the options the test left unset. Without a process to wait for, the helper gets
  // one that has already ended. The options come by value, so the caller's own stay unchanged.
  util::Status install(const settings::Release& r, update::InstallOptions o = {}) {
    if (!o.running) o.running = running();
    if (!o.wait_for) o.wait_for = ended_pid();
    return update::install_update(bundle(), r, o);
  }
  // The id of a process that has ended: the helper goes on at once.
  static int ended_pid() {
    // Forked once, on the first call; later calls reuse the id.
    static const int pid = [] {
      const pid_t p = ::fork();
      if (p == 0) ::_exit(0);
      ::waitpid(p, nullptr, 0);
      return static_cast<int>(p);
    }();
    return pid;
  }

  // The order of these members matters. root comes first because the others build their values
  // from its path, and they are destroyed in reverse, so the environment is restored before root
  // goes. The temporary strings behind c_str() may end after each line, as setenv copies the
  // value.
  util::TempDir root{"install"};
  ScopedEnv home{"HOME", root.path().c_str()};
  ScopedEnv xdg{"XDG_DATA_HOME", (root.path() / "share").c_str()};
  ScopedEnv data{"TAMSIVANE_DATA_DIR", (root.path() / "data").c_str()};
  // Makes the folder while the fixture is built; the comma operator then yields the 0 the member
  // needs. write_file creates no folders, so writing the bundle or a result would otherwise fail
  // without a word.
  int made_updates = (fs::create_directories(root.path() / "data" / "updates"), 0);
};

TEST_F(Install, InstalledCopiesAreThoseUnderVersions) {
  const fs::path launcher = root.path() / ".local" / "bin" / "tamsivane";
  fs::create_directories(launcher.parent_path());
  // Two links lie between the launcher and the program: the launcher itself and current. Both must
  // be followed before the path is seen to be under versions/.
  fs::create_symlink(app() / "current" / "bin" / "tamsivane", launcher);
  const fs::path elsewhere = root.path() / "build" / "tamsivane";
  fs::create_directories(elsewhere.parent_path());
  write_file(elsewhere, "x");

  EXPECT_EQ(update::installed_copy(running()).value(), fs::canonical(running()));
  EXPECT_EQ(update::installed_copy(launcher).value(), fs::canonical(running()));
  const char* portable =
      "This is the portable version. Download the new zip from the Tamsivane website.";
  EXPECT_EQ(update::installed_copy(elsewhere).error().message(), portable);
  // A file lying loose in versions/ is no copy.
  write_file(app() / "versions" / "stray", "x");
  EXPECT_EQ(update::installed_copy(app() / "versions" / "stray").error().message(), portable);
  // The test program itself is portable, wherever it was built.
  EXPECT_EQ(update::ensure_installed_copy().error().message(), portable);
}

TEST_F(Install, LaysOutTheNewVersionAndRelaunchesAfterTheWindowEnds) {
  // An old failure is put there first, so the "0" read below must come from this install.
  write_file(updates() / "install-result.txt", "1603\n");
  const auto release = publish(good_bundle("0.3.7", marker()));
  Child window;
  update::InstallOptions o;
  // The window's process is still alive during the install, so the install must return without
  // waiting for it; only the helper waits.
  o.wait_for = window.pid;
  ASSERT_TRUE(install(release, o).ok());

  EXPECT_EQ(current(), "versions/0.3.7");
  EXPECT_EQ(versions(), (std::vector<std::string>{"0.3.6", "0.3.7"}));
  const fs::path bin = app() / "versions" / "0.3.7" / "bin";
  EXPECT_EQ(fs::status(bin / "tamsivane").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(bin / "tamsivane-window.so").permissions(), fs::perms(0644));
  EXPECT_EQ(read_file(bin / "tamsivane-window.so"), "part of 0.3.7");
  EXPECT_EQ(read_file(updates() / "install-result.txt"), "0\n");
  const std::string log = read_file(updates() / "install.log");
  EXPECT_THAT(log, HasSubstr("Checksum verified"));
  EXPECT_THAT(log, HasSubstr("current now names versions/0.3.7"));
  EXPECT_THAT(log, HasSubstr("Relaunch helper started for process " + std::to_string(window.pid)));

  // The helper waits for the window's process, then starts current's program.
  std::this_thread::sleep_for(700ms);
  // A helper that didn't wait would have started the program within the 700 ms and left the
  // marker.
  EXPECT_FALSE(fs::exists(marker()));
  window.end();
  ASSERT_TRUE(wait_for_file(marker(), 5s));
  // The recorded path goes through current and not through versions/0.3.7, so the relaunch starts
  // whatever current names at that moment.
  EXPECT_EQ(read_file(marker()), (app() / "current" / "bin" / "tamsivane").string() + "\n");
}

TEST_F(Install, CurrentNeverGoesMissingWhileItIsSwitched) {
  std::atomic<bool> done{false};
  std::atomic<int> missing{0}, reads{0};
  std::thread reader([&] {
    char buf[256];
    while (!done) {
      // readlink gives -1 when the link isn't there. Removing current and then making it anew
      // would leave such a gap; renaming a new link over it doesn't. The text in buf isn't
      // null-terminated, but just the count is used.
      if (::readlink((app() / "current").c_str(), buf, sizeof buf) <= 0) ++missing;
      ++reads;
    }
  });
  for (const char* v : {"0.3.7", "0.3.8", "0.3.9"}) {
    const auto release = publish(good_bundle(v, marker()), v);
    // EXPECT and not ASSERT: returning early would destroy a thread that can still be joined,
    // which ends the whole program.
    EXPECT_TRUE(install(release).ok()) << v;
  }
  // Must come before the join, or the reader would loop for ever.
  done = true;
  reader.join();
  // Without a single read, the zero in missing would prove nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(current(), "versions/0.3.9");
}

TEST_F(Install, ReinstallingAVersionReplacesItsFolder) {
  ASSERT_TRUE(install(publish(good_bundle("0.3.7", marker()))).ok());
  auto again = good_bundle("0.3.7", marker());
  // The last entry is the window library, as the check below shows. Its new content gives the
  // bundle a new hash, which publish() works out again.
  again.back().content = "second";
  ASSERT_TRUE(install(publish(again)).ok());
  EXPECT_EQ(read_file(app() / "versions" / "0.3.7" / "bin" / "tamsivane-window.so"), "second");
  EXPECT_EQ(versions(), (std::vector<std::string>{"0.3.6", "0.3.7"}));
}

// Each refusal leaves current, the versions and the helper alone.
TEST_F(Install, RefusalsLeaveEverythingAsItWas) {
  const std::string t = "tamsivane-0.3.7/";
  const std::string program = fake_program(marker());
  // Puts the extra entries after a complete good bundle, so the extra entry is the reason for the
  // refusal and good entries come before it in the archive.
  auto with = [&](std::vector<BundleEntry> extra) {
    auto e = good_bundle("0.3.7", marker());
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  };
  struct Case {
    const char* what;
    std::vector<BundleEntry> entries;
    const char* error;
    update::InstallOptions options = {};
  };
  update::InstallOptions small_bytes, few_entries;
  small_bytes.max_bytes = 1000;
  few_entries.max_entries = 4;
  // An entry is a name, content, mode, type, symbolic link target and hard link target, with the
  // later ones left at their defaults. In "parent inside" the path bin/../../x climbs two levels
  // after going down one, so it ends beside the top folder although it starts inside it.
  const Case cases[] = {
      {"parent", with({{t + "../x", "x"}}), "outside its folder"},
      {"parent inside", with({{t + "bin/../../x", "x"}}), "outside its folder"},
      {"absolute", with({{"/tmp/x", "x"}}), "absolute path"},
      {"symbolic link", with({{t + "bin/l", "", 0777, AE_IFLNK, "/etc/passwd"}}), "a link"},
      {"hard link", with({{t + "bin/h", "", 0644, AE_IFREG, "", t + "bin/tamsivane"}}), "a link"},
      {"fifo", with({{t + "bin/p", "", 0644, AE_IFIFO}}), "other than files and folders"},
      {"set-uid", with({{t + "bin/s", "x", 04755}}), "special permissions"},
      {"two top folders", with({{"other/x", "x"}}), "more than one top folder"},
      {"loose file", {{"tamsivane", program, 0755}}, "outside its top folder"},
      {"no program", {{t + "bin/tamsivane-window.so", "x"}}, "no bin/tamsivane"},
      {"program not runnable", {{t + "bin/tamsivane", program, 0644}}, "no bin/tamsivane"},
      {"program a folder", {{t + "bin/tamsivane/", "", 0755, AE_IFDIR}}, "no bin/tamsivane"},
      {"over the size cap", with({{t + "big", std::string(2000, 'b')}}), "larger than",
       small_bytes},
      {"over the entry cap", with({{t + "e", "x"}}), "more than 4 entries", few_entries},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The hash fits the bad bundle, so the checksum passes and the refusal has to come from the
    // entries.
    const auto release = publish(c.entries);
    auto r = install(release, c.options);
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error().message(), HasSubstr(c.error));
    EXPECT_EQ(current(), "versions/0.3.6");
    EXPECT_EQ(versions(), std::vector<std::string>{"0.3.6"});
    EXPECT_FALSE(fs::exists(root.path() / "x"));
    // A refusal is told through the returned status and the log; no result file is left for
    // take_install_result() to report.
    EXPECT_FALSE(fs::exists(updates() / "install-result.txt"));
  }

  // The bundle changed after its download, a damaged bundle, a version that
  // can't name a folder, a release without this platform, a portable copy.
  auto release = publish(good_bundle("0.3.7", marker()));
  write_file(bundle(), read_file(bundle()) + "x");
  EXPECT_THAT(install(release).error().message(), HasSubstr("didn't match the published checksum"));
  write_file(bundle(), "not a bundle");
  // The hash is made to fit the new bytes; otherwise the checksum would refuse first and the
  // unpacking wouldn't be reached.
  release.platforms["linux-x64"].sha256 = util::hex_lower(util::sha256("not a bundle"));
  EXPECT_THAT(install(release).error().message(), HasSubstr("is damaged"));
  EXPECT_THAT(install(publish(good_bundle("0.3.7", marker()), "../0.3.7")).error().message(),
              HasSubstr("can't name a folder"));
  auto other = publish(good_bundle("0.3.7", marker()));
  // The right side is built, with its copy of the entry, before the map is replaced, so the entry
  // is still there to be read.
  other.platforms = {{"windows-x64", other.platforms["linux-x64"]}};
  EXPECT_THAT(install(other).error().message(), HasSubstr("no bundle for this computer"));
  update::InstallOptions portable;
  // An existing file outside versions/, so the copy counts as portable.
  portable.running = root.path() / "data" / "updates" / "b.tar.gz";
  EXPECT_THAT(install(publish(good_bundle("0.3.7", marker())), portable).error().message(),
              HasSubstr("portable version"));
  EXPECT_EQ(current(), "versions/0.3.6");
  EXPECT_EQ(versions(), std::vector<std::string>{"0.3.6"});
  // The default process to wait for has already ended, so a helper started by mistake would have
  // run the program by now.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(marker()));  // no helper ran
  EXPECT_THAT(read_file(updates() / "install.log"), HasSubstr("Install failed: "));
}

TEST_F(Install, TheRecordedResultIsReportedOnce) {
  const std::string log = (updates() / "install.log").string();
  const std::string failed = "The update didn't install (installer error -1). Details: " + log;
  // White space around the number and a plus sign are accepted. Text that isn't a number, such as
  // "" or "+-5", is reported as error -1 and not taken for success.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"0\n", std::nullopt},
      {" +0\r\n", std::nullopt},
      {"-1", failed},
      {"", failed},
      {"abc", failed},
      {"+-5", failed},
      {"1602\n",
       "The update was cancelled. You can install it again from Settings \xe2\x96\xb8 General "
       "\xe2\x96\xb8 Updates."},
      {"3010", "The update is installed. Restart Windows to finish it."},
      {"1603", "The update didn't install (installer error 1603). Details: " + log},
  };
  for (const auto& [text, sentence] : cases) {
    SCOPED_TRACE(text);
    write_file(updates() / "install-result.txt", text);
    EXPECT_EQ(update::take_install_result(), sentence);
    // The file goes whatever it held, even when it couldn't be read as a number, so the second
    // call has nothing to report.
    EXPECT_FALSE(fs::exists(updates() / "install-result.txt"));
    EXPECT_EQ(update::take_install_result(), std::nullopt);
  }
}

TEST_F(Install, OldVersionsGoButCurrentAndTheNewestOther) {
  for (const char* v : {"0.3.5", "0.3.7", "0.3.10", ".unpack-abc"})
    fs::create_directories(app() / "versions" / v / "bin");
  // current moves to 0.3.7 so that it isn't the newest. Of the others, 0.3.10 is newest by number,
  // though by text it would sort before 0.3.5; 0.3.5, 0.3.6 and the unpacking folder go.
  fs::remove(app() / "current");
  fs::create_directory_symlink("versions/0.3.7", app() / "current");
  update::remove_old_versions();
  EXPECT_EQ(versions(), (std::vector<std::string>{"0.3.10", "0.3.7"}));

  // Without current nothing says what is in use: nothing goes.
  fs::remove(app() / "current");
  update::remove_old_versions();
  EXPECT_EQ(versions(), (std::vector<std::string>{"0.3.10", "0.3.7"}));
}

}  // namespace
