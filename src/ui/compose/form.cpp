/*
 * Answers questions about a compose window from plain values, drawing nothing. request_close turns
 * the verdict of has_changes into one of two flags on the state. recipient_query and
 * apply_suggestion cut a field at the same separator, so the text that was looked up is the text
 * that gets replaced. The others turn a setting, random bytes or a file into a value and report
 * failure in the result itself.
 */
#include "ui/compose/form.hpp"

#include <sys/random.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "model/recipients.hpp"
#include "util/unicode.hpp"

namespace ui::compose {

bool has_changes(const ComposeState& state) {
  // Both sides are trimmed, so adding blank lines to an untouched body doesn't count as a change.
  if (util::trim_white_space(state.body) != util::trim_white_space(state.initial_body)) return true;
  // With reply set, an edited subject alone doesn't count.
  if (!state.subject.empty() && !state.reply) return true;
  return !state.attachments.empty();
}

void request_close(ComposeState& state) {
  if (has_changes(state))
    state.confirm_discard = true;
  else
    state.closed = true;
}

std::string window_title(const ComposeState& state) {
  return (state.subject.empty() ? std::string("Untitled") : state.subject) + " - Message";
}

std::string recipient_query(std::string_view text) {
  const size_t cut = text.find_last_of(";,");
  if (cut != std::string_view::npos) text.remove_prefix(cut + 1);
  return std::string(util::trim_white_space(text));
}

std::string apply_suggestion(std::string_view text, const model::Recipient& recipient) {
  const size_t cut = text.find_last_of(";,");
  // The separator is kept and one space added: "a@x;bo" and "a@x; bo" both begin the result with
  // "a@x; ".
  std::string out =
      cut == std::string_view::npos ? std::string() : std::string(text.substr(0, cut + 1)) + " ";
  return out + model::recipient_field_text(recipient) + "; ";
}

int64_t parse_followup_default(const std::optional<std::string>& text) {
  if (!text || text->empty()) return 0;
  std::string_view s = *text;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // One sign at most may precede the digits: "+-5", "12 " and a lone "-" all give 0.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  // Read with its sign so that the most negative value still fits.
  const std::string signed_text = (negative ? "-" : "") + std::string(s);
  int64_t value = 0;
  const auto [end, ec] =
      std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  // A number too large for 64 bits sets ec and so gives 0 as well.
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return 0;
  return value;
}

std::string followup_label(int64_t seconds) {
  if (seconds < 1) return "";
  // Lengths match exactly: 172800 is "2 days", 172801 is "Custom".
  switch (seconds) {
    case 86400:
      return "1 day";
    case 172800:
      return "2 days";
    case 259200:
      return "3 days";
    case 604800:
      return "1 week";
    default:
      return "Custom";
  }
}

std::string new_track_id() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may deliver fewer bytes than asked for, so the loop resumes at got; a signal's
    // interruption is retried.
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return "";
    }
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

PickedFile read_picked_file(const std::filesystem::path& path) {
  // A folder or an oversize file is returned with bytes still an empty string, not an error.
  PickedFile file{path, std::string(), std::nullopt};
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A folder gets its own message from attach_files, which looks at the path.
  if (std::filesystem::is_directory(status)) return file;
  if (ec || !std::filesystem::is_regular_file(status)) {
    file.bytes = util::Error(ec ? ec.message() : "it isn't a regular file");
    return file;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    file.bytes = util::Error(ec.message());
    return file;
  }
  // A file of exactly kMaxAttachmentBytes is accepted.
  if (size > static_cast<uintmax_t>(kMaxAttachmentBytes)) {
    file.oversize = static_cast<int64_t>(size);
    return file;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    file.bytes = util::Error("it couldn't be opened");
    return file;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    file.bytes = util::Error("it couldn't be read");
    return file;
  }
  // A file that grew past the limit since it was measured is still refused.
  if (bytes.size() > static_cast<size_t>(kMaxAttachmentBytes)) {
    file.oversize = static_cast<int64_t>(bytes.size());
    return file;
  }
  file.bytes = std::move(bytes);
  return file;
}

}  // namespace ui::compose
