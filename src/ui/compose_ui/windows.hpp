// The compose windows: every open compose state is a pop-out window of its
// own, drawn from the App each frame, with the form and its Send.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/file_chooser.hpp"
#include "ui/compose/state.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/fonts.hpp"

namespace ui::compose {

// Adds the compose windows to the pop-outs the window shows. Call once
// before the window runs.
void install_compose_windows();

// The closed states leave the App's list: the message a closed reply
// answered loses its being-replied-to mark.
void drop_closed_compose(mod::App& app);

// One frame's requests of the form.
struct FrameRequests {
  bool send = false;
  bool send_later = false;
};
// Gives the state an open-tracking id when a request was raised, the
// connection is Microsoft 365 and read statuses are on; kept once made.
void ensure_track_id(const mod::App& app, ComposeState& state, const FrameRequests& requests);
// Send later: a valid form opens the time pop-up, an invalid one says why.
void start_send_later(ComposeState& state);
// The time pop-up's answer: Chosen schedules the message when the form is
// still valid.
void when_answered(mod::App& app, ComposeState& state, WhenOutcome outcome);
// Send: a valid form closes the window and goes to the undo-send hold.
void send_now(mod::App& app, ComposeState& state);
// Carries out one frame's requests; `outcome` is the time pop-up's answer
// this frame when it was drawn. A send while the pop-up is open is dropped.
void run_requests(mod::App& app, ComposeState& state, FrameRequests requests,
                  std::optional<WhenOutcome> outcome);

// Draws the whole form of one compose state into the current window.
void show_compose_frame(mod::App& app, theme::FontAtlas& fonts, ComposeState& state);

// The follow-up menu under the send bar's bell; drawn while open, false
// once it closed. Empty until the menus fill it.
extern std::function<bool(mod::App&, ComposeState&)> followup_menu;

// "Attach File" asks the desktop's dialog for this: several files under
// the title "Insert File".
desktop::ChooserRequest insert_file_request();
// The dialog's command where no portal answers (zenity's or kdialog's);
// none leaves a box for typed paths.
extern std::function<std::optional<std::vector<std::string>>()> insert_file_command;

// The title inside the window: the subject, or "New message" without one.
std::string bar_title(const ComposeState& state);
// What the card over a window says while files are dragged over it.
std::string drop_caption(size_t files);

}  // namespace ui::compose
