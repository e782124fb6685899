#include "imap/send.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "imap/commands.hpp"
#include "imap/fetch.hpp"
#include "imap/ids.hpp"
#include "imap/registry.hpp"
#include "store/change_marks.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "util/unicode.hpp"

namespace imap {

namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Upload {
  std::string_view bytes;
  size_t offset = 0;
  const std::function<bool()>* data_ending = nullptr;
};

size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  size_t n = std::min(size * count, up->bytes.size() - up->offset);
  if (up->offset + n == up->bytes.size() && up->data_ending) {
    // libcurl adds the data's end after these last bytes.
    const std::function<bool()>* ending = std::exchange(up->data_ending, nullptr);
    bool go_on = false;
    try {
      go_on = !*ending || (*ending)();
    } catch (...) {
      // Nothing may cross libcurl's frames; unsaid, the data doesn't end.
    }
    if (!go_on) return CURL_READFUNC_ABORT;
  }
  std::memcpy(buffer, up->bytes.data() + up->offset, n);
  up->offset += n;
  return n;
}

// The server's replies, as libcurl passes them to the header callback, each
// with its lines joined by spaces, for the error text. (The goodbye after a
// refusal comes last, so the refusal is looked up by its code.)
struct Replies {
  std::string pending;
  std::vector<std::string> complete;
  // After the 354 that opens the data, the next reply answers the data.
  bool in_data = false;
  const SmtpSteps* steps = nullptr;

  std::string last_with_code(long code) const {
    std::string prefix = std::to_string(code);
    for (auto it = complete.rbegin(); it != complete.rend(); ++it)
      if (it->rfind(prefix, 0) == 0) return *it;
    return {};
  }
};

size_t collect_reply(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Replies*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!r->pending.empty()) r->pending += ' ';
  r->pending += line;
  // "250-..." continues a reply, "250 ..." ends it.
  if (line.size() < 4 || line[3] != '-') {
    const bool answers_data = r->in_data;
    r->in_data = r->pending.rfind("354", 0) == 0;
    if (answers_data && r->steps) {
      const SmtpSteps* steps = std::exchange(r->steps, nullptr);
      const auto& step = r->pending.rfind("2", 0) == 0 ? steps->accepted : steps->data_refused;
      try {
        if (step) step();
      } catch (...) {
        // Nothing may cross libcurl's frames.
      }
    }
    r->complete.push_back(util::repair_utf8(r->pending));
    r->pending.clear();
  }
  return size * count;
}

}  // namespace

util::Status smtp_send(const SmtpTransport& t, const Envelope& envelope, std::string_view bytes,
                       const SmtpSteps& steps) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return util::connection_error("can't start the SMTP client");
  CURL* c = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  std::string url = t.url();
  std::string from = "<" + envelope.sender + ">";
  std::unique_ptr<curl_slist, SlistDeleter> rcpt;
  for (const auto& r : envelope.recipients) {
    std::string to = "<" + r + ">";
    curl_slist* next = curl_slist_append(rcpt.get(), to.c_str());
    if (!next) return util::Error("out of memory");
    rcpt.release();
    rcpt.reset(next);
  }
  Upload upload{bytes, 0, &steps.data_ending};
  Replies replies;
  replies.steps = &steps;
  const long step = std::max<long>(1, t.step_timeout_s);

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_USE_SSL,
                   long(CURLUSESSL_ALL));  // STARTTLS is required, never optional
  curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  curl_slist* connect_to = nullptr;
  http::apply_to_curl(c, t.trust, &connect_to);  // added to the system roots
  std::unique_ptr<curl_slist, SlistDeleter> connect_to_owner(connect_to);
  if (t.loopback) {
    // A bridge on this computer serves its own certificate (see smtp.hpp).
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    if (!t.pinned_sha256.empty())
      curl_easy_setopt(c, CURLOPT_PINNEDPUBLICKEY, t.pinned_sha256.c_str());
  }
  // Each step waits at most `step`; a stalled transfer ends by the
  // low-speed rule. No limit on the whole transfer: a large message on a
  // slow line must still get through.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, step);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, step);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, step);
  if (!t.username.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, t.username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, t.password.c_str());
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collect_reply);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &replies);

  CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return {};
  // Another key than the bridge's: no later try will pass until the user
  // adds the account again, so it is a refusal, not a connection failure.
  if (rc == CURLE_SSL_PINNEDPUBKEYNOTMATCH)
    return util::refusal(net::pinned_key_mismatch(t.host, t.port));
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  std::string curl_text = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  while (!curl_text.empty() && curl_text.back() == '\n') curl_text.pop_back();
  std::string refusal = code >= 400 && code < 600 ? replies.last_with_code(code) : std::string();
  std::string text = refusal.empty() ? curl_text : refusal;
  // 5xx: the server refused this recipient or this message; sending it
  // again unchanged won't help. Everything else may pass on a later try.
  bool permanent = code >= 500 && code < 600 && rc != CURLE_LOGIN_DENIED;
  return permanent ? util::refusal(text) : util::connection_error(text);
}

