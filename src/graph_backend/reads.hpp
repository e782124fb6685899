// Reads of single messages and of the signed-in user through the Graph
// pipeline, and the readers of the message JSON they answer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/backend.hpp"
#include "graph_client/client.hpp"
#include "model/message.hpp"
#include "store/records.hpp"

namespace graph {

// "/me" or "/users/{address}" for the mailbox.
std::string mailbox_base(const store::Mailbox& mailbox);

// A DELETE where an item already gone (404) counts as deleted.
util::Status delete_unless_gone(GraphBackend& g, const std::string& path);
// A request whose answer isn't read.
util::Status send_change(GraphBackend& g, http::Method method, const std::string& path,
                         const Value& body);

std::vector<model::Attachment> parse_attachments(const Value& attachments);
std::vector<std::pair<std::string, std::string>> header_pairs(const Value& message);
// The first header of that name (ASCII case ignored); empty for none.
std::string header_values(const Value& message, std::string_view name);

util::Result<store::MessageBody> fetch_body(GraphBackend& g, const store::Mailbox& mailbox,
                                            const std::string& message_id);
// Outside the pipeline: one GET, no waits and no second attempt.
util::Result<engine::Bytes> fetch_attachment(GraphBackend& g, const store::Mailbox& mailbox,
                                             const std::string& message_id,
                                             const std::string& attachment_id);
util::Result<std::vector<std::pair<std::string, std::string>>> raw_headers(
    GraphBackend& g, const store::Mailbox& mailbox, const std::string& message_id);
util::Result<engine::UnsubscribeHeaders> unsubscribe_headers(GraphBackend& g,
                                                             const store::Mailbox& mailbox,
                                                             const std::string& message_id);
util::Result<engine::SignedInUser> signed_in_user(GraphBackend& g);
util::Result<engine::UserProfile> my_profile(GraphBackend& g);
util::Result<std::string> resolve_shared_mailbox(GraphBackend& g, const std::string& address);

}  // namespace graph
