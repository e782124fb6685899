// Finding the signature a mail program has been adding, from the documents
// of the user's recent sent messages (newest first). Signature markers the
// document builder found win; without two that agree, the longest ending of
// at most 8 blocks that enough messages share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/doc/document.hpp"

namespace ui::sigs {

// The text two endings are compared by: each block's text with every run of
// white space made one blank, the blocks joined by line feeds.
std::string ending_text(const std::vector<doc::Block>& blocks, size_t from);

struct DetectedSignature {
  size_t document = 0;  // where the blocks were taken from
  std::vector<doc::Block> blocks;
};

// Of equally frequent candidates, the one seen first in list order wins.
// None with fewer than two documents or nothing repeated enough.
std::optional<DetectedSignature> detect_signature(const std::vector<doc::Document>& documents);

}  // namespace ui::sigs
