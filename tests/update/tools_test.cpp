/*
 * Runs the release-side commands against scratch folders: one signs a manifest for the given
 * bundles, the other makes the signing key. The manifest tests keep a key file and three small
 * bundles in a temporary home and read the written file back through the same verification the
 * updater uses. Times are passed in, so the published date is fixed. The last tests check how that
 * date is written and how two versions are compared.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "helpers.hpp"
#include "settings/codec.hpp"
#include "util/hex.hpp"
#include "util/sha256.hpp"
#include "util/temp_dir.hpp"

using namespace update_test;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// The struct starts zeroed, so a path that can't be read gives 0, which matches no expected mode.
int mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// A home with a signing key, and files to publish.
class ManifestTool : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(update::signing_key_path(home()).parent_path());
    // The white space after the key is on purpose: the key file is trimmed before decoding,
    // whereas a signature in an envelope is not.
    write_file(update::signing_key_path(home()), util::base64_encode(key.seed) + "\n  ");
    write_file(dir.file("a.tgz"), "linux bundle");
    write_file(dir.file("b.dmg"), "mac");
    write_file(dir.file("c.msi"), "windows installer");
  }
  std::string home() const { return dir.file("home"); }
  // Puts --out last, after the test's own arguments, and uses the clock's epoch as the time, which
  // gives the 1970 date in the manifest.
  util::Result<std::string> run(std::vector<std::string> args) {
    args.push_back("--out");
    args.push_back(out());
    return update::update_manifest(args, home(), Clock::time_point{});
  }
  std::string out() const { return dir.file("update.json"); }
  // Goes through the signature check, so a test that reads the release this way also proves that
  // it was signed with the key from the key file.
  settings::Release written() {
    auto e = settings::read_record<settings::Envelope>(read_file(out()));
    return update::verify_envelope(e.value(), key.public_base64).value();
  }

  util::TempDir dir{"update-tools"};
  KeyPair key = make_key('s');
};

TEST_F(ManifestTool, SignsAllPlatformsInKeyOrder) {
  // The platforms are given as Windows, Mac, Linux, but come out sorted by key. Each takes two
  // values, the local file to hash and the address to publish.
  auto r = run({"--win", dir.file("c.msi"), "https://x/old.msi", "--notes", "Fixes", "--mac",
                dir.file("b.dmg"), "https://x/b.dmg", "--version", "0.3.7", "--linux",
                dir.file("a.tgz"), "a.tgz", "--win", dir.file("c.msi"), "https://x/c.msi"});
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(r.value(), "Wrote " + out() + " for 0.3.7 (linux-x64, macos, windows-x64)\n");
  // The payload is a JSON string inside the JSON envelope, hence the escaped quotes: its exact
  // bytes are what was signed.
  const std::string text = read_file(out());
  EXPECT_THAT(text, StartsWith("{\n  \"payload\": \"{\\\"version\\\":\\\"0.3.7\\\","
                               "\\\"published\\\":\\\"1970-01-01T00:00:00+00:00\\\""));
  EXPECT_THAT(text, ::testing::EndsWith("\"\n}"));
  const settings::Release rel = written();
  EXPECT_EQ(rel.notes, "Fixes");
  ASSERT_EQ(rel.platforms.size(), 3u);
  EXPECT_EQ(rel.platforms.begin()->first, "linux-x64");
  // The second "--win" replaced the first.
  EXPECT_EQ(
      rel.platforms.at("windows-x64"),
      (settings::Asset{"https://x/c.msi", util::hex_lower(util::sha256("windows installer")), 17}));
  EXPECT_EQ(rel.platforms.at("linux-x64").url, "a.tgz");
}

TEST_F(ManifestTool, ArgumentErrorsWriteNothing) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--linux", "FILE"}, "--linux needs a value"},
      {{"--win", "FILE"}, "--win needs a value"},
      {{"--version"}, "--version needs a value"},
      {{"--bogus"}, "unknown argument --bogus"},
      {{"--notes", "only notes"}, "add at least one --linux, --mac or --win"},
      {{"--linux", "missing.tgz", "a"}, "No such file or directory"},
  };
  for (const auto& c : cases) {
    // "--out" goes last, so a lacking value stays lacking.
    auto r = update::update_manifest(c.args, home(), Clock::time_point{});
    // Stops before error() is asked of a result that succeeded.
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_THAT(r.error().full(), HasSubstr(c.error));
  }
  // The platform sentence comes before the key file is looked for.
  auto r = update::update_manifest({"--notes", "x"}, dir.file("nobody"), Clock::time_point{});
  EXPECT_EQ(r.error().full(), "add at least one --linux, --mac or --win");
  EXPECT_FALSE(fs::exists(out()));
  // These runs gave no --out, so the working folder is checked as well.
  EXPECT_FALSE(fs::exists("update.json"));
}

TEST_F(ManifestTool, KeyFileErrors) {
  const std::vector<std::string> args = {"--linux", dir.file("a.tgz"), "a.tgz"};
  // Valid Base64, but 33 bytes where a seed has 32, so the length check refuses it and not the
  // decoder.
  write_file(update::signing_key_path(home()), util::base64_encode(std::string(33, 'k')));
  EXPECT_EQ(run(args).error().full(), "bad key file");
  write_file(update::signing_key_path(home()), "not base64!");
  EXPECT_EQ(run(args).error().full(), "invalid Base64");
  fs::remove(update::signing_key_path(home()));
  EXPECT_EQ(run(args).error().full(),
            "No signing key at " + update::signing_key_path(home()).string() +
                " (run `tamsivane update-keygen`): No such file or directory");
  EXPECT_FALSE(fs::exists(out()));
}

TEST(UpdateKeygen, MakesAPrivateKeyOnceAndRefusesAgain) {
  util::TempDir dir("update-keygen");
  const std::string home = dir.file("h");
  auto first = update::update_keygen(home);
  ASSERT_TRUE(first.ok()) << first.error().full();
  const fs::path key = update::signing_key_path(home);
  EXPECT_EQ(mode_of(key), 0600);
  EXPECT_EQ(mode_of(key.parent_path()), 0700);
  const std::string seed_text = read_file(key);
  // 32 bytes make 44 Base64 characters (11 groups of 4), so the file holds the seed and no
  // newline.
  ASSERT_EQ(seed_text.size(), 44u);
  const std::string pub =
      util::base64_encode(update::public_key_of(*util::base64_decode(seed_text)).value());
  EXPECT_EQ(first.value(), "Wrote " + key.string() +
                               "\nPublic key (put in src/update PUBLIC_KEY):\n" + pub + "\n");

  auto second = update::update_keygen(home);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().full(), key.string() + " already exists; refusing to overwrite it");
  EXPECT_EQ(read_file(key), seed_text);

  // A dangling link in its place counts as present, and is not followed.
  const std::string other = dir.file("o");
  // The folder is made by hand so that the link itself is what stands in the way.
  fs::create_directories(update::signing_key_path(other).parent_path());
  fs::create_symlink(dir.file("elsewhere"), update::signing_key_path(other));
  EXPECT_FALSE(update::update_keygen(other).ok());
  EXPECT_FALSE(fs::exists(dir.file("elsewhere")));

  EXPECT_EQ(update::update_keygen("").error().full(), "no home directory");
}

TEST(UpdatePublished, Rfc3339WithTheShortestFraction) {
  using namespace std::chrono;
  const Clock::time_point base = Clock::time_point{} + seconds(1765846800);  // 2025-12-16T01:00:00Z
  EXPECT_EQ(update::rfc3339_utc(base), "2025-12-16T01:00:00+00:00");
  EXPECT_EQ(update::rfc3339_utc(base + milliseconds(500)), "2025-12-16T01:00:00.500+00:00");
  // The fraction has 3, 6 or 9 digits, the fewest that lose nothing: 1500 microseconds are 1.5 ms,
  // which three digits can't hold, so six are written.
  EXPECT_EQ(update::rfc3339_utc(base + microseconds(1500)), "2025-12-16T01:00:00.001500+00:00");
  // Compiles only where the system clock counts in nanoseconds, as a finer time point doesn't
  // convert by itself to a coarser one.
  EXPECT_EQ(update::rfc3339_utc(base + nanoseconds(1)), "2025-12-16T01:00:00.000000001+00:00");
}

TEST(UpdateVersion, ComparedWithTheRunningOne) {
  // Spaces and small leading v's are dropped, a capital V is not. Three parts are compared as
  // numbers: lacking ones count as 0, so "1" is 1.0.0, and a fourth is ignored. A part that isn't
  // a number counts as 0 too, so a malformed release isn't offered as newer: "V1.0.0" reads as
  // 0.0.0. 18446744073709551616 is 2^64, one more than 64 bits hold.
  const struct {
    const char* release;
    const char* running;
    bool newer;
  } cases[] = {
      {"v0.3.7", "0.3.6", true},   {"vv0.3.7", "0.3.6", true},
      {" 0.3.7 ", "0.3.6", true},  {"V1.0.0", "0.3.6", false},
      {"0.3.6.9", "0.3.6", false}, {"0.3.6-beta", "0.3.6", false},
      {"0.3.6+2", "0.3.6", false}, {"1", "0.3.6", true},
      {"0.4", "0.3.6", true},      {"0.3.10", "0.3.9", true},
      {"0.3.9", "0.3.10", false},  {"", "0.3.6", false},
      {"x.y", "0.3.6", false},     {"0.0.1", "", true},
      {"0.3.6", "0.3.6", false},   {"18446744073709551616", "1", false},  // too large: 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(update::is_newer(c.release, c.running), c.newer) << c.release << " vs " << c.running;
}

}  // namespace
