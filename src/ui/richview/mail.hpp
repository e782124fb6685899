// The reading pane and the message tab: the header of an open message
// (subject, sender block, notices, attachments) over its scrolling body, and
// the states of the body area. Rows record what was clicked; the header
// applies the requests once its sender block is drawn.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "store/records.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/palette.hpp"

namespace ui::mail {

// The requests the header's rows leave for it in one frame.
struct HeaderRequests {
  std::optional<std::string> tag_to_show;  // empty: open the tag picker
  std::optional<std::string> tag_to_remove;
  bool summary_offered = false;
  bool summary_requested = false;
  std::string summary_engine;  // named in the offer's hover text
};

void reading_pane(mod::App& app);
void message_tab(mod::App& app, const std::string& message_id);
void reading_pane_header(mod::App& app, const store::Message& message, bool with_reply_buttons);
void message_body_area(mod::App& app, const store::Message& message, const store::MessageBody* body,
                       theme::Color secondary, theme::Color error);

void header_notice(const std::string& text, theme::Color color);
void attachment_row(mod::App& app, const store::Message& message,
                    const std::vector<model::Attachment>& attachments, bool indent);
void reply_buttons(mod::App& app, const store::Message& message, bool reversed, bool compact);
void tag_chip(const std::string& category, theme::Color color, HeaderRequests& requests);
void quick_copy_button(mod::App& app, const std::string& kind, const std::string& text);
// The initials avatar of a name as a disc.
void initials_avatar(ImDrawList* dl, ImVec2 centre, float radius, const std::string& name);

// Applies the tag requests of one header drawing.
void apply_tag_requests(mod::App& app, const store::Message& message,
                        const HeaderRequests& requests);

// A message and body read from the store once per change of the store.
const reading::StoredMessage& stored_message(mod::App& app, const std::string& message_id);

}  // namespace ui::mail
