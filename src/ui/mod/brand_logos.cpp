#include "ui/mod/brand_logos.hpp"

#include "store/store.hpp"
#include "ui/mod/app.hpp"

namespace ui::mod {

bool brand_logos_on(const App& app) {
  if (!app.store) return true;
  const auto v = store::get_setting(*app.store, "bimi");
  return !(v && *v == "0");
}

brand::ShownLogoRef brand_logos_enabled(App& app, const store::Message& message) {
  if (!app.logo_cache || !brand_logos_on(app)) return nullptr;
  std::optional<store::Mailbox> mailbox;
  for (const auto& m : app.mailboxes)
    if (m.id == message.mailbox_id) {
      mailbox = m;
      break;
    }
  return brand::request_logo(*app.logo_cache, message, mailbox);
}

}  // namespace ui::mod
