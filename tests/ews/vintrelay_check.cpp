// `tamsivane vnr-check` as a child process, its whole output compared, with
// the fakes, the EWS fake and Dovecot reached through TAMSIVANE_TEST_CA and
// TAMSIVANE_TEST_CONNECT_TO, or the plain fake through TAMSIVANE_VNR_BASE.
// The tests play the browser themselves (or through a fake xdg-open, or a
// headless Chromium when one is installed).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "ews/check.hpp"
#include "ews/ews.hpp"
#include "fake_ews.hpp"
#include "graph/address.hpp"
#include "imap/registry.hpp"
#include "server_rules/describe.hpp"
#include "util/json_tree.hpp"
#include "vnr_fakes.hpp"
#include "vnr_rules/vnr_rules.hpp"

// POSIX leaves this declaration to the program. Child copies the list before changing it; the
// Chromium launch passes it on as it is.
extern char** environ;

namespace ews {
namespace {

using imap::testing::Dovecot;
using vnr_test::FakeService;
using Env = std::map<std::string, std::optional<std::string>>;  // nothing: removed

// The program run with arguments and changes to this process's environment;
// standard output is read line by line while it runs.
class Child {
 public:
  // Merges the changes into a copy of this process's environment, starts the program with both
  // outputs on pipes, and leaves a thread collecting them. The copy matters: setting variables
  // here would leak from one test into the next.
  Child(const std::vector<std::string>& args, const Env& changes) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      // Splits at the first '=' only, so a value may hold more of them: "A=b=c" gives the key "A"
      // and the value "b=c".
      std::string kv(*e);
      env[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
    }
    // An entry with an empty string still sets its variable; only a missing value takes the
    // variable away from the child.
    for (const auto& [k, v] : changes)
      if (v)
        env[k] = *v;
      else
        env.erase(k);
    std::vector<std::string> envs;
    for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<std::string> argv{TAMSIVANE_PROGRAM, "vnr-check"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The pointers lead into the strings of `v`, hence the reference: a copy would leave them
    // dangling. Both vectors must stay unchanged until posix_spawn returns. The closing null ends
    // the array, as exec expects.
    auto pointers = [](std::vector<std::string>& v) {
      std::vector<char*> p;
      for (auto& s : v) p.push_back(s.data());
      p.push_back(nullptr);
      return p;
    };
    auto argp = pointers(argv);
    auto envp = pointers(envs);
    int out[2], err[2];
    // Close-on-exec keeps the child from inheriting the pipe ends themselves. The dup2 actions
    // below give it descriptors 1 and 2, which don't carry the flag. A stray copy of a write end
    // in some other child would keep the reader from seeing end of file.
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    EXPECT_EQ(::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, argp.data(), envp.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The write ends had to be closed here first: while this process held them, the pipes could
    // never reach end of file and read() would not finish. The thread takes over both read ends
    // and closes them.
    reader_ = std::thread([this, o = out[0], e = err[0]] { read(o, e); });
  }
  // For a test that left early through a failed ASSERT. Besides reaping the process, wait() joins
  // the reader; destroying a thread that is still joinable would end the whole test program.
  ~Child() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      (void)wait();
    }
  }

