// Calendar events, contacts and directory entries, and to-do tasks cached
// per mailbox. The sync pass replaces them mailbox by mailbox; local changes
// write single records through the upserts.
#pragma once

#include <vector>

#include "model/event.hpp"
#include "model/task.hpp"
#include "store/store.hpp"

namespace store {

// Events.
Status upsert_events(const Store& store, const std::vector<model::CalEvent>& events);
// Events of the mailboxes overlapping [from, to), by start time. Unreadable rows are left out.
Result<std::vector<model::CalEvent>> events_in_range(const Store& store, int64_t from, int64_t to,
                                                     const std::vector<int64_t>& mailboxes);
Status replace_events_in_range(const Store& store, int64_t mailbox_id, int64_t from, int64_t to,
                               const std::vector<model::CalEvent>& events);
Result<model::CalEvent> read_event_row(const sql::Statement& row);

// Contacts; ids beginning "gal:" are the organisation's directory entries.
Status upsert_contacts(const Store& store, const std::vector<model::Contact>& contacts);
Result<std::vector<model::Contact>> search_contacts(const Store& store, std::string_view text);
Status replace_contacts(const Store& store, int64_t mailbox_id,
                        const std::vector<model::Contact>& contacts);
Status replace_directory_contacts(const Store& store, int64_t mailbox_id,
                                  const std::vector<model::Contact>& entries);
Result<model::Contact> read_contact_row(const sql::Statement& row);

// Tasks.
Status upsert_tasks(const Store& store, const std::vector<model::Task>& tasks);
// Open before completed, dated before undated, earlier due first, then higher importance.
Result<std::vector<model::Task>> list_tasks(const Store& store);
Status replace_tasks(const Store& store, int64_t mailbox_id, const std::vector<model::Task>& tasks);
Result<model::Task> read_task_row(const sql::Statement& row);

// Whether an event, contact or task with this id is cached, so a record made
// here can pick an id nobody holds.
enum class RecordKind { Event, Contact, Task };
Result<bool> record_id_taken(const Store& store, RecordKind kind, std::string_view id);

}  // namespace store
