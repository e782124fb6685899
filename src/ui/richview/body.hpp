// The reading-pane body (banner for held-back pictures, the "Quick copy"
// strip, the body column with its signature and folded history, the footer)
// and the HTML preview other views reuse.
#pragma once

#include <string>

#include "store/records.hpp"
#include "ui/mod/app.hpp"

namespace ui::richview {

void show_message_body(mod::App& app, const store::Message& message,
                       const store::MessageBody& body);
void show_html(mod::App& app, const std::string& html, bool remote_allowed);

// Whether the message's pictures from the internet may load now.
bool pictures_allowed(mod::App& app, const store::Message& message);

}  // namespace ui::richview
