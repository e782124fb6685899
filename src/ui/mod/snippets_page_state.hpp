// What the Settings window's Snippets page keeps between frames.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/snippets.hpp"

namespace ui::mod {

// A folder dialog of the desktop's, running beside the window.
struct FolderPick;
// The question whether the desktop portal's folder chooser answers.
struct PortalProbe;

struct SnippetsPageState {
  // The user's own snippets, read when the page is first drawn.
  std::optional<std::vector<settings::Snippet>> list;
  size_t selected = 0;
  // The team folder box, as typed.
  std::string team_dir_text;
  // The team folder's snippets, for the setting's value they were read for;
  // none: read the folder again.
  std::optional<std::vector<settings::Snippet>> team_list;
  std::string team_read_for;
  std::chrono::steady_clock::time_point team_read_at;
  // The fallback folder dialog's command (none: the desktop has none),
  // found once.
  std::optional<std::optional<std::vector<std::string>>> picker_command;
  std::shared_ptr<FolderPick> picking;
  // Whether the desktop portal answers, asked once beside the window; none
  // while not known.
  std::optional<bool> portal_answers;
  std::shared_ptr<PortalProbe> portal_probe;
};

}  // namespace ui::mod
