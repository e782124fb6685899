/*
 * Runs the update check, the download, the window's job and the command line against fake servers
 * on this machine. A test puts a signed manifest and a bundle into one Served object, which the
 * HTTPS and plain http fakes both answer from; check_for_update then yields an asset, and
 * download_update fetches it into an updates folder under a temporary data folder. Environment
 * variables point the code at the fake address, the test's public key and that folder, so they
 * must be set before a check. The version cases assume an installed 0.3.6 on linux-x64.
 */
#include <gmock/gmock.h>
#include <httplib.h>

#include <atomic>
#include <mutex>

#include "helpers.hpp"
#include "http/tls_fake.hpp"
#include "plain_server.hpp"
#include "ui/mod/updates.hpp"
#include "util/hex.hpp"
#include "util/sha256.hpp"
#include "util/temp_dir.hpp"

using namespace update_test;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Gives lower-case hex, the form in which the fixture publishes hashes; the test with a
// capitalised hash depends on that.
std::string hash_of(const std::string& bytes) { return util::hex_lower(util::sha256(bytes)); }

// What the fake update server serves; the same for the HTTPS and the plain
// http server. Changed only between requests.
struct Served {
  // Handlers run on the server's threads, so they hold this while they read the fields below.
  std::mutex lock;
  std::string manifest;
  int manifest_status = 200;
  std::string bundle;
  int bundle_status = 200;
  bool cut = false;  // end the connection half-way through the bundle
  std::atomic<int> manifest_requests{0};
  // Atomic because the handler counts before it takes the lock, and tests read the number without
  // it.
  std::atomic<int> bundle_requests{0};

  // The order of registration matters: httplib takes the first pattern that matches, and the
  // second one would match update.json too.
  void routes(httplib::Server& s) {
    s.Get("/rel/update.json", [this](const httplib::Request&, httplib::Response& res) {
      ++manifest_requests;
      std::lock_guard<std::mutex> g(lock);
      res.status = manifest_status;
      res.set_content(manifest, "application/json");
    });
    // Whatever the file name, the same bundle comes back, so tests can vary the asset's address
    // freely.
    s.Get(R"(/rel/.+)", [this](const httplib::Request&, httplib::Response& res) {
      ++bundle_requests;
      std::lock_guard<std::mutex> g(lock);
      res.status = bundle_status;
      if (!cut) {
        res.set_content(bundle, "application/gzip");
        return;
      }
      // The provider runs after this handler has returned and released the lock, so it works on
      // its own copy rather than on the shared field.
      const std::string body = bundle;
      // The full length is announced but only half is sent. With the fixture's 700,003 bytes the
      // first call writes 350,001; the next starts at offset 350,001, returns false, and the
      // connection ends short.
      res.set_content_provider(body.size(), "application/gzip",
                               [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= body.size() / 2) return false;
                                 sink.write(body.data(), body.size() / 2);
                                 return true;
                               });
    });
  }
};

// The plain http fake on 127.0.0.1.
class PlainFake : public PlainServer {
 public:
  // The handlers keep a reference to the Served object, so it must outlive this server.
  explicit PlainFake(Served& served)
      : PlainServer([&served](httplib::Server& s) { served.routes(s); }) {}
};