  // The first standard-output line beginning with `prefix`, waiting for it.
  std::string line_starting(const std::string& prefix) {
    std::unique_lock lock(mutex_);
    std::string found;
    // The predicate searches the whole output again on each wake-up, so a line that came before
    // the call is found too. After 60 seconds, or at the end of output without a match, the result
    // is an empty string.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      // A match counts only at the start of a line; one in the middle moves the search on by one
      // character.
      for (size_t at = 0; (at = out_.find(prefix, at)) != std::string::npos; ++at)
        if (at == 0 || out_[at - 1] == '\n') {
          size_t end = out_.find('\n', at);
          // The line's beginning has arrived but not its newline. Returning now could hand the
          // caller half an address, so it waits for more.
          if (end == std::string::npos) continue;
          found = out_.substr(at, end - at);
          return true;
        }
      return done_;
    });
    return found;
  }
  // Gives the exit code, or 128 plus the signal number as a shell does: a child killed by SIGKILL
  // (9) yields 137. Call it once, since a second waitpid would find no child and leave `status` at
  // 0. The reader keeps emptying the pipes meanwhile, so the child can't stall on a full one.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    // The reader stops when both pipes are at end of file, so after this out() and err() are
    // complete. Comparisons of the whole output belong after wait().
    if (reader_.joinable()) reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string out() {
    std::lock_guard lock(mutex_);
    return out_;
  }
  // Standard error without the start-up line about the test trust.
  std::string err() {
    std::lock_guard lock(mutex_);
    std::string kept, line;
    // Lines are judged whole, so a line naming one of the test variables disappears with its
    // newline. A last line without a newline is kept unexamined.
    for (char c : err_) {
      line += c;
      if (c != '\n') continue;
      if (line.find("TAMSIVANE_TEST_") == std::string::npos) kept += line;
      line.clear();
    }
    return kept + line;
  }

 private:
  // Runs on the reader thread. One poll serves both pipes, because reading them one after the
  // other could block the child on the pipe not being read.
  void read(int out, int err) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
      if (::poll(fds, 2, -1) < 0) break;
      for (auto& f : fds) {
        // A pipe whose writers are gone may report POLLHUP without POLLIN. It must still be read:
        // first any bytes left in it, then the 0 that marks its end.
        if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        std::lock_guard lock(mutex_);
        if (n <= 0) {
          ::close(f.fd);
          // poll skips negative descriptors, so the finished pipe no longer wakes the loop while
          // the other one goes on.
          f.fd = -1;
          --open;
          continue;
        }
        (f.fd == out ? out_ : err_).append(buf, size_t(n));
        changed_.notify_all();
      }
    }
    std::lock_guard lock(mutex_);
    // Set under the lock, so line_starting() can't check it, miss the notification and then sleep
    // out its full timeout.
    done_ = true;
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  bool waited_ = false;
  std::thread reader_;
  // Guards out_, err_ and done_, which the reader and the test share. pid_ and waited_ are touched
  // by the test's thread alone. The reader starts in the constructor's body, when these members
  // already exist.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_, err_;
  bool done_ = false;
};

std::string connect_to_text(const http::TestTrust& trust) {
  std::string out;
  for (const auto& c : trust.connect_to) {
    if (!out.empty()) out += ",";
    out += c.host + ":" + std::to_string(c.port) + "=" + c.address + ":" +
           std::to_string(c.target_port);
  }
  return out;
}

// The last line gets its newline too, so comparing with this also checks how the output ends.
std::string lines(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& l : v) out += l + "\n";
  return out;
}

// Neither value a secret may reach.
void expect_no_secrets(Child& c, std::initializer_list<const char*> secrets) {
  // Both streams are searched as they stand now, so the child must have been waited for; otherwise
  // a later leak would go unnoticed.
  for (const char* s : secrets) {
    EXPECT_EQ(c.out().find(s), std::string::npos) << s;
    EXPECT_EQ(c.err().find(s), std::string::npos) << s;
  }
}

TEST(VintrelayCheck, WithoutArgumentsPrintsUsage) {
  Child c({}, {});
  EXPECT_EQ(c.wait(), 2);
  EXPECT_EQ(c.out(), "");
  EXPECT_EQ(c.err(), kVnrCheckUsage);
}

