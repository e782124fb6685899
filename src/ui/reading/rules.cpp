/*
 * Works out what the reading pane shows and how large: whether remote pictures load, the wording
 * of header lines, notices and buttons, list markers, and the sizes of columns and pictures. The
 * functions keep no state between calls; try_again alone changes its arguments, the caller's error
 * and fetching set. Unusable input mostly leads to a fallback, not an error: unreadable settings
 * read as an empty list, senseless sizes as not given.
 */
#include "ui/reading/rules.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "ui/reading/glyphs.hpp"
#include "util/open_address.hpp"
#include "util/unicode.hpp"

namespace ui::reading {

std::string glyph(char32_t code_point) {
  std::string s;
  util::append_utf8(s, code_point);
  return s;
}

// --- pictures from the internet ---

std::string_view address_domain(std::string_view address) {
  // The result is a view into address, so that string must outlive it. "a@b@c" gives "b"; without
  // an "@", or with nothing after it, the result is empty.
  const size_t at = address.find('@');
  if (at == std::string_view::npos) return {};
  std::string_view rest = address.substr(at + 1);
  return rest.substr(0, rest.find('@'));
}

std::vector<std::string> read_allow_list(const std::optional<std::string>& json) {
  if (!json) return {};
  auto value = nlohmann::json::parse(*json, nullptr, false);
  if (value.is_discarded() || !value.is_array()) return {};
  std::vector<std::string> out;
  for (const auto& entry : value) {
    // One entry that isn't a string empties the whole list, not just its own place.
    if (!entry.is_string()) return {};
    out.push_back(entry.get<std::string>());
  }
  return out;
}

// Stores the address as given, while remote_pictures_allowed looks for a lower-cased sender, so
// pass it in lower case. Unreadable JSON gives a list of this one address.
std::string allow_list_with(const std::optional<std::string>& json, const std::string& address) {
  auto list = read_allow_list(json);
  if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
  return nlohmann::json(list).dump();
}

bool remote_pictures_allowed(const PictureDecisionInput& in) {
  // Pictures already shown for this message win over every mode, "never" included.
  if (in.pictures_shown && in.pictures_shown->count(in.message_id)) return true;
  // Unset counts as "internal", and so does any value but the two tested below: the allow list and
  // the own domain then decide.
  const std::string mode = in.remote_images.value_or("internal");
  if (mode == "never") return false;
  if (mode == "always") return true;

  const std::string sender = util::to_lower(in.from_addr);
  const std::string_view domain = address_domain(sender);
  for (const auto& entry : read_allow_list(in.img_allow)) {
    if (entry == sender) return true;
    // A bare "@" entry must not stand for "no domain".
    if (!domain.empty() && !entry.empty() && entry[0] == '@' &&
        std::string_view(entry).substr(1) == domain)
      return true;
  }
  // Mail from the user's own domain, but only a company's: on a free-mail
  // domain that would let every stranger there (and anyone writing it into a
  // From line) load tracking pictures.
  if (domain.empty() || !in.is_company_domain || !in.is_company_domain(domain)) return false;
  const std::string suffix = "@" + std::string(domain);
  for (const auto& own : in.own_addresses) {
    const std::string lower = util::to_lower(own);
    if (lower.size() >= suffix.size() && lower.ends_with(suffix)) return true;
  }
  return false;
}

// --- the header ---

HeaderWidths header_widths(float width, bool with_reply_buttons) {
  // With reply buttons, a width of 800 reserves 340, 500 reserves 136, and anything below 430
  // reserves nothing.
  HeaderWidths w;
  w.narrow = width < 760;
  w.room_for_buttons = width >= 430;
  if (with_reply_buttons && w.room_for_buttons) w.reserved = w.narrow ? 136 : 340;
  return w;
}

namespace {

std::string join_names(const std::vector<model::Recipient>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += "; ";
    out += list[i].name.empty() ? list[i].address : list[i].name;
  }
  return out;
}

std::string recipients_with(const std::vector<model::Recipient>& to,
                            const std::vector<model::Recipient>& cc, std::string_view cc_lead) {
  std::string out = "To: " + join_names(to);
  if (!cc.empty()) {
    out += cc_lead;
    out += join_names(cc);
  }
  return out;
}

}  // namespace

std::string recipients_line(const std::vector<model::Recipient>& to,
                            const std::vector<model::Recipient>& cc) {
  return recipients_with(to, cc, "   Cc: ");
}

