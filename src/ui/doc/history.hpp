// The one-line summary that stands for a folded history of quoted messages.
#pragma once

#include <string>
#include <vector>

#include "ui/doc/document.hpp"

namespace ui::doc {

// "From: sender · date" when the first history blocks name them, else their
// first meaningful line, else "Earlier messages"; at most 80 characters.
std::string fold_history(const std::vector<Block>& history);

}  // namespace ui::doc
