// The two columns of the Settings window's Snippets page: the list of the
// user's own snippets with "New snippet", and the editor of the selected one.
// They change the page's list in place and set its changed flag; the page
// saves the list when the flag is set. The page itself, with its "Team
// snippets" section, is drawn here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings/snippets.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/palette.hpp"

namespace ui::assist {

struct SnippetPage {
  std::vector<settings::Snippet>& list;
  size_t& selected;
  bool& changed;
  theme::Color muted, danger;  // secondary texts
};

// Appends "Snippet {n}" (n the new count) with the id "s{now}-{n}" and
// selects it.
void add_snippet(std::vector<settings::Snippet>& list, size_t& selected, int64_t now);
// Removes the selected snippet; the one before it is selected, or the first.
void delete_snippet(std::vector<settings::Snippet>& list, size_t& selected);

void snippets_editor(const SnippetPage& page);
void snippet_list(const SnippetPage& page);
void snippet_rows(const SnippetPage& page);
void snippet_editor(const SnippetPage& page);

// The page's first frame: the user's snippets with the first selected, and
// the folder box filled from `snippets_team_dir` (empty when it holds only
// white space).
void open_snippets_page(mod::App& app);
// After an edit: the list stored and the composer's cached set dropped, so
// the next compose window reads the change.
void save_snippets_page(mod::App& app, const std::vector<settings::Snippet>& list);

// The Settings window's Snippets tab, and its team folder row.
void snippets_page(mod::App& app);
void team_folder_row(mod::App& app);

}  // namespace ui::assist