util::Status save_sent_copy(SessionPool& sessions, const store::Mailbox& mailbox,
                            store::Store& store, const std::string& folder,
                            const std::string& bytes) {
  std::function<Result<bool>(ImapSession&)> op = [&](ImapSession& session) -> Result<bool> {
    TV_ASSIGN(std::string quoted, quote(folder));
    TV_TRY(session.client.command_with_literals({"APPEND " + quoted + " (\\Seen) ", ""}, {bytes}));
    return true;
  };
  auto r = sessions.with_session<bool>(mailbox, &store, op);
  if (!r.ok()) return std::move(r).error();
  return {};
}

util::Status mark_answered(SessionPool& sessions, const store::Mailbox& mailbox,
                           store::Store& store, const std::string& folder, uint32_t uid) {
  std::function<Result<bool>(ImapSession&)> op = [&](ImapSession& session) -> Result<bool> {
    TV_TRY(ensure_selected(session, folder));
    TV_TRY(session.client.command(fmt::format("UID STORE {} +FLAGS.SILENT (\\Answered)", uid)));
    return true;
  };
  auto r = sessions.with_session<bool>(mailbox, &store, op);
  if (!r.ok()) return std::move(r).error();
  return {};
}

namespace {

// The earlier message of a reply or forward, when it is an IMAP message
// that can still be fetched; any failure just means no context.
std::optional<ReplyContext> context_for_reply(SessionPool& sessions, store::Store& store,
                                              model::ReplyKind kind, const std::string& id) {
  auto ref = parse_message_id(id);
  if (!ref) return std::nullopt;
  auto cached = store::get_message(store, id);
  if (!cached.ok() || !*cached) return std::nullopt;
  auto holder = store::get_mailbox(store, (*cached)->mailbox_id);
  if (!holder.ok() || !*holder || (*holder)->kind != store::MailboxKind::Imap) return std::nullopt;
  auto raw = fetch_raw_message(sessions, **holder, &store, ref->uidvalidity, ref->uid, ref->folder);
  if (!raw.ok()) return std::nullopt;
  return reply_context(*raw, kind);
}

// The mailbox id written in a message id ("imap:{mailbox}:...").
std::optional<int64_t> mailbox_of_message_id(std::string_view id) {
  if (id.substr(0, 5) != "imap:") return std::nullopt;
  std::string_view rest = id.substr(5);
  std::string digits(rest.substr(0, rest.find(':')));
  try {
    size_t used = 0;
    int64_t v = std::stoll(digits, &used);
    if (used != digits.size()) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

// Whether Sent holds a message with this Message-ID.
Result<bool> sent_holds(SessionPool& sessions, const store::Mailbox& mailbox, store::Store& store,
                        const std::string& folder, const std::string& message_id) {
  std::string id = message_id;
  id.erase(std::remove(id.begin(), id.end(), '"'), id.end());
  TV_ASSIGN(std::string query, quote("<" + id + ">"));
  return sessions.with_session<bool>(mailbox, &store, [&](ImapSession& session) -> Result<bool> {
    TV_TRY(select_folder(session, folder));
    TV_ASSIGN(CommandResult hits, session.client.command("UID SEARCH HEADER Message-ID " + query));
    return !search_uids(hits).empty();
  });
}

// The name of the mailbox's Sent folder on the server, when it has one.
std::optional<std::string> sent_folder_name(store::Store& store, int64_t mailbox_id) {
  auto sent_folder = store::folder_by_well_known(store, mailbox_id, "sentitems");
  if (!sent_folder.ok() || !*sent_folder) return std::nullopt;
  return parse_folder_id(**sent_folder);
}

enum class EarlierTry {
  None,        // nothing of this send reached the server yet, as far as is known
  Accepted,    // marked as taken: what follows a hand-over may still be to do
  InSentCopy,  // an unmarked try's copy is in Sent, filed by the server
};

// What the server already has of the send with this Message-ID: marked
// accepted, or, after a transfer that started and was never marked, filed
// in the Sent folder. A server that files its own copy may file it a while
// after its 250, so there Sent is searched again until `options` says to
// give up. Without a Sent folder to look in it goes again.
Result<EarlierTry> earlier_try(SessionPool& sessions, const store::Mailbox& mailbox,
                               store::Store& store, const std::string& message_id,
                               bool server_files_copy, const SendOptions& options) {
  TV_ASSIGN(auto mark, store::change_mark(store, message_id));
  if (mark == store::ChangeMark::Accepted) return EarlierTry::Accepted;
  if (mark != store::ChangeMark::InTransfer) return EarlierTry::None;
  auto name = sent_folder_name(store, mailbox.id);
  if (!name) return EarlierTry::None;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point give_up =
      Clock::now() + (server_files_copy ? options.sent_copy_wait : Clock::duration::zero());
  for (;;) {
    TV_ASSIGN(bool found, sent_holds(sessions, mailbox, store, *name, message_id));
    if (found) {
      TV_TRY(store::set_change_mark(store, message_id, store::ChangeMark::Accepted));
      return EarlierTry::InSentCopy;
    }
    if (options.reached) options.reached("looked in sent");
    const Clock::time_point now = Clock::now();
    if (now >= give_up) return EarlierTry::None;
    std::this_thread::sleep_for(std::min<Clock::duration>(options.sent_copy_every, give_up - now));
  }
}

// What follows the hand-over: the Sent copy where the account's server
// keeps none, then the replied message marked answered. Nothing here fails
// the send. `look_first`: a stopped try may have filed the copy already.
void after_hand_over(SessionPool& sessions, const store::Mailbox& mailbox, store::Store& store,
                     const Account& account, const model::Outgoing& outgoing,
                     const std::string& bytes, bool look_first) {
  if (!account.smtp_saves_sent) {
    if (auto name = sent_folder_name(store, mailbox.id)) {
      auto there = look_first ? sent_holds(sessions, mailbox, store, *name, outgoing.message_id)
                              : Result<bool>(false);
      if (there.ok() && !*there) (void)save_sent_copy(sessions, mailbox, store, *name, bytes);
    }
  }
  if (outgoing.reply && outgoing.reply->first != model::ReplyKind::Forward) {
    const std::string& id = outgoing.reply->second;
    auto ref = parse_message_id(id);
    auto owner_id = mailbox_of_message_id(id);
    if (ref && owner_id) {
      auto owner = store::get_mailbox(store, *owner_id);
      if (owner.ok() && *owner)
        (void)mark_answered(sessions, **owner, store, ref->folder, ref->uid);
    }
  }
}

}  // namespace

util::Status send_message(SessionPool& sessions, const model::Outgoing& outgoing,
                          store::Store& store, const SendOptions& options) {
  TV_ASSIGN(auto found, store::get_mailbox(store, outgoing.from_mailbox));
  if (!found) return util::Error("Unknown sending account");
  const store::Mailbox& mailbox = *found;
  TV_ASSIGN(AccountContext context, sessions.account_context(mailbox, &store));
  const Account& account = context.account;
  const std::string& message_id = outgoing.message_id;
  auto reached = [&options](std::string_view step) {
    if (options.reached) options.reached(step);
  };
  const bool vintrelay = account.provider == "vintrelay" && !account.ews_url.empty();
  auto build = [&](int64_t at) -> Result<BuiltMessage> {
    std::optional<ReplyContext> reply;
    if (outgoing.reply)
      reply = context_for_reply(sessions, store, outgoing.reply->first, outgoing.reply->second);
    BuildEnvironment env;
    env.now = at;
    return build_message(outgoing, mailbox.display_name, mailbox.address, vintrelay, reply, env);
  };
  // An earlier try started and was never seen accepted: not found in Sent
  // above, it may still be on its way there.
  const int64_t now = options.now ? options.now() : static_cast<int64_t>(std::time(nullptr));
  EarlierSend earlier = EarlierSend::None;
  if (!message_id.empty()) {
    auto before =
        earlier_try(sessions, mailbox, store, message_id, account.smtp_saves_sent, options);
    // A look that couldn't tell keeps the send queued, never drops it.
    if (!before.ok()) return store::not_yet(std::move(before).error());
    if (*before == EarlierTry::InSentCopy) return {};
    if (*before == EarlierTry::Accepted) {
      // The try that got through stopped before what follows: the copy is
      // made again as it went, under its Message-ID and date.
      const int64_t tried_at = store::transfer_started(store, message_id).value_or(0);
      auto rebuilt = build(tried_at > 0 ? tried_at : now);
      if (rebuilt.ok())
        after_hand_over(sessions, mailbox, store, account, outgoing, rebuilt->bytes, true);
      return {};
    }
    TV_ASSIGN(auto mark, store::change_mark(store, message_id));
    if (mark == store::ChangeMark::InTransfer) {
      TV_ASSIGN(int64_t tried_at, store::transfer_started(store, message_id));
      earlier = store::sent_copy_may_come(tried_at, now) ? EarlierSend::CopyMayCome
                                                         : EarlierSend::MayHaveGone;
    }
  }

  TV_ASSIGN(BuiltMessage built, build(now));

  // From the mark on, a stop can leave the message on the server unmarked:
  // the next try looks for it before sending.
  if (!message_id.empty()) TV_TRY(store::start_transfer(store, message_id, now));
  reached("in transfer");
  if (vintrelay) {
    if (!options.ews)
      return util::Error(
          "Vintrelay couldn't send the message: Vintrelay isn't available in this build.");
    TV_ASSIGN(EwsClient client,
              options.ews->client_for_mailbox(account.ews_url, account.username, context.password));
    auto sent = options.ews->send_mime(client, built.bytes, earlier);
    if (!sent.ok()) {
      const util::Error& e = sent.error();
      util::Error failed(fmt::format("Vintrelay couldn't send the message: {}", e.message()),
                         e.kind());
      // Not sent, and not to be counted or dropped: tried again later.
      if (store::is_not_yet(e)) return store::not_yet(std::move(failed));
      return failed;
    }
    if (!message_id.empty())
      (void)store::set_change_mark(store, message_id, store::ChangeMark::Accepted);
  } else {
    ConnectOptions connect = options.smtp;
    if (connect.pinned_sha256.empty()) connect.pinned_sha256 = context.bridge_key;
    TV_ASSIGN(SmtpTransport transport, smtp_transport(account, context.password, connect));
    // Marked as taken before the server can have taken it: once it has, a
    // stop must not let the next try send it again (see send.hpp).
    std::optional<util::Error> unmarked;
    bool marked = false, answered_2xx = false;
    SmtpSteps steps;
    steps.data_ending = [&] {
      if (!message_id.empty()) {
        auto mark = store::set_change_mark(store, message_id, store::ChangeMark::Accepted);
        if (!mark.ok()) {
          unmarked = std::move(mark).error();
          return false;
        }
        marked = true;
      }
      reached("data ending");
      return true;
    };
    steps.accepted = [&] {
      answered_2xx = true;
      reached("handed over");
      reached("accepted");
    };
    steps.data_refused = [&] {
      // Not taken after all: the next try sends it.
      if (std::exchange(marked, false))
        (void)store::set_change_mark(store, message_id, store::ChangeMark::InTransfer);
    };
    auto sent = smtp_send(transport, built.envelope, built.bytes, steps);
    if (!sent.ok() && !answered_2xx) {
      if (unmarked)
        return util::connection_error(
            fmt::format("Couldn't note the send in the cache: {}", unmarked->message()));
      // Where the data's end went out unanswered the mark stands, as after
      // a stop: the next try files what follows instead of sending again.
      const util::Error& e = sent.error();
      // The account is what's wrong, not this message: say so where the
      // mailbox's state is shown.
      if (transport.loopback &&
          e.message() == net::pinned_key_mismatch(transport.host, transport.port))
        (void)store::set_mailbox_sync_status(store, mailbox.id, false, e.message());
      return util::Error(fmt::format("{} couldn't send the message: {}",
                                     provider_display_name(account), e.message()),
                         e.kind());
    }
    // A failure after the 250 (the goodbye) leaves the message sent.
  }

  // From here on the message is out: nothing below may fail the send.
  after_hand_over(sessions, mailbox, store, account, outgoing, built.bytes, false);
  return {};
}

}  // namespace imap
