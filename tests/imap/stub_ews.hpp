// A hosted-service client for tests whose every call fails with "none";
// a test overrides the calls it scripts.
#pragma once

#include "imap/ews_api.hpp"

namespace imap::testing {

// Every override leaves its parameters unnamed and returns none() at once, so no stub has state or
// contacts a server. Because each is marked override, a changed signature in EwsService breaks the
// build here instead of leaving a call unstubbed.
class StubEws : public EwsService {
 public:
  Result<EwsClient> client_for_mailbox(const std::string&, const std::string&,
                                       const std::string&) override {
    return none();
  }
  Result<std::string> soap_call(const EwsClient&, const std::string&) override { return none(); }
  Result<std::vector<model::CalEvent>> find_events(const EwsClient&, int64_t, int64_t,
                                                   int64_t) override {
    return none();
  }
  Result<std::vector<model::Contact>> find_contacts(const EwsClient&, int64_t) override {
    return none();
  }
  Result<std::vector<model::Task>> find_tasks(const EwsClient&, int64_t) override { return none(); }
  // none() fails the outer Result here. That differs from a successful Result holding nullopt,
  // which a test has to script itself.
  Result<std::optional<std::vector<model::Contact>>> fetch_address_book(
      const std::string&, const std::string&, const std::string&, int64_t,
      const std::string&) override {
    return none();
  }
  Result<Autodiscovered> autodiscover(const std::string&, const std::string&) override {
    return none();
  }
  Result<VintrelayServer> discover_vintrelay_server(const std::string&) override { return none(); }
  // Returns without running the callback or looking at the flag, so a test that waits for either
  // has to override this.
  Result<VintrelayConnection> vintrelay_browser_sign_in(
      const VintrelayServer&, const std::function<void(const std::string&)>&,
      const std::atomic<bool>&) override {
    return none();
  }
  Result<std::vector<SharedMailboxOffer>> list_shared_mailboxes(const std::string&,
                                                                const std::string&,
                                                                const std::string&) override {
    return none();
  }

 protected:
  // A single helper serves every return type because util::Error converts to a failed Result of
  // whatever type. It is protected so that a test's subclass can return the same failure.
  static util::Error none() { return util::Error("none"); }
};

}  // namespace imap::testing
