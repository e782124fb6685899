// The two columns of the Settings window's Snippets page: the list of the
// user's own snippets with "New snippet", and the editor of the selected one.
// They change the page's list in place and set its changed flag; the page
// saves the list when the flag is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings/snippets.hpp"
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

}  // namespace ui::assist
