// The main window's modal windows: the standard dialog window, and the host
// that draws every one of them once per frame in a fixed order, carries out
// their results and clears their requests in the App.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/mod/app.hpp"

namespace ui::dialogs {

// Begins a dialog window titled `title`: centred on the main window, kept
// inside its area less 6 points on each side, at least 200 x 160 points,
// with a close button bound to `open`. `size` is the default size (a zero
// height: width only); `extra_flags` are further toolkit window flags. Call
// ImGui::End() after it whatever it returns.
bool modal_window(const char* title, bool* open, float width, float height = 0,
                  int extra_flags = 0);

// Whether Escape closes the window being drawn: pressed this frame while it
// (or a window inside it) has the keyboard, and taken by nobody before, such
// as a field that answers it. Takes the press. Call it after the window's
// body.
bool escape_closes();

// The windows other modules add, drawn after this host's own, in the order
// they were added.
std::vector<std::function<void(mod::App&)>>& later_windows();

// Every modal window of the main window, in order. Run once per frame after
// the panes.
void show_dialogs(mod::App& app);

// Whether a window that blocks the main window is open or asked for: the
// mail keys wait while it is, so none acts on the messages behind it.
bool modal_open(const mod::App& app);

// The host's last step, once the frame is drawn: a rebuild of the whole App
// when one was asked for.
void finish_frame(std::unique_ptr<mod::App>& app, const mod::StartOptions& options);

// "Permanently delete?": the items of the request over all its mailboxes.
size_t permanent_delete_count(const std::vector<mod::MailboxGroup>& groups);
// The confirmation's sentence, with that count.
std::string permanent_delete_text(const std::vector<mod::MailboxGroup>& groups);
enum class Answer { Undecided, Yes, No };
// Carries out the permanent-delete answer: Yes deletes, No drops the request.
void answer_permanent_delete(mod::App& app, Answer answer);

// "Remove mailbox?": the name shown (empty when the mailbox is gone), and the
// removal itself: its shared mailboxes' accounts and caches, its own account,
// cache and row, its favourites, the view when it showed one of its folders.
std::string remove_mailbox_name(const mod::App& app, int64_t mailbox_id);
void remove_mailbox(mod::App& app, int64_t mailbox_id);

}  // namespace ui::dialogs