// The browser way against the plain fake behind TAMSIVANE_VNR_BASE: the
// output ends after the sign-in line, whatever checks were asked for.
class VintrelayCheckTestServer : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.token_answer =
        R"({"email": "ann@vnr.test", "name": "Ann Vnr", "password": "dev-pass-7", "imap": {"host": "mail.vnr.test", "user": "laptop!ann@vnr.test"}, "ews": {"url": ""}})";
  }
  // The test variables are removed in case the surrounding environment has them. The password is a
  // decoy: the browser way must neither need it nor print it.
  Env env(bool open) {
    Env e{{"TAMSIVANE_VNR_BASE", fake_.base()},
          {"TAMSIVANE_TEST_CA", std::nullopt},
          {"TAMSIVANE_TEST_CONNECT_TO", std::nullopt},
          {"VNR_LOGIN", std::nullopt},
          {"VNR_PASSWORD", "not-used-9"}};
    if (!open) e["TAMSIVANE_VNR_NO_OPEN"] = "";
    return e;
  }
  // The open line holds a loopback port that changes from run to run, so the caller passes in the
  // one actually printed.
  std::string expected(const std::string& open_line) {
    return lines({"server " + fake_.base() + "  (Microsoft 365: yes, passkeys: no)", open_line,
                  "signed in as ann@vnr.test (Ann Vnr), this computer's sign-in: laptop"});
  }
  FakeService fake_;
};

TEST_F(VintrelayCheckTestServer, BrowserWayStopsAfterSigningIn) {
  Child c({"ann@vnr.test", "--browser", "--write-test", "--gal"}, env(false));
  std::string open = c.line_starting("open   ");
  ASSERT_FALSE(open.empty()) << c.err();
  // "open   " is seven characters long; the address is the rest of the line.
  std::string address = open.substr(7);
  EXPECT_EQ(address.rfind(fake_.base() + "/mail/connect?redirect_uri=", 0), 0u);
  // A stray request first: turned away, the wait goes on.
  std::map<std::string, std::string> query;
  graph::parse_query_pairs(address.substr(address.find('?') + 1), query);
  std::string redirect = query["redirect_uri"];
  httplib::Client stray("127.0.0.1", std::stoi(redirect.substr(17, redirect.find('/', 17) - 17)));
  auto turned = stray.Get("/favicon.ico");
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->status, 404);
  EXPECT_EQ(vnr_test::follow_sign_in(address, fake_, false), 200);
  EXPECT_EQ(c.wait(), 0) << c.err();
  EXPECT_EQ(c.out(), expected(open));
  EXPECT_EQ(c.err(), "");
  expect_no_secrets(c, {"dev-pass-7", "not-used-9"});
}

TEST_F(VintrelayCheckTestServer, AnOpenerOnThePathPlaysTheBrowser) {
  // Declared before the child, so the directory with the opener outlives it.
  util::TempDir bin("tamsivane-vnr-bin");
  std::string opener = (bin.path() / "xdg-open").string();
  // It follows the connect page's redirect to the loopback port, as a browser would.
  std::ofstream(opener) << "#!/bin/sh\nexec python3 -c 'import sys, urllib.request; "
                           "urllib.request.urlopen(sys.argv[1]).read()' \"$1\"\n";
  ::chmod(opener.c_str(), 0755);
  Env e = env(true);
  // The directory goes in front, so its xdg-open is found before an installed one. The old PATH
  // stays behind it because the script still has to find python3.
  e["PATH"] = bin.path().string() + ":" + std::getenv("PATH");
  Child c({"ann@vnr.test", "--browser"}, e);
  EXPECT_EQ(c.wait(), 0) << c.err();
  EXPECT_EQ(c.out(), expected(c.line_starting("open   ")));
}

