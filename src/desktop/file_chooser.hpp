// The desktop portal's file chooser (org.freedesktop.portal.FileChooser on
// the session bus), for picking a folder with the desktop's own dialog. Both
// calls block: run them beside the interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// Whether a portal with a file chooser answers on the session bus. Waits up
// to a few seconds, as the bus may start the portal on demand.
bool file_chooser_answers();

struct FolderChoice {
  enum class Outcome { Chosen, Cancelled, Failed };
  Outcome outcome = Outcome::Failed;
  // The chosen folder's path, for Chosen.
  std::string folder;
};

// Opens the portal's dialog for one folder under `title` and waits until the
// user closes it.
FolderChoice choose_folder(const std::string& title);

// The local path of a file: URI ("file:///srv/a%20b" is "/srv/a b"); none
// for another scheme, another host than localhost, or a path that isn't
// absolute or holds a NUL.
std::optional<std::string> path_of_file_uri(std::string_view uri);

}  // namespace desktop
