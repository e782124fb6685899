// Whatever a server sends, the client's memory and time stay bounded: one
// response's size, the untagged answers kept for one command, FETCH data
// nobody asked for, and answers that trickle. A broken answer ends the
// connection with an error that says why; the mailbox keeps it as its last
// error, and the next pass starts afresh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/engine.hpp"
#include "engine/fast.hpp"
#include "engine/sync.hpp"
#include "fake_imap.hpp"
#include "imap/backend.hpp"
#include "imap/fetch.hpp"
#include "imap/ids.hpp"
#include "imap/registry.hpp"
#include "imap/secrets.hpp"
#include "imap/wire.hpp"
#include "servers.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"

namespace imap {
namespace {

using namespace std::chrono_literals;
using testing::FakeConnection;
using testing::FakeImap;
using testing::FakeImapServer;
using testing::FakeServer;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

// Small enough that each case takes a second or two.
AnswerLimits small_limits() {
  // The expected reasons in the tests spell these numbers out: 1 MiB for one response, 1000
  // untagged answers, 4 MiB for one command. A changed limit needs the matching text changed too.
  // The slow-answer cases rest on the last two fields: after one second of grace an answer has to
  // average at least 1024 bytes per second.
  AnswerLimits l;
  l.max_response_bytes = size_t(1) << 20;
  l.max_message_bytes = size_t(2) << 20;
  l.max_untagged_count = 1000;
  l.max_untagged_bytes = size_t(4) << 20;
  l.grace_ms = 1000;
  l.min_bytes_per_second = 1024;
  return l;
}

// An IMAP literal is its byte count in braces, a line end, then exactly that many raw bytes. Count
// and filler both come from `size`, so the parser finds the next item where it expects it.
// `literal_item(" BODY[]", 3)` gives ` BODY[] {3}`, CRLF, `xxx`.
std::string literal_item(const std::string& name, size_t size) {
  return name + " {" + std::to_string(size) + "}\r\n" + std::string(size, 'x');
}

// Writes `piece` again and again until the client is gone.
void write_until_gone(FakeConnection& c, const std::string& piece) {
  // A failed write is how the script learns that the client has closed the connection. The cap on
  // rounds makes the loop end even if that never happens.
  for (int i = 0; i < 1'000'000 && c.write(piece); ++i) {
  }
}

// Sends `bytes` a few at a time with a pause after each, until all are sent
// or the client is gone (a minute at most).
void trickle(FakeConnection& c, const std::string& bytes, size_t step,
             std::chrono::milliseconds pause) {
  // The deadline is tested only between pieces, so a call may overrun it by one write and one
  // pause.
  const auto until = Clock::now() + 60s;
  for (size_t at = 0; at < bytes.size() && Clock::now() < until; at += step) {
    // `substr` cuts the last piece short when fewer than `step` bytes are left, so nothing past
    // the end is sent.
    if (!c.write(bytes.substr(at, step))) return;
    std::this_thread::sleep_for(pause);
  }
}

// The hostile answers, each to whatever command comes.
using Answer =
    std::function<void(FakeConnection&, const std::string& tag, const std::string& command)>;

// Announces 200 MiB and then goes silent, with no tagged line either. The client can only refuse
// it quickly by the announced size. One that waited for the bytes would sit until its read
// timeout.
Answer huge_literal() {
  return [](FakeConnection& c, const std::string&, const std::string&) {
    c.write("* 1 FETCH (UID 1 BODY[] {209715200}\r\n");  // and never the bytes
  };
}
// Each literal of 300,000 bytes fits in 1 MiB by itself. Three make 900,000 and the fourth brings
// 1,200,000, past 1,048,576, so the limit has to count the whole response and not each literal.
// All six come to about 1.8 MB, which stays under the 4 MiB for a command, so that limit can't be
// the one that answers.
Answer six_literals() {
  return [](FakeConnection& c, const std::string& tag, const std::string&) {
    std::string items;
    for (int i = 0; i < 6; ++i) items += literal_item(" BODY[" + std::to_string(i) + "]", 300'000);
    c.write("* 1 FETCH (UID 1" + items + ")\r\n" + tag + " OK done\r\n");
  };
}
// A line is 17 bytes, so 1000 of them are only about 17 kB. The count is therefore reached long
// before either byte limit. No tagged line ever ends the command.
Answer endless_lines() {
  return [](FakeConnection& c, const std::string&, const std::string&) {
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += "* OK still here\r\n";
    write_until_gone(c, lines);
  };
}
// Each answer is about 200 kB, well within one response's limit, and some 21 of them pass 4 MiB,
// long before the count of 1000. The tests here never ask for UID 7, so its body would be dropped
// anyway. The expected reason shows that dropped bytes still count towards the command's total.
Answer endless_unsolicited_fetches() {
  return [](FakeConnection& c, const std::string&, const std::string&) {
    write_until_gone(c, "* 7 FETCH (UID 7 FLAGS ()" + literal_item(" BODY[]", 200'000) + ")\r\n");
  };
}
// One byte every 200 ms is about 5 bytes per second against the required 1024. Since some byte
// keeps arriving, a timeout on a single read would never fire; only the average rate gives this
// server away. Left alone, the literal would take over three minutes, though `trickle` stops after
// one.
Answer trickled_literal() {
  return [](FakeConnection& c, const std::string& tag, const std::string&) {
    c.write("* 1 FETCH (UID 1 BODY[] {1000}\r\n");
    trickle(c, std::string(1000, 'x') + ")\r\n" + tag + " OK done\r\n", 1, 200ms);
  };
}

// A plain connection to a script answering each command line with `answer`.
class Scripted {
 public:
  // The lambda holds its own copy of `answer`, because it runs for each connection long after the
  // constructor's parameter is gone.
  explicit Scripted(Answer answer)
      : server_([answer](FakeConnection& c, int) {
          for (;;) {
            // `eof()` is asked after the read, so the line that ran into the end of the connection
            // is dropped and not answered.
            std::string line = c.read_line();
            if (c.eof()) return;
            // `a1 NOOP` splits into the tag `a1` and the command `NOOP`. Without a space `find`
            // gives `npos`, so the whole line becomes the tag and the command is empty.
            const size_t space = line.find(' ');
            answer(c, line.substr(0, space),
                   space == std::string::npos ? "" : line.substr(space + 1));
          }
        }) {}

  // Connects without TLS and without a login, so the first thing the script sees is the test's own
  // command. Failures use EXPECT because gtest's ASSERT macros only work in functions that return
  // void.
  Client client(const AnswerLimits& limits = small_limits()) {
    auto addresses = net::resolve("127.0.0.1", server_.port());
    EXPECT_TRUE(addresses.ok());
    net::Timeouts timeouts;
    // Twice the 10 seconds the first test allows for a case. An answer that ended only through
    // this timeout would fail the elapsed-time check and not pass for a working limit.
    timeouts.read_ms = 20'000;
    auto stream = net::Stream::connect(*addresses, timeouts);
    EXPECT_TRUE(stream.ok()) << stream.error().full();
    Client c(std::move(*stream));
    c.set_limits(limits);
    return c;
  }

 private:
  FakeServer server_;
};

TEST(ImapAnswerLimits, EachUnboundedAnswerEndsTheConnectionWithItsReason) {
  struct Case {
    const char* name;
    Answer answer;
    const char* reason;
  } cases[] = {
      {"a literal larger than one response may be", huge_literal(),
       "The server's answer was larger than 1 MiB"},
      {"literals adding up past it", six_literals(), "The server's answer was larger than 1 MiB"},
      {"an endless stream of untagged lines", endless_lines(),
       "The server sent more than 1000 answers to one command"},
      {"unsolicited FETCH answers adding up", endless_unsolicited_fetches(),
       "The server's answers to one command came to more than 4 MiB"},
      {"a literal that trickles", trickled_literal(), "The server's answer came too slowly ("},
  };
  // Each case gets a new server and client, because the one before leaves its connection broken.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scripted server(c.answer);
    Client client = server.client();
    const auto start = Clock::now();
    auto r = client.command("UID FETCH 1 (UID BODY.PEEK[])");
    ASSERT_FALSE(r.ok());
    // Compares only the beginning of the message. The reason for a slow answer stops at the
    // opening bracket, so what the client puts after it is left open.
    EXPECT_EQ(r.error().message().rfind(c.reason, 0), 0u) << r.error().message();
    // Transient means that a later pass may try again. It must not also count as a dropped
    // connection, since the session pool answers that on a reused connection by repeating the
    // command at once, and the server would get to send the same flood twice.
    EXPECT_TRUE(r.error().is_transient());
    EXPECT_FALSE(is_connection_dropped(r.error())) << "no second try on a fresh connection";
    EXPECT_LT(Clock::now() - start, 10s);
    // The rest of the refused answer may still be on the wire. A further command has to fail at
    // once, or it could take those leftovers for its own answer.
    EXPECT_TRUE(client.broken());
    EXPECT_FALSE(client.command("NOOP").ok());
  }
}

// An answer over a slow link keeps arriving, and a message larger than
// other answers may be still comes when asked for by itself; the usual
// limit holds again for the next command.
TEST(ImapAnswerLimits, SlowButLiveServersAndLargeMessagesStillArrive) {
  {
    // About 3 KiB/s for 2.5 s, well past the grace.
    Scripted server([](FakeConnection& c, const std::string& tag, const std::string&) {
      c.write("* 1 FETCH (UID 1 BODY[] {8192}\r\n");
      // 512 bytes every 150 ms is about 3400 bytes per second, over three times the minimum. The
      // literal takes 16 pieces and the closing line a seventeenth.
      trickle(c, std::string(8192, 'y') + ")\r\n" + tag + " OK done\r\n", 512, 150ms);
    });
    AnswerLimits limits = small_limits();
    // Half the usual grace, so the rate is checked during roughly the last two of the 2.5 seconds.
    // With a grace longer than the whole answer the test would prove nothing.
    limits.grace_ms = 500;
    Client client = server.client(limits);
    auto r = client.command("UID FETCH 1 (UID BODY.PEEK[])");
    ASSERT_TRUE(r.ok()) << r.error().full();
    auto records = fetch_records(std::move(*r));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].section("BODY[]"), std::string(8192, 'y'));
  }
  {
    // 1,500,016 bytes lie between the 1 MiB for an ordinary response and the 2 MiB for a message.
    // The string is declared before the server because the script holds a reference to it.
    const std::string message = "Subject: big\r\n\r\n" + std::string(1'500'000, 'm');
    Scripted server([&message](FakeConnection& c, const std::string& tag, const std::string& cmd) {
      if (cmd.rfind("SELECT", 0) == 0) {
        c.write("* 1 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n" + tag + " OK selected\r\n");
        return;
      }
      // Every command other than SELECT gets this same answer, so the two fetches below differ
      // only in the limit the client applies to them.
      c.write("* 1 FETCH (UID 4 BODY[] {" +
              std::to_string(message.size()) + "}\r\n" + message + ")\r\n" + tag + " OK done\r\n");
    });
    ImapSession session;
    session.client = server.client();
    // The 5 is the UIDVALIDITY the script gives on SELECT and the 4 is the UID in its FETCH
    // answer; they have to agree with the script.
    auto whole = fetch_message_bytes(session, "INBOX", 5, 4);
    ASSERT_TRUE(whole.ok()) << whole.error().full();
    EXPECT_EQ(*whole, message);
    // The higher limit applies to that single fetch. If it stayed on the pooled client, later
    // commands could use twice the memory, which the refused command below would also reveal.
    EXPECT_EQ(session.client.limits().max_response_bytes, small_limits().max_response_bytes);
    auto other = session.client.command("UID FETCH 4 (UID BODY.PEEK[1])");
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().message(), "The server's answer was larger than 1 MiB");
  }
}

// FETCH data for UIDs no UID FETCH in the folder asked for keeps only its
// flags; what was asked for, also by a command still in flight or already
// answered, stays whole. Another folder's SELECT forgets what was asked.
TEST(ImapAnswerLimits, FetchDataNobodyAskedForKeepsOnlyItsFlags) {
  // The same four answers follow every command, SELECT included. What differs between the checks
  // is only which UIDs the client has asked for by then.
  Scripted server([](FakeConnection& c, const std::string& tag, const std::string&) {
    c.write("* 2 FETCH (UID 9 FLAGS (\\Seen) BODY[] {5}\r\nhello)\r\n"
            "* 1 FETCH (UID 5 FLAGS () BODY[] {5}\r\nworld)\r\n"
            "* 3 FETCH (FLAGS (\\Draft) BODY[] {3}\r\nabc)\r\n"
            "* 4 FETCH (UID 8 BODY[] {4}\r\nlate)\r\n" +
            tag + " OK done\r\n");
  });
  Client client = server.client();
  // Takes the result by value because `fetch_records` consumes it; the caller's copy stays intact.
  // The map is keyed by sequence number, since the third answer has no UID.
  auto kept = [](CommandResult r) {
    std::map<uint32_t, std::vector<std::string>> out;  // seq -> item names
    for (auto& rec : fetch_records(std::move(r)))
      for (const auto& [name, value] : rec.items) out[rec.seq].push_back(name);
    return out;
  };
  using Items = std::map<uint32_t, std::vector<std::string>>;

  // Both commands go out before either is finished. The answer to the first therefore already
  // brings UID 8, which only the second asked for, and its body must be kept.
  auto first = client.send("UID FETCH 5 (UID BODY.PEEK[])");
  auto second = client.send("UID FETCH 7:8 (UID BODY.PEEK[])");
  ASSERT_TRUE(first.ok() && second.ok());
  auto answer = client.finish(*first);
  ASSERT_TRUE(answer.ok()) << answer.error().full();
  // UID 5 belongs to this command and UID 8 to the one in flight, so both keep their bodies. UID 9
  // was never asked for and loses it. The third answer names no UID, so it can't be matched to a
  // request and is treated the same way.
  EXPECT_EQ(kept(*answer), (Items{{1, {"BODY[]", "FLAGS", "UID"}},
                                  {2, {"FLAGS", "UID"}},
                                  {3, {"FLAGS"}},
                                  {4, {"BODY[]", "UID"}}}));
  // Takes the second command's answer off the connection before the next command is sent.
  ASSERT_TRUE(client.finish(*second).ok());

  auto again = client.command("UID FETCH 1 (UID BODY.PEEK[])");  // 5 and 8 asked before
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(kept(*again)[1], (std::vector<std::string>{"BODY[]", "FLAGS", "UID"}));

  auto selected = client.command("SELECT \"Other\"");
  ASSERT_TRUE(selected.ok());
  // UIDs only have meaning within one folder, so after SELECT the earlier requests for 5 and 8 no
  // longer count. The fourth answer carried no flags, which leaves just its UID.
  EXPECT_EQ(kept(*selected), (Items{{1, {"FLAGS", "UID"}},
                                    {2, {"FLAGS", "UID"}},
                                    {3, {"FLAGS"}},
                                    {4, {"UID"}}}));
}

// The sync of a mailbox whose server turns hostile: each case ends the pass
// in bounded time with the reason kept as the mailbox's last error, another
// mailbox on the same server syncs meanwhile, and once the server behaves
// the next pass starts afresh and succeeds.
class ImapHostileServerSync : public ::testing::Test {
 protected:
  // Shared between the test and every connection's copy of the callback. Server threads read
  // `hostile` while the test changes it, hence the atomic. The other two fields are plain, so they
  // are written while `hostile` is false, and the callback looks at them only after seeing it
  // true.
  struct Behaviour {
    std::atomic<bool> hostile{false};
    std::string on;  // the command word the hostile answer replaces
    Answer answer;
  };