std::string recipients_tooltip(const std::vector<model::Recipient>& to,
                               const std::vector<model::Recipient>& cc) {
  return recipients_with(to, cc, "\nCc: ");
}

namespace {

const std::string& shown_name(const model::Recipient& r) {
  return r.name.empty() ? r.address : r.name;
}

// The i-th name of To then Cc with what stands before it in the line.
std::string recipient_piece(const std::vector<model::Recipient>& to,
                            const std::vector<model::Recipient>& cc, size_t i,
                            std::string_view cc_lead) {
  // i must be below the two sizes together. The lead stands before the first Cc name even when To
  // is empty.
  if (i < to.size()) return (i ? "; " : "") + shown_name(to[i]);
  const size_t c = i - to.size();
  return std::string(c ? std::string_view("; ") : cc_lead) + shown_name(cc[c]);
}

std::string more_text(int64_t n, bool after_names) {
  return std::string(after_names ? " and " : "and ") + std::to_string(n) + " more";
}

}  // namespace

std::string fitted_recipients_line(const std::vector<model::Recipient>& to,
                                   const std::vector<model::Recipient>& cc, int64_t more,
                                   float width,
                                   const std::function<float(std::string_view)>& measure) {
  const size_t people = to.size() + cc.size();
  const auto rest = [&](size_t shown) { return static_cast<int64_t>(people - shown) + more; };
  // The names that fit without the count, then as many of them as leave it
  // room; the first stays whatever the width.
  std::vector<std::string> pieces;
  // used[k] is the width of "To: " and the first k names, so the loop that drops names needn't
  // measure them again.
  std::vector<float> used{measure("To: ")};
  while (pieces.size() < people) {
    std::string piece = recipient_piece(to, cc, pieces.size(), "   Cc: ");
    const float after = used.back() + measure(piece);
    if (!pieces.empty() && after > width) break;
    pieces.push_back(std::move(piece));
    used.push_back(after);
  }
  size_t shown = pieces.size();
  // The count is measured anew each step, as its number grows. With width 200, used at 20, 70,
  // 130, 190, four people and a count 60 wide, 190 + 60 is too much but 130 + 60 fits: two names
  // and " and 2 more".
  while (shown > 1 && rest(shown) > 0 && used[shown] + measure(more_text(rest(shown), true)) > width)
    --shown;
  std::string out = "To: ";
  for (size_t i = 0; i < shown; ++i) out += pieces[i];
  if (rest(shown) > 0) out += more_text(rest(shown), shown > 0);
  return out;
}

std::string recipients_tooltip(const std::vector<model::Recipient>& to,
                               const std::vector<model::Recipient>& cc, int64_t more,
                               size_t most) {
  const size_t people = to.size() + cc.size();
  const size_t shown = std::min(people, most);
  std::string out = "To: ";
  for (size_t i = 0; i < shown; ++i) out += recipient_piece(to, cc, i, "\nCc: ");
  const int64_t left = static_cast<int64_t>(people - shown) + more;
  if (left > 0) out += "\n" + more_text(left, false);
  return out;
}

std::vector<Notice> header_notices(model::Importance importance, model::FlagStatus flag) {
  std::vector<Notice> out;
  if (importance == model::Importance::High)
    out.push_back(
        {glyph(0xE193) + " This message was sent with High importance.", NoticeColor::Danger});
  if (flag == model::FlagStatus::Complete)
    out.push_back({glyph(0xE06C) + " Completed.", NoticeColor::Success});
  else if (flag == model::FlagStatus::Flagged)
    out.push_back({glyph(0xE0D1) + " Follow up.", NoticeColor::Flag});
  return out;
}

std::optional<Notice> replying_notice(const std::vector<std::string>& names) {
  if (names.empty()) return std::nullopt;
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) joined += " and ";
    joined += names[i];
  }
  return Notice{glyph(0xE4F0) + " " + joined + (names.size() == 1 ? " is" : " are") +
                    " replying to this right now.",
                NoticeColor::Flag};
}

// own_mark is compared with the whole category, so it must carry the "Replying: " prefix too; a
// bare name would never match.
std::vector<std::string> replying_names(const std::vector<std::string>& categories,
                                        std::string_view own_mark) {
  static constexpr std::string_view kMark = "Replying: ";
  std::vector<std::string> out;
  for (const auto& c : categories)
    if (c.starts_with(kMark) && c != own_mark) out.push_back(c.substr(kMark.size()));
  return out;
}

std::string subject_text(std::string_view subject) {
  return subject.empty() ? "(No subject)" : std::string(subject);
}

