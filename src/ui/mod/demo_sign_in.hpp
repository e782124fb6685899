// Signing in to Microsoft 365 while the demo data shows. The demo's engine
// has no Microsoft 365 client, so the sign-in runs on a thread of its own
// over a client made for it and reports on a channel of its own; the window
// switches to Microsoft 365 (saves the mode, rebuilds) only once it has
// succeeded, and a cancelled or failed one leaves the demo as it was.
#pragma once

#include "ui/mod/app.hpp"

namespace ui::mod {

// Starts the sign-in: the browser's, or with a device code. The sign-in
// window opens on its first step.
void start_demo_sign_in(App& app, bool device_code);
// Once a frame: what the sign-in reported since. A completed sign-in saves
// the Microsoft 365 mode and asks for the rebuild; a failed one is told as
// the engine's would be.
void take_demo_sign_in_reports(App& app);
// Stops waiting for the browser and drops whatever the attempt says later.
void cancel_demo_sign_in(App& app);

}  // namespace ui::mod
