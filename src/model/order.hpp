// The shared orders in which folders, names, tags, messages, events and the
// other lists of the program are shown or processed.
//
// Every order here is a strict less-than relation for a stable sort: elements
// with equal keys keep the order their caller gave them. Keys are derived
// afresh at every comparison and never stored in the records. The relations
// read only the members they name, so the templates accept any record that
// has them (store, settings and feature records alike) and this module never
// includes a higher one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/json.hpp"
#include "util/unicode.hpp"

namespace model {

namespace detail {
// Lets one relation serve lists of values, of pointers and of
// std::reference_wrapper alike.
template <class T>
const T& deref(const T& v) {
  return v;
}
template <class T>
const T& deref(const T* v) {
  return *v;
}
template <class T>
const T& deref(T* v) {
  return *v;
}
template <class T>
const T& deref(const std::reference_wrapper<T>& v) {
  return v.get();
}
}  // namespace detail

// Stable sort of a list by a relation over a projection of its elements.
template <class T, class Proj, class Less>
void stable_sort_by(std::vector<T>& list, Proj proj, Less less) {
  std::stable_sort(list.begin(), list.end(),
                   [&](const T& a, const T& b) { return less(proj(a), proj(b)); });
}

// ---- Folders -------------------------------------------------------------

// "inbox" 0, "drafts" 1, "sentitems" 2, "deleteditems" 3, "archive" 4,
// "junkemail" 5, "outbox" 6; absent or anything else (compared whole, byte
// for byte, with case) 10.
int32_t well_known_rank(const std::optional<std::string>& well_known);
int32_t well_known_rank(std::optional<std::string_view> well_known);

struct FolderSortKey {
  int32_t rank = 10;
  std::string lowered_name;  // util::to_lower of the display name
};

bool folder_key_less(const FolderSortKey& a, const FolderSortKey& b);

// Reads `well_known` (optional text) and `name` (text).
template <class F>
FolderSortKey folder_sort_key(const F& folder) {
  return {well_known_rank(folder.well_known), util::to_lower(folder.name)};
}

// The folder order: well-known folders in rank order, then the others by
// lowered name. Takes folders, pointers to folders or reference wrappers.
template <class F>
bool folder_less(const F& a, const F& b) {
  return folder_key_less(folder_sort_key(detail::deref(a)), folder_sort_key(detail::deref(b)));
}

template <class F>
void sort_folders(std::vector<F>& folders) {
  std::stable_sort(folders.begin(), folders.end(),
                   [](const F& a, const F& b) { return folder_less(a, b); });
}

// ---- Names and tags ------------------------------------------------------

// True when the full lower-casing of a sorts before that of b, compared as
// UTF-8 bytes (a proper prefix first).
bool name_less_nocase(std::string_view a, std::string_view b);

// A tag name without one trailing " category" (tested byte for byte, before
// lowering), lowered.
std::string category_key(std::string_view name);
// The category order on two bare tag names.
bool category_less(std::string_view a, std::string_view b);

// Sorts (id, display name) pairs, such as chat models and shared mailboxes,
// by the name order of their second texts.
void sort_by_name_nocase(std::vector<std::pair<std::string, std::string>>& pairs);

// Sorts records by the name order of one text member, e.g.
// sort_by_member_nocase(tags, &Tag::name) or (contacts, &Contact::display_name).
template <class T, class M>
void sort_by_member_nocase(std::vector<T>& list, M T::*member) {
  stable_sort_by(
      list, [member](const T& t) -> std::string_view { return t.*member; }, name_less_nocase);
}

// Sorts tag records (any type with a text `name`) by the category order.
template <class T>
void sort_categories(std::vector<T>& tags) {
  stable_sort_by(
      tags, [](const T& t) -> std::string_view { return t.name; }, category_less);
}

// ---- Messages and events -------------------------------------------------

// The wake key of a message: the `woke` time of its entry in the snooze map
// (a map from message id to an entry with an optional `woke`), else 0.
template <class Map, class M>
int64_t wake_key(const Map& snooze_by_message, const M& message) {
  if (snooze_by_message.empty()) return 0;
  auto it = snooze_by_message.find(message.id);
  if (it == snooze_by_message.end() || !it->second.woke) return 0;
  return *it->second.woke;
}

// Messages back from snooze first, the most recently woken first.
template <class Map, class M>
bool wake_time_less(const Map& snooze_by_message, const M& a, const M& b) {
  return wake_key(snooze_by_message, b) < wake_key(snooze_by_message, a);
}

template <class M, class Map>
void sort_by_wake_time(std::vector<M>& messages, const Map& snooze_by_message) {
  std::stable_sort(messages.begin(), messages.end(),
                   [&](const M& a, const M& b) { return wake_time_less(snooze_by_message, a, b); });
}

// Messages (anything with `received`) newest first.
template <class M>
void sort_items_latest_first(std::vector<M>& messages) {
  std::stable_sort(messages.begin(), messages.end(),
                   [](const M& a, const M& b) { return b.received < a.received; });
}

// Messages oldest first: a conversation in the order it was written.
template <class M>
void sort_by_time(std::vector<M>& messages) {
  std::stable_sort(messages.begin(), messages.end(),
                   [](const M& a, const M& b) { return a.received < b.received; });
}

// Events (anything with `start`) earliest first.
template <class E>
void sort_items_by_time(std::vector<E>& events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const E& a, const E& b) { return a.start < b.start; });
}

