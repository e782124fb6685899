// What the folder sync and the body fetch make of what an IMAP server
// returns: cache rows from header fetches, read/draft/follow-up/tag fields
// from flag lists, and bodies with previews and attachment lists from whole
// raw messages. No network here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imap/mime.hpp"
#include "model/enums.hpp"
#include "model/message.hpp"
#include "store/records.hpp"
#include "util/background.hpp"

namespace imap {

struct FlagSummary {
  std::vector<std::string> categories;  // from $Tag_ keywords, in server order
  bool is_read = false;
  bool is_draft = false;
  model::FlagStatus flag = model::FlagStatus::None;
};

FlagSummary flags_summary(const std::vector<std::string>& flags);

// One header fetch item of the folder sync.
struct HeaderItem {
  uint32_t uid = 0;
  std::vector<std::string> flags;
  std::optional<std::string> internal_date;  // as the server wrote it
  std::string header;                        // BODY[HEADER]; empty when absent
};

// `tags` are the categories the row gets when the folder keeps no keywords;
// `now` stands in when neither INTERNALDATE nor Date can be read.
store::Message message_from_header(const HeaderItem& item, int64_t mailbox_id, uint32_t uidvalidity,
                                   const std::string& folder_name, const store::Folder& folder,
                                   const FlagSummary& summary, bool keyword_permission,
                                   const std::vector<std::string>& tags, int64_t now);

// INTERNALDATE ("17-Jul-1996 02:44:25 -0700", day maybe space-padded).
std::optional<int64_t> parse_internal_date(std::string_view text);

struct ParsedBody {
  std::string message_id;
  std::string content;
  std::string text;
  std::vector<model::Attachment> attachments;
  bool is_html = false;
  std::string preview;
  bool has_attachments = false;

  store::MessageBody body() const;
};

std::optional<ParsedBody> parse_fetched_message(const std::string& message_id,
                                                std::string_view raw);

// A whole raw message as a FETCH answered it, for the batch parse below.
struct FetchedRaw {
  std::string message_id;
  std::string raw;
};

// Threads the batch parse spreads over.
constexpr unsigned kParseThreads = 4;

// parse_fetched_message of each, in their order, on up to `threads` workers:
// parsing and rendering HTML are most of a prefetch's own time.
std::vector<std::optional<ParsedBody>> parse_fetched_messages(const std::vector<FetchedRaw>& raws,
                                                              unsigned threads = kParseThreads);
// parse_fetched_messages on a thread of its own, for a caller with other
// work meanwhile (the folder sync reads the next pages while one page's
// bodies are parsed). get() waits for the answer and may be called once.
class BackgroundParse {
 public:
  explicit BackgroundParse(std::vector<FetchedRaw> raws);
  BackgroundParse(BackgroundParse&&) = default;
  BackgroundParse& operator=(BackgroundParse&&) = default;
  std::vector<std::optional<ParsedBody>> get();

 private:
  std::optional<util::Background<std::vector<std::optional<ParsedBody>>>> parse_;  // none: no bodies
};

model::Attachment attachment_of_part(const ParsedMessage& message, size_t index);
// At most 220 characters of the body's words, markup and style dropped.
std::string preview_text(std::string_view content, bool is_html);

}  // namespace imap
