// The Exchange Web Services client behind imap::EwsService: one SOAP call
// that turns every failure into one sentence, the calendar, task and
// contact readers, item changes and sending a MIME message.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ews/xml.hpp"
#include "http/client.hpp"
#include "imap/ews_api.hpp"
#include "model/event.hpp"
#include "model/op.hpp"
#include "model/task.hpp"

namespace ews {

using imap::EwsClient;
using imap::IdPairs;
using util::Result;

inline constexpr std::string_view kUserAgent = "Tamsivane/0.3.6";

struct ServiceOptions {
  std::chrono::milliseconds timeout{60'000};  // each whole request
};

// A reply parsed over its own text.
struct Parsed {
  std::string text;
  pugi::xml_document doc;
};

// What a SOAP call came to; `code` is the failing ResponseCode, if one was.
// A successful reply comes parsed as well, so its readers don't parse it
// again; when its text isn't wanted, `reply` is empty and the document is
// parsed over the received bytes, so they are held once.
struct Answer {
  Result<std::string> reply;
  std::string code;
  std::shared_ptr<Parsed> parsed;
  // The request went out and no answer came: the server may have carried it.
  bool lost = false;
};

// The request bodies (the part inside s:Body). An item made with a mark (a
// queued change's, see model::Op::create_mark) carries it, to be found by.
Markup find_item_body(std::string_view folder, std::optional<std::pair<int64_t, int64_t>> range);
Markup create_event_body(const model::CalEvent& event, std::string_view mark = {});
// Nothing for a response that sends no answer.
std::optional<Markup> respond_body(const model::op::RespondEvent& respond);
Markup delete_body(std::string_view id, std::string_view cancellations);
Markup update_body(std::string_view id, const Markup& updates);
Markup create_task_body(const model::Task& task, std::string_view mark = {});
Markup task_updates(const model::Task& task);
Markup create_contact_body(const model::Contact& contact, std::string_view mark = {});
Markup contact_updates(const model::Contact& contact);
Markup send_body(std::string_view mime);
// A FindItem for the message with this Message-ID (without angle brackets)
// in Sent Items.
Markup sent_item_search_body(std::string_view message_id);
// A FindItem in that folder for the item made with this mark.
Markup created_item_search_body(std::string_view folder, std::string_view mark);
// The whole envelope as sent.
std::string envelope(const EwsClient& client, std::string_view body);

// The readers over a reply's text; text that isn't XML gives nothing.
std::vector<model::CalEvent> read_events(std::string_view reply, int64_t mailbox_id);
std::vector<model::Task> read_tasks(std::string_view reply, int64_t mailbox_id);
std::vector<model::Contact> read_contacts(std::string_view reply, int64_t mailbox_id);
std::vector<model::CalEvent> read_events(const pugi::xml_document& reply, int64_t mailbox_id);
std::vector<model::Task> read_tasks(const pugi::xml_document& reply, int64_t mailbox_id);
std::vector<model::Contact> read_contacts(const pugi::xml_document& reply, int64_t mailbox_id);
// The (local id, server id) pair of a CreateItem reply, when it has an id.
std::optional<IdPairs> created_item_id(const std::string& local_id, std::string_view reply);

// The checks of an HTTP answer, in their order (for tests and the fuzzer).
Answer judge_answer(long status, std::string body, bool impersonating, bool keep_text = true);

class Service final : public imap::EwsService {
 public:
  explicit Service(ServiceOptions options = {});
  ~Service() override;

  Result<EwsClient> client_for_mailbox(const std::string& ews_url, const std::string& key,
                                       const std::string& password) override;
  Result<std::string> soap_call(const EwsClient& client, const std::string& body) override;
  Result<std::vector<model::CalEvent>> find_events(const EwsClient& client, int64_t mailbox_id,
                                                   int64_t start, int64_t end) override;
  Result<std::vector<model::Contact>> find_contacts(const EwsClient& client,
                                                    int64_t mailbox_id) override;
  Result<std::vector<model::Task>> find_tasks(const EwsClient& client, int64_t mailbox_id) override;
  Result<std::optional<IdPairs>> apply_item_op(const EwsClient& client, const model::Op& op,
                                               bool may_have_gone) override;
  util::Status send_mime(const EwsClient& client, const std::string& mime,
                         imap::EarlierSend earlier) override;

  Result<std::optional<std::vector<model::Contact>>> fetch_address_book(
      const std::string& ews_url, const std::string& user, const std::string& password,
      int64_t mailbox_id, const std::string& address) override;
  Result<imap::Autodiscovered> autodiscover(const std::string& user,
                                            const std::string& password) override;
  Result<imap::VintrelayServer> discover_vintrelay_server(const std::string& address) override;
  Result<imap::VintrelayConnection> vintrelay_browser_sign_in(
      const imap::VintrelayServer& server, const std::function<void(const std::string&)>& open,
      const std::atomic<bool>& cancel) override;
  Result<std::vector<imap::SharedMailboxOffer>> list_shared_mailboxes(
      const std::string& ews_url, const std::string& user, const std::string& password) override;
  Result<std::string> vnr_request(const imap::VnrRequest& request, int* status) override;

  // soap_call with the failing ResponseCode kept apart.
  Answer call(const EwsClient& client, const Markup& body, bool keep_text = true);

 private:
  Result<http::Client*> http();
  // Sends a SOAP request; the Answer of a failure, else nothing and the
  // response filled. With `receive`, the answer's head and body go to it as
  // they arrive, and the response's body stays empty.
  struct Receive {
    std::function<void(const http::Response& head)> head;
    std::function<void(std::string_view piece)> piece;
  };
  std::optional<Answer> post(const EwsClient& client, const Markup& body, http::Response& response,
                             const Receive* receive = nullptr);
  // A FindItem whose reply is read as it arrives (see OnePass), or parsed
  // in full and read by `full` when the one pass declines it.
  template <class Record>
  Result<std::vector<Record>> find_items(
      const EwsClient& client, const Markup& body, int64_t mailbox_id,
      std::vector<Record> (*full)(const pugi::xml_document&, int64_t));
  // A change that counts as done when the item is already gone.
  util::Status call_gone_ok(const EwsClient& client, const Markup& body);
  Result<std::optional<IdPairs>> create(const EwsClient& client, std::string_view folder,
                                        const std::string& local_id, std::string_view mark,
                                        bool may_have_gone, const Markup& body);

  ServiceOptions options_;
  std::mutex mutex_;
  std::unique_ptr<http::Client> http_;
};

// What start-up hands the IMAP backend.
std::shared_ptr<imap::EwsService> make_service(ServiceOptions options = {});

}  // namespace ews
