// The body of the "Share with your team" window: the subject, who can read
// the conversation, the note and the Share button. Its host is
// ui::team_ui::show_team_window (src/ui/team_view), which keeps the form in
// App::team and starts the share when `share` goes up.
#pragma once

#include <string>

#include "ui/theme/palette.hpp"

namespace ui::dialogs {

// `domains` are the user's work domains joined with ", " (possibly empty:
// the sentence keeps its gap). Raises `share` when Share is pressed.
void team_share_body(const std::string& subject, const std::string& domains, theme::Color secondary,
                     std::string& note, bool& share);

// The sentence under the subject.
std::string team_share_audience(const std::string& domains);

}  // namespace ui::dialogs
