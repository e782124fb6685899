/*
 * Sends EWS requests as SOAP over HTTPS and turns each reply into an Answer holding either a
 * parsed document or an error. client_for_mailbox prepares the address and login, call() has
 * post() wrap the body in an envelope and send it, and judge_answer decides what the reply means.
 * The HTTP client is created on first use under a mutex and then shared by later requests. Address
 * book, discovery, sign-in and REST calls are passed on to free functions, which don't use that
 * client.
 */
#include <fmt/format.h>

#include "ews/ews.hpp"
#include "ews/vintrelay.hpp"
#include "util/base64.hpp"
#include "util/json_tree.hpp"
#include "util/unicode.hpp"

namespace ews {

namespace {

constexpr std::string_view kNotEws = "The Vintrelay server's answer wasn't an EWS reply.";

// The codes with which Exchange says "not now": the same request may pass
// later, so the replay neither counts nor drops it.
bool is_passing_code(std::string_view code) {
  return code == "ErrorServerBusy" || code == "ErrorTimeoutExpired" ||
         code == "ErrorInternalServerTransientError";
}

}  // namespace

Service::Service(ServiceOptions options) : options_(options) {}
Service::~Service() = default;

// The lock covers both the test and the creation, so two threads can't each make a client. The
// pointer still belongs to the Service and must not be used after it is gone.
Result<http::Client*> Service::http() {
  std::lock_guard lock(mutex_);
  if (!http_) {
    http::ClientOptions options;
    options.user_agent = std::string(kUserAgent);
    // post() puts the password into the headers of each request, so this client is limited to
    // encrypted connections.
    options.protocols = "https";
    TV_ASSIGN(http_, http::Client::create(std::move(options)));
  }
  return http_.get();
}

Result<EwsClient> Service::client_for_mailbox(const std::string& ews_url, const std::string& key,
                                              const std::string& password) {
  // Compared byte for byte: "HTTPS://" is refused too.
  if (ews_url.size() < 8 || ews_url.compare(0, 8, "https://") != 0)
    return util::Error("The Vintrelay server address must start with https://");
  // Asked for only to bring a failed client creation to light here, during set-up, rather than at
  // the first request. The pointer itself isn't needed.
  TV_ASSIGN(auto client, http());
  (void)client;
  EwsClient out;
  out.url = ews_url;
  out.password = password;
  size_t bang = key.find('!');
  if (bang == std::string::npos) {
    out.user = key;
  } else {
    out.user = key.substr(0, bang);
    out.act_as = key.substr(bang + 1);
  }
  return out;
}

// The body goes in unescaped, so it must be finished markup that uses the prefixes t and m
// declared here. The mailbox address is plain text and is escaped.
std::string envelope(const EwsClient& client, std::string_view body) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\""
      " xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\""
      " xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\">"
      "<s:Header><t:RequestServerVersion Version=\"Exchange2013\"/>";
  // Without this header the request works on the mailbox of the signed-in user.
  if (!client.act_as.empty())
    out += fill(
               "<t:ExchangeImpersonation><t:ConnectingSID><t:PrimarySmtpAddress>{}"
               "</t:PrimarySmtpAddress></t:ConnectingSID></t:ExchangeImpersonation>",
               {xml_escape(client.act_as)})
               .text();
  out += "</s:Header><s:Body>";
  out += body;
  out += "</s:Body></s:Envelope>";
  return out;
}

