// What the reading pane keeps in the window for the run of the program: the
// document cache, the picture context of the body being drawn, the messages
// whose pictures or history the user opened, the requests its rows leave for
// other views, and the seams through which it calls the actions other views
// own. The App holds one of these.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/messages.hpp"
#include "model/message.hpp"
#include "store/records.hpp"
#include "ui/doc/cache.hpp"

namespace ui::mod {
struct App;
struct ListModel;
}  // namespace ui::mod

namespace ui::reading {

// The pictures of the message or preview being drawn.
struct PictureContext {
  std::string message_id;
  std::vector<model::Attachment> attachments;
  uint64_t cid_position = 0;  // the next "cid:" picture, in drawing order
  bool remote_allowed = false;
};

// The sender card asked for by a click on the avatar.
struct SenderCardRequest {
  std::string name, address;
  bool operator==(const SenderCardRequest&) const = default;
};

// The tag picker, open while the App holds one (Ctrl+T, the header's Tag
// button, the tags menu's New tag; drawn by src/ui/tags_ui).
struct TagPickerRequest {
  std::vector<std::string> targets;
  std::string filter;
  // The highlighted row, and 1 once the search field was given the keyboard.
  int counters[2] = {0, 0};
};

// A message and its body as a tab or pop-out shows them, read from the store
// once per change rather than every frame.
struct StoredMessage {
  uint64_t generation = 0;
  bool loaded = false;
  std::optional<store::Message> message;  // none: moved or deleted
  std::optional<store::MessageBody> body;
};

struct ReadingState {
  doc::DocumentCache documents;
  std::optional<PictureContext> pictures;
  std::set<std::string, std::less<>> pictures_shown;
  std::set<std::string, std::less<>> history_open;
  // Messages whose body was fetched again to match their inline pictures:
  // once per message in a run, wherever the message is drawn.
  std::set<std::string, std::less<>> cid_refetched;
  std::optional<SenderCardRequest> sender_card;
  std::optional<TagPickerRequest> tag_picker;

  // Bumped by every engine event that may change a stored message or body.
  uint64_t store_generation = 0;
  std::map<std::string, StoredMessage, std::less<>> stored;

  // Seams to the actions of other views; unset ones do nothing.
  std::function<void(mod::App&, const store::Message&, model::ReplyKind)> start_reply;
  // Draws the message menu's entries inside the open pop-up.
  std::function<void(mod::App&, const store::Message&)> message_menu;
  // Opens a new message to an address from the given mailbox.
  std::function<void(mod::App&, std::optional<int64_t> mailbox, const std::string& to)> compose_to;
  // Shows a query location with a title in the message list.
  std::function<void(mod::App&, const std::string& query, const std::string& title)> show_query;
  // Adds or removes one category on messages.
  std::function<void(mod::App&, const std::vector<std::string>& ids, const std::string& category,
                     bool add)>
      set_categories;
  // A due time as the snooze bar words it; the full date when unset.
  std::function<std::string(int64_t unix_seconds)> when_label;
  // The buttons at the right end of the snooze or reminder bar.
  std::function<void(mod::App&, const std::string& message_id, bool woken)> snooze_bar_buttons;
  // The assistant's parts of the header (src/ui/ai_ui): the engine's name
  // when the date row offers "Summarize", starting that summary, and its bars
  // under the notices in their order.
  std::function<std::optional<std::string>(mod::App&, const store::Message&,
                                           const store::MessageBody*)>
      summary_offer;
  std::function<void(mod::App&, const store::Message&)> start_summary;
  std::function<void(mod::App&, const store::Message&)> followup_reminder_bar;
  std::function<void(mod::App&, const store::Message&)> reading_pane_ai_bar;
  std::function<void(mod::App&, const store::Message&)> ai_draft_bar;
  std::function<void(mod::App&, const store::Message&, const store::MessageBody*)> instant_replies;
  // The team lines under the notices: a sent message's read status (with
  // its body when loaded), then its shared conversation's row.
  std::function<void(mod::App&, const store::Message&, const store::MessageBody*)>
      read_status_panel;
  std::function<void(mod::App&, const store::Message&)> share_comments_button;
  // Whether a mail domain belongs to a company (not a free-mail provider).
  std::function<bool(std::string_view domain)> is_company_domain;
  // The other people answering a message; by default every "Replying: "
  // category counts.
  std::function<std::vector<std::string>(mod::App&, const store::Message&)> replying_names;
  // The sender's brand logo at the avatar: paints it in the circle and
  // answers its hover text (none: no logo); the refresh badge on the avatar
  // square at (x, y), true when clicked, `on_badge` while pointed at; the
  // mailing-list bar, first of the bars under the notices.
  std::function<std::optional<std::string>(mod::App&, const store::Message&, float x, float y,
                                           float radius)>
      brand_logo;
  std::function<bool(mod::App&, const store::Message&, float x, float y, bool logo, bool& on_badge)>
      brand_badge;
  std::function<void(mod::App&, const store::Message&, const store::MessageBody*)> unsubscribe_bar;
  // Bumped when mail, contacts or events change: the sender card reads again.
  uint64_t people_generation = 0;

  // The message list whose selection, open message and body the reading
  // pane follows; set by whoever owns the list.
  mod::ListModel* list = nullptr;
};

// Notes an engine event: message and body changes make tabs read again.
void note_engine_event(ReadingState& state, const engine::EngineEvent::Variant& event);

}  // namespace ui::reading
