// News that comes between frames and may change nothing shown: the engine's
// events (a sync pass says it started, changed nothing and ended) and the
// list loader's reads. The window takes it without drawing and draws only
// when something it shows moved, so an idle window syncing stays still.
#pragma once

namespace ui::mod {

struct App;

// Takes the engine's events and the loader's reads as a frame would; answers
// whether any of it changed what the window shows.
bool settle_between_frames(App& app);

}  // namespace ui::mod
