// One settings-sync pass: pull every family's copy from the team service in
// one request, then per family (in kFamilies order) do nothing, take the
// remote value, push the local one, or, on the family's first
// synchronisation here, merge both. Last writer wins per family: a local
// change noticed after the remote value's `updated` time is pushed over it.
//
// A family that can't be read here, whose remote value doesn't parse, or
// whose save fails is skipped with its state keys unchanged; the pass goes
// on with the others and then fails with the first such failure. A failed
// pull or push ends the pass at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.hpp"
#include "team/client.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace settings_sync {

// The two requests of a pass; the team client answers them, tests fake them.
class ConfigService {
 public:
  virtual ~ConfigService() = default;
  // The `items` object (null when there is none).
  virtual util::Result<util::json::Value> get_config() = 0;
  virtual util::Result<team::PutOutcome> put_config(std::string_view family, std::string_view value,
                                                    int64_t base_rev, std::string_view device) = 0;
};

class TeamConfigService : public ConfigService {
 public:
  TeamConfigService(team::TeamClient& client, team::IdTokenSource id_token)
      : client_(client), id_token_(std::move(id_token)) {}
  util::Result<util::json::Value> get_config() override;
  util::Result<team::PutOutcome> put_config(std::string_view family, std::string_view value,
                                            int64_t base_rev, std::string_view device) override;

 private:
  team::TeamClient& client_;
  team::IdTokenSource id_token_;
};

struct PassResult {
  std::vector<std::string> updated;  // families replaced here, in family order
};

// Unix seconds now; injected so tests order changes against `updated`.
using WallClock = std::function<int64_t()>;
int64_t wall_now();

// The families whose local value was replaced, or the failure. On a failure
// after some families were replaced, `replaced` (when given) still lists
// them, so the caller can reload what changed.
util::Result<PassResult> sync_settings(const store::Store& store, ConfigService& service,
                                       std::string_view device, const WallClock& now = wall_now,
                                       std::vector<std::string>* replaced = nullptr);

}  // namespace settings_sync