TEST_F(VintrelayCheckTestServer, ARealBrowserSignsIn) {
  const char* chromium = "/usr/bin/chromium";
  if (::access(chromium, X_OK) != 0) GTEST_SKIP() << "Debian's chromium isn't installed";
  // A profile of its own keeps the run apart from the user's browser data and from a Chromium
  // already open.
  util::TempDir profile("tamsivane-vnr-chromium");
  Child c({"ann@vnr.test", "--browser"}, env(false));
  std::string open = c.line_starting("open   ");
  ASSERT_FALSE(open.empty()) << c.err();
  std::string dir = "--user-data-dir=" + profile.path().string();
  std::vector<std::string> argv{chromium,         "--headless", "--no-sandbox", "--disable-gpu",
                                "--no-first-run", dir,          "--dump-dom",   open.substr(7)};
  std::vector<char*> p;
  for (auto& s : argv) p.push_back(s.data());
  p.push_back(nullptr);
  pid_t browser = 0;
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // The browser's page dump and messages would otherwise mix with the test's own output.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  ASSERT_EQ(::posix_spawn(&browser, chromium, &quiet, nullptr, p.data(), environ), 0);
  posix_spawn_file_actions_destroy(&quiet);
  // The program ends once the sign-in has reached it, so it is waited for first. The browser may
  // still be running then; it is stopped and reaped before any check can fail.
  int status = c.wait();
  ::kill(browser, SIGTERM);
  ::waitpid(browser, nullptr, 0);
  EXPECT_EQ(status, 0) << c.err();
  // The leading newline ties the match to the start of a line.
  EXPECT_NE(c.out().find("\nsigned in as ann@vnr.test (Ann Vnr)"), std::string::npos) << c.out();
}

// The whole roads: Autodiscover or discovery and the browser over HTTPS,
// IMAP at Dovecot, EWS at the EWS fake, REST at the HTTPS fake.
const char* kUsers =
    "u@example.test:{PLAIN}u-pass-3::::::\n"
    "u@example.test!team@example.test:{PLAIN}u-pass-3::::::\n"
    "laptop!ann@vnr.test:{PLAIN}dev-pass-7::::::";

// The child and this process reach the same servers: the child through its environment, this
// process through set_test_trust(). That lets a test measure a figure here and expect the child to
// print it.
class VintrelayCheckRoads : public ::testing::Test {
 protected:
  // Done once, before the first SetUp() starts a Dovecot. The second login is the shared mailbox's
  // and uses its owner's password.
  static void SetUpTestSuite() { ::setenv("DOVECOT_EXTRA_USERS", kUsers, 1); }
  void SetUp() override {
    SKIP_WITHOUT_DOVECOT();
    dovecot_ = std::make_unique<Dovecot>();
    ASSERT_TRUE(dovecot_->running()) << dovecot_->log();
    const auto& ca = dovecot_->ca();
    fake_ = std::make_unique<FakeService>(&ca);
    ews_ = std::make_unique<ews_test::FakeEws>(ca.cert("good"), ca.key("good"));
    trust_.extra_ca_file = ca.ca();
    // The host names exist only in the tests. Port 993 is led to Dovecot's own port, while the EWS
    // port keeps its number, as ews_url() already writes it into the address.
    for (const char* host : {"mail.vnr.test", "mail.example.test"}) {
      trust_.connect_to.push_back({host, 993, "127.0.0.1", dovecot_->imaps_port()});
      trust_.connect_to.push_back({host, ews_port(), "127.0.0.1", ews_port()});
    }
    fake_->login = "u@example.test";
    fake_->password = "u-pass-3";
    fake_->shared = nlohmann::ordered_json::parse(
        R"({"shared": [{"address": "Team@Example.test", "name": "Team"}]})");
    ews_->add("tasks", "<t:Task><t:Subject>Pay</t:Subject></t:Task>");
    ews_->add("contacts", "<t:Contact><t:DisplayName>Bo</t:DisplayName></t:Contact>");
  }
  uint16_t ews_port() const { return uint16_t(ews_->port()); }
  std::string ews_url(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(ews_port()) + "/EWS/Exchange.asmx";
  }
  // The fake's own connect-to entries last: a test's own come first.
  Env env(const std::string& password) {
    // A copy, so that repeated calls don't pile the fake's entries onto trust_.
    http::TestTrust t = trust_;
    for (const auto& c : fake_->trust(dovecot_->ca()).connect_to) t.connect_to.push_back(c);
    return {{"TAMSIVANE_VNR_BASE", std::nullopt},
            {"TAMSIVANE_TEST_CA", t.extra_ca_file},
            {"TAMSIVANE_TEST_CONNECT_TO", connect_to_text(t)},
            {"TAMSIVANE_VNR_NO_OPEN", ""},
            {"VNR_LOGIN", std::nullopt},
            {"VNR_SHARED_WRITE", std::nullopt},
            {"VNR_PASSWORD", password}};
  }
  // Called anew before each run of the password way.
  void autodiscover_answers() {
    fake_->script("POST autodiscover.example.test /autodiscover/autodiscover.xml",
                  {200, vnr_test::autodiscover_xml(ews_url("mail.example.test")), "text/xml"});
  }
  // Folders of a login as the check will count them.
  size_t folders(const std::string& login, const std::string& password) {
    // This setting holds for the whole process, so it is put back right after the connection test,
    // before any expectation.
    http::set_test_trust(trust_);
    auto a = imap::preset_account("vintrelay", "u@example.test", "", false);
    a.imap_host = "mail.example.test";
    a.username = login;
    a.ews_url = ews_url("mail.example.test");
    imap::RegistryContext context;
    auto service = make_service();
    context.ews = service.get();
    auto n = imap::test_connection(a, password, context);
    http::set_test_trust({});
    EXPECT_TRUE(n.ok()) << n.error().full();
    return n.ok() ? *n : 0;
  }
  // Only the first entry has a title, which covers output both with and without the part in
  // brackets.
  void gal_of(size_t entries) {
    auto list = nlohmann::ordered_json::array();
    for (size_t i = 0; i < entries; ++i)
      list.push_back({{"address", "p" + std::to_string(i) + "@example.test"},
                      {"name", "Person " + std::to_string(i)},
                      {"title", i == 0 ? "Boss" : ""}});
    fake_->gal = {{"entries", list}};
  }

