/*
 * Answers the Exchange Web Services and Vintrelay interface where no real client is at hand: each
 * call returns the same error and reaches no server. A small class overrides the pure virtual
 * calls, the base class has bodies for the three that a client may leave out, and one shared
 * instance is handed to callers.
 */
#include "imap/ews_api.hpp"

namespace imap {

namespace {

util::Error unavailable() { return util::Error("Vintrelay isn't available in this build."); }

class UnavailableEws final : public EwsService {
 public:
  Result<EwsClient> client_for_mailbox(const std::string&, const std::string&,
                                       const std::string&) override {
    return unavailable();
  }
  Result<std::string> soap_call(const EwsClient&, const std::string&) override {
    return unavailable();
  }
  Result<std::vector<model::CalEvent>> find_events(const EwsClient&, int64_t, int64_t,
                                                   int64_t) override {
    return unavailable();
  }
  Result<std::vector<model::Contact>> find_contacts(const EwsClient&, int64_t) override {
    return unavailable();
  }
  Result<std::vector<model::Task>> find_tasks(const EwsClient&, int64_t) override {
    return unavailable();
  }
  Result<std::optional<std::vector<model::Contact>>> fetch_address_book(
      const std::string&, const std::string&, const std::string&, int64_t,
      const std::string&) override {
    return unavailable();
  }
  Result<Autodiscovered> autodiscover(const std::string&, const std::string&) override {
    return unavailable();
  }
  Result<VintrelayServer> discover_vintrelay_server(const std::string&) override {
    return unavailable();
  }
  Result<VintrelayConnection> vintrelay_browser_sign_in(
      const VintrelayServer&, const std::function<void(const std::string&)>&,
      const std::atomic<bool>&) override {
    return unavailable();
  }
  Result<std::vector<SharedMailboxOffer>> list_shared_mailboxes(const std::string&,
                                                                const std::string&,
                                                                const std::string&) override {
    return unavailable();
  }
};

}  // namespace

// This and the next two calls aren't pure virtual, so a client or test fake that leaves one out
// still compiles, and its caller gets an ordinary error.
Result<std::optional<IdPairs>> EwsService::apply_item_op(const EwsClient&, const model::Op&, bool) {
  return unavailable();
}
util::Status EwsService::send_mime(const EwsClient&, const std::string&, EarlierSend) {
  return unavailable();
}
Result<std::string> EwsService::vnr_request(const VnrRequest&, int* status) {
  // Cleared so that a value left from an earlier call isn't taken for an HTTP status; `status` may
  // be null.
  if (status) *status = 0;
  return unavailable();
}

std::shared_ptr<EwsService> unavailable_ews() {
  // Made on the first call, once even when threads arrive together, as C++ guarantees for local
  // statics. The object holds no data, so all callers can share it.
  static std::shared_ptr<EwsService> s = std::make_shared<UnavailableEws>();
  return s;
}

}  // namespace imap
