/*
 * Swaps the live list between its normal location and search results. The App-level calls go
 * through with_live_list to the ListModel-level ones, then refresh the counts and, for a search
 * that ran, set the status line. A set saved_location marks a search as showing: the first run
 * fills it, later runs build on it, and ending the search restores and clears it. The search text
 * and scope must be in place before run_search, which reads both.
 */
#include "ui/mod/search.hpp"

#include <algorithm>

#include "query/parse.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/mod/workspace.hpp"

namespace ui::mod {

const char* search_scope_label(SearchScope scope) {
  switch (scope) {
    case SearchScope::ThisFolder:
      return "This folder";
    case SearchScope::ThisMailbox:
      return "This mailbox";
    case SearchScope::AllMailboxes:
      break;
  }
  return "All mailboxes";
}

model::ListSource search_location(const SavedLocation& saved, SearchScope scope,
                                  const std::string& text) {
  model::ListSource::Search search{text, std::nullopt, std::nullopt};
  // A folder search sets both the mailbox and the folder. When the saved source isn't a folder,
  // ThisFolder narrows to the mailbox alone.
  if (scope != SearchScope::AllMailboxes) search.mailbox = saved.mailbox;
  if (scope == SearchScope::ThisFolder)
    if (const auto* folder = std::get_if<model::ListSource::Folder>(&saved.source.value))
      search.folder = folder->id;
  return model::ListSource{std::move(search)};
}

namespace {
bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}
}  // namespace

std::optional<int64_t> run_search(ListModel& m, const ListContext& cx, SearchScope scope) {
  if (blank(m.search_text)) {
    end_search(m, cx);
    return std::nullopt;
  }
  // A refined search keeps the location saved at its first keystroke, so it
  // never searches inside the previous results.
  if (!m.saved_location)
    m.saved_location = SavedLocation{m.list_source, m.list_title, m.current_mailbox};
  m.list_source = search_location(*m.saved_location, scope, m.search_text);
  m.list_title = "Search results";
  const auto started = std::chrono::steady_clock::now();
  reload_in_steps(m, cx);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               started)
      .count();
}

void end_search(ListModel& m, const ListContext& cx) {
  m.search_text.clear();
  // With no search showing, only the text is emptied and nothing is reloaded.
  if (!m.saved_location) return;
  m.list_source = m.saved_location->source;
  m.list_title = m.saved_location->title;
  m.current_mailbox = m.saved_location->mailbox;
  m.saved_location.reset();
  reload_in_steps(m, cx);
}

void run_search(App& app) {
  const auto began = std::chrono::steady_clock::now();
  std::optional<int64_t> ms;
  with_live_list(app, [&](ListModel& m, const ListContext& cx) {
    ms = run_search(m, cx, app.mail_views.search_scope);
  });
  refresh_list_counts(app);
  if (!ms) return;
  // Only an empty result is looked into, so a text that found messages shows its count.
  const auto problem =
      app.list.messages.empty() ? search_problem(app.list.search_text) : std::nullopt;
  app.status = problem ? *problem : search_status(app.list, *ms);
  app.search_began = began;
}

std::optional<std::string> search_problem(const std::string& text) {
  auto parsed = query::parse(text);
  if (!parsed.ok()) return parsed.error().message();
  return query::unknown_operator(text);
}

std::string search_status(const ListModel& m, int64_t ms) {
  std::string n = std::to_string(m.messages.size());
  if (m.rest_pending) n += "+";
  return n + " results in " + std::to_string(ms) + " ms";
}

void take_search_request(App& app) {
  auto request = std::move(app.menus.search_request);
  // Moving from an optional leaves it engaged, so without the reset the request would run again at
  // the next call.
  app.menus.search_request.reset();
  if (!request) return;
  show_surface(app, 0);
  live_list(app).search_text = request->first;
  // A number out of range is pulled to the nearest scope: 5 becomes 2, AllMailboxes; -1 becomes 0,
  // ThisFolder.
  app.mail_views.search_scope = static_cast<SearchScope>(std::clamp(request->second, 0, 2));
  run_search(app);
}

void end_search(App& app) {
  with_live_list(app, [](ListModel& m, const ListContext& cx) { end_search(m, cx); });
  refresh_list_counts(app);
}

}  // namespace ui::mod
