/*
 * Names, describes, rewrites and serialises queued changes, working from the alternative each Op
 * holds. The variant's index ties the parts together: it picks the name from kOpNames when
 * writing, and on reading the position of the name found gives back the index that selects the
 * payload reader. The order of the variant, the order of kOpNames and the case numbers in
 * read_payload and newtype_at must therefore change together. Id renames go through named_ids,
 * which hands out pointers into the Op itself, so JSON written afterwards carries the new ids.
 */
#include "model/op.hpp"

#include <type_traits>

#include "model/local_id.hpp"

namespace model {
namespace {

// Counts the ids as listed, duplicates included; an empty list gives "Move 0 item(s)".
std::string count_items(std::string_view verb, const std::vector<std::string>& ids) {
  return std::string(verb) + " " + std::to_string(ids.size()) + " item(s)";
}

// The member text stands between the quotation marks exactly as it is.
std::string quoted(std::string_view prefix, const std::string& text) {
  return std::string(prefix) + "\"" + text + "\"";
}

}  // namespace

std::string_view Op::name() const { return kOpNames[value.index()]; }

std::string Op::fmt() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // Alternatives are told apart at compile time. The closing else takes whatever is not
        // named above it, which is the contact alone; a new alternative needs its own branch, or
        // it lands there.
        if constexpr (std::is_same_v<T, MarkRead>)
          return count_items("Mark", v.ids) + (v.read ? " read" : " unread");
        else if constexpr (std::is_same_v<T, Flag>)
          return count_items("Flag", v.ids);
        else if constexpr (std::is_same_v<T, Categorize>)
          return count_items("Categorize", v.ids);
        else if constexpr (std::is_same_v<T, Move>)
          return count_items("Move", v.ids);
        else if constexpr (std::is_same_v<T, Delete>)
          return count_items("Delete", v.ids);
        else if constexpr (std::is_same_v<T, Send>)
          return quoted("Send ", v.subject);
        else if constexpr (std::is_same_v<T, CreateEvent>)
          return quoted("Create ", v.subject);
        else if constexpr (std::is_same_v<T, RespondEvent>)
          return "Respond to meeting";
        else if constexpr (std::is_same_v<T, DeleteEvent>)
          return "Delete appointment";
        else if constexpr (std::is_same_v<T, UpsertTask>)
          return quoted("Save task ", v.title);
        else if constexpr (std::is_same_v<T, DeleteTask>)
          return "Delete task";
        else
          return quoted("Save contact ", v.display_name);
      },
      value);
}

// The pointers stay good only while op lives and neither its value nor its id lists are replaced
// or resized. An operation that names nothing in the table gives an empty list.
std::vector<std::string*> named_ids(Op& op, RecordTable table) {
  return std::visit(
      [table](auto& v) -> std::vector<std::string*> {
        using T = std::decay_t<decltype(v)>;
        std::vector<std::string*> out;
        switch (table) {
          case RecordTable::Events:
            // `if constexpr` is required: the branch is discarded for alternatives that have no
            // `id` member, where a plain if would still have to compile.
            if constexpr (std::is_same_v<T, Op::CreateEvent> ||
                          std::is_same_v<T, Op::RespondEvent> || std::is_same_v<T, Op::DeleteEvent>)
              out.push_back(&v.id);
            break;
          case RecordTable::Tasks:
            if constexpr (std::is_same_v<T, Op::UpsertTask> || std::is_same_v<T, Op::DeleteTask>)
              out.push_back(&v.id);
            break;
          case RecordTable::Contacts:
            if constexpr (std::is_same_v<T, Op::UpsertContact>) out.push_back(&v.id);
            break;
          case RecordTable::Messages:
            if constexpr (std::is_same_v<T, Op::MarkRead> || std::is_same_v<T, Op::Flag> ||
                          std::is_same_v<T, Op::Categorize> || std::is_same_v<T, Op::Move> ||
                          std::is_same_v<T, Op::Delete>) {
              // Taken by reference, since the address of a loop copy would dangle. An id listed
              // twice gives two pointers, so a rename reaches both.
              for (auto& id : v.ids) out.push_back(&id);
            } else if constexpr (std::is_same_v<T, Op::Send>) {
              // A new message answers nothing and adds no id; for a reply only the second half of
              // the pair is an id.
              if (v.reply) out.push_back(&v.reply->second);
            }
            break;
        }
        return out;
      },
      op.value);
}

