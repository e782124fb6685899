// An organisation's policy: its signature and how it is applied, and
// switches that turn off updates or the assistant. Read-only: the program
// never writes it. The file named by TAMSIVANE_POLICY is JSON when its name
// ends in exactly ".json", a property list (XML or binary) otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "settings/codec.hpp"

namespace settings {

// Member names are the policy file's own keys.
struct Policy {
  std::optional<std::string> OrgSignatureHTML;
  std::optional<std::string> OrgSignatureName;
  std::optional<std::string> SignatureMode;  // "client", "server", "off"; other: "client"
  bool LockSignature = false;
  bool DisableUpdates = false;
  bool DisableAI = false;
  bool AIGatewayOnly = false;
  std::string path;  // the file it was read from; never read from the file
  bool operator==(const Policy&) const = default;

  static constexpr size_t kIgnore = 7;
  // The member number of a key (declaration order), kIgnore for any other.
  // Both file forms match keys through it.
  static size_t visit_field(std::string_view name);
};

util::Result<Policy> read_policy_json(std::string_view bytes);
// A property list in XML or binary form.
util::Result<Policy> read_policy_plist_bytes(std::string_view bytes);
util::Result<Policy> read_policy_plist(const std::filesystem::path& path);
// Picks the form by the file name and records the path in the policy.
util::Result<Policy> read_policy_file(const std::filesystem::path& path);

// The policy in force: the file of TAMSIVANE_POLICY, re-read at most every
// 30 seconds; the empty policy when the variable is unset or the file can't
// be used. The clock gives Unix seconds.
class PolicyCache {
 public:
  using Clock = std::function<int64_t()>;
  explicit PolicyCache(Clock clock, int64_t max_age_seconds = 30);
  Policy get();

 private:
  Clock clock_;
  int64_t max_age_;
  std::mutex mu_;
  std::optional<int64_t> read_at_;
  Policy cached_;
};

// The empty policy on any failure.
Policy load_policy_from_env();

}  // namespace settings

// Read only: the program never writes a policy.
template <>
struct util::json::Codec<settings::Policy> {
  static Result<settings::Policy> read(const Value& v);
};
