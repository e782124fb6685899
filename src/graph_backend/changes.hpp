// Queued changes carried out on Microsoft Graph, sending included.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backend.hpp"
#include "graph_client/client.hpp"
#include "model/op.hpp"
#include "store/records.hpp"

namespace graph {

// The mailbox holding a cached message; none when the store can't say.
std::optional<store::Mailbox> mailbox_of_message(const store::Store& store,
                                                 const store::Message& message);

// One change applied to every message through "$batch". An answer of 200 to
// 399 or 404 (already gone) counts as done; any other, an unanswered request
// included (status 0), fails the whole change.
util::Status patch_messages(GraphBackend& g, std::string_view base,
                            const std::vector<std::string>& ids, const Value& change);

Value recipients_json(const std::vector<model::Recipient>& recipients);
Value attendees_json(const std::vector<model::Recipient>& recipients);
// A plain-text event description as the HTML the calendar keeps.
std::string event_html(std::string_view text);

// Nothing to rename, or the (queued id, server id) pairs of moved or created
// records.
util::Result<std::optional<engine::IdRenames>> apply_op(GraphBackend& g,
                                                        const store::Mailbox& mailbox,
                                                        const model::Op& op, store::Store& store);

util::Result<std::optional<engine::IdRenames>> send_message(GraphBackend& g,
                                                            const model::Outgoing& message,
                                                            const store::Store& store);

}  // namespace graph
