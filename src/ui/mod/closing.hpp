// The main window's close while compose windows hold unsaved work: the
// close is refused, and each of them asks "Discard this message?" as its own
// close does. The refusal is the whole answer: nothing waits for those
// questions, so a Discard later closes that compose window alone and the
// person closes the main window again when ready. A signal from the session
// has no one to ask: the work is kept as drafts instead. The host's loop
// calls these; the compose windows draw the question (ui/compose_ui).
#pragma once

#include <cstddef>

namespace ui::mod {

struct App;

// The window was asked to close: true when it may close now.
bool ask_to_close(App& app);
// Keeps every compose window's unsaved work as a draft (and a file), for a
// close without anyone to ask. Answers how many were kept.
size_t keep_compose_work(App& app);

}  // namespace ui::mod
