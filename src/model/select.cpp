#include "model/select.hpp"

#include <array>
#include <system_error>

#include <unistd.h>

#include "util/json.hpp"

namespace model {

std::optional<Outgoing> read_scheduled_outgoing(std::string_view outgoing_json) {
  util::Result<Outgoing> read = util::json::from_json<Outgoing>(outgoing_json);
  if (!read.ok()) return std::nullopt;
  return std::move(read).value();
}

std::pair<size_t, size_t> prefetch_stretch(size_t selected, size_t count) {
  size_t begin = selected >= 3 ? selected - 3 : 0;
  size_t end = std::min(count, selected + 8);
  return {std::min(begin, end), end};
}

std::vector<std::filesystem::path> find_program_file(const std::filesystem::path& folder,
                                                     std::string_view program) {
  // Installed command-line tools are files named like the program itself
  // (npm and the installers put a plain file or a link to one in the folder).
  constexpr std::array<std::string_view, 1> kSuffixes{""};
  std::vector<std::filesystem::path> found;
  if (program.empty()) return found;
  for (std::string_view suffix : kSuffixes) {
    std::filesystem::path candidate = folder / (std::string(program) + std::string(suffix));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    if (::access(candidate.c_str(), X_OK) != 0) continue;
    found.push_back(std::move(candidate));
  }
  return found;
}

}  // namespace model
