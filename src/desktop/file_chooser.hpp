// The desktop portal's file chooser (org.freedesktop.portal.FileChooser on
// the session bus), for picking files or a folder with the desktop's own
// dialog. Both calls block: run them beside the interface (file_dialog.hpp
// does).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// Whether a portal with a file chooser answers on the session bus. Waits up
// to a few seconds, as the bus may start the portal on demand.
bool file_chooser_answers();

// What a dialog is asked for.
struct ChooserRequest {
  std::string title;
  bool directory = false;  // one folder, else files
  bool multiple = false;   // several files at once
};

struct Choice {
  enum class Outcome { Chosen, Cancelled, Failed };
  Outcome outcome = Outcome::Failed;
  // For Chosen: the local paths, in the dialog's order (never empty).
  std::vector<std::string> paths;
};

// Opens the portal's dialog and waits until the user closes it. A choice
// with no local file among it (another machine's) is a failure.
Choice choose(const ChooserRequest& request);

// The local path of a file: URI ("file:///srv/a%20b" is "/srv/a b"); none
// for another scheme, another host than localhost, or a path that isn't
// absolute or holds a NUL.
std::optional<std::string> path_of_file_uri(std::string_view uri);

}  // namespace desktop
