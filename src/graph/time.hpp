// The date-time texts of Microsoft Graph.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace graph {

// Unix seconds of an RFC 3339 text (with "Z" or an offset), else of the
// zone-less form read as UTC, else 0; a fraction of a second is dropped.
int64_t parse_graph_time(std::string_view text);

// UTC as "%Y-%m-%dT%H:%M:%S", without fraction or zone letter; a time whose
// date can't be written gives 1970-01-01T00:00:00.
std::string format_graph_time(int64_t unix_seconds);

}  // namespace graph
