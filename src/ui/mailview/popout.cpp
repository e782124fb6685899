// The message popped out into a window of its own: the same header and body
// a message tab shows. One at a time; closing it or Escape drops the request.
#include <string>
#include <utility>
#include <vector>

#include "ui/mailview/mail_view.hpp"
#include "ui/mod/mail_views.hpp"
#include "ui/richview/mail.hpp"
#include "ui/shell/shell.hpp"

namespace ui::mail {

namespace {

constexpr int kKeyEscape = 256;

void popout_source(mod::App& app, std::vector<shell::PopoutWindow>& out) {
  const auto message = mod::popout_message(app);
  if (!message) return;
  shell::PopoutWindow w;
  w.key = "popout-" + message->id;
  w.title = mod::popout_title(*message);
  w.width = 820;
  w.height = 720;
  w.margin = 0;
  const std::string id = message->id;
  w.contents = [&app, id](mod::Host&, theme::FontAtlas&, bool close_requested) {
    if (app.menus.popout_message != id) return false;
    message_tab(app, id);
    if (close_requested || shell::take_popout_key(kKeyEscape)) {
      app.menus.popout_message.reset();
      return false;
    }
    return true;
  };
  out.push_back(std::move(w));
}

}  // namespace

void install_message_popout() {
  static bool installed = false;
  if (std::exchange(installed, true)) return;
  shell::popout_sources.push_back(&popout_source);
}

}  // namespace ui::mail
