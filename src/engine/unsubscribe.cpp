// Leaving a mailing list in the strongest form the message offers: the
// one-click request of RFC 8058, else an unsubscribe mail to the list's
// address, else a web page for the user to finish in the browser.
#include <curl/curl.h>

#include <mutex>

#include "engine/fast.hpp"
#include "store/changes.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "unsub/unsub.hpp"

namespace engine {

namespace {

struct CurlHandle {
  CURL* handle = curl_easy_init();
  ~CurlHandle() {
    if (handle) curl_easy_cleanup(handle);
  }
};

std::string host_of(const std::string& url) {
  std::string host;
  CURLU* parsed = curl_url();
  if (!parsed) return host;
  char* part = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
    host = part;
  }
  curl_free(part);
  curl_url_cleanup(parsed);
  return host;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Sends the one-click POST; answers the HTTP status. Redirects are not
// followed: the address in the header is the one the sender asked for.
util::Result<long> post_one_click(const std::string& url, const Options& options) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlHandle curl;
  if (!curl.handle) return util::Error("Couldn't start an HTTP request");
  static const char kBody[] = "List-Unsubscribe=One-Click";
  curl_slist* headers =
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  CURL* h = curl.handle;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, kBody);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(sizeof kBody - 1));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Tamsivane");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.unsubscribe_timeout.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!options.test_ca_file.empty())
    curl_easy_setopt(h, CURLOPT_CAINFO, options.test_ca_file.c_str());
  CURLcode code = curl_easy_perform(h);
  curl_slist_free_all(headers);
  if (code != CURLE_OK) return util::connection_error(curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

model::Op unsubscribe_mail(int64_t mailbox_id, const std::string& address,
                           const std::string& subject) {
  model::Outgoing out;
  out.from_mailbox = mailbox_id;
  out.to.push_back(model::Recipient{"", address});
  out.subject = subject;
  out.body = "unsubscribe";
  return model::Op{out};
}

UnsubscribeOutcome carry_out(Engine& engine, const std::string& message_id,
                             const std::optional<std::string>& body_link) {
  using Kind = UnsubscribeOutcome::Kind;
  auto message = store::get_message(engine.store, message_id);
  if (!message.ok()) return {Kind::Failed, message.error().message()};
  if (!*message) return {Kind::Failed, "Message not found"};
  auto mailbox = store::get_mailbox(engine.store, (*message)->mailbox_id);
  if (!mailbox.ok()) return {Kind::Failed, mailbox.error().message()};
  if (!*mailbox) return {Kind::Failed, "Mailbox removed"};

  UnsubscribeHeaders headers;
  if (!engine.is_offline()) {
    auto read = engine.backend->unsubscribe_headers(**mailbox, message_id);
    if (read.ok()) headers = std::move(read).value();
  }
  unsub::UnsubscribeInfo info =
      unsub::parse_list_unsubscribe(headers.list_unsubscribe, headers.list_unsubscribe_post);

  if (!engine.is_offline() && info.one_click_url) {
    auto status = post_one_click(*info.one_click_url, *engine.options);
    if (status.ok() && *status >= 200 && *status <= 299)
      return {Kind::Accepted, host_of(*info.one_click_url)};
    // A refused or failed request falls back to the weaker forms.
  }
  if (info.mailto) {
    auto queued = store::apply_and_queue(
        engine.store, (*mailbox)->id,
        unsubscribe_mail((*mailbox)->id, info.mailto->address, info.mailto->subject));
    if (!queued.ok()) return {Kind::Failed, queued.error().message()};
    notify(engine, EngineEvent::PendingChanged{});
    return {Kind::RequestSent, info.mailto->address};
  }
  if (info.web_url) return {Kind::WebPage, *info.web_url};
  if (body_link) return {Kind::WebPage, *body_link};
  return {Kind::Failed, "This message doesn't offer a way to unsubscribe"};
}

}  // namespace

void unsubscribe(Engine& engine, const std::string& message_id,
                 const std::optional<std::string>& body_link) {
  notify(engine, EngineEvent::UnsubscribeResult{carry_out(engine, message_id, body_link)});
  // An unsubscribe mail leaves at once, without the replay gate's wait.
  (void)replay_pending_ops(engine);
}

}  // namespace engine
