// Connecting and signing in, against the private Dovecot (real TLS with the
// per-run test CA) and the scripted fake for what Dovecot won't do.
#include <gtest/gtest.h>

#include <atomic>

#include "fake_imap.hpp"
#include "imap/session.hpp"
#include "servers.hpp"

namespace imap {
namespace {

using testing::Dovecot;
using testing::FakeConnection;
using testing::FakeImap;
using testing::FakeServer;
using testing::TempDir;
using testing::TestCa;

// Calls connect() with good and bad servers and checks either the session it gives or the exact
// error, along with whether that error counts as transient or as a dropped connection. The tests
// of this fixture share one Dovecot, started for the whole suite, so a failed sign-in can slow
// down those after it. The scripted tests further down build a server of their own, whose handler
// plays the server's side of each connection line by line. There the order of reads, writes and
// the TLS start in the handler is the scenario being tested.
class ImapConnectDovecot : public ::testing::Test {
 protected:
  // gtest runs this once, before the first SetUp and so before the skip: the server object is
  // created even where the tests are then skipped.
  static void SetUpTestSuite() { server_ = new Dovecot(); }
  static void TearDownTestSuite() {
    delete server_;
    // The pointer is static and outlives the suite, so it is cleared to keep it from pointing at
    // the deleted server if the suite runs again in the same process.
    server_ = nullptr;
  }
  void SetUp() override {
    SKIP_WITHOUT_DOVECOT();
    ASSERT_TRUE(server_->running()) << server_->log();
  }
  static Dovecot* server_;
};
Dovecot* ImapConnectDovecot::server_ = nullptr;

TEST_F(ImapConnectDovecot, TlsAndStarttlsSignInAndReadCapabilities) {
  // TLS from the first byte and TLS after STARTTLS must end in the same kind of session.
  for (const auto& params : {server_->tls_params(), server_->starttls_params()}) {
    auto s = connect(params, "secret", server_->options());
    ASSERT_TRUE(s.ok()) << params.security << ": " << s.error().full();
    EXPECT_TRUE(s->condstore);
    EXPECT_TRUE(s->has_move);
    EXPECT_TRUE(s->uidplus);
    EXPECT_FALSE(s->selected);
    // This is filled only when a certificate was accepted without verifying. The test CA vouches
    // for this one, so there is nothing to pin.
    EXPECT_TRUE(s->accepted_certificate.empty());
    // A command after sign-in shows that the session is ready for use and not left with unread
    // answers.
    EXPECT_TRUE(s->client.command("NOOP").ok());
  }
}

TEST_F(ImapConnectDovecot, CertificatesThatDontVerifyAreRefused) {
  // Each loopback address shows a different certificate, so the host alone picks the reason for
  // the failure.
  struct Case {
    const char* host;
    const char* reason;
  } cases[] = {{"127.0.0.3", "certificate verify failed: IP address mismatch"},
               {"127.0.0.4", "certificate verify failed: certificate has expired"},
               {"127.0.0.5", "certificate verify failed: unable to get local issuer certificate"}};
  for (const auto& c : cases) {
    auto s = connect(server_->tls_params(c.host), "secret", server_->options());
    ASSERT_FALSE(s.ok()) << c.host;
    EXPECT_EQ(s.error().message(),
              std::string("TLS connection to ") + c.host + " failed: " + c.reason);
    // A certificate problem can be put right on the server, and the error counts as one that may
    // pass.
    EXPECT_TRUE(s.error().is_transient());
  }
  // Without the test CA even the good certificate is unknown.
  auto untrusted = connect(server_->tls_params(), "secret", ConnectOptions{});
  ASSERT_FALSE(untrusted.ok());
  EXPECT_NE(untrusted.error().message().find("certificate verify failed"), std::string::npos);
  // After STARTTLS the handshake failure is part of the sign-in sentence.
  auto starttls = connect(server_->starttls_params("127.0.0.4"), "secret", server_->options());
  ASSERT_FALSE(starttls.ok());
  // The outer sentence is the general one for sign-in; the real cause is only in the parentheses,
  // so it must not get lost.
  EXPECT_EQ(
      starttls.error().message(),
      "The server didn't accept the user name or password. (TLS connection to 127.0.0.4 failed: "
      "certificate verify failed: certificate has expired)");
}

TEST_F(ImapConnectDovecot, SignInFailuresUseTheProvidersSentence) {
  // Quotes and backslashes in a password are escaped, not refused. (First:
  // Dovecot delays the sign-ins that follow a failed one.)
  auto carol = server_->tls_params();
  // Once the C++ escapes are resolved, the password is pa"ss\word.
  carol.username = "carol";
  EXPECT_TRUE(connect(carol, "pa\"ss\\word", server_->options()).ok());

  auto params = server_->tls_params();
  // The provider only chooses the sentence here; the server is still the test Dovecot.
  params.provider = "gmail";
  auto wrong = connect(params, "wrong", server_->options());
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message().rfind(sign_in_sentence("gmail") + " (NO ", 0), 0u)
      << wrong.error().message();
  // The password tried is the word "wrong" itself, so finding it in the message would mean that
  // the password had leaked into the error.
  EXPECT_EQ(wrong.error().message().find("wrong"), std::string::npos);
  EXPECT_TRUE(wrong.error().is_transient());
  // The server answered with NO, so the error is transient without being a dropped connection.
  EXPECT_FALSE(is_connection_dropped(wrong.error()));

