// A cached message as the team service keeps it in a shared conversation:
// who wrote it to whom and when, its text and, within the share's budget,
// its HTML.
#pragma once

#include <cstddef>

#include "store/records.hpp"
#include "store/store.hpp"
#include "util/json.hpp"
#include "util/time.hpp"

namespace ui::team_ui {

// One share's HTML, over all its messages, and one message's at most.
inline constexpr size_t kShareHtmlBudget = 1'000'000;
inline constexpr size_t kMessageHtmlLimit = 300'000;

// {from, to, date, text, html}; the HTML goes only when it fits both the
// per-message cap and `budget`, which it then uses up. Bcc is never listed.
util::json::Value share_message_json(const store::Store& store, const store::Message& message,
                                     size_t& budget, util::Zone zone = util::local_zone());

}  // namespace ui::team_ui