  // Members are destroyed in reverse order, so Dovecot, whose CA the fakes were given, goes last.
  std::unique_ptr<Dovecot> dovecot_;
  std::unique_ptr<FakeService> fake_;
  std::unique_ptr<ews_test::FakeEws> ews_;
  http::TestTrust trust_;
};

TEST_F(VintrelayCheckRoads, PasswordWayWithEveryCheck) {
  autodiscover_answers();
  gal_of(9);
  auto old = nlohmann::ordered_json::parse(
      R"({"id": 7, "name": "Old rule", "enabled": false, "query": "from:boss@example.test", "actions": [{"type": "markRead"}]})");
  fake_->rules[7] = old;
  // Counted through the connection test before the child runs, so the expectation doesn't depend
  // on which folders Dovecot sets up.
  size_t mine = folders("u@example.test", "u-pass-3");
  size_t team = folders("u@example.test!team@example.test", "u-pass-3");

  Child c({"u@example.test", "--rules", "--gal", "--shared", "--write-test"}, env("u-pass-3"));
  ASSERT_EQ(c.wait(), 0) << c.err() << c.out();

  auto listed_old = util::json::parse(old.dump());
  ASSERT_TRUE(listed_old.ok());
  std::string old_line =
      server_rules::describe_graph_rule(server_rules::parse_server_rule(*listed_old));
  std::string created_line;
  auto created = fake_->seen("/mail/api/app/rules");
  for (const auto& s : created)
    if (s.method == "POST") {
      auto rule = nlohmann::ordered_json::parse(s.body);
      // The id is put into a copy of the sent body, so that the description is made from a rule
      // numbered as in the expected "created rule 41".
      rule["id"] = 41;
      created_line = vnr_rules::describe_rule(*util::json::parse(rule.dump()));
    }
  std::string tag_line = c.line_starting("write  event");
  std::vector<std::string> expected{
      "server mail.example.test  (" + ews_url("mail.example.test") + ")",
      "name   Ann Example",
      "mail   " + std::to_string(mine) + " folders over IMAP",
      "events 0 in the next 120 days",
      "tasks  1",
      "people 1",
      "write  event: created=true deleted=true",
      "write  task: created=true due_kept=true updated=true completed=true due_cleared=true "
      "deleted=true",
      "write  contact: created=true name=\"Tvn Check\" email=true phone=true company=\"Example\" "
      "update=ok company_after=\"Changed\" deleted=true",
      "shared 1 mailbox(es)",
      "  team@example.test (Team): " + std::to_string(team) +
          " folders, 0 events, 1 tasks, 1 contacts",
      "gal    9 entries",
      "  Person 0 <p0@example.test>  (Boss)"};
  // Of nine entries eight are printed: Person 0 above, 1 to 7 here. The ninth becomes the "and 1
  // more" line.
  for (int i = 1; i < 8; ++i)
    expected.push_back("  Person " + std::to_string(i) + " <p" + std::to_string(i) +
                       "@example.test>");
  for (const std::string& more :
       {std::string("  \u2026 and 1 more"), std::string("rules  1 on the server"),
        "  Old rule (off): " + old_line, "  created rule 41: " + created_line,
        std::string("  switched it off"), std::string("  deleted it")})
    expected.push_back(more);
  EXPECT_EQ(c.out(), lines(expected));
  EXPECT_EQ(c.err(), "");
  EXPECT_EQ(fake_->rules.size(), 1u);  // the test rule is gone again
  expect_no_secrets(c, {"u-pass-3"});

  // The test rule as sent: its query is exactly 60 characters.
  for (const auto& s : created)
    if (s.method == "POST") {
      auto rule = nlohmann::json::parse(s.body);
      EXPECT_EQ(rule["name"], "Tamsivane rules check (safe to delete)");
    }

  // Eight entries: no "… and" line; "--rules" alone only lists.
  gal_of(8);
  autodiscover_answers();
  Child eight({"u@example.test", "--gal", "--rules"}, env("u-pass-3"));
  ASSERT_EQ(eight.wait(), 0) << eight.err();
  EXPECT_EQ(eight.out().find("more"), std::string::npos);
  EXPECT_NE(eight.out().find("  Person 7 <p7@example.test>\nrules  1 on the server\n  Old rule"),
            std::string::npos)
      << eight.out();
  EXPECT_EQ(eight.out().find("created rule"), std::string::npos);
}

