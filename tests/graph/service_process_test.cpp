// The real program's service in Microsoft 365 mode against the fakes: an
// expired access token is renewed at start and the profile stored; a refused
// refresh signs out. No token text may reach the log or the output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "fake.hpp"
#include "util/temp_dir.hpp"

namespace {

using graph_test::Reply;

constexpr const char* kToken = "POST login.microsoftonline.com/organizations/oauth2/v2.0/token";
constexpr const char* kMe = "GET graph.microsoft.com/v1.0/me";
constexpr const char* kSecrets[] = {"AT-expired-secret", "RT-old-secret", "AT-fresh-secret",
                                    "RT-fresh-secret"};

// A file that can't be opened reads as an empty string.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the file is complete before
// the next line runs.
void write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

class ServiceProcess : public graph_test::FakeSuite {
 protected:
  void SetUp() override {
    fake->clear();
    write(dir.path() / "config.json", R"({"mode":"m365","client_id":"","tenant":""})");
    // expires_at 1000, taken as Unix seconds, is about 17 minutes into 1970, so the service finds
    // the stored token expired from its first look.
    write(tokens(), R"({"access":"AT-expired-secret","refresh":"RT-old-secret",)"
                    R"("expires_at":1000,"scope":"User.Read","id_token":""})");
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      int status = 0;
      // waitpid with WNOHANG gives 0 while the child runs, so this waits up to 100 times 100 ms,
      // 10 s, and ends early once the child is reaped.
      for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // If the loop already reaped the child, this second call gives -1, not 0, so only a child
      // still running is reported and killed.
      if (waitpid(pid, &status, WNOHANG) == 0) {
        ADD_FAILURE() << "the service didn't stop on SIGTERM";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
    }
    for (const auto& file : {dir.path() / "service.log", dir.path() / "output.txt"})
      for (const char* secret : kSecrets)
        EXPECT_EQ(read(file).find(secret), std::string::npos) << file << " holds " << secret;
  }

  std::filesystem::path tokens() const { return dir.path() / "tokens.json"; }

  void start() {
    const char* bin = std::getenv("TAMSIVANE_BIN");
    // GTEST_SKIP and ASSERT_GE return from start() alone, not from the test that called it; pid is
    // then below 0 and each test returns on that.
    if (!bin || !*bin) GTEST_SKIP() << "TAMSIVANE_BIN is not set";
    pid = graph_test::spawn_service(bin, dir.path(), *fake, "w");
    ASSERT_GE(pid, 0);
  }

  // Polls for up to 30 s.
  static bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
  }

  std::string profile() const {
    auto db = dir.path() / "cache-m365.db";
    // A missing database, a failed query and an unset row all come back as an empty string, so a
    // poll just tries again. The exists test keeps the sqlite3 shell from creating the file
    // itself.
    if (!std::filesystem::exists(db)) return "";
    std::string cmd =
        "sqlite3 '" + db.string() + "' \"SELECT v FROM settings WHERE k='profile'\" 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[512];
      while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
      pclose(p);
    }
    return out;
  }

  util::TempDir dir{"graph-service"};
  pid_t pid = -1;
};

TEST_F(ServiceProcess, RenewsTheExpiredTokenAndStoresTheProfile) {
  fake->script(kToken, {{200, R"({"access_token":"AT-fresh-secret","refresh_token":)"
                              R"("RT-fresh-secret","expires_in":3600,"scope":"User.Read"})"}});
  fake->script(kMe, {{200, R"({"displayName":"Ann Lee","mail":"ann@contoso.com"})"}});
  start();
  if (pid < 0) return;
  ASSERT_TRUE(eventually([&] { return profile().find("Ann Lee") != std::string::npos; }))
      << read(dir.path() / "output.txt");
  auto grants = fake->seen(kToken);
  ASSERT_FALSE(grants.empty());
  EXPECT_NE(grants[0].body.find("grant_type=refresh_token"), std::string::npos);
  EXPECT_NE(grants[0].body.find("refresh_token=RT-old-secret"), std::string::npos);
  // The expired token must not have been tried on /me, not even once before the renewal.
  for (const auto& me : fake->seen(kMe)) EXPECT_EQ(me.authorization, "Bearer AT-fresh-secret");
  auto text = read(tokens());
  EXPECT_EQ(text.find("AT-expired-secret"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(tokens().c_str(), &st), 0);
  // The mask drops the file type bits. Under the common umask 022 write() left this file 0644, so
  // 0600 then comes from the service's own save.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ServiceProcess, ARefusedRefreshDeletesTheTokens) {
  fake->script(kToken, {{400, R"({"error":"invalid_grant","error_description":"revoked"})"}});
  start();
  if (pid < 0) return;
  ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(tokens()); }))
      << read(dir.path() / "output.txt");
  EXPECT_FALSE(fake->seen(kToken).empty());
  // Whether /me is asked at all is left open. The empty test comes first because front() on an
  // empty list is undefined.
  EXPECT_TRUE(fake->seen(kMe).empty() ||
              fake->seen(kMe).front().authorization != "Bearer AT-expired-secret");
}

}  // namespace
