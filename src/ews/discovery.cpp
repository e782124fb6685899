// Finding a Vintrelay server, or any server's EWS address, from an address.
//
// Both searches start from the mail domain, ask DNS-over-HTTPS for the
// domain's "_autodiscover._tcp" SRV record, and then try a short list of
// candidate hosts one after another. Every name that ends up in an address
// which receives a password (an SRV target, a typed domain, a host a service
// reports) must be a bare host name, so a DNS answer or a typed text can't
// choose another port, path or host for the credentials.
#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "ews/ews.hpp"
#include "ews/vintrelay.hpp"
#include "graph/address.hpp"
#include "http/doh.hpp"
#include "util/base64.hpp"
#include "util/json_get.hpp"
#include "util/unicode.hpp"

namespace ews {

namespace {

constexpr std::string_view kTestBasePrefix = "http://127.0.0.1:";

// The words of a text split at runs of white space.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = util::next_code_point(text, pos);
    if (util::is_white_space(c)) {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    } else {
      word.append(text.substr(start, pos - start));
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

std::vector<std::string> without_repeats(std::vector<std::string> candidates) {
  std::vector<std::string> out;
  for (auto& c : candidates)
    if (out.empty() || out.back() != c) out.push_back(std::move(c));
  return out;
}

Result<std::unique_ptr<http::Client>> make_client() {
  http::ClientOptions options;
  options.user_agent = std::string(kUserAgent);
  return http::Client::create(std::move(options));
}

}  // namespace

std::optional<std::string> vnr_base_override() {
  const char* value = std::getenv("TAMSIVANE_VNR_BASE");
  if (value == nullptr) return std::nullopt;
  std::string_view v(value);
  if (!util::is_valid_utf8(v)) return std::nullopt;
  if (v.size() > 16 && v.substr(0, kTestBasePrefix.size()) == kTestBasePrefix)
    return std::string(v);
  return std::nullopt;
}

bool is_plain_host_name(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool is_candidate_host(std::string_view host) {
  if (host.empty()) return false;
  size_t pos = 0;
  while (pos < host.size()) {
    char32_t c = util::next_code_point(host, pos);
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || util::is_white_space(c)) return false;
    switch (c) {
      case '/':
      case '?':
      case '#':
      case '@':
      case ':':
      case '\\':
      case '%':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::optional<std::string> mail_domain(std::string_view address, DomainUse use) {
  std::string lowered = util::to_lower(util::trim_white_space(address));
  size_t at = lowered.rfind('@');
  if (at == std::string::npos && use == DomainUse::Autodiscover) return std::nullopt;
  std::string domain = at == std::string::npos ? lowered : lowered.substr(at + 1);
  if (domain.find('.') == std::string::npos) return std::nullopt;
  if (use == DomainUse::Discovery && !is_plain_host_name(domain)) return std::nullopt;
  return domain;
}

std::vector<std::string> discovery_candidates(const std::string& domain,
                                              const std::optional<std::string>& srv) {
  std::vector<std::string> c;
  if (srv) c.push_back(*srv);
  c.push_back("mail." + domain);
  c.push_back(domain);
  return without_repeats(std::move(c));
}

std::vector<std::string> autodiscover_candidates(const std::string& domain,
                                                 const std::optional<std::string>& srv) {
  std::vector<std::string> c{"autodiscover." + domain};
  if (srv) c.push_back(*srv);
  c.push_back(domain);
  c.push_back("mail." + domain);
  return without_repeats(std::move(c));
}

std::optional<std::string> srv_target(const util::json::Value& record) {
  const auto* type = util::json::json_member(record, "type");
  if (type == nullptr || type->kind != util::json::Kind::Int || type->integer != 33)
    return std::nullopt;
  auto data = util::json::json_str(record, "data");
  if (!data) return std::nullopt;
  auto w = words(*data);
  if (w.size() != 4 || w[2] != "443") return std::nullopt;
  std::string target = w[3];
  while (!target.empty() && target.back() == '.') target.pop_back();
  target = util::to_lower(target);
  if (!is_plain_host_name(target)) return std::nullopt;
  return target;
}

SrvAnswer read_srv_answer(std::string_view body) {
  auto parsed = util::json::parse(body);
  if (!parsed.ok()) return {};
  if (const auto* answer = util::json::json_array(*parsed, "Answer"))
    for (const auto& record : answer->items)
      if (auto target = srv_target(record)) return {std::move(target), true};
  const auto* status = util::json::json_member(*parsed, "Status");
  bool settled = status != nullptr && status->kind == util::json::Kind::Int &&
                 (status->integer == 0 || status->integer == 3);
  return {std::nullopt, settled};
}

std::optional<std::string> srv_lookup(std::string_view domain) {
  auto client = make_client();
  if (!client.ok()) return std::nullopt;
  std::string name = "_autodiscover._tcp." + std::string(domain);
  for (const char* resolver : http::kDohResolvers) {
    http::Request request;
    request.url = std::string(resolver) + "?name=" + graph::url_encode(name) + "&type=SRV";
    request.headers.push_back({"accept", "application/dns-json"});
    request.timeout = kDohTimeout;
    auto response = (*client)->send(request);
    if (!response.ok()) continue;
    SrvAnswer answer = read_srv_answer(response->body);
    if (answer.target) return answer.target;
    if (answer.final) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<VintrelayServerOptions> read_login_options(std::string_view body) {
  auto parsed = util::json::parse(body);
  if (!parsed.ok()) return std::nullopt;
  auto host = util::json::json_str(*parsed, "host");
  if (!host || !is_plain_host_name(*host)) return std::nullopt;
  VintrelayServerOptions options;
  auto override_base = vnr_base_override();
  options.base = override_base ? *override_base : "https://" + *host;
  auto flag = [&](std::string_view name) {
    const auto* v = util::json::json_member(*parsed, name);
    return v != nullptr && v->kind == util::json::Kind::Bool && v->boolean;
  };
  options.microsoft = flag("microsoft");
  options.passkeys = flag("passkeys");
  return options;
}

std::optional<VintrelayServerOptions> login_options(http::Client& client, const std::string& base) {
  http::Request request;
  request.url = base + "/mail/api/login/options";
  request.timeout = kLoginOptionsTimeout;
  auto response = client.send(request);
  if (!response.ok() || response->status < 200 || response->status > 299) return std::nullopt;
  return read_login_options(response->body);
}

Result<VintrelayServerOptions> discover_vintrelay_server(std::string_view address) {
  TV_ASSIGN(auto client, make_client());
  if (auto test_server = vnr_base_override()) {
    if (auto options = login_options(*client, *test_server)) return *options;
    return util::Error("The test server didn't answer.");
  }
  auto domain = mail_domain(address, DomainUse::Discovery);
  if (!domain)
    return util::Error("Enter your full email address first, so Tamsivane can find your server.");
  for (const auto& candidate : discovery_candidates(*domain, srv_lookup(*domain)))
    if (auto options = login_options(*client, "https://" + candidate)) return *options;
  return util::Error("Couldn't find a Vintrelay server for " + *domain +
                     " that offers browser sign-in. Check the address, or sign in with your "
                     "password.");
}

std::optional<std::string> url_host(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return std::nullopt;
  std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK)
    return std::nullopt;
  char* host = nullptr;
  CURLUcode rc = curl_url_get(handle.get(), CURLUPART_HOST, &host, 0);
  if (rc == CURLUE_NO_HOST) return std::string();
  if (rc != CURLUE_OK) return std::nullopt;
  std::string out(host);
  curl_free(host);
  return out;
}

std::string basic_authorization(std::string_view login, std::string_view password) {
  // Built by hand: a login such as "laptop!ann@vnr.test" goes in whole.
  return "Basic " + util::base64_encode(std::string(login) + ":" + std::string(password));
}

std::string autodiscover_request(std::string_view address) {
  return fill(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?><Autodiscover "
             "xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/outlook/requestschema/"
             "2006\"><Request><EMailAddress>{}</EMailAddress><AcceptableResponseSchema>"
             "http://schemas.microsoft.com/exchange/autodiscover/outlook/responseschema/2006a"
             "</AcceptableResponseSchema></Request></Autodiscover>",
             {xml_escape(address)})
      .text();
}

std::optional<AutodiscoverResult> read_autodiscover(std::string_view body) {
  pugi::xml_document doc;
  if (!parse_reply(doc, body)) return std::nullopt;
  std::optional<std::string> ews_url, as_url, display_name;
  auto https_text = [](const pugi::xml_node& e) -> std::optional<std::string> {
    std::string text(util::trim_white_space(own_text(e)));
    if (text.rfind("https://", 0) != 0) return std::nullopt;
    return text;
  };
  for_each_element(doc, [&](const pugi::xml_node& e) {
    std::string_view name = local_name(e);
    if (name == "EwsUrl" && !ews_url) ews_url = https_text(e);
    if (name == "ASUrl" && !as_url) as_url = https_text(e);
    if (name == "DisplayName" && !display_name)
      display_name = std::string(util::trim_white_space(own_text(e)));
    return true;
  });
  const auto& chosen = ews_url ? ews_url : as_url;
  if (!chosen) return std::nullopt;
  auto host = url_host(*chosen);
  if (!host || host->empty()) return std::nullopt;
  return AutodiscoverResult{*chosen, *host, display_name.value_or("")};
}

Result<AutodiscoverResult> autodiscover(std::string_view address, std::string_view password) {
  std::string_view trimmed = util::trim_white_space(address);
  auto domain = mail_domain(trimmed, DomainUse::Autodiscover);
  if (!domain) return util::Error("Enter your full email address.");
  auto candidates = autodiscover_candidates(*domain, srv_lookup(*domain));
  std::string body = autodiscover_request(trimmed);
  TV_ASSIGN(auto client, make_client());
  bool refused = false;
  for (const auto& candidate : candidates) {
    if (!is_candidate_host(candidate)) continue;
    http::Request request;
    request.method = http::Method::Post;
    request.url = "https://" + candidate + "/autodiscover/autodiscover.xml";
    request.headers.push_back({"Authorization", basic_authorization(trimmed, password)});
    request.content_type = "text/xml; charset=utf-8";
    request.body = body;
    request.timeout = kAutodiscoverTimeout;
    auto response = client->send(request);
    if (!response.ok()) continue;
    if (response->status == 401) {
      refused = true;
      continue;
    }
    if (auto found = read_autodiscover(response->body)) return *found;
  }
  if (refused) return util::Error("Vintrelay didn't accept that email address or password.");
  return util::Error("Couldn't find a Vintrelay server for " + *domain +
                     ". Check the address, or enter the server under Server settings.");
}

}  // namespace ews
