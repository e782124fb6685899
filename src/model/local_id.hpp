// Ids of records made on this computer before any server knows them. They
// all begin "local-", which is how backends and the engine tell them apart;
// once the server has created the record its own id replaces the local one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace model {

// Whether the id marks a record that so far exists only here (case-sensitive).
bool is_local_id(std::string_view id);

// Answers whether an id is already in use (in the store, or in a list at hand).
using IdTaken = std::function<bool(std::string_view)>;

// "local-t{created}" for a task, "local-c{created}" for a contact and
// "local-{start}-{created}" for an event, times in Unix seconds. Two records
// made in the same second would get the same id, so while the id is taken
// "-2", "-3", … is appended.
std::string new_local_task_id(int64_t created, const IdTaken& taken);
std::string new_local_contact_id(int64_t created, const IdTaken& taken);
std::string new_local_event_id(int64_t start, int64_t created, const IdTaken& taken);

}  // namespace model
