/*
 * Reads a mailbox's events, contacts and tasks from Microsoft Graph. Each read builds a path with
 * its query, lets get_all_pages collect the JSON items, and maps them to model records, passing
 * the mailbox's id along. The functions share no state and need no order of calls.
 */
#include "graph_backend/calendar.hpp"

#include "graph/address.hpp"
#include "graph/mappers.hpp"
#include "graph/time.hpp"
#include "graph_backend/reads.hpp"

namespace graph {

util::Result<std::vector<model::CalEvent>> list_events(GraphBackend& g,
                                                       const store::Mailbox& mailbox, int64_t from,
                                                       int64_t to) {
  // The Z suffix fixes the window's bounds as UTC; the outlook.timezone preference separately sets
  // the zone of the times in the answer. $top is a page size, not a limit on the result.
  TV_ASSIGN(auto items,
            get_all_pages(g,
                          mailbox_base(mailbox) + "/calendarView?startDateTime=" +
                              format_graph_time(from) + "Z&endDateTime=" + format_graph_time(to) +
                              "Z&$top=250&$select=id,subject,location,start,end,isAllDay,"
                              "organizer,attendees,bodyPreview,responseStatus,showAs,"
                              "isOnlineMeeting,onlineMeeting,type,categories",
                          {"outlook.timezone=\"UTC\""}));
  std::vector<model::CalEvent> events;
  events.reserve(items.size());
  for (const auto& item : items) events.push_back(event_from_json(item, mailbox.id));
  return events;
}

util::Result<std::vector<model::Contact>> list_contacts(GraphBackend& g,
                                                        const store::Mailbox& mailbox) {
  // Graph leaves out fields not named in $select, so a newly mapped field must be added here too.
  TV_ASSIGN(auto items, get_all_pages(g, mailbox_base(mailbox) +
                                             "/contacts?$top=500&$select=id,displayName,"
                                             "emailAddresses,companyName,jobTitle,businessPhones,"
                                             "mobilePhone,personalNotes"));
  return parse_contacts(items, mailbox.id);
}

util::Result<std::optional<std::vector<model::Task>>> list_tasks(GraphBackend& g,
                                                                 const store::Mailbox& mailbox) {
  // An empty optional, unlike an empty vector, which means the user has no tasks.
  if (mailbox.kind != store::MailboxKind::Primary) return std::optional<std::vector<model::Task>>();
  TV_ASSIGN(auto lists, get_all_pages(g, "/me/todo/lists"));
  std::vector<model::Task> tasks;
  for (const auto& list : lists) {
    // Kept unescaped for the task, since upsert_task and delete_task escape it themselves when
    // building a path.
    const std::string list_id = json_str(list, "id");
    TV_ASSIGN(auto items,
              get_all_pages(g, "/me/todo/lists/" + path_segment(list_id) + "/tasks?$top=100"));
    for (const auto& item : items) tasks.push_back(task_from_json(item, mailbox.id, list_id));
  }
  return std::optional<std::vector<model::Task>>(std::move(tasks));
}

}  // namespace graph
