/*
 * Converts the shared enumerations to and from their JSON names and reads them from stored
 * numbers. Names are looked up by position, so each table must list them in the order of its
 * enumeration. Unknown store numbers fall back to a neutral value, while a JSON name that can't be
 * read is returned as an error.
 */
#include "model/enums.hpp"

namespace model {
namespace {

// A value cast from a number the enumeration does not know still names
// something rather than reading past the table.
template <class E, size_t N>
std::string_view name_of(E v, const std::array<std::string_view, N>& names) {
  // Importance cast from 7 is past the three names and gives the first, "Low", whereas
  // importance_from_store(7) gives Normal.
  const auto i = static_cast<size_t>(v);
  return i < N ? names[i] : names[0];
}

// The position found in the table becomes the enumeration value, and a failure is passed on with
// enum_name given to the reader.
template <class E, size_t N>
util::Result<E> read_named(const util::json::Value& v, const std::array<std::string_view, N>& names,
                           std::string_view enum_name) {
  auto index = util::json::read_enum(v, names, enum_name);
  if (!index.ok()) return std::move(index).error();
  return static_cast<E>(*index);
}

}  // namespace

std::string_view to_string(FlagStatus v) { return name_of(v, kFlagStatusNames); }
std::string_view to_string(Importance v) { return name_of(v, kImportanceNames); }
std::string_view to_string(ReplyKind v) { return name_of(v, kReplyKindNames); }
std::string_view to_string(EventResponse v) { return name_of(v, kEventResponseNames); }

// The range is checked before the cast because the enumeration is one byte wide: 257 would
// otherwise wrap to 1 and read as Flagged.
FlagStatus flag_status_from_store(int64_t n) {
  return n >= 0 && n < static_cast<int64_t>(kFlagStatusNames.size()) ? static_cast<FlagStatus>(n)
                                                                     : FlagStatus::None;
}

// Tested value by value because the fallback, Normal, is the middle number and not 0.
Importance importance_from_store(int64_t n) {
  if (n == 0) return Importance::Low;
  if (n == 2) return Importance::High;
  return Importance::Normal;
}

EventResponse event_response_from_store(int64_t n) {
  return n >= 0 && n < static_cast<int64_t>(kEventResponseNames.size())
             ? static_cast<EventResponse>(n)
             : EventResponse::None;
}

}  // namespace model

namespace util::json {

// Writes from the same table that read searches, so renaming an entry also changes which existing
// JSON can be read.
void Codec<model::FlagStatus>::write(Writer& w, model::FlagStatus v) { w.str(model::to_string(v)); }
Result<model::FlagStatus> Codec<model::FlagStatus>::read(const Value& v) {
  return model::read_named<model::FlagStatus>(v, model::kFlagStatusNames, "FlagStatus");
}

void Codec<model::Importance>::write(Writer& w, model::Importance v) { w.str(model::to_string(v)); }
Result<model::Importance> Codec<model::Importance>::read(const Value& v) {
  return model::read_named<model::Importance>(v, model::kImportanceNames, "Importance");
}

void Codec<model::ReplyKind>::write(Writer& w, model::ReplyKind v) { w.str(model::to_string(v)); }
Result<model::ReplyKind> Codec<model::ReplyKind>::read(const Value& v) {
  return model::read_named<model::ReplyKind>(v, model::kReplyKindNames, "ReplyKind");
}

void Codec<model::EventResponse>::write(Writer& w, model::EventResponse v) {
  w.str(model::to_string(v));
}
Result<model::EventResponse> Codec<model::EventResponse>::read(const Value& v) {
  return model::read_named<model::EventResponse>(v, model::kEventResponseNames, "EventResponse");
}

}  // namespace util::json
