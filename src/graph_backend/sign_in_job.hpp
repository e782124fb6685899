// The body of the engine's "tamsivane-signin" thread for Microsoft 365.
#pragma once

#include <functional>
#include <string>

#include "engine/engine.hpp"

namespace engine {

// Signs in by device code or in the browser, records the user's mailbox in
// the cache and reports each step as an EngineEvent followed by a repaint.
// "Sign-in cancelled" ends it without an event.
void sign_in_job(const SignInRequest& request);

// The same with the browser opener given (tests).
using BrowserOpener = std::function<bool(std::string_view address)>;
void sign_in_job(const SignInRequest& request, const BrowserOpener& open);

// Opens the sign-in address in the browser (a failure is ignored) and tells
// the window which address it was.
void open_sign_in_page(const SignInRequest& request, const BrowserOpener& open,
                       const std::string& address);

}  // namespace engine
