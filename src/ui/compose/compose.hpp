// Building compose states (new, reply, reply-all, forward, a scheduled
// message taken back), checking one and turning it into the Outgoing that
// is sent, and the pieces of the form that need no drawing: signatures
// picked by hand, snippets filled for the message, attached files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/snippets.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "ui/compose/state.hpp"
#include "util/result.hpp"
#include "util/time.hpp"

namespace ui::compose {

// Attachments above this many bytes are refused; exactly this many go.
inline constexpr int64_t kMaxAttachmentBytes = 3145728;

ComposeState new_compose(int64_t from_mailbox, std::string to);

// A reply, reply-all or forward of a cached message: recipients without the
// user's own addresses (lower-cased), "RE: " or "FW: " unless the subject
// already begins so, and the earlier message quoted under a header block
// whose date is written in the zone.
ComposeState reply_or_forward(const store::Message& message, std::string_view quote,
                              model::ReplyKind kind, const std::vector<std::string>& own_addresses,
                              util::Zone zone = util::local_zone());

// A stored message opened for editing again; its signature is kept.
ComposeState from_outgoing(const model::Outgoing& out);

// The signature the user picked by hand, rendered for the sending mailbox.
void render_signature_choice(ComposeState& state, const store::Store& store,
                             std::string_view choice);

// The message to send, or the first of: a recipient that isn't an address,
// "Add at least one recipient.", "Choose a mailbox to send from.".
util::Result<model::Outgoing> to_outgoing(const ComposeState& state);
// The same for a draft kept unsent, which needs neither recipients nor a
// sending mailbox: a field that isn't addresses is kept as typed.
model::Outgoing to_draft(const ComposeState& state);

// The snippet with its subject and body filled for this message; mailboxes
// are the user's, to find the sender's name.
settings::Snippet insert_snippet(const std::vector<store::Mailbox>& mailboxes,
                                 const ComposeState& state, const settings::Snippet& snippet);

// A file the user picked or dropped, read whole by the caller.
struct PickedFile {
  std::filesystem::path path;
  util::Result<std::string> bytes;
  // Set when the file was too large to read: its size on disk.
  std::optional<int64_t> oversize;
};
// Attaches the good files; one message per bad file, joined in error.
void attach_files(ComposeState& state, const std::vector<PickedFile>& files);

// The content type for a file's extension (without its dot, any case).
std::string mime_type_for(std::string_view extension);

}  // namespace ui::compose
