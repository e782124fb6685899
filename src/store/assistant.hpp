// State the assistant and the brand-logo lookup keep between runs: background
// drafts and reply suggestions, auto-label decisions, brand-logo verdicts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/records.hpp"
#include "store/store.hpp"

namespace store {

Status put_ai_draft(const Store& store, std::string_view message_id, std::string_view kind,
                    int64_t state, std::string_view text);
// None when there is no row and also when the read fails.
std::optional<AiDraft> get_ai_draft(const Store& store, std::string_view message_id,
                                    std::string_view kind);
// Adds a waiting row unless the message already has one of that kind.
Status queue_ai_draft(const Store& store, std::string_view message_id, std::string_view kind);
Result<std::vector<std::string>> waiting_ai_drafts(const Store& store, std::string_view kind,
                                                   int64_t limit);

// The recorded label (empty: decided, no label); none when undecided or on failure.
std::optional<std::string> autolabel_of(const Store& store, std::string_view message_id);
Status set_autolabel(const Store& store, std::string_view message_id, std::string_view label);
// (label, count) since the time, largest count first; the empty label is not counted.
Result<std::vector<std::pair<std::string, int64_t>>> autolabel_stats(const Store& store,
                                                                     int64_t since);

Result<CachedBrandLogo> get_bimi(const Store& store, std::string_view domain, int64_t now);
Status put_bimi(const Store& store, std::string_view domain, int64_t now,
                const std::optional<BrandLogo>& logo, int64_t ttl_seconds);
// Forgets each domain's verdict and every verdict whose logo was found there.
Status forget_bimi(const Store& store, const std::vector<std::string>& domains);

}  // namespace store