// Judges in a fixed order: a 401, then a failing ResponseCode, then a faultstring, and only then
// the bare HTTP status. A success carries the parsed document, plus the reply text if keep_text is
// set; otherwise that text is empty.
Answer judge_answer(long status, std::string body, bool impersonating, bool keep_text) {
  // A refused sign-in says nothing about the change: it waits for a new one.
  if (status == 401) {
    // The two texts ask for different remedies, a new browser sign-in or another password, and
    // impersonation tells which kind of login was used.
    if (impersonating)
      return {util::connection_error(
                  "Vintrelay no longer accepts this computer's sign-in (it may have been removed "
                  "under Sign-in and security). Remove the account here and add it again with "
                  "\"Sign in with your browser\"."),
              {},
              nullptr};
    return {util::connection_error("Vintrelay didn't accept the email address or password."),
            {},
            nullptr};
  }
  // A code decides for itself; without one, a 5xx is a busy or broken server.
  const util::ErrorKind status_kind =
      status >= 200 && status <= 299 ? util::ErrorKind::Other : http::failure_kind(status);
  bool ok_status = status >= 200 && status <= 299;
  // Holds the document and its text together, because a document parsed in place points into that
  // text and is valid only as long as it exists.
  auto parsed = std::make_shared<Parsed>();
  pugi::xml_document* doc = &parsed->doc;
  bool is_xml;
  if (keep_text) {
    is_xml = parse_reply(*doc, body);
  } else {
    // The text has to reach its final place before parsing; moving it afterwards could leave the
    // nodes pointing at the old buffer.
    parsed->text = std::move(body);
    is_xml = parse_reply_in_place(*doc, parsed->text);
  }
  bool has_code = false;
  if (is_xml) {
    // One walk: the first failing ResponseCode wins; the first faultstring
    // counts only when no code failed.
    pugi::xml_node failed, fault;
    // Returning false ends the walk. With the codes "NoError" and then "ErrorItemNotFound", the
    // second becomes the failure and nothing after it is looked at.
    for_each_element(*doc, [&](const pugi::xml_node& e) {
      std::string_view name = local_name(e);
      if (name == "ResponseCode") {
        has_code = true;
        if (own_text(e) != "NoError") {
          failed = e;
          return false;
        }
      } else if (name == "faultstring" && !fault) {
        fault = e;
      }
      return true;
    });
    // The code outweighs the HTTP status: "ErrorServerBusy" is a connection error even with a 200,
    // and "ErrorItemNotFound" is none even with a 500.
    if (failed) {
      std::string_view code = own_text(failed);
      std::string message;
      // Searched for below the parent of the failing code, so that in a reply with several
      // messages the text belongs to the same one. If it is missing or blank, the code itself is
      // shown.
      if (auto text = find_descendant(failed.parent(), "MessageText"))
        message = std::string(util::trim_white_space(own_text(text)));
      if (message.empty()) message = std::string(code);
      return {
          util::Error("Vintrelay: " + message,
                      is_passing_code(code) ? util::ErrorKind::Connection : util::ErrorKind::Other),
          std::string(code), nullptr};
    }
    if (fault) {
      std::string_view text = own_text(fault);
      // A fault has no code to go by, so the HTTP status decides whether it counts as a connection
      // error.
      return {util::Error("Vintrelay: " + (text.empty() ? std::string("The request failed")
                                                        : std::string(text)),
                          status_kind == util::ErrorKind::Connection ? util::ErrorKind::Connection
                                                                     : util::ErrorKind::Other),
              {},
              nullptr};
    }
  }
  if (ok_status) {
    // A proxy's or portal's page answering 200 must not pass for a reply.
    if (!is_xml || !has_code) return {util::Error(std::string(kNotEws)), {}, nullptr};
    return {keep_text ? std::move(body) : std::string(), {}, std::move(parsed)};
  }
  // What remains is a failed status without a code or fault, such as the error page of a proxy.
  return {util::Error(fmt::format("The Vintrelay server answered {} {}.", status,
                                  http::reason_phrase(status)),
                      status_kind),
          {},
          nullptr};
}

