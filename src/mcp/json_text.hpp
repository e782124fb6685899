// The text of a JSON value as nlohmann::json's dump(indent, ' ', false,
// replace) writes it, byte for byte, written faster: an answer's text is
// tens of kilobytes, written twice (the indented text, then the whole answer
// with that text escaped inside it), and nlohmann's writer decodes every byte
// of every string on its own. Strings that aren't valid UTF-8 are left to
// nlohmann's writer, which replaces what it can't decode.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace mcp {

// indent < 0: compact; otherwise that many spaces a level, members and
// items one a line.
std::string json_text(const nlohmann::json& value, int indent = -1);

}  // namespace mcp
