// The rules the reading pane draws by, apart from any drawing so they can be
// checked without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/messages.hpp"
#include "model/enums.hpp"
#include "model/message.hpp"
#include "store/records.hpp"
#include "ui/doc/document.hpp"
#include "util/channel.hpp"

namespace ui::reading {

// --- pictures from the internet ---

struct PictureDecisionInput {
  std::string_view message_id;
  std::string_view from_addr;
  const std::set<std::string, std::less<>>* pictures_shown = nullptr;
  std::optional<std::string> remote_images;  // the setting, absent when unset
  std::optional<std::string> img_allow;      // the setting's JSON text
  std::vector<std::string> own_addresses;    // the window's mailboxes
  std::function<bool(std::string_view domain)> is_company_domain;
};

// Whether the message's pictures from the internet may load.
bool remote_pictures_allowed(const PictureDecisionInput& in);

// The part of an address after its first "@" up to the next one.
std::string_view address_domain(std::string_view address);
// `img_allow` read as a list of strings; anything else is empty.
std::vector<std::string> read_allow_list(const std::optional<std::string>& json);
// The list with the address appended unless already there, as JSON.
std::string allow_list_with(const std::optional<std::string>& json, const std::string& address);

// --- the header ---

struct HeaderWidths {
  bool narrow = false;            // W < 760
  bool room_for_buttons = false;  // W >= 430
  float reserved = 0;             // kept for the reply buttons on the sender row
};
HeaderWidths header_widths(float width, bool with_reply_buttons);

// "To: a; b   Cc: c", and its tooltip with Cc on a line of its own.
std::string recipients_line(const std::vector<model::Recipient>& to,
                            const std::vector<model::Recipient>& cc);
std::string recipients_tooltip(const std::vector<model::Recipient>& to,
                               const std::vector<model::Recipient>& cc);
// The line as wide as `width` lets it be: the names from the first on, as
// many as fit with " and N more" after them, N counting the rest and the
// `more` the cache left out. A header can name thousands: names are
// measured one at a time and the first that doesn't fit ends the line, so
// a frame measures no more than it shows. The first name is always given
// (the drawer cuts it where even that is too wide).
std::string fitted_recipients_line(const std::vector<model::Recipient>& to,
                                   const std::vector<model::Recipient>& cc, int64_t more,
                                   float width,
                                   const std::function<float(std::string_view)>& measure);
// The tooltip with at most `most` names, then "and N more" on a line of its
// own for the rest.
std::string recipients_tooltip(const std::vector<model::Recipient>& to,
                               const std::vector<model::Recipient>& cc, int64_t more,
                               size_t most);

enum class NoticeColor { Danger, Success, Flag, Accent };
struct Notice {
  std::string text;
  NoticeColor color;
  bool operator==(const Notice&) const = default;
};
// The importance and follow-up lines, in order.
std::vector<Notice> header_notices(model::Importance importance, model::FlagStatus flag);
// "{glyph} A and B are replying to this right now."; nothing for no names.
std::optional<Notice> replying_notice(const std::vector<std::string>& names);
// The names after "Replying: " in the categories, but for the user's own.
std::vector<std::string> replying_names(const std::vector<std::string>& categories,
                                        std::string_view own_mark);

std::string subject_text(std::string_view subject);

// The snooze or reminder bar's text: woken, or back at the worded due time.
std::string snooze_text(bool woken, std::string_view due_label);

// A category without its trailing " category".
std::string tag_display_name(std::string_view category);

// The reply buttons' labels and tooltips, by position 0 to 3.
struct ReplyButton {
  std::string label;
  std::string tooltip;  // empty: none
  std::optional<model::ReplyKind> kind;
};
ReplyButton reply_button(int index, bool compact);

// --- the body ---

// Sends the body fetch again, whatever is running: clears the error and notes
// the id as fetching. A failed send is dropped.
void try_again(std::optional<std::pair<std::string, std::string>>& body_error,
               std::set<std::string, std::less<>>& fetching, const std::string& message_id,
               const util::Sender<engine::FastCommand>* fast);

// The inline-picture repair applies: inline attachments, none with a content
// id, and "cid:" in the content.
bool needs_cid_refetch(const store::MessageBody& body);

std::string history_button_text(bool open, std::string_view summary);
// "{glyph} {n} table{s}" for the top-level tables; empty for none.
std::string tables_label(const std::vector<doc::Block>& blocks);
// "{glyph}  {rows} rows × {columns} columns".
std::string table_summary(const doc::Table& table);
size_t table_column_count(const doc::Table& table);

// "Copied {label}: {first 48 characters}{…}".
std::string copied_toast_text(std::string_view label, std::string_view text);

// --- lists and columns ---

// Each item's marker: its number and "." or the bullet of its depth.
std::vector<std::string> list_markers(const doc::List& list);
float list_indent(uint8_t depth);

// Widths of the columns of a Columns block in the available width.
std::vector<float> column_widths(const doc::Columns& columns, float available);

// --- pictures ---

struct PictureSize {
  float width = 0, height = 0;
};
// A given size that is finite and positive, limited to 10,000 points.
std::optional<float> usable_size(std::optional<float> given);
// The drawn size of a picture with bytes of the given pixel size.
PictureSize picture_size(const doc::Image& image, float available, float pixel_width,
                         float pixel_height);
PictureSize placeholder_size(const doc::Image& image, float available);
bool is_openable_link(std::string_view address);

}  // namespace ui::reading