bool rename_named_ids(Op& op, RecordTable table, std::string_view from, std::string_view to) {
  bool changed = false;
  for (std::string* id : named_ids(op, table)) {
    // Whole ids are compared, so renaming "a1" leaves "a10" alone. `from` and `to` must not view
    // an id inside op, since the assignment would change the text under them.
    if (*id != from) continue;
    *id = std::string(to);
    changed = true;
  }
  return changed;
}

RecordTable renamed_table(const Op& op) {
  if (std::holds_alternative<Op::CreateEvent>(op.value)) return RecordTable::Events;
  if (std::holds_alternative<Op::UpsertTask>(op.value)) return RecordTable::Tasks;
  if (std::holds_alternative<Op::UpsertContact>(op.value)) return RecordTable::Contacts;
  return RecordTable::Messages;
}

// An event counts whatever its id, while for a task or contact the id decides: "local-t50" still
// has to be created, an id without that prefix already names a server record.
bool creates_record(const Op& op) {
  if (std::holds_alternative<Op::CreateEvent>(op.value)) return true;
  if (auto* task = std::get_if<Op::UpsertTask>(&op.value)) return is_local_id(task->id);
  if (auto* contact = std::get_if<Op::UpsertContact>(&op.value)) return is_local_id(contact->id);
  return false;
}

}  // namespace model

