// Starting and ending a search of the live list: the location shown before
// the search is kept and comes back when the search ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/mod/message_list.hpp"

namespace ui::mod {

struct App;

enum class SearchScope { ThisFolder = 0, ThisMailbox = 1, AllMailboxes = 2 };
// "This folder", "This mailbox", "All mailboxes".
const char* search_scope_label(SearchScope scope);

// The location a search of `text` shows, built from the location it replaces.
model::ListSource search_location(const SavedLocation& saved, SearchScope scope,
                                  const std::string& text);

// Shows the results for the list's search text over the location saved at
// the first keystroke; blank text ends the search instead. Answers the
// reload's milliseconds, or nothing when the search ended.
std::optional<int64_t> run_search(ListModel& m, const ListContext& cx, SearchScope scope);
// Empties the text and brings the saved location back, when there is one.
void end_search(ListModel& m, const ListContext& cx);

// Why a search text finds nothing that the count alone wouldn't say: the
// sentence of a text that doesn't parse, or the operator that isn't known.
std::optional<std::string> search_problem(const std::string& text);

// "50 results in 4 ms"; "200+ results in 4 ms" while the rest is read.
std::string search_status(const ListModel& m, int64_t ms);

// The same on the App's live list, with the status line and counts.
void run_search(App& app);
void end_search(App& app);

// Runs the search a menu or a view asked for (`menus.search_request`): the
// Mail view shown, the text in the search box, its scope, the results.
void take_search_request(App& app);

}  // namespace ui::mod