// Fixture with a fresh server, key pair and data folder for each test. Tests either publish a
// manifest and go through check_for_update, or build an asset directly and call download.
class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs against a server that
    // didn't start.
    ASSERT_TRUE(tls.ok());
    // The client has to accept the fake's certificate for the HTTPS requests to work. This setting
    // lives outside the fixture, which is why TearDown resets it.
    http::set_test_trust(tls.trust());
    // 700,003 bytes, large enough that progress is reported more than once.
    served.bundle = std::string(700'000, 'b') + "end";
  }
  void TearDown() override { http::set_test_trust({}); }

  // Publishes a release whose one platform entry is `platform`.
  void publish(const std::string& version, const std::string& url, const std::string& sha256,
               uint64_t size, const std::string& platform = "linux-x64") {
    // The address may be relative; it is signed and published as given, and the check resolves it.
    // Signing uses the fixture's key, whose public half the checker reads from the environment.
    settings::Release r{version, "", "", {{platform, {url, sha256, size}}}};
    std::lock_guard<std::mutex> g(served.lock);
    served.manifest = settings::envelope_text(signed_envelope(r, key));
  }
  // Hash and size are taken from the bundle as it is now. Changing served.bundle afterwards
  // therefore makes the published hash wrong, which the command test uses on purpose.
  void publish_bundle(const std::string& url) {
    publish("0.3.7", url, hash_of(served.bundle), served.bundle.size());
  }
  // Skips the manifest: the result goes straight to download, so the address must already be
  // absolute.
  settings::Asset asset(const std::string& url) {
    return {url, hash_of(served.bundle), served.bundle.size()};
  }
  // Set last_size before calling. The callback is expected to receive the size published in the
  // asset, not the length the server sends, so a wrong or zero published size must be put there
  // too.
  util::Result<fs::path> download(const settings::Asset& a) {
    progress.clear();
    return update::download_update(a, [this](uint64_t got, uint64_t size) {
      progress.push_back(got);
      EXPECT_EQ(size, last_size);
    });
  }
  fs::path updates() const { return data.path() / "updates"; }
  // The folder must exist, since directory_iterator throws otherwise. Names are sorted because a
  // directory has no defined order.
  std::vector<std::string> update_entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(updates())) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Members are built from top to bottom and destroyed in reverse, so the order below matters: the
  // server refers to served, and the environment entries read data, key and tls while they are
  // constructed.
  Served served;
  http_test::TlsFake tls{"good", [this](httplib::Server& s) { served.routes(s); }};
  KeyPair key = make_key('u');
  util::TempDir data{"update-data"};
  ScopedEnv data_env{"TAMSIVANE_DATA_DIR", data.path().c_str()};
  ScopedEnv key_env{"TAMSIVANE_UPDATE_PUBLIC_KEY", key.public_base64.c_str()};
  ScopedEnv url_env{"TAMSIVANE_UPDATE_URL", tls.url("/rel/update.json").c_str()};
  std::vector<uint64_t> progress;
  uint64_t last_size = 0;
};

TEST_F(UpdateCheck, FindsANewerReleaseAndDownloadsItIntoTheUpdateFolder) {
  publish_bundle("files/bundle.tar.gz");
  auto found = update::check_for_update();
  ASSERT_TRUE(found.ok()) << found.error().full();
  ASSERT_TRUE(found.value().has_value());
  const settings::Asset a = found.value()->asset;
  // The manifest held only "files/bundle.tar.gz"; the check returned it joined to the manifest's
  // own folder, /rel/.
  EXPECT_EQ(a.url, tls.url("/rel/files/bundle.tar.gz"));
  EXPECT_EQ(found.value()->release.version, "0.3.7");

  // Left by earlier runs: all of it goes, a link as a link.
  fs::create_directories(updates() / "old-folder" / "inner");
  write_file(updates() / "bundle.tar.gz.part", "half");
  write_file(updates() / "install.log", "log");
  write_file(data.file("outside"), "keep me");
  fs::create_symlink(data.file("outside"), updates() / "link");

  last_size = a.size;
  auto path = download(a);
  ASSERT_TRUE(path.ok()) << path.error().full();
  EXPECT_EQ(*path, updates() / "bundle.tar.gz");
  EXPECT_EQ(read_file(*path), served.bundle);
  // Only the final name remains, so the finished download leaves no .part file either.
  EXPECT_EQ(update_entries(), std::vector<std::string>{"bundle.tar.gz"});
  EXPECT_EQ(read_file(data.file("outside")), "keep me");
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), served.bundle.size());
  // The first report comes at 256 KiB, and the last, checked above, at the full 700,003 bytes.
  EXPECT_EQ(progress.front(), 262144u);

  // Present with the published hash: no request, no progress.
  const int before = served.bundle_requests;
  ASSERT_TRUE(download(a).ok());
  EXPECT_EQ(served.bundle_requests, before);
  EXPECT_TRUE(progress.empty());
  // The hash in capitals doesn't match the file's text, so it comes again
  // and passes.
  settings::Asset upper = a;
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(c));
  ASSERT_TRUE(download(upper).ok());
  EXPECT_EQ(served.bundle_requests, before + 1);
  EXPECT_EQ(read_file(*path), served.bundle);
}

// The first two releases have an entry for this platform but aren't newer than 0.3.6, a beta of
// the same version included. The other two are newer but carry no linux-x64 entry. Both situations
// are a successful check with an empty answer, not an error.
TEST_F(UpdateCheck, NothingNewerForThisPlatform) {
  for (const auto& [version, platform] :
       {std::pair{"0.3.6", "linux-x64"}, std::pair{"0.3.6-beta", "linux-x64"},
        std::pair{"0.4.0", "macos"}, std::pair{"0.4.0", "windows-x64"}}) {
    publish(version, "b.tgz", hash_of("x"), 1, platform);
    auto found = update::check_for_update();
    ASSERT_TRUE(found.ok()) << found.error().full();
    EXPECT_FALSE(found.value().has_value()) << version << " " << platform;
  }
}

