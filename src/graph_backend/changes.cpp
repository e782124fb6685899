#include "graph_backend/changes.hpp"

#include <nlohmann/json.hpp>

#include <functional>

#include "graph/address.hpp"
#include "graph/mappers.hpp"
#include "graph/time.hpp"
#include "graph_backend/reads.hpp"
#include "markdown/markdown.hpp"
#include "model/html_text.hpp"
#include "outgoing/html.hpp"
#include "store/change_marks.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "util/json_tree.hpp"

namespace graph {

namespace {

using util::json::Kind;
using util::json::make_array;
using util::json::make_bool;
using util::json::make_object;
using util::json::make_string;
using util::json::set_member;

using Renames = std::optional<engine::IdRenames>;

Value object(std::initializer_list<std::pair<std::string_view, Value>> members) {
  Value v = make_object();
  for (const auto& [name, value] : members) set_member(v, name, value);
  return v;
}

Value texts_json(const std::vector<std::string>& texts) {
  std::vector<Value> items;
  items.reserve(texts.size());
  for (const auto& t : texts) items.push_back(make_string(t));
  return make_array(std::move(items));
}

Value utc_time(int64_t t) {
  return object(
      {{"dateTime", make_string(format_graph_time(t))}, {"timeZone", make_string("UTC")}});
}

// A local id names a record the server hasn't seen yet.
bool is_local(std::string_view id) { return id.substr(0, 6) == "local-"; }

util::Error failure_of(const GraphAnswer& answer) { return graph_failure(*answer.error); }

// The (queued id, new id) pair of a creating answer; an answer without an id
// renames nothing, so no two rows can end up sharing an empty id.
Renames created_pair(const std::string& queued_id, const Value& answer) {
  const Value* id = json_member(answer, "id");
  if (!id || id->kind != Kind::String || id->text.empty()) return std::nullopt;
  return engine::IdRenames{{queued_id, id->text}};
}

// An OData string literal: quoted, its quotes doubled.
std::string odata_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Every contact and task the queue makes carries its queued change's mark
// (unique to that change, whatever computer made it), so that after a try
// whose answer was lost the record can be found again instead of being
// made twice.
constexpr std::string_view kCreateMarkProperty =
    "String {7f1d4a52-3c8e-4b6a-9d21-5e0b8c4f6a13} Name TamsivaneCreateMark";

Value create_mark_property(const std::string& mark) {
  return make_array({object(
      {{"id", make_string(std::string(kCreateMarkProperty))}, {"value", make_string(mark)}})});
}

// Makes the record under `collection` unless an earlier try of the same
// queued change did. Only after a try that started (marked in transfer just
// before its POST, so this holds across a restart) is it looked for first,
// by the mark, since a lost answer leaves no other trace here. A look that
// fails can't tell, and makes nothing. Without a mark (not from the queue)
// it just posts.
util::Result<Renames> create_once(GraphBackend& g, const store::Store& store,
                                  const std::string& collection, const std::string& local_id,
                                  const std::string& mark, Value body) {
  if (!mark.empty()) {
    TV_ASSIGN(auto state, store::change_mark(store, mark));
    if (state == store::ChangeMark::InTransfer) {
      auto found =
          get_all_pages(g, collection + "?$select=id&$filter=" +
                               url_encode("singleValueExtendedProperties/Any(ep: ep/id eq " +
                                          odata_literal(kCreateMarkProperty) + " and ep/value eq " +
                                          odata_literal(mark) + ")"));
      if (!found.ok())
        return std::move(found).error().context(
            "Couldn't tell whether an earlier try already created it");
      for (const auto& item : *found)
        if (auto pair = created_pair(local_id, item)) return pair;
    }
    set_member(body, "singleValueExtendedProperties", create_mark_property(mark));
    TV_TRY(store::set_change_mark(store, mark, store::ChangeMark::InTransfer));
  }
  auto answer = request(g, http::Method::Post, collection, body);
  if (!answer.ok()) return failure_of(answer);
  return created_pair(local_id, answer.json);
}

util::Result<std::string> default_task_list(GraphBackend& g) {
  TV_ASSIGN(auto lists, get_all_pages(g, "/me/todo/lists"));
  if (lists.empty()) return util::Error("No To Do list found");
  for (const auto& list : lists)
    if (json_str(list, "wellknownListName") == "defaultList") return json_str(list, "id");
  return json_str(lists.front(), "id");
}

util::Result<std::string> task_list_of(GraphBackend& g, const std::string& list_id) {
  if (list_id.empty() || list_id == "default") return default_task_list(g);
  return list_id;
}

util::Result<Renames> move_messages(GraphBackend& g, const std::string& base,
                                    const model::Op::Move& move) {
  engine::IdRenames pairs;
  for (const auto& id : move.ids) {
    auto answer = request(g, http::Method::Post, base + "/messages/" + path_segment(id) + "/move",
                          object({{"destinationId", make_string(move.dest)}}));
    if (!answer.ok()) {
      if (answer.error->status == 404) continue;  // already gone
      return failure_of(answer);
    }
    const Value* moved = json_member(answer.json, "id");
    if (moved && moved->kind == Kind::String && moved->text != id)
      pairs.emplace_back(id, moved->text);
  }
  return Renames(std::move(pairs));
}

util::Result<Renames> create_event(GraphBackend& g, const std::string& base,
                                   const model::CalEvent& e, const std::string& mark) {
  Value body = object({
      {"subject", make_string(e.subject)},
      {"body", object({{"contentType", make_string("HTML")},
                       {"content", make_string(event_html(e.body))}})},
      {"start", utc_time(e.start)},
      {"end", utc_time(e.end)},
      {"isAllDay", make_bool(e.all_day)},
      {"location", object({{"displayName", make_string(e.location)}})},
      {"showAs", make_string(e.show_as.empty() ? "busy" : e.show_as)},
      {"isOnlineMeeting", make_bool(e.is_online)},
      {"attendees", attendees_json(e.attendees)},
      {"categories", texts_json(e.categories)},
      // The same on every try of this queued event and on no other: the
      // service makes it once. (A local id may come again, or from another
      // computer.)
      {"transactionId", make_string(mark.empty() ? e.id : mark)},
  });
  auto answer = request(g, http::Method::Post, base + "/events", body);
  if (!answer.ok()) return failure_of(answer);
  return created_pair(e.id, answer.json);
}

util::Result<Renames> respond_event(GraphBackend& g, const std::string& base,
                                    const model::Op::RespondEvent& r) {
  std::string_view action;
  switch (r.response) {
    case model::EventResponse::Accepted:
      action = "accept";
      break;
    case model::EventResponse::Tentative:
      action = "tentativelyAccept";
      break;
    case model::EventResponse::Declined:
      action = "decline";
      break;
    default:
      return Renames();
  }
  auto answer = request(
      g, http::Method::Post, base + "/events/" + path_segment(r.id) + "/" + std::string(action),
      object({{"comment", make_string(r.comment)}, {"sendResponse", make_bool(true)}}));
  if (!answer.ok()) return failure_of(answer);
  return Renames();
}

util::Result<Renames> upsert_task(GraphBackend& g, const store::Store& store, const model::Task& t,
                                  const std::string& mark) {
  TV_ASSIGN(auto list, task_list_of(g, t.list_id));
  Value body = object({
      {"title", make_string(t.title)},
      {"status", make_string(t.completed ? "completed" : "notStarted")},
      {"importance", make_string(importance_text(t.importance))},
      {"body", object({{"contentType", make_string("text")}, {"content", make_string(t.body)}})},
      {"dueDateTime", t.due ? utc_time(*t.due) : Value{}},
  });
  const std::string tasks = "/me/todo/lists/" + path_segment(list) + "/tasks";
  if (!is_local(t.id)) {
    auto answer = request(g, http::Method::Patch, tasks + "/" + path_segment(t.id), body);
    if (!answer.ok()) return failure_of(answer);
    return Renames();
  }
  return create_once(g, store, tasks, t.id, mark, std::move(body));
}

util::Result<Renames> delete_task(GraphBackend& g, const model::Op::DeleteTask& d) {
  TV_ASSIGN(auto list, task_list_of(g, d.list_id));
  TV_TRY(delete_unless_gone(
      g, "/me/todo/lists/" + path_segment(list) + "/tasks/" + path_segment(d.id)));
  return Renames();
}

util::Result<Renames> upsert_contact(GraphBackend& g, const store::Store& store,
                                     const std::string& base, const model::Contact& c,
                                     const std::string& mark) {
  Value body = object({
      {"displayName", make_string(c.display_name)},
      {"emailAddresses", make_array(contact_addresses_json(c.emails, c.display_name))},
      {"companyName", make_string(c.company)},
      {"jobTitle", make_string(c.job_title)},
      {"businessPhones", texts_json(c.phones)},
      {"personalNotes", make_string(c.notes)},
  });
  if (!is_local(c.id)) {
    auto answer = request(g, http::Method::Patch, base + "/contacts/" + path_segment(c.id), body);
    if (!answer.ok()) return failure_of(answer);
    return Renames();
  }
  return create_once(g, store, base + "/contacts", c.id, mark, std::move(body));
}

// Whether the send with this Message-ID already reached the server: marked
// accepted, or, after a try whose answer never came, filed in the Sent Items
// of the mailbox it was posted under. The server files its copy a while
// after it took the message, sometimes minutes, so for a while after that
// try a copy not there yet says "not yet" rather than "not sent": the send
// stays queued and is looked for again on later passes. A look that fails
// can't tell either, and never sends nor drops it.
util::Result<bool> already_sent(GraphBackend& g, const store::Store& store, const std::string& base,
                                const std::string& message_id) {
  TV_ASSIGN(auto mark, store::change_mark(store, message_id));
  if (mark == store::ChangeMark::Accepted) return true;
  if (mark != store::ChangeMark::InTransfer) return false;
  TV_ASSIGN(int64_t tried_at, store::transfer_started(store, message_id));
  auto found = get_all_pages(
      g, base + "/mailFolders/sentitems/messages?$select=id&$filter=" +
             url_encode("internetMessageId eq " + odata_literal("<" + message_id + ">")));
  if (!found.ok())
    return store::not_yet(std::move(found).error().context(
        "Couldn't tell whether an earlier try already sent the message"));
  if (!found->empty()) {
    TV_TRY(store::set_change_mark(store, message_id, store::ChangeMark::Accepted));
    return true;
  }
  if (store::sent_copy_may_come(tried_at, g.now()))
    return store::not_yet(util::Error(
        "Not sent again yet: an earlier try may have gone out, and Sent Items doesn't show it "
        "yet"));
  return false;
}

// One send under its Message-ID: looked for first when an earlier try may
// have gone out, marked in transfer (with the time of the try) from just
// before the POST that sends until the server accepts it. `ready` makes what
// the send needs and answers the path to POST; nothing it does sends.
// Without a Message-ID (not from the queue) it just posts.
util::Status send_once(GraphBackend& g, const store::Store& store, const std::string& base,
                       const std::string& message_id,
                       const std::function<util::Result<std::string>()>& ready,
                       const std::optional<Value>& body) {
  if (!message_id.empty()) {
    TV_ASSIGN(bool sent_before, already_sent(g, store, base, message_id));
    if (sent_before) return {};
  }
  TV_ASSIGN(std::string path, ready());
  if (!message_id.empty())
    TV_TRY(store::start_transfer(store, message_id, g.now()));
  auto answer = request(g, http::Method::Post, path, body);
  if (!answer.ok()) return failure_of(answer);
  // Out: nothing below may fail the send.
  if (!message_id.empty())
    (void)store::set_change_mark(store, message_id, store::ChangeMark::Accepted);
  return {};
}

// A reply or forward under the queued Message-ID. Graph takes an
// internetMessageId only on a draft, not through /reply or /forward, so it
// is made as a draft of the reply (createReply...), given the id, and the
// draft sent: its Sent copy then carries the id to be found by. A draft the
// id couldn't be given to is taken away again.
util::Status send_reply_draft(GraphBackend& g, const store::Store& store, const std::string& base,
                              const std::string& earlier_id, std::string_view create_action,
                              const Value& message, const std::string& html,
                              const std::string& message_id) {
  auto ready = [&]() -> util::Result<std::string> {
    auto made = request(g, http::Method::Post,
                        base + "/messages/" + path_segment(earlier_id) + "/" +
                            std::string(create_action),
                        object({{"message", message}, {"comment", make_string(html)}}));
    if (!made.ok()) return failure_of(made);
    const std::string draft = json_str(made.json, "id");
    if (draft.empty()) return util::Error("The server made the draft of the reply without an id");
    const std::string draft_path = base + "/messages/" + path_segment(draft);
    auto marked =
        request(g, http::Method::Patch, draft_path,
                object({{"internetMessageId", make_string("<" + message_id + ">")}}));
    if (!marked.ok()) {
      (void)delete_unless_gone(g, draft_path);
      return failure_of(marked);
    }
    return draft_path + "/send";
  };
  return send_once(g, store, base, message_id, ready, std::nullopt);
}

Value recipient_objects(const std::vector<model::Recipient>& recipients, bool attendee) {
  std::vector<Value> items;
  items.reserve(recipients.size());
  for (const auto& r : recipients) {
    Value v =
        object({{"emailAddress",
                 object({{"address", make_string(r.address)}, {"name", make_string(r.name)}})}});
    if (attendee) set_member(v, "type", make_string("required"));
    items.push_back(std::move(v));
  }
  return make_array(std::move(items));
}

}  // namespace

std::optional<store::Mailbox> mailbox_of_message(const store::Store& store,
                                                 const store::Message& message) {
  auto mailbox = store::get_mailbox(store, message.mailbox_id);
  if (!mailbox.ok()) return std::nullopt;
  return std::move(*mailbox);
}

Value recipients_json(const std::vector<model::Recipient>& recipients) {
  return recipient_objects(recipients, false);
}
Value attendees_json(const std::vector<model::Recipient>& recipients) {
  return recipient_objects(recipients, true);
}

std::string event_html(std::string_view text) {
  // The plain-text escape of a sent body, in the wrapper of a sent message
  // without its signature.
  return "<html><body><div style=\"" + std::string(outgoing::kCalibriStyle) + "\">" +
         markdown::body_to_html(text, false) + "</div></body></html>";
}

util::Status patch_messages(GraphBackend& g, std::string_view base,
                            const std::vector<std::string>& ids, const Value& change) {
  if (ids.empty()) return {};
  TV_ASSIGN(auto answers, batch(g, patch_requests_json(base, ids, change)));
  for (const auto& a : answers) {
    if ((a.status >= 200 && a.status <= 399) || a.status == 404) continue;
    const Value* error = json_member(a.body, "error");
    std::string message = error ? json_str(*error, "message") : std::string();
    // A busy server inside a batch is as passing as one outside it; any other
    // answer is counted, as a refusal of one message needn't hold for all.
    const util::ErrorKind kind = http::failure_kind(a.status) == util::ErrorKind::Connection
                                     ? util::ErrorKind::Connection
                                     : util::ErrorKind::Other;
    return util::Error("Server rejected update (" + std::to_string(a.status) + "): " + message,
                       kind);
  }
  return {};
}

util::Result<Renames> apply_op(GraphBackend& g, const store::Mailbox& mailbox, const model::Op& op,
                               store::Store& store) {
  const std::string base = mailbox_base(mailbox);
  const auto& v = op.value;
  if (auto* o = std::get_if<model::Op::MarkRead>(&v)) {
    TV_TRY(patch_messages(g, base, o->ids, object({{"isRead", make_bool(o->read)}})));
    return Renames();
  }
  if (auto* o = std::get_if<model::Op::Flag>(&v)) {
    Value flag = object({{"flagStatus", make_string(flag_status_text(o->status))}});
    TV_TRY(patch_messages(g, base, o->ids, object({{"flag", flag}})));
    return Renames();
  }
  if (auto* o = std::get_if<model::Op::Categorize>(&v)) {
    TV_TRY(patch_messages(g, base, o->ids, object({{"categories", texts_json(o->categories)}})));
    return Renames();
  }
  if (auto* o = std::get_if<model::Op::Move>(&v)) return move_messages(g, base, *o);
  if (auto* o = std::get_if<model::Op::Delete>(&v)) {
    for (const auto& id : o->ids)
      TV_TRY(delete_unless_gone(g, base + "/messages/" + path_segment(id)));
    return Renames();
  }
  if (auto* o = std::get_if<model::Op::Send>(&v)) return send_message(g, *o, store);
  if (auto* o = std::get_if<model::Op::CreateEvent>(&v))
    return create_event(g, base, *o, op.create_mark);
  if (auto* o = std::get_if<model::Op::RespondEvent>(&v)) return respond_event(g, base, *o);
  if (auto* o = std::get_if<model::Op::DeleteEvent>(&v)) {
    TV_TRY(delete_unless_gone(g, base + "/events/" + path_segment(o->id)));
    return Renames();
  }
  if (auto* o = std::get_if<model::Op::UpsertTask>(&v))
    return upsert_task(g, store, *o, op.create_mark);
  if (auto* o = std::get_if<model::Op::DeleteTask>(&v)) return delete_task(g, *o);
  if (auto* o = std::get_if<model::Op::UpsertContact>(&v))
    return upsert_contact(g, store, base, *o, op.create_mark);
  return Renames();
}

util::Result<Renames> send_message(GraphBackend& g, const model::Outgoing& out,
                                   const store::Store& store) {
  TV_ASSIGN(auto sender, store::get_mailbox(store, out.from_mailbox));
  if (!sender) return util::Error("Unknown sending mailbox");
  const std::string sending_base = mailbox_base(*sender);

  Value message = object({
      {"toRecipients", recipients_json(out.to)},
      {"ccRecipients", recipients_json(out.cc)},
      {"bccRecipients", recipients_json(out.bcc)},
      {"importance", make_string(importance_text(out.importance))},
  });
  std::vector<Value> attachments = file_attachments_json(out.attachments);
  std::vector<nlohmann::json> pictures;
  const std::string html =
      outgoing::html_with_inline_images(out.body, out.markdown, out.signature_html, pictures);
  // A new message written without Markdown goes out as the text typed: an
  // HTML copy of it would fold its runs of blanks. A signature with a
  // picture (a logo, the read-status picture) needs HTML, so it keeps it.
  const bool as_text = !out.reply && !out.markdown &&
                       out.signature_html.find("<img") == std::string::npos;
  for (const auto& p : pictures)
    if (auto v = util::json::parse(p.dump()); v.ok()) attachments.push_back(std::move(*v));
  if (!out.attachments.empty() || !pictures.empty())
    set_member(message, "attachments", make_array(std::move(attachments)));

  if (!out.reply) {
    // The queued Message-ID, so Sent Items can answer whether a try went out.
    if (!out.message_id.empty())
      set_member(message, "internetMessageId", make_string("<" + out.message_id + ">"));
    set_member(message, "subject", make_string(out.subject));
    if (as_text) {
      std::string text = out.body;
      if (!out.signature_html.empty()) text += "\n\n" + model::html_to_text(out.signature_html);
      set_member(message, "body",
                 object({{"contentType", make_string("Text")}, {"content", make_string(text)}}));
    } else {
      set_member(message, "body",
                 object({{"contentType", make_string("HTML")}, {"content", make_string(html)}}));
    }
    if (sender->kind != store::MailboxKind::Primary)
      set_member(message, "from",
                 object({{"emailAddress", object({{"address", make_string(sender->address)},
                                                  {"name", make_string(sender->display_name)}})}}));
    TV_TRY(send_once(
        g, store, sending_base, out.message_id,
        [&]() -> util::Result<std::string> { return sending_base + "/sendMail"; },
        object({{"message", message}, {"saveToSentItems", make_bool(true)}})));
    return Renames();
  }

  const auto& [kind, earlier_id] = *out.reply;
  const bool reply = kind == model::ReplyKind::Reply;
  const bool reply_all = kind == model::ReplyKind::ReplyAll;
  std::string base = sending_base;
  TV_ASSIGN(auto earlier, store::get_message(store, earlier_id));
  if (earlier)
    if (auto holder = mailbox_of_message(store, *earlier)) base = mailbox_base(*holder);
  if (!out.message_id.empty()) {
    TV_TRY(send_reply_draft(g, store, base, earlier_id,
                            reply       ? "createReply"
                            : reply_all ? "createReplyAll"
                                        : "createForward",
                            message, html, out.message_id));
    return Renames();
  }
  std::string_view action = reply ? "reply" : reply_all ? "replyAll" : "forward";
  TV_TRY(post(g, base + "/messages/" + path_segment(earlier_id) + "/" + std::string(action),
              object({{"message", message}, {"comment", make_string(html)}})));
  return Renames();
}

}  // namespace graph
