// The texts of the team panels, kept apart from their drawing.
#include "graph/json_read.hpp"
#include "ui/team_ui/ago.hpp"
#include "ui/team_ui/open_lines.hpp"
#include "ui/team_view/team_view.hpp"
#include "util/unicode.hpp"

namespace ui::team_ui {

namespace {

constexpr const char* kDot = " \xc2\xb7 ";
constexpr const char* kTeamGlyph = "\xee\x86\xa4";       // U+E1A4
constexpr const char* kOpensGlyph = "\xee\x82\xba";      // U+E0BA
constexpr const char* kNotOpenedGlyph = "\xee\x82\xbb";  // U+E0BB

}  // namespace

ReadStatus read_status(const util::json::Value& v, const std::vector<std::string>& own, int64_t now,
                       util::Zone zone) {
  ReadStatus out;
  // The owner counts only when it is a JSON string; otherwise the sender reads as "a teammate".
  const util::json::Value* owner = graph::json_member(v, "owner");
  const bool owner_text = owner && owner->kind == util::json::Kind::String;
  const std::string owner_addr = owner_text ? owner->text : std::string();
  for (const auto& a : own)
    if (util::ascii_iequals(a, owner_addr)) out.mine = true;
  // Empty for the user's own message, so both headlines below can append it without a further
  // test.
  const std::string sender =
      out.mine ? std::string() : " (sent by " + (owner_text ? owner_addr : "a teammate") + ")";
  const auto& opens = graph::json_items(v, "opens");
  out.opened = !opens.empty();
  if (out.opened) {
    const size_t n = opens.size();
    const std::string count = n == 1 ? "Opened" : "Opened " + std::to_string(n) + " times";
    // The first item of `opens` is taken as the latest one: its device and time follow "last" in
    // the headline. The list must therefore arrive newest first. A device that isn't a string
    // shows as "?".
    const util::json::Value* device = graph::json_member(opens.front(), "device");
    out.headline = std::string(kOpensGlyph) + " " + count + kDot + "last " +
                   ago_text(graph::json_int(opens.front(), "at").value_or(0), now) + " on " +
                   (device && device->kind == util::json::Kind::String ? device->text : "?") +
                   sender;
    std::string lines;
    for (const auto& line : open_lines(opens, 12, zone)) {
      if (!lines.empty()) lines += "\n";
      lines += line;
    }
    out.hover = lines +
                "\n\nAn open is the picture loading: it can't tell which recipient opened it, "
                "and some apps (Apple Mail, Gmail) load pictures on their own.";
  } else {
    out.headline = std::string(kNotOpenedGlyph) + " Not opened yet" + sender;
    out.hover =
        "The read-status picture hasn't loaded anywhere yet. Some mail apps block pictures, so "
        "this can't prove it wasn't read.";
  }
  return out;
}

// An unknown count and a count of 0 both give the plain label; 1 gives "1 comment" and 3 gives "3
// comments".
std::string team_row_text(std::optional<size_t> comments) {
  std::string out = std::string(kTeamGlyph) + " Shared with your team";
  // The std::string is needed here because two character pointers can't be added; in the next line
  // to_string already supplies one.
  if (comments && *comments == 1) out += std::string(kDot) + "1 comment";
  if (comments && *comments >= 2) out += kDot + std::to_string(*comments) + " comments";
  return out;
}

std::string share_row_text(const util::json::Value& summary, int64_t now) {
  // A missing count reads as 0, and below 1 the row ends after the time.
  const int64_t comments = graph::json_int(summary, "comments").value_or(0);
  // The newline makes one selectable row of two text lines, the subject above the owner and the
  // time.
  std::string out = graph::json_str(summary, "subject") + "\n" +
                    graph::json_str(summary, "owner_name") + kDot +
                    ago_text(graph::json_int(summary, "updated").value_or(0), now);
  if (comments >= 1) out += kDot + std::to_string(comments) + " \xf0\x9f\x92\xac";
  return out;
}

}  // namespace ui::team_ui
