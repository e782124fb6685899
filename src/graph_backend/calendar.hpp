// Calendar, contacts and To Do reads of a Microsoft 365 mailbox.
#pragma once

#include <optional>
#include <vector>

#include "graph_client/client.hpp"
#include "model/event.hpp"
#include "model/task.hpp"
#include "store/records.hpp"

namespace graph {

// Every occurrence the calendar view gives for [from, to), times in UTC.
util::Result<std::vector<model::CalEvent>> list_events(GraphBackend& g,
                                                       const store::Mailbox& mailbox, int64_t from,
                                                       int64_t to);
util::Result<std::vector<model::Contact>> list_contacts(GraphBackend& g,
                                                        const store::Mailbox& mailbox);
// Nothing for a mailbox other than the user's own: To Do lists are the
// signed-in user's.
util::Result<std::optional<std::vector<model::Task>>> list_tasks(GraphBackend& g,
                                                                 const store::Mailbox& mailbox);

}  // namespace graph
