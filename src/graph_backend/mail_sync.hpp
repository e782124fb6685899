// The folder tree and the delta pass of a Microsoft 365 mailbox, and the
// readers of the message JSON they answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backend.hpp"
#include "graph_client/client.hpp"
#include "store/records.hpp"

namespace graph {

// The members of a message header, as the delta query and single fetches
// select them.
inline constexpr std::string_view kHeaderFields =
    "id,conversationId,subject,from,toRecipients,ccRecipients,receivedDateTime,bodyPreview,"
    "isRead,flag,importance,hasAttachments,categories,isDraft,parentFolderId";

// A new message row from an entry: the defaults of a first sight (read,
// normal importance) under the message's JSON.
store::Message message_from_json(const Value& message, int64_t mailbox_id,
                                 const std::string& folder_id);
// Applies the entry's members to a row; what the entry doesn't carry stays.
void parse_message_header(store::Message& m, const Value& message);

// The first address of a pass without a usable token.
std::string delta_url(std::string_view base, const store::Folder& folder,
                      std::optional<int64_t> since);
// A stored token worth starting from: an absolute Graph address.
bool usable_delta_token(const std::optional<std::string>& token);

// Removes the folders Outlook keeps for itself; their subfolders stay.
void drop_hidden_folders(std::vector<store::Folder>& folders);

util::Result<std::vector<store::Folder>> list_folders(GraphBackend& g,
                                                      const store::Mailbox& mailbox);

// One delta pass: each page goes to on_page before the next is asked for.
// A pass that listed the folder from the start (no usable token, or the
// reset after a lost sync state) also reports, with its last page, the
// cached messages in its range it didn't list: they were deleted while the
// token was unusable.
util::Result<std::optional<std::string>> sync_folder(GraphBackend& g, const store::Mailbox& mailbox,
                                                     const store::Folder& folder,
                                                     std::optional<int64_t> since,
                                                     store::Store& store,
                                                     const engine::PageFn& on_page);

}  // namespace graph