// Returns nothing when an HTTP answer arrived, whatever its status, and response is then filled
// in. A returned Answer means there is no reply to judge.
std::optional<Answer> Service::post(const EwsClient& client, const Markup& body,
                                    http::Response& response, const Receive* receive) {
  // The mutex is released when http() returns, so a slow request doesn't keep other threads from
  // getting the client.
  auto http_client = http();
  if (!http_client.ok()) return Answer{std::move(http_client).error(), {}, nullptr};
  http::Request request;
  request.method = http::Method::Post;
  request.url = client.url;
  request.headers.push_back(
      {"Authorization", "Basic " + util::base64_encode(client.user + ":" + client.password)});
  request.headers.push_back({"Content-Type", "text/xml; charset=utf-8"});
  request.body = envelope(client, body.text());
  request.timeout = options_.timeout;
  // The callbacks use the caller's Receive through a pointer, so it has to outlive the send.
  // Returning true lets the transfer go on after each piece.
  if (receive) {
    request.on_head = receive->head;
    request.on_body = [receive](std::string_view piece) {
      receive->piece(piece);
      return true;
    };
  }
  // Starts with the cautious value: unless send() reports an earlier point of failure, the server
  // may already have carried out the request, and the Answer says so in its last member.
  http::FailedAt failed_at = http::FailedAt::AfterSending;
  auto sent = (*http_client)->send(request, &failed_at);
  if (!sent.ok())
    return Answer{
        util::connection_error("Couldn't reach the Vintrelay server: " + sent.error().message()),
        {},
        nullptr,
        failed_at == http::FailedAt::AfterSending};
  response = std::move(sent).value();
  return std::nullopt;
}

// A filled act_as tells judge_answer that the login was impersonating, which picks the wording for
// a 401.
Answer Service::call(const EwsClient& client, const Markup& body, bool keep_text) {
  http::Response response;
  if (auto failed = post(client, body, response)) return std::move(*failed);
  return judge_answer(response.status, std::move(response.body), !client.act_as.empty(), keep_text);
}

Result<std::string> Service::soap_call(const EwsClient& client, const std::string& body) {
  // The one caller with a body of its own is the connection test, whose
  // GetFolder is fixed text.
  return std::move(call(client, fill(body, {})).reply);
}

Result<std::optional<std::vector<model::Contact>>> Service::fetch_address_book(
    const std::string& ews_url, const std::string& user, const std::string& password,
    int64_t mailbox_id, const std::string& address) {
  return ews::fetch_address_book(ews_url, user, password, mailbox_id, address);
}
Result<imap::Autodiscovered> Service::autodiscover(const std::string& user,
                                                   const std::string& password) {
  return ews::autodiscover(user, password);
}
Result<imap::VintrelayServer> Service::discover_vintrelay_server(const std::string& address) {
  return ews::discover_vintrelay_server(address);
}
Result<imap::VintrelayConnection> Service::vintrelay_browser_sign_in(
    const imap::VintrelayServer& server, const std::function<void(const std::string&)>& open,
    const std::atomic<bool>& cancel) {
  return ews::vintrelay_browser_sign_in(server, open, cancel);
}
Result<std::vector<imap::SharedMailboxOffer>> Service::list_shared_mailboxes(
    const std::string& ews_url, const std::string& user, const std::string& password) {
  return ews::list_shared_mailboxes(ews_url, user, password);
}
// Sets status to the HTTP status only when the server refused the request. It is 0 after a success
// and also after a failure without refusal details, so the Result has to be checked to tell those
// apart.
Result<std::string> Service::vnr_request(const imap::VnrRequest& request, int* status) {
  std::optional<AppApiError> refused;
  auto answer = ews::vnr_request(request.ews_url, request.user, request.password, request.method,
                                 request.path, request.body, &refused);
  // Written before the error return, so the caller gets it in both cases.
  if (status) *status = refused ? refused->status : 0;
  if (!answer.ok()) return std::move(answer).error();
  return util::json::write_in_order(*answer);
}

std::shared_ptr<imap::EwsService> make_service(ServiceOptions options) {
  return std::make_shared<Service>(options);
}

}  // namespace ews
