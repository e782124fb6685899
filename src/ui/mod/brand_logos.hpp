// Whether a message's sender shows a brand logo, for the views that paint
// the sender.
#pragma once

#include "store/records.hpp"
#include "ui/brand/logos.hpp"

namespace ui::mod {

struct App;

// None when the setting "bimi" is exactly "0"; otherwise the logo cache's
// answer for the message and its mailbox (none when the mailbox isn't
// loaded).
brand::ShownLogoRef brand_logos_enabled(App& app, const store::Message& message);
// The setting "bimi": on unless exactly "0".
bool brand_logos_on(const App& app);

}  // namespace ui::mod
