// The shared pieces of the assistant's prompts: a bounded thread text, the
// prompts of an AI-written email and a visible cut of long texts. Character
// counts are Unicode scalar values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ai {

struct ThreadMessage {
  std::string from;
  std::string date;
  std::string body;
};

struct DraftPromptInput {
  std::optional<std::string> thread;  // as format_thread wrote it; none for a new email
  std::string user_name;
  std::string to;
  std::string subject;
  std::string instruction;
  std::string draft;
  bool forward = false;
  bool markdown = false;
};

struct DraftPrompt {
  std::string system;
  std::string user;
};

inline constexpr size_t kMessageChars = 6'000;
inline constexpr size_t kThreadChars = 48'000;
inline constexpr size_t kDraftChars = 4'000;

// Trimmed; past max_chars, its first max_chars and "\n[…cut…]".
std::string clip_text(std::string_view text, size_t max_chars);
// The newest messages that fit, oldest first, with a notice for the rest.
std::string format_thread(std::string_view subject, const std::vector<ThreadMessage>& messages);
DraftPrompt build_draft_prompt(const DraftPromptInput& input);

}  // namespace ai