  // A line break can't be escaped in a quoted string and would end the LOGIN command early, so
  // this password is refused. The message must not show even its first part, "sec".
  auto line_break = connect(server_->tls_params(), "sec\r\nret", server_->options());
  ASSERT_FALSE(line_break.ok());
  EXPECT_EQ(line_break.error().message().rfind(sign_in_sentence("imap"), 0), 0u);
  EXPECT_EQ(line_break.error().message().find("sec"), std::string::npos);
}

TEST(ImapConnectDovecotVariants, CapabilityFlagsFollowTheServer) {
  SKIP_WITHOUT_DOVECOT();
  // The capabilities are fixed when the server is created, so this test needs its own. CONDSTORE,
  // MOVE and UIDPLUS are missing from the list, and the three flags must follow.
  Dovecot plain("IMAP4rev1 LITERAL+ SASL-IR ID ENABLE IDLE NAMESPACE");
  ASSERT_TRUE(plain.running()) << plain.log();
  auto s = connect(plain.tls_params(), "secret", plain.options());
  ASSERT_TRUE(s.ok()) << s.error().full();
  EXPECT_FALSE(s->condstore);
  EXPECT_FALSE(s->has_move);
  EXPECT_FALSE(s->uidplus);
}

TEST(ImapConnect, ConnectAndResolveFailures) {
  // Nothing listens on this port, so the system refuses the connection at once and no timeout is
  // involved.
  uint16_t port = testing::free_port();
  ServerParams plain{"127.0.0.1", port, "tls", "me", "imap"};
  auto refused = connect(plain, "pw");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "Can't connect to 127.0.0.1:" + std::to_string(port) + " (connection refused)");
  EXPECT_TRUE(refused.error().is_transient());

  // The same refused port with another provider: "proton" replaces the plain sentence with advice
  // about the Bridge program.
  ServerParams bridge{"127.0.0.1", port, "starttls", "me", "proton"};
  auto no_bridge = connect(bridge, "pw");
  ASSERT_FALSE(no_bridge.ok());
  EXPECT_EQ(no_bridge.error().message(),
            "Can't reach Proton Mail Bridge on 127.0.0.1:" + std::to_string(port) +
                ". Make sure Bridge is running and signed in (connection refused).");

  // The .invalid domain is reserved and never resolves, so the lookup fails on any network.
  ServerParams nowhere{"nonexistent.invalid", 993, "tls", "me", "imap"};
  auto unknown = connect(nowhere, "pw");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Can't find nonexistent.invalid");
  EXPECT_TRUE(unknown.error().is_transient());
}

TEST(ImapConnect, ConnectionDroppedPhrases) {
  // In the first case the phrase sits below an added context, so the check has to look at more
  // than the outermost text. The last two are refusals from a live server and must not lead to a
  // reconnect.
  struct Case {
    util::Error error;
    bool dropped;
  } cases[] = {{util::Error("connection reset by peer").context("Couldn't sync"), true},
               {util::Error("The server closed the connection: BYE shutting down"), true},
               {util::Error("timed out"), true},
               {util::Error("NO [AUTHENTICATIONFAILED] Authentication failed."), false},
               {util::Error("Couldn't open folder X: NO no such folder"), false}};
  for (const auto& c : cases)
    EXPECT_EQ(is_connection_dropped(c.error), c.dropped) << c.error.full();
}

// --- the scripted fake ---

class ImapConnectFake : public ::testing::Test {
 protected:
  // Declared before ca_, which writes its certificates below this path: members are built in this
  // order and destroyed in reverse, so the directory outlives the CA.
  TempDir dir_;
  TestCa ca_{dir_.path() + "/certs"};
  ConnectOptions options() const {
    ConnectOptions o;
    o.trust.extra_ca_file = ca_.ca();
    // A script that stops answering fails its test after five seconds instead of holding up the
    // run.
    o.timeouts.read_ms = 5'000;
    return o;
  }
};