// Each row sets a status and a body, then names the expected sentence and error kind. Server
// errors and 429 count as Connection, 404 as Refused, and an answer that arrives but can't be
// accepted as Other.
TEST_F(UpdateCheck, ManifestFailures) {
  struct Case {
    const char* what;
    int status;
    std::function<void()> serve;
    std::string error;
    util::ErrorKind kind;
  };
  // Signs correctly, but isn't the key the checker was given.
  const KeyPair other = make_key('x');
  const Case cases[] = {
      {"500", 500, [] {}, "The update server answered 500 Internal Server Error",
       util::ErrorKind::Connection},
      {"599", 599, [] {}, "The update server answered 599 <unknown status code>",
       util::ErrorKind::Connection},
      {"404", 404, [] {}, "The update server answered 404 Not Found", util::ErrorKind::Refused},
      {"429", 429, [] {}, "The update server answered 429 Too Many Requests",
       util::ErrorKind::Connection},
      {"not an envelope", 200, [this] { served.manifest = R"({"payload":"x"})"; },
       "The update information is malformed: missing field `signature`", util::ErrorKind::Other},
      {"bad signature", 200,
       [this] {
         settings::Envelope e = signed_envelope(R"({"version":"9","platforms":{}})", key);
         // Guarantees a changed character whatever stood there: A becomes B, anything else becomes
         // A. The payload stays intact, so only the signature is wrong.
         e.signature[3] = e.signature[3] == 'A' ? 'B' : 'A';
         served.manifest = settings::envelope_text(e);
       },
       "The update information isn't signed by Wrenfield. Ignoring it.", util::ErrorKind::Other},
      {"another key", 200,
       [this, &other] {
         served.manifest =
             settings::envelope_text(signed_envelope(R"({"version":"9","platforms":{}})", other));
       },
       "The update information isn't signed by Wrenfield. Ignoring it.", util::ErrorKind::Other},
      {"over 1 MiB", 200, [this] { served.manifest = std::string((1 << 20) + 1, ' '); },
       "The update information is larger than 1 MiB, so it wasn't read.", util::ErrorKind::Other},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> g(served.lock);
      served.manifest_status = c.status;
      served.manifest = "{}";
      // Runs with served.lock already held. A row must therefore assign served.manifest itself;
      // calling publish would lock the same non-recursive mutex again.
      c.serve();
    }
    auto found = update::check_for_update();
    ASSERT_FALSE(found.ok()) << c.what;
    EXPECT_THAT(found.error().full(), ::testing::StartsWith(c.error)) << c.what;
    EXPECT_EQ(found.error().kind(), c.kind) << c.what;
  }
  // A failed check doesn't even create the update folder.
  EXPECT_FALSE(fs::exists(updates()));

  // An empty address is kept as empty instead of being replaced by a default, and the check then
  // fails like an unreachable server.
  ScopedEnv empty("TAMSIVANE_UPDATE_URL", "");
  EXPECT_EQ(update::manifest_url(), "");
  auto unreachable = update::check_for_update();
  ASSERT_FALSE(unreachable.ok());
  EXPECT_THAT(unreachable.error().full(),
              ::testing::StartsWith("Couldn't reach the update server: "));
  EXPECT_EQ(unreachable.error().kind(), util::ErrorKind::Connection);
}

TEST_F(UpdateCheck, AManifestOfExactlyOneMebibyteIsRead) {
  publish_bundle("b.tgz");
  {
    std::lock_guard<std::mutex> g(served.lock);
    // Pads the signed envelope with spaces to 1,048,576 bytes. The limit is inclusive: this size
    // is read, while the failure table above uses one byte more and is refused. The padding lies
    // outside the signed payload, so the signature still holds.
    served.manifest.resize(1 << 20, ' ');
  }
  auto found = update::check_for_update();
  ASSERT_TRUE(found.ok()) << found.error().full();
  EXPECT_TRUE(found.value().has_value());
}

