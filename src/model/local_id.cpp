/*
 * Builds ids from a fixed prefix and the given times, then numbers them until one is free.
 */
#include "model/local_id.hpp"

namespace model {
namespace {

std::string first_free(const std::string& base, const IdTaken& taken) {
  if (!taken || !taken(base)) return base;
  // Counting starts at 2 because the bare id is the first: with local-t50 and local-t50-2 taken,
  // the result is local-t50-3. With an empty `taken` nothing can be asked, and the bare id has
  // already been returned.
  for (uint64_t n = 2;; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace

bool is_local_id(std::string_view id) { return id.substr(0, 6) == "local-"; }

std::string new_local_task_id(int64_t created, const IdTaken& taken) {
  return first_free("local-t" + std::to_string(created), taken);
}

std::string new_local_contact_id(int64_t created, const IdTaken& taken) {
  return first_free("local-c" + std::to_string(created), taken);
}

std::string new_local_event_id(int64_t start, int64_t created, const IdTaken& taken) {
  return first_free("local-" + std::to_string(start) + "-" + std::to_string(created), taken);
}

}  // namespace model
