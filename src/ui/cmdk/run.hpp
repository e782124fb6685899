// The one place a command takes effect: the palette and the ribbon (its
// own buttons and the user's) hand it what was chosen. It runs inside the
// frame on the interface thread and does no network work itself: what needs
// a server goes to the workers as a request. No drawing here; the palette
// that calls it is src/ui/cmdk/palette.*.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "ui/mod/app.hpp"
#include "ui/mod/host.hpp"

namespace ui::cmdk {

struct CommandTarget {
  // A row of COMMANDS by its id.
  struct Command {
    std::string_view id;
  };
  struct Folder {
    std::string folder_id;  // server id
    std::string title;
    int64_t mailbox_id = 0;
  };
  // A saved search shown as a list: a tag or a smart folder.
  struct Query {
    std::string query;
    std::string title;
  };
  std::variant<Command, Folder, Query> value;
};

// Runs the target on the selection (the selected ids, else the open
// message). `new_pane` opens a folder or query in a new pane and matters
// for nothing else. An unknown id does nothing. Asks `ui` for a repaint
// after every target.
void run_command(mod::App& app, mod::Host& ui, CommandTarget target, bool new_pane);

}  // namespace ui::cmdk