TEST(UpdateAddress, ResolvedAgainstTheManifestAndOnlyHttpsOrLoopback) {
  const std::string base = "https://Updates.Example.COM/rel/update.json";
  const struct {
    std::string asset;
    std::string resolved;  // empty: refused
  } cases[] = {
      {"files/b.tgz", "https://updates.example.com/rel/files/b.tgz"},
      {"../b.tgz", "https://updates.example.com/b.tgz"},
      {"https://cdn.example.com/b.tgz?x=1", "https://cdn.example.com/b.tgz?x=1"},
      {"http://127.0.0.1:8080/b.tgz", "http://127.0.0.1:8080/b.tgz"},
      {"http://localhost:8080/b.tgz", "http://localhost:8080/b.tgz"},
      {"HTTP://LOCALHOST/b.tgz", "http://localhost/b.tgz"},
      {"http://updates.example.com/b.tgz", ""},
      {"http://localhost.example.test/b.tgz", ""},
      {"http://127.0.0.1.example.test:8080/b.tgz", ""},
      {"http://127.0.0.2/b.tgz", ""},
      {"ftp://updates.example.com/b.tgz", ""},
  };
  for (const auto& c : cases) {
    auto r = update::resolve_download(base, c.asset);
    if (c.resolved.empty()) {
      // Reading r.value() here is fine because gtest evaluates the streamed message only when the
      // assertion fails, which means a value is present.
      ASSERT_FALSE(r.ok()) << c.asset << " -> " << r.value();
      EXPECT_THAT(r.error().full(), HasSubstr("Refusing a non-HTTPS download")) << c.asset;
    } else {
      ASSERT_TRUE(r.ok()) << c.asset << ": " << r.error().full();
      EXPECT_EQ(r.value(), c.resolved);
    }
  }
  // A relative asset next to a plain-http manifest on a test server.
  EXPECT_EQ(update::resolve_download("http://127.0.0.1:9/a/update.json", "b.tgz").value(),
            "http://127.0.0.1:9/a/b.tgz");
  EXPECT_FALSE(update::resolve_download("not a url", "b.tgz").ok());
}

TEST_F(UpdateCheck, RefusedAddressesSendNoDownloadRequest) {
  // Shares served with the HTTPS fake, so the manifest arrives over HTTPS while the bundle is
  // offered over http, and both servers add to the same counters.
  PlainFake plain(served);
  const std::string port = std::to_string(plain.port());
  for (const std::string& url : {"http://127.0.0.1.example.test:" + port + "/rel/b.tgz",
                                 "http://localhost.example.test:" + port + "/rel/b.tgz"}) {
    publish_bundle(url);
    auto found = update::check_for_update();
    // The refusal already comes from the check, before there is an asset to download.
    ASSERT_FALSE(found.ok()) << url;
    EXPECT_EQ(found.error().full(), "Refusing a non-HTTPS download");
  }
  publish_bundle("http://localhost:" + port + "/rel/b.tgz");
  auto found = update::check_for_update();
  ASSERT_TRUE(found.ok()) << found.error().full();
  last_size = served.bundle.size();
  ASSERT_TRUE(download(found.value()->asset).ok());
  // The one request belongs to the localhost download, which shows that the two refused addresses
  // caused none.
  EXPECT_EQ(served.bundle_requests, 1);
}

// The local name is the last part of the address. An empty part, one containing "..", or a single
// dot falls back to update.bin, while a query stays in the name.
TEST_F(UpdateCheck, FileNamesFromTheAddress) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/rel/dir/", "update.bin"},
      {"/rel/a..b", "update.bin"},
      {"/rel/.", "update.bin"},
      {"/rel/b.tgz?x=1", "b.tgz?x=1"},
  };
  for (const auto& c : cases) {
    last_size = served.bundle.size();
    auto path = download(asset(tls.url(c.path)));
    ASSERT_TRUE(path.ok()) << c.path << ": " << path.error().full();
    EXPECT_EQ(path->filename(), c.name) << c.path;
    // One entry, although the loop reuses the folder: preparing a download clears out files with
    // other names.
    EXPECT_EQ(update_entries(), std::vector<std::string>{c.name});
  }
}

