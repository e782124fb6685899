/*
 * Turns one cached message into a JSON object for sharing, reading the body from the store and
 * charging its HTML to the caller's running budget.
 */
#include "ui/team_ui/share_json.hpp"

#include <algorithm>

#include "store/bodies.hpp"
#include "util/json_tree.hpp"
#include "util/unicode.hpp"

namespace ui::team_ui {

namespace {

std::string names(const store::Message& m) {
  std::string out;
  auto add = [&out](const std::vector<model::Recipient>& list) {
    for (const auto& r : list) {
      if (!out.empty()) out += ", ";
      out += r.name.empty() ? r.address : r.name;
    }
  };
  add(m.to);
  add(m.cc);
  return out;
}

}  // namespace

util::json::Value share_message_json(const store::Store& store, const store::Message& message,
                                     size_t& budget, util::Zone zone) {
  using namespace util::json;
  std::optional<store::MessageBody> body;
  if (auto read = store::get_body(store, message.id); read.ok()) body = std::move(*read);

  std::string html;
  // HTML that doesn't fit is left out whole, never cut, and costs nothing. From 1,000,000, three
  // bodies of 300,000 leave 100,000; one of 150,000 then goes without, and a later one of 90,000
  // still fits. The size test also keeps the unsigned subtraction from wrapping.
  if (body && body->is_html && body->content.size() <= std::min(budget, kMessageHtmlLimit)) {
    html = body->content;
    budget -= html.size();
  }
  const std::string& name = message.from_name.empty() ? message.from_addr : message.from_name;
  std::string text;
  // A missing or blank body text falls back to the preview.
  if (body && !util::trim_white_space(body->text).empty())
    text = body->text;
  else
    text = message.preview;

  Value out = make_object();
  set_member(out, "from", make_string(name + " <" + message.from_addr + ">"));
  set_member(out, "to", make_string(names(message)));
  set_member(out, "date", make_string(util::full_date_text(zone, message.received)));
  set_member(out, "text", make_string(text));
  set_member(out, "html", make_string(html));
  return out;
}

}  // namespace ui::team_ui
