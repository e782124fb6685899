// Syncs a private Dovecot the way the sync worker does and prints how long
// that took, next to the floor: one plain connection fetching the same
// headers with a single UID FETCH.
//
//   bench_imap [messages] [folders]
//
// Figures: the first sync of one folder of `messages` realistic messages
// (headers stored in the cache, recent small bodies fetched and indexed),
// an unchanged pass over 10 folders, and the folder list of an account with
// `folders` folders. Needs root and dovecot-imapd (the server drops to its
// own users).
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "imap/backend.hpp"
#include "imap/commands.hpp"
#include "imap/ids.hpp"
#include "imap/registry.hpp"
#include "imap/secrets.hpp"
#include "servers.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"

namespace {

using bench::Clock;
using bench::ms_since;
using bench::must;
using imap::testing::Dovecot;

// A message of the kind a mailbox holds: a few addresses, a thread now and
// then, a plain or an HTML body of 1 to 30 KB, sometimes a small attachment.
std::string realistic_message(std::mt19937& rng, int n) {
  static const char* names[] = {"Ann Lee",      "Bo Petersen", "Chidi Okafor", "Dana Ruiz",
                                "Émile Durand", "Fatma Kaya",  "Gus Ng",       "Hana Sato"};
  static const char* words[] = {"quarterly", "report",   "meeting",  "budget",  "review", "draft",
                                "invoice",   "travel",   "update",   "project", "launch", "notes",
                                "schedule",  "feedback", "contract", "team"};
  auto pick = [&](auto& list) { return list[rng() % (sizeof(list) / sizeof(list[0]))]; };
  std::string subject;
  for (int i = 0, k = 3 + int(rng() % 6); i < k; ++i)
    subject += std::string(i ? " " : "") + pick(words);
  std::string from = pick(names);
  std::string msg = "From: \"" + from + "\" <sender" + std::to_string(rng() % 300) +
                    "@example.com>\r\nTo: Alice <alice@example.com>, team" +
                    std::to_string(rng() % 20) + "@example.com\r\n";
  if (rng() % 3 == 0) msg += "Cc: " + std::string(pick(names)) + " <cc@example.org>\r\n";
  msg += "Subject: " + std::string(rng() % 4 == 0 ? "Re: " : "") + subject + "\r\n";
  msg += "Message-ID: <bench" + std::to_string(n) + "@example.com>\r\n";
  if (rng() % 4 == 0)
    msg += "In-Reply-To: <bench" + std::to_string(rng() % (n + 1)) +
           "@example.com>\r\nReferences: <bench" + std::to_string(rng() % (n + 1)) +
           "@example.com>\r\n";
  msg += "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
  std::string text;
  for (size_t want = 1000 + rng() % 29000; text.size() < want;) {
    text += pick(words);
    text += text.size() % 70 < 8 ? "\r\n" : " ";
  }
  const bool html = rng() % 2 == 0;
  const bool attachment = rng() % 8 == 0;
  std::string body = html ? "<html><body><p>" + text + "</p></body></html>" : text;
  std::string type = html ? "text/html; charset=utf-8" : "text/plain; charset=utf-8";
  if (!attachment) return msg + "Content-Type: " + type + "\r\n\r\n" + body + "\r\n";
  return msg +
         "Content-Type: multipart/mixed; boundary=\"bb\"\r\n\r\n--bb\r\nContent-Type: " + type +
         "\r\n\r\n" + body +
         "\r\n--bb\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
         "filename=\"notes.pdf\"\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\nJVBERi0xLjQK\r\n--bb--\r\n";
}

// Arrival times spread over the last year, so about a twelfth of the mail
// falls in the 30 days whose small bodies the sync fetches ahead.
std::string internal_date(std::mt19937& rng) {
  std::time_t t = std::time(nullptr) - std::time_t(rng() % (365 * 86400));
  char buf[64];
  std::strftime(buf, sizeof buf, "\"%d-%b-%Y %H:%M:%S +0000\"", std::gmtime(&t));
  return buf;
}

// MULTIAPPEND in batches: one command, many messages.
void fill(imap::ImapSession& s, const std::string& folder, int count, std::mt19937& rng,
          int first_number = 0) {
  for (int done = 0; done < count;) {
    int batch = std::min(500, count - done);
    std::vector<std::string> pieces, literals;
    for (int i = 0; i < batch; ++i) {
      pieces.push_back((i == 0 ? "APPEND " + imap::testing::must_quote(folder) : std::string()) +
                       " () " + internal_date(rng) + " ");
      literals.push_back(realistic_message(rng, first_number + done + i));
    }
    pieces.push_back("");
    must(s.client.command_with_literals(pieces, literals), "append");
    done += batch;
  }
}

store::Mailbox file_account(store::Store& st, const std::string& dir, const Dovecot& server,
                            const std::string& user) {
  const std::string address = user + "@example.com";
  imap::Account a = imap::preset_account("imap", address, "", false);
  imap::ServerParams p = server.tls_params();
  a.imap_host = p.host;
  a.imap_port = p.port;
  a.imap_security = "tls";
  a.username = user;
  must(imap::save_account(st, address, a), "save account");
  must(imap::set_account_password(dir, address, "secret"), "password");
  int64_t id = must(store::add_mailbox(st, address, user, store::MailboxKind::Imap, 0), "mailbox");
  return **store::get_mailbox(st, id);
}

size_t sync_folder(imap::ImapBackend& backend, store::Store& st, const store::Mailbox& mb,
                   const std::string& name) {
  const std::string id = imap::folder_id(mb.id, name);
  auto folder = must(store::get_folder(st, id), "folder");
  if (!folder) must(util::Status(util::Error("not in the cache")), "folder " + name);
  size_t rows = 0;
  engine::PageFn on_page = [&](const std::vector<store::Message>& page,
                               const std::vector<std::string>& removed) -> util::Status {
    rows += page.size();
    TV_TRY(store::upsert_messages(st, page));
    TV_TRY(store::delete_messages_in_folder(st, removed, id));
    return {};
  };
  auto token = must(backend.sync_folder(mb, *folder, std::nullopt, store::unix_now(), st, on_page), "sync " + name);
  must(store::set_folder_delta(st, id, token), "token");
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const int folder_count = argc > 2 ? std::atoi(argv[2]) : 300;
  if (!Dovecot::can_run()) {
    std::fprintf(stderr, "bench_imap needs root and dovecot-imapd\n");
    return 1;
  }
  Dovecot server;
  if (!server.running()) {
    std::fprintf(stderr, "Dovecot didn't start:\n%s\n", server.log().c_str());
    return 1;
  }
  std::mt19937 rng(42);
  auto t = Clock::now();
  {
    imap::ImapSession alice = server.admin();
    fill(alice, "INBOX", messages, rng);
    for (int i = 0; i < 10; ++i) {
      std::string name = "Small" + std::to_string(i);
      must(imap::named_command(alice, "CREATE", name), "create");
      fill(alice, name, 20, rng, messages + i * 20);
    }
  }
  {
    imap::ServerParams bob = server.tls_params();
    bob.username = "bob";
    imap::ImapSession s = must(imap::connect(bob, "secret", server.options()), "bob");
    for (int i = 0; i < folder_count; ++i)
      must(imap::named_command(s, "CREATE", "Projects/P" + std::to_string(i)), "create");
  }
  std::printf("set-up: %d messages, 10 small folders, %d folders for bob (%.1f s)\n", messages,
              folder_count, ms_since(t) / 1000);

  imap::testing::TempDir dir;
  imap::set_default_key_store(imap::fixed_key_store(std::nullopt));
  store::Store st = must(store::open(dir.path() + "/cache.db"), "open cache");
  store::Mailbox alice = file_account(st, dir.path(), server, "alice");
  store::Mailbox bob = file_account(st, dir.path(), server, "bob");
  imap::BackendOptions options;
  options.connect = server.options();
  auto backend = imap::ImapBackend::create(dir.path(), options);
  must(store::sync_folders(st, alice.id, must(backend->list_folders(alice, st), "list")), "merge");

  // The floor: one fresh connection, one UID FETCH of every header.
  t = Clock::now();
  {
    imap::ImapSession s = must(imap::connect(server.tls_params(), "secret", server.options()), "c");
    must(imap::select_folder(s, "INBOX"), "select");
    auto r = must(s.client.command("UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE "
                                   "BODY.PEEK[HEADER])"),
                  "fetch");
    if (imap::fetch_records(r).size() != size_t(messages)) std::fprintf(stderr, "short fetch\n");
  }
  const double floor_ms = ms_since(t);

  t = Clock::now();
  size_t rows = sync_folder(*backend, st, alice, "INBOX");
  const double first_ms = ms_since(t);
  for (int i = 0; i < 10; ++i) sync_folder(*backend, st, alice, "Small" + std::to_string(i));

  t = Clock::now();
  for (int i = 0; i < 10; ++i) sync_folder(*backend, st, alice, "Small" + std::to_string(i));
  const double unchanged_ms = ms_since(t);

  (void)backend->list_folders(bob, st);  // connect and sign in outside the timing
  t = Clock::now();
  auto listed = must(backend->list_folders(bob, st), "list bob");
  const double list_ms = ms_since(t);

  std::printf("plain UID FETCH of %d headers (floor): %.0f ms\n", messages, floor_ms);
  std::printf("first sync: %zu messages in %.0f ms, %.0f msgs/s, %.2fx the floor\n", rows, first_ms,
              rows / (first_ms / 1000), first_ms / floor_ms);
  std::printf("unchanged pass over 10 folders: %.1f ms\n", unchanged_ms);
  std::printf("folder list of %zu folders: %.1f ms\n", listed.size(), list_ms);
  imap::set_default_key_store(nullptr);
  return 0;
}