TEST_F(UpdateCheck, SizeAndChecksum) {
  const std::string url = tls.url("/rel/b.tgz");
  // Size 0: any length, as long as the hash matches.
  last_size = 0;
  ASSERT_TRUE(download({url, hash_of(served.bundle), 0}).ok());
  // The file just fetched has the right hash, which the first wrong asset below also carries. Left
  // in place, it could be accepted as already present and the size would go unchecked.
  fs::remove_all(updates());

  const std::string mismatch =
      "The download didn't match the published checksum, so it wasn't installed.";
  // The first has the right hash but a size one byte too large, the second the right size but
  // another hash. Both end in the same sentence.
  const settings::Asset wrong[] = {
      {url, hash_of(served.bundle), served.bundle.size() + 1},
      {url, hash_of("something else"), served.bundle.size()},
  };
  for (const settings::Asset& a : wrong) {
    last_size = a.size;
    auto r = download(a);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().full(), mismatch);
    EXPECT_EQ(r.error().kind(), util::ErrorKind::Other);
    // A complete but rejected download leaves nothing behind, not even the .part file, unlike a
    // broken connection.
    EXPECT_TRUE(update_entries().empty());
  }

  served.bundle_status = 404;
  last_size = served.bundle.size();
  auto missing = download(asset(url));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().full(), "Download failed (404 Not Found)");
  // The same kind as a 404 for the manifest, so callers can treat both alike.
  EXPECT_EQ(missing.error().kind(), util::ErrorKind::Refused);
  EXPECT_TRUE(update_entries().empty());
}

// The transfer goes into b.tgz.part, and the existing b.tgz isn't touched when it fails. The
// leftover part is cleared by a later download, as the first download test shows.
TEST_F(UpdateCheck, ACutConnectionLeavesThePartAndTheOlderFile) {
  const std::string url = tls.url("/rel/b.tgz");
  write_file(updates().parent_path() / "x", "");
  fs::create_directories(updates());
  write_file(updates() / "b.tgz", "older");
  served.cut = true;
  last_size = served.bundle.size();
  auto r = download(asset(url));
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error().full(), ::testing::StartsWith("Download failed: "));
  EXPECT_EQ(r.error().kind(), util::ErrorKind::Connection);
  EXPECT_EQ(read_file(updates() / "b.tgz"), "older");
  EXPECT_TRUE(fs::exists(updates() / "b.tgz.part"));
}

// The command as a process, against the plain-http fake.
class UpdateCommand : public UpdateCheck {
 protected:
  struct Run {
    int status;
    std::string out, err;
  };
  // The child process inherits the environment set by the fixture and the test, and so uses the
  // same address, key and data folder. Its two output streams go to files beside the updates
  // folder. std::system returns a wait status, not the exit code: an exit with 1 arrives as 256 on
  // Linux, and WEXITSTATUS turns it back into 1.
  Run run(const std::string& args) {
    const std::string out = data.file("out.txt"), err = data.file("err.txt");
    const int rc = std::system(
        (std::string(TAMSIVANE_PROGRAM) + " update-check " + args + " >" + out + " 2>" + err)
            .c_str());
    return {WEXITSTATUS(rc), read_file(out), read_file(err)};
  }
};

TEST_F(UpdateCommand, ChecksAndDownloads) {
  // The test certificate is trusted only inside this process, so the separate program is given a
  // plain http loopback address.
  PlainFake plain(served);
  const std::string base = "http://127.0.0.1:" + std::to_string(plain.port());
  ScopedEnv url("TAMSIVANE_UPDATE_URL", (base + "/rel/update.json").c_str());

  // A newer release for another platform counts as up to date: exit status 0, and --download
  // fetches nothing.
  publish("0.3.7", "b.tgz", hash_of(served.bundle), served.bundle.size(), "macos");
  Run up = run("--download");
  EXPECT_EQ(up.status, 0) << up.err;
  EXPECT_EQ(up.out, "installed 0.3.6 (linux-x64)\nup to date (" + base + "/rel/update.json)\n");

  publish_bundle("b.tgz");
  Run check = run("");
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "installed 0.3.6 (linux-x64)\navailable 0.3.7 -> " + base + "/rel/b.tgz\n");
  // Without --download the command only reports and leaves the disk alone.
  EXPECT_FALSE(fs::exists(updates()));

  Run got = run("--download");
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "installed 0.3.6 (linux-x64)\navailable 0.3.7 -> " + base +
                         "/rel/b.tgz\nverified " + (updates() / "b.tgz").string() + "\n");
  EXPECT_EQ(read_file(updates() / "b.tgz"), served.bundle);

  // Clears the verified file first, because a file with the published hash would be reused without
  // a request and the changed bundle never fetched.
  fs::remove_all(updates());
  // Changes one byte after publishing. The length still agrees with the manifest, so it is the
  // hash that gives the bundle away.
  served.bundle[10] = 'X';
  Run bad = run("--download");
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, HasSubstr("The download didn't match the published checksum"));
  EXPECT_FALSE(fs::exists(updates() / "b.tgz"));

  // The built-in key never signed this.
  ScopedEnv builtin("TAMSIVANE_UPDATE_PUBLIC_KEY", nullptr);
  Run unsigned_run = run("--download");
  EXPECT_EQ(unsigned_run.status, 1);
  EXPECT_EQ(unsigned_run.err, "The update information isn't signed by Wrenfield. Ignoring it.\n");
}

}  // namespace

