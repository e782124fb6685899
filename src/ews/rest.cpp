// The Vintrelay REST API under "/mail/api/app/": shared mailboxes, the
// address book and server rules, signed in with the account's own login.
// The service is found through the account's EWS address: its host only,
// since the API always lives on the standard HTTPS port of that host.
#include <algorithm>
#include <set>

#include "ews/ews.hpp"
#include "ews/vintrelay.hpp"
#include "util/json_get.hpp"
#include "util/unicode.hpp"

namespace ews {

namespace {

using util::json::json_str;

// Walks whole code points, not bytes, so white space outside ASCII inside an address is found too.
// next_code_point moves pos forward, which is what ends the loop.
bool has_white_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size())
    if (util::is_white_space(util::next_code_point(text, pos))) return true;
  return false;
}

// A member that json_str can't deliver reads as an empty string, the same as one holding only
// white space, so callers have just one case to test.
std::string trimmed_member(const util::json::Value& v, std::string_view name) {
  return std::string(util::trim_white_space(json_str(v, name).value_or("")));
}

// A body that doesn't parse, such as an HTML error page, becomes a default Value. Lookups on it
// find nothing, and callers fall back on their own fixed messages instead of reporting a parse
// error.
util::json::Value json_or_null(std::string_view body) {
  auto parsed = util::json::parse(body);
  return parsed.ok() ? std::move(*parsed) : util::json::Value();
}

bool success(long status) { return status >= 200 && status <= 299; }

// Stable, by the fully lower-cased name compared byte by byte.
template <class T, class Name>
void sort_by_name(std::vector<T>& items, Name name) {
  // The lower-cased copies live only for the comparison, so the items keep their own capitals.
  // "Bob" and "bob" compare equal and stay in the order in which the server sent them.
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
    return util::to_lower(name(a)) < util::to_lower(name(b));
  });
}

struct RestCall {
  std::string base;
  std::unique_ptr<http::Client> client;
};

// Checks the address and the method before a client exists, so bad input fails without any network
// traffic.
Result<RestCall> rest_call(std::string_view ews_url, std::string_view method) {
  TV_ASSIGN(std::string base, rest_base(ews_url));
  if (!is_method_token(method)) return util::Error("bad method " + std::string(method));
  http::ClientOptions options;
  options.user_agent = std::string(kUserAgent);
  TV_ASSIGN(auto client, http::Client::create(std::move(options)));
  return RestCall{std::move(base), std::move(client)};
}

// Fails only when no HTTP answer arrived, and then with a connection error. An answer with a
// status such as 403 or 500 is returned as a normal response, which the caller has to judge.
Result<http::Response> send(RestCall& call, const std::string& login, const std::string& password,
                            const std::string& method, const std::string& path,
                            const std::optional<std::string>& body) {
  http::Request request;
  static const std::pair<const char*, http::Method> kKnown[] = {{"GET", http::Method::Get},
                                                                {"POST", http::Method::Post},
                                                                {"PUT", http::Method::Put},
                                                                {"PATCH", http::Method::Patch},
                                                                {"DELETE", http::Method::Delete}};
  // The comparison is case-sensitive: "GET" is found, while "get" counts as an unlisted method.
  auto known = std::find_if(std::begin(kKnown), std::end(kKnown),
                            [&](const auto& k) { return method == k.first; });
  if (known != std::end(kKnown)) {
    request.method = known->second;
  } else {
    // An unlisted method travels by name in method_token, and the enum value then only follows the
    // body: "REPORT" with a body is set up as Post, without one as Get.
    request.method = body ? http::Method::Post : http::Method::Get;
    request.method_token = method;
  }
  request.url = call.base + path;
  request.headers.push_back({"Authorization", basic_authorization(login, password)});
  // An empty string is still a body here and gets the JSON content type. Only an absent optional
  // sends none.
  if (body) {
    request.body = *body;
    request.content_type = "application/json";
  }
  request.timeout = kRestTimeout;
  auto response = call.client->send(request);
  if (!response.ok())
    return util::connection_error("Couldn't reach the Vintrelay server: " +
                                  response.error().message());
  return std::move(*response);
}

