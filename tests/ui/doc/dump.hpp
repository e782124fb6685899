// A readable, stable text form of a Document, so that tests and fixtures can
// compare whole documents at a glance.
#pragma once

#include <string>

#include "ui/doc/document.hpp"

namespace ui::doc::testing {

std::string dump(const Document& doc);
std::string dump_blocks(const std::vector<Block>& blocks, int indent = 0);

}  // namespace ui::doc::testing