TEST_F(VintrelayCheckRoads, BrowserWayGoesOnToTheCounts) {
  fake_->token_answer =
      R"({"email": "ann@vnr.test", "name": "Ann Vnr", "password": "dev-pass-7", "imap": {"host": "mail.vnr.test", "port": 993, "user": "laptop!ann@vnr.test"}, "ews": {"url": ")" +
      ews_url("mail.vnr.test") + R"("}})";
  // Not folders(), which is fixed to the other host and account. Here the login and password are
  // those of the token answer.
  size_t count = [&] {
    http::set_test_trust(trust_);
    auto a = imap::preset_account("vintrelay", "ann@vnr.test", "", false);
    a.imap_host = "mail.vnr.test";
    a.username = "laptop!ann@vnr.test";
    a.ews_url = ews_url("mail.vnr.test");
    auto service = make_service();
    imap::RegistryContext context;
    context.ews = service.get();
    auto n = imap::test_connection(a, "dev-pass-7", context);
    http::set_test_trust({});
    return n.ok() ? *n : 0;
  }();
  Child c({"ann@vnr.test", "--browser"}, env("not-used-9"));
  std::string open = c.line_starting("open   ");
  ASSERT_FALSE(open.empty()) << c.err();
  EXPECT_EQ(vnr_test::follow_sign_in(open.substr(7), *fake_, true), 200);
  ASSERT_EQ(c.wait(), 0) << c.err();
  EXPECT_EQ(c.out(), lines({"server https://vnr.test  (Microsoft 365: yes, passkeys: no)", open,
                            "signed in as ann@vnr.test (Ann Vnr), this computer's sign-in: laptop",
                            "mail   " + std::to_string(count) + " folders over IMAP",
                            "events 0 in the next 120 days", "tasks  1", "people 1"}));
  expect_no_secrets(c, {"dev-pass-7", "not-used-9"});
}

