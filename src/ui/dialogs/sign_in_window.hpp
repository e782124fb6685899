// The "Sign in to Microsoft 365" window: draws `mod::App::actions.sign_in_progress`
// while it is present (the engine's sign-in reports move it, in
// src/ui/mod/app.cpp). The body only raises requests; the host carries them
// out after drawing.
#pragma once

#include "ui/mod/app.hpp"
#include "ui/theme/palette.hpp"

namespace ui::dialogs {

// What the body asked for in one frame.
struct SignInRequests {
  bool cancel = false;     // "Cancel"
  bool use_code = false;   // "Use a code instead"
  bool try_again = false;  // "Try again"
};

// The body for one form of the progress. `progress` is the host's copy, so
// a request carried out after drawing can't change what this frame shows.
void sign_in_body(const mod::SignInProgress& progress, const theme::Palette& palette,
                  SignInRequests& requests, mod::App& app);

// Carries out the body's requests; `closed` is the window's close button,
// which cancels as "Cancel" does. One cancel at most reaches the worker.
void apply_sign_in_requests(mod::App& app, const SignInRequests& requests, bool closed);

// The whole window while a sign-in runs; first the reports of one begun
// from the demo data.
void sign_in_window(mod::App& app);

}  // namespace ui::dialogs