  void SetUp() override {
    set_default_key_store(fixed_key_store(std::nullopt));
    // The path is kept because `make_engine` opens the same file again for the engine. What the
    // tests read through `store_` is thus what the engine really wrote to disk.
    cache_ = dir_.path() + "/cache.db";
    auto opened = store::open(cache_);
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    store_.emplace(std::move(*opened));
  }
  void TearDown() override { set_default_key_store(nullptr); }

  FakeImap config() {
    FakeImap f;
    f.list_lines = {"* LIST (\\HasNoChildren) \"/\" INBOX"};
    // Each connection's copy keeps its own user.
    f.answer = [behaviour = behaviour_, user = std::string()](
                   FakeConnection& c, const std::string& tag, const std::string& cmd) mutable {
      // For `LOGIN "evil" "pw"` the name starts at 6 and the next space is at 12, so six
      // characters are taken: `evil` with its quotes. That is why the comparison below includes
      // the quotes.
      if (cmd.rfind("LOGIN ", 0) == 0) user = cmd.substr(6, cmd.find(' ', 6) - 6);
      if (user != "\"evil\"" || !behaviour->hostile) return false;
      // Matches the beginning of the command, so `UID FETCH` covers fetches of headers, bodies and
      // flags alike, while login and the other steps of the pass still work.
      if (cmd.rfind(behaviour->on, 0) != 0) return false;
      behaviour->answer(c, tag, cmd);
      return true;
    };
    // The well-behaved side: one message with UID 1. Both users get it, and the evil one does too
    // whenever `hostile` is off.
    f.other = [](const std::string& cmd) -> std::string {
      const std::string message = "Subject: Hello\r\nMessage-ID: <m1@example.test>\r\n\r\nHi.\r\n";
      if (cmd.rfind("SELECT", 0) == 0)
        return "* 1 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n* OK [UIDNEXT 2] n\r\n"
               "{tag} OK [READ-WRITE] selected\r\n";
      if (cmd.rfind("UID SEARCH", 0) == 0) return "* SEARCH 1\r\n{tag} OK\r\n";
      // The announced 48 and the 48 characters cut from the message have to change together, or
      // the client would read the rest of the answer from the wrong place.
      if (cmd.find("BODY.PEEK[HEADER]") != std::string::npos)
        return "* 1 FETCH (UID 1 FLAGS () RFC822.SIZE " + std::to_string(message.size()) +
               " BODY[HEADER] {48}\r\n" + message.substr(0, 48) + ")\r\n{tag} OK\r\n";
      if (cmd.find("BODY.PEEK[]") != std::string::npos)
        return "* 1 FETCH (UID 1 BODY[] {" + std::to_string(message.size()) + "}\r\n" + message +
               ")\r\n{tag} OK\r\n";
      if (cmd.find("(UID FLAGS)") != std::string::npos)
        return "* 1 FETCH (UID 1 FLAGS ())\r\n{tag} OK\r\n";
      return "";
    };
    return f;
  }