// The match is exact, and an unknown kind gives an empty label, which gal_to_contact leaves out of
// the job title.
const char* kind_label(std::string_view kind) {
  if (kind == "group") return "Group";
  if (kind == "shared") return "Shared mailbox";
  if (kind == "contact") return "External contact";
  if (kind == "groupmailbox") return "Group mailbox";
  return "";
}

}  // namespace

Result<std::string> rest_base(std::string_view ews_url) {
  auto host = url_host(ews_url);
  // A URL without a host (a "mailto:" or "file:" text) names no server either.
  if (!host || host->empty()) return util::Error("This account has no Vintrelay server address.");
  // The override comes after the host test, so an account without a server address fails in the
  // same way when a test server is set.
  if (auto test_server = vnr_base_override()) return *test_server;
  return "https://" + *host;
}

// Accepts the characters HTTP allows in a method name. "X-SYNC" passes, while "GET /x" stops at
// the space; a space or line break would otherwise end the method early in the request line.
bool is_method_token(std::string_view method) {
  if (method.empty()) return false;
  for (char c : method) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// Ends in one of three ways: the JSON of a 2xx answer, a plain error, or an error with its details
// in refused. The details are filled in only when the server answered and turned the request down,
// so an empty refused beside an error means a bad address or method, no connection, or a 404
// without an "error" member.
Result<util::json::Value> vnr_request(const std::string& ews_url, const std::string& login,
                                      const std::string& password, const std::string& method,
                                      const std::string& path,
                                      const std::optional<std::string>& body,
                                      std::optional<AppApiError>* refused) {
  // Cleared first, so that an early return can't leave the details of a previous call behind.
  if (refused) refused->reset();
  TV_ASSIGN(auto call, rest_call(ews_url, method));
  TV_ASSIGN(auto response, send(call, login, password, method, path, body));
  util::json::Value json = json_or_null(response.body);
  const auto* error = util::json::json_member(json, "error");
  // A 404 that carries an "error" member comes from the API itself, for instance about an unknown
  // item, and goes on to the refusal below. Without that member the path is taken as unknown to
  // this server.
  if (response.status == 404 && (error == nullptr || error->is_null()))
    return util::Error("This Vintrelay server doesn't support shared rules yet.");
  // A 2xx answer whose body isn't JSON still counts as success and yields a default Value.
  if (success(response.status)) return json;
  AppApiError api{uint16_t(response.status),
                  json_str(json, "message").value_or("The Vintrelay server didn't accept that.")};
  // Built before api is moved into refused, because it reads the message and needs it intact.
  util::Error failure(api.message, util::http_status_kind(response.status));
  if (refused) *refused = std::move(api);
  return failure;
}

// Skips entries it can't use and goes on with the rest. An answer without a "shared" array gives
// an empty list, not an error, unlike read_address_book.
Result<std::vector<imap::SharedMailboxOffer>> read_shared_mailboxes(
    const util::json::Value& answer) {
  std::vector<imap::SharedMailboxOffer> out;
  if (const auto* shared = util::json::json_array(answer, "shared")) {
    for (const auto& element : shared->items) {
      auto address = json_str(element, "address");
      if (!address) continue;
      // Lower-cased and trimmed before the tests, so outer blanks are forgiven but inner ones rule
      // the entry out. A "!" rules it out too, since client_for_mailbox splits a key into login
      // and mailbox at that character.
      std::string a = util::to_lower(util::trim_white_space(*address));
      if (a.find('@') == std::string::npos || a.find('!') != std::string::npos ||
          has_white_space(a))
        continue;
      std::string name = trimmed_member(element, "name");
      out.push_back({a, name.empty() ? a : name});
    }
  }
  sort_by_name(
      out, [](const imap::SharedMailboxOffer& o) -> const std::string& { return o.display_name; });
  return out;
}

Result<std::vector<imap::SharedMailboxOffer>> list_shared_mailboxes(const std::string& ews_url,
                                                                    const std::string& login,
                                                                    const std::string& password) {
  TV_ASSIGN(auto call, rest_call(ews_url, "GET"));
  TV_ASSIGN(auto response, send(call, login, password, "GET", "/mail/api/app/shared", {}));
  util::json::Value json = json_or_null(response.body);
  // Tested before the general failure, because here the user has a way on: typing the address by
  // hand.
  if (response.status == 404)
    return util::Error(
        "This Vintrelay server doesn't list shared mailboxes yet. Type the shared mailbox's "
        "address instead.");
  if (!success(response.status))
    return util::Error(
        json_str(json, "message").value_or("The server didn't list your shared mailboxes."));
  return read_shared_mailboxes(json);
}

std::optional<model::Contact> gal_to_contact(const util::json::Value& entry, int64_t mailbox_id) {
  std::string address =
      util::to_lower(util::trim_white_space(json_str(entry, "address").value_or("")));
  if (address.find('@') == std::string::npos || has_white_space(address)) return std::nullopt;
  model::Contact c;
  c.id = "gal:" + std::to_string(mailbox_id) + ":" + address;
  c.mailbox_id = mailbox_id;
  c.display_name = trimmed_member(entry, "name");
  if (c.display_name.empty()) c.display_name = address.substr(0, address.find('@'));
  c.emails = {address};
  c.company = trimmed_member(entry, "company");
  // Joins the parts that aren't empty: the title "Engineer", no department and the kind "shared"
  // give "Engineer, Shared mailbox", with no stray comma for the gap.
  for (std::string part : {trimmed_member(entry, "title"), trimmed_member(entry, "department"),
                           std::string(kind_label(trimmed_member(entry, "kind")))}) {
    if (part.empty()) continue;
    if (!c.job_title.empty()) c.job_title += ", ";
    c.job_title += part;
  }
  std::string phone = trimmed_member(entry, "phone");
  if (!phone.empty()) c.phones = {phone};
  return c;
}

Result<std::vector<model::Contact>> read_address_book(const util::json::Value& answer,
                                                      int64_t mailbox_id,
                                                      std::string_view own_address) {
  const auto* entries = util::json::json_array(answer, "entries");
  // A reply without the array is an error, so that a garbled answer can't pass for an empty
  // address book.
  if (entries == nullptr) return util::Error("The server's address book reply wasn't understood.");
  std::vector<model::Contact> out;
  std::set<std::string> taken;
  for (const auto& entry : entries->items) {
    auto contact = gal_to_contact(entry, mailbox_id);
    if (!contact) continue;
    // A reference into the contact, so it may be used only until the contact is moved into the
    // list below.
    const std::string& address = contact->emails.front();
    if (util::ascii_iequals(address, own_address)) continue;
    if (!taken.insert(address).second) continue;
    out.push_back(std::move(*contact));
  }
  sort_by_name(out, [](const model::Contact& c) -> const std::string& { return c.display_name; });
  return out;
}

// Success has two forms: an empty optional means the server has no address book to offer, and a
// list, which may itself be empty, means it answered with one.
Result<std::optional<std::vector<model::Contact>>> fetch_address_book(
    const std::string& ews_url, const std::string& login, const std::string& password,
    int64_t mailbox_id, const std::string& own_address) {
  TV_ASSIGN(auto call, rest_call(ews_url, "GET"));
  TV_ASSIGN(auto response, send(call, login, password, "GET", "/mail/api/app/gal", {}));
  util::json::Value json = json_or_null(response.body);
  if (response.status == 404) return std::optional<std::vector<model::Contact>>();
  if (!success(response.status))
    return util::Error(
        json_str(json, "message").value_or("The server didn't send its address book."));
  TV_ASSIGN(auto contacts, read_address_book(json, mailbox_id, own_address));
  return std::optional(std::move(contacts));
}

// The rule is sent as it stands, so it must already be JSON text. A refusal reaches the caller
// only as an error message, because no place for its details is passed on.
Result<util::json::Value> save_vnr_rule(const std::string& ews_url, const std::string& login,
                                        const std::string& password, const std::string& rule) {
  return vnr_request(ews_url, login, password, "POST", "/mail/api/app/rules", rule);
}

}  // namespace ews