std::string snooze_text(bool woken, std::string_view due_label) {
  if (woken) return glyph(0xE059) + " Reminder: you asked to see this again.";
  return glyph(0xE03A) + " Snoozed. Back in your inbox " + std::string(due_label) + ".";
}

std::string tag_display_name(std::string_view category) {
  static constexpr std::string_view kSuffix = " category";
  // Cuts the ending once and only in this exact spelling: "Red category" gives "Red".
  if (category.ends_with(kSuffix)) category.remove_suffix(kSuffix.size());
  return std::string(category);
}

ReplyButton reply_button(int index, bool compact) {
  struct Row {
    char32_t glyph;
    const char* word;
    const char* keys;
    std::optional<model::ReplyKind> kind;
  };
  static const Row rows[] = {
      {0xE22A, "Reply", "Ctrl+R", model::ReplyKind::Reply},
      {0xE22B, "Reply All", "Ctrl+Shift+R", model::ReplyKind::ReplyAll},
      {0xE229, "Forward", "Ctrl+F", model::ReplyKind::Forward},
      {kMenuGlyph, nullptr, nullptr, std::nullopt},
  };
  const Row& r = rows[std::clamp(index, 0, 3)];
  ReplyButton b;
  b.kind = r.kind;
  b.label = glyph(r.glyph);
  // The menu row has no word or keys, and building a std::string from a null pointer is undefined,
  // so it must leave here.
  if (!r.word) return b;
  if (compact) {
    b.tooltip = std::string(r.word) + " (" + r.keys + ")";
  } else {
    b.label += std::string(" ") + r.word;
    b.tooltip = r.keys;
  }
  return b;
}

// --- the body ---

void try_again(std::optional<std::pair<std::string, std::string>>& body_error,
               std::set<std::string, std::less<>>& fetching, const std::string& message_id,
               const util::Sender<engine::FastCommand>* fast) {
  // message_id must not refer into body_error, whose strings are destroyed here before the id is
  // used. Without a sender the id is still noted as fetching.
  body_error.reset();
  fetching.insert(message_id);
  if (fast) (void)fast->send(engine::FastCommand{engine::FastCommand::FetchBody{message_id}});
}

bool needs_cid_refetch(const store::MessageBody& body) {
  bool any_inline = false;
  for (const auto& a : body.attachments) {
    // A single content id rules the repair out, even when other inline attachments lack one.
    if (!a.content_id.empty()) return false;
    any_inline = any_inline || a.inline_;
  }
  return any_inline && body.content.find("cid:") != std::string::npos;
}

std::string history_button_text(bool open, std::string_view summary) {
  return glyph(kHistoryGlyph) + (open ? "  Hide  " : "  Show  ") +
         (summary.empty() ? std::string("Earlier messages") : std::string(summary));
}

std::string tables_label(const std::vector<doc::Block>& blocks) {
  const auto n = std::count_if(blocks.begin(), blocks.end(),
                               [](const doc::Block& b) { return b.is<doc::Table>(); });
  if (n == 0) return {};
  return glyph(kTableGlyph) + " " + std::to_string(n) + " table" + (n == 1 ? "" : "s");
}

size_t table_column_count(const doc::Table& table) {
  // Rows may differ in length, so the widest decides: a header of 2 with rows of 3 and 1 gives 3.
  size_t n = table.header ? table.header->size() : 0;
  for (const auto& row : table.rows) n = std::max(n, row.size());
  return n;
}

std::string table_summary(const doc::Table& table) {
  return glyph(kTableGlyph) + "  " + std::to_string(table.rows.size()) + " rows × " +
         std::to_string(table_column_count(table)) + " columns";
}

std::string copied_toast_text(std::string_view label, std::string_view text) {
  // Cuts by characters, not bytes. A head shorter than the text means something was cut, so a text
  // of exactly 48 characters gets no "…".
  const std::string_view head = util::first_chars(text, 48);
  return "Copied " + std::string(label) + ": " + std::string(head) +
         (head.size() < text.size() ? "…" : "");
}

// --- lists and columns ---

std::vector<std::string> list_markers(const doc::List& list) {
  static const char* const kBullets[] = {"•", "◦", "▪"};
  std::vector<std::string> out;
  out.reserve(list.items.size());
  // An item adds to its own level's counter and clears the deeper ones, so a sub-list starts at 1
  // again under each parent: depths 0, 1, 1, 0, 1 give 1. 1. 2. 2. 1. Depths above 7 share the
  // last counter.
  uint64_t counters[8] = {};
  for (const auto& item : list.items) {
    if (!list.ordered) {
      out.emplace_back(kBullets[item.depth % 3]);
      continue;
    }
    const int level = std::min<int>(item.depth, 7);
    ++counters[level];
    if (item.depth < 7)
      for (int deeper = level + 1; deeper < 8; ++deeper) counters[deeper] = 0;
    out.push_back(std::to_string(counters[level]) + ".");
  }
  return out;
}