  // The username is the bare name and not the address, because that is what LOGIN sends and what
  // the callback in `config` compares. Host, port and security override the preset, so the account
  // reaches the fake server.
  store::Mailbox add_mailbox(FakeImapServer& server, const std::string& user) {
    const std::string address = user + "@example.test";
    Account a = preset_account("imap", address, "", false);
    a.imap_host = server.params().host;
    a.imap_port = server.port();
    a.imap_security = "tls";
    a.username = user;
    EXPECT_TRUE(save_account(*store_, address, a).ok());
    EXPECT_TRUE(set_account_password(dir_.path(), address, "pw").ok());
    auto id = store::add_mailbox(*store_, address, user, store::MailboxKind::Imap, 0);
    EXPECT_TRUE(id.ok());
    return **store::get_mailbox(*store_, *id);
  }

  engine::Engine make_engine(const FakeImapServer& server) {
    BackendOptions o;
    o.connect = server.options();
    // The same small limits as in the direct tests, so the same reasons are expected and the
    // attack is cut off within seconds.
    o.connect.answers = small_limits();
    auto opened = store::open(cache_);
    EXPECT_TRUE(opened.ok());
    // The receiving ends are kept in the fixture, so they outlive the engine, which is a local of
    // the test.
    std::tie(events_, events_rx_) = util::make_channel<engine::EngineEvent>();
    std::tie(fast_, fast_rx_) = util::make_channel<engine::FastCommand>();
    std::tie(wake_, wake_rx_) = util::make_channel<util::Wake>();
    engine::Options options;
    options.data_dir = dir_.path();
    return engine::Engine{events_,
                          fast_,
                          wake_,
                          std::move(opened).value(),
                          std::make_shared<std::atomic<bool>>(false),
                          ImapBackend::create(dir_.path(), o),
                          std::make_shared<const engine::Repaint>([] {}),
                          nullptr,
                          std::make_shared<const engine::Options>(options),
                          std::make_shared<const engine::Services>()};
  }

