// A tracked Send carried by the real background service in Microsoft 365
// mode: the Graph fake takes the mail, the team fake the registration, and
// one list puts the requests of both in arrival order.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "settings/sign_in.hpp"
#include "store/mailboxes.hpp"
#include "store/queue.hpp"
#include "support.hpp"
#include "team/team.hpp"

namespace team_test {
namespace {

const std::string kId = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
constexpr const char* kSendMail = "POST graph.microsoft.com/v1.0/me/sendMail";

// Each test runs the program as a child process on a folder prepared here. The two share only that
// folder and the fakes' ports, so results are read from the requests the fakes saw and from the
// files left behind.
class ServiceSend : public TeamSuite {
 protected:
  void SetUp() override {
    TeamSuite::SetUp();
    settings::SignInConfig config;
    config.mode = "m365";
    ASSERT_TRUE(settings::save_config(config, dir->path()).ok());
    // The base class signed in over a sealed token file. That client is let go and its file
    // replaced by an unsealed one, which the program can read without the test's key.
    graph.reset();
    std::filesystem::remove(dir->path() / "tokens.json");
    save_id_token(*graph_over(dir->path(), false), id_token);
    auto mailbox = store::add_mailbox(*db, "me@example.test", "Me", store::MailboxKind::Primary, 0);
    ASSERT_TRUE(mailbox.ok());
    model::Outgoing out;
    out.from_mailbox = *mailbox;
    out.to = {{"Bo", "bo@example.test"}};
    out.subject = "Figures";
    out.body = "See below.";
    out.signature_html = "<p>Me</p>";
    out.track_id = kId;
    ASSERT_TRUE(store::add_pending_op(*db, *mailbox, model::Op{out}).ok());
    // The queued Send is stored and this connection closed before the program opens the same
    // database.
    db.reset();

    identity->script(kSendMail, {{202, ""}});
    identity->script("GET graph.microsoft.com/v1.0/me",
                     {{200, R"({"displayName":"Me","mail":"me@example.test"})"}});
    // The handler only notes the request. It returns false and leaves the reply alone, so the
    // scripted answers above still serve.
    identity->handle([this](const httplib::Request& req, graph_test::Reply&) {
      note("graph " + req.method + " " + req.path);
      return false;
    });
    team->on_request(
        [this](const httplib::Request& req) { note("team " + req.method + " " + req.path); });
  }
  void TearDown() override {
    // Its work is checked by now; nothing of its shutdown is.
    if (pid > 0) {
      // The guard matters: pid stays -1 if start() never ran or the fork failed, and kill(-1)
      // would signal every process this user may signal. The wait then reaps the child.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    // Both callbacks capture this fixture, while the fakes live on for the whole run, so they are
    // taken off before the fixture is destroyed.
    identity->handle(nullptr);
    team->on_request(nullptr);
  }

  // Requests to either fake are noted while the test itself may be reading, so the list is touched
  // only under the lock and arrivals() hands out a copy.
  void note(std::string what) {
    std::lock_guard lock(order_mutex);
    order.push_back(std::move(what));
  }
  std::vector<std::string> arrivals() {
    std::lock_guard lock(order_mutex);
    return order;
  }

  void start() {
    const std::string output = (dir->path() / "output.txt").string();
    std::string connect = team->connect_to();
    for (const char* host : {"graph.microsoft.com", "login.microsoftonline.com"})
      connect += std::string(",") + host + ":443=127.0.0.1:" + std::to_string(identity->port());
    pid = fork();
    ASSERT_GE(pid, 0);
    // The environment is changed in the child only, so the test process and later tests keep
    // theirs.
    if (pid == 0) {
      setenv("TAMSIVANE_DATA_DIR", dir->path().c_str(), 1);
      setenv("TAMSIVANE_TEST_CA", (graph_test::certs() + "/ca.pem").c_str(), 1);
      setenv("TAMSIVANE_TEST_CONNECT_TO", connect.c_str(), 1);
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      // Both streams go to one file, which output() reads for the warnings and for failure
      // messages.
      if (FILE* out = std::fopen(output.c_str(), "w")) {
        dup2(fileno(out), 1);
        dup2(fileno(out), 2);
      }
      execl(TAMSIVANE_PROGRAM, TAMSIVANE_PROGRAM, "service", "run", static_cast<char*>(nullptr));
      // This is reached only if the program couldn't be started. _exit leaves without running the
      // exit handlers and buffers copied from the test process.
      _exit(127);
    }
  }
  // The HTML of the first sendMail, once the fake has one (30 s at most).
  std::string sent_html() {
    for (int i = 0; i < 300 && identity->seen(kSendMail).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto sent = identity->seen(kSendMail);
    // An empty result stands for no mail in time; the tests then stop and print the program's
    // output.
    if (sent.empty()) return "";
    return json::parse(sent[0].body)["message"]["body"]["content"].get<std::string>();
  }
  std::string output() {
    std::ifstream in(dir->path() / "output.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  pid_t pid = -1;
  std::mutex order_mutex;
  std::vector<std::string> order;
};

TEST_F(ServiceSend, RegistersTheIdBeforeTheMailLeaves) {
  start();
  const std::string html = sent_html();
  ASSERT_FALSE(html.empty()) << output();
  const auto seen = arrivals();
  const auto track = std::find(seen.begin(), seen.end(), "team POST /api/tracks");
  const auto send = std::find(seen.begin(), seen.end(), "graph POST /v1.0/me/sendMail");
  ASSERT_NE(track, seen.end());
  // The positions of the first arrival of each kind are compared, so the registration has to be
  // earlier in the shared list than the mail.
  EXPECT_LT(track, send);
  EXPECT_EQ(team->tracks()[0]["id"], kId);
  EXPECT_EQ(count(html, "<img"), 1u);
  // Together with the count above, this shows that the only picture in the mail is the exact
  // tracking element.
  EXPECT_EQ(count(html, team::tracking_pixel_html(kTeamUrl, kId)), 1u);
  for (const auto& file : std::filesystem::directory_iterator(dir->path())) {
    // Only logs and captured output are searched, since tokens.json holds the ID token by design.
    if (file.path().extension() != ".log" && file.path().extension() != ".txt") continue;
    std::ifstream in(file.path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find(id_token), std::string::npos) << file.path();
  }
}

TEST_F(ServiceSend, AFailedRegistrationStillSends) {
  // The fault is set before start(), so it is in place for the service's first registration.
  team->fault("POST /api/tracks", {500, ""});
  start();
  const std::string html = sent_html();
  ASSERT_FALSE(html.empty()) << output();
  EXPECT_EQ(html.find("<img"), std::string::npos);
  // Exactly one warning is expected, so a failure reported twice would fail here.
  EXPECT_EQ(count(output(), "read status: "), 1u) << output();
  EXPECT_NE(output().find("read status: team service: HTTP 500 Internal Server Error\n"),
            std::string::npos);
}

}  // namespace
}  // namespace team_test