namespace util::json {
namespace {

using model::Op;

// Writes a struct variant's members under their names, in order.
void write_payload(Writer& w, const Op::MarkRead& v) {
  w.begin_object().field("ids", v.ids).field("read", v.read).end_object();
}
void write_payload(Writer& w, const Op::Flag& v) {
  w.begin_object().field("ids", v.ids).field("status", v.status).end_object();
}
void write_payload(Writer& w, const Op::Categorize& v) {
  w.begin_object().field("ids", v.ids).field("categories", v.categories).end_object();
}
void write_payload(Writer& w, const Op::Move& v) {
  w.begin_object().field("ids", v.ids).field("dest", v.dest).end_object();
}
void write_payload(Writer& w, const Op::Delete& v) {
  w.begin_object().field("ids", v.ids).end_object();
}
void write_payload(Writer& w, const Op::RespondEvent& v) {
  w.begin_object()
      .field("id", v.id)
      .field("response", v.response)
      .field("comment", v.comment)
      .end_object();
}
void write_payload(Writer& w, const Op::DeleteEvent& v) {
  w.begin_object().field("id", v.id).end_object();
}
void write_payload(Writer& w, const Op::DeleteTask& v) {
  w.begin_object().field("id", v.id).field("list_id", v.list_id).end_object();
}
// Newtype variants hold their record whole.
template <class T>
void write_payload(Writer& w, const T& v) {
  // Overload resolution prefers the plain functions above, so only alternatives without one arrive
  // here, and those need a Codec of their own.
  w.value(v);
}

template <class T>
Result<Op> read_newtype(const Value& data) {
  auto r = Codec<T>::read(data);
  if (!r.ok()) return std::move(r).error();
  // Only `value` is filled; create_mark keeps its empty default.
  return Op{std::move(r).value()};
}

// `index` must come from a match in kOpNames. Struct variants are read into a fresh payload that
// becomes an Op only after all its members have been fetched, so an error leaves no half-filled
// operation behind.
Result<Op> read_payload(size_t index, const Value& data) {
  switch (index) {
    case 0: {
      RecordReader r(data, "struct variant Op::MarkRead", {{"ids"}, {"read"}});
      TV_TRY(r.status());
      Op::MarkRead v;
      TV_TRY(r.get("ids", v.ids));
      TV_TRY(r.get("read", v.read));
      return Op{std::move(v)};
    }
    case 1: {
      RecordReader r(data, "struct variant Op::Flag", {{"ids"}, {"status"}});
      TV_TRY(r.status());
      Op::Flag v;
      TV_TRY(r.get("ids", v.ids));
      TV_TRY(r.get("status", v.status));
      return Op{std::move(v)};
    }
    case 2: {
      RecordReader r(data, "struct variant Op::Categorize", {{"ids"}, {"categories"}});
      TV_TRY(r.status());
      Op::Categorize v;
      TV_TRY(r.get("ids", v.ids));
      TV_TRY(r.get("categories", v.categories));
      return Op{std::move(v)};
    }
    case 3: {
      RecordReader r(data, "struct variant Op::Move", {{"ids"}, {"dest"}});
      TV_TRY(r.status());
      Op::Move v;
      TV_TRY(r.get("ids", v.ids));
      TV_TRY(r.get("dest", v.dest));
      return Op{std::move(v)};
    }
    case 4: {
      RecordReader r(data, "struct variant Op::Delete", {{"ids"}});
      TV_TRY(r.status());
      Op::Delete v;
      TV_TRY(r.get("ids", v.ids));
      return Op{std::move(v)};
    }
    case 5:
      return read_newtype<Op::Send>(data);
    case 6:
      return read_newtype<Op::CreateEvent>(data);
    case 7: {
      RecordReader r(data, "struct variant Op::RespondEvent", {{"id"}, {"response"}, {"comment"}});
      TV_TRY(r.status());
      Op::RespondEvent v;
      TV_TRY(r.get("id", v.id));
      TV_TRY(r.get("response", v.response));
      TV_TRY(r.get("comment", v.comment));
      return Op{std::move(v)};
    }
    case 8: {
      RecordReader r(data, "struct variant Op::DeleteEvent", {{"id"}});
      TV_TRY(r.status());
      Op::DeleteEvent v;
      TV_TRY(r.get("id", v.id));
      return Op{std::move(v)};
    }
    case 9:
      return read_newtype<Op::UpsertTask>(data);
    case 10: {
      RecordReader r(data, "struct variant Op::DeleteTask", {{"id"}, {"list_id"}});
      TV_TRY(r.status());
      Op::DeleteTask v;
      TV_TRY(r.get("id", v.id));
      TV_TRY(r.get("list_id", v.list_id));
      return Op{std::move(v)};
    }
    // Index 11, the last name. Codec<Op>::read turns unknown names away first, so no larger value
    // arrives from there.
    default:
      return read_newtype<Op::UpsertContact>(data);
  }
}

// Used only to word an error. Must agree with the cases that call read_newtype: 5, 6, 9 and the
// default, 11.
bool newtype_at(size_t index) { return index == 5 || index == 6 || index == 9 || index == 11; }

Error unknown_variant(const Value& at, const std::string& name) {
  std::string list;
  for (size_t i = 0; i < model::kOpNames.size(); ++i) {
    // Nothing goes before the first name, "or" before the last and a comma before the others, so
    // the list ends in `DeleteTask` or `UpsertContact`.
    if (i) list += i + 1 == model::kOpNames.size() ? " or " : ", ";
    list += "`" + std::string(model::kOpNames[i]) + "`";
  }
  return error_at(at, "unknown variant `" + name + "`, expected one of " + list);
}

}  // namespace

void Codec<Op>::write(Writer& w, const Op& v) {
  // The name becomes the only key, for example {"DeleteTask":{"id":"7","list_id":"2"}}.
  // create_mark is not written.
  w.begin_object().key(v.name());
  std::visit([&w](const auto& payload) { write_payload(w, payload); }, v.value);
  w.end_object();
}

Result<Op> Codec<Op>::read(const Value& v) {
  // Checked before read_tagged so that the error points at the surplus member: an object with Flag
  // and then Move is reported at the value of Move, with length 2. An empty object passes this
  // test and is left to read_tagged.
  if (v.kind == Kind::Object && v.members.size() > 1)
    return error_at(v.members[1].second, "invalid length " + std::to_string(v.members.size()) +
                                             ", expected enum Op as an object with one member");
  auto tagged = read_tagged(v, "Op");
  if (!tagged.ok()) return std::move(tagged).error();
  // One past the last index stands for "not found" until a name matches.
  size_t index = model::kOpNames.size();
  for (size_t i = 0; i < model::kOpNames.size(); ++i)
    if (model::kOpNames[i] == tagged->name) index = i;
  if (index == model::kOpNames.size()) return unknown_variant(v, tagged->name);
  // Every variant carries data, so the bare name is never an Op.
  if (!tagged->data) return wrong_type(v, newtype_at(index) ? "newtype variant" : "struct variant");
  return read_payload(index, *tagged->data);
}

}  // namespace util::json
