// The text forms by which the rest of the client knows IMAP folders, messages
// and tags, and the modified UTF-7 of folder names on the wire. Pure
// functions: no state, no network.
//
//   folder id        imap:{mailbox id}:{folder name}
//   message id       imap:{mailbox id}:{uidvalidity}:{uid}:{folder name}
//   conversation id  imap:{mailbox id}:<{root message-id}>
//
// The folder name is the server's own spelling (modified UTF-7, delimiters
// included) and always comes last, so it may hold ":".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace imap {

struct MessageRef {
  uint32_t uidvalidity = 0;
  uint32_t uid = 0;
  std::string folder;  // as the server spells it
  bool operator==(const MessageRef&) const = default;
};

std::string folder_id(int64_t mailbox_id, std::string_view folder);
std::string message_id(int64_t mailbox_id, uint32_t uidvalidity, uint32_t uid,
                       std::string_view folder);
std::string conversation_id(int64_t mailbox_id, std::string_view root_message_id);

std::optional<MessageRef> parse_message_id(std::string_view id);
// The folder name as the server spells it.
std::optional<std::string> parse_folder_id(std::string_view id);

struct SplitFolderId {
  int64_t mailbox_id = 0;
  std::string name;  // decoded from modified UTF-7
  bool operator==(const SplitFolderId&) const = default;
};
std::optional<SplitFolderId> split_folder_id(std::string_view id);

// Tags live on the server as keywords "$Tag_" + the tag's bytes, everything
// but letters, digits, "-" and "." written as "=XX".
std::string tag_to_keyword(std::string_view tag);
std::optional<std::string> keyword_to_tag(std::string_view keyword);

// Modified UTF-7 of RFC 3501 section 5.1.3.
std::string encode_mailbox_name(std::string_view name);
// Lenient: never fails; see the .cpp for what bad input gives.
std::string decode_mailbox_name(std::string_view name);

// Small helpers shared by the other files of this module.
std::optional<uint32_t> parse_u32(std::string_view s);

}  // namespace imap
