// "View original (HTML) in browser": the message's body as received, in a
// page whose policy lets the browser show pictures and styles but run no
// script and make no other request, written where only the user can read
// it and handed to the desktop's opener.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "store/records.hpp"
#include "ui/mod/app.hpp"
#include "util/result.hpp"

namespace ui::mail {

std::string browser_page(std::string_view subject, const store::MessageBody& body);
// "tamsivane-{}.html" with the id's first 40 letters and digits.
std::string browser_page_name(std::string_view message_id);
// The user's own folder for pages: $XDG_RUNTIME_DIR/tamsivane when that is
// usable, else a folder of mode 0700 made once in the temporary folder.
util::Result<std::filesystem::path> browser_page_folder();

// Writes the page (mode 0600, whole, renamed into place, never through a
// link) and opens it; every failure ends it silently.
void message_html_for_browser(mod::App& app, const store::Message& message);

}  // namespace ui::mail
