// News that comes between frames and may change nothing shown: the engine's
// events (a sync pass says it started, changed nothing and ended), the list
// loader's reads and the Upcoming pane's reloads and scans. The window takes it without drawing and draws only
// when something it shows moved, so an idle window syncing stays still.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace ui::mod {

struct App;

// The status line and busy marks as the last frame drew them. A pass that
// changes nothing turns them over and back within moments: a change of
// them alone is looked at again a little later and drawn only if it stayed.
struct SettledMarks {
  std::string status;
  std::set<int64_t> busy;
  std::optional<std::chrono::steady_clock::time_point> recheck_at;
};

// How long a change of the status line or the busy marks alone waits.
inline constexpr std::chrono::milliseconds kMarksSettle{200};

// A mailbox's first pass may store mail long before it sends news of it:
// the offline account seeds a mailbox while its folders are listed, and the
// pass tells only at its end, once the bodies' prefetch is done too. While
// one runs, the window looks at the cache's version this often and reads
// the folders and the list again when another connection committed.
inline constexpr std::chrono::milliseconds kFirstPassLook{100};
struct FirstPassWatch {
  std::optional<int64_t> version;  // the cache's, at the last look
  std::optional<std::chrono::steady_clock::time_point> next;
};

// Takes the engine's events and the loader's reads as a frame would; answers
// whether any of it changed what the window shows now.
bool settle_between_frames(App& app);

// A frame shows the status line and marks as they are now.
void note_marks_drawn(App& app);

// Time left until a waiting change of the status line or marks is looked at.
std::optional<std::chrono::steady_clock::duration> marks_recheck_in(const App& app);

// Once that time has come: whether the status line or marks still differ
// from what was drawn (a frame is due).
bool take_marks_recheck(App& app);

// The marks' wait, the first pass's looks and the Upcoming pane's timers
// together, as the window's loop sleeps on them: the time left until the
// first is due, and, once it is, whether what it takes changed anything
// shown (a frame is due).
std::optional<std::chrono::steady_clock::duration> between_frames_due_in(const App& app);
bool take_due_between_frames(App& app);

// A mailbox's pass ended: its sync time and last error, read again, since a
// pass that changed nothing sends no folder news.
void refresh_sync_time(App& app, int64_t mailbox_id);

}  // namespace ui::mod
