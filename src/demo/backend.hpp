// The offline account: an AccountBackend with no server behind it. It seeds
// a mailbox's content the first time its folders are listed, then behaves
// like a quiet server: a new Inbox message at most every 91 seconds, bodies
// generated when first opened, sent mail filed in Sent Items, and server rules
// and master categories kept in the settings table.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/backend.hpp"

namespace demo {

using util::Result;
using util::Status;

inline constexpr const char* kServerRulesKey = "demo_server_rules";
inline constexpr const char* kCategoriesKey = "demo_master_categories";

struct DemoCategory {
  std::string id, name, color;
  bool operator==(const DemoCategory&) const = default;
};
std::vector<DemoCategory> default_categories();
std::string write_categories(const std::vector<DemoCategory>& list);

// The attachment list a sent demo message keeps: ids "{message id}-a{n}",
// the bytes dropped.
std::vector<model::Attachment> sent_attachments(
    const std::vector<model::OutAttachment>& attachments, const std::string& message_id);

class DemoBackend final : public engine::AccountBackend {
 public:
  // Timing knobs, so tests need not wait real seconds.
  struct Options {
    int64_t delivery_interval_s = 91;
    std::chrono::milliseconds body_delay{35};
    std::function<int64_t()> clock;  // Unix seconds; the system clock when empty
  };
  DemoBackend();
  explicit DemoBackend(Options options);
  static std::shared_ptr<DemoBackend> make() { return std::make_shared<DemoBackend>(); }

  std::string kind_name() const override;
  Result<engine::SignedInUser> signed_in_user() override;
  Result<engine::UserProfile> my_profile() override;
  Result<std::string> resolve_shared_mailbox(const std::string& address) override;
  Result<std::vector<store::Folder>> list_folders(const store::Mailbox& mailbox, store::Store& store) override;
  Result<std::optional<std::string>> sync_folder(const store::Mailbox& mailbox, const store::Folder& folder,
                                                 std::optional<int64_t> since, int64_t now, store::Store& store,
                                                 const engine::PageFn& on_page) override;
  Result<store::MessageBody> fetch_body(const store::Mailbox& mailbox, const std::string& message_id,
                                        store::Store& store) override;
  Result<engine::Bytes> fetch_attachment(const store::Mailbox& mailbox, const std::string& message_id,
                                         const model::Attachment& attachment) override;
  Result<std::optional<engine::IdRenames>> apply_op(const store::Mailbox& mailbox, const model::Op& op,
                                                    store::Store& store) override;
  Result<std::vector<engine::ServerRuleJson>> list_server_rules(const store::Mailbox& mailbox,
                                                                store::Store& store) override;
  Result<std::string> save_server_rule(const store::Mailbox& mailbox, const std::optional<std::string>& existing_id,
                                       const engine::ServerRuleJson& rule, store::Store& store) override;
  Status delete_server_rule(const store::Mailbox& mailbox, const std::string& rule_id,
                            store::Store& store) override;
  Result<std::vector<std::pair<std::string, std::string>>> raw_headers(const store::Mailbox& mailbox,
                                                                       const std::string& message_id,
                                                                       store::Store& store) override;
  Status create_folder(const store::Mailbox& mailbox, const std::optional<std::string>& parent_id,
                       const std::string& name, store::Store& store) override;
  Status rename_folder(const store::Mailbox& mailbox, const std::string& folder_id, const std::string& name,
                       store::Store& store) override;
  Status delete_folder(const store::Mailbox& mailbox, const std::string& folder_id, store::Store& store) override;
  Result<std::optional<std::vector<engine::MasterCategory>>> list_categories(const store::Mailbox& mailbox,
                                                                             store::Store& store) override;
  Result<std::string> create_category(const store::Mailbox& mailbox, const std::string& name,
                                      const std::string& color, store::Store& store) override;
  Status update_category(const store::Mailbox& mailbox, const std::string& category_id, const std::string& color,
                         store::Store& store) override;
  Status delete_category(const store::Mailbox& mailbox, const std::string& category_id,
                         store::Store& store) override;

 private:
  int64_t now() const;
  Result<std::vector<store::Folder>> cached_folders(const store::Mailbox& mailbox, store::Store& store);

  Options options_;
  std::atomic<uint64_t> counter_;
  std::atomic<int64_t> last_delivery_;
};

}  // namespace demo