TEST_F(ImapConnectFake, StarttlsSkipsUntaggedLinesAndDiscardsInjectedPlaintext) {
  // Declared before the server, whose handler uses it by reference, so it is destroyed after the
  // server.
  FakeImap imap;
  FakeServer server(
      [&](FakeConnection& c, int) {
        c.write("* OK ready\r\n");
        if (c.read_line() != "a0 STARTTLS") return;
        // Untagged data first, then the OK with an injected answer behind it
        // in the same packet: a man in the middle's "a1 NO" must never be read.
        c.write("* CAPABILITY IMAP4rev1 STARTTLS\r\na0 OK begin TLS\r\na1 NO injected\r\n");
        // The client must drop whatever it read before this handshake. The first command after it
        // has the tag a1, so a kept "a1 NO" would pass for the server's answer to the sign-in.
        if (!c.start_tls(ca_, "good")) return;
        imap.serve(c);
      },
      "127.0.0.2");
  auto s =
      connect(ServerParams{"127.0.0.2", server.port(), "starttls", "me", "imap"}, "pw", options());
  ASSERT_TRUE(s.ok()) << s.error().full();
  ASSERT_FALSE(imap.commands.empty());
  // The password is sent only inside TLS: LOGIN is the first command the fake sees after the
  // handshake.
  EXPECT_EQ(imap.commands[0], "LOGIN \"me\" \"pw\"");
}

TEST_F(ImapConnectFake, StarttlsRefusalsAndOddGreetings) {
  // PREAUTH means that the connection is already signed in, and STARTTLS is no longer allowed
  // then, so that greeting is an error. Its trailing spaces are trimmed in the message.
  struct Case {
    std::string greeting;
    std::string answer;  // to STARTTLS
    std::string expected;
  } cases[] = {
      {"* OK hi", "a0 NO not now", "The server refused STARTTLS: a0 NO not now"},
      {"* OK hi", "a0 BAD what", "The server refused STARTTLS: a0 BAD what"},
      {"* PREAUTH welcome back  ", "", "Unexpected server greeting: * PREAUTH welcome back"},
      {"* OK hi", "<close>", "The server closed the connection during STARTTLS"}};
  for (const auto& c : cases) {
    FakeServer server(
        [&](FakeConnection& conn, int) {
          conn.write(c.greeting + "\r\n");
          conn.read_line();
          // Returning ends the handler and with it the connection, without any answer to STARTTLS.
          if (c.answer == "<close>") return;
          if (!c.answer.empty()) conn.write(c.answer + "\r\n");
          // Waits until the client hangs up, so that the client meets the answer and not a closed
          // connection.
          conn.read_line();
        },
        "127.0.0.2");
    auto s = connect(ServerParams{"127.0.0.2", server.port(), "starttls", "me", "imap"}, "pw",
                     options());
    ASSERT_FALSE(s.ok()) << c.greeting;
    EXPECT_EQ(s.error().message(), c.expected);
  }
}

TEST(ImapConnectFakeServer, OnlyLowerCaseStarttlsSelectsStarttls) {
  testing::FakeImapServer server(FakeImap{});  // TLS from the first byte
  auto params = server.params();
  // The fake expects TLS at once, so a client that took the upper-case word for STARTTLS would
  // wait for a plaintext greeting and fail.
  params.security = "STARTTLS";
  auto s = connect(params, "pw", server.options());
  EXPECT_TRUE(s.ok()) << s.error().full();
}

TEST(ImapConnectFakeServer, CondstoreWithoutEnableSendsNoEnable) {
  for (bool enable : {false, true}) {
    FakeImap config;
    config.capabilities = enable ? "IMAP4rev1 CONDSTORE ENABLE" : "IMAP4rev1 CONDSTORE";
    testing::FakeImapServer server(config);
    auto s = connect(server.params(), "pw", server.options());
    ASSERT_TRUE(s.ok()) << s.error().full();
    EXPECT_TRUE(s->condstore);
    auto sent = server.commands();
    // The capability alone sets the flag, but ENABLE is a command of its own and may be sent only
    // to a server that lists it.
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "ENABLE CONDSTORE") != sent.end(), enable);
  }
}

