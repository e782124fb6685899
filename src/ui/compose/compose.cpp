/*
 * Moves a message between its editable form and the record that is sent or stored. Recipients are
 * plain text in the form and are parsed only on the way out, strictly by to_outgoing and leniently
 * by to_draft; fill_message copies the rest for both. Replies and reopened messages both start
 * from new_compose and overwrite what they need. Nothing is sent or stored here: to_outgoing
 * returns its error, while attach_files leaves its messages in the state.
 */
#include "ui/compose/compose.hpp"

#include <algorithm>
#include <system_error>

#include "model/recipients.hpp"
#include "signatures/signatures.hpp"
#include "snippets/snippets.hpp"
#include "store/mailboxes.hpp"
#include "util/base64.hpp"
#include "util/size_text.hpp"
#include "util/unicode.hpp"

namespace ui::compose {

namespace {

// Only the address is lowered. The own addresses must arrive in lower case, since an entry with a
// capital would never match.
bool is_own(const std::vector<std::string>& own, std::string_view address) {
  const std::string lower = util::to_lower(address);
  return std::find(own.begin(), own.end(), lower) != own.end();
}

std::vector<model::Recipient> without_own(const std::vector<model::Recipient>& list,
                                          const std::vector<std::string>& own) {
  std::vector<model::Recipient> out;
  for (const auto& r : list)
    if (!is_own(own, r.address)) out.push_back(r);
  return out;
}

// Only the prefix of the same kind counts. A reply to "re: Plan" keeps that subject, while
// forwarding "RE: Plan" gives "FW: RE: Plan". An empty subject becomes the prefix alone.
std::string prefixed_subject(std::string_view subject, model::ReplyKind kind) {
  const std::string_view prefix = kind == model::ReplyKind::Forward ? "FW: " : "RE: ";
  const std::string_view trimmed = util::trim_white_space(subject);
  // Compared as bytes, so a subject opening with other letters is never cut
  // inside a character.
  if (trimmed.size() >= 3 && util::ascii_iequals(trimmed.substr(0, 3), prefix.substr(0, 3)))
    return std::string(trimmed);
  return std::string(prefix) + std::string(trimmed);
}

// The Cc line is left out when there is no one in it; the other lines are written even when empty.
std::string header_block(const store::Message& m, std::string_view quote, util::Zone zone) {
  std::string cc_line;
  if (!m.cc.empty()) cc_line = "Cc: " + model::join_recipients(m.cc) + "\n";
  return "________________________________\nFrom: " +
         model::join_recipient({m.from_name, m.from_addr}) +
         "\nSent: " + util::full_date_text(zone, m.received) +
         "\nTo: " + model::join_recipients(m.to) + "\n" + cc_line + "Subject: " + m.subject +
         "\n\n" + std::string(quote);
}

// A name that isn't valid UTF-8 is replaced whole, so error texts and attachment names stay valid.
std::string display_name(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return util::is_valid_utf8(name) ? name : "file";
}

}  // namespace

ComposeState new_compose(int64_t from_mailbox, std::string to) {
  ComposeState state;
  state.from_mailbox = from_mailbox;
  state.to = std::move(to);
  return state;
}

ComposeState reply_or_forward(const store::Message& message, std::string_view quote,
                              model::ReplyKind kind, const std::vector<std::string>& own_addresses,
                              util::Zone zone) {
  // The answer is sent from the mailbox that holds the message.
  ComposeState state = new_compose(message.mailbox_id, std::string());
  state.reply = std::make_pair(kind, message.id);
  // A forward starts without recipients, as neither branch below fills them in, so the To field is
  // where typing begins.
  state.focus_to = kind == model::ReplyKind::Forward;
  const model::Recipient sender{message.from_name, message.from_addr};
  const bool sent_by_user = is_own(own_addresses, message.from_addr);
  if (kind == model::ReplyKind::Reply) {
    // Answering one's own sent message goes to the people it was sent to, not back to oneself. Own
    // addresses are not removed here, so a note sent to oneself still gets a recipient.
    state.to = sent_by_user ? model::join_recipients(message.to) : model::join_recipient(sender);
  } else if (kind == model::ReplyKind::ReplyAll) {
    // The sender comes first, then the others in their old order. For a message from B to the user
    // and C, with D in Cc, To becomes B and C, and Cc becomes D.
    std::vector<model::Recipient> to;
    if (!sent_by_user) to.push_back(sender);
    for (auto& r : without_own(message.to, own_addresses)) to.push_back(std::move(r));
    state.to = model::join_recipients(to);
    state.cc = model::join_recipients(without_own(message.cc, own_addresses));
  }
  state.subject = prefixed_subject(message.subject, kind);
  state.quoted = header_block(message, quote, zone);
  return state;
}

ComposeState from_outgoing(const model::Outgoing& out) {
  ComposeState state = new_compose(out.from_mailbox, model::join_recipients(out.to));
  state.cc = model::join_recipients(out.cc);
  state.bcc = model::join_recipients(out.bcc);
  // The Bcc field is opened when it holds someone, so hidden recipients aren't overlooked.
  state.show_bcc = !out.bcc.empty();
  state.subject = out.subject;
  state.body = out.body;
  state.quoted = out.quoted;
  state.attachments = out.attachments;
  state.importance = out.importance;
  state.reply = out.reply;
  state.markdown = out.markdown;
  state.remind_after = out.remind_after;
  state.signature_html = out.signature_html;
  state.signature_mailbox = out.from_mailbox;
  // Only the rendered signature is taken from the stored message, not which one it was, so a
  // marker stands in as the choice. A message without a signature gets an empty choice.
  state.signature_choice = out.signature_html.empty() ? "" : std::string(kKeptSignature);
  state.keep_signature = true;
  state.focus_to = false;
  return state;
}

void render_signature_choice(ComposeState& state, const store::Store& store,
                             std::string_view choice) {
  std::optional<store::Mailbox> mailbox;
  // If the mailbox can't be read, the signature is rendered without one, and no error is raised.
  if (auto got = store::get_mailbox(store, state.from_mailbox); got.ok()) mailbox = std::move(*got);
  const auto rendered =
      signatures::render_signature(choice, signatures::load_prefs(store), signatures::load_policy(),
                                   signatures::load_profile(store), mailbox);
  // The id comes from the renderer, not from the argument, so the choice and the HTML in the state
  // belong together.
  state.signature_choice = rendered.id;
  state.signature_html = rendered.html;
}

namespace {

// Everything but the recipients and the sending mailbox.
void fill_message(const ComposeState& state, model::Outgoing& out) {
  out.subject = state.subject;
  out.body = state.body;
  out.quoted = state.quoted;
  out.importance = state.importance;
  out.reply = state.reply;
  out.attachments = state.attachments;
  // The mail server adds this one on the way out.
  if (state.signature_choice != signatures::kServerSignature)
    out.signature_html = state.signature_html;
  out.markdown = state.markdown;
  // Anything below 1 is stored as 0.
  out.remind_after = state.remind_after < 1 ? 0 : state.remind_after;
  out.track_id = state.track_id;
}

}  // namespace

util::Result<model::Outgoing> to_outgoing(const ComposeState& state) {
  model::Outgoing out;
  TV_ASSIGN(out.to, model::parse_recipients(state.to));
  TV_ASSIGN(out.cc, model::parse_recipients(state.cc));
  TV_ASSIGN(out.bcc, model::parse_recipients(state.bcc));
  // One recipient in any of the three fields is enough, so a message with Bcc alone passes.
  if (out.to.empty() && out.cc.empty() && out.bcc.empty())
    return util::Error("Add at least one recipient.");
  // A mailbox id of 0 means none has been chosen.
  if (state.from_mailbox == 0) return util::Error("Choose a mailbox to send from.");
  out.from_mailbox = state.from_mailbox;
  fill_message(state, out);
  return out;
}

model::Outgoing to_draft(const ComposeState& state) {
  model::Outgoing out;
  out.from_mailbox = state.from_mailbox;
  // A field that doesn't read as addresses is kept as typed.
  auto field = [](const std::string& text) {
    auto parsed = model::parse_recipients(text);
    if (parsed.ok()) return std::move(parsed).value();
    // The whole field becomes a single recipient with no name and the trimmed text as its address.
    // One bad entry among several therefore keeps the entire field together as text.
    return std::vector<model::Recipient>{{"", std::string(util::trim_white_space(text))}};
  };
  out.to = field(state.to);
  out.cc = field(state.cc);
  out.bcc = field(state.bcc);
  fill_message(state, out);
  return out;
}

settings::Snippet insert_snippet(const std::vector<store::Mailbox>& mailboxes,
                                 const ComposeState& state, const settings::Snippet& snippet) {
  snippets::SnippetContext context;
  if (auto to = model::parse_recipients(state.to); to.ok() && !to->empty()) {
    const model::Recipient& first = to->front();
    context.recipient_name =
        first.name.empty() ? first.address.substr(0, first.address.find('@')) : first.name;
  }
  for (const auto& m : mailboxes)
    if (m.id == state.from_mailbox) context.my_name = m.display_name;
  context.subject = state.subject;
  // Works on a copy and leaves the compose state alone; putting the text into the form is up to
  // the caller.
  settings::Snippet filled = snippet;
  filled.subject = snippets::fill_placeholders(snippet.subject, context);
  filled.body = snippets::fill_placeholders(snippet.body, context);
  return filled;
}

// Each file is judged alone: a bad one adds a message and the rest still go on.
void attach_files(ComposeState& state, const std::vector<PickedFile>& files) {
  std::string messages;
  auto report = [&](std::string message) {
    if (!messages.empty()) messages += "  ";
    messages += message;
  };
  for (const auto& file : files) {
    const std::string name = display_name(file.path);
    std::error_code ec;
    // The error_code form doesn't throw: a path that can't be examined counts as no folder and
    // goes on to the next checks.
    if (std::filesystem::is_directory(file.path, ec)) {
      report(name + " is a folder. Zip it first, then attach the zip.");
      continue;
    }
    // An oversize file was never read, so the state of its bytes means nothing; it is left to the
    // size message below.
    if (!file.oversize && !file.bytes.ok()) {
      report("Couldn't read " + name + ": " + file.bytes.error().full());
      continue;
    }
    const int64_t size =
        file.oversize ? *file.oversize : static_cast<int64_t>(file.bytes->size());
    // Any oversize file stops here whatever its size says, so past this point the bytes are known
    // to be present. A file of 3145728 bytes passes, one of 3145729 doesn't.
    if (file.oversize || size > kMaxAttachmentBytes) {
      report(name + " is " + util::format_size(size) +
             ", over the 3 MB limit for an attachment. Share a link to it instead.");
      continue;
    }
    std::string data = util::base64_encode(*file.bytes);
    // A duplicate has both the same name and the same content, and is skipped silently. Two
    // different files of the same name are both attached.
    const bool already = std::any_of(
        state.attachments.begin(), state.attachments.end(),
        [&](const model::OutAttachment& a) { return a.name == name && a.data == data; });
    if (already) continue;
    std::string extension = file.path.extension().string();
    // The path gives ".pdf" with its dot, while the table wants "pdf". A file without an extension
    // passes an empty text and gets the general type.
    if (!extension.empty()) extension.erase(0, 1);
    // The size is that of the file itself, not of the longer base64 text.
    state.attachments.push_back({name, mime_type_for(extension), std::move(data), size});
  }
  // A batch without problems clears the error, even one left by something earlier.
  if (messages.empty())
    state.error.reset();
  else
    state.error = std::move(messages);
}

std::string mime_type_for(std::string_view extension) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"zip", "application/zip"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
  };
  // Only valid UTF-8 is lowered and looked up, so "PDF" finds "pdf"; broken text goes straight to
  // the general type.
  if (util::is_valid_utf8(extension)) {
    const std::string lower = util::to_lower(extension);
    for (const auto& [ext, type] : kTypes)
      if (ext == lower) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace ui::compose
