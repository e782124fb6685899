// The small enumerations several records share. Each is one byte whose
// number is its position; the local store keeps that number in integer
// columns, and JSON spells the variant's name.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "util/json.hpp"

namespace model {

// The follow-up flag of a message.
enum class FlagStatus : uint8_t { None, Flagged, Complete };
enum class Importance : uint8_t { Low, Normal, High };
// How a message to send relates to the message it answers.
enum class ReplyKind : uint8_t { Reply, ReplyAll, Forward };
// The user's own answer to a meeting.
enum class EventResponse : uint8_t { None, Organizer, Accepted, Tentative, Declined, NotResponded };

inline constexpr std::array<std::string_view, 3> kFlagStatusNames{"None", "Flagged", "Complete"};
inline constexpr std::array<std::string_view, 3> kImportanceNames{"Low", "Normal", "High"};
inline constexpr std::array<std::string_view, 3> kReplyKindNames{"Reply", "ReplyAll", "Forward"};
inline constexpr std::array<std::string_view, 6> kEventResponseNames{
    "None", "Organizer", "Accepted", "Tentative", "Declined", "NotResponded"};

std::string_view to_string(FlagStatus v);
std::string_view to_string(Importance v);
std::string_view to_string(ReplyKind v);
std::string_view to_string(EventResponse v);

// The number the local store keeps for a value.
template <class E>
constexpr int64_t to_store_number(E v) {
  return static_cast<int64_t>(v);
}

// Reading numbers back from store rows. Numbers outside the known range come
// from older or foreign rows; they fall back to the column's neutral value
// instead of failing the whole row.
FlagStatus flag_status_from_store(int64_t n);        // unknown: None
Importance importance_from_store(int64_t n);         // 0 Low, 2 High, anything else Normal
EventResponse event_response_from_store(int64_t n);  // 0..5, anything else None

}  // namespace model

namespace util::json {

template <>
struct Codec<model::FlagStatus> {
  static void write(Writer& w, model::FlagStatus v);
  static Result<model::FlagStatus> read(const Value& v);
};
template <>
struct Codec<model::Importance> {
  static void write(Writer& w, model::Importance v);
  static Result<model::Importance> read(const Value& v);
};
template <>
struct Codec<model::ReplyKind> {
  static void write(Writer& w, model::ReplyKind v);
  static Result<model::ReplyKind> read(const Value& v);
};
template <>
struct Codec<model::EventResponse> {
  static void write(Writer& w, model::EventResponse v);
  static Result<model::EventResponse> read(const Value& v);
};

}  // namespace util::json
