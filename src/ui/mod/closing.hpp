// The main window's close while compose windows hold unsaved work: each of
// them asks "Discard this message?" as its own close does, and the window
// closes once every one was discarded (or sent); Keep editing in any calls
// the close off. A signal from the session has no one to ask: the work is
// kept as drafts instead. The host's loop calls these; the compose windows
// draw the question (ui/compose_ui).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui::mod {

struct App;

struct CloseState {
  bool waiting = false;         // a close waits for the compose windows' answers
  std::vector<uint64_t> asked;  // the windows the close put the question to
};

// The window was asked to close: true when it may close now.
bool ask_to_close(App& app);
// Each frame: true when a waiting close has all its answers and may go on.
bool close_answered(App& app);
// Keeps every compose window's unsaved work as a draft (and a file), for a
// close without anyone to ask. Answers how many were kept.
size_t keep_compose_work(App& app);

}  // namespace ui::mod
