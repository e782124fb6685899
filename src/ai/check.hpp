// The command-line check of the assistant's connection ("ai-check").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace ai {

// The hand-over for "--engine" with another engine: none when the id reads
// as the gateway, else the other engine's check of that id and model.
using EngineCheck = std::function<std::optional<util::Status>(
    std::string_view engine_id, const std::optional<std::string>& model)>;

// One line of a check: the label padded to nine columns, then the value,
// written and flushed to standard output.
void print_check_line(std::string_view label, std::string_view value);

// Prints the gateway, its models and one timed reply to standard output.
util::Status run_ai_check(const std::vector<std::string>& args, const EngineCheck& engine_check);

}  // namespace ai
