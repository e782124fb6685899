// One change made on this computer that a mail server still has to take.
// Features apply it to the store at once and queue it; the engine replays
// the queue in order. The queue keeps each Op as compact JSON in the
// externally tagged form {"Variant":payload}.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/enums.hpp"
#include "model/event.hpp"
#include "model/message.hpp"
#include "model/task.hpp"
#include "util/json.hpp"

namespace model {

// The payloads of the struct variants. They live outside Op so that they are
// complete types (with their member defaults) where the variant is declared.
namespace op {

// Messages in `ids` all belong to the queue row's mailbox.
struct MarkRead {
  std::vector<std::string> ids;
  bool read = false;
  bool operator==(const MarkRead&) const = default;
};
struct Flag {
  std::vector<std::string> ids;
  FlagStatus status = FlagStatus::None;
  bool operator==(const Flag&) const = default;
};
// categories become each message's whole category list.
struct Categorize {
  std::vector<std::string> ids;
  std::vector<std::string> categories;
  bool operator==(const Categorize&) const = default;
};
struct Move {
  std::vector<std::string> ids;
  std::string dest;  // folder id
  bool operator==(const Move&) const = default;
};
struct Delete {
  std::vector<std::string> ids;
  bool operator==(const Delete&) const = default;
};
struct RespondEvent {
  std::string id;  // event id
  EventResponse response = EventResponse::None;
  std::string comment;
  bool operator==(const RespondEvent&) const = default;
};
struct DeleteEvent {
  std::string id;
  bool operator==(const DeleteEvent&) const = default;
};
struct DeleteTask {
  std::string id;
  std::string list_id;
  bool operator==(const DeleteTask&) const = default;
};

}  // namespace op

struct Op {
  using MarkRead = op::MarkRead;
  using Flag = op::Flag;
  using Categorize = op::Categorize;
  using Move = op::Move;
  using Delete = op::Delete;
  using Send = Outgoing;
  using CreateEvent = CalEvent;
  using RespondEvent = op::RespondEvent;
  using DeleteEvent = op::DeleteEvent;
  using UpsertTask = Task;
  using DeleteTask = op::DeleteTask;
  using UpsertContact = Contact;

  // The alternatives in their fixed order; the JSON form names them, so the
  // index is never stored.
  using Variant = std::variant<MarkRead, Flag, Categorize, Move, Delete, Send, CreateEvent,
                               RespondEvent, DeleteEvent, UpsertTask, DeleteTask, UpsertContact>;

  Variant value;
  // For a change that makes a record on the server (see creates_record):
  // the value the record is tagged with there, set by the queue's replay
  // from the queued row, so every try of that row (and no other change)
  // uses the same one. Not part of the stored form; empty: not from the
  // queue, nothing to find an earlier try by.
  std::string create_mark{};

  bool operator==(const Op&) const = default;

  // The variant's name, as the JSON form spells it.
  std::string_view name() const;
  // One line for the outbox list and error reports, e.g. "Mark 3 item(s) unread".
  std::string fmt() const;
};

// The tables of records an Op names by id. A server can give a record made
// here a new id; the rename says which table it belongs to with this, so the
// table never travels as text.
enum class RecordTable { Messages, Events, Tasks, Contacts };

// The ids of records of that table the operation names, as pointers into op
// so that a rename can rewrite them: a mail change's message ids, the message
// a Send answers, an event, task or contact id.
std::vector<std::string*> named_ids(Op& op, RecordTable table);
// Rewrites every id of that table equal to from; whether any changed.
bool rename_named_ids(Op& op, RecordTable table, std::string_view from, std::string_view to);
// The table of the ids a server hands back when it carries op out: the
// record an event, task or contact upsert creates, else messages.
RecordTable renamed_table(const Op& op);
// Whether carrying op out makes a new record on the server: an event, or a
// task or contact still under its local id.
bool creates_record(const Op& op);

inline constexpr std::array<std::string_view, 12> kOpNames{
    "MarkRead",    "Flag",         "Categorize",  "Move",       "Delete",     "Send",
    "CreateEvent", "RespondEvent", "DeleteEvent", "UpsertTask", "DeleteTask", "UpsertContact"};

}  // namespace model

namespace util::json {

template <>
struct Codec<model::Op> {
  static void write(Writer& w, const model::Op& v);
  static Result<model::Op> read(const Value& v);
};

}  // namespace util::json