float list_indent(uint8_t depth) {
  // Depth 0 gives 6 and depth 2 gives 46. The cap at 7, the same as in list_markers, makes 146 the
  // most.
  const float raw = static_cast<float>(std::min<int>(depth, 7)) * 20.0f + 6.0f;
  return std::round(raw * 32.0f) / 32.0f;
}

namespace {

const doc::Image* picture_column(const std::vector<doc::Block>& column) {
  return column.size() == 1 ? column[0].get<doc::Image>() : nullptr;
}

}  // namespace

std::vector<float> column_widths(const doc::Columns& columns, float available) {
  const size_t n = columns.columns.size();
  std::vector<float> widths(n, 0);
  // Must come before n - 1 below, which would wrap around for no columns.
  if (n == 0) return widths;
  float pictures = 0;
  size_t others = 0;
  for (size_t i = 0; i < n; ++i) {
    if (const auto* image = picture_column(columns.columns[i])) {
      widths[i] = std::min(usable_size(image->width).value_or(120.0f), 0.4f * available);
      pictures += widths[i];
    } else {
      ++others;
    }
  }
  // The other columns split what pictures and 16-point gaps leave. With 600 available and three
  // columns, one a picture of 300 held to 240, each gets (600 - 240 - 32) / 2 = 164. The floor of
  // 120 can make the sum wider than available; the max with 1 avoids dividing by zero when all are
  // pictures.
  const float share = std::max(120.0f, (available - pictures - 16.0f * static_cast<float>(n - 1)) /
                                           static_cast<float>(std::max<size_t>(others, 1)));
  for (size_t i = 0; i < n; ++i)
    if (!picture_column(columns.columns[i])) widths[i] = share;
  return widths;
}

// --- pictures ---

std::optional<float> usable_size(std::optional<float> given) {
  // Zero, negative, infinite and NaN sizes count as not given, so callers use their fallbacks.
  if (!given || !std::isfinite(*given) || *given <= 0) return std::nullopt;
  return std::min(*given, 10000.0f);
}

PictureSize picture_size(const doc::Image& image, float available, float pixel_width,
                         float pixel_height) {
  const float w_max = std::min(available, 820.0f);
  const auto width = usable_size(image.width);
  const auto height = usable_size(image.height);
  const float aspect = pixel_width > 0 && pixel_height > 0 ? pixel_height / pixel_width : 1.0f;
  if (width && height) {
    // The mail's proportions hold whatever the pixels say, and only the width is limited: 1000 by
    // 500 in 600 becomes 600 by 300. The height is scaled first, as the ratio needs the old width.
    PictureSize s{*width, *height};
    if (s.width > w_max) {
      s.height *= w_max / s.width;
      s.width = w_max;
    }
    return s;
  }
  if (width) {
    const float w = std::min(*width, w_max);
    return {w, w * aspect};
  }
  // Reached without a usable width. Height is limited after width, and as that only shrinks, the
  // width stays within w_max: 1640 by 2000 pixels in 1000 becomes 820 by 1000, then 393.6 by 480.
  PictureSize s{pixel_width > 0 ? pixel_width : w_max, pixel_width > 0 ? pixel_height : 28};
  if (s.width > w_max) {
    s.height *= w_max / s.width;
    s.width = w_max;
  }
  if (s.height > 480) {
    s.width *= 480 / s.height;
    s.height = 480;
  }
  return s;
}

PictureSize placeholder_size(const doc::Image& image, float available) {
  const float w_max = std::min(available, 820.0f);
  const auto width = usable_size(image.width);
  const auto height = usable_size(image.height);
  // At least 140 by 24, or 28 high with no height given. A narrow pane shrinks both together, even
  // below that: 140 by 28 in 100 becomes 100 by 20.
  PictureSize s{width && *width > 140 ? *width : 140.0f, height ? std::max(*height, 24.0f) : 28.0f};
  if (s.width > w_max && s.width > 0) {
    s.height *= w_max / s.width;
    s.width = w_max;
  }
  return s;
}

bool is_openable_link(std::string_view address) { return util::is_openable_address(address); }

}  // namespace ui::reading