TEST_F(ImapConnectFake, ByeThenCloseIsADroppedConnection) {
  FakeServer server(
      [&](FakeConnection& c, int) {
        if (!c.start_tls(ca_, "good")) return;
        c.write("* OK ready\r\n");
        FakeImap imap;
        for (;;) {
          std::string line = c.read_line();
          if (c.eof()) return;
          // An answer must repeat the tag of its command, which is everything before the first
          // space.
          std::string tag = line.substr(0, line.find(' '));
          // Signing in is answered normally, so that the connection breaks only at the first
          // command of the test.
          if (line.find("LOGIN") != std::string::npos ||
              line.find("CAPABILITY") != std::string::npos) {
            c.write("* CAPABILITY IMAP4rev1\r\n" + tag + " OK done\r\n");
          } else {
            // The BYE comes without a tagged answer to the SELECT, so its text is the only
            // explanation the client can report.
            c.write("* BYE going away\r\n");
            c.close();
            return;
          }
        }
      },
      "127.0.0.2");
  auto s = connect(ServerParams{"127.0.0.2", server.port(), "tls", "me", "imap"}, "pw", options());
  ASSERT_TRUE(s.ok()) << s.error().full();
  auto r = s->client.command("SELECT \"INBOX\"");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "The server closed the connection: BYE going away");
  EXPECT_TRUE(is_connection_dropped(r.error()));
  EXPECT_TRUE(r.error().is_transient());
  // Once broken, the client stays broken: the NOOP below must fail as a dropped connection too.
  EXPECT_TRUE(s->client.broken());
  auto after = s->client.command("NOOP");
  ASSERT_FALSE(after.ok());
  EXPECT_TRUE(is_connection_dropped(after.error()));
}

TEST_F(ImapConnectFake, ASilentServerTimesOut) {
  FakeServer server(
      [&](FakeConnection& c, int) {
        while (!c.eof()) c.read_line();
      },
      "127.0.0.2");
  auto o = options();
  // The server reads but never answers the TLS handshake, so only this limit ends the wait; 150 ms
  // keeps the test short.
  o.timeouts.read_ms = 150;
  auto s = connect(ServerParams{"127.0.0.2", server.port(), "tls", "me", "imap"}, "pw", o);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "TLS connection to 127.0.0.2 failed: timed out");
  EXPECT_TRUE(is_connection_dropped(s.error()));
}

TEST_F(ImapConnectFake, LoopbackCertificateIsTrustedOnFirstUseThenPinned) {
  std::atomic<int> which{0};
  const char* certs[] = {"self", "self", "self2"};
  FakeServer server([&](FakeConnection& c, int index) {
    // The index counts connections from 0: the first two get the same certificate and the third a
    // different one. The min keeps later connections inside the array.
    if (!c.start_tls(ca_, certs[std::min(index, 2)])) return;
    c.write("* OK bridge\r\n");
    FakeImap imap;
    imap.serve(c);
    ++which;
  });
  ServerParams bridge{"127.0.0.1", server.port(), "tls", "me", "proton"};
  // No CA and no pin are given, yet the loopback address is accepted. The session hands back the
  // fingerprint, which the caller has to keep for the next connect.
  auto first = connect(bridge, "pw", ConnectOptions{});
  ASSERT_TRUE(first.ok()) << first.error().full();
  std::string pin = first->accepted_certificate;
  EXPECT_EQ(pin.rfind("sha256//", 0), 0u);

  ConnectOptions pinned;
  pinned.pinned_sha256 = pin;
  auto second = connect(bridge, "pw", pinned);
  ASSERT_TRUE(second.ok()) << second.error().full();
  // The pin matched, so there is no new certificate to store.
  EXPECT_TRUE(second->accepted_certificate.empty());

  // Someone else now answers on the bridge's port: no password is sent.
  auto third = connect(bridge, "pw", pinned);
  ASSERT_FALSE(third.ok());
  EXPECT_EQ(
      third.error().message(),
      "The server on 127.0.0.1:" + std::to_string(server.port()) +
          " shows a different certificate from the one trusted when the account was added. If you "
          "reinstalled the mail bridge, remove the account and add it again.");
}

TEST_F(ImapConnectFake, ASelfIssuedCertificateOnAnotherHostFails) {
  // The certificate and the provider are the same as for the bridge, but the address is not
  // 127.0.0.1. Accepting on first use must not reach that far, so normal verification decides and
  // fails.
  FakeServer server([&](FakeConnection& c, int) { c.start_tls(ca_, "self"); }, "127.0.0.2");
  auto s =
      connect(ServerParams{"127.0.0.2", server.port(), "tls", "me", "proton"}, "pw", options());
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().message().find("certificate verify failed"), std::string::npos)
      << s.error().message();
}

}  // namespace
}  // namespace imap
