// A change the user, a rule, a timer or an agent makes, applied to the cache
// at once so every view shows it before any server has seen it. The same
// Op is then queued (queue.hpp) only when this succeeded.
#pragma once

#include <string>
#include <vector>

#include "model/op.hpp"
#include "store/store.hpp"

namespace store {

// Applies the operation in one immediate transaction: it takes effect whole,
// folder counts included, or not at all. Returns the folders whose contents
// or counts changed (for a Move, the messages' folders then the destination).
Result<std::vector<std::string>> apply_op_locally(const Store& store, const model::Op& op);

// The distinct folders of the cached messages among ids, in order of first
// appearance; ids that aren't cached are skipped.
Result<std::vector<std::string>> folders_of_messages(const Store& store,
                                                     const std::vector<std::string>& ids);

}  // namespace store