// Events found in mail: earlier start first, at the same start the higher
// score first.
bool upcoming_less(int64_t start_a, int32_t score_a, int64_t start_b, int32_t score_b);

// Texts in the byte order of their UTF-8 form, no case folding.
void sort_strings(std::vector<std::string>& texts);

// Busy intervals (start, end): by start, then by end.
void sort_intervals(std::vector<std::pair<int64_t, int64_t>>& intervals);

// Rows of an Upcoming day: all-day rows (timed flag 0) first, then by start.
bool day_row_less(int64_t timed_a, int64_t start_a, int64_t timed_b, int64_t start_b);

// Calendar day layout: earlier start first; at the same start the longer
// event (start - end smaller) first.
bool event_layout_less(int64_t start_a, int64_t end_a, int64_t start_b, int64_t end_b);

// Sorts positions into a list of events (values, pointers or reference
// wrappers with `start` and `end`); only the positions move.
template <class E>
void sort_event_indices(std::vector<size_t>& positions, const std::vector<E>& events) {
  std::stable_sort(positions.begin(), positions.end(), [&](size_t i, size_t j) {
    const auto& a = detail::deref(events[i]);
    const auto& b = detail::deref(events[j]);
    return event_layout_less(a.start, a.end, b.start, b.end);
  });
}

// ---- Rules, paths, quick copies, batch responses, palette, models --------

// A rule's "sequence" member when it is a JSON integer within the signed
// 64-bit range; 0 otherwise (missing, null, text, fraction or exponent,
// out of range, or the rule is not an object).
int64_t sequence_key(const util::json::Value& rule);
int64_t sequence_key(const nlohmann::json& rule);

void sort_rules_by_sequence(std::vector<util::json::Value>& rules);
void sort_rules_by_sequence(std::vector<nlohmann::json>& rules);

// Paths component by component: the root, then ".", then "..", then names
// in byte order (case matters); a proper prefix of components first.
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b);
void sort_paths(std::vector<std::filesystem::path>& paths);

// Quick-copy kinds by their numbers: Code 0, Reference 1, Phone 2, Email 3,
// IP 4, Tracking 5, Link 6. Over one span: Link, Email, Tracking, IP, Phone,
// Reference, Code.
uint32_t kind_priority(uint8_t kind);

struct QuickCopyKeys {
  uint64_t start = 0;
  uint64_t end = 0;  // never less than start
  uint8_t kind = 0;
};

// Earlier start first; at the same start the longer span; at the same span
// the kind of lower priority number.
bool quick_copy_less(const QuickCopyKeys& a, const QuickCopyKeys& b);

// Sorts quick-copy items; keys_of gives the QuickCopyKeys of one item.
template <class T, class KeysOf>
void sort_detections(std::vector<T>& items, KeysOf keys_of) {
  stable_sort_by(items, keys_of, quick_copy_less);
}

// Batch responses (request id, status, body) by request id, ascending.
template <class Body>
void sort_batch_responses(std::vector<std::tuple<uint64_t, uint16_t, Body>>& responses) {
  using R = std::tuple<uint64_t, uint16_t, Body>;
  std::stable_sort(responses.begin(), responses.end(),
                   [](const R& a, const R& b) { return std::get<0>(a) < std::get<0>(b); });
}

// Palette results (score, entry), highest score first.
template <class Entry>
void sort_results(std::vector<std::pair<int32_t, Entry>>& results) {
  using R = std::pair<int32_t, Entry>;
  std::stable_sort(results.begin(), results.end(),
                   [](const R& a, const R& b) { return b.first < a.first; });
}

// Models (created, model id), newest first.
void sort_models_newest_first(std::vector<std::pair<int64_t, std::string>>& models);

}  // namespace model
