// What the IMAP side needs of the Exchange Web Services and Vintrelay client.
// That client lives in its own module above this one's dependencies, so the
// IMAP backend takes it as this interface; start-up hands in the real one,
// tests a fake.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/event.hpp"
#include "model/op.hpp"
#include "model/task.hpp"
#include "util/result.hpp"

namespace imap {

using util::Result;

// One EWS endpoint with a sign-in and an optional address to act for.
struct EwsClient {
  std::string url;
  std::string user;
  std::string password;
  std::string act_as;  // empty: the user's own mailbox
};

struct Autodiscovered {
  std::string ews_url;
  std::string host;  // the host of ews_url
  std::string display_name;
};

// A Vintrelay service that offers browser sign-in, as its login options
// describe it.
struct VintrelayServer {
  std::string base;  // "https://{host}" as the service named itself, or the test server
  bool microsoft = false;
  bool passkeys = false;
};

// This computer's own sign-in, made by the browser sign-in.
struct VintrelayConnection {
  std::string email;  // lower-cased
  std::string password;
  std::string host;  // IMAP
  uint16_t port = 993;
  std::string user;  // "{device login}!{email}"
  std::string url;   // EWS
  std::string name;  // may be empty
};

struct SharedMailboxOffer {
  std::string address;
  std::string display_name;
};

// One call of the Vintrelay REST API, with the account's own sign-in. The
// server is the host of `ews_url`.
struct VnrRequest {
  std::string ews_url;
  std::string user;
  std::string password;
  std::string method;               // any HTTP method token: GET, POST, PUT, DELETE, ...
  std::string path;                 // "/mail/api/app/rules", ...
  std::optional<std::string> body;  // JSON text
};

// (local id, server id) pairs of records a server created.
using IdPairs = std::vector<std::pair<std::string, std::string>>;

// What is known of the earlier tries of a send under one Message-ID.
enum class EarlierSend {
  None,         // none started, or none that may have gone out
  MayHaveGone,  // one started and was never seen accepted
  CopyMayCome,  // ... so lately that the server may not have filed it yet
};

class EwsService {
 public:
  virtual ~EwsService() = default;
  // A user name "owner!shared" signs in as owner and acts for shared.
  virtual Result<EwsClient> client_for_mailbox(const std::string& ews_url, const std::string& user,
                                               const std::string& password) = 0;
  virtual Result<std::string> soap_call(const EwsClient& client, const std::string& body) = 0;
  virtual Result<std::vector<model::CalEvent>> find_events(const EwsClient& client,
                                                           int64_t mailbox_id, int64_t start,
                                                           int64_t end) = 0;
  virtual Result<std::vector<model::Contact>> find_contacts(const EwsClient& client,
                                                            int64_t mailbox_id) = 0;
  virtual Result<std::vector<model::Task>> find_tasks(const EwsClient& client,
                                                      int64_t mailbox_id) = 0;
  // No list: the server offers no address book.
  virtual Result<std::optional<std::vector<model::Contact>>> fetch_address_book(
      const std::string& ews_url, const std::string& user, const std::string& password,
      int64_t mailbox_id, const std::string& address) = 0;
  virtual Result<Autodiscovered> autodiscover(const std::string& user,
                                              const std::string& password) = 0;
  virtual Result<VintrelayServer> discover_vintrelay_server(const std::string& address) = 0;
  virtual Result<VintrelayConnection> vintrelay_browser_sign_in(
      const VintrelayServer& server, const std::function<void(const std::string&)>& open,
      const std::atomic<bool>& cancel) = 0;
  virtual Result<std::vector<SharedMailboxOffer>> list_shared_mailboxes(
      const std::string& ews_url, const std::string& user, const std::string& password) = 0;

  // The calls below answer "Vintrelay isn't available in this build." unless
  // the client overrides them.

  // A calendar, task or contact change; answers as AccountBackend::apply_op.
  // An item made under the op's create_mark carries it; with
  // `may_have_gone` (an earlier try of that mark started, perhaps before a
  // restart) the item is looked for by it first and taken when found.
  virtual Result<std::optional<IdPairs>> apply_item_op(const EwsClient& client, const model::Op& op,
                                                       bool may_have_gone);
  // Has the service send the MIME text and keep a copy in Sent Items. After
  // an earlier try of this Message-ID that may have gone out, Sent Items is
  // looked in first and nothing is sent when the message is there, nor
  // while its copy may still come (a store::not_yet failure, as is a look
  // that couldn't tell).
  virtual util::Status send_mime(const EwsClient& client, const std::string& mime,
                                 EarlierSend earlier);
  // An answer with status 200 to 299 gives its JSON text ("null" for a body
  // that isn't JSON). Any failure with an HTTP status sets `*status` to it
  // (0 otherwise).
  virtual Result<std::string> vnr_request(const VnrRequest& request, int* status);
};

// Every call fails with "Vintrelay isn't available in this build."; used
// until start-up hands in the real client.
std::shared_ptr<EwsService> unavailable_ews();

}  // namespace imap
