// The demo-shaped scratch cache of the action tests, with two mailboxes that
// keep Exchange rules (Ada's and Bea's) and one Vintrelay account of its own,
// for the rule editor and the Rules window.
#pragma once

#include "imap/registry.hpp"
#include "rules/rules.hpp"
#include "store/mailboxes.hpp"
#include "store/settings_table.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "util/json_tree.hpp"

namespace ui::rules_ui::testing {

// Tests plant rules through the settings table, run editor or window code on app_, then read back
// the stored list and the requests made. The ids me_ and help_, like app_ and db(), come from the
// base class.
class Rules : public mod::testing::Actions {
 protected:
  // The base goes first, since db() and app_ are its own. Mailboxes come before their folders,
  // which need the new ids, and the reload comes last so that app_ sees all of them.
  void SetUp() override {
    Actions::SetUp();
    bea_ =
        *store::add_mailbox(db(), "bea@example.com", "Bea Okafor", store::MailboxKind::Primary, 12);
    vin_ = *store::add_mailbox(db(), "vin@vintrelay.example", "Vin Mail", store::MailboxKind::Imap,
                               12);
    settings::Account account;
    account.provider = "vintrelay";
    account.ews_url = "https://ews.vintrelay.example/EWS/Exchange.asmx";
    account.smtp_saves_sent = true;
    // Saved under the same address as the mailbox added above, which is what ties the two together
    // here.
    ASSERT_TRUE(imap::save_account(db(), "vin@vintrelay.example", account).ok());
    const auto folder = &Actions::make_folder;
    // Billing has no role, unlike Inbox and Archive, which makes it the plain folder of Bea's that
    // move tests aim at.
    ASSERT_TRUE(store::sync_folders(db(), bea_,
                                    {folder("inbox-b", bea_, "inbox", "Inbox"),
                                     folder("archive-b", bea_, "archive", "Archive"),
                                     folder("billing-b", bea_, std::nullopt, "Billing")})
                    .ok());
    ASSERT_TRUE(store::sync_folders(db(), vin_,
                                    {folder("inbox-v", vin_, "inbox", "Inbox"),
                                     folder("archive-v", vin_, "archive", "Archive")})
                    .ok());
    mod::reload_mailboxes(app_);
  }

  // A failed ASSERT in this helper marks the test as failed but returns only from the helper, so
  // the test body goes on.
  void store_rules(const std::vector<settings::Rule>& list) {
    ASSERT_TRUE(rules::save_rules(db(), list).ok());
  }
  std::vector<settings::Rule> stored_rules() { return rules::load_rules(db()); }
  // The text as stored, unparsed; no value means the setting was never written.
  std::optional<std::string> raw_rules() { return store::get_setting(db(), "rules"); }
  // Skips the rule writer, so a test can plant text that doesn't parse.
  void store_raw_rules(const std::string& text) {
    ASSERT_TRUE(store::set_setting(db(), "rules", text).ok());
  }

  // Has a condition and an action, so it passes the save checks as it stands. The name is built
  // from r.id because `id` has already been moved from.
  static settings::Rule rule(std::string id, std::string query = "from:x") {
    settings::Rule r;
    r.id = std::move(id);
    r.name = "Rule " + r.id;
    r.query = std::move(query);
    r.actions.dest.v = settings::Dest::Archive{};
    r.stop = true;
    return r;
  }
  // A rule linked to a server copy in `mailbox`.
  static settings::Rule linked(std::string id, int64_t mailbox, std::string server_id) {
    settings::Rule r = rule(std::move(id));
    r.server = true;
    r.mailboxes = {mailbox};
    r.server_id = std::move(server_id);
    return r;
  }

  // A listing as the engine sends it.
  void list_server_rules(int64_t mailbox, std::vector<std::string> raw) {
    mod::handle_engine_event(app_, engine::EngineEvent::ServerRules{mailbox, std::move(raw), {}});
  }
  // Id and name are pasted in without escaping, so they must not contain quotes or backslashes.
  static std::string graph_rule(const std::string& id, const std::string& name,
                                bool has_error = false) {
    return "{\"id\":\"" + id + "\",\"displayName\":\"" + name +
           "\",\"sequence\":1,\"isEnabled\":true,\"hasError\":" + (has_error ? "true" : "false") +
           ",\"conditions\":{\"senderContains\":[\"orvane\"]},\"actions\":{\"markAsRead\":true}}";
  }

  // The fast worker's requests, in order, without the replays.
  std::vector<std::string> sent() {
    // Each request becomes a short string that tests compare whole, such as "push r1,r2" or
    // "delete S1 @3", where 3 would be the mailbox id.
    std::vector<std::string> out;
    for (const auto& c : fast_commands()) {
      std::visit(
          [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            using F = engine::FastCommand;
            if constexpr (std::is_same_v<T, F::PushRules>) {
              std::string ids;
              for (const auto& id : v.rule_ids) ids += (ids.empty() ? "" : ",") + id;
              out.push_back("push " + ids);
            } else if constexpr (std::is_same_v<T, F::DeleteServerRule>) {
              out.push_back("delete " + v.rule_id + " @" + std::to_string(v.mailbox_id));
            } else if constexpr (std::is_same_v<T, F::SaveServerRule>) {
              out.push_back("save " + v.rule_id + " " + v.rule + " @" +
                            std::to_string(v.mailbox_id));
            } else if constexpr (std::is_same_v<T, F::RefreshServerRules>) {
              out.push_back("refresh");
            } else {
              // Kept in the list, so that an unexpected request fails the comparison instead of
              // going unnoticed.
              out.push_back("other");
            }
          },
          c);
    }
    return out;
  }

  // Mailbox ids, zero until SetUp has added the mailboxes.
  int64_t bea_ = 0, vin_ = 0;
};

}  // namespace ui::rules_ui::testing