TEST_F(VintrelayCheckRoads, SharedLoginWay) {
  // The service names mail.example.test, whose port 443 is the EWS fake.
  fake_->script("GET example.test /mail/api/login/options",
                {200, R"({"host": "mail.example.test"})"});
  // Put at the front so that it precedes the fake's own entries, which env() appends.
  trust_.connect_to.insert(trust_.connect_to.begin(),
                           {"mail.example.test", 443, "127.0.0.1", ews_port()});
  size_t count = folders("u@example.test!team@example.test", "u-pass-3");
  Env e = env("u-pass-3");
  // With a login given, --browser opens nothing: the expected output starts at the counts, without
  // server or sign-in lines.
  e["VNR_LOGIN"] = "u@example.test!team@example.test";
  Child c({"team@example.test", "--browser"}, e);
  ASSERT_EQ(c.wait(), 0) << c.err();
  EXPECT_EQ(c.out(), lines({"mail   " + std::to_string(count) + " folders over IMAP",
                            "events 0 in the next 120 days", "tasks  1", "people 1"}));
  auto last = ews_->seen().back();
  // The login is taken apart at the "!": the owner's name and password sign in, and the request
  // body names the shared mailbox.
  EXPECT_EQ(last.authorization, vnr_test::basic("u@example.test", "u-pass-3"));
  EXPECT_NE(last.body.find("<t:PrimarySmtpAddress>team@example.test"), std::string::npos);
}

TEST_F(VintrelayCheckRoads, FailuresGoToStandardError) {
  // A refused IMAP sign-in: the chain of the connection test.
  autodiscover_answers();
  http::set_test_trust(trust_);
  auto a = imap::preset_account("vintrelay", "u@example.test", "", false);
  a.imap_host = "mail.example.test";
  a.ews_url = ews_url("mail.example.test");
  // The same refusal is provoked here first, so the child's message is compared with the real
  // error text rather than a copy of it.
  auto refused = imap::test_connection(a, "wrong-pass-5", {});
  http::set_test_trust({});
  ASSERT_FALSE(refused.ok());
  Child wrong({"u@example.test"}, env("wrong-pass-5"));
  EXPECT_EQ(wrong.wait(), 1);
  EXPECT_EQ(wrong.err(), refused.error().full() + "\n");
  // What was found before the refusal still stands on standard output.
  EXPECT_EQ(wrong.out(), lines({"server mail.example.test  (" + ews_url("mail.example.test") + ")",
                                "name   Ann Example"}));
  expect_no_secrets(wrong, {"wrong-pass-5"});

  // A POST reply without an integer id: no clean-up is tried.
  for (const char* reply :
       {R"({"rule": {"id": "41", "name": "x"}})", R"({"rule": {"id": 41.5}})"}) {
    autodiscover_answers();
    fake_->script("POST mail.example.test /mail/api/app/rules", {200, reply});
    Child c({"u@example.test", "--rules", "--write-test"}, env("u-pass-3"));
    EXPECT_EQ(c.wait(), 1);
    auto parsed = util::json::parse(reply);
    EXPECT_EQ(c.err(), "no rule id in " + util::json::write_in_order(*parsed) + "\n");
    // The fake's list also holds the requests of the earlier runs in this test, so none of them
    // may have sent a DELETE either.
    for (const auto& s : fake_->seen()) EXPECT_NE(s.method, "DELETE");
  }
}

}  // namespace
}  // namespace ews
