// Leaving a mailing list in the strongest form the message offers: the
// one-click request of RFC 8058, else an unsubscribe mail to the list's
// address, else a web page for the user to finish in the browser.
#include <curl/curl.h>

#include "engine/fast.hpp"
#include "store/changes.hpp"
#include "http/client.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "unsub/unsub.hpp"

namespace engine {

namespace {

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

// Sends the one-click POST; answers the HTTP status. Redirects are not
// followed: the address in the header is the one the sender asked for.
util::Result<long> post_one_click(http::Client& client, const std::string& url,
                                  const Options& options) {
  http::Request request;
  request.method = http::Method::Post;
  request.url = url;
  request.body = "List-Unsubscribe=One-Click";
  request.content_type = "application/x-www-form-urlencoded";
  request.timeout = options.unsubscribe_timeout;
  TV_ASSIGN(http::Response answer, client.send(request));
  return answer.status;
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
    auto client = http::Client::create({"Tamsivane", "https", engine.options->trust});
    if (!client.ok()) return {Kind::Failed, client.error().message()};
    auto status = post_one_click(**client, *info.one_click_url, *engine.options);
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