  // Reads the row afresh on each call. The `Mailbox` passed in is a copy from before the sync and
  // would show an old error.
  std::optional<std::string> last_error(const store::Mailbox& m) {
    return (*store::get_mailbox(*store_, m.id))->last_error;
  }
  // True for exactly one message in INBOX, the one `config` serves. A failed lookup counts as not
  // cached.
  bool cached(const store::Mailbox& m) {
    auto ids = store::message_ids_in_folder(*store_, folder_id(m.id, "INBOX"));
    return ids.ok() && ids->size() == 1;
  }

  // Declared first and so destroyed last, after the store whose file lies inside it.
  TempDir dir_;
  std::string cache_;
  std::optional<store::Store> store_;
  std::shared_ptr<Behaviour> behaviour_ = std::make_shared<Behaviour>();
  util::Sender<engine::EngineEvent> events_;
  util::Receiver<engine::EngineEvent> events_rx_;
  util::Sender<engine::FastCommand> fast_;
  util::Receiver<engine::FastCommand> fast_rx_;
  util::Sender<util::Wake> wake_;
  util::Receiver<util::Wake> wake_rx_;
};

TEST_F(ImapHostileServerSync, APassEndsWithTheReasonStoredAndTheNextStartsAfresh) {
  struct Case {
    const char* name;
    const char* on;
    Answer answer;
    const char* reason;
  } cases[] = {
      {"an endless stream of untagged lines", "SELECT", endless_lines(),
       "The server sent more than 1000 answers to one command"},
      {"six large literals in one answer", "UID FETCH", six_literals(),
       "The server's answer was larger than 1 MiB"},
      {"a literal larger than any answer", "UID FETCH", huge_literal(),
       "The server's answer was larger than 1 MiB"},
      {"unsolicited FETCH answers", "UID SEARCH", endless_unsolicited_fetches(),
       "The server's answers to one command came to more than 4 MiB"},
      {"a literal that never ends", "UID FETCH", trickled_literal(),
       "The server's answer came too slowly ("},
  };
  FakeImapServer server(config());
  const store::Mailbox evil = add_mailbox(server, "evil");
  const store::Mailbox good = add_mailbox(server, "good");
  // One engine serves all the cases, so each also has to cope with whatever sessions and state the
  // previous one left behind.
  engine::Engine engine = make_engine(server);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous round ended with the message cached. Clearing it makes the pass fetch again,
    // which the `UID FETCH` cases need, and gives the check that nothing was cached its meaning.
    ASSERT_TRUE(store::clear_mailbox(*store_, evil.id).ok());
    behaviour_->on = c.on;
    behaviour_->answer = c.answer;
    // Set last, since from here on server threads may read the two fields above.
    behaviour_->hostile = true;

    const auto start = Clock::now();
    engine::sync_mailbox(engine, evil, false);
    EXPECT_LT(Clock::now() - start, 15s);
    auto error = last_error(evil);
    ASSERT_TRUE(error.has_value());
    // Searches anywhere in the text, so the stored error may have words around the reason.
    EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
    EXPECT_FALSE(cached(evil));

    // Runs while `hostile` is still on. The failure of one account must not touch another that
    // uses the same server and engine.
    engine::sync_mailbox(engine, good, false);
    EXPECT_FALSE(last_error(good).has_value()) << *last_error(good);
    EXPECT_TRUE(cached(good));

    behaviour_->hostile = false;
    // No reset comes in between: the same engine has to connect anew by itself, and a pass that
    // succeeds has to clear the stored error.
    engine::sync_mailbox(engine, evil, false);
    EXPECT_FALSE(last_error(evil).has_value()) << *last_error(evil);
    EXPECT_TRUE(cached(evil));
  }
}

}  // namespace
}  // namespace imap
