// One open compose window as plain data: what the user has chosen and the
// little interface state the window keeps between frames. The window's App
// owns these outright and copies one whole into the undo-send hold, so every
// field is a value except when_popup, which the pop-up shares while drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/enums.hpp"
#include "model/message.hpp"

namespace ui::compose {

enum class RecipientField : uint8_t { To = 0, Cc = 1, Bcc = 2 };

// An open time pop-up (Send later in a compose window, Remind me in the main
// window); its caller owns it.
struct WhenPopup {
  std::string phrase;
  // Present for Remind me: the messages to bring back. Absent: Send later.
  std::optional<std::vector<std::string>> message_ids;
  size_t highlighted = 0;
  bool focus_requested = false;
};

// One frame's result of the pop-up.
struct WhenOutcome {
  enum class Kind : uint8_t { Open = 0, Cancelled = 1, Chosen = 2 };
  Kind kind = Kind::Open;
  int64_t moment = 0;  // Unix seconds, for Chosen
};

// The assistant's draft dialog of one compose window.
struct AssistDraft {
  std::optional<uint64_t> job;  // the running assistant job
  std::string prompt;
  std::string produced;                             // text the job has written so far
  std::optional<std::string> draft;                 // a finished draft that is to replace the body
  std::optional<std::pair<float, float>> position;  // screen position of the dialog
  bool open = false;
  bool focus = false;  // move the keyboard focus into the dialog
  std::optional<std::string> before;  // the body when the draft was asked for
  std::string model;                  // the model writing it, once known
};

// Positions are characters.
using Selection = std::pair<size_t, size_t>;

struct ComposeState {
  uint64_t id = 0;           // given when opened
  int64_t from_mailbox = 0;  // 0: none chosen
  // Set where the window must ask (its cache changed under it); else a
  // window opened before any mailbox was known takes the default one.
  bool ask_for_mailbox = false;
  std::string to, cc, bcc;   // as typed: "Name <a@x>; b@y"
  bool show_bcc = false;
  bool focus_to = true;
  std::string subject;
  std::string body;  // Markdown when markdown is set, else plain text
  std::string initial_body;
  std::string quoted;  // the earlier message under a reply or forward
  std::vector<model::OutAttachment> attachments;
  model::Importance importance = model::Importance::Normal;
  std::optional<std::pair<model::ReplyKind, std::string>> reply;
  bool markdown = true;
  bool preview = false;
  // A user signature id, "org", "server", "" for none, or "kept" for the
  // signature of a message taken back unchanged.
  std::string signature_choice;
  std::string signature_html;
  int64_t signature_mailbox = 0;  // the mailbox the choice was worked out for
  bool keep_signature = false;
  int64_t remind_after = -1;  // seconds; 0 none; below 0 not decided yet
  std::string track_id;
  std::optional<std::string> error;
  bool closed = false;
  bool confirm_discard = false;
  std::vector<model::Recipient> suggestions;
  std::string suggest_query;
  size_t suggest_index = 0;
  RecipientField suggest_field = RecipientField::To;
  Selection selection{0, 0};
  std::optional<Selection> restore_selection;
  std::shared_ptr<WhenPopup> when_popup;
  AssistDraft assist_draft;
};

inline constexpr std::string_view kKeptSignature = "kept";

}  // namespace ui::compose