namespace {

// Runs the window's update job to its end; its messages and repaints.
std::pair<std::vector<ui::mod::UpdateMsg::Variant>, size_t> run_window_job() {
  // The job runs on the calling thread and is finished when update_check_job returns. Its messages
  // wait in the channel, so the loop below can drain them without blocking and stop at the first
  // empty receive.
  auto [tx, rx] = util::make_channel<ui::mod::UpdateMsg>();
  size_t repaints = 0;
  ui::mod::update_check_job(std::move(tx), [&repaints] { ++repaints; });
  std::vector<ui::mod::UpdateMsg::Variant> got;
  for (auto m = rx.try_recv(); m.has_value(); m = rx.try_recv()) got.push_back(m.value->value);
  return {std::move(got), repaints};
}

// The window's job: the release it found, the download's progress, then the
// file; with nothing newer, or a failed check, only the check's answer. A
// repaint follows every message.
TEST_F(UpdateCheck, WindowJobAnswersInOrder) {
  using ui::mod::UpdateMsg;
  publish_bundle("files/bundle.tar.gz");
  auto [got, repaints] = run_window_job();
  // At least the check's answer, one progress report and the finished file.
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(repaints, got.size());
  const auto* checked = std::get_if<UpdateMsg::Checked>(&got.front());
  ASSERT_NE(checked, nullptr);
  const auto* found = std::get_if<update::Available>(&checked->outcome);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->release.version, "0.3.7");
  // Covers the messages between the first and the last; with four messages it looks at 1 and 2.
  for (size_t i = 1; i + 1 < got.size(); ++i)
    EXPECT_TRUE(std::holds_alternative<UpdateMsg::Progress>(got[i])) << i;
  const auto* done = std::get_if<UpdateMsg::Downloaded>(&got.back());
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->release.version, "0.3.7");
  // The file field holds either the path or an error sentence, so the alternative is tested before
  // it is read.
  ASSERT_TRUE(std::holds_alternative<fs::path>(done->file));
  EXPECT_EQ(read_file(std::get<fs::path>(done->file)), served.bundle);

  // A bundle that doesn't match its published hash ends in the checksum
  // sentence, which the window shows as an error toast; nothing is kept.
  fs::remove_all(updates());
  publish("0.3.7", "files/other.tar.gz", hash_of("something else"), served.bundle.size());
  // Assigning replaces the vector that checked, found and done point into. Each pointer has to be
  // fetched again before it is used after a new run.
  std::tie(got, repaints) = run_window_job();
  done = std::get_if<UpdateMsg::Downloaded>(&got.back());
  ASSERT_NE(done, nullptr);
  ASSERT_TRUE(std::holds_alternative<std::string>(done->file));
  EXPECT_EQ(std::get<std::string>(done->file),
            "The download didn't match the published checksum, so it wasn't installed.");
  EXPECT_FALSE(fs::exists(updates() / "other.tar.gz"));

  // The same version as the installed one, so the job stops after the check and sends a single
  // message.
  publish("0.3.6", "b.tgz", hash_of("x"), 1);
  std::tie(got, repaints) = run_window_job();
  ASSERT_EQ(got.size(), 1u);
  checked = std::get_if<UpdateMsg::Checked>(&got.front());
  ASSERT_NE(checked, nullptr);
  EXPECT_TRUE(std::holds_alternative<UpdateMsg::NoUpdate>(checked->outcome));

  {
    std::lock_guard<std::mutex> g(served.lock);
    served.manifest_status = 500;
  }
  std::tie(got, repaints) = run_window_job();
  ASSERT_EQ(got.size(), 1u);
  checked = std::get_if<UpdateMsg::Checked>(&got.front());
  ASSERT_NE(checked, nullptr);
  const auto* error = std::get_if<std::string>(&checked->outcome);
  ASSERT_NE(error, nullptr);
  // The sentence itself is covered by the manifest failure table; here it matters that the window
  // gets some text to show.
  EXPECT_FALSE(error->empty());
}

}  // namespace
